// The program's command line as parsed: accepted lines, refusals and what
// they say, help, and the limit on lights.

#include "CommandLine.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Feeds argument lists to parseCommandLine and compares the fields of the result, or the exact
// refusal, with tables of expected values. Three tables cover accepted lines, split by the fields
// they check, and one covers refusals; each runs as a parameterised suite with one named test per
// row. Plain tests at the end cover help, the light limit and the options that are simple
// switches. The limit is an argument of the parser, and this value is the one the messages quote
// as "0 to 298"; changing it means changing those rows.
constexpr unsigned int maxLights = 298;

// One line and what it should give. An empty modelPath stands for no model named, and 0
// extraLights for either no --lights or an explicit 0.
struct Accepted {
    const char* name;
    std::vector<std::string> args;
    std::string modelPath;
    unsigned int extraLights;
};

// GoogleTest finds this overload through the argument's type and prints the row's name in its
// reports, in place of the struct's raw bytes.
void PrintTo(const Accepted& c, std::ostream* os) { *os << c.name; }

// Needs no set-up of its own; it exists to give the suite its name and its parameter type.
class AcceptedLine : public ::testing::TestWithParam<Accepted> {};

TEST_P(AcceptedLine, RunsWithItsModelAndLights) {
    const Accepted& c = GetParam();
    const CommandLine line = parseCommandLine(c.args, maxLights);
    // Streaming the error means that a line wrongly refused reports the parser's own reason.
    EXPECT_EQ(line.action, CommandLine::Action::Run) << line.error;
    EXPECT_EQ(line.modelPath, c.modelPath);
    EXPECT_EQ(line.extraLights, c.extraLights);
    EXPECT_EQ(line.error, "");
}

// Covers both spellings of a value, "--lights 12" and "--lights=12", and either order of option
// and model. 298 is the limit itself and still accepted, and "007" is read as decimal 7. A lone
// "-" counts as a path, and after "--" even "--odd.obj" does. The row names become test names, so
// they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, AcceptedLine,
    ::testing::Values(Accepted{"Nothing", {}, "", 0},
                      Accepted{"ModelOnly", {"models/ship.obj"}, "models/ship.obj", 0},
                      Accepted{"LightsOnly", {"--lights", "12"}, "", 12},
                      Accepted{"LightsJoined", {"--lights=12"}, "", 12},
                      Accepted{"LightsBeforeModel", {"--lights", "5", "a.obj"}, "a.obj", 5},
                      Accepted{"LightsAfterModel", {"a.obj", "--lights", "5"}, "a.obj", 5},
                      Accepted{"ZeroLights", {"--lights", "0"}, "", 0},
                      Accepted{"AllFreeSlots", {"--lights", "298"}, "", 298},
                      Accepted{"LeadingZeros", {"--lights", "007"}, "", 7},
                      Accepted{"LoneDashIsAPath", {"-"}, "-", 0},
                      Accepted{"DashedPathAfterDoubleDash", {"--", "--odd.obj"}, "--odd.obj", 0},
                      Accepted{"SpacesInPath", {"my models/a b.obj"}, "my models/a b.obj", 0}),
    [](const ::testing::TestParamInfo<Accepted>& info) { return std::string(info.param.name); });

// The two choices treat a missing option differently. Without --shading the model stays nullopt,
// so the caller can tell that nothing was asked for; without --tone-map the result is Neutral, the
// same as naming it.
struct ShadingCase {
    const char* name;
    std::vector<std::string> args;
    std::optional<ShadingModel> shadingModel;
    ToneMap toneMap;
};

void PrintTo(const ShadingCase& c, std::ostream* os) { *os << c.name; }

class ShadingLine : public ::testing::TestWithParam<ShadingCase> {};

TEST_P(ShadingLine, ChoosesTheShadingModelAndTheToneMapping) {
    const ShadingCase& c = GetParam();
    const CommandLine line = parseCommandLine(c.args, maxLights);
    // An assertion that ends the test here, since the two choices mean nothing on a refused line.
    ASSERT_EQ(line.action, CommandLine::Action::Run) << line.error;
    EXPECT_EQ(line.shadingModel, c.shadingModel);
    EXPECT_EQ(line.toneMap, c.toneMap);
}

