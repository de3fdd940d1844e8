// The real program's command line: argument errors, help, a model of one's
// own framed whatever its unit, its textures, and the picture without
// arguments.

#include "Golden.h"
#include "Screen.h"
#include "TestPaths.h"

#include <glm/glm.hpp>
#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runs the built program as a child process with chosen arguments and judges it from outside, by
// exit status, the exact text on both output streams and the pictures it draws. Runs that should
// end by themselves go through a plain Process with a time limit: argument errors and help without
// a display, model, screenshot and statistics runs with one. Tests that need a live window start a
// RunningApp, take a steady frame and then close it, since status and messages are known only
// after the end. Input models, textures and environments are written to scratch folders before the
// program starts.
const std::string usage =
    "usage: deferred [--lights N] [--demo-lights] [--frames N [--stats]] [--screenshot FILE.png] [--gl-debug] "
    "[--environment FILE.hdr] [--show-environment] [--shading phong|pbr] [--tone-map none|neutral|aces] "
    "[MODEL.obj | MODEL.gltf | MODEL.glb]\n";

// Without a display GLFW cannot start: a program that got as far as
// glfwInit would say "GLFW init error" on standard output and end with 255.
ProcessResult runWithoutDisplay(const std::vector<std::string>& args) {
    // The environment of the ordinary runs, less both display variables, so neither X11 nor
    // Wayland can be reached even when the tests themselves run under a display.
    auto env = glEnvironment();
    env["DISPLAY"] = std::nullopt;
    env["WAYLAND_DISPLAY"] = std::nullopt;
    Process p(DEFERRED_EXE, args, env, binaryPath(""));
    // Twenty seconds is ample for a program that should stop at its arguments; callers look at
    // timedOut to tell a hang from a wrong status.
    return p.wait(20);
}

