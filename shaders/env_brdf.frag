#version 460 core
// Prefiltering of the environment: the split-sum lookup table of the GGX
// specular lobe with Smith's height-correlated visibility, by n.v (s) and
// roughness (t). Under a uniform white light the lobe reflects
// f0 * A + B of it, Schlick's Fresnel being f0 + (1 - f0) (1 - v.h)^5.

#pragma library "importance.glsl"

in vec2 uv;
layout(location = 0) out vec2 scaleBias;

const uint SAMPLES = 128u;

void main() {
    float nDotV = uv.x;
    float alpha = uv.y * uv.y;
    vec3 n = vec3(0.0, 0.0, 1.0);
    vec3 v = vec3(sqrt(1.0 - nDotV * nDotV), 0.0, nDotV);
    vec2 sum = vec2(0.0);
    for (uint i = 0u; i < SAMPLES; ++i) {
        vec3 h = sampleGgx(hammersley(i, SAMPLES), n, alpha);
        vec3 l = reflect(-v, h);
        float nDotL = l.z;
        float nDotH = max(h.z, 0.0);
        float vDotH = max(dot(v, h), 0.0);
        if (nDotL <= 0.0 || nDotH <= 0.0)
            continue;
        // The sample's weight, BRDF x n.l / density, without the Fresnel term.
        float lobe = smithVisibility(nDotL, nDotV, alpha) * 4.0 * nDotL * vDotH / nDotH;
        float schlick = pow(1.0 - vDotH, 5.0);
        sum += vec2((1.0 - schlick) * lobe, schlick * lobe);
    }
    scaleBias = sum / float(SAMPLES);
}
