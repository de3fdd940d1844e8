// libFuzzer target over the CPU half of the glTF import. One input is the
// bytes of a .gltf (JSON) or .glb file; URIs other than data URIs point into
// a folder that does not exist. Besides crashes and sanitizer reports, a
// description that breaks the promises buildScene relies on (indices inside
// their mesh, ranges that tile the index array, materials, images, meshes and
// parent nodes inside their lists, a parent chain without a cycle) aborts
// the run.

#include "GltfDescription.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace {

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "describeGltf result broken: %s\n", what);
    std::abort();
}

bool inside(int index, std::size_t size) { return index >= 0 && std::size_t(index) < size; }

void checkSlot(const TextureSlot& slot, const SceneDescription& d) {
    if (slot.image != -1 && !inside(slot.image, d.images.size())) broken("texture slot outside the image list");
}

void checkDescription(const SceneDescription& d) {
    for (const MeshDescription& mesh : d.meshes) {
        const std::size_t vertices = mesh.positions.size();
        if (mesh.normals.size() != vertices || mesh.texCoords.size() != vertices) broken("attribute arrays differ in length");
        for (std::uint32_t i : mesh.indices)
            if (i >= vertices) broken("index past the vertex arrays");
        std::size_t next = 0;
        for (const MeshRange& r : mesh.ranges) {
            if (r.firstIndex != next) broken("ranges leave a gap or overlap");
            if (r.indexCount == 0 || r.indexCount % 3 != 0) broken("range of no whole triangles");
            if (r.material != -1 && !inside(r.material, d.materials.size())) broken("range material outside the list");
            next += r.indexCount;
        }
        if (next != mesh.indices.size()) broken("ranges do not cover the index array");
    }
    for (const MaterialDescription& m : d.materials) {
        checkSlot(m.diffuseMap, d);
        checkSlot(m.ambientMap, d);
        checkSlot(m.specularMap, d);
    }
    for (const ImageSource& image : d.images)
        if (image.embedded && image.key.empty()) broken("embedded image without a key");
    for (std::size_t i = 0; i < d.nodes.size(); ++i) {
        int parent = d.nodes[i].parent;
        for (std::size_t steps = 0; parent != -1; ++steps) {
            if (!inside(parent, d.nodes.size())) broken("parent outside the node list");
            if (steps > d.nodes.size()) broken("parent chain with a cycle");
            parent = d.nodes[std::size_t(parent)].parent;
        }
    }
    for (const MeshInstance& instance : d.instances) {
        if (!inside(instance.mesh, d.meshes.size())) broken("instance of a mesh outside the list");
        if (instance.node != -1 && !inside(instance.node, d.nodes.size())) broken("instance under a node outside the list");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<unsigned char> file(data, data + size);
    try {
        checkDescription(describeGltf(file, "fuzz.gltf", "/nonexistent-gltf-fuzz-folder/"));
    } catch (const std::runtime_error& e) {
        if (*e.what() == '\0') broken("refusal without a message");
    }
    return 0;
}