// One command line and the complaint it must produce. The message is kept without its newline,
// which the test adds before the usage text.
struct ArgumentCase {
    const char* name;
    std::vector<std::string> args;
    const char* message; // the first line of standard error
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ArgumentCase. Failures then show the case's name instead of the struct's raw bytes.
void PrintTo(const ArgumentCase& c, std::ostream* os) { *os << c.name; }

// Holds no state; it only ties the parameter type to the suite name used by TEST_P and the
// instantiation below.
class ArgumentError : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(ArgumentError, IsOneLineAndTheUsageOnStandardErrorWithStatus2BeforeAnyWindow) {
    const ArgumentCase& c = GetParam();
    const ProcessResult r = runWithoutDisplay(c.args);
    ASSERT_FALSE(r.timedOut);
    // Status 2 is kept for a wrong command line; a model or environment that cannot be read, or a
    // picture that cannot be written, ends with 1.
    EXPECT_EQ(r.status, 2);
    // Compared whole, so a second complaint, a missing newline or a changed option in the usage
    // text fails every case.
    EXPECT_EQ(r.err, std::string(c.message) + "\n" + usage);
    EXPECT_EQ(r.out, "") << "GLFW was started";
}

// Each case's name becomes part of a test name, so it must be unique and made of letters and
// digits. The number cases sit next to the limits: 4095 is the first count of lights refused after
// 4094, and 0 the first count of frames refused below 1. Options with values appear both as two
// arguments and joined by an equals sign.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArgumentError,
    ::testing::Values(
        ArgumentCase{"UnknownOption", {"--wireframe"}, "deferred: unknown option '--wireframe'"},
        ArgumentCase{"UnknownShortOption", {"-v"}, "deferred: unknown option '-v'"},
        ArgumentCase{"LightsWithoutValue", {"--lights"}, "deferred: --lights needs a number"},
        ArgumentCase{"LightsNotANumber", {"--lights", "lots"}, "deferred: --lights takes a whole number from 0 to 4094, not 'lots'"},
        ArgumentCase{"LightsNegative", {"--lights", "-3"}, "deferred: --lights takes a whole number from 0 to 4094, not '-3'"},
        ArgumentCase{"LightsPastTheFreeSlots", {"--lights", "4095"},
                     "deferred: --lights takes a whole number from 0 to 4094, not '4095'"},
        ArgumentCase{"LightsJoinedPastThePool", {"--lights=4096"},
                     "deferred: --lights takes a whole number from 0 to 4094, not '4096'"},
        ArgumentCase{"LightsTwice", {"--lights", "1", "--lights", "2"}, "deferred: --lights is given twice"},
        ArgumentCase{"TwoModels", {"a.obj", "b.obj"}, "deferred: one model at a time, not both 'a.obj' and 'b.obj'"},
        ArgumentCase{"EmptyModelPath", {""}, "deferred: the model's path is empty"},
        ArgumentCase{"FramesWithoutValue", {"--frames"}, "deferred: --frames needs a number"},
        ArgumentCase{"FramesZero", {"--frames", "0"}, "deferred: --frames takes a whole number from 1 to 999999999, not '0'"},
        ArgumentCase{"FramesNotANumber", {"--frames", "all"},
                     "deferred: --frames takes a whole number from 1 to 999999999, not 'all'"},
        ArgumentCase{"FramesTwice", {"--frames=1", "--frames", "2"}, "deferred: --frames is given twice"},
        ArgumentCase{"StatsWithoutFrames", {"--stats"}, "deferred: --stats needs --frames N"},
        ArgumentCase{"ScreenshotWithoutValue", {"--screenshot"}, "deferred: --screenshot needs a file name"},
        ArgumentCase{"ScreenshotNotPng", {"--screenshot", "shot.bmp"},
                     "deferred: --screenshot writes a PNG file, its name ending in .png, not 'shot.bmp'"},
        ArgumentCase{"ScreenshotEmpty", {"--screenshot="},
                     "deferred: --screenshot writes a PNG file, its name ending in .png, not ''"},
        ArgumentCase{"ScreenshotTwice", {"--screenshot", "a.png", "--screenshot=b.png"},
                     "deferred: --screenshot is given twice"},
        ArgumentCase{"ShadingWithoutValue", {"--shading"}, "deferred: --shading takes phong or pbr"},
        ArgumentCase{"ShadingUnknown", {"--shading", "toon"}, "deferred: --shading takes phong or pbr, not 'toon'"},
        ArgumentCase{"ToneMapWithoutValue", {"--tone-map"}, "deferred: --tone-map takes none, neutral or aces"},
        ArgumentCase{"ToneMapUnknown", {"--tone-map=reinhard"},
                     "deferred: --tone-map takes none, neutral or aces, not 'reinhard'"},
        ArgumentCase{"ToneMapTwice", {"--tone-map", "aces", "--tone-map", "none"}, "deferred: --tone-map is given twice"}),
    [](const ::testing::TestParamInfo<ArgumentCase>& info) { return std::string(info.param.name); });

TEST(Arguments, HelpGoesToStandardOutputWithStatus0BeforeAnyWindow) {
    for (const char* option : {"--help", "-h"}) {
        const ProcessResult r = runWithoutDisplay({option});
        EXPECT_EQ(r.status, 0) << option;
        // Searching backwards from position 0 can match only at the very start, so this asks that
        // the help begin with the usage text and lets more follow.
        EXPECT_EQ(r.out.rfind(usage, 0), 0u) << option << ": " << r.out;
        EXPECT_NE(r.out.find("--lights N"), std::string::npos);
        EXPECT_NE(r.out.find("--demo-lights"), std::string::npos);
        EXPECT_NE(r.out.find("F back to the starting view"), std::string::npos);
        EXPECT_NE(r.out.find("Escape"), std::string::npos);
        EXPECT_EQ(r.err, "");
    }
}

TEST(Arguments, AModelThatCannotBeImportedEndsWithStatus1) {
    xwin::Display* const display = testDisplay();
    ASSERT_NE(display, nullptr) << "needs an X display (run under xvfb-run)";
    Process p(DEFERRED_EXE, {"no/such/model.obj"}, glEnvironment(), binaryPath(""));
    const ProcessResult r = p.wait(60);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 1);
    // The path is repeated as it was given, relative and not resolved, and nothing may follow the
    // one line.
    EXPECT_EQ(r.err, "deferred: Cannot open file [no/such/model.obj]\n");
    EXPECT_EQ(r.out, "");
}

