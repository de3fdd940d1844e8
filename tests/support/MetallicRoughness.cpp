// glTF's metallic-roughness BRDF from Appendix B of the glTF 2.0 standard.

#include "MetallicRoughness.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float pi = 3.14159265358979f;

// Trowbridge-Reitz (GGX) distribution of microfacet normals.
float distribution(float nDotH, float alpha) {
    if (nDotH <= 0.0f)
        return 0.0f;
    const float a2 = alpha * alpha;
    const float denominator = nDotH * nDotH * (a2 - 1.0f) + 1.0f;
    return a2 / (pi * denominator * denominator);
}

// Smith's Lambda for GGX along a direction at cosine `c` from the normal.
float smithLambda(float c, float alpha) {
    const float tan2 = (1.0f - c * c) / (c * c);
    return 0.5f * (std::sqrt(1.0f + alpha * alpha * tan2) - 1.0f);
}

// G2 / (4 |n.l| |n.v|) with the height-correlated G2 = 1 / (1 + Lambda(l) + Lambda(v)).
float visibility(float nDotL, float nDotV, float alpha) {
    const float g2 = 1.0f / (1.0f + smithLambda(nDotL, alpha) + smithLambda(nDotV, alpha));
    return g2 / (4.0f * nDotL * nDotV);
}

} // namespace

glm::vec3 metallicRoughnessReflectance(glm::vec3 n, glm::vec3 l, glm::vec3 v, const MetallicRoughnessInputs& m) {
    const float nDotL = glm::dot(n, l);
    if (nDotL <= 0.0f)
        return glm::vec3(0.0f);
    // A normal turned from the eye (interpolated at a silhouette) is taken
    // as grazing, as the renderer takes it.
    const float nDotV = std::max(glm::dot(n, v), 1e-4f);
    const glm::vec3 h = glm::normalize(l + v);
    const float alpha = std::max(m.roughness * m.roughness, smallestAlpha);

    const glm::vec3 f0 = glm::mix(glm::vec3(0.04f), m.baseColor, m.metallic);
    const glm::vec3 fresnel = f0 + (glm::vec3(1.0f) - f0) * std::pow(1.0f - std::abs(glm::dot(v, h)), 5.0f);
    const glm::vec3 cDiff = glm::mix(m.baseColor, glm::vec3(0.0f), m.metallic);
    const glm::vec3 diffuse = (glm::vec3(1.0f) - fresnel) * cDiff / pi;
    const glm::vec3 specular = fresnel * distribution(glm::dot(n, h), alpha) * visibility(nDotL, nDotV, alpha);
    return (diffuse + specular) * nDotL;
}

float srgbEncode(float linear) {
    const float c = std::clamp(linear, 0.0f, 1.0f);
    return c <= 0.0031308f ? 12.92f * c : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}
