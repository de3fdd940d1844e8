// Library: the light of the scene's surroundings for the lighting pass,
// from the maps prefiltered at start-up (Environment.h). Needs
// equirect.glsl before it.
//
// environmentLight is the whole image-based term of a metallic-roughness
// surface, in linear radiance: Lambert diffuse from the irradiance map plus
// the split-sum GGX specular (the prefiltered level of the roughness times
// the lookup table's f0 * A + B), with the energy the single-scattering lobe
// loses at high roughness given back as multiple scattering
// (Fdez-Aguera 2019), so that a white furnace stays white at any roughness.
// Occlusion and the strength scale all of it.

layout(binding = 11) uniform sampler2D environmentIrradiance;
layout(binding = 12) uniform sampler2D environmentSpecular; // level i: roughness i / (levels - 1)
layout(binding = 13) uniform sampler2D environmentBrdf;     // (A, B) by (n.v, roughness)

uniform float environmentStrength; // 0 turns the environment off

// n and v unit length, v towards the eye.
vec3 environmentLight(vec3 n, vec3 v, vec3 baseColor, float metallic, float roughness, float occlusion) {
    float nDotV = clamp(dot(n, v), 1e-4, 1.0);
    vec3 f0 = mix(vec3(0.04), baseColor, metallic);
    vec3 diffuseColor = baseColor * (1.0 - metallic);

    float lastLevel = float(textureQueryLevels(environmentSpecular) - 1);
    vec3 reflected = textureLod(environmentSpecular, equirectUv(reflect(-v, n)), roughness * lastLevel).rgb;
    vec3 irradiance = textureLod(environmentIrradiance, equirectUv(n), 0.0).rgb;
    vec2 ab = texture(environmentBrdf, vec2(nDotV, roughness)).rg;

    // Fresnel at grazing angles rises less on rough surfaces.
    vec3 fresnel = f0 + (max(vec3(1.0 - roughness), f0) - f0) * pow(1.0 - nDotV, 5.0);
    vec3 singleScatter = fresnel * ab.x + ab.y;
    float lost = 1.0 - (ab.x + ab.y);
    vec3 meanFresnel = f0 + (1.0 - f0) / 21.0;
    vec3 multipleScatter = lost * singleScatter * meanFresnel / (1.0 - meanFresnel * lost);
    vec3 diffuse = diffuseColor * (1.0 - singleScatter - multipleScatter);

    vec3 light = singleScatter * reflected + (multipleScatter + diffuse) * irradiance;
    return light * occlusion * environmentStrength;
}

// The environment itself along dir, as a background behind the scene.
vec3 environmentBackground(vec3 dir) {
    return textureLod(environmentSpecular, equirectUv(normalize(dir)), 0.0).rgb * environmentStrength;
}
