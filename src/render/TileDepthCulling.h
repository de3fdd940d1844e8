#pragma once
// Narrows the tile light lists, on the GPU, to the lights that reach the
// surfaces their tiles show: the depth the lists built from footprints lack.

#include "Shader.h"

class Texture;
class TileLightLists;

// Owns its compute program (shaders/tile_depth_cull.comp), shared as
// ShaderProgram copies share it.
class TileDepthCulling {
public:
    // Builds the program; needs a current GL 4.6 context.
    TileDepthCulling();

    // Past the light block's lights, clears from the last lists `lists`
    // built every light whose range sphere misses the world-space box of its
    // tile's drawn texels of `position` (a texel is drawn where `normal` is
    // not the cleared zero), and every light of a tile with none. Up to the
    // block's lights it leaves the lists as they are: there even the
    // shortest lists save llvmpipe about nothing, as the terms of the lights
    // that do reach, not the tests, are most of the lighting pass
    // (bench/NOTES.md). Reads the lights from the light block and the
    // storage block as the lighting shader does. Binds `position` and
    // `normal` to their units, the lists to binding::tileListWords, leaves
    // the program current, and orders its writes before the texel fetches
    // that follow.
    void cull(const TileLightLists& lists, Texture& position, Texture& normal);

private:
    ShaderProgram program;
};
