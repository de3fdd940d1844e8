// What the metallic-roughness path makes of a material's inputs, read back
// from the window: sRGB colour textures decoded before the light, exposure
// and tone mapping, the three alpha modes, and normal maps on the Khronos
// test models.

#include "Lights.h"
#include "Renderer.h"

#include "DemoContent.h"
#include "FrameTest.h"
#include "GBufferTexels.h"
#include "MetallicRoughness.h"
#include "PbrFixture.h"
#include "TestPaths.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int W = 800;

// Frames without the markers, whose lines would cross the pixels read.
const FrameOptions unmarked{GBufferView::Lit, false, false};
constexpr int H = 600;

// The picture without the markers, the environment or tone mapping: what
// the window shows is the sRGB encoding of the linear light.
ShadingSettings plainShading() {
    ShadingSettings settings;
    settings.toneMap = ToneMap::None;
    settings.environmentStrength = 0.0f;
    return settings;
}

class PbrMaterialTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        freeAllLights();
        Sun::get().e_color() = glm::vec3(0.0f);
    }
    void TearDown() override {
        squares.reset();
        FrameTest::TearDown();
    }

    // A renderer of the demo's content with its scene emptied and the
    // pool's lights freed, for squares of the test's own; the previous one
    // goes first, so that two never hold the pool at once.
    Renderer& emptyScene() {
        squares.reset();
        squares = std::make_unique<Renderer>(W, H, demoContent());
        freeAllLights();
        Scene& scene = squares->demoScene();
        scene = Scene();
        // Room for the two squares a test adds at most, so that none is
        // copied on the way.
        scene.models.reserve(2);
        return *squares;
    }
    void addSquare(glm::vec3 centre, float size, std::shared_ptr<const PbrMaterial> material) {
        Model square = facingSquare(centre, size);
        drawWithPbr(square, std::move(material));
        squares->demoScene().models.push_back(square);
    }
    static void drawWith(Renderer& renderer, const ShadingSettings& settings) {
        renderer.setShading(settings);
        renderer.frame(unmarked);
        glFinish();
    }
    static void drawPlainly(Renderer& renderer) { drawWith(renderer, plainShading()); }
    glm::ivec3 squareWith(PbrTexture slot, std::uint8_t texel, float factor);

    std::unique_ptr<Renderer> squares;
};

// The window's pixel at the middle of the view.
glm::ivec3 middlePixel() {
    const Image image = readPixels(W / 2, H / 2, 1, 1);
    return {image.rgba[0], image.rgba[1], image.rgba[2]};
}

std::shared_ptr<PbrMaterial> blackMaterial() {
    PbrMaterialBlock block;
    block.baseColorFactor = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
    block.metallic = 0.0f;
    return plainPbrMaterial(block);
}

// ---- sRGB textures

struct EncodingCase {
    const char* label;
    PbrTexture slot;
};

// sRGB 136 decodes to 0.2462: a texture of it under factor 1 draws as a
// white texture under factor 0.2462.
glm::ivec3 PbrMaterialTest::squareWith(PbrTexture slot, std::uint8_t texel, float factor) {
    Renderer& renderer = emptyScene();
    std::shared_ptr<PbrMaterial> material = blackMaterial();
    setPbrTexture(*material, slot,
                  solidTexture(glm::u8vec4(texel, texel, texel, 255), TexelEncoding::Srgb,
                               "square-" + std::to_string(texel)));
    if (slot == PbrTexture::BaseColor) {
        material->block.baseColorFactor = glm::vec4(glm::vec3(factor), 1.0f);
        // Lit head on by a white sun of pi: the picture is the base colour's
        // Lambert term times 1 plus the dielectric's small reflection.
        Sun::get().e_direction() = glm::vec3(0, 0, -1);
        Sun::get().e_color() = glm::vec3(1.0f);
    } else {
        Sun::get().e_color() = glm::vec3(0.0f);
        material->block.emissive = glm::vec3(factor);
    }
    addSquare({0, 0, 3}, 2, material);
    drawPlainly(renderer);
    return middlePixel();
}

TEST_F(PbrMaterialTest, SrgbTexelsAreDecodedBeforeTheLight) {
    for (const EncodingCase& c : {EncodingCase{"base colour", PbrTexture::BaseColor},
                                  EncodingCase{"emissive", PbrTexture::Emissive}}) {
        SCOPED_TRACE(c.label);
        const glm::ivec3 encoded = squareWith(c.slot, 136, 1.0f);
        const glm::ivec3 factor = squareWith(c.slot, 255, 0.2462f);
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(encoded[ch], factor[ch], 1) << "channel " << ch;
        EXPECT_GT(encoded.r, 60) << "lit at all";
    }
    // Emitted light goes to the window as it is: 0.2462 encodes as 136 again.
    EXPECT_NEAR(squareWith(PbrTexture::Emissive, 136, 1.0f).r, 136, 1);
}

// ---- samplers

struct FilterCase {
    const char* label;
    GLint magFilter;
    int minBetween, maxBetween; // pixels of the middle row between black and white
};

