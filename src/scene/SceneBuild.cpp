// From a scene description to a Scene: nodes, buffers, materials, and the
// textures decoded in parallel and uploaded on this thread.

#include "SceneBuild.h"

#include "ImageDecodePool.h"
#include "ImportProgress.h"
#include "Texture.h"

#include <epoxy/gl.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>
#include <utility>

namespace {

void checkUploadable(const MeshDescription& mesh, const std::string& name) {
    // Buffer uploads take their size in bytes as an int.
    constexpr std::size_t maxBytes = static_cast<std::size_t>(std::numeric_limits<int>::max());
    if (mesh.positions.size() > maxBytes / sizeof(glm::vec3) || mesh.indices.size() > maxBytes / sizeof(std::uint32_t))
        throw std::runtime_error(name + ": too large to upload (" + std::to_string(mesh.positions.size()) +
                                 " vertices, " + std::to_string(mesh.indices.size()) + " indices)");
}

GLint glWrap(TextureWrap wrap) {
    switch (wrap) {
    case TextureWrap::ClampToEdge: return GL_CLAMP_TO_EDGE;
    case TextureWrap::MirroredRepeat: return GL_MIRRORED_REPEAT;
    default: return GL_REPEAT;
    }
}

// The cache key of an image read with a sampler: the image's own for
// repeat in both directions (GL's default), else one naming the modes.
std::string textureKey(const ImageSource& image, const TextureSlot& slot) {
    if (slot.wrapS == TextureWrap::Repeat && slot.wrapT == TextureWrap::Repeat)
        return image.key;
    return image.key + "#wrap" + std::to_string(glWrap(slot.wrapS)) + "," + std::to_string(glWrap(slot.wrapT));
}

struct SlotOfMaterial {
    const TextureSlot MaterialDescription::*slot;
    unsigned int unit;
};
const SlotOfMaterial materialSlots[] = {
    {&MaterialDescription::diffuseMap, 0}, {&MaterialDescription::ambientMap, 1}, {&MaterialDescription::specularMap, 2}};

// Every texture the drawn materials use, held while the Models take copies.
// Keys already in the texture cache are shared; the images of the others are
// decoded once each, whichever slots and wrap modes use them.
class TextureSet {
public:
    TextureSet(const SceneDescription& description, ImportProgress* progress)
        : description(description), progress(progress) {}

    // Which textures are wanted (before any decoding starts).
    void want(const MaterialDescription& material) {
        for (const SlotOfMaterial& s : materialSlots) {
            const TextureSlot& slot = material.*s.slot;
            if (slot.image < 0) continue;
            const ImageSource& image = description.images[std::size_t(slot.image)];
            const std::string key = textureKey(image, slot);
            if (image.key.empty() || held.count(key) > 0 || wanted.count(key) > 0) continue;
            if (Texture::filename_handler.count(key) > 0) {
                held.emplace(key, Texture(s.unit, key));
                continue;
            }
            wanted.emplace(key, Want{slot, s.unit});
            users[std::size_t(slot.image)].push_back(key);
        }
    }

    // Decoding runs while `meanwhile` (the mesh upload) does.
    template <typename Work> void decodeWhile(Work meanwhile, unsigned threads) {
        const int maxSide = Texture::maxSide();
        std::vector<ImageDecodePool::Job> jobs;
        std::vector<std::size_t> imageOfJob;
        for (const auto& [image, keys] : users) {
            const ImageSource* source = &description.images[image];
            jobs.push_back([source, maxSide] {
                return source->embedded ? decodeImageBytes(source->bytes.data(), source->bytes.size(), maxSide)
                                        : decodeImageFile(source->path, maxSide);
            });
            imageOfJob.push_back(image);
        }
        ImageDecodePool pool(std::move(jobs), threads);
        meanwhile();
        std::size_t job = 0, done = 0;
        DecodedImage decoded;
        while (pool.next(job, decoded)) {
            if (progress != nullptr) progress->stage("textures", ++done, pool.jobCount());
            if (!decoded)
                unreadable.insert(imageOfJob[job]);
            for (const std::string& key : users[imageOfJob[job]]) upload(key, decoded);
        }
        reportUnreadable();
    }

    // The texture of a slot on its unit, or the fallback.
    Texture texture(const TextureSlot& slot, unsigned int unit) const {
        if (slot.image >= 0) {
            const auto found = held.find(textureKey(description.images[std::size_t(slot.image)], slot));
            if (found != held.end()) {
                Texture t = found->second;
                t.setType(unit);
                return t;
            }
        }
        return Texture(unit, "");
    }

private:
    struct Want {
        TextureSlot slot;
        unsigned int unit;
    };

    // In the images' order, whichever finished first, and once per file:
    // two images of a glTF file may name the same one.
    void reportUnreadable() const {
        std::set<std::string> reported;
        for (const std::size_t image : unreadable) {
            const ImageSource& source = description.images[image];
            const std::string& file = source.embedded ? source.key : source.path;
            if (reported.insert(file).second)
                std::fprintf(stderr, "deferred: %s: the texture cannot be read or decoded; drawn white\n",
                             file.c_str());
        }
    }

