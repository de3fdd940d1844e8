// Metallic-roughness materials for tests.

#include "PbrFixture.h"

#include "ImageFile.h"
#include "MipLevels.h"

#include <epoxy/gl.h>

#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// Builds materials, textures and a flat square so that a test can draw a known metallic-roughness
// input. A plain material starts with its five slots absent, textures are then put on slots one at
// a time, and the finished material is handed to a model. The model shares that material instead
// of copying it.
Sampler defaultSampler() { return Sampler(GL_REPEAT, GL_REPEAT, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR); }

} // namespace

std::shared_ptr<PbrMaterial> plainPbrMaterial(const PbrMaterialBlock& block) {
    auto binding = [](std::size_t i) {
        return PbrTextureBinding{Texture(pbrFirstTextureUnit + static_cast<unsigned int>(i), ""), defaultSampler()};
    };
    auto material = std::make_shared<PbrMaterial>(
        PbrMaterial{block, {binding(0), binding(1), binding(2), binding(3), binding(4)}});
    // Runs after the caller's block was copied in, so texture settings in that block are dropped
    // while its other fields stay.
    for (PbrTextureBlock& slot : material->block.textures)
        slot = PbrTextureBlock{};
    return material;
}

void setPbrTexture(PbrMaterial& material, PbrTexture slot, const Texture& texture) {
    const auto i = static_cast<std::size_t>(slot);
    material.textures[i].texture = texture;
    // A fresh block drops whatever an earlier texture left here; the slot's sampler is kept.
    material.block.textures[i] = PbrTextureBlock{};
    material.block.textures[i].use = glm::ivec4(0, 1, 0, 0);
}

Texture texelTexture(int width, int height, const std::vector<glm::u8vec4>& texels, TexelEncoding encoding,
                     const std::string& key) {
    DecodedImage image;
    image.width = width;
    image.height = height;
    image.channels = 4;
    // The image frees its pixels as stb_image's, with free().
    auto* pixels = static_cast<unsigned char*>(std::malloc(4 * texels.size()));
    // Copies four bytes a texel, 16 for a 2 x 2 picture, so `texels` must hold width x height
    // entries.
    std::memcpy(pixels, texels.data(), 4 * texels.size());
    image.pixels.reset(pixels);
    MipLevels mipLevels;
    return Texture(0, key, image, encoding, mipLevels);
}

Texture solidTexture(glm::u8vec4 colour, TexelEncoding encoding, const std::string& key) {
    return texelTexture(2, 2, std::vector<glm::u8vec4>(4, colour), encoding, key);
}

void drawWithPbr(Model& model, std::shared_ptr<const PbrMaterial> material) {
    model.pbr = std::move(material);
    model.shading = ShadingModel::Pbr;
}

Model facingSquare(glm::vec3 centre, float size) {
    const float h = 0.5f * size;
    // Counter-clockwise seen from the origin, whose +x is the screen's left.
    const glm::vec3 corners[] = {centre + glm::vec3(h, -h, 0), centre + glm::vec3(-h, -h, 0),
                                 centre + glm::vec3(-h, h, 0), centre + glm::vec3(h, h, 0)};
    const glm::vec3 normals[] = {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}};
    // v is 1 at the bottom corners and u is 0 at +x, the screen's left, so a picture whose rows
    // start at the top appears upright and unmirrored.
    const glm::vec2 uvs[] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    const unsigned int indices[] = {0, 1, 2, 0, 2, 3};
    Model square(nullptr);
    square.load_verteces(corners, 4);
    square.load_normals(normals, 4);
    square.load_texCoords(uvs, 4);
    square.load_indices(indices, 6);
    return square;
}
