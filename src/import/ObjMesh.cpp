// The CPU half of the OBJ import: parsing, cutting faces into triangles,
// de-duplicating corners and cutting the material ranges.

#include "ObjMesh.h"

#include "ObjChunks.h"
#include "Polygon.h"
#include "WorkerThreads.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <istream>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace {

// Comparing bits rather than floats keeps NaN coordinates from making every
// such corner a vertex of its own.
std::uint32_t keyBits(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b == 0x80000000u ? 0u : b;
}

} // namespace

VertexKey vertexKey(const glm::vec3& p, const glm::vec3& n, const glm::vec2& t) {
    return VertexKey{keyBits(p.x), keyBits(p.y), keyBits(p.z), keyBits(n.x),
                     keyBits(n.y), keyBits(n.z), keyBits(t.x), keyBits(t.y)};
}

std::uint64_t hashVertexKey(const VertexKey& k) {
    std::uint64_t h = 0;
    for (std::size_t i = 0; i < k.size(); i += 2) {
        h ^= (std::uint64_t(k[i]) << 32) | k[i + 1];
        h *= 0x9e3779b97f4a7c15ull;
        h ^= h >> 32;
    }
    return h * 0xd6e8feb86659fd93ull;
}

namespace {

// One face corner, read and keyed.
struct Corner {
    glm::vec3 position, normal;
    glm::vec2 texCoord; // as in the file
    VertexKey key;
    std::uint64_t hash; // hashVertexKey(key)
};

// The unique vertices of a mesh: an open-addressing table of vertex numbers
// over the mesh's own attribute arrays. A slot is eight bytes and a probe
// compares a 32-bit tag of the hash before it touches a vertex; keeping no
// copy of the keys saves a third of the memory, which on large meshes costs
// more in page faults than the comparisons do.
class VertexSet {
public:
    VertexSet(ObjMesh& mesh, std::size_t expected) : mesh(mesh) {
        shift = 60;
        while ((std::size_t(1) << (64 - shift)) < expected * 2) --shift;
        slots.assign(std::size_t(1) << (64 - shift), Slot{empty, 0});
        fileV.reserve(expected);
        mesh.positions.reserve(expected);
        mesh.normals.reserve(expected);
        mesh.texCoords.reserve(expected);
    }

    void prefetch(std::uint64_t h) const { __builtin_prefetch(&slots[std::size_t(h >> shift)]); }

    // The vertex number of `c`, which is appended if it is new.
    std::uint32_t insert(const Corner& c) {
        const auto tag = std::uint32_t(c.hash);
        const std::size_t mask = slots.size() - 1;
        for (std::size_t i = std::size_t(c.hash >> shift);; i = (i + 1) & mask) {
            Slot& s = slots[i];
            if (s.vertex == empty) {
                const auto vertex = std::uint32_t(fileV.size());
                s = Slot{vertex, tag};
                mesh.positions.push_back(c.position);
                mesh.normals.push_back(c.normal);
                mesh.texCoords.emplace_back(c.texCoord.x, 1.0f - c.texCoord.y);
                fileV.push_back(c.texCoord.y);
                if (fileV.size() * 2 > slots.size()) grow();
                return vertex;
            }
            if (s.tag == tag && key(s.vertex) == c.key) return s.vertex;
        }
    }

private:
    static constexpr std::uint32_t empty = std::numeric_limits<std::uint32_t>::max();
    struct Slot {
        std::uint32_t vertex;
        std::uint32_t tag;
    };

    // The flipped v cannot be turned back into the file's v exactly, so
    // that is kept on the side.
    VertexKey key(std::uint32_t v) const {
        return vertexKey(mesh.positions[v], mesh.normals[v], glm::vec2(mesh.texCoords[v].x, fileV[v]));
    }

    void grow() {
        std::vector<Slot> old(slots.size() * 2, Slot{empty, 0});
        old.swap(slots);
        --shift;
        const std::size_t mask = slots.size() - 1;
        for (const Slot& s : old) {
            if (s.vertex == empty) continue;
            std::size_t i = std::size_t(hashVertexKey(key(s.vertex)) >> shift);
            while (slots[i].vertex != empty) i = (i + 1) & mask;
            slots[i] = s;
        }
    }

