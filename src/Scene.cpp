// Scenes: copies that re-link their own elements, the geometry-pass draw,
// and the GPU half of the OBJ import.

#include "Scene.h"

#include "ObjMesh.h"
#include "Texture.h"
#include "TextureName.h"

#include <cstdint>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>

Scene::Scene(const Scene& other)
    : root(other.root), nodes(other.nodes), models(other.models), cameras(other.cameras) {
    rebuld_tree(other);
}

Scene& Scene::operator=(const Scene& other) {
    if (this == &other)
        return *this;
    root = other.root;
    nodes = other.nodes;
    models = other.models;
    cameras = other.cameras;
    rebuld_tree(other);
    return *this;
}

void Scene::render(ShaderProgram& program, UBO& ubo) {
    for (Model& model : models)
        model.render(program, ubo);
}

void Scene::rebuld_tree(const Scene& source) {
    rebuild_Nodes_vector(nodes, source);
    rebuild_Nodes_vector(models, source);
    rebuild_Nodes_vector(cameras, source);
}

// ---- OBJ import: the GPU half

namespace {

// Each name is looked up once per import; many runs share a material.
class TextureFiles {
public:
    explicit TextureFiles(const std::vector<std::string>& directories) : directories(directories) {}

    // The found file, or "" (the fallback's name) when there is none.
    const std::string& path(const std::string& name) {
        auto found = paths.find(name);
        if (found == paths.end()) found = paths.emplace(name, findTextureFile(name, directories)).first;
        return found->second;
    }

private:
    const std::vector<std::string>& directories;
    std::map<std::string, std::string> paths;
};

// A face without a material gets the Model's own default colours; a slot
// without a map, or whose map is not found, still gets a file texture: the
// white fallback on its own unit.
void applyMaterial(Model& model, const tinyobj::material_t* source, TextureFiles& textures) {
    static const tinyobj::material_t none{};
    const tinyobj::material_t& m = source != nullptr ? *source : none;
    Texture diffuse(0, textures.path(m.diffuse_texname));
    model.set_texture(diffuse);
    Texture ambient(1, textures.path(m.ambient_texname));
    model.set_texture(ambient);
    Texture specular(2, textures.path(m.specular_texname));
    model.set_texture(specular);
    if (source == nullptr)
        return;
    model.material.ka = glm::vec3(m.ambient[0], m.ambient[1], m.ambient[2]);
    model.material.kd = glm::vec3(m.diffuse[0], m.diffuse[1], m.diffuse[2]);
    model.material.ks = glm::vec3(m.specular[0], m.specular[1], m.specular[2]);
    model.material.p = specularP(m.shininess);
}

} // namespace

Scene loadOBJtoScene(const char* objPath, const char* materialDir, const std::vector<std::string>& textureDirs) {
    return uploadObjMesh(parseOBJ(objPath, materialDir), objPath, textureDirs);
}

Scene uploadObjMesh(const ObjMesh& mesh, const std::string& name, const std::vector<std::string>& textureDirs) {
    // Buffer uploads take their size in bytes as an int.
    constexpr std::size_t maxBytes = static_cast<std::size_t>(std::numeric_limits<int>::max());
    if (mesh.positions.size() > maxBytes / sizeof(glm::vec3) || mesh.indices.size() > maxBytes / sizeof(std::uint32_t))
        throw std::runtime_error(name + ": too large to upload (" + std::to_string(mesh.positions.size()) +
                                 " vertices, " + std::to_string(mesh.indices.size()) + " indices)");

    Scene scene;
    // Every Model of the file is a copy of this one and shares its buffers.
    Model prototype(nullptr);
    prototype.setParent(&scene.root);
    prototype.load_verteces(mesh.positions.data(), static_cast<unsigned int>(mesh.positions.size()));
    prototype.load_normals(mesh.normals.data(), static_cast<unsigned int>(mesh.normals.size()));
    prototype.load_texCoords(mesh.texCoords.data(), static_cast<unsigned int>(mesh.texCoords.size()));
    prototype.load_indices(mesh.indices.data(), static_cast<unsigned int>(mesh.indices.size()));

    TextureFiles textures(textureDirs);
    // Reserved up front: growth would copy every Model and re-link it.
    scene.models.reserve(mesh.ranges.size());
    for (const MeshRange& range : mesh.ranges) {
        scene.models.push_back(prototype);
        Model& model = scene.models.back();
        model.set_index_range(std::uint64_t{range.firstIndex} * sizeof(std::uint32_t), range.indexCount);
        applyMaterial(model, range.material >= 0 ? &mesh.materials[static_cast<std::size_t>(range.material)] : nullptr,
                      textures);
    }
    return scene;
}

Scene loadOBJtoScene(const char* objPath, const char* materialDir, const char* textureDir) {
    return loadOBJtoScene(objPath, materialDir, std::vector<std::string>{textureDir});
}
