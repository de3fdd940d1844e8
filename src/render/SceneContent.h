#pragma once
// What a renderer draws: the model file it imports and where that stands,
// and the lights it takes from the pool for as long as it lives. The
// program's own content (the demo's, a user's model) is chosen in
// src/app/DemoContent.

#include "Framing.h"

#include <glm/glm.hpp>

#include <optional>
#include <string>
#include <vector>

// One light the renderer places; the others keep their defaults.
struct LightSetting {
    glm::vec3 colour;
    glm::vec3 position;
    float angle = 360.0f; // the full cone angle in degrees; 360 lights every direction
};

// Colours a model takes instead of its material's.
struct ModelColours {
    glm::vec3 diffuse;
    glm::vec3 ambient;
};

struct SceneContent {
    std::string modelPath;
    std::string materialFolder;              // where an OBJ's MTL file is
    std::vector<std::string> textureFolders; // where its textures are looked up, in order
    std::optional<Placement> placement;      // none: centred and scaled into the frame (frameToFit)
    std::optional<ModelColours> firstModelColours;
    std::vector<LightSetting> lights;
};
