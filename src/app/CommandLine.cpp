// Parsing of the program's command line, and the usage and help texts.

#include "CommandLine.h"

#include <cstdlib>
#include <optional>
#include <set>

namespace {

// The largest number of frames: nine digits, as parseCount reads.
constexpr unsigned int maxFrames = 999999999;

// parseCommandLine looks up the part of an argument before any '=' here, before its branches run.
// A new option needs an entry here and a branch there, as without either it is refused as unknown.
// --help, -h and -- are dealt with before the lookup.
const std::set<std::string> knownOptions = {"--lights",      "--demo-lights", "--frames",           "--stats",
                                            "--screenshot",  "--gl-debug",    "--environment",      "--show-environment",
                                            "--shading",     "--tone-map"};

// An empty argument and a lone "-" are not options, so parseCommandLine handles them as model
// paths.
bool isOption(const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; }

// Digits only: strtoul alone would take a sign, spaces and "0x".
bool parseCount(const std::string& text, unsigned int minValue, unsigned int maxValue, unsigned int& value) {
    // Nine digits reach 999999999 at most, which fits even a 32-bit unsigned long, so strtoul
    // cannot overflow. Leading zeros count towards the length: "0000000001" is refused.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const unsigned long parsed = std::strtoul(text.c_str(), nullptr, 10);
    if (parsed < minValue || parsed > maxValue)
        return false;
    // Written only on success, so a refused text leaves the caller's variable as it was.
    value = static_cast<unsigned int>(parsed);
    return true;
}

bool endsWith(const std::string& text, const std::string& end) {
    // The size test has to come first: for a text shorter than the ending the subtraction would
    // wrap round, and compare throws for a start past the end.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Starts from a fresh CommandLine, so a refusal carries none of the options read before the
// mistake.
CommandLine refuse(const std::string& error) {
    CommandLine refused;
    refused.action = CommandLine::Action::Refuse;
    refused.error = "deferred: " + error;
    return refused;
}

// Walks the arguments; an option that takes a value has it joined
// (`--name=VALUE`) or as the next argument.
class Arguments {
public:
    // Keeps only a reference: the vector must outlive this object and stay unchanged, since next()
    // hands out references to its strings.
    explicit Arguments(const std::vector<std::string>& args) : args(args) {}

    bool done() const { return at == args.size(); }
    // Has no bounds check, so done() must be false before each call.
    const std::string& next() { return args[at++]; }
    // The value of the option `arg` (`name` or `name=VALUE`) just taken by
    // next(); false when it has none, being the last argument.
    bool valueOf(const std::string& arg, const std::string& name, std::string& value) {
        // `name` is `arg` up to its first '=', so the two differ only when a value is joined. For
        // "--lights=5" the name has 8 characters and substr(9) gives "5"; "--lights=" gives an
        // empty value and still returns true.
        if (arg != name) {
            value = arg.substr(name.size() + 1);
            return true;
        }
        if (done())
            return false;
        // The next argument is taken whatever it looks like: in "--lights --stats" the value is
        // "--stats", which parseCount then refuses. Taking it through next() keeps the main loop
        // from reading it again.
        value = next();
        return true;
    }

private:
    const std::vector<std::string>& args;
    std::size_t at = 0;
};

} // namespace

// Goes through the arguments once from left to right and returns at the first mistake, so one
// error is reported even when there are several. Rules that join two options wait until the loop
// is over.
CommandLine parseCommandLine(const std::vector<std::string>& args, unsigned int maxLights) {
    CommandLine line;
    std::set<std::string> given;
    bool optionsEnded = false;
    Arguments walk(args);
    while (!walk.done()) {
        const std::string& arg = walk.next();
        // After "--" every argument is a model path, which lets a file name begin with '-'.
        if (optionsEnded || !isOption(arg)) {
            // A non-empty modelPath doubles as the mark that a model was given. That works because
            // an empty path is refused just below.
            if (!line.modelPath.empty())
                return refuse("one model at a time, not both '" + line.modelPath + "' and '" + arg + "'");
            if (arg.empty())
                return refuse("the model's path is empty");
            line.modelPath = arg;
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            // Returns at once, so mistakes after --help go unreported, while one before it has
            // already been refused.
            line.action = CommandLine::Action::Help;
            return line;
        }
        // Without a '=' find gives npos, and substr then takes the whole argument.
        const std::string name = arg.substr(0, arg.find('='));
        if (knownOptions.count(name) == 0)
            return refuse("unknown option '" + arg + "'");
        // The set holds names without their values, so "--lights=3 --lights 5" counts as a repeat.
        // insert reports false in `second` when the name was already there.
        if (!given.insert(name).second)
            return refuse(name + " is given twice");
        std::string value;
        if (name == "--lights") {
            if (!walk.valueOf(arg, name, value))
                return refuse("--lights needs a number");
            // Zero is accepted here and equals the default, so "--lights 0" acts like leaving the
            // option out.
            if (!parseCount(value, 0, maxLights, line.extraLights))
                return refuse("--lights takes a whole number from 0 to " + std::to_string(maxLights) + ", not '" +
                              value + "'");
        } else if (name == "--frames") {
            if (!walk.valueOf(arg, name, value))
                return refuse("--frames needs a number");
            // The minimum is 1 because 0 in `frames` stands for no limit, and the --stats check
            // after the loop reads it as --frames not given.
            if (!parseCount(value, 1, maxFrames, line.frames))
                return refuse("--frames takes a whole number from 1 to " + std::to_string(maxFrames) + ", not '" +
                              value + "'");
        } else if (arg == "--stats") { // takes no value
            line.stats = true;
        } else if (arg == "--gl-debug") {
            line.glDebug = true;
        } else if (arg == "--demo-lights") {
            line.demoLights = true;
        } else if (arg == "--show-environment") {
            line.showEnvironment = true;
        } else if (name == "--environment") {
            // An empty joined value, "--environment=", is refused too, since an empty path means
            // the neutral sky.
            if (!walk.valueOf(arg, name, value) || value.empty())
                return refuse("--environment needs a Radiance .hdr file");
            line.environmentPath = value;
        } else if (name == "--screenshot") {
            if (!walk.valueOf(arg, name, value))
                return refuse("--screenshot needs a file name");
            // The name needs something before its extension: "a.png" passes, but ".png" and
            // "shots/.png" do not. The comparison is case-sensitive, so "a.PNG" is refused.
            if (!endsWith(value, ".png") || endsWith(value, "/.png") || value == ".png")
                return refuse("--screenshot writes a PNG file, its name ending in .png, not '" + value + "'");
            line.screenshotPath = value;
        } else if (name == "--shading") {
            // The result is kept rather than acted on at once, so that a missing value and an
            // unknown name share one message. With no value `value` stays empty, and the message
            // leaves out its "not" part.
            const bool hasValue = walk.valueOf(arg, name, value);
            line.shadingModel = shadingModelNamed(value);
            if (!hasValue || !line.shadingModel)
                return refuse("--shading takes phong or pbr" + (value.empty() ? "" : ", not '" + value + "'"));
        } else if (name == "--tone-map") {
            const bool hasValue = walk.valueOf(arg, name, value);
            const std::optional<ToneMap> toneMap = toneMapNamed(value);
            if (!hasValue || !toneMap)
                return refuse("--tone-map takes none, neutral or aces" + (value.empty() ? "" : ", not '" + value + "'"));
            // Dereferenced only after the check above has refused an empty optional.
            line.toneMap = *toneMap;
        } else {
            // Reached by a flag given a value, such as "--stats=1": its name passes the lookup,
            // but the flag branches compare the whole argument.
            return refuse("unknown option '" + arg + "'");
        }
    }
    // Checked after the loop so that --stats may come before --frames.
    if (line.stats && line.frames == 0)
        return refuse("--stats needs --frames N");
    return line;
}

std::string usageLine() {
    return "usage: deferred [--lights N] [--demo-lights] [--frames N [--stats]] [--screenshot FILE.png] [--gl-debug] [--environment FILE.hdr] [--show-environment] [--shading phong|pbr] [--tone-map none|neutral|aces] [MODEL.obj | MODEL.gltf | MODEL.glb]";
}

// Pass the same maxLights as to parseCommandLine, or the range printed here will differ from the
// one enforced.
std::string helpText(unsigned int maxLights) {
    return usageLine() + "\n" +
           "Draws MODEL (the bundled demo scene without one) with deferred shading, seen\n"
           "from its front (+Z, +Y up) and whole in the window, in a white light from above\n"
           "and its own glTF lights: a Wavefront OBJ file, whose MTL file is read from the\n"
           "model's folder and its textures from there and then from ../resources/textures/,\n"
           "or a glTF 2.0 file (JSON or binary, told apart by its contents) with its buffers\n"
           "and images relative to its folder.\n"
           "\n"
           "  --lights N   add N moving lights (0 to " + std::to_string(maxLights) + ") over the scene, their\n"
           "               bulbs and range spheres hidden until B and R show them; past 298\n"
           "               their radii shrink as 1/sqrt(N), for more, smaller pools\n"
           "  --demo-lights\n"
           "               light MODEL with the demo's red spot and blue point light too,\n"
           "               their bulbs and range spheres shown\n"
           "  --frames N   draw N frames, then exit\n"
           "  --stats      with --frames: print the median and 95th percentile of each pass's\n"
           "               GPU and CPU time, and the whole frame's, in milliseconds, and the\n"
           "               mean and largest number of lights a tile lists in the last frame\n"
           "  --screenshot FILE.png\n"
           "               write the last frame's picture (after the first without --frames)\n"
           "               as PNG, without the panel, and exit\n"
           "  --gl-debug   print the GL driver's debug messages on standard error\n"
           "  --environment FILE.hdr\n"
           "               light metallic-roughness materials by this equirectangular Radiance\n"
           "               picture of the surroundings instead of the neutral sky\n"
           "  --show-environment\n"
           "               draw the environment behind the scene instead of black\n"
           "  --shading phong|pbr\n"
           "               light every material by this model: Blinn-Phong, or glTF's\n"
           "               metallic-roughness model in linear light (an OBJ's MTL mapped\n"
           "               onto it); by default glTF models use the latter, OBJ the former\n"
           "  --tone-map none|neutral|aces\n"
           "               the curve that brings the metallic-roughness model's linear light\n"
           "               into the window's range (default neutral: Khronos PBR Neutral)\n"
           "  --help       print this and exit\n"
           "\n"
           "Keys: 1 lit picture, 2 world positions, 3 normals, 4 diffuse colour,\n"
           "      5 ambient colour | specular strength, 6 lights listed per tile, Tab next view;\n"
           "      W/S forward/back, A/D left/right, E/Q up/down, Shift faster;\n"
           "      R range spheres on/off, B bulbs on/off, Space pause/resume the lights,\n"
           "      F back to the starting view, F1 panel of timings and settings on/off,\n"
           "      F12 save the picture as deferred-DATE-TIME.png, Escape quit.\n"
           "      The mouse turns the camera, except over the panel.\n";
}
