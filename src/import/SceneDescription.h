#pragma once
// What a model file holds, as every importer's front end hands it on:
// meshes, materials, image sources and the nodes that place the meshes. No
// GL; buildScene turns it into a Scene.

#include "FaceSides.h"
#include "ObjMesh.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <string>
#include <vector>

// How a texture coordinate outside 0..1 is read, as GL's wrap modes.
enum class TextureWrap { Repeat, ClampToEdge, MirroredRepeat };

// Where an image comes from: a file, or encoded bytes the model carries
// (a glTF buffer view or data URI). `key` names the texture in the texture
// cache, so that one image used twice is decoded once; "" is the white
// fallback, and so is any image that does not decode.
struct ImageSource {
    std::string key;
    std::string path;                // read when `embedded` is false
    std::vector<unsigned char> bytes; // the encoded image when `embedded`
    bool embedded = false;
};

// One texture slot of a material: an image with the sampler's wrap modes.
struct TextureSlot {
    int image = -1; // into SceneDescription::images; -1: the white fallback
    TextureWrap wrapS = TextureWrap::Repeat, wrapT = TextureWrap::Repeat;
};

// A sampler's filters, as glTF names GL's.
enum class TextureFilter {
    Nearest,
    Linear,
    NearestMipmapNearest,
    LinearMipmapNearest,
    NearestMipmapLinear,
    LinearMipmapLinear
};

// How a physically based material's texture is read; the defaults are what
// glTF gives a texture without a sampler.
struct SamplerDescription {
    TextureWrap wrapS = TextureWrap::Repeat, wrapT = TextureWrap::Repeat;
    TextureFilter magFilter = TextureFilter::Linear;
    TextureFilter minFilter = TextureFilter::LinearMipmapLinear;
};

// A texture coordinate transform uv' = (row0 . (u, v, 1), row1 . (u, v, 1)):
// KHR_texture_transform's offset, rotation and scale as one 2x3 matrix.
struct UvTransform {
    glm::vec3 row0{1.0f, 0.0f, 0.0f};
    glm::vec3 row1{0.0f, 1.0f, 0.0f};
};

// One texture of a physically based material: the image, the coordinate
// set it is read through (0: TEXCOORD_0, 1: TEXCOORD_1), its sampler and
// transform.
struct PbrTextureSlot {
    int image = -1; // into SceneDescription::images; -1: no texture
    int texCoord = 0;
    SamplerDescription sampler;
    UvTransform transform;
};

enum class AlphaMode { Opaque, Mask, Blend };

// glTF's metallic-roughness material; the defaults are glTF's.
struct PbrMaterialDescription {
    glm::vec4 baseColorFactor{1.0f};
    float metallic = 1.0f, roughness = 1.0f;
    float normalScale = 1.0f, occlusionStrength = 1.0f;
    glm::vec3 emissive{0.0f}; // emissiveFactor x KHR_materials_emissive_strength
    AlphaMode alphaMode = AlphaMode::Opaque;
    float alphaCutoff = 0.5f; // read for AlphaMode::Mask only
    bool doubleSided = false;
    // baseColor and emissive hold sRGB-encoded colours; metallicRoughness
    // has roughness in G and metalness in B, occlusion its factor in R.
    PbrTextureSlot baseColorMap, metallicRoughnessMap, normalMap, occlusionMap, emissiveMap;
};

// Which lighting model draws a material by default.
enum class ShadingModel { Phong, Pbr };

// This renderer's material (Material's colours and exponent) with its
// three maps, and the same surface as a physically based material; the
// defaults are Material's and glTF's. glTF materials are drawn as `pbr`,
// OBJ ones as the Phong colours unless the user asks for `pbr`.
struct MaterialDescription {
    glm::vec3 ambient{0.2f}, diffuse{0.2f}, specular{0.2f};
    float p = 1.0f; // Material::p, 1000 / the Blinn-Phong exponent
    TextureSlot diffuseMap, ambientMap, specularMap;
    FaceSides sides = FaceSides::Unculled;
    ShadingModel shading = ShadingModel::Phong;
    PbrMaterialDescription pbr;
};

// One vertex set and its triangles, cut into runs of one material each.
// MeshRange::material indexes SceneDescription::materials (-1: Model's
// default material and the fallback textures). The attributes after the
// first three are each empty or one per position.
struct MeshDescription {
    std::vector<glm::vec3> positions, normals;
    std::vector<glm::vec2> texCoords; // (0, 0) is the image's top-left texel
    std::vector<glm::vec4> tangents;  // xyz along +u, w = +-1: bitangent = w cross(normal, xyz); (0, 0, 0, 0) none
    std::vector<glm::vec2> texCoords1;
    std::vector<glm::vec4> colours;   // linear RGBA; multiplies the base colour
    std::vector<std::uint32_t> indices;
    std::vector<MeshRange> ranges;
};

// A grouping node: a local transform and the node it hangs from.
struct NodeDescription {
    int parent = -1; // into SceneDescription::nodes; -1: the scene's root
    glm::vec3 translation{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 scale{1.0f};
};

// A light the file hangs from a node (glTF's KHR_lights_punctual): it
// shines along the node's -z axis.
struct LightDescription {
    enum class Type { Point, Spot, Directional };
    Type type = Type::Point;
    glm::vec3 colour{1.0f};
    float intensity = 1.0f; // candela for a point or spot light, lux for a directional one
    float range = 0.0f;     // 0: unlimited
    float innerCone = 0.0f; // half-angles from the axis, in radians
    float outerCone = 0.785398163f;
    int node = -1; // into SceneDescription::nodes; -1: the scene's root
};

// A mesh drawn under a node: every range of it becomes a Model there.
struct MeshInstance {
    int mesh;
    int node; // -1: the scene's root
};

struct SceneDescription {
    std::vector<MeshDescription> meshes;
    std::vector<MaterialDescription> materials;
    std::vector<ImageSource> images;
    std::vector<NodeDescription> nodes;   // a parent before or after its children
    std::vector<MeshInstance> instances;  // in drawing order
    std::vector<LightDescription> lights;
    // What the import left out or could not use, one line each for standard error.
    std::vector<std::string> warnings;
};