TEST(Arguments, AnEnvironmentThatCannotBeReadEndsWithStatus1NamingIt) {
    xwin::Display* const display = testDisplay();
    ASSERT_NE(display, nullptr) << "needs an X display (run under xvfb-run)";
    const ScratchDir dir("environment-argument");
    const std::string text = dir.file("sky.hdr");
    // The temporary stream is closed at the end of this statement, so the whole file is on disk
    // before the program reads it.
    std::ofstream(text) << "a sky, in words\n";
    const struct {
        std::string path;
        std::string why;
    } cases[] = {{dir.file("none.hdr"), "cannot be opened"}, {text, "is not a Radiance .hdr image"}};
    // The first path was never created and the second exists with the wrong contents, so opening
    // and recognising the file fail separately, each with its own reason.
    for (const auto& c : cases) {
        Process p(DEFERRED_EXE, {"--environment", c.path}, glEnvironment(), binaryPath(""));
        const ProcessResult r = p.wait(60);
        ASSERT_FALSE(r.timedOut);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "deferred: the environment '" + c.path + "' " + c.why + "\n");
        EXPECT_EQ(r.out, "");
    }
}

// ---- without arguments

bool near(const std::uint8_t* pixel, glm::vec3 colour, int tolerance) {
    // The colour runs from 0 to 1 and is scaled to bytes before comparing: 0.09 becomes 22.95,
    // rounded to 23, so a tolerance of 1 accepts 22 to 24. One channel too far off is enough to
    // refuse the pixel.
    for (int c = 0; c < 3; ++c)
        if (std::abs(int(pixel[c]) - int(std::lround(colour[c] * 255.0f))) > tolerance)
            return false;
    return true;
}

// The golden is the demo's lighting pass alone; the window adds the bulb
// pass: red and blue bulbs and spheres and the bulbs' bases, unlit colours.
bool drawnByTheBulbPass(const Image& frame, int x, int y) {
    const std::uint8_t* p = frame.at(x, y);
    return near(p, {1, 0, 0}, 1) || near(p, {0, 0, 1}, 1) || near(p, {0.1f, 0.09f, 0.07f}, 1);
}

TEST(FirstFrame, WithoutArgumentsIsTodaysDemoPicture) {
    const std::unique_ptr<RunningApp> app = startApp();
    ASSERT_TRUE(app);
    const Image frame = app->steadyFrame("first-frame");
    ASSERT_EQ(frame.width, 800);
    // The predicate points out the pixels that the golden cannot contain, judged by the colours in
    // the captured frame itself.
    expectMatchesGolden("demo", frame, [&](int x, int y) { return drawnByTheBulbPass(frame, x, y); });
    expectCleanEnd(app->close(120));
}

// ---- pictures and timings from the command line

ProcessResult runToTheEnd(const std::vector<std::string>& args) {
    // For runs whose arguments make the program end on its own; nothing here closes a window, so
    // without --frames or --screenshot it would wait out the two minutes.
    Process p(DEFERRED_EXE, args, glEnvironment(), binaryPath(""));
    return p.wait(120);
}

TEST(Screenshot, AloneWritesTheFirstFrameWhichIsTheDemoPictureAndEnds) {
    ASSERT_NE(testDisplay(), nullptr) << "needs an X display (run under xvfb-run)";
    const ScratchDir folder("deferred-screenshot");
    const ProcessResult r = runToTheEnd({"--screenshot", folder.file("demo.png")});
    ASSERT_FALSE(r.timedOut);
    expectCleanEnd(r);
    const Image picture = loadPng(folder.file("demo.png"));
    ASSERT_EQ(picture.width, 800);
    ASSERT_EQ(picture.height, 600);
    expectMatchesGolden("demo", picture, [&](int x, int y) { return drawnByTheBulbPass(picture, x, y); });
}

