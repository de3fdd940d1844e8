// The environment behind the scene: shown in frames of linear light when
// asked for, black otherwise, and looked at along the camera's rays.

#include "Renderer.h"

#include "DemoContent.h"
#include "FrameTest.h"
#include "Lights.h"
#include "RadianceFiles.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Red over the horizon, green under it, dim enough that tone mapping leaves
// the other channels at 0.
std::string redSkyGreenGround(const ScratchDir& dir) {
    const int width = 64, height = 32;
    std::vector<float> rgb;
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            rgb.insert(rgb.end(), {row < height / 2 ? 0.5f : 0.0f, row < height / 2 ? 0.0f : 0.5f, 0.0f});
    const std::string path = dir.file("red-over-green.hdr");
    writeRadianceFile(path, width, height, rgb);
    return path;
}

class EnvironmentBackgroundTest : public FrameTest {
protected:
    // The window's top and bottom middle pixels after a frame; the demo's
    // blob covers the middle of the window, not its edges.
    struct Edges {
        Image top, bottom;
    };
    Edges frameWith(Renderer& renderer, bool linear, bool shown) {
        ShadingSettings shading;
        shading.shadingModel = linear ? ShadingModel::Pbr : ShadingModel::Phong;
        shading.showEnvironment = shown;
        renderer.setShading(shading);
        // The markers' lines would cross the pixels read.
        FrameOptions unmarked;
        unmarked.bulbs = false;
        unmarked.rangeSpheres = false;
        renderer.frame(unmarked);
        glFinish();
        return {readPixels(windowWidth / 2, windowHeight - 1, 1, 1), readPixels(windowWidth / 2, 0, 1, 1)};
    }

    ScratchDir dir{"environment-background"};
};

TEST_F(EnvironmentBackgroundTest, IsTheSkyAboveAndTheGroundBelowOnlyInLinearFramesThatAskForIt) {
    Renderer renderer(windowWidth, windowHeight, demoContent(), redSkyGreenGround(dir));

    const Edges shown = frameWith(renderer, true, true);
    EXPECT_GT(shown.top.at(0, 0)[0], 128) << "looking over the horizon: the red sky";
    EXPECT_LT(shown.top.at(0, 0)[1], 16);
    EXPECT_GT(shown.bottom.at(0, 0)[1], 128) << "looking under it: the green ground";
    EXPECT_LT(shown.bottom.at(0, 0)[0], 16);

    // Blinn-Phong first, straight after the frame that showed it.
    for (const auto& [linear, asked] : {std::pair{false, true}, std::pair{true, false}}) {
        SCOPED_TRACE(std::string(linear ? "linear" : "Blinn-Phong") + (asked ? ", asked for" : ", not asked for"));
        const Edges black = frameWith(renderer, linear, asked);
        for (const Image* edge : {&black.top, &black.bottom})
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(edge->at(0, 0)[c], 0);
    }
}

} // namespace
