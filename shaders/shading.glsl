// Library: the lighting equation of the lighting and blend passes, Blinn-Phong
// or glTF's metallic-roughness model, with up to 4,096 point/spot lights
// (past the block's 300 only where MANY_LIGHTS is defined) and the sun. Needs equirect.glsl and environment.glsl before it.
//
// Blinn-Phong:
//   colour = ambient * sun.color
//          + sun:    diffuse * N.L * sun.color + specular * (N.H)^e * sun.color
//          + light i < count, when the fragment is within its radius and cone:
//                    (diffuse * N.L + specular * (N.H)^e) * color * falloff
//
//   e = clamp(1000 / p, 1, 1000), p being Material.p = 1000 / Ns.
//   falloff = 1 / (1 + a.y d + a.z d^2) * (1 - (d / r)^4)^2, r = a.x: the
//   window brings the light smoothly to 0 at its radius, so the cut-off
//   leaves no ring. A radius of 0 (or below) lights nothing.
//   Cone: direction.xyz is the axis, direction.w the half-angle in degrees.
//   180 or more lights all around. Otherwise nothing reaches a fragment
//   whose direction from the light is further than the half-angle from the
//   axis; inside, a smoothstep edge of 1 degree (half the cone below 2
//   degrees) softens the border. A half-angle of 0 or less lights nothing.
//   The sun's direction points from the surface towards the sun and is
//   normalised here; a zero direction gives only the ambient term.
//   The sum is written as is: no tone mapping, no gamma.
//
// Metallic-roughness (glTF 2.0, Appendix B), in linear radiance:
//   colour = emissive + environmentLight(N, V, base, metallic, roughness, occlusion)
//          + each light above and the sun: (f_diffuse + f_specular) * E * N.L
//   E = pi * color * falloff * cone: a light of colour c makes a white
//   Lambert surface facing it reflect c, as the Phong path's diffuse does.
//   c_diff = base * (1 - metallic), f0 = mix(0.04, base, metallic),
//   alpha = roughness^2 (kept above MIN_ALPHA, so that a mirror's highlight
//   stays finite), F = f0 + (1 - f0) (1 - V.H)^5,
//   f_diffuse = (1 - F) c_diff / pi, f_specular = F D Vis,
//   D = alpha^2 / (pi ((N.H)^2 (alpha^2 - 1) + 1)^2),
//   Vis = 0.5 / (N.L sqrt((N.V)^2 (1 - alpha^2) + alpha^2)
//              + N.V sqrt((N.L)^2 (1 - alpha^2) + alpha^2)),
//   N.V kept above MIN_NDOTV: a normal map may turn N away from the eye.
//   Occlusion darkens only the environment's light.

struct LightData {
    vec3 position;
    vec3 color;
    vec3 attenuation; // x = radius, y = linear, z = quadratic coefficient
    vec4 direction;   // xyz = axis, w = half-angle in degrees
};

const int MAX_LIGHTS = 300;

layout(std140, binding = 2) uniform Lights {
    LightData lights[MAX_LIGHTS];
    int count; // byte 19200
} light_block;

#ifdef MANY_LIGHTS
// The records of lights 300 and up, which the uniform block cannot hold,
// four texels a record in the order of LightData (src/render/LightStorage.h).
// Only the programs for more than 300 lights read them: without MANY_LIGHTS
// the code, and so every rounding, is the block's alone.
layout(binding = 15) uniform samplerBuffer moreLights;

int firstTexelOf(int i) {
    return 4 * (i - MAX_LIGHTS);
}
#endif

layout(std140, binding = 3) uniform Sun {
    vec3 direction; // towards the sun, not necessarily unit length
    vec3 color;
} sun;

const float CONE_EDGE_DEGREES = 1.0;
const float PI = 3.14159265358979;
const float MIN_ALPHA = 1e-3;
const float MIN_NDOTV = 1e-4;

float specularExponent(float p) {
    return clamp(1000.0 / max(p, 1e-3), 1.0, 1000.0);
}

