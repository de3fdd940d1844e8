// The real program with many lights: pools of many hues over the demo's
// model and over a flat one of one's own, moving until Space stops them,
// the markers hidden at the start and behind B and R, and the demo's
// picture without them.

#include "Golden.h"
#include "Screen.h"
#include "TestPaths.h"

#include <glm/glm.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::vector<std::string> allLights = {"--lights", "298"};

void sleepFor(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// The demo's lit surfaces all have some green (the grey sun and the
// ambient term); the background is black, the demo's markers pure red and
// blue.
bool isModel(const Image& unlit, int x, int y) { return unlit.at(x, y)[1] > 8; }

// What the extra lights add to a pixel of the model, channel by channel.
glm::ivec3 added(const Image& lit, const Image& unlit, int x, int y) {
    const std::uint8_t* a = lit.at(x, y);
    const std::uint8_t* b = unlit.at(x, y);
    return glm::max(glm::ivec3(a[0] - b[0], a[1] - b[1], a[2] - b[2]), glm::ivec3(0));
}

// The share of the model's pixels for which `test` holds.
template <typename Test> double shareOfModel(const Image& unlit, Test test) {
    int model = 0, hits = 0;
    for (int y = 0; y < unlit.height; ++y)
        for (int x = 0; x < unlit.width; ++x)
            if (isModel(unlit, x, y)) {
                ++model;
                hits += test(x, y);
            }
    return model == 0 ? 0.0 : static_cast<double>(hits) / model;
}

// The hue of an added colour in twelve sectors of 30 degrees, or -1 where
// it is too faint or too grey to tell.
int hueSector(const glm::ivec3& c) {
    const int hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b});
    if (hi < 24 || hi - lo < hi / 2)
        return -1;
    const double d = hi - lo;
    double hue = hi == c.r ? std::fmod((c.g - c.b) / d + 6.0, 6.0) : hi == c.g ? (c.b - c.r) / d + 2.0 : (c.r - c.g) / d + 4.0;
    return std::min(11, static_cast<int>(hue * 2.0));
}

// The share of the model's pixels that the extra lights make brighter by
// 16/255 or more in some channel.
double brighterShare(const Image& lit, const Image& unlit) {
    return shareOfModel(unlit, [&](int x, int y) {
        const glm::ivec3 c = added(lit, unlit, x, y);
        return std::max({c.r, c.g, c.b}) >= 16;
    });
}

// A square sheet facing the camera, 20 x 20 quads without normals (the
// importer's face normals), in a light grey of its own material.
void writeSheet(const ScratchDir& folder) {
    std::ofstream mtl(folder.file("sheet.mtl"));
    mtl << "newmtl grey\nKa 0.2 0.2 0.2\nKd 0.8 0.8 0.8\nKs 0 0 0\n";
    std::ofstream obj(folder.file("sheet.obj"));
    obj << "mtllib sheet.mtl\nusemtl grey\n";
    const int n = 20;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            obj << "v " << i << ' ' << j << " 0\n";
    // Clockwise in x, y: seen from -z, where the camera looks from, anticlockwise.
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int a = j * (n + 1) + i + 1;
            obj << "f " << a << ' ' << a + n + 1 << ' ' << a + n + 2 << ' ' << a + 1 << '\n';
        }
}

// The demo with the given arguments, its window photographed once its
// picture stands still.
class ManyLights : public ::testing::Test {
protected:
    void TearDown() override {
        if (app && app->process.running())
            expectCleanEnd(app->close(120));
    }

    // The lighting pass alone of the demo or of `model`, from `--lights 0`
    // with B and R.
    static Image unlit(const std::vector<std::string>& model = {}) {
        std::vector<std::string> args = {"--lights", "0"};
        args.insert(args.end(), model.begin(), model.end());
        const std::unique_ptr<RunningApp> demo = startApp(args);
        if (!demo)
            return Image{};
        const Image marked = demo->steadyFrame("many-lights-0");
        demo->tap({"b", "r"});
        const Image unlit = demo->waitFor("many-lights-0-unmarked", [&](const Image& p) { return difference(p, marked) > 0.005; });
        expectCleanEnd(demo->close(120));
        return unlit;
    }

    // Started with all the extra lights and paused, once the pause shows.
    Image startPaused(const std::string& name, const std::vector<std::string>& model = {}) {
        std::vector<std::string> args = allLights;
        args.insert(args.end(), model.begin(), model.end());
        app = startApp(args);
        if (!app)
            return Image{};
        // The window takes the focus once it shows; the first frames are
        // slow to come (the shaders compile on first use).
        app->waitFor(name + "-start", [](const Image& p) { return !blank(p); }, 120);
        app->tap({"space"});
        sleepFor(1.0);
        return app->steadyFrame(name, 240);
    }

    std::unique_ptr<RunningApp> app;
};

