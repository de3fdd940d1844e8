// The real binary, started as a user starts it, from the build directory.

#include "Process.h"
#include "TestPaths.h"
#include "XWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

const std::string exe = DEFERRED_EXE;

TEST(Shell, WithoutADisplayGlfwInitFails) {
    Process p(exe, {}, {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}}, binaryPath(""));
    const ProcessResult r = p.wait(20);
    EXPECT_EQ(r.out, "GLFW init error\n");
    EXPECT_EQ(r.status, 255);
}

TEST(Shell, WithoutA46ContextWindowCreationFails) {
    auto env = glEnvironment();
    env["MESA_GL_VERSION_OVERRIDE"] = std::nullopt;
    env["MESA_GLSL_VERSION_OVERRIDE"] = std::nullopt;
    Process p(exe, {}, env, binaryPath(""));
    const ProcessResult r = p.wait(20);
    if (r.timedOut)
        GTEST_SKIP() << "this driver grants GL 4.6 without the override";
    EXPECT_EQ(r.out, "GLFW create window error\n");
    EXPECT_EQ(r.status, 255);
}

TEST(Shell, CloseRequestEndsTheProgramCleanly) {
    xwin::Display* display = xwin::openDisplay();
    ASSERT_NE(display, nullptr) << "needs an X display (run under xvfb-run)";
    Process p(exe, {}, glEnvironment(), binaryPath(""));
    const xwin::Window window = xwin::waitForWindow(display, "deferred", 30);
    ASSERT_NE(window, 0u) << "no window appeared";
    xwin::requestClose(display, window);
    const ProcessResult r = p.wait(30);
    xwin::closeDisplay(display);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "") << "nothing but start-up failures and shader logs goes to standard output";
    EXPECT_EQ(r.err, "");
}

} // namespace