// Each option appears in both spellings, and the row with both options shows that neither disturbs
// the other.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShadingLine,
    ::testing::Values(ShadingCase{"Defaults", {"a.obj"}, std::nullopt, ToneMap::Neutral},
                      ShadingCase{"Pbr", {"--shading", "pbr", "a.obj"}, ShadingModel::Pbr, ToneMap::Neutral},
                      ShadingCase{"PhongJoined", {"--shading=phong"}, ShadingModel::Phong, ToneMap::Neutral},
                      ShadingCase{"Aces", {"--tone-map", "aces"}, std::nullopt, ToneMap::Aces},
                      ShadingCase{"NoneJoinedWithPbr", {"--tone-map=none", "--shading=pbr"}, ShadingModel::Pbr,
                                  ToneMap::None},
                      ShadingCase{"NeutralByName", {"--tone-map", "neutral"}, std::nullopt, ToneMap::Neutral}),
    [](const ::testing::TestParamInfo<ShadingCase>& info) { return std::string(info.param.name); });

// A line and the whole message it must be refused with, program name included. The comparison is
// exact, so any rewording in the parser has to be repeated here.
struct Refused {
    const char* name;
    std::vector<std::string> args;
    const char* error;
};

void PrintTo(const Refused& c, std::ostream* os) { *os << c.name; }

class RefusedLine : public ::testing::TestWithParam<Refused> {};

// Checks the action as well as the text, so a message on a line that would still run does not
// pass.
TEST_P(RefusedLine, SaysWhatIsWrong) {
    const Refused& c = GetParam();
    const CommandLine line = parseCommandLine(c.args, maxLights);
    EXPECT_EQ(line.action, CommandLine::Action::Refuse);
    EXPECT_EQ(line.error, c.error);
}

// Most rows sit just past a border. 299 is one over the limit, and 1000000000 is one over the
// largest frame count. 4294967297 is 2^32 + 1, which cut to 32 bits would become a valid 1. "+3"
// is refused although many number parsers take a sign, and "out/.png" has the ending but no name
// before it. A value joined to a switch, as in "--stats=yes", makes the whole word an unknown
// option.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedLine,
    ::testing::Values(
        Refused{"UnknownLongOption", {"--fast"}, "deferred: unknown option '--fast'"},
        Refused{"UnknownShortOption", {"-l", "3"}, "deferred: unknown option '-l'"},
        Refused{"LightsWithoutValue", {"--lights"}, "deferred: --lights needs a number"},
        Refused{"LightsNotANumber", {"--lights", "many"}, "deferred: --lights takes a whole number from 0 to 298, not 'many'"},
        Refused{"LightsNegative", {"--lights", "-1"}, "deferred: --lights takes a whole number from 0 to 298, not '-1'"},
        Refused{"LightsFraction", {"--lights", "1.5"}, "deferred: --lights takes a whole number from 0 to 298, not '1.5'"},
        Refused{"LightsSigned", {"--lights", "+3"}, "deferred: --lights takes a whole number from 0 to 298, not '+3'"},
        Refused{"LightsOneTooMany", {"--lights", "299"}, "deferred: --lights takes a whole number from 0 to 298, not '299'"},
        Refused{"LightsPastUnsigned", {"--lights", "4294967297"},
                "deferred: --lights takes a whole number from 0 to 298, not '4294967297'"},
        Refused{"LightsJoinedEmpty", {"--lights="}, "deferred: --lights takes a whole number from 0 to 298, not ''"},
        Refused{"LightsTwice", {"--lights", "2", "--lights", "3"}, "deferred: --lights is given twice"},
        Refused{"TwoModels", {"a.obj", "b.obj"}, "deferred: one model at a time, not both 'a.obj' and 'b.obj'"},
        Refused{"EmptyModelPath", {""}, "deferred: the model's path is empty"},
        Refused{"FramesWithoutValue", {"--frames"}, "deferred: --frames needs a number"},
        Refused{"FramesZero", {"--frames", "0"}, "deferred: --frames takes a whole number from 1 to 999999999, not '0'"},
        Refused{"FramesNotANumber", {"--frames=ten"},
                "deferred: --frames takes a whole number from 1 to 999999999, not 'ten'"},
        Refused{"FramesNegative", {"--frames", "-5"}, "deferred: --frames takes a whole number from 1 to 999999999, not '-5'"},
        Refused{"FramesTenDigits", {"--frames", "1000000000"},
                "deferred: --frames takes a whole number from 1 to 999999999, not '1000000000'"},
        Refused{"FramesTwice", {"--frames", "2", "--frames=3"}, "deferred: --frames is given twice"},
        Refused{"StatsWithoutFrames", {"--stats"}, "deferred: --stats needs --frames N"},
        Refused{"StatsTwice", {"--frames", "2", "--stats", "--stats"}, "deferred: --stats is given twice"},
        Refused{"GlDebugTwice", {"--gl-debug", "--gl-debug"}, "deferred: --gl-debug is given twice"},
        Refused{"DemoLightsTwice", {"--demo-lights", "a.obj", "--demo-lights"}, "deferred: --demo-lights is given twice"},
        Refused{"DemoLightsWithAValue", {"--demo-lights=2"}, "deferred: unknown option '--demo-lights=2'"},
        Refused{"StatsWithAValue", {"--frames", "2", "--stats=yes"}, "deferred: unknown option '--stats=yes'"},
        Refused{"ScreenshotWithoutValue", {"--screenshot"}, "deferred: --screenshot needs a file name"},
        Refused{"ScreenshotNotPng", {"--screenshot", "shot.jpg"},
                "deferred: --screenshot writes a PNG file, its name ending in .png, not 'shot.jpg'"},
        Refused{"ScreenshotJoinedEmpty", {"--screenshot="},
                "deferred: --screenshot writes a PNG file, its name ending in .png, not ''"},
        Refused{"ScreenshotOnlyAnExtension", {"--screenshot", "out/.png"},
                "deferred: --screenshot writes a PNG file, its name ending in .png, not 'out/.png'"},
        Refused{"ScreenshotTwice", {"--screenshot", "a.png", "--screenshot", "b.png"},
                "deferred: --screenshot is given twice"},
        Refused{"EnvironmentWithoutValue", {"--environment"}, "deferred: --environment needs a Radiance .hdr file"},
        Refused{"EnvironmentJoinedEmpty", {"--environment="}, "deferred: --environment needs a Radiance .hdr file"},
        Refused{"EnvironmentTwice", {"--environment", "a.hdr", "--environment=b.hdr"},
                "deferred: --environment is given twice"},
        Refused{"ShowEnvironmentWithAValue", {"--show-environment=yes"},
                "deferred: unknown option '--show-environment=yes'"}),
    [](const ::testing::TestParamInfo<Refused>& info) { return std::string(info.param.name); });