    void upload(const std::string& key, const DecodedImage& image) {
        const Want& want = wanted.at(key);
        Texture texture(want.unit, key, image);
        // The fallback is shared by every failure and keeps GL's defaults.
        if (image && key != description.images[std::size_t(want.slot.image)].key) {
            glTextureParameteri(texture.handler, GL_TEXTURE_WRAP_S, glWrap(want.slot.wrapS));
            glTextureParameteri(texture.handler, GL_TEXTURE_WRAP_T, glWrap(want.slot.wrapT));
        }
        held.emplace(key, texture);
    }

    const SceneDescription& description;
    ImportProgress* progress;
    std::map<std::string, Want> wanted;
    std::map<std::size_t, std::vector<std::string>> users; // image -> keys that need it decoded
    std::map<std::string, Texture> held;
    std::set<std::size_t> unreadable; // images that did not decode
};

void applyMaterial(Model& model, const MaterialDescription* material, const TextureSet& textures) {
    static const MaterialDescription none{};
    const MaterialDescription& m = material != nullptr ? *material : none;
    for (const SlotOfMaterial& s : materialSlots) {
        Texture texture = textures.texture(m.*s.slot, s.unit);
        model.set_texture(texture);
    }
    // A face without a material keeps the Model's own default colours.
    if (material == nullptr)
        return;
    model.material.ka = m.ambient;
    model.material.kd = m.diffuse;
    model.material.ks = m.specular;
    model.material.p = m.p;
    model.sides = m.sides;
}

// Every mesh's buffers, in a Model that the mesh's Models are copies of.
std::vector<Model> uploadMeshes(const SceneDescription& description) {
    std::vector<Model> prototypes;
    prototypes.reserve(description.meshes.size());
    for (const MeshDescription& mesh : description.meshes) {
        prototypes.emplace_back(nullptr);
        Model& prototype = prototypes.back();
        prototype.load_verteces(mesh.positions.data(), static_cast<unsigned int>(mesh.positions.size()));
        prototype.load_normals(mesh.normals.data(), static_cast<unsigned int>(mesh.normals.size()));
        prototype.load_texCoords(mesh.texCoords.data(), static_cast<unsigned int>(mesh.texCoords.size()));
        prototype.load_indices(mesh.indices.data(), static_cast<unsigned int>(mesh.indices.size()));
    }
    return prototypes;
}

void addNodes(Scene& scene, const SceneDescription& description) {
    scene.nodes.reserve(description.nodes.size());
    for (std::size_t i = 0; i < description.nodes.size(); ++i) scene.nodes.emplace_back(nullptr);
    for (std::size_t i = 0; i < description.nodes.size(); ++i) {
        const NodeDescription& d = description.nodes[i];
        Node& node = scene.nodes[i];
        node.setParent(d.parent >= 0 ? &scene.nodes[std::size_t(d.parent)] : &scene.root);
        node.e_position() = d.translation;
        node.e_rotation() = d.rotation;
        node.e_scale() = d.scale;
    }
}

} // namespace

Scene buildScene(SceneDescription description, const std::string& name, ImportProgress* progress,
                 unsigned decodeThreads) {
    for (const MeshDescription& mesh : description.meshes) checkUploadable(mesh, name);

    TextureSet textures(description, progress);
    std::size_t modelCount = 0;
    for (const MeshInstance& instance : description.instances)
        for (const MeshRange& range : description.meshes[std::size_t(instance.mesh)].ranges) {
            ++modelCount;
            if (range.material >= 0) textures.want(description.materials[std::size_t(range.material)]);
        }

    std::vector<Model> prototypes;
    textures.decodeWhile([&] {
        if (progress != nullptr) progress->stage("uploading meshes");
        prototypes = uploadMeshes(description);
    }, decodeThreads);

    Scene scene;
    addNodes(scene, description);
    // Reserved up front: growth would copy every Model and re-link it.
    scene.models.reserve(modelCount);
    for (const MeshInstance& instance : description.instances) {
        Model& prototype = prototypes[std::size_t(instance.mesh)];
        prototype.setParent(instance.node >= 0 ? &scene.nodes[std::size_t(instance.node)] : &scene.root);
        for (const MeshRange& range : description.meshes[std::size_t(instance.mesh)].ranges) {
            scene.models.push_back(prototype);
            Model& model = scene.models.back();
            model.set_index_range(std::uint64_t{range.firstIndex} * sizeof(std::uint32_t), range.indexCount);
            applyMaterial(model,
                          range.material >= 0 ? &description.materials[std::size_t(range.material)] : nullptr,
                          textures);
        }
    }
    // The prototypes leave their nodes while the scene is still this one.
    prototypes.clear();
    return scene;
}
