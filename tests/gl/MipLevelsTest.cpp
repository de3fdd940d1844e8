// Mip levels drawn by the renderer's program: the same bytes as the
// driver's glGenerateMipmap for every format a texture is stored in, sides
// of other lengths left to the driver, and the state the fill leaves.

#include "MipLevels.h"

#include "GLRecorder.h"
#include "GLTest.h"
#include "Texture.h"

#include <glm/gtc/packing.hpp>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using MipLevelsTest = GLTest;

// A storage format paired with the client format and type that both the upload of level 0 and the
// readback of every level use, so the two compared textures go through the same conversions.
struct Format {
    const char* name;
    GLenum internalFormat, pixelFormat, type;
    // Sizes the upload and readback buffers, so it has to agree with `pixelFormat` and `type`:
    // four half floats of two bytes make the 8 of RGBA16F.
    int bytesPerTexel;
    TexelEncoding encoding;
};

// Each format the file textures and the environment's source are stored in.
const Format formats[] = {
    {"R8", GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, TexelEncoding::Linear},
    {"RG8", GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 2, TexelEncoding::Linear},
    {"RGB8", GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, 3, TexelEncoding::Linear},
    {"RGBA8", GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, TexelEncoding::Linear},
    {"SRGB8_ALPHA8", GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, TexelEncoding::Srgb},
    {"RGBA16F", GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 8, TexelEncoding::Linear},
};

// Level 0 of random texels (halves of 0 to 4 for RGBA16F), the same for
// both textures that are compared.
std::vector<unsigned char> randomTexels(const Format& f, int width, int height, std::mt19937& random) {
    // The cast comes first so that the product is formed in `size_t`, not in `int`.
    const std::size_t count = std::size_t(width) * height;
    if (f.type != GL_HALF_FLOAT) {
        std::vector<unsigned char> bytes(count * f.bytesPerTexel);
        for (unsigned char& b : bytes) b = static_cast<unsigned char>(random());
        return bytes;
    }
    std::vector<unsigned char> halves(count * 8);
    // Random bytes would also form half-float infinities and NaNs; packing values from this range
    // keeps each channel finite.
    std::uniform_real_distribution<float> value(0.0f, 4.0f);
    for (std::size_t i = 0; i < count * 4; ++i) {
        const unsigned int packed = glm::packHalf1x16(value(random));
        // Low byte first, the order in which a little-endian host reads a GL_HALF_FLOAT: 1.0 packs
        // to 0x3C00 and is stored as 00 3C.
        halves[2 * i] = static_cast<unsigned char>(packed);
        halves[2 * i + 1] = static_cast<unsigned char>(packed >> 8);
    }
    return halves;
}

// Returns with the new texture still bound on unit 0, which the caller's glGenerateMipmap depends
// on. The caller also owns the name and has to delete it.
GLuint storedTexture(const Format& f, int width, int height, const std::vector<unsigned char>& texels) {
    GLuint texture = 0;
    glActiveTexture(GL_TEXTURE0);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Allocates the whole chain at once but fills only level 0; the contents of the others are
    // undefined until the driver or the fill writes them.
    glTexStorage2D(GL_TEXTURE_2D, mipLevelCount(width, height), f.internalFormat, width, height);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, f.pixelFormat, f.type, texels.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    return texture;
}

// `width` and `height` are those of `level`, not of the texture. The texture is read by name, so
// no binding changes.
std::vector<unsigned char> levelBytes(const Format& f, GLuint texture, int level, int width, int height) {
    std::vector<unsigned char> bytes(std::size_t(width) * height * f.bytesPerTexel);
    // Rows have to be packed tightly to fit `bytes`. A 2 x 2 RGB8 level is 12 bytes here, but
    // under the default alignment of 4 its first row would be padded to 8 and the level would need
    // 14.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTextureImage(texture, level, f.pixelFormat, f.type, static_cast<GLsizei>(bytes.size()), bytes.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return bytes;
}

