#pragma once
// A fixed scattering of many lights for the tests that fill the pool; the
// pool itself is given back with freeAllLights (ProcessState.h).

#include "Lights.h"
#include "ProcessState.h"

#include <cmath>

// Lights scattered in front of the default camera, around the demo blob,
// until `total` are live: radii from 0.05 to 0.3, colours of their own, every
// fourth a 70-degree spot. The same layout every time.
inline void addScatteredLights(unsigned total) {
    while (Light::count < total) {
        Light& light = Light::getNew();
        const float i = static_cast<float>(light.index);
        light.e_position() = glm::vec3(0.6f * std::sin(i * 1.3f), 0.5f * std::cos(i * 0.7f), 0.4f + 0.0037f * i);
        light.e_radius() = 0.05f + 0.25f * std::fmod(i * 0.618f, 1.0f);
        light.e_color() = glm::vec3(std::fmod(i * 0.31f, 1.0f), 0.5f, 1.0f);
        if (light.index % 4 == 3)
            light.e_angle() = 70.0f;
    }
}
