// Library: the lights listed for each tile of the window, and the lighting
// equation over them alone. Needs shading.glsl before it.

// The lights that may reach each tile of the G-buffer, built on the CPU
// each frame (TileLightLists): texel 0 holds the tiles per row, texel 1 the
// words per tile, texel 2 the tiles' side in pixels (16, or larger where the
// lists would not fit the driver's limit), then come the tiles' words; light
// 32 w + b is bit b of its tile's word w. The tiles' masks of the words that
// list a light follow.
layout(binding = 4) uniform usamplerBuffer tileLights;
const int TILE_HEADER = 3;

int wordsPerTile() {
    return int(texelFetch(tileLights, 1).r);
}

// The first word of the tile that holds the pixel.
int tileOf(ivec2 pixel) {
    ivec2 tile = pixel / int(texelFetch(tileLights, 2).r);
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
// The height in pixels of the picture that the tiles cover, which the
// shader using this library defines.
int tiledHeight();

// The first word of the mask of the tile whose first word is `tile`: the
// masks follow the last tile's words, ceil(words / 32) a tile.
int maskOf(int tile) {
    int words = wordsPerTile();
    int side = int(texelFetch(tileLights, 2).r);
    int tiles = int(texelFetch(tileLights, 0).r) * ((tiledHeight() + side - 1) / side);
    return TILE_HEADER + tiles * words + (tile - TILE_HEADER) / max(words, 1) * ((words + 31) / 32);
}
#endif

// shade() over only the lights its tile lists, which include every light
// that may reach a fragment of the tile, in the same ascending order: the
// same sum. Every fragment of a tile walks the same list, so the walk takes
// a group of fragments as many turns as the list is long, and no more. With
// thousands of lights most of a tile's words list none: the walk then
// visits only the words its mask marks.
vec3 shade(Surface s, int tile) {
    vec3 colour = ambientAndSun(s);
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
