// Library: the lights listed for each tile of the window, and the lighting
// equation over them alone. Needs shading.glsl before it.

// The lights that may reach each tile of the G-buffer, built on the CPU
// each frame (TileLightLists): texel 0 holds the tiles per row, texel 1 the
// words per tile, texel 2 the tiles' side in pixels (16, or larger where the
// lists would not fit the driver's limit), then come the tiles' words; light
// 32 w + b is bit b of its tile's word w.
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

// shade() over only the lights its tile lists, which include every light
// that may reach a fragment of the tile, in the same ascending order: the
// same sum. Every fragment of a tile walks the same list, so the walk takes
// a group of fragments as many turns as the list is long, and no more.
vec3 shade(Surface s, int tile) {
    vec3 colour = ambientAndSun(s);
    int words = wordsPerTile();
    for (int w = 0; w < words; ++w) {
        uint listed = texelFetch(tileLights, tile + w).r;
        uint reaching = 0u;
        while (listed != 0u) {
            int b = findLSB(listed);
            listed &= listed - 1u;
            reaching |= uint(mayReachLight(32 * w + b, s.P)) << uint(b);
        }
        colour = addLights(colour, s, 32 * w, reaching);
    }
    return colour;
}
