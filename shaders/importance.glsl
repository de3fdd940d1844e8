// Library: Monte Carlo integration over the hemisphere for the environment's
// prefiltering. Sample points come from the Hammersley set; directions are
// drawn in proportion to the GGX distribution of half-vectors (specular) or
// to the cosine (diffuse), so every sample weighs the same. alpha is the
// distribution's width, roughness squared.

vec2 hammersley(uint i, uint count) {
    return vec2(float(i) / float(count), float(bitfieldReverse(i)) * 2.3283064365386963e-10);
}

// A unit vector in the frame whose z axis is n.
vec3 aroundNormal(vec3 local, vec3 n) {
    vec3 up = abs(n.y) < 0.999 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0);
    vec3 tangent = normalize(cross(up, n));
    vec3 bitangent = cross(n, tangent);
    return normalize(tangent * local.x + bitangent * local.y + n * local.z);
}

vec3 fromAngles(float cosTheta, float phi) {
    float sinTheta = sqrt(max(1.0 - cosTheta * cosTheta, 0.0));
    return vec3(sinTheta * cos(phi), sinTheta * sin(phi), cosTheta);
}

// A half-vector about n, drawn with density D(h) (n.h).
vec3 sampleGgx(vec2 xi, vec3 n, float alpha) {
    const float pi = 3.14159265358979;
    float cosTheta = sqrt((1.0 - xi.y) / (1.0 + (alpha * alpha - 1.0) * xi.y));
    return aroundNormal(fromAngles(cosTheta, 2.0 * pi * xi.x), n);
}

// A direction about n, drawn with density (n.l) / pi.
vec3 sampleCosine(vec2 xi, vec3 n) {
    const float pi = 3.14159265358979;
    return aroundNormal(fromAngles(sqrt(1.0 - xi.y), 2.0 * pi * xi.x), n);
}

// The GGX normal distribution D(h).
float ggxDistribution(float nDotH, float alpha) {
    const float pi = 3.14159265358979;
    float a2 = alpha * alpha;
    float d = nDotH * nDotH * (a2 - 1.0) + 1.0;
    return a2 / (pi * d * d);
}

// Smith's height-correlated visibility, G / (4 (n.l) (n.v)).
float smithVisibility(float nDotL, float nDotV, float alpha) {
    float a2 = alpha * alpha;
    float ggxV = nDotL * sqrt(nDotV * nDotV * (1.0 - a2) + a2);
    float ggxL = nDotV * sqrt(nDotL * nDotL * (1.0 - a2) + a2);
    float sum = ggxV + ggxL;
    return sum > 0.0 ? 0.5 / sum : 0.0;
}
