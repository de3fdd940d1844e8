#pragma once
// The light pool is process-wide: tests that take lights give them all back.

#include "Lights.h"

inline void freeAllLights() {
    while (Light::count > 0)
        Light::findByIndex(Light::count - 1).destroy();
}
