#pragma once
// The physically based material as the geometry pass reads it: the std140
// block at uniform binding point 4, its five textures with their samplers,
// and the vertex attribute locations and texture units its draws use.

#include "Buffers.h"
#include "Sampler.h"
#include "Texture.h"

#include <glm/glm.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

// Vertex attribute locations beyond the Phong path's 0 position,
// 1 TEXCOORD_0 and 2 normal. An absent one has its array disabled and reads
// absentAttributeValue's constant instead.
enum PbrAttribute : unsigned int { tangentAttribute = 3, texCoord1Attribute = 4, colourAttribute = 5 };

// What a shader reads from an absent attribute: a zero tangent (the shader
// then builds a frame from screen-space derivatives), TEXCOORD_1 (0, 0) and
// an opaque white vertex colour.
glm::vec4 absentAttributeValue(PbrAttribute attribute);

constexpr int pbrMaterialBinding = 4;

// The five textures, in the order of the block's slots; the texture of slot
// i is bound on unit pbrTextureUnit(i).
enum class PbrTexture : unsigned int { BaseColor, MetallicRoughness, Normal, Occlusion, Emissive };
constexpr std::size_t pbrTextureCount = 5;
constexpr unsigned int pbrFirstTextureUnit = 6;
constexpr unsigned int pbrTextureUnit(PbrTexture texture) {
    return pbrFirstTextureUnit + static_cast<unsigned int>(texture);
}

// One texture slot of the block (std140, 48 bytes): the coordinate transform
// uv' = (row0.xyz . (u, v, 1), row1.xyz . (u, v, 1)), and in `use` x the
// coordinate set (0 or 1) and y whether the texture is there (0 or 1); the
// rest is zero padding so that every uploaded byte is defined.
struct alignas(16) PbrTextureBlock {
    glm::vec4 row0{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec4 row1{0.0f, 1.0f, 0.0f, 0.0f};
    glm::ivec4 use{0, 0, 0, 0};
};
static_assert(sizeof(PbrTextureBlock) == 48, "a texture slot of the PBR block is 48 bytes");
static_assert(offsetof(PbrTextureBlock, row0) == 0, "std140 offset of row0");
static_assert(offsetof(PbrTextureBlock, row1) == 16, "std140 offset of row1");
static_assert(offsetof(PbrTextureBlock, use) == 32, "std140 offset of use");

// The block `PbrMaterial` (std140). Each vec3 starts a 16-byte slot whose
// last word holds the next float; the two ints after doubleSided pad the
// slot, and the array's elements are 16-byte aligned as std140 requires.
struct alignas(16) PbrMaterialBlock {
    glm::vec4 baseColorFactor{1.0f};
    glm::vec3 emissive{0.0f}; // emissiveFactor x KHR_materials_emissive_strength
    float alphaCutoff = 0.5f;
    float metallic = 1.0f;
    float roughness = 1.0f;
    float normalScale = 1.0f;
    float occlusionStrength = 1.0f;
    std::int32_t alphaMode = 0; // 0 OPAQUE, 1 MASK, 2 BLEND
    std::int32_t doubleSided = 0;
    std::int32_t unused0 = 0;
    std::int32_t unused1 = 0;
    PbrTextureBlock textures[pbrTextureCount];
};
static_assert(sizeof(PbrMaterialBlock) == 304, "the PBR material block is 304 bytes");
static_assert(offsetof(PbrMaterialBlock, baseColorFactor) == 0, "std140 offset of baseColorFactor");
static_assert(offsetof(PbrMaterialBlock, emissive) == 16, "std140 offset of emissive");
static_assert(offsetof(PbrMaterialBlock, alphaCutoff) == 28, "std140 offset of alphaCutoff");
static_assert(offsetof(PbrMaterialBlock, metallic) == 32, "std140 offset of metallic");
static_assert(offsetof(PbrMaterialBlock, roughness) == 36, "std140 offset of roughness");
static_assert(offsetof(PbrMaterialBlock, normalScale) == 40, "std140 offset of normalScale");
static_assert(offsetof(PbrMaterialBlock, occlusionStrength) == 44, "std140 offset of occlusionStrength");
static_assert(offsetof(PbrMaterialBlock, alphaMode) == 48, "std140 offset of alphaMode");
static_assert(offsetof(PbrMaterialBlock, doubleSided) == 52, "std140 offset of doubleSided");
static_assert(offsetof(PbrMaterialBlock, textures) == 64, "std140 offset of the texture slots");

// A texture of the material and the sampler it is read through.
struct PbrTextureBinding {
    Texture texture;
    Sampler sampler;
};

// A physically based material: the block and its five textures, the slots
// without one holding the white fallback (the block says they are absent).
// Models of one material share one of these.
struct PbrMaterial {
    PbrMaterialBlock block;
    std::array<PbrTextureBinding, pbrTextureCount> textures;
};

// The block's uniform buffer at binding point 4 and the material it holds,
// so that consecutive draws of one material upload and bind nothing.
class PbrMaterialBuffer {
public:
    // A 304-byte buffer bound at pbrMaterialBinding.
    PbrMaterialBuffer();

    // Uploads the material's block and binds its textures and samplers on
    // units 6 to 10 (glBindTextureUnit: the active unit stays as it was),
    // unless it is the material last used. Leaves the buffer bound to
    // GL_UNIFORM_BUFFER after an upload, and the samplers bound on their
    // units, where they override any texture's own parameters.
    void use(const std::shared_ptr<const PbrMaterial>& material);
    // The next use uploads and binds whatever it is given, and the buffer is
    // bound at its binding point again: other code may have changed either
    // since. Called at the start of each pass that draws these materials.
    void reset();

private:
    UBO ubo;
    // Held, not only compared, so that a freed material's address cannot
    // pass for a later one's.
    std::shared_ptr<const PbrMaterial> current;
};
