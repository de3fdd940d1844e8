// Parsing of the program's command line, and the usage and help texts.

#include "CommandLine.h"

#include <cerrno>
#include <cstdlib>

namespace {

const std::string joinedLights = "--lights=";

// A lone "-" and an empty argument are no options, so both go to the model path branch.
bool isOption(const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; }

// Digits only: strtoul alone would take a sign, spaces and "0x".
bool parseCount(const std::string& text, unsigned int maxValue, unsigned int& value) {
    // Nine digits at most, so the largest text, 999999999, fits 32 bits and strtoul cannot
    // overflow. Leading zeros count towards the nine.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const unsigned long parsed = std::strtoul(text.c_str(), nullptr, 10);
    if (parsed > maxValue)
        return false;
    // Written only on success; a refused text leaves the caller's value as it was.
    value = static_cast<unsigned int>(parsed);
    return true;
}

CommandLine refuse(const std::string& error) {
    CommandLine refused;
    refused.action = CommandLine::Action::Refuse;
    refused.error = "deferred: " + error;
    return refused;
}

} // namespace

// Reads the arguments left to right and stops at the first mistake. For example, {"--lights", "5",
// "a.obj"} gives extraLights 5 and modelPath "a.obj".
CommandLine parseCommandLine(const std::vector<std::string>& args, unsigned int maxLights) {
    CommandLine line;
    bool lightsGiven = false;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // After "--" even "--lights" is taken as a path, which lets a model's name start with a
        // dash.
        if (optionsEnded || !isOption(arg)) {
            if (!line.modelPath.empty())
                return refuse("one model at a time, not both '" + line.modelPath + "' and '" + arg + "'");
            // An empty modelPath means that no model was given yet, so storing an empty argument
            // would let a second path pass the check above.
            if (arg.empty())
                return refuse("the model's path is empty");
            line.modelPath = arg;
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help" || arg == "-h") {
            // Returns at once: later arguments go unchecked, while a mistake before this one has
            // already been refused.
            line.action = CommandLine::Action::Help;
            return line;
        } else if (arg == "--lights" || arg.rfind(joinedLights, 0) == 0) {
            if (lightsGiven)
                return refuse("--lights is given twice");
            const bool joined = arg != "--lights";
            // Must precede the read of args[++i] below, which would run past the end when
            // "--lights" comes last.
            if (!joined && i + 1 == args.size())
                return refuse("--lights needs a number");
            // The separate form consumes the next argument whatever it looks like, so "--lights
            // --help" is refused as a bad number. "--lights=" yields an empty value, which
            // parseCount rejects.
            const std::string value = joined ? arg.substr(joinedLights.size()) : args[++i];
            if (!parseCount(value, maxLights, line.extraLights))
                return refuse("--lights takes a whole number from 0 to " + std::to_string(maxLights) + ", not '" +
                              value + "'");
            lightsGiven = true;
        } else {
            return refuse("unknown option '" + arg + "'");
        }
    }
    return line;
}

std::string usageLine() { return "usage: deferred [--lights N] [MODEL.obj | MODEL.gltf | MODEL.glb]"; }

// Pass the same maxLights as to parseCommandLine, so that the range printed here is the one
// enforced there.
std::string helpText(unsigned int maxLights) {
    return usageLine() + "\n" +
           "Draws MODEL (the bundled demo scene without one) with deferred shading, centred\n"
           "and scaled to about one unit in front of the camera: a Wavefront OBJ file, whose\n"
           "MTL file is read from the model's folder and its textures from there and then\n"
           "from ../resources/textures/, or a glTF 2.0 file (JSON or binary, told apart by\n"
           "its contents) with its buffers and images relative to its folder.\n"
           "\n"
           "  --lights N   add N lights (0 to " + std::to_string(maxLights) + ") around the scene\n"
           "  --help       print this and exit\n"
           "\n"
           "Keys: 1 lit picture, 2 world positions, 3 normals, 4 diffuse colour,\n"
           "      5 ambient colour | specular strength, Tab next view;\n"
           "      W/S forward/back, A/D left/right, E/Q up/down, Shift faster;\n"
           "      R range spheres on/off, Escape quit. The mouse turns the camera.\n";
}
