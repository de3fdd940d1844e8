#pragma once
// Where the camera first stands before a user's model: on the model's front
// (its +z side, +y up), looking at the centre of its bounds from the distance
// at which the whole box fits the window. No GL here.

#include "Framing.h"

// The camera's place, looking along -z with +y up, and the clip planes the
// model's size needs.
struct StartView {
    glm::vec3 position{0.0f};
    float nearPlane = 0.1f;
    float farPlane = 100.0f;
};

// The part of the window's half-width and half-height left free on every
// side of the box's picture.
constexpr float startViewMargin = 0.05f;

// The view of `bounds` through a vertical field of view of `fovDegrees` in a
// window `aspect` (width / height) wide: the box's face nearest the camera
// projects largest, so it decides the distance, and the box then fits
// whatever its proportions. The clip planes keep the box, and flights far
// around it, in front of the near plane and inside the far one. An empty
// box, or one without extent, is seen as a box of frameSize around its
// centre (frameCentre for an empty one).
StartView startViewOf(const Bounds& bounds, float fovDegrees, float aspect);
