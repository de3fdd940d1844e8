// The Khronos sample models of single material inputs (shared/testdata/
// gltf/khronos), drawn from their starting view and read back where their
// READMEs say a correct renderer shows something: texture transforms, the
// emissive strength, vertex colours, the second coordinate set, sampler wrap
// modes and the sRGB decoding of colour textures.
//
// Places in the picture come from points of the file's scene, put where the
// renderer placed the model (its root) and projected through the camera.

#include "DemoContent.h"
#include "Lights.h"
#include "Renderer.h"

#include "FrameTest.h"
#include "Projection.h"
#include "TestPaths.h"

#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

const FrameOptions unmarked{GBufferView::Lit, false, false};

float srgbDecode(std::uint8_t byte) {
    const float c = static_cast<float>(byte) / 255.0f;
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

bool red(const std::uint8_t* p) { return p[0] > 120 && p[0] > 2 * p[1] && p[0] > 2 * p[2]; }
bool green(const std::uint8_t* p) { return p[1] > 120 && p[1] > 2 * p[0] && p[1] > 2 * p[2]; }
bool blue(const std::uint8_t* p) { return p[2] > 120 && p[2] > 2 * p[0] && p[2] > 2 * p[1]; }
bool cyan(const std::uint8_t* p) { return p[1] > 120 && p[2] > 120 && p[1] > 2 * p[0] && p[2] > 2 * p[0]; }
bool yellow(const std::uint8_t* p) { return p[0] > 120 && p[1] > 120 && p[0] > 2 * p[2] && p[1] > 2 * p[2]; }
bool black(const std::uint8_t* p) { return std::max({p[0], p[1], p[2]}) < 60; }

// A box of window pixels, x from the left and y from the bottom.
struct PixelBox {
    int left, bottom, right, top; // inclusive
};

class SampleModelTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        if (!sharedTestdataAvailable())
            GTEST_SKIP() << "no shared test data beside the checkout: " << sharedTestdataPath("");
    }
    void TearDown() override {
        renderer.reset();
        FrameTest::TearDown();
    }

    // The model as the program first shows it, unless `settings` change
    // the shading or `adjust` the lights, read back into `picture`.
    void draw(const std::string& model, const ShadingSettings& settings = {},
              const std::function<void()>& adjust = [] {}) {
        renderer.reset();
        resetProcessState();
        renderer = std::make_unique<Renderer>(
            windowWidth, windowHeight,
            modelContent(sharedTestdataPath("gltf/khronos/" + model + "/glTF/" + model + ".gltf")));
        renderer->setShading(settings);
        adjust();
        frameAgain();
        savePng(picture, artefactPath("sample-model-" + model + ".png"));
    }
    void frameAgain() {
        renderer->frame(unmarked);
        picture = readPixels(0, 0, windowWidth, windowHeight);
    }

    // Where a point of the file's scene lands in the window.
    glm::vec2 pixelOf(glm::vec3 scenePoint) const { return project(worldOf(scenePoint), windowWidth, windowHeight); }
    glm::vec3 worldOf(glm::vec3 scenePoint) const {
        return renderer->demoScene().root.getTransformMatrix() * glm::vec4(scenePoint, 1.0f);
    }
    // The linear light of the 5 x 5 pixels around a point, the sRGB
    // encoding taken off.
    glm::vec3 linearAround(glm::vec3 scenePoint) const {
        const glm::vec2 p = pixelOf(scenePoint);
        glm::vec3 sum(0.0f);
        // Kept inside the window, so that a model placed elsewhere fails the
        // comparisons instead of reading past the picture.
        const int x = std::clamp(static_cast<int>(p.x), 2, windowWidth - 3);
        const int y = std::clamp(static_cast<int>(p.y), 2, windowHeight - 3);
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const std::uint8_t* q = picture.at(x + dx, y + dy);
                sum += glm::vec3(srgbDecode(q[0]), srgbDecode(q[1]), srgbDecode(q[2]));
            }
        return sum / 25.0f;
    }
    // The pixels of the rectangle of the file's scene with corners `a` and
    // `b` (in a plane facing the camera), shrunk by `inset` of its size on
    // every side, and clipped to the window.
    PixelBox boxOf(glm::vec3 a, glm::vec3 b, float inset) const {
        const glm::vec3 lo = glm::mix(a, b, inset), hi = glm::mix(a, b, 1.0f - inset);
        const glm::vec2 p = pixelOf(lo), q = pixelOf(hi);
        return {std::max(0, static_cast<int>(std::min(p.x, q.x))), std::max(0, static_cast<int>(std::min(p.y, q.y))),
                std::min(windowWidth - 1, static_cast<int>(std::max(p.x, q.x))),
                std::min(windowHeight - 1, static_cast<int>(std::max(p.y, q.y)))};
    }
    // The share of a box's pixels that `kind` holds for.
    double share(const PixelBox& box, bool (*kind)(const std::uint8_t*)) const {
        int hits = 0, all = 0;
        for (int y = box.bottom; y <= box.top; ++y)
            for (int x = box.left; x <= box.right; ++x, ++all)
                hits += kind(picture.at(x, y)) ? 1 : 0;
        return all > 0 ? static_cast<double>(hits) / all : 0.0;
    }

    std::unique_ptr<Renderer> renderer;
    Image picture;
};

