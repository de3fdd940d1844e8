#pragma once
// Where the camera first stands before a user's model: on the model's front
// (its +z side, +y up), looking at the centre of its bounds from the distance
// at which the whole model fits the window. No GL here.

#include "Framing.h"

#include <glm/gtc/quaternion.hpp>

#include <vector>

// The camera's place and turn, and the clip planes the model's size needs.
struct StartView {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f}; // identity: looking along -z, +y up
    float nearPlane = 0.1f;
    float farPlane = 100.0f;
};

// The part of the window's half-width and half-height left free on every
// side of the model's picture.
constexpr float startViewMargin = 0.05f;

// The view of `triangles`, whose box is `bounds`, through a vertical field
// of view of `fovDegrees` in a window `aspect` (width / height) wide: from
// the front, at the least distance from the box's centre at which every
// corner projects inside the window less the margin. A model flat across
// that view, a floor or a wall seen edge on, is seen from the side it spans
// instead: a floor (flat in y) from above with its front at the bottom of
// the picture, a wall flat in x from +x. The clip planes keep the model, and
// flights far around it, between them. An empty box, or one without extent,
// is seen as a box of frameSize around its centre (frameCentre for an empty
// one).
StartView startViewOf(const std::vector<SurfaceTriangle>& triangles, const Bounds& bounds, float fovDegrees,
                      float aspect);