// Light arriving along unit L with the given colour, seen along unit V.
vec3 blinnPhong(vec3 N, vec3 L, vec3 V, vec3 radiance, vec3 diffuse, float specular, float exponent) {
    float NdotL = dot(N, L);
    if (NdotL <= 0.0)
        return vec3(0.0);
    vec3 lit = diffuse * NdotL;
    vec3 halfway = L + V;
    float halfwayLength = length(halfway);
    if (specular > 0.0 && halfwayLength > 0.0) {
        float NdotH = dot(N, halfway / halfwayLength);
        if (NdotH > 0.0)
            lit += vec3(specular * pow(NdotH, exponent));
    }
    return lit * radiance;
}

// glTF's metallic-roughness BRDF times N.L for unit N, L, V: what a unit
// irradiance arriving along L sends towards V.
vec3 metallicRoughness(vec3 N, vec3 L, vec3 V, vec3 base, float metallic, float roughness) {
    float NdotL = dot(N, L);
    if (NdotL <= 0.0)
        return vec3(0.0);
    vec3 H = normalize(L + V);
    float NdotV = max(dot(N, V), MIN_NDOTV);
    float NdotH = max(dot(N, H), 0.0);
    float VdotH = max(dot(V, H), 0.0);
    float alpha = max(roughness * roughness, MIN_ALPHA);
    float alpha2 = alpha * alpha;
    vec3 f0 = mix(vec3(0.04), base, metallic);
    vec3 F = f0 + (1.0 - f0) * pow(1.0 - VdotH, 5.0);
    float d = NdotH * NdotH * (alpha2 - 1.0) + 1.0;
    float D = alpha2 / (PI * d * d);
    float Vis = 0.5 / (NdotL * sqrt(NdotV * NdotV * (1.0 - alpha2) + alpha2) +
                       NdotV * sqrt(NdotL * NdotL * (1.0 - alpha2) + alpha2));
    vec3 diffuse = (1.0 - F) * base * (1.0 - metallic) / PI;
    return (diffuse + F * D * Vis) * NdotL;
}

// 1 inside the cone, 0 outside, a smoothstep across its last degree.
float coneFactor(vec4 direction, vec3 fromLight) {
    float halfAngle = direction.w;
    if (halfAngle >= 180.0)
        return 1.0;
    if (!(halfAngle > 0.0))
        return 0.0;
    float inner = max(halfAngle - CONE_EDGE_DEGREES, 0.5 * halfAngle);
    float cosAxis = dot(fromLight, normalize(direction.xyz));
    return smoothstep(cos(radians(halfAngle)), cos(radians(inner)), cosAxis);
}

// What every light's term needs of the fragment: world position P, world
// unit normal N, unit vector V towards the eye, and the material of its
// shading model: Blinn-Phong's diffuse colour, specular strength and
// exponent and ambient colour, or metallic-roughness's base colour (in
// `diffuse`), metallic, roughness, occlusion and emitted radiance.
struct Surface {
    vec3 P;
    vec3 N;
    vec3 V;
    vec3 diffuse;
    float specular;
    float exponent;
    vec3 ambient;
    bool metallicRoughness;
    float metallic;
    float roughness;
    float occlusion;
    vec3 emissive;
};

// Light arriving along unit L with the given colour, as the surface's
// shading model reflects it.
vec3 reflected(Surface s, vec3 L, vec3 radiance) {
    if (s.metallicRoughness)
        return metallicRoughness(s.N, L, s.V, s.diffuse, s.metallic, s.roughness) * (PI * radiance);
    return blinnPhong(s.N, L, s.V, radiance, s.diffuse, s.specular, s.exponent);
}

// Most lights are small and far from most fragments: this turns them away
// on the squared distance, before anything else of theirs is read or a root
// taken. A fragment it lets through still meets pointLight's exact tests;
// where rounding could decide differently, at the radius itself, the
// window has already brought the light to within rounding of zero.
bool mayReach(vec3 position, float radius, vec3 P) {
    vec3 toLight = position - P;
    return radius > 0.0 && dot(toLight, toLight) < radius * radius;
}

