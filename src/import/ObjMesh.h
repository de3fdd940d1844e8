#pragma once
// The CPU half of the OBJ import: parses a Wavefront OBJ file with its MTL
// library, cuts its faces into triangles, de-duplicates the corners into one
// vertex set for the whole file and cuts the index array into one range per
// run of faces that share a material. No GL call is made here;
// loadOBJtoScene uploads the result.

#include <glm/glm.hpp>
#include <tiny_obj_loader.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

// One Model's share of the index array: a maximal run of consecutive faces of
// one shape with the same material.
struct MeshRange {
    std::uint32_t firstIndex; // in indices, not bytes
    std::uint32_t indexCount;
    int material;             // into ObjMesh::materials; -1: default Material, fallback textures
};

inline bool operator==(const MeshRange& a, const MeshRange& b) {
    return a.firstIndex == b.firstIndex && a.indexCount == b.indexCount && a.material == b.material;
}

// Everything loadOBJtoScene needs, in the order it uploads it.
struct ObjMesh {
    // One element per unique vertex. A corner without a normal gets its
    // triangle's counter-clockwise face normal, (0, 0, 0) for a degenerate
    // triangle; a corner without a texture coordinate reads as (0, 0).
    std::vector<glm::vec3> positions, normals;
    std::vector<glm::vec2> texCoords;      // (u, 1 - v): images are uploaded top row first
    std::vector<std::uint32_t> indices;    // three per triangle, faces in file order
    std::vector<MeshRange> ranges;         // file order; shapes without faces give none
    std::vector<tinyobj::material_t> materials; // as the parser gave them
};

// Parses `objPath` with its MTL library looked up under `materialDir`
// (prefixed to the name the OBJ gives) and cuts every face of n corners
// into n - 2 triangles with PolygonTriangulator. Throws std::runtime_error
// with the parser's error text when the parser fails (a missing file names
// the file), and with a message naming `objPath` and the fault when it is a
// directory or the parser's result refers outside its own arrays. Parser
// warnings, such as a missing MTL file, are dropped.
// The file is parsed in chunks on `threads` threads (ObjChunks.h); 0 takes
// one per CPU of the machine for files of parallelBytes or more and one
// below. The result is the same for every count.
ObjMesh parseOBJ(const char* objPath, const char* materialDir, unsigned threads = 0);

// Below this size starting workers and joining their chunks is not worth it:
// such a file parses in a few milliseconds on one thread.
constexpr std::size_t parallelBytes = std::size_t(1) << 20;

// The same from a stream; `materials` resolves "mtllib" (may be null: no
// materials). `name` stands for the file in error messages. On one thread,
// a file with a face of 256 corners or more is read twice, so the stream
// must be able to seek back to where it was; one that cannot makes such a
// file throw. On more, the rest of the stream is read into memory first.
ObjMesh parseOBJ(std::istream& obj, tinyobj::MaterialReader* materials, const std::string& name, unsigned threads = 1);

// The mesh of what the parser has already read, triangulated or not, as
// parseOBJ makes it after parsing. A face of 256 corners or more cannot be
// counted from the parser's result alone (it keeps eight bits of the count)
// and makes it throw; parseOBJ reads such counts again from the file.
ObjMesh buildObjMesh(const tinyobj::attrib_t& attrib, const std::vector<tinyobj::shape_t>& shapes,
                     std::vector<tinyobj::material_t> materials, const std::string& name);

// The Material exponent for an MTL shininess "Ns": 1000 / Ns when Ns > 0,
// else 1000 (zero, negative and NaN alike).
float specularP(float shininess);

// A vertex's identity: its eight values (position, normal, texture coordinate
// as in the file) as float bit patterns, with -0.0 read as +0.0 so that the
// two zeros meet. Two corners are one vertex exactly when their keys are equal.
using VertexKey = std::array<std::uint32_t, 8>;
VertexKey vertexKey(const glm::vec3& position, const glm::vec3& normal, const glm::vec2& fileTexCoord);
// The hash the vertex table probes with (a multiply-xorshift mix of the key).
std::uint64_t hashVertexKey(const VertexKey& key);

// Boost-style mixer over a 64-bit seed with std::hash of each value, in
// argument order. Only hashes: vertices are told apart by their values, since
// even 64 bits of this mix collide.
inline std::size_t hash_combine(std::size_t seed) { return seed; }

template <typename T, typename... Rest>
std::size_t hash_combine(std::size_t seed, const T& v, const Rest&... rest) {
    seed ^= std::hash<T>{}(v) + std::size_t(0x9e3779b9) + (seed << 6) + (seed >> 2);
    return hash_combine(seed, rest...);
}