TEST(Screenshot, ToAPathThatCannotBeWrittenIsOneLineAndStatus1) {
    ASSERT_NE(testDisplay(), nullptr) << "needs an X display (run under xvfb-run)";
    const ScratchDir folder("deferred-screenshot");
    // None of the folders on the way exist, so the file cannot be created, whatever the user's
    // rights.
    const std::string path = folder.file("no/such/folder/shot.png");
    const ProcessResult r = runToTheEnd({"--frames", "2", "--screenshot", path});
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "deferred: cannot write the picture '" + path + "'\n");
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(path));
}

// A row of the stats table: its name, then four figures.
struct StatsRow {
    // No real time is negative, so -1 marks a figure that was not read.
    double gpuMedian = -1, gpuP95 = -1, cpuMedian = -1, cpuP95 = -1;
};

// Reads the table into rows by name. Names contain spaces and commas, as in "uploads, tile lists",
// so a line is split at its first digit rather than at blanks; a pass with a digit in its name
// would be cut short.
std::map<std::string, StatsRow> statsRows(const std::string& table) {
    std::map<std::string, StatsRow> rows;
    std::istringstream lines(table);
    std::string line;
    std::getline(lines, line); // the header
    while (std::getline(lines, line)) {
        const std::size_t figuresAt = line.find_first_of("0123456789");
        if (figuresAt == std::string::npos)
            continue;
        std::string name = line.substr(0, figuresAt);
        // Drops the padding between name and figures. For a name that is all blanks the search
        // gives npos, and npos + 1 wraps to 0, which empties the string.
        name.erase(name.find_last_not_of(' ') + 1);
        StatsRow row;
        std::istringstream figures(line.substr(figuresAt));
        // Only a line with four readable figures becomes a row. The closing line about lights per
        // tile is left out here: it yields 2.0, then the comma stops the reading.
        if (figures >> row.gpuMedian >> row.gpuP95 >> row.cpuMedian >> row.cpuP95)
            rows[name] = row;
    }
    return rows;
}

TEST(Stats, ThirtyFramesGiveARowPerPassWhoseGpuTimesAddUpToTheFrame) {
    ASSERT_NE(testDisplay(), nullptr) << "needs an X display (run under xvfb-run)";
    const ProcessResult r = runToTheEnd({"--frames", "30", "--stats"});
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.rfind("ms ", 0), std::string::npos) << "a header first:\n" << r.out;
    const std::map<std::string, StatsRow> rows = statsRows(r.out);
    // The demo's Blinn-Phong frames skip the tone mapping, which has no samples.
    const std::pair<const char*, bool> passes[] = {{"uploads, tile lists", true}, {"geometry", true},
                                                   {"lighting", true},            {"tone mapping", false},
                                                   {"depth copy", true},          {"markers", true}};
    // The six passes above and the row for the whole frame; a pass added to the program has to be
    // added to the list too.
    ASSERT_EQ(rows.size(), 7u) << r.out;
    double passSum = 0;
    for (const auto& [pass, works] : passes) {
        ASSERT_EQ(rows.count(pass), 1u) << "no row for " << pass << ":\n" << r.out;
        const StatsRow& row = rows.at(pass);
        // The uploads may take the GPU under the microsecond the table shows.
        EXPECT_GE(row.gpuMedian, 0) << pass;
        EXPECT_GE(row.gpuP95, row.gpuMedian) << pass;
        // The skipped pass still has its row, but its processor time may well be zero, so only
        // passes that do work must show some.
        if (works) {
            EXPECT_GT(row.cpuMedian, 0) << pass;
        }
        EXPECT_GE(row.cpuP95, row.cpuMedian) << pass;
        passSum += row.gpuMedian;
    }
    ASSERT_EQ(rows.count("frame"), 1u) << r.out;
    const StatsRow& frame = rows.at("frame");
    EXPECT_GT(frame.gpuMedian, 0);
    EXPECT_GE(frame.gpuP95, frame.gpuMedian);
    EXPECT_GE(frame.cpuP95, frame.cpuMedian);
    // Medians of the passes need not add up exactly to the median of the frames, and the figures
    // are rounded, hence the fifth of leeway: a frame of 10 ms accepts sums from 8 to 12.
    EXPECT_NEAR(passSum, frame.gpuMedian, 0.2 * frame.gpuMedian) << r.out;
    // Both demo lights' spheres hold the camera, so every tile lists both.
    const std::string lists = "lights listed per tile in the last frame: mean 2.0, largest 2\n";
    // Compares just the end of the output. The min keeps the start from wrapping below zero when
    // the output is shorter than the expected line, where substr would throw.
    EXPECT_EQ(r.out.substr(r.out.size() - std::min(r.out.size(), lists.size())), lists) << r.out;
}

