// The fitted starting view of a model.

#include "StartView.h"

#include <algorithm>
#include <cmath>

namespace {

// Flights around the model may go this many of its radii away before the
// far plane cuts it, and this small a part of its radius close before the
// near plane does: ten thousand to one, which a 24-bit depth buffer holds.
constexpr float farReach = 100.0f;
constexpr float nearReach = 0.01f;

// A box thinner than this part of its largest extent is flat.
constexpr float flatness = 0.01f;

// The camera's right, up and backward axes in the world.
struct ViewAxes {
    glm::vec3 right, up, back;
};

ViewAxes axesFor(const glm::vec3& size) {
    const float largest = std::max({size.x, size.y, size.z});
    if (size.y <= flatness * largest)
        return {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}};
    if (size.x <= flatness * largest)
        return {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}};
    return {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
}

} // namespace

StartView startViewOf(const std::vector<SurfaceTriangle>& triangles, const Bounds& bounds, float fovDegrees,
                      float aspect) {
    const glm::vec3 centre = bounds.empty ? frameCentre : bounds.centre();
    glm::vec3 half = bounds.empty ? glm::vec3(0.0f) : 0.5f * bounds.size();
    if (!(glm::length(half) > 0.0f))
        half = glm::vec3(0.5f * frameSize);
    const float radius = glm::length(half);
    const ViewAxes axes = axesFor(2.0f * half);
    const float tanVertical = std::tan(glm::radians(0.5f * fovDegrees)) * (1.0f - startViewMargin);
    const float tanHorizontal = tanVertical * aspect;
    // A corner at x across, y up and z towards the camera stays in the
    // window from the distance z + |x| / tan(horizontal half-angle), and
    // likewise for y; nothing comes closer than half the radius.
    float distance = 0.5f * radius;
    for (const SurfaceTriangle& triangle : triangles)
        for (const glm::vec3& corner : triangle.corners) {
            const glm::vec3 p = corner - centre;
            const float across = std::abs(glm::dot(p, axes.right)) / tanHorizontal;
            const float up = std::abs(glm::dot(p, axes.up)) / tanVertical;
            const float fromCamera = glm::dot(p, axes.back) + std::max(across, up);
            if (std::isfinite(fromCamera))
                distance = std::max(distance, fromCamera);
        }
    StartView view;
    view.position = centre + distance * axes.back;
    view.rotation = glm::quat_cast(glm::mat3(axes.right, axes.up, axes.back));
    view.nearPlane = nearReach * radius;
    view.farPlane = distance + farReach * radius;
    return view;
}
