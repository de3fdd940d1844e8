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
// a cell of its own, in a layer just in front of the frame's near face, so
// that from the start every bulb can be seen and none hides the glass of
// another. Cells around where `keepClear` points are seen stay empty, so
// that lights placed earlier stay in sight too. Two in three are point
// lights of short range; every third is a spot light of longer range aimed
// at the frame's centre. Colours are saturated hues, from one fixed seed:
// the same arguments give the same lights on every run.
std::vector<LightPlacement> scatterLights(unsigned int count, const std::vector<glm::vec3>& keepClear = {});

// Where the pool's live lights are, for keepClear: their own positions,
// which are where they are for lights without a parent.
std::vector<glm::vec3> liveLightPositions();

// Takes one light from the pool per placement and gives it those settings.
// Throws std::runtime_error, as Light::getNew does, when the pool runs out.
void addLights(const std::vector<LightPlacement>& placements);

// The pool's lights past its first `kept` become the `count` lights of
// scatterLights, placed clear of the kept ones: the command line's count at
// start and the panel's afterwards go through here, so this alone decides
// where added lights go.
void setExtraLights(unsigned int count, unsigned int kept);
