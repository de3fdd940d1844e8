// The OBJ front end: MTL materials mapped onto the description's and their
// texture names looked up once each.

#include "ObjDescription.h"

#include "TextureName.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace {

// Each name is looked up once per import; many materials share a map.
class ImageList {
public:
    // Keeps references only, so both arguments must outlive the list; new images are appended
    // straight to the caller's vector, and the slots index into it.
    ImageList(const std::vector<std::string>& directories, std::vector<ImageSource>& images)
        : directories(directories), images(images) {}

    TextureSlot slot(const std::string& name) {
        auto found = slots.find(name);
        // The result is cached even for an empty name or one found nowhere, so the folders are
        // searched at most once per distinct name.
        if (found == slots.end()) found = slots.emplace(name, lookUp(name)).first;
        return found->second;
    }

private:
    TextureSlot lookUp(const std::string& name) {
        TextureSlot slot;
        if (name.empty())
            return slot;
        // A name found nowhere is kept as the first folder would hold it,
        // so that its failed read names it like any other unreadable image.
        std::string path = findTextureFile(name, directories);
        // Plain concatenation: the folder must carry its own trailing separator, "tex/" and
        // "a.png" giving "tex/a.png". Without folders the bare name is the path.
        if (path.empty())
            path = (directories.empty() ? "" : directories.front()) + name;
        // Two different names can lead to one path; the second then shares the first's image
        // instead of adding a duplicate.
        for (std::size_t i = 0; i < images.size(); ++i)
            if (images[i].path == path) {
                slot.image = int(i);
                return slot;
            }
        ImageSource source;
        source.key = source.path = path;
        images.push_back(std::move(source));
        slot.image = int(images.size() - 1);
        return slot;
    }

    const std::vector<std::string>& directories;
    std::vector<ImageSource>& images;
    std::map<std::string, TextureSlot> slots;
};

} // namespace

float roughnessForShininess(float ns) {
    // The clamp keeps the divisor at 2 or more, so the result never exceeds 1. Ns 30 gives (2 /
    // 32)^(1/4) = 0.5.
    return static_cast<float>(std::pow(2.0 / (std::max(double(ns), 0.0) + 2.0), 0.25));
}

PbrMaterialDescription pbrMaterialOf(const tinyobj::material_t& m,
                                     const std::function<int(const std::string&)>& imageOf) {
    PbrMaterialDescription out;
    out.baseColorFactor = glm::vec4(m.diffuse[0], m.diffuse[1], m.diffuse[2], m.dissolve);
    if (m.dissolve < 1.0f) out.alphaMode = AlphaMode::Blend;
    out.metallic = std::clamp(m.metallic, 0.0f, 1.0f);
    // A Pr of 0 counts as not given: with Ns 30 it yields 0.5, whereas a Pr of 1.5 is cut to 1.
    out.roughness = m.roughness > 0.0f ? std::min(m.roughness, 1.0f) : roughnessForShininess(m.shininess);
    out.emissive = glm::vec3(m.emission[0], m.emission[1], m.emission[2]);
    out.baseColorMap.image = imageOf(m.diffuse_texname);
    out.emissiveMap.image = imageOf(m.emissive_texname);
    out.normalMap.image = imageOf(m.normal_texname);
    return out;
}

SceneDescription describeObj(ObjMesh mesh, const std::vector<std::string>& textureDirs) {
    SceneDescription out;
    ImageList images(textureDirs, out.images);
    for (const tinyobj::material_t& m : mesh.materials) {
        MaterialDescription material;
        material.ambient = glm::vec3(m.ambient[0], m.ambient[1], m.ambient[2]);
        material.diffuse = glm::vec3(m.diffuse[0], m.diffuse[1], m.diffuse[2]);
        material.specular = glm::vec3(m.specular[0], m.specular[1], m.specular[2]);
        material.p = specularP(m.shininess);
        material.diffuseMap = images.slot(m.diffuse_texname);
        material.ambientMap = images.slot(m.ambient_texname);
        material.specularMap = images.slot(m.specular_texname);
        // Going through the same list lets the Phong and PBR halves share one image entry per
        // file.
        material.pbr = pbrMaterialOf(m, [&](const std::string& name) { return images.slot(name).image; });
        // Exactly one entry per MTL material, in the parser's order, keeps the material numbers in
        // the mesh's ranges valid here.
        out.materials.push_back(material);
    }
    MeshDescription described;
    described.positions = std::move(mesh.positions);
    described.normals = std::move(mesh.normals);
    described.texCoords = std::move(mesh.texCoords);
    described.indices = std::move(mesh.indices);
    described.ranges = std::move(mesh.ranges);
    out.meshes.push_back(std::move(described));
    // The 0 is the index of the mesh just pushed, which exists even when the OBJ has no faces.
    out.instances.push_back(MeshInstance{0, -1});
    return out;
}
