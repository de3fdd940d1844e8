#pragma once
// Where a world point lands in window pixels under a camera, the current one
// unless named, for tests that look for what was drawn there.

#include "Camera.h"

#include <glm/glm.hpp>

// x from the left, y from the bottom, as GL reads pixels back.
inline glm::vec2 project(const glm::vec3& world, Camera& camera, int width, int height) {
    const glm::vec4 clip = camera.getVP() * glm::vec4(world, 1);
    const glm::vec3 ndc = glm::vec3(clip) / clip.w;
    return {(ndc.x * 0.5f + 0.5f) * width, (ndc.y * 0.5f + 0.5f) * height};
}

inline glm::vec2 project(const glm::vec3& world, int width, int height) {
    return project(world, *Camera::current(), width, height);
}
