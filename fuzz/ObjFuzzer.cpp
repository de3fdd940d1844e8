// libFuzzer target over the CPU half of the OBJ import. One input is an OBJ
// text, optionally followed by "\n#MTL\n" and the text of its material
// library, which is served for whatever name the OBJ's "mtllib" asks for.
// Besides crashes and sanitizer reports, a result that breaks the promises
// loadOBJtoScene relies on (indices inside the vertex arrays, ranges that
// tile the index array, materials inside the list) aborts the run, and so
// does a parse in chunks on threads whose mesh or refusal differs from the
// parse on one thread.

#include "ObjMesh.h"

#include <tiny_obj_loader.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

class FixedMaterials : public tinyobj::MaterialReader {
public:
    explicit FixedMaterials(std::string text) : text(std::move(text)) {}

    bool operator()(const std::string&, std::vector<tinyobj::material_t>* materials,
                    std::map<std::string, int>* matMap, std::string* warn, std::string* err) override {
        // A fresh stream per request: a file may name its library twice.
        std::istringstream in(text);
        std::string loadWarn;
        tinyobj::LoadMtl(matMap, materials, &in, &loadWarn, err);
        if (warn != nullptr) *warn += loadWarn;
        return true;
    }

private:
    std::string text;
};

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "parseOBJ result broken: %s\n", what);
    std::abort();
}

void checkMesh(const ObjMesh& mesh) {
    const std::size_t vertices = mesh.positions.size();
    if (mesh.normals.size() != vertices || mesh.texCoords.size() != vertices) broken("attribute arrays differ in length");
    for (std::uint32_t i : mesh.indices)
        if (i >= vertices) broken("index past the vertex arrays");
    if (mesh.indices.size() % 3 != 0) broken("index count is not a multiple of 3");
    std::size_t next = 0;
    for (const MeshRange& r : mesh.ranges) {
        if (r.firstIndex != next) broken("ranges leave a gap or overlap");
        if (r.indexCount == 0 || r.indexCount % 3 != 0) broken("range of no whole triangles");
        if (r.material < -1 || (r.material >= 0 && std::size_t(r.material) >= mesh.materials.size()))
            broken("range material outside the list");
        next += r.indexCount;
    }
    if (next != mesh.indices.size()) broken("ranges do not cover the index array");
}

template <typename T> bool sameBytes(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

bool sameMesh(const ObjMesh& a, const ObjMesh& b) {
    if (!sameBytes(a.positions, b.positions) || !sameBytes(a.normals, b.normals) ||
        !sameBytes(a.texCoords, b.texCoords) || a.indices != b.indices || a.ranges != b.ranges ||
        a.materials.size() != b.materials.size())
        return false;
    for (std::size_t m = 0; m < a.materials.size(); ++m)
        if (a.materials[m].name != b.materials[m].name) return false;
    return true;
}

// The mesh of the OBJ text on `threads` threads, or the refusal's message.
struct Outcome {
    ObjMesh mesh;
    std::string error;
};

Outcome parse(const std::string& text, const std::string& mtl, unsigned threads) {
    std::istringstream obj(text);
    FixedMaterials materials(mtl);
    Outcome o;
    try {
        o.mesh = parseOBJ(obj, &materials, "fuzz.obj", threads);
    } catch (const std::runtime_error& e) {
        o.error = e.what();
        if (o.error.empty()) broken("refusal without a message");
    }
    return o;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    static const std::string separator = "\n#MTL\n";
    const std::size_t cut = input.find(separator);
    const std::string obj = input.substr(0, cut);
    const std::string mtl = cut == std::string::npos ? std::string() : input.substr(cut + separator.size());
    const Outcome one = parse(obj, mtl, 1);
    if (one.error.empty()) checkMesh(one.mesh);
    // Three threads cut even a short text into a dozen chunks.
    const Outcome many = parse(obj, mtl, 3);
    if (one.error != many.error) broken("the parse on threads is refused otherwise");
    if (one.error.empty() && !sameMesh(one.mesh, many.mesh)) broken("the parse on threads gives another mesh");
    return 0;
}