// Settings under which the window shows the linear light as it is: no
// environment, no curve. With `darkSun` only the materials' emission is left.
ShadingSettings linearLight(float exposure = 1.0f) {
    ShadingSettings settings;
    settings.toneMap = ToneMap::None;
    settings.exposure = exposure;
    settings.environmentOn = false;
    return settings;
}

void darkSun() { Sun::get().e_color() = glm::vec3(0.0f); }

// ---- KHR_texture_transform

// The quads are a unit across, centred on their nodes. The top row reads
// the UV picture's top-left quarter, its yellow "not supported" sign, moved
// by the offset onto the quarter of that quad's letters.
struct OffsetQuad {
    const char* name;
    glm::vec2 centre;
    bool (*colour)(const std::uint8_t*);
};

const OffsetQuad offsetQuads[] = {
    {"offset u", {-1.1f, 0.55f}, green},
    {"offset v", {0.0f, 0.55f}, blue},
    {"offset uv", {1.1f, 0.55f}, cyan},
};

TEST_F(SampleModelTest, TextureTransformsOffsetsShowTheirLettersQuarter) {
    draw("TextureTransformTest");
    for (const OffsetQuad& q : offsetQuads) {
        SCOPED_TRACE(q.name);
        const PixelBox box = boxOf(glm::vec3(q.centre - 0.5f, 0), glm::vec3(q.centre + 0.5f, 0), 0.1f);
        EXPECT_GT(share(box, q.colour), 0.4);
        EXPECT_LT(share(box, yellow), 0.01) << "the offset was not applied";
    }
}

// The bottom row's arrows, drawn through a rotation, a scale and all three,
// point at the green marker placed in front of each; yellow markers stand
// where an arrow untransformed points, the red one where the rotation ran
// the other way. A marker's quad is `size` across.
struct Marker {
    glm::vec2 centre;
    float size;
};

struct ArrowQuad {
    const char* name;
    glm::vec2 centre;
    Marker correct;
    std::vector<Marker> wrong;
};

const ArrowQuad arrowQuads[] = {
    {"rotation",
     {-1.1f, -0.55f},
     {{-1.179f, -1.066f}, 0.15f},
     {{{-0.822f, -0.828f}, 0.15f}, {{-0.584f, -0.471f}, 0.15f}}},
    {"scale", {0.0f, -0.55f}, {{0.0185f, -0.5685f}, 0.1f}, {{{0.278f, -0.828f}, 0.15f}}},
    {"offset, rotation and scale", {1.1f, -0.55f}, {{1.03f, -0.8f}, 0.1f}, {}},
};

