// The real binary, started as a user starts it, from the build directory.

#include "Process.h"
#include "Screen.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

const std::string exe = DEFERRED_EXE;

TEST(Shell, WithoutADisplayGlfwInitFails) {
    // Both variables have to go: GLFW can connect through X11 or Wayland, so one left set could
    // let the init succeed.
    Process p(exe, {}, {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}}, binaryPath(""));
    const ProcessResult r = p.wait(20);
    EXPECT_EQ(r.out, "GLFW init error\n");
    // An exit status keeps only its low eight bits, so -1 is seen here as 255.
    EXPECT_EQ(r.status, 255);
}

TEST(Shell, WithoutA46ContextWindowCreationFails) {
    auto env = glEnvironment();
    env["MESA_GL_VERSION_OVERRIDE"] = std::nullopt;
    env["MESA_GLSL_VERSION_OVERRIDE"] = std::nullopt;
    Process p(exe, {}, env, binaryPath(""));
    const ProcessResult r = p.wait(20);
    // Still running after 20 seconds means the window was created, so there is no failure to
    // check.
    if (r.timedOut)
        GTEST_SKIP() << "this driver grants GL 4.6 without the override";
    EXPECT_EQ(r.out, "GLFW create window error\n");
    EXPECT_EQ(r.status, 255);
}

TEST(Shell, CloseRequestEndsTheProgramCleanly) {
    const std::unique_ptr<RunningApp> app = startApp();
    ASSERT_TRUE(app);
    expectCleanEnd(app->close(30));
}

} // namespace
