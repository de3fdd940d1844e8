#pragma once
// The extra lights of `--lights N`: lights hovering over a scene's surface,
// picked from its triangles in world space, and their hand-over to the pool.
// No GL here.

#include "Framing.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <vector>

class Light;

// One light's settings as the pool's accessors take them, and the loop it
// drifts along (driftedPosition).
struct LightPlacement {
    glm::vec3 position{0.0f};                   // the anchor the light drifts around
    glm::vec3 color{1.0f};
    float radius = 1.0f;
    float angle = 360.0f;                       // full cone angle, degrees
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f}; // turns the light's +z onto its axis
    // The loop: position + cos(phase) driftX + sin(phase) driftY, with the
    // phase driftPhase + driftRate * seconds. Both axes lie in the surface's
    // tangent plane at the anchor, so the light keeps its height.
    glm::vec3 driftX{0.0f}, driftY{0.0f};
    float driftPhase = 0.0f;
    float driftRate = 0.0f; // radians per second
    glm::vec3 foot{0.0f};   // the surface point the anchor stands over
};

// The seed of the program's pattern.
constexpr std::uint32_t lightSeed = 20261225u;

// The length the pattern is measured in: the largest extent of the
// triangles' corners, or frameSize for a surface without extent.
float surfaceScale(const std::vector<SurfaceTriangle>& surface);

// `count` lights over `surface`: each above a point picked by area (so a
// triangle of no area is never picked), lifted off it along the normal the
// point is shaded with, so that it lights the side that is seen. The radius
// reaches the surface several times over, so that each light paints a pool
// of its saturated hue around its foot; every third is a spot aimed
// straight down at it. Heights, radii and the drift are fractions of
// surfaceScale, so any model looks the same. The same seed gives the same
// lights, and the first n of a longer pattern are the pattern of n. A
// surface of no area at all (no triangles, or only degenerate ones) gets
// its lights around its corners, in directions of the seed's choosing.
std::vector<LightPlacement> scatterLights(unsigned int count, const std::vector<SurfaceTriangle>& surface,
                                          std::uint32_t seed = lightSeed);

// The number of scattered lights up to which they keep the radii
// scatterLights gives them.
constexpr unsigned int fullSizeLightCount = 298;

// How much `count` scattered lights shrink: 1 up to fullSizeLightCount, then
// sqrt(fullSizeLightCount / count). A surface point is reached by the lights
// whose feet lie within a radius of it, about count * pi r^2 / area of them
// where the surface is flat across a radius, so with r in proportion to
// 1 / sqrt(count) the number reaching a point stays what it is at 298 lights:
// more lights give more, smaller pools instead of a washed-out surface.
float shrinkForCount(unsigned int count);

// The placement made `factor` times as large about its foot: radius, height
// over the surface and drift loop alike, so the pool keeps its shape. A
// factor of 1 gives the placement itself, to the bit.
LightPlacement shrunk(const LightPlacement& placement, float factor);

// Where a placement's light is `seconds` into its drift.
glm::vec3 driftedPosition(const LightPlacement& placement, double seconds);

// Takes one light from the pool per placement, gives it those settings and
// returns the lights in the same order. Throws std::runtime_error, as
// Light::getNew does, when the pool runs out.
std::vector<Light*> addLights(const std::vector<LightPlacement>& placements);