vec3 pointLight(LightData light, Surface s) {
    float radius = light.attenuation.x;
    vec3 toLight = light.position - s.P;
    float d = length(toLight);
    // Written so that a NaN radius also lights nothing.
    if (!(d < radius) || d <= 0.0)
        return vec3(0.0);
    vec3 L = toLight / d;
    float cone = coneFactor(light.direction, -L);
    if (cone <= 0.0)
        return vec3(0.0);
    float q = d / radius;
    float window = clamp(1.0 - q * q * q * q, 0.0, 1.0);
    float falloff = window * window / (1.0 + light.attenuation.y * d + light.attenuation.z * d * d);
    return reflected(s, L, light.color * (falloff * cone));
}

vec3 sunLight(Surface s) {
    float len = length(sun.direction);
    if (!(len > 0.0))
        return vec3(0.0);
    return reflected(s, sun.direction / len, sun.color);
}

// The unit vector from P towards the eye, or N where they meet.
vec3 towardsEye(vec3 P, vec3 N, vec3 eye) {
    vec3 toEye = eye - P;
    float eyeDistance = length(toEye);
    return eyeDistance > 0.0 ? toEye / eyeDistance : N;
}

// p = Material.p, eye in world space.
Surface surfaceAt(vec3 P, vec3 N, vec3 diffuse, float p, vec3 ambient, float specular, vec3 eye) {
    return Surface(P, N, towardsEye(P, N, eye), diffuse, specular, specularExponent(p), ambient, false, 0.0, 0.0,
                   0.0, vec3(0.0));
}

Surface metallicRoughnessSurfaceAt(vec3 P, vec3 N, vec3 base, float metallic, float roughness, float occlusion,
                                   vec3 emissive, vec3 eye) {
    return Surface(P, N, towardsEye(P, N, eye), base, 0.0, 1.0, vec3(0.0), true, metallic, roughness, occlusion,
                   emissive);
}

// The colour before any point or spot light.
vec3 ambientAndSun(Surface s) {
    vec3 unlit = s.metallicRoughness
                     ? s.emissive + environmentLight(s.N, s.V, s.diffuse, s.metallic, s.roughness, s.occlusion)
                     : s.ambient * sun.color;
    return unlit + sunLight(s);
}

bool mayReachLight(int i, vec3 P) {
#ifdef MANY_LIGHTS
    if (i >= MAX_LIGHTS)
        return mayReach(texelFetch(moreLights, firstTexelOf(i)).xyz, texelFetch(moreLights, firstTexelOf(i) + 2).x, P);
#endif
    return mayReach(light_block.lights[i].position, light_block.lights[i].attenuation.x, P);
}

LightData lightAt(int i) {
#ifdef MANY_LIGHTS
    if (i >= MAX_LIGHTS) {
        int t = firstTexelOf(i);
        return LightData(texelFetch(moreLights, t).xyz, texelFetch(moreLights, t + 1).xyz,
                         texelFetch(moreLights, t + 2).xyz, texelFetch(moreLights, t + 3));
    }
#endif
    return light_block.lights[i];
}

// Adds the terms of the lights base + b, b each set bit of `reaching`, in
// ascending order.
vec3 addLights(vec3 colour, Surface s, int base, uint reaching) {
    while (reaching != 0u) {
        int i = base + findLSB(reaching);
        reaching &= reaching - 1u;
        colour += pointLight(lightAt(i), s);
    }
    return colour;
}

// Every light's term at the surface.
vec3 shade(Surface s) {
    vec3 colour = ambientAndSun(s);
    // A SIMD rasteriser runs an `if`'s body whenever any fragment of its group
    // takes it, but a loop only while one still wants another turn: so the
    // lights that may reach are noted in a bit set, 32 at a time, and then
    // shaded in the same ascending order.
    int n = clamp(light_block.count, 0, MAX_LIGHTS);
    for (int base = 0; base < n; base += 32) {
        uint reaching = 0u;
        int end = min(base + 32, n);
        for (int i = base; i < end; ++i)
            reaching |= uint(mayReachLight(i, s.P)) << uint(i - base);
        colour = addLights(colour, s, base, reaching);
    }
    return colour;
}

// P world position, N world unit normal, p = Material.p, eye in world space.
vec3 shade(vec3 P, vec3 N, vec3 diffuse, float p, vec3 ambient, float specular, vec3 eye) {
    return shade(surfaceAt(P, N, diffuse, p, ambient, specular, eye));
}