TEST_F(ManyLights, LightHalfTheModelInPoolsOfEightHuesAndMore) {
    const Image unlit = ManyLights::unlit();
    ASSERT_FALSE(blank(unlit));
    const Image lit = startPaused("many-lights-298-lit");
    ASSERT_EQ(lit.width, unlit.width);
    ASSERT_EQ(lit.height, unlit.height);
    EXPECT_GE(brighterShare(lit, unlit), 0.5) << "of the model's pixels brighter by 16/255 in some channel; see "
                                              << artefactPath("many-lights-298-lit.png");

    // A sector counts where it colours a patch of its own: a thousandth of
    // the model, some 150 pixels.
    int sectorPixels[12] = {};
    int model = 0;
    for (int y = 0; y < unlit.height; ++y)
        for (int x = 0; x < unlit.width; ++x)
            if (isModel(unlit, x, y)) {
                ++model;
                const int sector = hueSector(added(lit, unlit, x, y));
                if (sector >= 0)
                    ++sectorPixels[sector];
            }
    int hues = 0;
    std::string counts;
    for (int s = 0; s < 12; ++s) {
        hues += sectorPixels[s] >= model / 1000;
        counts += " " + std::to_string(sectorPixels[s]);
    }
    EXPECT_GE(hues, 8) << "pixels per 30-degree hue sector:" << counts;
}

// A model of one's own, flat, gets its pools as the blob does.
TEST_F(ManyLights, LightAFlatModelOfOnesOwnToo) {
    const ScratchDir folder("deferred-sheet");
    writeSheet(folder);
    const Image unlit = ManyLights::unlit({folder.file("sheet.obj")});
    ASSERT_GT(sceneExtent(unlit).pixels, 800 * 600 / 5) << "the sheet is not on screen";
    const Image lit = startPaused("many-lights-298-sheet", {folder.file("sheet.obj")});
    EXPECT_GE(brighterShare(lit, unlit), 0.5) << "see " << artefactPath("many-lights-298-sheet.png");
}

TEST_F(ManyLights, MoveUntilSpaceAndAgainAfterIt) {
    app = startApp(allLights);
    ASSERT_TRUE(app);
    // The window takes the focus once it shows; the first frames are slow
    // to come (the shaders compile on first use).
    const Image first = app->waitFor("many-lights-moving-0", [](const Image& p) { return !blank(p); }, 120);
    const auto differOnTheModel = [&](const Image& a, const Image& b) {
        return shareOfModel(first, [&](int x, int y) { return channelError(a.at(x, y), b.at(x, y)) > 8; });
    };
    const Image a = app->shot("many-lights-moving-a");
    sleepFor(0.5);
    const Image b = app->shot("many-lights-moving-b");
    EXPECT_GT(differOnTheModel(a, b), 0.01) << "half a second apart";

    app->tap({"space"});
    sleepFor(1.0);
    app->steadyFrame("many-lights-paused", 240);
    const Image c = app->shot("many-lights-paused-c");
    sleepFor(0.5);
    const Image d = app->shot("many-lights-paused-d");
    EXPECT_EQ(c.rgba, d.rgba) << "paused, half a second apart";

    app->tap({"space"});
    const Image resumed = app->waitFor("many-lights-resumed", [&](const Image& p) { return differOnTheModel(p, d) > 0.01; });
    EXPECT_GT(differOnTheModel(resumed, d), 0.01) << "moving again";
}

// The markers start hidden; B shows the bulbs and hides them again, R the
// range spheres.
TEST_F(ManyLights, StartWithoutMarkersWhichBAndRShow) {
    const Image plain = startPaused("many-lights-no-markers");
    ASSERT_FALSE(blank(plain));
    app->tap({"b"});
    const Image bulbs = app->waitFor("many-lights-bulbs", [&](const Image& p) { return difference(p, plain) > 0.02; });
    EXPECT_GT(difference(bulbs, plain), 0.02) << "B shows the bulbs";
    app->tap({"b"});
    const Image hidden = app->waitFor("many-lights-bulbs-hidden", [&](const Image& p) { return p.rgba == plain.rgba; });
    EXPECT_EQ(hidden.rgba, plain.rgba) << "B again hides them";
    app->tap({"r"});
    const Image spheres = app->waitFor("many-lights-spheres", [&](const Image& p) { return difference(p, plain) > 0.2; });
    EXPECT_GT(difference(spheres, plain), 0.2) << "R shows the range spheres, over much of the window";
}

// B hides the demo's two bulbs as R hides their spheres: with both, the
// window shows the lighting pass alone, which is the golden picture of the
// demo in full.
TEST(Markers, BAndRLeaveTheDemosLightingPassAlone) {
    const std::unique_ptr<RunningApp> app = startApp();
    ASSERT_TRUE(app);
    const Image marked = app->steadyFrame("markers-shown");
    app->tap({"b"});
    const Image noBulbs = app->waitFor("markers-no-bulbs", [&](const Image& p) { return difference(p, marked) > 0.0005; });
    EXPECT_GT(difference(noBulbs, marked), 0.0005) << "the two bulbs went";
    app->tap({"r"});
    const Image unmarked = app->waitFor("markers-none", [&](const Image& p) { return difference(p, noBulbs) > 0.01; });
    expectMatchesGolden("demo", unmarked);
    expectCleanEnd(app->close(120));
}

} // namespace
