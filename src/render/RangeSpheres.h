#pragma once
// The range spheres of the bulb pass: a wireframe sphere of each light's
// radius, its latitude rings and meridians as one-pixel lines in the light's
// colour, clipped to a spot light's cone and depth-tested against the scene.

#include "TileLightLists.h"

#include <glm/glm.hpp>

#include <cstddef>

// One instance of the bulb pass, as the shaders read it from the shader
// storage buffer at binding `markerInstanceBinding`: x the light's index in
// the light block; for a range sphere, y and z its footprint's corners
// (inclusive pixels) as x0 | y0 << 16 and x1 | y1 << 16.
using MarkerInstance = glm::uvec4;
constexpr unsigned int markerInstanceBinding = 1;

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

// Draws group g's spheres, the instances first[g] .. first[g] + count[g] - 1,
// for the camera block (binding 0) and the light block (binding 2), into the
// current framebuffer through `viewport`, with its own program, which it
// leaves current. The program and vertex arrays are built by the first call.
void drawRangeSpheres(const unsigned int* first, const unsigned int* count, const glm::ivec4& viewport);
