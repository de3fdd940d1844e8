// The real program given a glTF or GLB model: whatever its name, a broken
// one ends it with one line and status 1 as a broken OBJ does, and a good
// one is drawn framed, with one line for the primitives it skipped.

#include "Process.h"
#include "Screen.h"
#include "TestPaths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

const std::string exe = DEFERRED_EXE;

// A triangle facing the camera, with a points primitive over the same
// positions; its buffer as a data URI.
std::string triangleGltf(const std::string& extra = "") {
    const float xyz[9] = {-1, -1, 0, 1, -1, 0, 0, 1, 0};
    std::string bytes(reinterpret_cast<const char*>(xyz), sizeof xyz);
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string b64;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const unsigned v = unsigned(std::uint8_t(bytes[i])) << 16 | unsigned(std::uint8_t(bytes[i + 1])) << 8 |
                           unsigned(std::uint8_t(bytes[i + 2]));
        for (int s = 18; s >= 0; s -= 6) b64 += digits[v >> s & 63];
    }
    return R"({"asset":{"version":"2.0"},)" + extra +
           R"("scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],
"meshes":[{"primitives":[{"attributes":{"POSITION":0}},{"attributes":{"POSITION":0},"mode":0}]}],
"accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"}],
"bufferViews":[{"buffer":0,"byteLength":36}],
"buffers":[{"byteLength":36,"uri":"data:application/octet-stream;base64,)" +
           b64 + R"("}]})";
}

struct BrokenModel {
    const char* name;
    const char* file; // written under this name
    std::string bytes;
    std::string message; // the part after "deferred: <path>: "
};

void PrintTo(const BrokenModel& c, std::ostream* os) { *os << c.name; }

class BrokenGltf : public ::testing::TestWithParam<BrokenModel> {};

TEST_P(BrokenGltf, EndsWithOneLineAndStatus1) {
    const BrokenModel& c = GetParam();
    const ScratchDir scratch("deferred-gltf-e2e");
    std::ofstream(scratch.file(c.file), std::ios::binary) << c.bytes;
    Process p(exe, {scratch.file(c.file)}, glEnvironment(), binaryPath(""));
    const ProcessResult r = p.wait(60);
    ASSERT_FALSE(r.timedOut) << "still running; stderr: " << r.err;
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, StartsWith("deferred: " + scratch.file(c.file) + ": "));
    EXPECT_THAT(r.err, HasSubstr(c.message));
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenGltf,
    ::testing::Values(
        BrokenModel{"MalformedJson", "scene.gltf", "{\"asset\": ", ""},
        // Named .obj, told apart by its contents.
        BrokenModel{"TruncatedGlbNamedObj", "scene.obj", std::string("glTF\2\0\0\0\xff\0\0\0", 12), ""},
        BrokenModel{"RequiredUnknownExtension", "scene.glb",
                    triangleGltf(R"("extensionsRequired":["KHR_draco_mesh_compression"],)"),
                    "requires the glTF extension KHR_draco_mesh_compression"}),
    [](const ::testing::TestParamInfo<BrokenModel>& info) { return std::string(info.param.name); });

TEST(GltfModel, IsDrawnAndItsSkippedPrimitivesAreOneLine) {
    const ScratchDir scratch("deferred-gltf-e2e-good");
    std::ofstream(scratch.file("triangle.gltf")) << triangleGltf();
    auto app = startApp({scratch.file("triangle.gltf")});
    ASSERT_TRUE(app);
    const Image frame = app->steadyFrame("gltf-triangle");
    EXPECT_GT(sceneExtent(frame).pixels, 1000) << "the lit triangle fills part of the window";
    const ProcessResult r = app->close(30);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "deferred: " + scratch.file("triangle.gltf") + ": skipped 1 primitive of points or lines\n");
}

} // namespace