// A black and a white texel stretched across a square in the dark and
// emitted: magnified by the nearest texel the edge between them stays hard;
// linearly, the light fades from one to the other between their centres,
// over about a fifth of the window's width.
TEST_F(PbrMaterialTest, MagnificationFollowsTheSamplersFilter) {
    for (const FilterCase& c : {FilterCase{"nearest", GL_NEAREST, 0, 2}, FilterCase{"linear", GL_LINEAR, W / 8, W / 3}}) {
        SCOPED_TRACE(c.label);
        Renderer& renderer = emptyScene();
        std::shared_ptr<PbrMaterial> material = blackMaterial();
        material->block.emissive = glm::vec3(1.0f);
        setPbrTexture(*material, PbrTexture::Emissive,
                      texelTexture(2, 1, {{0, 0, 0, 255}, {255, 255, 255, 255}}, TexelEncoding::Srgb, "black-white"));
        material->textures[static_cast<std::size_t>(PbrTexture::Emissive)].sampler =
            Sampler(GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, c.magFilter, GL_NEAREST);
        addSquare({0, 0, 3}, 2, material);
        drawPlainly(renderer);
        const Image row = readPixels(0, H / 2, W, 1);
        int between = 0, white = 0;
        for (int x = 0; x < W; ++x) {
            const std::uint8_t g = row.at(x, 0)[1];
            between += g > 5 && g < 250 ? 1 : 0;
            white += g >= 250 ? 1 : 0;
        }
        EXPECT_GT(white, 20) << "the white texel shows";
        EXPECT_GE(between, c.minBetween);
        EXPECT_LE(between, c.maxBetween);
    }
}

// ---- exposure and tone mapping

struct ToneMapCase {
    const char* label;
    ToneMap toneMap;
    float exposure;
    float radiance; // grey, emitted by a square in the dark
    float expected; // linear, before the sRGB encoding
};

// The curves' documented values: PBR Neutral takes 0.04 off colours from
// 0.08 up (x - 6.25 x^2 below) and compresses peaks past 0.76 towards 1;
// ACES is x (2.51 x + 0.03) / (x (2.43 x + 0.59) + 0.14).
const ToneMapCase toneMapCases[] = {
    {"none passes the light", ToneMap::None, 1.0f, 0.5f, 0.5f},
    {"none clamps", ToneMap::None, 1.0f, 3.0f, 1.0f},
    {"the exposure multiplies before the curve", ToneMap::None, 2.0f, 0.3f, 0.6f},
    {"neutral offsets mid tones", ToneMap::Neutral, 1.0f, 0.5f, 0.46f},
    {"neutral's toe near black", ToneMap::Neutral, 1.0f, 0.05f, 0.05f - (0.05f - 6.25f * 0.05f * 0.05f)},
    {"neutral compresses highlights", ToneMap::Neutral, 1.0f, 4.0f, 1.0f - 0.0576f / 3.44f},
    {"aces", ToneMap::Aces, 1.0f, 1.0f, 2.54f / 3.16f},
};

TEST_F(PbrMaterialTest, ExposureAndToneMappingFollowTheirCurves) {
    for (const ToneMapCase& c : toneMapCases) {
        SCOPED_TRACE(c.label);
        Renderer& renderer = emptyScene();
        std::shared_ptr<PbrMaterial> material = blackMaterial();
        material->block.emissive = glm::vec3(c.radiance);
        addSquare({0, 0, 3}, 2, material);
        ShadingSettings settings = plainShading();
        settings.toneMap = c.toneMap;
        settings.exposure = c.exposure;
        drawWith(renderer, settings);
        EXPECT_NEAR(middlePixel().g, std::lround(255.0f * srgbEncode(c.expected)), 1);
    }
}

// ---- alpha modes

constexpr int opaqueMode = 0, maskMode = 1, blendMode = 2;

struct AlphaCase {
    const char* label;
    int mode;
    float alpha;
    bool behindTheOpaque; // the square lies behind the opaque one instead of in front
    glm::vec3 expected;   // linear, at the middle of the view
};

const glm::vec3 red{0.8f, 0.0f, 0.0f};
const glm::vec3 green{0.0f, 0.6f, 0.0f};

// A green emitting square in front of (or behind) an opaque red one that
// covers the middle of the view.
const AlphaCase alphaCases[] = {
    {"opaque ignores alpha", opaqueMode, 0.3f, false, green},
    {"mask keeps what reaches the cutoff", maskMode, 0.5f, false, green},
    {"mask cuts below the cutoff", maskMode, 0.49f, false, red},
    {"blend shows both", blendMode, 0.25f, false, 0.25f * green + 0.75f * red},
    {"blend is hidden behind the opaque", blendMode, 0.25f, true, red},
};

