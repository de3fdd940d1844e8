#pragma once
// The renderer's G-buffer read back to the CPU, texel by texel, for tests that
// check what the passes after the geometry pass made of it.

#include "Renderer.h"

#include <glm/glm.hpp>

#include <cstddef>
#include <vector>

// The four targets' texels as floats, row by row from the bottom left.
struct GBufferTexels {
    int width = 0, height = 0;
    std::vector<glm::vec4> position, normal, diffuseP, ambientSpecular;

    // Whether the geometry pass wrote texel i: the cleared normal is zero,
    // a drawn one is of unit length.
    bool hasGeometry(std::size_t i) const { return glm::dot(glm::vec3(normal[i]), glm::vec3(normal[i])) >= 0.25f; }
};

// Reads every target of `g`; waits for the GL work that draws them.
GBufferTexels readGBuffer(const GBuffer& g);
