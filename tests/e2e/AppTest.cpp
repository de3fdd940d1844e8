// The real program as a person uses it: started from the build directory,
// looked at, turned with the mouse, resized and closed, all through X11.

#include "Process.h"
#include "TestPaths.h"
#include "XWindow.h"

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace {

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
};

Picture load(const std::string& path) {
    Picture p;
    int channels = 0;
    unsigned char* data = stbi_load(path.c_str(), &p.width, &p.height, &channels, 3);
    if (data != nullptr) {
        p.rgb.assign(data, data + static_cast<std::size_t>(p.width) * p.height * 3);
        stbi_image_free(data);
    }
    return p;
}

// The blob's surface has some green from the grey sun; bulbs and range
// spheres are drawn in pure red or blue.
struct Extent {
    int pixels = 0, top = -1, bottom = -1;
    double meanX = 0;
};

Extent blobExtent(const Picture& p) {
    Extent e;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (p.rgb[(static_cast<std::size_t>(y) * p.width + x) * 3 + 1] > 8) {
                ++e.pixels;
                e.meanX += x;
                if (e.top < 0)
                    e.top = y;
                e.bottom = y;
            }
    if (e.pixels)
        e.meanX /= e.pixels;
    return e;
}

double difference(const Picture& a, const Picture& b) {
    if (a.rgb.size() != b.rgb.size())
        return 1;
    std::size_t changed = 0;
    for (std::size_t i = 0; i < a.rgb.size(); i += 3)
        changed += std::abs(a.rgb[i] - b.rgb[i]) + std::abs(a.rgb[i + 1] - b.rgb[i + 1]) +
                       std::abs(a.rgb[i + 2] - b.rgb[i + 2]) > 30;
    return static_cast<double>(changed) / (a.rgb.size() / 3);
}

void settle(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

TEST(App, LooksTurnsResizesAndCloses) {
    std::unique_ptr<xwin::Display, void (*)(xwin::Display*)> display(xwin::openDisplay(), xwin::closeDisplay);
    ASSERT_NE(display, nullptr) << "needs an X display (run under xvfb-run)";
    // Keep the pointer off the window-to-be (placed at the screen's top left),
    // so that its first motion event comes from us.
    xwin::movePointerOnScreen(display.get(), 1020, 760);
    Process app(DEFERRED_EXE, {}, glEnvironment(), binaryPath(""));
    const xwin::Window window = xwin::waitForWindow(display.get(), "deferred", 30);
    ASSERT_NE(window, 0u) << "no window appeared";
    // The first motion event only sets the reference position.
    xwin::movePointer(display.get(), window, 400, 300);
    settle(3);

    const std::string first = binaryPath("artefacts/app-start.png");
    std::system(("mkdir -p " + binaryPath("artefacts")).c_str());
    ASSERT_TRUE(xwin::screenshot(display.get(), window, first));
    const Picture start = load(first);
    ASSERT_EQ(start.width, 800);
    ASSERT_EQ(start.height, 600);
    const Extent startBlob = blobExtent(start);
    EXPECT_GT(startBlob.pixels, 800 * 600 / 5);

    xwin::movePointer(display.get(), window, 470, 300);
    settle(1.5);
    const std::string second = binaryPath("artefacts/app-turned.png");
    ASSERT_TRUE(xwin::screenshot(display.get(), window, second));
    const Picture turned = load(second);
    EXPECT_GT(difference(start, turned), 0.05);
    EXPECT_LT(blobExtent(turned).meanX, startBlob.meanX) << "turning right moves the scene left";

    // A wide window shows the whole scene: same vertical extent, centred.
    xwin::movePointer(display.get(), window, 400, 300); // turn back
    settle(0.5);
    xwin::resize(display.get(), window, 640, 360);
    settle(2);
    const std::string third = binaryPath("artefacts/app-resized.png");
    ASSERT_TRUE(xwin::screenshot(display.get(), window, third));
    const Picture resized = load(third);
    ASSERT_EQ(resized.width, 640);
    ASSERT_EQ(resized.height, 360);
    const Extent wide = blobExtent(resized);
    const Extent back = blobExtent(load(first));
    EXPECT_NEAR((wide.bottom - wide.top) / 360.0, (back.bottom - back.top) / 600.0, 0.05);
    EXPECT_NEAR(wide.meanX / 640.0, back.meanX / 800.0, 0.05);

    xwin::requestClose(display.get(), window);
    const ProcessResult r = app.wait(30);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "") << "no shader log, no message";
}

} // namespace