TEST_F(PbrMaterialTest, AlphaModesCutBlendOrIgnoreAlpha) {
    for (const AlphaCase& c : alphaCases) {
        SCOPED_TRACE(c.label);
        Renderer& renderer = emptyScene();
        std::shared_ptr<PbrMaterial> opaque = blackMaterial();
        opaque->block.emissive = red;
        addSquare({0, 0, 4}, 2, opaque);

        std::shared_ptr<PbrMaterial> tested = blackMaterial();
        tested->block.baseColorFactor.a = c.alpha;
        tested->block.emissive = green;
        tested->block.alphaMode = c.mode;
        tested->block.alphaCutoff = 0.5f;
        addSquare({0, 0, c.behindTheOpaque ? 5.0f : 3.0f}, 1, tested);
        drawPlainly(renderer);

        const glm::ivec3 pixel = middlePixel();
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(pixel[ch], std::lround(255.0f * srgbEncode(c.expected[ch])), 1) << "channel " << ch;
    }
}

// ---- normal maps

// The connected runs of geometry in the G-buffer, as lists of texel indices.
std::vector<std::vector<std::size_t>> regions(const GBufferTexels& g) {
    std::vector<int> seen(g.position.size(), 0);
    std::vector<std::vector<std::size_t>> found;
    for (std::size_t start = 0; start < seen.size(); ++start) {
        if (seen[start] || !g.hasGeometry(start))
            continue;
        std::vector<std::size_t> region{start}, stack{start};
        seen[start] = 1;
        while (!stack.empty()) {
            const std::size_t i = stack.back();
            stack.pop_back();
            const int x = static_cast<int>(i % W), y = static_cast<int>(i / W);
            const int neighbours[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (const auto& n : neighbours) {
                if (n[0] < 0 || n[0] >= W || n[1] < 0 || n[1] >= H)
                    continue;
                const std::size_t j = static_cast<std::size_t>(n[1]) * W + n[0];
                if (seen[j] || !g.hasGeometry(j))
                    continue;
                seen[j] = 1;
                region.push_back(j);
                stack.push_back(j);
            }
        }
        found.push_back(std::move(region));
    }
    return found;
}

// Of a region, the mean of x weighted by how squarely its normals face the
// light (n . l, from the G-buffer) minus the plain mean: negative where the
// region faces the light most on its left. Weighing by the picture instead
// would let a smooth metal's one highlight, or a tile's printed mark, decide.
double lightLean(const std::vector<std::size_t>& region, const GBufferTexels& g, glm::vec3 towardsLight) {
    double meanX = 0, weighted = 0, weight = 0;
    for (std::size_t i : region)
        meanX += static_cast<double>(i % W);
    meanX /= static_cast<double>(region.size());
    for (std::size_t i : region) {
        const double facing = std::max(0.0f, glm::dot(glm::normalize(glm::vec3(g.normal[i])), towardsLight));
        weighted += facing * (static_cast<double>(i % W) - meanX);
        weight += facing;
    }
    return weight > 0 ? weighted / weight : 0.0;
}

bool squareTile(const std::vector<std::size_t>& region) {
    int minX = W, maxX = 0, minY = H, maxY = 0;
    for (std::size_t i : region) {
        const int x = static_cast<int>(i % W), y = static_cast<int>(i / W);
        minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
    const float w = static_cast<float>(maxX - minX + 1), h = static_cast<float>(maxY - minY + 1);
    return region.size() > 300 && w / h > 0.75f && w / h < 1.33f;
}

struct NormalMapCase {
    const char* model;
    std::size_t tiles; // hemispheres: half of real geometry, half normal-mapped
};

// Seen from the front (the model turned to face the camera) with the light
// from the screen's left, every tile faces it most on its left, the
// normal-mapped ones as the real hemispheres beside them.
TEST_F(PbrMaterialTest, NormalMappedTilesAreBrightestTowardsTheLight) {
    for (const NormalMapCase& c : {NormalMapCase{"NormalTangentTest", 30}, NormalMapCase{"NormalTangentMirrorTest", 40}}) {
        SCOPED_TRACE(c.model);
        const std::string path =
            sharedTestdataPath("gltf/khronos/" + std::string(c.model) + "/glTF/" + c.model + ".gltf");
        if (!std::filesystem::exists(path)) {
            GTEST_SKIP() << "the shared test models are not beside the checkout: " << path;
        }
        Renderer renderer(W, H, modelContent(path));
        freeAllLights();
        renderer.demoScene().root.e_rotation() = glm::angleAxis(glm::radians(180.0f), glm::vec3(0, 1, 0));
        // The camera looks along +z, so the screen's left is +x.
        const glm::vec3 towardsLight = glm::normalize(glm::vec3(1.0f, 0.2f, -0.6f));
        Sun::get().e_direction() = towardsLight;
        Sun::get().e_color() = glm::vec3(1.0f);
        drawPlainly(renderer);
        const Image image = readPixels(0, 0, W, H);
        savePng(image, artefactPath(std::string(c.model) + "-lit-from-the-left.png"));
        const GBufferTexels g = readGBuffer(renderer.gBufferTargets());

        std::size_t tiles = 0;
        for (const std::vector<std::size_t>& region : regions(g)) {
            if (!squareTile(region))
                continue;
            ++tiles;
            const std::size_t first = region.front();
            EXPECT_LT(lightLean(region, g, towardsLight), -0.5)
                << "the tile at " << first % W << ", " << first / W << " leans right";
        }
        EXPECT_EQ(tiles, c.tiles);
    }
}

} // namespace