    ObjMesh& mesh;
    // The slot of a hash is its top bits: a multiply mixes them best.
    unsigned shift;
    std::vector<Slot> slots;
    std::vector<float> fileV;
};

[[noreturn]] void fail(const std::string& name, const std::string& what) {
    throw std::runtime_error(name + ": " + what);
}

// Throws if one corner's reference into an attribute array of `count`
// elements is bad. The parser leaves -1 for an absent index and resolves
// negative OBJ indices itself, so one that reaches before the first element
// arrives as another negative number (or, exactly one before, as "absent").
void checkIndex(int index, std::size_t count, bool optional, const char* what, const std::string& name,
                const std::string& where) {
    if (index == -1 && optional) return;
    if (index < 0) fail(name, where + " refers to a " + what + " before the first");
    if (std::size_t(index) >= count)
        fail(name, where + " uses " + what + " " + std::to_string(index + 1) + " of " + std::to_string(count));
}

std::string faceName(const tinyobj::shape_t& shape, std::size_t shapeNo, std::size_t face) {
    std::string s = "face " + std::to_string(face + 1) + " of shape ";
    return shape.name.empty() ? s + std::to_string(shapeNo + 1) : s + "'" + shape.name + "'";
}

glm::vec3 faceNormal(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c) {
    // Double precision so that thin but valid triangles keep a direction.
    const glm::dvec3 n = glm::cross(glm::dvec3(b) - glm::dvec3(a), glm::dvec3(c) - glm::dvec3(a));
    const double len = glm::length(n);
    if (!(len > 0.0) || !std::isfinite(len)) return glm::vec3(0.0f);
    return glm::vec3(n / len);
}

// Corners are handled a batch of triangles at a time: their keys are formed
// and their table slots prefetched first, so that the cache misses of a
// large table overlap instead of queueing one behind the other.
class Builder {
public:
    // `expectedVertices` only sizes the first allocations.
    Builder(const tinyobj::attrib_t& attrib, std::size_t materialCount, const std::string& name,
            std::size_t expectedVertices)
        : attrib(attrib), materialCount(materialCount), name(name),
          positionCount(attrib.vertices.size() / 3), normalCount(attrib.normals.size() / 3),
          texCoordCount(attrib.texcoords.size() / 2), vertices(out, expectedVertices) {}

    // `faceSizes` holds the corner count of each face of the shape, whose
    // sum is the shape's corner count.
    void addShape(const tinyobj::shape_t& shape, std::size_t shapeNo, const std::uint32_t* faceSizes) {
        const tinyobj::mesh_t& mesh = shape.mesh;
        const std::size_t faces = mesh.material_ids.size();
        if (faces == 0) return;

        first = std::uint32_t(out.indices.size());
        current = material(mesh.material_ids[0]);
        const tinyobj::index_t* corner = mesh.indices.data();
        for (std::size_t f = 0; f < faces; ++f) {
            checkFace(corner, faceSizes[f], shape, shapeNo, f);
            addFace(corner, faceSizes[f], material(mesh.material_ids[f]));
            corner += faceSizes[f];
        }
        flush();
        closeRange(current);
    }

    ObjMesh out;

private:
    static constexpr std::size_t batchTriangles = 16;

    struct Triangle {
        const tinyobj::index_t* corner[3];
        int material;
    };

    // Ids outside the list (no MTL file, an unknown name) mean the default material.
    int material(int id) const { return id >= 0 && std::size_t(id) < materialCount ? id : -1; }

    void closeRange(int next) {
        const auto here = std::uint32_t(out.indices.size());
        out.ranges.push_back(MeshRange{first, here - first, current});
        first = here;
        current = next;
    }

    // Throws if a corner of the face refers outside the parser's arrays;
    // called before anything of the face is read.
    void checkFace(const tinyobj::index_t* face, std::size_t n, const tinyobj::shape_t& shape, std::size_t shapeNo,
                   std::size_t faceNo) const {
        for (std::size_t i = 0; i < n; ++i) {
            const tinyobj::index_t& c = face[i];
            if (c.vertex_index < 0 || std::size_t(c.vertex_index) >= positionCount || c.normal_index < -1 ||
                (c.normal_index >= 0 && std::size_t(c.normal_index) >= normalCount) || c.texcoord_index < -1 ||
                (c.texcoord_index >= 0 && std::size_t(c.texcoord_index) >= texCoordCount)) {
                const std::string where = faceName(shape, shapeNo, faceNo);
                checkIndex(c.vertex_index, positionCount, false, "position", name, where);
                checkIndex(c.normal_index, normalCount, true, "normal", name, where);
                checkIndex(c.texcoord_index, texCoordCount, true, "texture coordinate", name, where);
            }
        }
    }

