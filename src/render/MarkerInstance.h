#pragma once
// The per-instance record of the bulb pass's draws, which the bulbs and the
// range spheres take as an instanced vertex attribute.

#include "Buffers.h"

#include <glm/glm.hpp>

// One instance, as the vertex shaders take it from the attribute at location
// binding::markerInstance: x the light's index in the pool; for a
// range sphere, y and z its footprint's corners (inclusive pixels) as
// x0 | y0 << 16 and x1 | y1 << 16.
using MarkerInstance = glm::uvec4;

// Makes the vertex array bound now read its per-instance attribute from
// `instances`, one record per instance from the draw's base instance on
// (divisor 1). The vertex array keeps the buffer's name, so the store may be
// made anew between draws. Leaves `instances` bound to GL_ARRAY_BUFFER.
void attachMarkerInstances(BO& instances);