TEST(Frames, AloneDrawsThemAndEndsQuietly) {
    ASSERT_NE(testDisplay(), nullptr) << "needs an X display (run under xvfb-run)";
    const ProcessResult r = runToTheEnd({"--frames", "3"});
    expectCleanEnd(r);
}

// ---- a model of one's own

// A lumpy ellipsoid 800 x 500 x 300 mm around (12 m, 3 m, -40 m), written in
// `unitsPerMetre` (1000: millimetres, 0.001: kilometres). No normals and no
// material: the importer's face normals and its default grey.
void writeEllipsoid(const std::string& path, double unitsPerMetre) {
    std::ofstream obj(path);
    // Gives 25 rows of 32 vertices, 800 in all, and 24 x 32 = 768 four-sided faces.
    const int rings = 24, segments = 32;
    const double pi = std::acos(-1.0);
    char line[160];
    // Both poles are included, so the rows run to 24. Each pole row is 32 vertices at practically
    // one point, which makes the faces touching it triangles in effect.
    for (int r = 0; r <= rings; ++r)
        for (int s = 0; s < segments; ++s) {
            const double theta = pi * r / rings, phi = 2 * pi * s / segments;
            // Swells and shrinks the radius by up to 5%. Five whole waves fit round the body, so
            // the surface meets itself without a step at the seam, and the term vanishes at the
            // poles.
            const double bump = 1.0 + 0.05 * std::sin(5 * phi) * std::sin(3 * theta);
            // Nine significant digits matter in the small unit: in kilometres the centre is at
            // 0.012 and the half width is only 0.0004, so a few fixed decimals would flatten the
            // shape.
            std::snprintf(line, sizeof line, "v %.9g %.9g %.9g\n",
                          (12.0 + 0.4 * bump * std::sin(theta) * std::cos(phi)) * unitsPerMetre,
                          (3.0 + 0.25 * bump * std::cos(theta)) * unitsPerMetre,
                          (-40.0 + 0.15 * bump * std::sin(theta) * std::sin(phi)) * unitsPerMetre);
            obj << line;
        }
    // OBJ counts vertices from 1, and the remainder joins the last column to the first: index(0,
    // 32) is 1 like index(0, 0), while index(1, 0) is 33.
    const auto index = [&](int r, int s) { return r * segments + (s % segments) + 1; };
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s)
            obj << "f " << index(r, s) << ' ' << index(r, s + 1) << ' ' << index(r + 1, s + 1) << ' ' << index(r + 1, s)
                << '\n'; // counter-clockwise seen from outside
}

// The steady frame of a run that ends with status 0, nothing on standard
// output and `messages` on standard error.
Image frameOf(const std::vector<std::string>& args, const std::string& name, const std::string& messages = "") {
    // Adds the picture's name to any failure below, as one test calls this several times.
    SCOPED_TRACE(name);
    const std::unique_ptr<RunningApp> app = startApp(args);
    // ASSERT cannot be used in a function that returns a value, so a failed start hands back an
    // empty picture.
    if (!app)
        return Image{};
    const Image frame = app->steadyFrame(name);
    // The program has ended before the picture is returned, so a caller may change or remove the
    // model's files between runs.
    const ProcessResult r = app->close(120);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, messages);
    return frame;
}

