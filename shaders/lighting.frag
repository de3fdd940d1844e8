#version 460 core
// Lighting pass: Blinn-Phong over the G-buffer with up to 4,096 point/spot
// lights and the sun. The whole equation sits above the entry-point marker
// so that it has a single source; below it only the G-buffer plumbing.
//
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
// Only the program for more than 300 lights reads them: without MANY_LIGHTS
// the code, and so every rounding, is the block's alone.
layout(binding = 6) uniform samplerBuffer moreLights;

int firstTexelOf(int i) {
    return 4 * (i - MAX_LIGHTS);
}
#endif

layout(std140, binding = 3) uniform Sun {
    vec3 direction; // towards the sun, not necessarily unit length
    vec3 color;
} sun;

const float CONE_EDGE_DEGREES = 1.0;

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

// Most lights are small and far from most fragments: this turns them away
// on the squared distance, before anything else of theirs is read or a root
// taken. A fragment it lets through still meets pointLight's exact tests;
// where rounding could decide differently, at the radius itself, the
// window has already brought the light to within rounding of zero.
bool mayReach(vec3 position, float radius, vec3 P) {
    vec3 toLight = position - P;
    return radius > 0.0 && dot(toLight, toLight) < radius * radius;
}

vec3 pointLight(LightData light, vec3 P, vec3 N, vec3 V, vec3 diffuse, float specular, float exponent) {
    float radius = light.attenuation.x;
    vec3 toLight = light.position - P;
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
    return blinnPhong(N, L, V, light.color * (falloff * cone), diffuse, specular, exponent);
}

vec3 sunLight(vec3 N, vec3 V, vec3 diffuse, float specular, float exponent) {
    float len = length(sun.direction);
    if (!(len > 0.0))
        return vec3(0.0);
    return blinnPhong(N, sun.direction / len, V, sun.color, diffuse, specular, exponent);
}

// What every light's term needs of the fragment: world position P, world
// unit normal N, unit vector V towards the eye, and the material.
struct Surface {
    vec3 P;
    vec3 N;
    vec3 V;
    vec3 diffuse;
    float specular;
    float exponent;
};

// p = Material.p, eye in world space.
Surface surfaceAt(vec3 P, vec3 N, vec3 diffuse, float p, float specular, vec3 eye) {
    vec3 toEye = eye - P;
    float eyeDistance = length(toEye);
    vec3 V = eyeDistance > 0.0 ? toEye / eyeDistance : N;
    return Surface(P, N, V, diffuse, specular, specularExponent(p));
}

// The colour before any point or spot light.
vec3 ambientAndSun(Surface s, vec3 ambient) {
    return ambient * sun.color + sunLight(s.N, s.V, s.diffuse, s.specular, s.exponent);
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
        colour += pointLight(lightAt(i), s.P, s.N, s.V, s.diffuse, s.specular, s.exponent);
    }
    return colour;
}

// P world position, N world unit normal, p = Material.p, eye in world space.
vec3 shade(vec3 P, vec3 N, vec3 diffuse, float p, vec3 ambient, float specular, vec3 eye) {
    Surface s = surfaceAt(P, N, diffuse, p, specular, eye);
    vec3 colour = ambientAndSun(s, ambient);
    // A SIMD rasteriser runs an `if`'s body whenever any fragment of its group
    // takes it, but a loop only while one still wants another turn: so the
    // lights that may reach are noted in a bit set, 32 at a time, and then
    // shaded in the same ascending order.
    int n = clamp(light_block.count, 0, MAX_LIGHTS);
    for (int base = 0; base < n; base += 32) {
        uint reaching = 0u;
        int end = min(base + 32, n);
        for (int i = base; i < end; ++i)
            reaching |= uint(mayReachLight(i, P)) << uint(i - base);
        colour = addLights(colour, s, base, reaching);
    }
    return colour;
}

// ---- G-buffer entry point

layout(binding = 0) uniform sampler2D gPosition;
layout(binding = 1) uniform sampler2D gNormal;
layout(binding = 2) uniform sampler2D gDiffuseP;
layout(binding = 3) uniform sampler2D gAmbientSpecular;

