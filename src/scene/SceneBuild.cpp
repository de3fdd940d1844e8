// From a scene description to a Scene: nodes, buffers, materials, and the
// textures decoded in parallel and uploaded on this thread.

#include "SceneBuild.h"

#include "ImageDecodePool.h"
#include "ImportProgress.h"
#include "MipLevels.h"
#include "ObjDescription.h"
#include "Texture.h"

#include <epoxy/gl.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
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

// One texture an import makes from an image: read with the Phong path's
// wrap modes (set on the texture itself), or encoded as sRGB for a PBR
// colour map. PBR maps are read through sampler objects, so their textures
// keep the default parameters and share them with the Phong path's.
struct TextureRequest {
    int image = -1;
    TextureWrap wrapS = TextureWrap::Repeat, wrapT = TextureWrap::Repeat;
    TexelEncoding encoding = TexelEncoding::Linear;
    unsigned int unit = 0;

    bool setsWrap() const { return wrapS != TextureWrap::Repeat || wrapT != TextureWrap::Repeat; }
};

TextureRequest phongRequest(const TextureSlot& slot, unsigned int unit) {
    return TextureRequest{slot.image, slot.wrapS, slot.wrapT, TexelEncoding::Linear, unit};
}

// baseColor and emissive hold colours, the other maps data.
TextureRequest pbrRequest(const PbrTextureSlot& slot, PbrTexture texture) {
    const bool colour = texture == PbrTexture::BaseColor || texture == PbrTexture::Emissive;
    return TextureRequest{slot.image, TextureWrap::Repeat, TextureWrap::Repeat,
                          colour ? TexelEncoding::Srgb : TexelEncoding::Linear, pbrTextureUnit(texture)};
}

// The cache key of a request: the image's own for a linear texture with
// GL's default repeat, else one naming the modes or the encoding.
std::string textureKey(const ImageSource& image, const TextureRequest& request) {
    std::string key = image.key;
    if (request.setsWrap())
        key += "#wrap" + std::to_string(glWrap(request.wrapS)) + "," + std::to_string(glWrap(request.wrapT));
    if (request.encoding == TexelEncoding::Srgb)
        key += "#srgb";
    return key;
}

struct SlotOfMaterial {
    const TextureSlot MaterialDescription::*slot;
    unsigned int unit;
};
const SlotOfMaterial materialSlots[] = {
    {&MaterialDescription::diffuseMap, 0}, {&MaterialDescription::ambientMap, 1}, {&MaterialDescription::specularMap, 2}};

// The PBR material's slots in the block's order.
const PbrTextureSlot PbrMaterialDescription::*const pbrSlots[pbrTextureCount] = {
    &PbrMaterialDescription::baseColorMap, &PbrMaterialDescription::metallicRoughnessMap,
    &PbrMaterialDescription::normalMap, &PbrMaterialDescription::occlusionMap, &PbrMaterialDescription::emissiveMap};

PbrTexture pbrTextureAt(std::size_t i) { return static_cast<PbrTexture>(i); }

// Every texture the drawn materials use, held while the Models take copies.
// Keys already in the texture cache are shared; the images of the others are
// decoded once each, whichever slots, wrap modes and encodings use them.
class TextureSet {
public:
    TextureSet(const SceneDescription& description, ImportProgress* progress)
        : description(description), progress(progress) {}

    // Which textures are wanted (before any decoding starts).
    void want(const MaterialDescription& material) {
        for (const SlotOfMaterial& s : materialSlots) want(phongRequest(material.*s.slot, s.unit));
        for (std::size_t i = 0; i < pbrTextureCount; ++i) want(pbrRequest(material.pbr.*pbrSlots[i], pbrTextureAt(i)));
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

    // The texture of a request on its unit, or the fallback.
    Texture texture(const TextureRequest& request) const {
        const Texture* found = held(request);
        if (found == nullptr)
            return Texture(request.unit, "");
        Texture t = *found;
        t.setType(request.unit);
        return t;
    }

    // Whether the request's image decoded into a texture of its own.
    bool decoded(const TextureRequest& request) const {
        const Texture* found = held(request);
        const auto fallback = Texture::filename_handler.find("");
        return found != nullptr &&
               (fallback == Texture::filename_handler.end() || int(found->handler) != fallback->second);
    }

private:
    void want(const TextureRequest& request) {
        if (request.image < 0) return;
        const ImageSource& image = description.images[std::size_t(request.image)];
        const std::string key = textureKey(image, request);
        if (image.key.empty() || textures.count(key) > 0 || wanted.count(key) > 0) return;
        if (Texture::filename_handler.count(key) > 0) {
            textures.emplace(key, Texture(request.unit, key));
            return;
        }
        wanted.emplace(key, request);
        users[std::size_t(request.image)].push_back(key);
    }

    const Texture* held(const TextureRequest& request) const {
        if (request.image < 0) return nullptr;
        const auto found = textures.find(textureKey(description.images[std::size_t(request.image)], request));
        return found != textures.end() ? &found->second : nullptr;
    }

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
        const TextureRequest& request = wanted.at(key);
        Texture texture(request.unit, key, image, request.encoding, mipLevels);
        // The fallback is shared by every failure and keeps GL's defaults.
        if (image && request.setsWrap()) {
            glTextureParameteri(texture.handler, GL_TEXTURE_WRAP_S, glWrap(request.wrapS));
            glTextureParameteri(texture.handler, GL_TEXTURE_WRAP_T, glWrap(request.wrapT));
        }
        textures.emplace(key, texture);
    }

    const SceneDescription& description;
    ImportProgress* progress;
    std::map<std::string, TextureRequest> wanted;
    std::map<std::size_t, std::vector<std::string>> users; // image -> keys that need it decoded
    std::map<std::string, Texture> textures;
    std::set<std::size_t> unreadable; // images that did not decode
    MipLevels mipLevels;
};