    glm::vec3 position(const tinyobj::index_t& c) const {
        const float* p = &attrib.vertices[std::size_t(c.vertex_index) * 3];
        return glm::vec3(p[0], p[1], p[2]);
    }

    void addFace(const tinyobj::index_t* face, std::size_t n, int faceMaterial) {
        if (n == 3) {
            queue(Triangle{{face, face + 1, face + 2}, faceMaterial});
            return;
        }
        if (n == 4) {
            const std::array<glm::vec3, 4> quad{position(face[0]), position(face[1]), position(face[2]), position(face[3])};
            queueCut(face, PolygonTriangulator::splitQuad(quad), faceMaterial);
            return;
        }
        polygon.clear();
        for (std::size_t i = 0; i < n; ++i) polygon.push_back(position(face[i]));
        cut.clear();
        triangulator.triangulate(polygon, cut);
        queueCut(face, cut, faceMaterial);
    }

    template <typename Triangles> void queueCut(const tinyobj::index_t* face, const Triangles& cut, int faceMaterial) {
        for (const CornerTriangle& t : cut) queue(Triangle{{face + t[0], face + t[1], face + t[2]}, faceMaterial});
    }

    void queue(const Triangle& t) {
        pending[pendingCount++] = t;
        if (pendingCount == batchTriangles) flush();
    }

    void flush() {
        for (std::size_t i = 0; i < pendingCount; ++i) readTriangle(pending[i], &batch[i * 3]);
        for (std::size_t i = 0; i < pendingCount * 3; ++i) vertices.prefetch(batch[i].hash);
        for (std::size_t i = 0; i < pendingCount; ++i) {
            if (pending[i].material != current) closeRange(pending[i].material);
            for (std::size_t c = 0; c < 3; ++c) out.indices.push_back(vertices.insert(batch[i * 3 + c]));
        }
        pendingCount = 0;
    }

    void readTriangle(const Triangle& t, Corner* corner) const {
        bool allNormals = true;
        for (int i = 0; i < 3; ++i) {
            const tinyobj::index_t& c = *t.corner[i];
            corner[i].position = position(c);
            if (c.normal_index >= 0) {
                const float* n = &attrib.normals[std::size_t(c.normal_index) * 3];
                corner[i].normal = glm::vec3(n[0], n[1], n[2]);
            } else {
                allNormals = false;
            }
            corner[i].texCoord = glm::vec2(0.0f);
            if (c.texcoord_index >= 0) {
                const float* tc = &attrib.texcoords[std::size_t(c.texcoord_index) * 2];
                corner[i].texCoord = glm::vec2(tc[0], tc[1]);
            }
        }
        if (!allNormals) {
            const glm::vec3 n = faceNormal(corner[0].position, corner[1].position, corner[2].position);
            for (int i = 0; i < 3; ++i)
                if (t.corner[i]->normal_index < 0) corner[i].normal = n;
        }
        for (int i = 0; i < 3; ++i) {
            Corner& c = corner[i];
            c.key = vertexKey(c.position, c.normal, c.texCoord);
            c.hash = hashVertexKey(c.key);
        }
    }

