// The real program's panel and pictures, driven through XTest: F1 shows and
// hides the panel, its range-sphere switch is clicked, and F12 saves the
// window's picture without the panel.

#include "Golden.h"
#include "Panel.h"
#include "Screen.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Below the panel's last row wherever its height settles: it holds about
// twenty-five rows of some 20 pixels.
constexpr int panelBottom = 590;
// The range-sphere switch in the panel's first layout, from its top left
// (Dear ImGui's default style and font, as the panel draws them).
constexpr int sphereSwitchX = 17;
constexpr int sphereSwitchY = 307;

// Rows count from the bottom in an Image, from the top in the window.
bool inPanelRegion(int x, int y, int height) {
    const int fromTop = height - 1 - y;
    return x >= static_cast<int>(Panel::startLeft) && x < static_cast<int>(Panel::startLeft + Panel::startWidth) &&
           fromTop >= static_cast<int>(Panel::startTop) && fromTop < panelBottom;
}

struct Changes {
    int inside = 0;
    int outside = 0;
};

Changes changedPixels(const Image& a, const Image& b) {
    Changes changes;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (channelError(a.at(x, y), b.at(x, y)) != 0)
                ++(inPanelRegion(x, y, a.height) ? changes.inside : changes.outside);
    return changes;
}

// Pure red and blue: the demo's bulbs and range spheres.
int lightColoured(const Image& picture) {
    int count = 0;
    for (std::size_t i = 0; i < picture.rgba.size(); i += 4) {
        const std::uint8_t r = picture.rgba[i], g = picture.rgba[i + 1], b = picture.rgba[i + 2];
        count += g == 0 && ((r > 128 && b == 0) || (b > 128 && r == 0));
    }
    return count;
}

class PanelWindow : public DemoWindowTest {
protected:
    PanelWindow() : DemoWindowTest("panel-lit") {}
    Image showPanel(const std::string& name) {
        app->tap({"F1"});
        return app->waitFor(name, [&](const Image& p) { return changedPixels(lit, p).inside > 20000; });
    }
};

TEST_F(PanelWindow, F1ShowsItInItsRegionOnlyAndF1AgainGivesBackThePictureByteForByte) {
    const Image shown = showPanel("panel-shown");
    const Changes changes = changedPixels(lit, shown);
    EXPECT_GT(changes.inside, 20000) << "see " << artefactPath("panel-shown.png");
    EXPECT_EQ(changes.outside, 0) << "the panel changed pixels outside its region";

    app->tap({"F1"});
    const Image hidden = app->waitFor("panel-hidden", [&](const Image& p) { return p.rgba == lit.rgba; });
    EXPECT_TRUE(hidden.rgba == lit.rgba) << "see " << artefactPath("panel-hidden.png");
}

TEST_F(PanelWindow, ClickingTheRangeSphereSwitchHidesTheSpheres) {
    const int withSpheres = lightColoured(lit);
    ASSERT_GT(withSpheres, 2000) << "the demo's spheres are not on screen";
    const Image shown = showPanel("panel-before-click");
    xwin::click(app->display, app->window, static_cast<int>(Panel::startLeft) + sphereSwitchX,
                static_cast<int>(Panel::startTop) + sphereSwitchY);
    const Image clicked = app->waitFor("panel-spheres-off", [&](const Image& p) {
        return lightColoured(p) < withSpheres / 2;
    });
    EXPECT_LT(lightColoured(clicked), withSpheres / 2) << "see " << artefactPath("panel-spheres-off.png");

    // The bulbs stay, and R brings the spheres back as they were.
    app->tap({"F1"});
    const Image bulbsOnly = app->waitFor("panel-bulbs-only", [&](const Image& p) { return changedPixels(clicked, p).inside > 20000; });
    EXPECT_GT(lightColoured(bulbsOnly), 50) << "the bulbs went with the spheres";
    app->tap({"r"});
    const Image back = app->waitFor("panel-spheres-back", [&](const Image& p) { return p.rgba == lit.rgba; });
    EXPECT_TRUE(back.rgba == lit.rgba) << "the camera moved, or the switch was not the spheres'";
}

std::set<fs::path> stampedPictures() {
    std::set<fs::path> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(binaryPath("")))
        if (entry.path().filename().string().rfind("deferred-", 0) == 0 && entry.path().extension() == ".png")
            found.insert(entry.path());
    return found;
}

// The one picture F12 adds to the working directory, waited for; empty if
// none came.
fs::path awaitNewPicture(const std::set<fs::path>& before) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        for (const fs::path& path : stampedPictures())
            if (before.count(path) == 0)
                return path;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return {};
}

TEST_F(PanelWindow, F12SavesTheWindowsPictureWithoutThePanelAndPrintsWhere) {
    const std::set<fs::path> before = stampedPictures();
    app->tap({"F12"});
    const fs::path plain = awaitNewPicture(before);
    ASSERT_FALSE(plain.empty()) << "no deferred-*.png appeared in " << binaryPath("");
    EXPECT_TRUE(loadPng(plain.string()).rgba == lit.rgba) << plain << " differs from the window";

    showPanel("panel-for-f12");
    const std::set<fs::path> beforeSecond = stampedPictures();
    app->tap({"F12"});
    const fs::path underPanel = awaitNewPicture(beforeSecond);
    ASSERT_FALSE(underPanel.empty());
    EXPECT_TRUE(loadPng(underPanel.string()).rgba == lit.rgba) << underPanel << " shows the panel";

    const ProcessResult r = app->close(60);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, plain.string() + "\n" + underPanel.string() + "\n");
    fs::remove(plain);
    fs::remove(underPanel);
}

} // namespace
