// The real program driven from the keyboard through XTest: the G-buffer
// views, flying, the start view again and Escape.

#include "Golden.h"
#include "Screen.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The lit demo's surfaces all have some green (the grey sun); what has none
// is background or the red and blue bulbs and spheres.
bool isGeometry(const Image& lit, int x, int y) { return lit.at(x, y)[1] > 8; }

struct ViewShares {
    double geometryChanged = 0;   // of the geometry pixels, the share that changed
    double backgroundChanged = 0; // of the others, the share that changed at all
};

ViewShares compareWithLit(const Image& lit, const Image& view) {
    int geometry = 0, geometryChanged = 0, background = 0, backgroundChanged = 0;
    for (int y = 0; y < lit.height; ++y)
        for (int x = 0; x < lit.width; ++x) {
            const int error = channelError(lit.at(x, y), view.at(x, y));
            if (isGeometry(lit, x, y)) {
                ++geometry;
                geometryChanged += error > 24;
            } else {
                ++background;
                backgroundChanged += error > 2;
            }
        }
    return {static_cast<double>(geometryChanged) / geometry, static_cast<double>(backgroundChanged) / background};
}

class Keys : public DemoWindowTest {
protected:
    Keys() : DemoWindowTest("keys-lit") {}
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DemoWindowTest::SetUp());
        ASSERT_GT(sceneExtent(lit).pixels, 800 * 600 / 5) << "the demo scene is not on screen";
    }
};

// Each view of a target replaces the lit surfaces and leaves the background,
// the bulbs and the spheres exactly as they were; the heat map of the lists
// covers the background too; Tab steps on and wraps round.
TEST_F(Keys, NumberKeysShowEachGBufferTargetOverTheSameBackground) {
    const char* const views[] = {"2", "3", "4", "5"};
    Image shown[4];
    for (int i = 0; i < 4; ++i) {
        const std::string name = std::string("keys-view-") + views[i];
        app->tap({views[i]});
        Image previous = i == 0 ? lit : shown[i - 1];
        shown[i] = app->waitFor(name, [&](const Image& p) { return difference(p, previous) > 0.05; });
        const ViewShares shares = compareWithLit(lit, shown[i]);
        EXPECT_GT(shares.geometryChanged, 0.5) << "view " << views[i] << ", see " << artefactPath(name + ".png");
        EXPECT_LT(shares.backgroundChanged, 0.002) << "view " << views[i];
    }
    app->tap({"6"});
    const Image heatMap = app->waitFor("keys-view-6", [&](const Image& p) { return difference(p, shown[3]) > 0.05; });
    EXPECT_GT(compareWithLit(lit, heatMap).backgroundChanged, 0.5) << "see " << artefactPath("keys-view-6.png");
    app->tap({"Tab"});
    const Image wrapped = app->waitFor("keys-tab-lit", [&](const Image& p) { return difference(p, lit) == 0; });
    EXPECT_EQ(difference(wrapped, lit), 0) << "Tab after the last view shows the lit picture";
    app->tap({"Tab"});
    const Image next = app->waitFor("keys-tab-position", [&](const Image& p) { return difference(p, shown[0]) == 0; });
    EXPECT_EQ(difference(next, shown[0]), 0) << "and then the position view";
    app->tap({"1"});
    const Image back = app->waitFor("keys-back-lit", [&](const Image& p) { return difference(p, lit) == 0; });
    EXPECT_EQ(difference(back, lit), 0);
}

// Held, W flies towards the blob, which grows on screen; released, the
// picture stands still; F brings back the first picture.
TEST_F(Keys, HoldingWFliesForwardAndFFliesBack) {
    const int before = sceneExtent(lit).pixels;
    app->hold("w", true);
    const Image nearer = app->waitFor("keys-w-held", [&](const Image& p) { return sceneExtent(p).pixels > before * 1.25; });
    app->hold("w", false);
    EXPECT_GT(sceneExtent(nearer).pixels, before * 1.25);
    const Image stopped = app->steadyFrame("keys-w-released");
    EXPECT_GE(sceneExtent(stopped).pixels, sceneExtent(nearer).pixels);
    app->tap({"f"});
    const Image back = app->waitFor("keys-f-start", [&](const Image& p) { return difference(p, lit) == 0; });
    EXPECT_EQ(difference(back, lit), 0);
}

TEST_F(Keys, EscapeClosesLikeTheCloseButton) {
    app->tap({"Escape"});
    expectCleanEnd(app->process.wait(60));
}

} // namespace
