// The pixels a light's sphere may reach, without GL: the footprint keeps a
// pixel to spare beyond the pixel an edge falls in and widens the radius a
// little, and neither margin may go unnoticed.

#include "TileLightLists.h"

#include <gtest/gtest.h>

#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

constexpr int W = 800, H = 600;

// Under the identity projection clip space is world space with w = 1, so a
// sphere's edges on the screen are its centre plus and minus its radius,
// mapped from -1..1 to the viewport's pixels.
double edgePixel(double ndc, int origin, int extent) { return origin + (ndc + 1.0) * 0.5 * extent; }

struct FootprintCase {
    const char* label;
    glm::vec3 centre;
    float radius;
    glm::ivec4 viewport;
};

// The rectangle must hold every pixel an edge of the sphere of radius
// r (1 + 5e-5) falls in and one more beyond it (at least half the slack the
// footprint promises), and no more than two pixels beyond the edges of the
// sphere of radius r (1 + 2e-4).
void expectSpan(const char* axis, int first, int last, double centre, double radius, int origin, int extent,
                int size) {
    SCOPED_TRACE(axis);
    const auto clampPixel = [&](double p) { return std::clamp(static_cast<int>(std::floor(p)), 0, size - 1); };
    const double inner = radius * (1.0 + 5e-5), outer = radius * (1.0 + 2e-4);
    EXPECT_LE(first, clampPixel(edgePixel(centre - inner, origin, extent) - 1.0));
    EXPECT_GE(last, clampPixel(edgePixel(centre + inner, origin, extent) + 1.0));
    EXPECT_GE(first, clampPixel(edgePixel(centre - outer, origin, extent) - 2.0));
    EXPECT_LE(last, clampPixel(edgePixel(centre + outer, origin, extent) + 2.0));
}

TEST(SphereFootprintTest, KeepsAPixelToSpareAndASliverOfRadius) {
    const glm::ivec4 window(0, 0, W, H);
    const FootprintCase cases[] = {
        // Left edge at pixel 300.3, right edge at 380.3, top at 330.3: the
        // pixel each falls in, and one more.
        {"edges at fractional pixels", {-0.14925f, 0.101f, 0.0f}, 0.1f, window},
        {"edges a quarter into a pixel", {0.0025f + 0.5f / W, -0.2f + 0.5f / H, 0.0f}, 0.25f, window},
        // The right edge of a radius of 100 screens at pixel 400.5: a
        // hundred-thousandth of the radius is two pixels.
        {"a very large radius, its edge on the screen", {-99.99875f, 0.0f, 0.0f}, 100.0f, window},
        {"a very large radius from the right", {100.4f, 0.0f, 0.0f}, 100.0f, window},
        {"a viewport that starts inside the target", {0.3f, -0.1f, 0.0f}, 0.2f, {40, 30, 600, 500}},
    };
    for (const FootprintCase& c : cases) {
        SCOPED_TRACE(c.label);
        const PixelRect rect = sphereFootprint(glm::mat4(1.0f), c.viewport, W, H, c.centre, c.radius);
        ASSERT_FALSE(rect.empty());
        expectSpan("x", rect.x0, rect.x1, c.centre.x, c.radius, c.viewport[0], c.viewport[2], W);
        expectSpan("y", rect.y0, rect.y1, c.centre.y, c.radius, c.viewport[1], c.viewport[3], H);
    }
}

} // namespace
