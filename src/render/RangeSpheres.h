#pragma once
// The range spheres of the bulb pass: a wireframe sphere of each light's
// radius, its latitude rings and meridians as one-pixel lines in the light's
// colour, clipped to a spot light's cone and depth-tested against the scene.

#include "Buffers.h"
#include "MarkerInstance.h"
#include "TileLightLists.h"

#include <glm/glm.hpp>

#include <cstddef>
#include <memory>

// At most this many groups of spheres, each drawn in one call.
constexpr int maxRangeSphereLevels = 5;

// The level of detail of a marker `pixels` tall on screen, given the least
// height, in pixels, at which each level but the last is drawn (falling).
// Shared by the bulbs and the spheres, each with its own heights.
template <std::size_t Heights> int levelForPixels(float pixels, const float (&levelFromPixels)[Heights]) {
    int level = 0;
    while (level < static_cast<int>(Heights) && pixels < levelFromPixels[level])
        ++level;
    return level;
}

// The group of one light's sphere, from how the tile lists saw it. `pixelsPerUnit` is how many pixels
// tall one unit appears at depth 1.
int rangeSphereLevel(const TileLightLists::LightOnScreen& light, float radius, float pixelsPerUnit);

// The wireframe spheres of every level and their program, built once with
// the renderer. Holds GL objects: it needs a current context from
// construction to destruction.
class RangeSpheres {
public:
    // Each level's vertex array reads its instances from `instances`, whose
    // store may be made anew between draws.
    explicit RangeSpheres(BO& instances);
    ~RangeSpheres();
    RangeSpheres(const RangeSpheres&) = delete;
    RangeSpheres& operator=(const RangeSpheres&) = delete;

    // Draws group g's spheres, the instances first[g] .. first[g] + count[g] - 1,
    // for the camera block and the light block, into the current framebuffer,
    // with its own program, which it leaves current.
    void draw(const unsigned int* first, const unsigned int* count);

private:
    struct Parts;
    std::unique_ptr<Parts> parts;
};