// Here 0 frames means that --frames was not given. The two cannot be confused, because an explicit
// "--frames 0" is refused.
struct AcceptedRun {
    const char* name;
    std::vector<std::string> args;
    unsigned int frames;
    bool stats;
    std::string screenshotPath;
    std::string modelPath;
};

void PrintTo(const AcceptedRun& c, std::ostream* os) { *os << c.name; }

class AcceptedRunLine : public ::testing::TestWithParam<AcceptedRun> {};

// The model path is checked too, to show that values belonging to options are not taken for the
// model.
TEST_P(AcceptedRunLine, TakesItsFramesStatsAndScreenshot) {
    const AcceptedRun& c = GetParam();
    const CommandLine line = parseCommandLine(c.args, maxLights);
    EXPECT_EQ(line.action, CommandLine::Action::Run) << line.error;
    EXPECT_EQ(line.frames, c.frames);
    EXPECT_EQ(line.stats, c.stats);
    EXPECT_EQ(line.screenshotPath, c.screenshotPath);
    EXPECT_EQ(line.modelPath, c.modelPath);
}

// "--stats" may stand before the "--frames" it depends on, so that rule can only be settled once
// the whole line is read. A screenshot needs no frame count. The word after "--screenshot" is its
// value whatever it looks like, so "--x.png" is a file name and not an unknown option.
INSTANTIATE_TEST_SUITE_P(
    Cases, AcceptedRunLine,
    ::testing::Values(AcceptedRun{"UntilClosed", {}, 0, false, "", ""},
                      AcceptedRun{"Frames", {"--frames", "30"}, 30, false, "", ""},
                      AcceptedRun{"FramesJoined", {"--frames=1"}, 1, false, "", ""},
                      AcceptedRun{"MostFrames", {"--frames", "999999999"}, 999999999, false, "", ""},
                      AcceptedRun{"StatsBeforeFrames", {"--stats", "--frames", "600"}, 600, true, "", ""},
                      AcceptedRun{"ScreenshotAlone", {"--screenshot", "out/shot.png"}, 0, false, "out/shot.png", ""},
                      AcceptedRun{"ScreenshotJoined", {"--screenshot=a b.png"}, 0, false, "a b.png", ""},
                      AcceptedRun{"Everything",
                                  {"--lights", "3", "--frames", "5", "--stats", "--screenshot", "s.png", "m.obj"},
                                  5, true, "s.png", "m.obj"},
                      AcceptedRun{"ScreenshotNamedLikeAnOption", {"--screenshot", "--x.png"}, 0, false, "--x.png", ""}),
    [](const ::testing::TestParamInfo<AcceptedRun>& info) { return std::string(info.param.name); });

// In the last line "--bogus" would be refused by itself, but "--help" comes first and decides the
// action. A model named before it makes no difference.
TEST(CommandLine, HelpWinsOverWhatFollowsIt) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, {"-h"}, {"a.obj", "--help", "--bogus"}})
        EXPECT_EQ(parseCommandLine(args, maxLights).action, CommandLine::Action::Help) << args.front();
}

