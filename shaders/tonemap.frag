#version 460 core
// Tone mapping: the linear radiance the lighting and blend passes summed,
// times the exposure, through the chosen curve, then sRGB-encoded for the
// 8-bit window.
//
//   toneMap 0  none: clamped to [0, 1]
//   toneMap 1  Khronos PBR Neutral: colours below 0.76 pass unchanged
//              (less a small offset near black); brighter ones are
//              compressed towards 1 and desaturated the more they are
//   toneMap 2  ACES filmic, Narkowicz's fit of its curve

layout(binding = 14) uniform sampler2D radiance;

uniform float exposure;
uniform int toneMap;

layout(location = 0) out vec4 fragColor;

const int NEUTRAL = 1;
const int ACES = 2;

vec3 pbrNeutral(vec3 c) {
    const float compressionStart = 0.8 - 0.04;
    const float desaturation = 0.15;
    float low = min(c.r, min(c.g, c.b));
    float offset = low < 0.08 ? low - 6.25 * low * low : 0.04;
    c -= offset;
    float peak = max(c.r, max(c.g, c.b));
    if (peak < compressionStart)
        return c;
    const float d = 1.0 - compressionStart;
    float newPeak = 1.0 - d * d / (peak + d - compressionStart);
    c *= newPeak / peak;
    float g = 1.0 - 1.0 / (desaturation * (peak - newPeak) + 1.0);
    return mix(c, vec3(newPeak), g);
}

vec3 acesFilmic(vec3 c) {
    return (c * (2.51 * c + 0.03)) / (c * (2.43 * c + 0.59) + 0.14);
}

vec3 toneMapped(vec3 c) {
    if (toneMap == NEUTRAL)
        return pbrNeutral(c);
    if (toneMap == ACES)
        return acesFilmic(c);
    return c;
}

// The sRGB curve above its linear toe, 1.055 c^(1/2.4) - 0.055, as a sum of
// c's square, fourth and eighth roots (Ian Taylor's fit, within 0.25/255
// everywhere): three square roots cost a rasteriser far less than the power's
// logarithm and exponential, and the pass runs over every pixel.
vec3 srgbEncoded(vec3 linear) {
    vec3 c = clamp(linear, 0.0, 1.0);
    vec3 s1 = sqrt(c);
    vec3 s2 = sqrt(s1);
    vec3 s3 = sqrt(s2);
    vec3 curve = 0.662002687 * s1 + 0.684122060 * s2 - 0.323583601 * s3 - 0.0225411470 * c;
    return mix(c * 12.92, curve, step(vec3(0.0031308), c));
}

void main() {
    // The target is the window's size: each pixel reads its own texel.
    vec3 c = max(texelFetch(radiance, ivec2(gl_FragCoord.xy), 0).rgb * exposure, vec3(0.0));
    fragColor = vec4(srgbEncoded(toneMapped(c)), 1.0);
}
