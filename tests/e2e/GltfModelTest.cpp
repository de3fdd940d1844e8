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
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

const std::string exe = DEFERRED_EXE;

// A triangle facing the camera, with a points primitive over the same
// positions (or only that one); its buffer as a data URI.
std::string triangleGltf(const std::string& extra = "", bool withTriangles = true) {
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
           R"("scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],"meshes":[{"primitives":[)" +
           (withTriangles ? R"({"attributes":{"POSITION":0},"material":0},)" : "") +
           R"({"attributes":{"POSITION":0},"mode":0}]}],"materials":[{"pbrMetallicRoughness":{"baseColorTexture":{"index":0}}}],
"textures":[{"source":0}],"images":[{"uri":"absent.png"}],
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
    EXPECT_EQ(r.err, "deferred: " + scratch.file("triangle.gltf") + ": skipped 1 primitive of points or lines\n" +
                         "deferred: " + scratch.file("absent.png") + ": the texture cannot be read or decoded; drawn white\n");
}

// What a user would want to know, one line each, and the import goes on
// where it can: the whole of standard error and the status, for a run that
// writes its first picture.
struct MessageCase {
    const char* name;
    const char* file; // written under this name
    std::string bytes;
    std::vector<std::string> lines; // each after "deferred: <path>: "
    int status;
};

void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }

class Messages : public ::testing::TestWithParam<MessageCase> {};

TEST_P(Messages, AreTheirExactLinesWithTheirStatus) {
    const MessageCase& c = GetParam();
    const ScratchDir scratch("deferred-messages");
    std::ofstream(scratch.file(c.file), std::ios::binary) << c.bytes;
    Process p(exe, {"--screenshot", scratch.file("shot.png"), scratch.file(c.file)}, glEnvironment(), binaryPath(""));
    const ProcessResult r = p.wait(60);
    ASSERT_FALSE(r.timedOut) << "still running; stderr: " << r.err;
    std::string expected;
    for (const std::string& line : c.lines)
        expected += "deferred: " + (line.rfind("absent.png", 0) == 0 ? scratch.file("") : scratch.file(c.file) + ": ") +
                    line + "\n";
    EXPECT_EQ(r.err, expected);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(std::filesystem::exists(scratch.file("shot.png")), c.status == 0);
}

const std::string noTriangles = "no triangles to draw";
const std::string skippedPoints = "skipped 1 primitive of points or lines";
const std::string absentTexture = "absent.png: the texture cannot be read or decoded; drawn white";

INSTANTIATE_TEST_SUITE_P(
    Cases, Messages,
    ::testing::Values(
        MessageCase{"EmptyGltf", "empty.gltf", "", {noTriangles}, 1},
        MessageCase{"OnlyPointsGltf", "points.gltf", triangleGltf("", false), {skippedPoints, noTriangles}, 1},
        MessageCase{"OnlyLinesAndPointsObj", "lines.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nl 1 2 3\np 1\n", {noTriangles}, 1},
        MessageCase{"UnreadableTexture", "textured.gltf", triangleGltf(), {skippedPoints, absentTexture}, 0},
        MessageCase{"UnsupportedOptionalExtensions", "extended.gltf",
                    triangleGltf(R"("extensionsUsed":["KHR_materials_clearcoat","EXT_unknown","KHR_materials_clearcoat"],)"),
                    {"uses the glTF extension KHR_materials_clearcoat, which this importer does not support; drawn without it",
                     "uses the glTF extension EXT_unknown, which this importer does not support; drawn without it",
                     skippedPoints, absentTexture},
                    0}),
    [](const ::testing::TestParamInfo<MessageCase>& info) { return std::string(info.param.name); });

} // namespace
