#pragma once
// A model's own lights as the renderer's: point and spot lights as settings
// for the pool, a directional one as the sun, all where the model's root
// puts them.

#include "Framing.h"
#include "ModelImport.h"
#include "SceneContent.h"

#include <optional>
#include <vector>

// A point or spot light of the file in the pool's terms. glTF's light falls
// off as I / d² inside the window (1 - (d / range)^4)², the window the pool
// applies too; the pool's falloff 1 / (1 + 4.5 d / r + 81 d² / r²) tends to
// r² / (81 d²), so a colour of 81 I / r² times the light's colour, with the
// range as the radius r, gives I / d² wherever d is a fair part of r (within
// 16 % from r / 2 on, 42 % at r / 4). Nearer, the pool's light levels off at
// that colour where glTF's grows without bound.
struct PoolLightSettings {
    float radius;
    glm::vec3 colour;
};
PoolLightSettings poolSettingsOf(const LightDescription& light);

// The radius of a light without a range: where I / d² falls to 1/256 of I.
constexpr float unlimitedLightRange = 16.0f;

// What placeFileLights could not place.
struct LightsLeftOut {
    unsigned int pastFreeSlots = 0; // point and spot lights
    unsigned int directional = 0;   // after the first, which became the sun
};

struct PlacedFileLights {
    std::vector<LightSetting> pool; // in the file's order
    std::optional<SunSetting> sun;  // the first directional light
    LightsLeftOut leftOut;
};

// A pool light for each point and spot light, in the file's order, while
// fewer than `freeSlots` have been made, at its node's place as `placement`
// moves it and with its radius scaled alike; a spot's cone is its outer one
// (the pool's edge softens over its last degree, whatever the inner cone).
// The first directional light becomes the sun: its direction and its colour
// times its intensity.
PlacedFileLights placeFileLights(const std::vector<FileLight>& lights, const Placement& placement,
                                 unsigned int freeSlots);