TEST(OwnModel, InMillimetresAndKilometresFillsTheSamePartOfTheWindow) {
    const ScratchDir folder("deferred-model");
    writeEllipsoid(folder.file("mm.obj"), 1000.0);
    writeEllipsoid(folder.file("km.obj"), 0.001);
    const Extent mm = sceneExtent(frameOf({folder.file("mm.obj")}, "own-model-mm"));
    const Extent km = sceneExtent(frameOf({folder.file("km.obj")}, "own-model-km"));
    // 800 mm across, its widest side, fits the window's width less 5% on
    // each side: about two thirds of the window's area.
    EXPECT_GT(mm.pixels, 800 * 600 / 2);
    // Together the bounds ask for 240000 to 360000 of the window's 480000 pixels; the kilometre
    // model is then held to within 2% of the millimetre one.
    EXPECT_LT(mm.pixels, 800 * 600 * 3 / 4);
    EXPECT_NEAR(km.pixels, mm.pixels, mm.pixels * 0.02);
    EXPECT_NEAR(km.bottom - km.top, mm.bottom - mm.top, 3);
    EXPECT_NEAR(mm.meanX, 400, 10) << "centred";
    EXPECT_NEAR(km.meanX, 400, 10) << "centred";
}

// The demo's blob and its MTL copied to a folder of their own: the textures
// are found with the demo's; a texture of the same name beside the model
// comes first; maps found nowhere fall back to white, each named once.
TEST(OwnModel, TexturesComeFromTheModelsFolderThenTheBundledOnes) {
    const ScratchDir folder("deferred-model");
    fs::copy_file(sourcePath("resources/models/blob.obj"), folder.file("blob.obj"));
    fs::copy_file(sourcePath("resources/models/blob.mtl"), folder.file("blob.mtl"));
    const Image bundled = frameOf({folder.file("blob.obj")}, "own-model-bundled-textures");

    const unsigned char green[4 * 4 * 3] = {0, 200, 0, 0, 200, 0, 0, 200, 0, 0, 200, 0, 0, 200, 0, 0, 200, 0,
                                            0, 200, 0, 0, 200, 0, 0, 200, 0, 0, 200, 0, 0, 200, 0, 0, 200, 0,
                                            0, 200, 0, 0, 200, 0, 0, 200, 0, 0, 200, 0};
    // The last argument is the length of a row in bytes, 4 pixels of 3. The file name has to be
    // the one the MTL asks for, or the bundled map would be used.
    ASSERT_TRUE(stbi_write_png(folder.file("blob_diffuse.png").c_str(), 4, 4, 3, green, 4 * 3));
    const Image beside = frameOf({folder.file("blob.obj")}, "own-model-texture-beside");
    fs::remove(folder.file("blob_diffuse.png"));

    std::ifstream in(folder.file("blob.mtl"));
    std::string mtl((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Both prefixes have five characters and the new one does not contain the old, so the search
    // can go on from the same place without finding its own replacement.
    for (std::size_t at = mtl.find("blob_"); at != std::string::npos; at = mtl.find("blob_", at))
        mtl.replace(at, 5, "gone_");
    // The old text is already in memory, so the file can be overwritten under the same name, which
    // the OBJ still refers to.
    std::ofstream(folder.file("blob.mtl")) << mtl;
    const Image white =
        frameOf({folder.file("blob.obj")}, "own-model-no-textures",
                "deferred: " + folder.file("gone_diffuse.png") + ": the texture cannot be read or decoded; drawn white\n"
                "deferred: " + folder.file("gone_specular.png") + ": the texture cannot be read or decoded; drawn white\n");

    // Had the bundled maps been missing, the first picture would be drawn white as well and the
    // two would hardly differ.
    EXPECT_GT(difference(bundled, white), 0.05) << "the bundled maps were not found";
    EXPECT_GT(difference(beside, bundled), 0.05) << "the map beside the model did not come first";
}

} // namespace
