// Library: linear radiance to the 8-bit window's colour: times the exposure,
// through the chosen curve, then sRGB-encoded. The tone-mapping pass applies
// it to the radiance target; the lighting pass applies it itself where no
// pass after it needs the linear picture.
//
//   toneMap 0  none: clamped to [0, 1]
//   toneMap 1  Khronos PBR Neutral: colours below 0.76 pass unchanged
//              (less a small offset near black); brighter ones are
//              compressed towards 1 and desaturated the more they are
//   toneMap 2  ACES filmic, Narkowicz's fit of its curve

uniform float exposure;
uniform int toneMap;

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
// logarithm and exponential, and this runs over every pixel.
vec3 srgbEncoded(vec3 linear) {
    vec3 c = clamp(linear, 0.0, 1.0);
    vec3 s1 = sqrt(c);
    vec3 s2 = sqrt(s1);
    vec3 s3 = sqrt(s2);
    vec3 curve = 0.662002687 * s1 + 0.684122060 * s2 - 0.323583601 * s3 - 0.0225411470 * c;
    return mix(c * 12.92, curve, step(vec3(0.0031308), c));
}

vec3 displayed(vec3 radiance) {
    return srgbEncoded(toneMapped(max(radiance * exposure, vec3(0.0))));
}

// `c` as the RGBA16F radiance target holds it, so that a picture tone-mapped
// by the lighting pass is the one the tone-mapping pass makes of the target.
// Rounded towards zero and held to the largest finite half float, as Mesa's
// llvmpipe stores colours into the target: 10 bits of mantissa for normal
// halves, steps of 2^-24 below 2^-14.
vec3 storedAsHalf(vec3 c) {
    vec3 normal = uintBitsToFloat(floatBitsToUint(c) & 0xffffe000u);
    vec3 subnormal = trunc(c * 16777216.0) / 16777216.0;
    return clamp(mix(normal, subnormal, lessThan(abs(c), vec3(0.00006103515625))), -65504.0, 65504.0);
}