TEST_F(SampleModelTest, TextureTransformsArrowsPointAtTheirGreenMarkers) {
    draw("TextureTransformTest");
    for (const ArrowQuad& q : arrowQuads) {
        SCOPED_TRACE(q.name);
        // The arrow's pixels: black inside its quad (the window around is black too).
        const PixelBox box = boxOf(glm::vec3(q.centre - 0.5f, 0), glm::vec3(q.centre + 0.5f, 0), 0.02f);
        std::vector<glm::vec2> arrow;
        for (int y = box.bottom; y <= box.top; ++y)
            for (int x = box.left; x <= box.right; ++x)
                if (black(picture.at(x, y)))
                    arrow.emplace_back(x, y);
        ASSERT_GT(arrow.size(), 200u);
        // How far the arrow comes to a marker, in the marker's sizes.
        auto reach = [&](const Marker& m) {
            const glm::vec2 centre = pixelOf(glm::vec3(m.centre, 0.01f));
            const float size = std::abs(pixelOf(glm::vec3(m.centre + glm::vec2(m.size, 0), 0.01f)).x - centre.x);
            float nearest = std::numeric_limits<float>::max();
            for (const glm::vec2& p : arrow)
                nearest = std::min(nearest, glm::distance(p, centre));
            return nearest / size;
        };
        const float correct = reach(q.correct);
        EXPECT_LT(correct, 1.5f) << "the arrow stops short of the green marker";
        for (const Marker& m : q.wrong)
            EXPECT_GT(reach(m), correct + 0.5f) << "the arrow points at the marker at " << m.centre.x << ", " << m.centre.y;
    }
}

// ---- KHR_materials_emissive_strength

// Five cubes of emissive factor (0.1, 0.5, 0.9), the strength doubling from
// 1 at the left to 16, in the dark: each front face sends that light, read
// with an exposure that keeps the brightest from clipping.
TEST_F(SampleModelTest, EmissiveStrengthsMultiplyTheCubesLight) {
    const float exposure = 1.0f / 16.0f;
    draw("EmissiveStrengthTest", linearLight(exposure), darkSun);
    const float strengths[] = {1, 2, 4, 8, 16};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE("strength " + std::to_string(static_cast<int>(strengths[i])));
        const glm::vec3 face = linearAround({-6.0f + 3.0f * i, 0.0f, 0.5f});
        const glm::vec3 expected = exposure * strengths[i] * glm::vec3(0.1f, 0.5f, 0.9f);
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(face[ch], expected[ch], 0.003f + 0.04f * expected[ch]) << "channel " << ch;
    }
}

// ---- COLOR_0

// The unit cube's vertex colours are their positions; its front face
// (z = 1) in a white sun from the eye is the colour (x, y, 1) times one
// light in every channel: a white metal's reflection is its colour.
TEST_F(SampleModelTest, VertexColoursMultiplyTheBaseColour) {
    draw("BoxVertexColors", linearLight(), [] {
        Sun::get().e_direction() = glm::vec3(0, 0, 1);
        Sun::get().e_color() = glm::vec3(1.0f);
    });
    for (const glm::vec2 xy : {glm::vec2(0.2f, 0.2f), glm::vec2(0.8f, 0.2f), glm::vec2(0.2f, 0.8f),
                               glm::vec2(0.8f, 0.8f), glm::vec2(0.5f, 0.5f)}) {
        SCOPED_TRACE("at " + std::to_string(xy.x) + ", " + std::to_string(xy.y));
        const glm::vec3 c = linearAround({xy, 1.0f});
        ASSERT_GT(c.b, 0.05f) << "lit";
        EXPECT_NEAR(c.r / c.b, xy.x, 0.04f);
        EXPECT_NEAR(c.g / c.b, xy.y, 0.04f);
    }
}

// ---- TEXCOORD_1

// The cube's emissive texture is read through TEXCOORD_1, which puts the
// glTF logo on every face; through TEXCOORD_0 a face shows white "not
// supported" text instead. In the dark only the emission shows.
TEST_F(SampleModelTest, TheSecondCoordinateSetPlacesTheEmissiveLogo) {
    draw("MultiUVTest", linearLight(), darkSun);
    const PixelBox face = boxOf({-1, -1, 1}, {1, 1, 1}, 0.05f);
    auto whitish = [](const std::uint8_t* p) { return std::min({p[0], p[1], p[2]}) > 150; };
    auto logo = [](const std::uint8_t* p) { return p[1] > 100 && p[1] > p[0] + 30 && p[1] > p[2] + 30; };
    EXPECT_GT(share(face, logo), 0.03);
    EXPECT_EQ(share(face, whitish), 0.0);
}

// ---- sampler settings

// Each row holds a test box (x 0 to 0.9 in the file's scene) and its sample
// (x 2.15 to 3.05), which a correct renderer draws alike: green checks, or
// solid green for the clamp rows; red crosses or solid red where a wrap mode
// or a face's sidedness is not respected.
struct SettingsRow {
    const char* name;
    float bottom; // y of the row's boxes, 0.9 high (the meshes' z, stood up by the file's root node)
};

