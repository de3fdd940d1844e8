// Framing a model of one's own: bounds of its points, and the scale and
// placement that put it centred in front of the camera.

#include "Framing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

const float inf = std::numeric_limits<float>::infinity();
const float nan = std::numeric_limits<float>::quiet_NaN();

struct FramingCase {
    const char* name;
    std::vector<glm::vec3> points;
    float scale;              // expected
    glm::vec3 placedMin, placedMax; // the box after placement
};

void PrintTo(const FramingCase& c, std::ostream* os) { *os << c.name; }

class Framed : public ::testing::TestWithParam<FramingCase> {};

void expectNear(const glm::vec3& actual, const glm::vec3& expected, float tolerance, const char* what) {
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " axis " << i;
}

TEST_P(Framed, LandsCentredInFrontOfTheCameraAtAboutOneUnit) {
    const FramingCase& c = GetParam();
    const Bounds model = boundsOf(c.points);
    const Placement placement = frameToFit(model);
    EXPECT_NEAR(placement.scale, c.scale, c.scale * 1e-5f);
    const Bounds world = placed(model, placement);
    ASSERT_FALSE(world.empty);
    expectNear(world.min, c.placedMin, 1e-5f, "min");
    expectNear(world.max, c.placedMax, 1e-5f, "max");
}

// A box 800 x 400 x 200 mm whose corner sits at (12 m, 3 m, -40 m), and
// the same in km and in m: one picture.
const glm::vec3 fitted800Min{-0.5f, -0.25f, 0.875f};
const glm::vec3 fitted800Max{0.5f, 0.25f, 1.125f};

INSTANTIATE_TEST_SUITE_P(
    Cases, Framed,
    ::testing::Values(
        FramingCase{"Millimetres", {{12000, 3000, -40000}, {12800, 3400, -39800}}, 1.0f / 800, fitted800Min, fitted800Max},
        FramingCase{"Metres", {{12, 3, -40}, {12.8f, 3.4f, -39.8f}}, 1.0f / 0.8f, fitted800Min, fitted800Max},
        FramingCase{"Kilometres", {{0.012f, 0.003f, -0.04f}, {0.0128f, 0.0034f, -0.0398f}}, 1.0f / 0.0008f, fitted800Min,
                    fitted800Max},
        // The largest extent decides, whichever axis it is on.
        FramingCase{"TallestAlongY", {{-1, -5, -1}, {1, 5, 1}}, 0.1f, {-0.1f, -0.5f, 0.9f}, {0.1f, 0.5f, 1.1f}},
        FramingCase{"DeepestAlongZ", {{0, 0, 0}, {2, 2, 4}}, 0.25f, {-0.25f, -0.25f, 0.5f}, {0.25f, 0.25f, 1.5f}},
        // The demo's blob, as its file has it: about what the demo's own 0.01 gives.
        FramingCase{"DemoBlob", {{-47.5863f, -47.1370f, -24.4798f}, {44.9962f, 47.1358f, 24.0001f}}, 1.0f / 94.2728f,
                    {-0.491035f, -0.5f, 0.742874f}, {0.491035f, 0.5f, 1.257126f}},
        FramingCase{"FlatSquare", {{-3, -3, 7}, {3, 3, 7}}, 1.0f / 6, {-0.5f, -0.5f, 1}, {0.5f, 0.5f, 1}},
        // Only moved: there is no extent to scale.
        FramingCase{"OnePoint", {{5, -2, 9}}, 1.0f, {0, 0, 1}, {0, 0, 1}},
        // A stray vertex at infinity or NaN must not decide the frame.
        FramingCase{"NonFinitePointsLeftOut", {{inf, 0, 0}, {0, nan, 0}, {-2, -2, -2}, {2, 2, 2}, {0, 0, -inf}}, 0.25f,
                    {-0.5f, -0.5f, 0.5f}, {0.5f, 0.5f, 1.5f}}),
    [](const ::testing::TestParamInfo<FramingCase>& info) { return std::string(info.param.name); });

TEST(Framing, AnEmptySceneIsOnlyMovedToTheFrame) {
    const Placement placement = frameToFit(Bounds{});
    EXPECT_EQ(placement.scale, 1.0f);
    EXPECT_EQ(placement.position, frameCentre);
    EXPECT_TRUE(placed(Bounds{}, placement).empty);
}

TEST(Framing, NearTheEndsOfTheFloatRangeTheFrameStaysFinite) {
    const float big = std::numeric_limits<float>::max();
    const Bounds model = boundsOf({{-big, 0, 0}, {big, 1, 1}});
    EXPECT_EQ(model.largestExtent(), big) << "2 * max overflows a float; kept at the largest float";
    const Placement placement = frameToFit(model);
    EXPECT_GT(placement.scale, 0.0f);
    EXPECT_TRUE(std::isfinite(placement.position.x) && std::isfinite(placement.position.y) &&
                std::isfinite(placement.position.z));
}

TEST(Framing, BoundsGrowWithEachFinitePoint) {
    Bounds bounds;
    EXPECT_TRUE(bounds.empty);
    EXPECT_EQ(bounds.largestExtent(), 0.0f);
    bounds.add({1, 2, 3});
    EXPECT_FALSE(bounds.empty);
    EXPECT_EQ(bounds.min, glm::vec3(1, 2, 3));
    EXPECT_EQ(bounds.max, glm::vec3(1, 2, 3));
    bounds.add({-1, 5, 3});
    EXPECT_EQ(bounds.min, glm::vec3(-1, 2, 3));
    EXPECT_EQ(bounds.max, glm::vec3(1, 5, 3));
    EXPECT_EQ(bounds.centre(), glm::vec3(0, 3.5f, 3));
    EXPECT_EQ(bounds.size(), glm::vec3(2, 3, 0));
    EXPECT_EQ(bounds.largestExtent(), 3.0f);
}

} // namespace
