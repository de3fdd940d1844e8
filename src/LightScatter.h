#pragma once
// The extra lights of `--lights N`: a fixed pattern around the framed scene
// (Framing.h), the same on every run and for every model.

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <vector>

// One light's settings as the pool's accessors take them.
struct LightPlacement {
    glm::vec3 position{0.0f};
    glm::vec3 color{1.0f};
    float radius = 1.0f;
    float angle = 360.0f;                  // full cone angle, degrees
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f}; // turns the light's +z onto its axis
};

// `count` lights on a jittered grid over the default camera's view, each in
// its own cell, in a layer just in front of the frame's near face, so that
// from the start every bulb can be seen and none hides another's glass. Two
// in three are point lights of short range; every third is a spot light of
// longer range aimed at the frame's centre. Colours are saturated hues.
// Drawn from one fixed seed: a count gives the same lights on every run.
std::vector<LightPlacement> scatterLights(unsigned int count);

// Takes one light from the pool per placement and gives it those settings.
// Throws std::runtime_error, as Light::getNew does, when the pool runs out.
void addLights(const std::vector<LightPlacement>& placements);
