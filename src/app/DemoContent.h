#pragma once
// The program's content: the bundled demo scene and its two lights, or a
// model of the user's framed in the same light.

#include "SceneContent.h"

#include <string>

// The demo's red spot light and blue point light.
constexpr unsigned int demoLightCount = 2;

// The demo blob at a hundredth of its modelled size, one unit in front of
// the default camera, in the program's colours rather than its material's.
SceneContent demoContent();

// What lights a user's model besides its own lights and the sun.
struct ModelLighting {
    bool demoLights = false;   // the demo's two lights, taken before the model's own
    unsigned int keptFree = 0; // pool slots the model's own lights leave free
};

// A white key light from above, to the right of and behind the starting
// camera, so that a model's front is lit and its relief shows; white, so
// that the ambient term (the material's ambient colour times the sun's)
// tints nothing either.
constexpr SunSetting neutralSun{glm::vec3(1.0f, 2.0f, 2.0f), glm::vec3(0.8f)};

// A model of the user's, centred and scaled into the frame, in the neutral
// sun, its own lights and the demo's where `lighting` asks for them. An
// OBJ's MTL file sits beside it; its textures there, or with the demo's, so
// that a bare copy of a bundled model still finds its maps.
SceneContent modelContent(const std::string& path, const ModelLighting& lighting = {});

// The demo without a path, the model at `path` with one.
SceneContent contentFor(const std::string& modelPath, const ModelLighting& lighting = {});
