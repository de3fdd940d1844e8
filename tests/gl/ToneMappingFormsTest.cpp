// The two ways a linear frame reaches the window: tone-mapped by the
// lighting pass itself, or through the radiance target and a tone-mapping
// pass of its own, as frames with BLEND materials must, which blend in
// linear light before the curve.

#include "Lights.h"
#include "Renderer.h"

#include "DemoContent.h"
#include "FrameTest.h"
#include "LightPool.h"
#include "PbrFixture.h"
#include "TestPaths.h"

#include <glm/glm.hpp>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int W = 800;
constexpr int H = 600;

// Frames without the markers, which are drawn after either form alike.
const FrameOptions unmarked{GBufferView::Lit, false, false};

using ToneMappingForms = FrameTest;

std::size_t toneMapPassesTimed(Renderer& renderer) {
    return renderer.passTimer().log().cpu[static_cast<std::size_t>(Pass::ToneMap)].size();
}

// The frame's picture, and that it drew a tone-mapping pass exactly where
// it was told to or BLEND materials need one.
Image frameDrawn(Renderer& renderer, bool separateToneMapping) {
    renderer.setSeparateToneMapping(separateToneMapping);
    const std::size_t before = toneMapPassesTimed(renderer);
    renderer.frame(unmarked);
    glFinish();
    const bool passExpected = separateToneMapping || renderer.anyDrawnBlended();
    EXPECT_EQ(toneMapPassesTimed(renderer) - before, passExpected ? 1u : 0u) << "tone-mapping passes";
    return readPixels(0, 0, W, H);
}

std::size_t differingPixels(const Image& a, const Image& b) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < a.rgba.size(); i += 4)
        count += a.rgba[i] != b.rgba[i] || a.rgba[i + 1] != b.rgba[i + 1] || a.rgba[i + 2] != b.rgba[i + 2];
    return count;
}

std::size_t distinctColours(const Image& image) {
    std::set<std::uint32_t> colours;
    for (std::size_t i = 0; i < image.rgba.size(); i += 4)
        colours.insert(image.rgba[i] | image.rgba[i + 1] << 8 | image.rgba[i + 2] << 16);
    return colours.size();
}

struct FormsCase {
    const char* label;
    ToneMap toneMap;
    // Large enough to take the brightest pixels into the curves' shoulders
    // and small enough to take the darkest near black, where half floats
    // lose their precision.
    float exposure;
    bool showEnvironment;
};

const FormsCase formsCases[] = {
    {"neutral", ToneMap::Neutral, 1.0f, false},
    {"neutral, the environment behind", ToneMap::Neutral, 1.0f, true},
    {"neutral, overexposed", ToneMap::Neutral, 40.0f, true},
    {"aces", ToneMap::Aces, 1.0f, true},
    {"aces, underexposed", ToneMap::Aces, 0.02f, false},
    {"none, overexposed", ToneMap::None, 8.0f, true},
};

// Each case's picture of `content` in both forms, with every material by
// the metallic-roughness model, and the pool filled up to `lights`.
void expectTheSameBytesInBothForms(const SceneContent& content, unsigned lights = 0) {
    Renderer renderer(W, H, content);
    addScatteredLights(lights);
    for (const FormsCase& c : formsCases) {
        SCOPED_TRACE(c.label);
        ShadingSettings settings;
        settings.shadingModel = ShadingModel::Pbr;
        settings.toneMap = c.toneMap;
        settings.exposure = c.exposure;
        settings.showEnvironment = c.showEnvironment;
        renderer.setShading(settings);
        ASSERT_FALSE(renderer.anyDrawnBlended());
        const Image fused = frameDrawn(renderer, false);
        const Image separate = frameDrawn(renderer, true);
        EXPECT_EQ(differingPixels(fused, separate), 0u) << "of " << W * H;
        EXPECT_GT(distinctColours(fused), 100u) << "a picture with light and shade in it";
    }
}

// Byte for byte, as the lighting pass makes the radiance target's rounding
// to half floats itself before the curve.
TEST_F(ToneMappingForms, DrawTheDemoAlikeWithAndWithoutTheirOwnPass) { expectTheSameBytesInBothForms(demoContent()); }

// Past the light block's 300 lights, by the lighting program for many.
TEST_F(ToneMappingForms, DrawManyLightsAlikeWithAndWithoutTheirOwnPass) {
    expectTheSameBytesInBothForms(demoContent(), 400);
}

TEST_F(ToneMappingForms, DrawKhronosModelsAlikeWithAndWithoutTheirOwnPass) {
    for (const char* name : {"MetalRoughSpheresNoTextures", "NormalTangentTest", "TextureTransformTest"}) {
        SCOPED_TRACE(name);
        const std::string path = sharedTestdataPath("gltf/khronos/" + std::string(name) + "/glTF/" + name + ".gltf");
        if (!std::filesystem::exists(path)) {
            GTEST_SKIP() << "the shared test models are not beside the checkout: " << path;
        }
        expectTheSameBytesInBothForms(modelContent(path));
    }
}

// A BLEND square of alpha 0.5 emitting bright green over an opaque one
// emitting as bright a red draws as an opaque square emitting their mean:
// the two mix before the curve, whose shoulder would make the mean of the
// tone-mapped colours another colour altogether.
TEST_F(ToneMappingForms, BlendMixesLinearLightBeforeTheCurve) {
    const glm::vec3 red{4.0f, 0.0f, 0.0f};
    const glm::vec3 green{0.0f, 4.0f, 0.0f};
    auto pictureOf = [](const std::vector<std::pair<glm::vec3, PbrMaterialBlock>>& squares) {
        Renderer renderer(W, H, demoContent());
        freeAllLights();
        Sun::get().e_color() = glm::vec3(0.0f);
        Scene& scene = renderer.demoScene();
        scene = Scene();
        scene.models.reserve(squares.size());
        float depth = 4.0f;
        for (const auto& [emitted, block] : squares) {
            Model square = facingSquare({0, 0, depth}, 2);
            PbrMaterialBlock b = block;
            b.emissive = emitted;
            drawWithPbr(square, plainPbrMaterial(b));
            scene.models.push_back(square);
            depth -= 1.0f;
        }
        ShadingSettings settings;
        settings.toneMap = ToneMap::Neutral;
        settings.environmentStrength = 0.0f;
        renderer.setShading(settings);
        return frameDrawn(renderer, false).rgba;
    };
    PbrMaterialBlock opaque;
    opaque.baseColorFactor = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
    opaque.metallic = 0.0f;
    PbrMaterialBlock halfBlended = opaque;
    halfBlended.baseColorFactor.a = 0.5f;
    halfBlended.alphaMode = static_cast<int>(AlphaMode::Blend);

    const std::vector<std::uint8_t> blended = pictureOf({{red, opaque}, {green, halfBlended}});
    const std::vector<std::uint8_t> mean = pictureOf({{0.5f * (red + green), opaque}});
    const std::size_t middle = (static_cast<std::size_t>(H / 2) * W + W / 2) * 4;
    for (std::size_t ch = 0; ch < 3; ++ch)
        EXPECT_NEAR(blended[middle + ch], mean[middle + ch], 1) << "channel " << ch;
    EXPECT_GT(mean[middle], 200) << "the mean is bright";
    EXPECT_NEAR(mean[middle], mean[middle + 1], 1) << "and yellow";
}

} // namespace
