#version 460 core
// Prefiltering of the environment: the diffuse irradiance map. Each texel
// holds the cosine-weighted mean of the radiance over the hemisphere about
// its direction, E / pi, so that a Lambert surface of albedo c reflects
// c times the texel.

#pragma library "equirect.glsl"
#pragma library "importance.glsl"

in vec2 uv;
layout(location = 0) out vec4 irradiance;

layout(binding = 0) uniform sampler2D source; // with all its mip levels

const uint SAMPLES = 128u;

void main() {
    const float pi = 3.14159265358979;
    vec3 n = equirectDirection(uv);
    vec3 sum = vec3(0.0);
    for (uint i = 0u; i < SAMPLES; ++i) {
        vec3 l = sampleCosine(hammersley(i, SAMPLES), n);
        float pdf = max(dot(n, l), 1e-4) / pi;
        sum += filteredRadiance(source, l, 1.0 / (float(SAMPLES) * pdf));
    }
    irradiance = vec4(sum / float(SAMPLES), 1.0);
}
