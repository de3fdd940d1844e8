#pragma once
// The fixed scattering of many lights that the tests which fill the pool and
// the frame benchmark share; the tests give the pool back with freeAllLights
// (ProcessState.h).

#include "Lights.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <random>

// Small lights scattered through the volume around the demo blob in front of
// the default camera (the blob spans about x, y in [-0.48, 0.48], z in
// [0.75, 1.25]) until `total` are live: radii from 0.05 to 0.3, colours of
// their own, one spot in four. The same layout every run, so the benchmark's
// pictures can be compared byte for byte.
inline void addScatteredLights(unsigned total) {
    std::mt19937 rng(20261222u);
    std::uniform_real_distribution<float> x(-0.6f, 0.6f), y(-0.5f, 0.5f), z(0.4f, 1.5f), radius(0.05f, 0.3f),
        channel(0.2f, 1.0f), unit(-1.0f, 1.0f);
    while (Light::count < total) {
        Light& light = Light::getNew();
        light.e_position() = glm::vec3(x(rng), y(rng), z(rng));
        light.e_radius() = radius(rng);
        light.e_color() = glm::vec3(channel(rng), channel(rng), channel(rng));
        if (Light::count % 4 == 0) {
            light.e_angle() = 70.0f;
            const glm::vec3 axis(unit(rng), unit(rng), unit(rng) + 0.01f);
            light.e_rotation() = glm::angleAxis(glm::radians(90.0f * unit(rng)), glm::normalize(axis));
        }
    }
}
