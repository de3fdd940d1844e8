// The real program as a person uses it: started from the build directory,
// looked at, turned with the mouse, resized and closed, all through X11.

#include "Screen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

void settle(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// The window once what was done to it has had `seconds` to show.
Image settledShot(RunningApp& app, double seconds, const std::string& name) {
    settle(seconds);
    return app.shot(name);
}

// Holds when the picture is width by height, and says its size when not.
::testing::AssertionResult isSized(const Image& picture, int width, int height) {
    if (picture.width == width && picture.height == height)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << picture.width << "x" << picture.height << ", not " << width << "x" << height;
}

TEST(App, LooksTurnsResizesAndCloses) {
    const std::unique_ptr<RunningApp> app = startApp();
    ASSERT_TRUE(app);
    xwin::Display* const display = app->display;
    const xwin::Window window = app->window;
    // The first motion event only sets the reference position.
    xwin::movePointer(display, window, 400, 300);
    const Image start = settledShot(*app, 3, "app-start");
    ASSERT_TRUE(isSized(start, 800, 600));
    const Extent startBlob = sceneExtent(start);
    EXPECT_GT(startBlob.pixels, 800 * 600 / 5);

    xwin::movePointer(display, window, 470, 300);
    const Image turned = settledShot(*app, 1.5, "app-turned");
    EXPECT_GT(difference(start, turned), 0.05);
    EXPECT_LT(sceneExtent(turned).meanX, startBlob.meanX) << "turning right moves the scene left";

    // A wide window shows the whole scene: same vertical extent, centred.
    xwin::movePointer(display, window, 400, 300); // turn back
    settle(0.5);
    xwin::resize(display, window, 640, 360);
    const Image resized = settledShot(*app, 2, "app-resized");
    ASSERT_TRUE(isSized(resized, 640, 360));
    const Extent wide = sceneExtent(resized);
    EXPECT_NEAR((wide.bottom - wide.top) / 360.0, (startBlob.bottom - startBlob.top) / 600.0, 0.05);
    EXPECT_NEAR(wide.meanX / 640.0, startBlob.meanX / 800.0, 0.05);

    const ProcessResult r = app->close(30);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "") << "no shader log, no message";
}

} // namespace