const SettingsRow settingsRows[] = {
    {"mirror t", -5.165f}, {"mirror s", -4.128f}, {"repeat t", -3.091f}, {"repeat s", -2.054f},
    {"clamp t", -1.020f},  {"clamp s", 0.017f},   {"double-sided", 1.070f}, {"single-sided", 2.095f},
};

TEST_F(SampleModelTest, TextureSettingsTestBoxesLookLikeTheirSamples) {
    draw("TextureSettingsTest");
    for (const SettingsRow& row : settingsRows) {
        SCOPED_TRACE(row.name);
        const PixelBox test = boxOf({0.005f, row.bottom, 0}, {0.905f, row.bottom + 0.9f, 0}, 0.05f);
        const PixelBox sample = boxOf({2.151f, row.bottom, 0}, {3.051f, row.bottom + 0.9f, 0}, 0.05f);
        ASSERT_GT(share(sample, green), 0.1) << "the sample box is where it should be";
        EXPECT_LT(share(test, red), 0.005);
        EXPECT_NEAR(share(test, green), share(sample, green), 0.05);
    }
}

// ---- sRGB decoding

// Spheres of radius 1 whose materials say the same in different ways: each
// of a group must look like the first.
struct SphereGroup {
    const char* name;
    std::vector<glm::vec2> centres;
};

struct EncodingModel {
    const char* model;
    std::vector<SphereGroup> groups;
};

// TextureEncodingTest: per row, factors, then a 1 x 1 texture of sRGB 136
// (0.2462 linear, which the factors give), then the same texel with a gamma
// value and with an ICC profile that must be ignored; metallic-roughness
// texels are linear. TextureLinearInterpolationTest: emissive 0.5 green,
// then the middle of a 2 x 1 texture from black to sRGB 255 green, which
// is 0.5 when filtered after decoding (0.21 before).
const EncodingModel encodingModels[] = {
    {"TextureEncodingTest",
     {{"base colour", {{-2.75f, 2}, {0.25f, 2}, {3.25f, 2}, {6.25f, 2}}},
      {"emissive", {{-2.75f, -1}, {0.25f, -1}, {3.25f, -1}, {6.25f, -1}}},
      {"metallic-roughness", {{-2.75f, -4}, {0.25f, -4}, {3.25f, -4}, {6.25f, -4}}}}},
    {"TextureLinearInterpolationTest", {{"emissive", {{-1.5f, -1}, {1.5f, -1}}}}},
};

// Each sphere is seen as the group's first is from the starting view: the
// camera moved by the step between them, so that the same points of each
// face the eye, the sun and the environment alike.
TEST_F(SampleModelTest, ColourTexturesAreDecodedBeforeFilteringAndTheLight) {
    for (const EncodingModel& m : encodingModels) {
        SCOPED_TRACE(m.model);
        draw(m.model);
        const glm::vec3 start = Camera::current()->c_position();
        for (const SphereGroup& group : m.groups) {
            SCOPED_TRACE(group.name);
            // Points of the sphere's front half, seen the same way on every sphere.
            auto surface = [&](glm::vec2 centre) {
                Camera::current()->e_position() =
                    start + worldOf(glm::vec3(centre, 0)) - worldOf(glm::vec3(group.centres[0], 0));
                frameAgain();
                std::vector<glm::vec3> light;
                for (const float dy : {-0.4f, 0.0f, 0.4f})
                    for (const float dx : {-0.4f, 0.0f, 0.4f})
                        light.push_back(
                            linearAround({centre + glm::vec2(dx, dy), std::sqrt(1.0f - dx * dx - dy * dy)}));
                return light;
            };
            const std::vector<glm::vec3> first = surface(group.centres[0]);
            ASSERT_GT(first[4].g, 0.03f) << "lit";
            for (std::size_t s = 1; s < group.centres.size(); ++s) {
                const std::vector<glm::vec3> other = surface(group.centres[s]);
                for (std::size_t i = 0; i < first.size(); ++i)
                    for (int ch = 0; ch < 3; ++ch)
                        EXPECT_NEAR(other[i][ch], first[i][ch], 0.003f + 0.02f * first[i][ch])
                            << "sphere " << s << ", point " << i << ", channel " << ch;
            }
        }
    }
}

} // namespace