// Two textures start from identical texels; the driver completes one and `fill` the other, and
// then each level below the first is compared.
TEST_F(MipLevelsTest, PowerOfTwoSidesGetTheDriversLevelsToTheByte) {
    // The fixed seed gives the same texels on every run, so a mismatch can be reproduced.
    std::mt19937 random(7);
    MipLevels mipLevels;
    // Square, wide, tall, a single row; the neutral sky's 128 x 64.
    const int sizes[][2] = {{512, 512}, {128, 64}, {16, 256}, {8, 1}, {2, 1}};
    for (const Format& f : formats)
        for (const auto& size : sizes) {
            const int width = size[0], height = size[1];
            SCOPED_TRACE(std::string(f.name) + " " + std::to_string(width) + " x " + std::to_string(height));
            const std::vector<unsigned char> texels = randomTexels(f, width, height, random);
            const GLuint drivers = storedTexture(f, width, height, texels);
            // Works on whatever is bound, so it has to run before the next `storedTexture` call
            // binds `ours` in place of `drivers`.
            glGenerateMipmap(GL_TEXTURE_2D);
            const GLuint ours = storedTexture(f, width, height, texels);
            // Started after the driver's own glGenerateMipmap, so that the count below covers the
            // fill alone.
            GLRecorder rec;
            mipLevels.fill(ours, 0, width, height, f.encoding);
            // Without this, a fill that merely called the driver would pass the byte comparison.
            EXPECT_EQ(rec.count("glGenerateMipmap"), 0u);
            for (int level = 1, w = width, h = height; level < mipLevelCount(width, height); ++level) {
                // Halved before use, since the loop starts at level 1. The clamp holds the shorter
                // side at one texel: 8 x 1 goes to 4 x 1, 2 x 1 and 1 x 1.
                w = std::max(w / 2, 1);
                h = std::max(h / 2, 1);
                EXPECT_EQ(levelBytes(f, ours, level, w, h), levelBytes(f, drivers, level, w, h)) << "level " << level;
            }
            glBindTexture(GL_TEXTURE_2D, 0);
            glDeleteTextures(1, &drivers);
            glDeleteTextures(1, &ours);
        }
}

TEST_F(MipLevelsTest, OtherSidesAreLeftToTheDriverAndOneTexelNeedsNothing) {
    MipLevels mipLevels;
    const Format& rgba = formats[3];
    std::mt19937 random(11);
    // 150 x 113 has no power-of-two side and 64 x 48 has just one, which is not enough. 1 x 1 has
    // no level beyond 0, so neither path should run.
    for (const auto& [width, height] : {std::pair{150, 113}, std::pair{64, 48}, std::pair{1, 1}}) {
        const GLuint texture = storedTexture(rgba, width, height, randomTexels(rgba, width, height, random));
        GLRecorder rec;
        mipLevels.fill(texture, 0, width, height, TexelEncoding::Linear);
        EXPECT_EQ(rec.count("glGenerateMipmap"), width > 1 ? 1u : 0u) << width << " x " << height;
        // The driver's call replaces the drawn levels; it does not follow a partial attempt at
        // them.
        EXPECT_EQ(rec.count("glDrawArrays"), 0u);
        glBindTexture(GL_TEXTURE_2D, 0);
        glDeleteTextures(1, &texture);
    }
}

// Sets state that differs from the defaults, runs one fill, and then queries what is left: a value
// that was merely reset would not match.
TEST_F(MipLevelsTest, TheFillLeavesWhatItSaysAndKeepsTheRest) {
    const Format& srgb = formats[4];
    std::mt19937 random(13);
    const GLuint texture = storedTexture(srgb, 64, 64, randomTexels(srgb, 64, 64, random));
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, texture);
    glViewport(5, 6, 70, 80);
    glDepthMask(GL_FALSE);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    // The temporary is destroyed at the end of this statement, so the queries below also see
    // whatever its destruction changes.
    MipLevels().fill(texture, 3, 64, 64, TexelEncoding::Srgb);

    GLint value = -1;
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{5, 6, 70, 80}));
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &value);
    EXPECT_EQ(value, 0) << "the window's framebuffer";
    glGetIntegerv(GL_CURRENT_PROGRAM, &value);
    EXPECT_EQ(value, 0);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &value);
    EXPECT_EQ(value, 0);
    // This query and the 2D binding below answer for the active unit, which the check between them
    // shows to be unit 3.
    glGetIntegerv(GL_SAMPLER_BINDING, &value);
    EXPECT_EQ(value, 0) << "no sampler on the unit";
    glGetIntegerv(GL_ACTIVE_TEXTURE, &value);
    EXPECT_EQ(value, GL_TEXTURE3);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
    EXPECT_EQ(value, static_cast<GLint>(texture));
    glGetTextureParameteriv(texture, GL_TEXTURE_BASE_LEVEL, &value);
    EXPECT_EQ(value, 0);
    // A new texture has 1000 here and `storedTexture` does not touch it, so 6 is a value that the
    // fill sets: 64 halves six times to reach 1.
    glGetTextureParameteriv(texture, GL_TEXTURE_MAX_LEVEL, &value);
    EXPECT_EQ(value, 6) << "the chain's last level";
    EXPECT_FALSE(glIsEnabled(GL_FRAMEBUFFER_SRGB));
    // Enabled above, so the fill turns blending off and leaves it off, unlike the depth test.
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST)) << "depth state is not the fill's";
    GLboolean depthWrites = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    EXPECT_EQ(depthWrites, GL_FALSE);

    // Undoes the state set up by this test. Blending is absent because the fill has already
    // disabled it.
    glDepthMask(GL_TRUE);
    glDisable(GL_DEPTH_TEST);
    glViewport(0, 0, 800, 600);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glDeleteTextures(1, &texture);
}

} // namespace
