#pragma once
// The program's command line: `deferred [--lights N] [--demo-lights]
// [--frames N [--stats]] [--screenshot FILE.png] [--gl-debug]
// [--environment FILE.hdr] [--show-environment] [--shading phong|pbr]
// [--tone-map NAME] [MODEL]` and
// `--help`. Parsed
// before anything else starts, so that a mistake is
// reported without a window ever opening.

#include "Shading.h"

#include <optional>
#include <string>
#include <vector>

struct CommandLine {
    enum class Action {
        Run,    // open the window and draw
        Help,   // print helpText on standard output, status 0
        Refuse, // print `error` and the usage line on standard error, status 2
    };

    Action action = Action::Run;
    std::string modelPath; // empty: the bundled demo scene
    unsigned int extraLights = 0;
    bool demoLights = false;    // the demo's two lights and their markers with a model too
    unsigned int frames = 0;    // 0: until the window is closed
    bool stats = false;         // print the frames' timings at the end
    std::string screenshotPath; // empty: none; without frames, after the first
    bool glDebug = false;       // a debug context, its messages on standard error
    std::string environmentPath; // a Radiance .hdr file; empty: the neutral sky
    bool showEnvironment = false; // the environment behind the scene instead of black
    std::optional<ShadingModel> shadingModel; // --shading: every material by this model
    ToneMap toneMap = ToneMap::Neutral;
    std::string error;     // one line, without its newline
};

// `args` are the arguments after the program's name. `maxLights` is the
// largest count --lights accepts (the pool's slots the program leaves free).
CommandLine parseCommandLine(const std::vector<std::string>& args, unsigned int maxLights);

// "usage: deferred [--lights N] [--demo-lights] [--frames N [--stats]]
// [--screenshot FILE.png] [--gl-debug] [--environment FILE.hdr]
// [--show-environment] [--shading phong|pbr] [--tone-map none|neutral|aces]
// [MODEL.obj | MODEL.gltf | MODEL.glb]",
// without a newline.
std::string usageLine();
// The usage line, the options and the keys, each line ending in a newline.
std::string helpText(unsigned int maxLights);
