#pragma once
// glTF 2.0's metallic-roughness BRDF (its Appendix B) on the CPU, written
// from the formulas, for tests that hold the renderer's pictures against it.
// The masking-shadowing term is the height-correlated Smith function in its
// Lambda form; the shader uses the algebraically equal visibility form.

#include <glm/glm.hpp>

struct MetallicRoughnessInputs {
    glm::vec3 baseColor{1.0f};
    float metallic = 1.0f;
    float roughness = 1.0f;
};

// The renderer keeps alpha = roughness^2 above this, so that a mirror's
// highlight stays finite; the reference does the same.
constexpr float smallestAlpha = 1e-3f;

// f(l, v) * (n . l) for unit n, l (towards the light) and v (towards the
// eye): the radiance towards v per unit irradiance arriving along l at
// normal incidence. Zero where l is below the surface.
glm::vec3 metallicRoughnessReflectance(glm::vec3 n, glm::vec3 l, glm::vec3 v, const MetallicRoughnessInputs& m);

// The sRGB transfer function of a linear value in [0, 1].
float srgbEncode(float linear);
