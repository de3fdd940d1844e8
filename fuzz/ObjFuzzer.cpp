// libFuzzer target over the CPU half of the OBJ import. One input is an OBJ
// text, optionally followed by "\n#MTL\n" and the text of its material
// library, which is served for whatever name the OBJ's "mtllib" asks for.
// Besides crashes and sanitizer reports, a result that breaks the promises
// loadOBJtoScene relies on (indices inside the vertex arrays, ranges that
// tile the index array, materials inside the list) aborts the run.

#include "ObjMesh.h"

#include <tiny_obj_loader.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    static const std::string separator = "\n#MTL\n";
    const std::size_t cut = input.find(separator);
    std::istringstream obj(input.substr(0, cut));
    FixedMaterials materials(cut == std::string::npos ? std::string() : input.substr(cut + separator.size()));
    try {
        checkMesh(parseOBJ(obj, &materials, "fuzz.obj"));
    } catch (const std::runtime_error& e) {
        if (*e.what() == '\0') broken("refusal without a message");
    }
    return 0;
}
