#version 460 core
// Prefiltering of the environment: one level of the specular map, the
// radiance reflected about each texel's direction by a GGX lobe of the
// given roughness, seen head on (n = v = r, the split-sum approximation).
// Samples weigh by n.l. Roughness 0 is the mirror: the source resampled.

#pragma library "equirect.glsl"
#pragma library "importance.glsl"

in vec2 uv;
layout(location = 0) out vec4 radiance;

layout(binding = 0) uniform sampler2D source; // with all its mip levels
uniform float roughness;
uniform float texelSolidAngle; // of this level at the equator

const uint SAMPLES = 64u;

void main() {
    vec3 n = equirectDirection(uv);
    if (roughness <= 0.0) {
        radiance = vec4(filteredRadiance(source, n, texelSolidAngle), 1.0);
        return;
    }
    float alpha = roughness * roughness;
    vec3 sum = vec3(0.0);
    float weight = 0.0;
    for (uint i = 0u; i < SAMPLES; ++i) {
        vec3 h = sampleGgx(hammersley(i, SAMPLES), n, alpha);
        vec3 l = reflect(-n, h);
        float nDotL = dot(n, l);
        if (nDotL <= 0.0)
            continue;
        // With v = n the density of l is D(h) / 4.
        float pdf = max(ggxDistribution(max(dot(n, h), 0.0), alpha) * 0.25, 1e-6);
        sum += filteredRadiance(source, l, 1.0 / (float(SAMPLES) * pdf)) * nDotL;
        weight += nDotL;
    }
    radiance = vec4(sum / max(weight, 1e-6), 1.0);
}