// With a limit of 10, 10 passes and 11 is refused with "0 to 10" in the message, so both the check
// and the text follow the argument and not a fixed 298.
TEST(CommandLine, TheLimitIsTheCallersFreeSlots) {
    EXPECT_EQ(parseCommandLine({"--lights", "10"}, 10).extraLights, 10u);
    const CommandLine refused = parseCommandLine({"--lights", "11"}, 10);
    EXPECT_EQ(refused.error, "deferred: --lights takes a whole number from 0 to 10, not '11'");
    EXPECT_EQ(refused.action, CommandLine::Action::Refuse);
}

// Tries the switches before, between and after other arguments. The row with "--" is the
// exception: there "--gl-debug" becomes the model's path and the switch stays off.
TEST(CommandLine, GlDebugAndDemoLightsAreAskedForWhereverTheyStand) {
    const struct {
        std::vector<std::string> args;
        bool glDebug;
        bool demoLights;
        std::string modelPath;
        unsigned int extraLights;
    } cases[] = {
        {{}, false, false, "", 0},
        {{"--gl-debug"}, true, false, "", 0},
        {{"--lights", "3", "--gl-debug", "m.obj"}, true, false, "m.obj", 3},
        {{"m.obj", "--gl-debug"}, true, false, "m.obj", 0},
        {{"--", "--gl-debug"}, false, false, "--gl-debug", 0},
        {{"--demo-lights", "m.gltf", "--lights=4"}, false, true, "m.gltf", 4},
        {{"m.gltf", "--gl-debug", "--demo-lights"}, true, true, "m.gltf", 0},
    };
    for (const auto& c : cases) {
        const CommandLine line = parseCommandLine(c.args, maxLights);
        // These rows have no names, so the trace prints the arguments to tell which one failed.
        SCOPED_TRACE(::testing::PrintToString(c.args));
        EXPECT_EQ(line.action, CommandLine::Action::Run) << line.error;
        EXPECT_EQ(line.glDebug, c.glDebug);
        EXPECT_EQ(line.demoLights, c.demoLights);
        EXPECT_EQ(line.modelPath, c.modelPath);
        EXPECT_EQ(line.extraLights, c.extraLights);
    }
}

// The path and the wish to show it are separate fields: "--show-environment" alone is accepted
// with an empty path, and a path alone shows nothing. In the last row "--show-environment" follows
// "--environment" and is taken as its file name, so the switch stays false.
TEST(CommandLine, TheEnvironmentIsAFileToLightByAndShownOnlyWhenAsked) {
    const struct {
        std::vector<std::string> args;
        std::string environmentPath;
        bool showEnvironment;
        std::string modelPath;
    } cases[] = {
        {{}, "", false, ""},
        {{"--environment", "sky.hdr", "m.gltf"}, "sky.hdr", false, "m.gltf"},
        {{"m.gltf", "--environment=my sky.hdr", "--show-environment"}, "my sky.hdr", true, "m.gltf"},
        {{"--show-environment"}, "", true, ""},
        {{"--environment", "--show-environment"}, "--show-environment", false, ""},
    };
    for (const auto& c : cases) {
        const CommandLine line = parseCommandLine(c.args, maxLights);
        SCOPED_TRACE(::testing::PrintToString(c.args));
        EXPECT_EQ(line.action, CommandLine::Action::Run) << line.error;
        EXPECT_EQ(line.environmentPath, c.environmentPath);
        EXPECT_EQ(line.showEnvironment, c.showEnvironment);
        EXPECT_EQ(line.modelPath, c.modelPath);
    }
}

TEST(CommandLine, HelpNamesTheUsageTheLimitAndEveryKey) {
    const std::string help = helpText(maxLights);
    // Searching backwards from position 0 can match only at the very start, so this checks that
    // the help opens with the usage line, on a line of its own.
    EXPECT_EQ(help.rfind(usageLine() + "\n", 0), 0u) << help;
    EXPECT_NE(help.find("0 to 298"), std::string::npos);
    EXPECT_NE(help.find("--gl-debug"), std::string::npos);
    // Looks for fragments rather than the full text, so the layout may change as long as each key
    // and option listed here is still named. A key added to the help is not checked until it is
    // added here.
    for (const char* key : {"1 lit", "2 world", "3 normal", "4 diffuse", "5 ambient", "Tab", "W/S", "A/D", "E/Q", "Shift",
                            "R range", "F back to the starting view", "F1 panel", "F12", "Escape",
                            "--frames N", "--stats", "--screenshot FILE.png", "--demo-lights",
                            "--environment FILE.hdr", "--show-environment"})
        EXPECT_NE(help.find(key), std::string::npos) << key;
    // The text ends its own last line, so a caller can print it as it is.
    EXPECT_EQ(help.back(), '\n');
}

} // namespace