    const tinyobj::attrib_t& attrib;
    const std::size_t materialCount;
    const std::string& name;
    const std::size_t positionCount, normalCount, texCoordCount;
    VertexSet vertices;
    PolygonTriangulator triangulator;
    std::vector<glm::vec3> polygon;
    std::vector<CornerTriangle> cut;
    Triangle pending[batchTriangles];
    std::size_t pendingCount = 0;
    Corner batch[batchTriangles * 3];
    std::uint32_t first = 0; // of the open range
    int current = -1;        // material of the open range
};

// The corner counts of the file's faces of three corners or more, in file
// order, from a second reading of its "f" lines (which the parser splits into
// corners as it does for LoadObj).
using FaceSizeReader = std::function<std::vector<std::uint32_t>()>;

std::vector<std::uint32_t> readFaceSizes(std::istream& obj) {
    std::vector<std::uint32_t> sizes;
    tinyobj::callback_t callback;
    callback.index_cb = [](void* sizes, tinyobj::index_t*, int corners) {
        if (corners >= 3) static_cast<std::vector<std::uint32_t>*>(sizes)->push_back(std::uint32_t(corners));
    };
    std::string warn, err;
    tinyobj::LoadObjWithCallback(obj, callback, &sizes, nullptr, &warn, &err);
    return sizes;
}

// Each face's corner count, one list for the whole file. The parser keeps a
// count in eight bits only, so a face of 256 corners or more reads as its
// count modulo 256; where a shape's counts fall short of its corners, they
// are read again from the file and must agree with the parser's in their
// low eight bits.
std::vector<std::uint32_t> faceSizes(const std::vector<tinyobj::shape_t>& shapes, const FaceSizeReader& reread,
                                     const std::string& name) {
    std::vector<std::uint32_t> sizes;
    bool exact = true;
    for (std::size_t s = 0; s < shapes.size(); ++s) {
        const tinyobj::mesh_t& mesh = shapes[s].mesh;
        if (mesh.num_face_vertices.size() != mesh.material_ids.size())
            fail(name, "shape " + std::to_string(s + 1) + ": the parser's face lists differ in length");
        std::size_t corners = 0;
        for (unsigned char n : mesh.num_face_vertices) {
            sizes.push_back(n);
            corners += n;
            exact &= n >= 3;
        }
        exact &= corners == mesh.indices.size();
    }
    if (exact) return sizes;

    const std::vector<std::uint32_t> read = reread();
    std::size_t next = 0;
    for (const tinyobj::shape_t& shape : shapes) {
        std::size_t corners = 0;
        for (std::size_t f = 0; f < shape.mesh.num_face_vertices.size(); ++f, ++next) {
            if (next >= read.size() || (read[next] & 0xffu) != shape.mesh.num_face_vertices[f]) break;
            sizes[next] = read[next];
            corners += read[next];
        }
        if (corners != shape.mesh.indices.size()) fail(name, "cannot count the corners of its faces of 256 or more");
    }
    return sizes;
}

ObjMesh build(const tinyobj::attrib_t& attrib, const std::vector<tinyobj::shape_t>& shapes,
              std::vector<tinyobj::material_t>& materials, const std::string& name, const FaceSizeReader& reread) {
    const std::vector<std::uint32_t> sizes = faceSizes(shapes, reread, name);
    // Smooth meshes have about as many vertices as positions; a corner that
    // takes its face's normal is usually a vertex of its own.
    std::size_t triangleCorners = 0, withoutNormal = 0;
    for (const tinyobj::shape_t& s : shapes) {
        triangleCorners += 3 * (s.mesh.indices.size() - 2 * s.mesh.num_face_vertices.size());
        for (const tinyobj::index_t& c : s.mesh.indices) withoutNormal += c.normal_index < 0;
    }
    // Vertex numbers and range offsets are 32-bit, and so are the GL indices.
    if (triangleCorners > std::numeric_limits<std::uint32_t>::max())
        fail(name, "more than 4294967295 triangle corners");
    Builder b(attrib, materials.size(), name, std::min(triangleCorners, attrib.vertices.size() / 3 + withoutNormal));
    b.out.indices.reserve(triangleCorners);
    const std::uint32_t* shapeSizes = sizes.data();
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        b.addShape(shapes[i], i, shapeSizes);
        shapeSizes += shapes[i].mesh.num_face_vertices.size();
    }
    b.out.materials = std::move(materials);
    return std::move(b.out);
}

// What the parser fills in. Its warnings, such as a missing MTL file, are
// dropped.
struct ParserOutput {
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warn, err;
};

// The whole file in one read: a character at a time through a stream, the
// reading alone takes about as long as the parse on all threads.
bool readWhole(const char* path, std::string& text) {
    std::ifstream file(path, std::ios::binary);
    if (!file.seekg(0, std::ios::end)) return false;
    const std::streamoff size = file.tellg();
    if (size < 0 || !file.seekg(0)) return false;
    text.resize(std::size_t(size));
    return bool(file.read(text.data(), size));
}