GLint glFilter(TextureFilter filter) {
    switch (filter) {
    case TextureFilter::Nearest: return GL_NEAREST;
    case TextureFilter::Linear: return GL_LINEAR;
    case TextureFilter::NearestMipmapNearest: return GL_NEAREST_MIPMAP_NEAREST;
    case TextureFilter::LinearMipmapNearest: return GL_LINEAR_MIPMAP_NEAREST;
    case TextureFilter::NearestMipmapLinear: return GL_NEAREST_MIPMAP_LINEAR;
    default: return GL_LINEAR_MIPMAP_LINEAR;
    }
}

// One sampler object per distinct sampler description of an import.
class SamplerSet {
public:
    Sampler sampler(const SamplerDescription& d) {
        const std::array<GLint, 4> parameters{glWrap(d.wrapS), glWrap(d.wrapT), glFilter(d.magFilter),
                                              glFilter(d.minFilter)};
        auto found = samplers.find(parameters);
        if (found == samplers.end())
            found = samplers.emplace(parameters, Sampler(parameters[0], parameters[1], parameters[2], parameters[3]))
                        .first;
        return found->second;
    }

private:
    std::map<std::array<GLint, 4>, Sampler> samplers;
};

PbrTextureBlock textureBlock(const PbrTextureSlot& slot, bool present) {
    PbrTextureBlock block;
    block.row0 = glm::vec4(slot.transform.row0, 0.0f);
    block.row1 = glm::vec4(slot.transform.row1, 0.0f);
    block.use = glm::ivec4(slot.texCoord, present ? 1 : 0, 0, 0);
    return block;
}

PbrMaterialBlock materialBlock(const PbrMaterialDescription& m) {
    PbrMaterialBlock block;
    block.baseColorFactor = m.baseColorFactor;
    block.emissive = m.emissive;
    block.alphaCutoff = m.alphaCutoff;
    block.metallic = m.metallic;
    block.roughness = m.roughness;
    block.normalScale = m.normalScale;
    block.occlusionStrength = m.occlusionStrength;
    block.alphaMode = static_cast<std::int32_t>(m.alphaMode);
    block.doubleSided = m.doubleSided ? 1 : 0;
    return block;
}

// A slot whose image is missing or did not decode is marked absent, so that
// the shader reads the factors alone (a white normal map would tilt every
// normal).
std::shared_ptr<const PbrMaterial> pbrMaterial(const PbrMaterialDescription& m, const TextureSet& textures,
                                               SamplerSet& samplers) {
    auto binding = [&](std::size_t i) {
        const TextureRequest request = pbrRequest(m.*pbrSlots[i], pbrTextureAt(i));
        return PbrTextureBinding{textures.texture(request), samplers.sampler((m.*pbrSlots[i]).sampler)};
    };
    auto material = std::make_shared<PbrMaterial>(
        PbrMaterial{materialBlock(m), {binding(0), binding(1), binding(2), binding(3), binding(4)}});
    for (std::size_t i = 0; i < pbrTextureCount; ++i) {
        const PbrTextureSlot& slot = m.*pbrSlots[i];
        material->block.textures[i] = textureBlock(slot, textures.decoded(pbrRequest(slot, pbrTextureAt(i))));
    }
    return material;
}

// A face without a material in an OBJ file: Material's default grey as a
// dielectric, as rough as an MTL material of Material's exponent.
PbrMaterialDescription unmaterialledPbr() {
    PbrMaterialDescription m;
    m.baseColorFactor = glm::vec4(glm::vec3(Material{}.kd), 1.0f);
    m.metallic = 0.0f;
    m.roughness = roughnessForShininess(1000.0f / Material{}.p);
    return m;
}

void applyMaterial(Model& model, const MaterialDescription* material, const TextureSet& textures,
                   std::shared_ptr<const PbrMaterial> pbr) {
    static const MaterialDescription none{};
    const MaterialDescription& m = material != nullptr ? *material : none;
    for (const SlotOfMaterial& s : materialSlots) {
        Texture texture = textures.texture(phongRequest(m.*s.slot, s.unit));
        model.set_texture(texture);
    }
    model.pbr = std::move(pbr);
    // A face without a material keeps the Model's own default colours.
    if (material == nullptr)
        return;
    model.shading = m.shading;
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
        if (!mesh.tangents.empty())
            prototype.load_tangents(mesh.tangents.data(), static_cast<unsigned int>(mesh.tangents.size()));
        if (!mesh.texCoords1.empty())
            prototype.load_texCoords1(mesh.texCoords1.data(), static_cast<unsigned int>(mesh.texCoords1.size()));
        if (!mesh.colours.empty())
            prototype.load_colours(mesh.colours.data(), static_cast<unsigned int>(mesh.colours.size()));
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

    SamplerSet samplers;
    // Every material has one, once, Phong ones included: the renderer may
    // switch an OBJ model to PBR at any frame.
    std::vector<std::shared_ptr<const PbrMaterial>> pbrMaterials(description.materials.size());
    std::shared_ptr<const PbrMaterial> unmaterialled;
    auto pbrOf = [&](int material) {
        std::shared_ptr<const PbrMaterial>& made =
            material >= 0 ? pbrMaterials[std::size_t(material)] : unmaterialled;
        if (!made)
            made = pbrMaterial(material >= 0 ? description.materials[std::size_t(material)].pbr : unmaterialledPbr(),
                               textures, samplers);
        return made;
    };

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
                          textures, pbrOf(range.material));
        }
    }
    // The prototypes leave their nodes while the scene is still this one.
    prototypes.clear();
    return scene;
}
