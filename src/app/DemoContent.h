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

// A model of the user's, centred and scaled into the frame, lit by the
// demo's lights. An OBJ's MTL file sits beside it; its textures there, or
// with the demo's, so that a bare copy of a bundled model still finds its maps.
SceneContent modelContent(const std::string& path);

// The demo without a path, the model at `path` with one.
SceneContent contentFor(const std::string& modelPath);
