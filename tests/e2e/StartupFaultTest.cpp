// The real program started from a scratch tree laid out like the build
// directory beside resources/, with one thing broken in it. A scene that
// cannot be imported ends the program with one line on standard error and
// status 1, never a signal; broken shaders print their logs and the program
// runs on until it is closed; a driver that cannot make the G-buffer ends it
// with one line on standard output and status 255.

#include "HiddenContext.h"
#include "Process.h"
#include "Screen.h"
#include "TestPaths.h"

#include <epoxy/gl.h>
#include <GLFW/glfw3.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

const std::string exe = DEFERRED_EXE;

// root/run holds a copy of the build's shaders/ and is the working
// directory; root/resources is a copy of the checkout's.
class ScratchTree {
public:
    ScratchTree() {
        fs::create_directories(root / "run");
        fs::copy(binaryPath("shaders"), root / "run/shaders", fs::copy_options::recursive);
        fs::copy(sourcePath("resources"), root / "resources", fs::copy_options::recursive);
    }

    fs::path models() const { return root / "resources/models"; }
    fs::path shaders() const { return root / "run/shaders"; }
    std::string run() const { return (root / "run").string(); }

private:
    const ScratchDir scratch{"deferred-startup"};
    const fs::path& root = scratch.path;
};

struct FaultCase {
    const char* name;
    std::function<void(const ScratchTree&)> breakIt;
    const char* message; // the whole of standard error, one line
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class BrokenScene : public ::testing::TestWithParam<FaultCase> {};

TEST_P(BrokenScene, EndsWithItsMessageAndStatus1) {
    const FaultCase& c = GetParam();
    ScratchTree tree;
    c.breakIt(tree);
    Process p(exe, {}, glEnvironment(), tree.run());
    const ProcessResult r = p.wait(60);
    ASSERT_FALSE(r.timedOut) << "still running; stderr: " << r.err;
    EXPECT_EQ(r.status, 1) << "-1 is a signal, such as the abort of an uncaught exception";
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(r.out, "") << "the shaders are intact, so they log nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenScene,
    ::testing::Values(
        FaultCase{"DemoSceneMissing", [](const ScratchTree& t) { fs::remove(t.models() / "blob.obj"); },
                  "deferred: Cannot open file [../resources/models/blob.obj]\n"},
        FaultCase{"DemoSceneRefersPastItsPositions",
                  [](const ScratchTree& t) {
                      std::ofstream(t.models() / "blob.obj") << "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n";
                  },
                  "deferred: ../resources/models/blob.obj: face 1 of shape 1 uses position 9 of 3\n"},
        FaultCase{"DemoSceneIsADirectory",
                  [](const ScratchTree& t) {
                      fs::remove(t.models() / "blob.obj");
                      fs::create_directories(t.models() / "blob.obj");
                  },
                  "deferred: ../resources/models/blob.obj: is a directory, not an OBJ file\n"},
        FaultCase{"BulbMissing", [](const ScratchTree& t) { fs::remove(t.models() / "bulb.obj"); },
                  "deferred: Cannot open file [../resources/models/bulb.obj]\n"}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// One stage that does not compile and one whose file is missing: the logs go
// to standard output, the window still opens and the close request still
// ends the program normally.
TEST(BrokenShaders, PrintTheirLogsAndTheProgramRunsOn) {
    ScratchTree tree;
    std::ofstream(tree.shaders() / "gshader.frag") << "#version 460 core\nvoid main() { this is not GLSL; }\n";
    fs::remove(tree.shaders() / "bulb.frag");

    const std::unique_ptr<RunningApp> app = startApp({}, tree.run());
    ASSERT_TRUE(app);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_TRUE(app->process.running()) << "the program stopped on its own";
    const ProcessResult r = app->close(60);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0);
    EXPECT_THAT(r.out, HasSubstr("error")) << "the compiler's log is printed";
    EXPECT_EQ(r.err, "");
}

// The driver below is planted through Mesa's own switch, which another
// driver ignores: there the program would run as usual.
bool mesaDriver() {
    static const bool mesa = [] {
        GLFWwindow* probe = openHiddenContext("driver probe", 1);
        const bool isMesa = std::strstr(reinterpret_cast<const char*>(glGetString(GL_VERSION)), "Mesa") != nullptr;
        glfwDestroyWindow(probe);
        return isMesa;
    }();
    return mesa;
}

// Mesa without its float texture formats, as a driver lacking float render
// targets: the G-buffer's three float targets get no storage.
std::map<std::string, std::optional<std::string>> driverWithoutFloatTargets() {
    auto env = glEnvironment();
    env["MESA_EXTENSION_OVERRIDE"] = "-GL_ARB_texture_float";
    return env;
}

const std::string incompleteGBuffer = "G-buffer incomplete (GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT): the driver cannot "
                                      "make position RGBA32F, normal RGB16F, diffuse RGBA16F at 800x600\n";

TEST(IncompleteGBuffer, IsOneLineOnStandardOutputAndStatus255) {
    if (!mesaDriver())
        GTEST_SKIP() << "the planted driver needs Mesa";
    Process p(exe, {}, driverWithoutFloatTargets(), binaryPath(""));
    const ProcessResult r = p.wait(60);
    ASSERT_FALSE(r.timedOut) << "the program ran on with a G-buffer it cannot draw into";
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, incompleteGBuffer);
    EXPECT_EQ(r.err, "") << "without --gl-debug the driver's messages are not asked for";
}

// What a user on another driver sends: the driver's own account, one line a
// message, on standard error before the program's line.
TEST(IncompleteGBuffer, WithGlDebugTheDriversMessagesGoToStandardError) {
    if (!mesaDriver())
        GTEST_SKIP() << "the planted driver needs Mesa";
    Process p(exe, {"--gl-debug"}, driverWithoutFloatTargets(), binaryPath(""));
    const ProcessResult r = p.wait(60);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, incompleteGBuffer);
    EXPECT_THAT(r.err, HasSubstr("GL api error high 1: GL_INVALID_VALUE in glTexImage2D(internalFormat=GL_RGBA32F)\n"));
    std::istringstream lines(r.err);
    for (std::string line; std::getline(lines, line);)
        EXPECT_EQ(line.rfind("GL ", 0), 0u) << "every line is one message: " << line;
}

} // namespace