// The lights that may reach each tile of the G-buffer, built on the CPU
// each frame (TileLightLists): texel 0 holds the tiles per row, texel 1 the
// words per tile, texel 2 the tiles' side in pixels (16, or larger where the
// lists would not fit the driver's limit), then come the tiles' words; light
// 32 w + b is bit b of its tile's word w. The tiles' masks of the words that
// list a light follow.
layout(binding = 4) uniform usamplerBuffer tileLights;
const int TILE_HEADER = 3;

in vec2 uv;
flat in vec3 eye;

layout(location = 0) out vec4 fragColor;

int wordsPerTile() {
    return int(texelFetch(tileLights, 1).r);
}

// The first word of the tile that holds the texel which uv samples.
int tileOf(vec2 uv) {
    ivec2 size = textureSize(gPosition, 0);
    ivec2 tile = min(ivec2(uv * vec2(size)), size - 1) / int(texelFetch(tileLights, 2).r);
    return TILE_HEADER + (tile.y * int(texelFetch(tileLights, 0).r) + tile.x) * wordsPerTile();
}

// Adds the terms of the lights that the tile's word w lists and that may
// reach the fragment.
vec3 addListedLights(vec3 colour, Surface s, int tile, int w) {
    uint listed = texelFetch(tileLights, tile + w).r;
    uint reaching = 0u;
    while (listed != 0u) {
        int b = findLSB(listed);
        listed &= listed - 1u;
        reaching |= uint(mayReachLight(32 * w + b, s.P)) << uint(b);
    }
    return addLights(colour, s, 32 * w, reaching);
}

#ifdef MANY_LIGHTS
// The first word of the mask of the tile whose first word is `tile`: the
// masks follow the last tile's words, ceil(words / 32) a tile.
int maskOf(int tile) {
    int words = wordsPerTile();
    int side = int(texelFetch(tileLights, 2).r);
    int tiles = int(texelFetch(tileLights, 0).r) * ((textureSize(gPosition, 0).y + side - 1) / side);
    return TILE_HEADER + tiles * words + (tile - TILE_HEADER) / max(words, 1) * ((words + 31) / 32);
}
#endif

// shade() over only the lights its tile lists, which include every light
// that may reach a fragment of the tile, in the same ascending order: the
// same sum. Every fragment of a tile walks the same list, so the walk takes
// a group of fragments as many turns as the list is long, and no more. With
// thousands of lights most of a tile's words list none: the walk then
// visits only the words its mask marks.
vec3 shade(vec3 P, vec3 N, vec3 diffuse, float p, vec3 ambient, float specular, vec3 eye, int tile) {
    Surface s = surfaceAt(P, N, diffuse, p, specular, eye);
    vec3 colour = ambientAndSun(s, ambient);
    int words = wordsPerTile();
#ifdef MANY_LIGHTS
    int mask = maskOf(tile);
    for (int m = 0; 32 * m < words; ++m) {
        uint marked = texelFetch(tileLights, mask + m).r;
        while (marked != 0u) {
            int w = 32 * m + findLSB(marked);
            marked &= marked - 1u;
            colour = addListedLights(colour, s, tile, w);
        }
    }
#else
    for (int w = 0; w < words; ++w)
        colour = addListedLights(colour, s, tile, w);
#endif
    return colour;
}

void main() {
    vec3 N = texture(gNormal, uv).xyz;
    // Cleared texels hold a zero normal: no geometry, nothing to light.
    if (dot(N, N) < 0.25) {
        fragColor = vec4(0.0, 0.0, 0.0, 1.0);
        return;
    }
    vec4 diffuseP = texture(gDiffuseP, uv);
    vec4 ambientSpecular = texture(gAmbientSpecular, uv);
    vec3 colour = shade(texture(gPosition, uv).xyz, normalize(N), diffuseP.rgb, diffuseP.a,
                        ambientSpecular.rgb, ambientSpecular.a, eye, tileOf(uv));
    fragColor = vec4(colour, 1.0);
}
