#version 460 core
// Narrows the tile light lists to the lights whose range spheres reach the
// world-space box of the tile's lit texels. The lists the CPU builds from the
// lights' footprints know nothing of depth, so they also hold every light in
// front of or behind the tile's surfaces. One invocation takes one tile,
// its texels and then its words, with no barrier: llvmpipe runs a barrier by
// switching between a work group's invocations, dearer than the walk. The
// words are laid out as src/render/TileLightLists.h describes; the header
// stays, and each tile's mask is brought down to the words it still lists.

layout(local_size_x = 8) in;

struct LightData {
    vec3 position;
    vec3 color;
    vec3 attenuation; // x = radius
    vec4 direction;
};

const int MAX_LIGHTS = 300;

layout(std140, binding = 2) uniform Lights {
    LightData lights[MAX_LIGHTS];
    int count;
} light_block;

layout(std430, binding = 2) readonly buffer MoreLights {
    LightData lights[];
} more_lights;

layout(std430, binding = 3) buffer TileWords {
    uint words[];
};

layout(binding = 0) uniform sampler2D gPosition;
layout(binding = 1) uniform sampler2D gNormal;

uniform int tileCount;

const int HEADER = 3;
// Wider than any rounding of the lighting shader's distance test, and of
// the box test below, as in src/render/TileLightLists.cpp.
const float RELATIVE_RADIUS_SLACK = 1e-4;
const float POSITION_SLACK = 1e-6;

vec4 sphereOf(int i) {
    if (i >= MAX_LIGHTS)
        return vec4(more_lights.lights[i - MAX_LIGHTS].position, more_lights.lights[i - MAX_LIGHTS].attenuation.x);
    return vec4(light_block.lights[i].position, light_block.lights[i].attenuation.x);
}

bool reachesBox(vec4 sphere, vec3 low, vec3 high) {
    vec3 outside = max(max(low - sphere.xyz, sphere.xyz - high), vec3(0.0));
    float reach = sphere.w * (1.0 + RELATIVE_RADIUS_SLACK) + POSITION_SLACK * length(sphere.xyz);
    return sphere.w > 0.0 && dot(outside, outside) < reach * reach;
}

void main() {
    int tile = int(gl_GlobalInvocationID.x);
    if (tile >= tileCount)
        return;
    int tilesPerRow = int(words[0]);
    int wordsPerTile = int(words[1]);
    int side = int(words[2]);
    ivec2 first = ivec2(tile % tilesPerRow, tile / tilesPerRow) * side;
    ivec2 last = min(first + side, textureSize(gPosition, 0)) - 1;

    const float huge = uintBitsToFloat(0x7f7fffffu); // the largest float
    vec3 low = vec3(huge), high = vec3(-huge);
    for (int y = first.y; y <= last.y; ++y)
        for (int x = first.x; x <= last.x; ++x) {
            vec3 N = texelFetch(gNormal, ivec2(x, y), 0).xyz;
            if (dot(N, N) < 0.25) // cleared: the lighting shader lights nothing here
                continue;
            vec3 P = texelFetch(gPosition, ivec2(x, y), 0).xyz;
            low = min(low, P);
            high = max(high, P);
        }
    bool lit = all(lessThanEqual(low, high));

    int base = HEADER + tile * wordsPerTile;
    int maskWords = (wordsPerTile + 31) / 32;
    int masks = HEADER + tileCount * wordsPerTile + tile * maskWords;
    for (int m = 0; m < maskWords; ++m) {
        uint marked = words[masks + m];
        uint stillMarked = 0u;
        while (marked != 0u) {
            int w = 32 * m + findLSB(marked);
            marked &= marked - 1u;
            uint listed = words[base + w];
            uint kept = 0u;
            while (lit && listed != 0u) {
                int b = findLSB(listed);
                listed &= listed - 1u;
                if (reachesBox(sphereOf(32 * w + b), low, high))
                    kept |= 1u << uint(b);
            }
            words[base + w] = kept;
            stillMarked |= uint(kept != 0u) << uint(w % 32);
        }
        words[masks + m] = stillMarked;
    }
}