// Chunks a few times as many as threads: on a busy machine a thread that
// gets its CPU late leaves less for the others to wait for.
std::size_t chunksFor(unsigned threads) { return std::size_t(threads) * 4; }

// The folder the parser's file reader looks for MTL files in, as the
// parser's own file loader makes it: with a trailing separator.
std::string materialSearchPath(const char* materialDir) {
    std::string dir = materialDir != nullptr ? materialDir : "";
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}

// The file's text is let go before the mesh is built, which holds the
// largest arrays of the import.
bool parseFileInChunks(const char* objPath, const char* materialDir, unsigned threads, ObjParse& parsed) {
    std::string text;
    if (!readWhole(objPath, text)) return false;
    tinyobj::MaterialFileReader materials(materialSearchPath(materialDir));
    return parseObjInChunks(std::move(text), &materials, chunksFor(threads), threads, parsed);
}

// The parser's own error text, unchanged; it is empty only if the parser
// failed without saying why.
[[noreturn]] void parserFailed(const std::string& err, const std::string& name) {
    throw std::runtime_error(err.empty() ? name + ": the OBJ parser rejected the file" : err);
}

} // namespace

ObjMesh parseOBJ(const char* objPath, const char* materialDir, unsigned threads) {
    // The parser opens a directory without complaint and reads no line from
    // it, which would pass for a file without faces.
    std::error_code ec;
    if (std::filesystem::is_directory(objPath, ec)) fail(objPath, "is a directory, not an OBJ file");
    const FaceSizeReader reread = [objPath] {
        std::ifstream again(objPath);
        return readFaceSizes(again);
    };
    if (threads == 0) {
        const std::uintmax_t size = std::filesystem::file_size(objPath, ec);
        threads = !ec && size >= parallelBytes ? machineThreads() : 1;
    }
    if (threads > 1) {
        ObjParse parsed;
        if (parseFileInChunks(objPath, materialDir, threads, parsed))
            return build(parsed.attrib, parsed.shapes, parsed.materials, objPath, reread);
        // A file that cannot be read, or that the parser refuses, is parsed
        // once more below for the parser's own message.
    }
    ParserOutput parsed;
    // Faces arrive whole and are triangulated here: the parser's own
    // triangulation drops parts of concave and long polygons.
    if (!tinyobj::LoadObj(&parsed.attrib, &parsed.shapes, &parsed.materials, &parsed.warn, &parsed.err, objPath,
                          materialDir, false))
        parserFailed(parsed.err, objPath);
    return build(parsed.attrib, parsed.shapes, parsed.materials, objPath, reread);
}

ObjMesh parseOBJ(std::istream& obj, tinyobj::MaterialReader* materialReader, const std::string& name,
                 unsigned threads) {
    if (threads > 1) {
        std::ostringstream whole;
        whole << obj.rdbuf();
        const std::string text = whole.str();
        ObjParse parsed;
        if (parseObjInChunks(text, materialReader, chunksFor(threads), threads, parsed))
            return build(parsed.attrib, parsed.shapes, parsed.materials, name, [&text] {
                std::istringstream again(text);
                return readFaceSizes(again);
            });
        std::istringstream again(text);
        return parseOBJ(again, materialReader, name, 1);
    }
    const std::istream::pos_type start = obj.tellg();
    ParserOutput parsed;
    if (!tinyobj::LoadObj(&parsed.attrib, &parsed.shapes, &parsed.materials, &parsed.warn, &parsed.err, &obj,
                          materialReader, false))
        parserFailed(parsed.err, name);
    return build(parsed.attrib, parsed.shapes, parsed.materials, name, [&obj, start] {
        obj.clear();
        obj.seekg(start);
        return start == std::istream::pos_type(-1) || !obj ? std::vector<std::uint32_t>() : readFaceSizes(obj);
    });
}

ObjMesh buildObjMesh(const tinyobj::attrib_t& attrib, const std::vector<tinyobj::shape_t>& shapes,
                     std::vector<tinyobj::material_t> materials, const std::string& name) {
    return build(attrib, shapes, materials, name, [] { return std::vector<std::uint32_t>(); });
}

float specularP(float shininess) { return shininess > 0.0f ? 1000.0f / shininess : 1000.0f; }
