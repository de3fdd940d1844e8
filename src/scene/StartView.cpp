// The fitted starting view of a model's bounds.

#include "StartView.h"

#include <algorithm>
#include <cmath>

namespace {

// Flights around the model may go this many of its radii away before the
// far plane cuts it, and this small a part of its radius close before the
// near plane does: ten thousand to one, which a 24-bit depth buffer holds.
constexpr float farReach = 100.0f;
constexpr float nearReach = 0.01f;

} // namespace

StartView startViewOf(const Bounds& bounds, float fovDegrees, float aspect) {
    const glm::vec3 centre = bounds.empty ? frameCentre : bounds.centre();
    glm::vec3 half = bounds.empty ? glm::vec3(0.0f) : 0.5f * bounds.size();
    if (!(glm::length(half) > 0.0f))
        half = glm::vec3(0.5f * frameSize);
    const float radius = glm::length(half);
    const float fill = 1.0f - startViewMargin;
    const float tanVertical = std::tan(0.5f * fovDegrees * 3.14159265358979f / 180.0f) * fill;
    const float tanHorizontal = tanVertical * aspect;
    // From the front face's plane; a box seen end-on (a segment along z)
    // still keeps half its radius in front of the camera.
    const float fromFront = std::max({half.x / tanHorizontal, half.y / tanVertical, 0.5f * radius});
    const float distance = half.z + fromFront;
    StartView view;
    view.position = centre + glm::vec3(0.0f, 0.0f, distance);
    view.nearPlane = nearReach * radius;
    view.farPlane = distance + farReach * radius;
    return view;
}
