#version 460 core
// The tile light lists built on the GPU, for the frame benchmark's
// comparison with the lists the program builds on the CPU: one work group
// per 16 x 16 tile gathers the world-space box of the tile's lit fragments
// from the G-buffer and lists every light whose range sphere reaches the
// box. The words are laid out as src/render/TileLightLists.h describes.

layout(local_size_x = 16, local_size_y = 16) in;

struct LightData {
    vec3 position;
    vec3 color;
    vec3 attenuation; // x = radius
    vec4 direction;
};

layout(std140, binding = 2) uniform Lights {
    LightData lights[300];
    int count;
} light_block;

layout(binding = 0) uniform sampler2D gPosition;
layout(binding = 1) uniform sampler2D gNormal;

layout(std430, binding = 0) writeonly buffer TileWords {
    uint words[];
};

uniform int lightCount;
uniform int wordsPerTile;

const int HEADER = 3;
const int MAX_WORDS = 10;
// As src/render/TileLightLists.cpp: wider than any rounding of the lighting
// shader's distance test.
const float RELATIVE_RADIUS_SLACK = 1e-4;
const float POSITION_SLACK = 1e-6;

shared uint boxLow[3];
shared uint boxHigh[3];
shared uint listed[MAX_WORDS];

// A float's bits reordered so that unsigned comparison orders the floats.
uint ordered(float f) {
    uint u = floatBitsToUint(f);
    return (u & 0x80000000u) != 0u ? ~u : u | 0x80000000u;
}

float unordered(uint u) {
    return uintBitsToFloat((u & 0x80000000u) != 0u ? u & 0x7fffffffu : ~u);
}

void main() {
    uint local = gl_LocalInvocationIndex;
    if (local < 3u) {
        boxLow[local] = 0xffffffffu;
        boxHigh[local] = 0u;
    }
    if (local < uint(MAX_WORDS))
        listed[local] = 0u;
    barrier();

    ivec2 texel = ivec2(gl_GlobalInvocationID.xy);
    if (all(lessThan(texel, textureSize(gPosition, 0)))) {
        vec3 N = texelFetch(gNormal, texel, 0).xyz;
        if (dot(N, N) >= 0.25) { // the lighting shader lights only these
            vec3 P = texelFetch(gPosition, texel, 0).xyz;
            for (int a = 0; a < 3; ++a) {
                atomicMin(boxLow[a], ordered(P[a]));
                atomicMax(boxHigh[a], ordered(P[a]));
            }
        }
    }
    barrier();

    if (boxLow[0] <= boxHigh[0]) {
        vec3 low = vec3(unordered(boxLow[0]), unordered(boxLow[1]), unordered(boxLow[2]));
        vec3 high = vec3(unordered(boxHigh[0]), unordered(boxHigh[1]), unordered(boxHigh[2]));
        for (int i = int(local); i < lightCount; i += 256) {
            vec3 c = light_block.lights[i].position;
            float r = light_block.lights[i].attenuation.x;
            vec3 outside = max(max(low - c, c - high), vec3(0.0));
            float reach = r * (1.0 + RELATIVE_RADIUS_SLACK) + POSITION_SLACK * length(c);
            if (r > 0.0 && dot(outside, outside) < reach * reach)
                atomicOr(listed[i / 32], 1u << uint(i % 32));
        }
    }
    barrier();

    uint tile = gl_WorkGroupID.y * gl_NumWorkGroups.x + gl_WorkGroupID.x;
    if (local < uint(wordsPerTile))
        words[HEADER + tile * uint(wordsPerTile) + local] = listed[local];
    if (tile == 0u && local == 0u) {
        words[0] = gl_NumWorkGroups.x;
        words[1] = uint(wordsPerTile);
        words[2] = gl_WorkGroupSize.x; // the tile's side
    }
}
