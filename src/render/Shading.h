#pragma once
// How the renderer shades and shows a frame: which model draws the
// materials, and how the linear picture of the metallic-roughness model
// reaches the 8-bit window.

#include "SceneDescription.h"

#include <optional>
#include <string>

// The curve from linear radiance (times the exposure) to the window's range.
enum class ToneMap { None, Neutral, Aces };
constexpr int toneMapCount = 3;

// "none", "neutral", "aces": the names --tone-map takes and the panel shows.
const char* toneMapName(ToneMap toneMap);
// The curve of that name; none for any other text.
std::optional<ToneMap> toneMapNamed(const std::string& name);

// "phong", "pbr": the names --shading takes.
const char* shadingModelName(ShadingModel model);
std::optional<ShadingModel> shadingModelNamed(const std::string& name);

struct ShadingSettings {
    // Draws every material by this model (an OBJ's MTL mapped onto the
    // metallic-roughness one, a glTF material onto Blinn-Phong); none: each
    // by its own, glTF's metallic-roughness and OBJ's Blinn-Phong.
    std::optional<ShadingModel> shadingModel;
    ToneMap toneMap = ToneMap::Neutral;
    float exposure = 1.0f;
    // Scales the environment's light; 0 turns it off.
    float environmentStrength = 1.0f;
    // The panel's off switch: no environment light, whatever the strength.
    bool environmentOn = true;
    // --show-environment: the environment behind the scene, in frames of
    // linear light, instead of black.
    bool showEnvironment = false;
};
