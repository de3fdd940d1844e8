#pragma once
// The per-tile light lists the lighting shader reads on texture unit 4:
// decoded from GL for checks, and a stand-in for tests that draw the
// lighting program without a renderer.

#include "BulbPass.h"

#include <epoxy/gl.h>

class ShaderProgram;
class UBO;

#include <cstdint>
#include <vector>

struct TileLists {
    int tilesPerRow = 0;
    int wordsPerTile = 0;
    int tileSize = 0; // pixels
    std::vector<std::uint32_t> tileWords; // wordsPerTile per tile, after the header

    int tileCount() const { return wordsPerTile > 0 ? static_cast<int>(tileWords.size()) / wordsPerTile : 0; }
    bool lists(int tile, int light) const {
        const std::size_t word = static_cast<std::size_t>(tile) * wordsPerTile + light / 32;
        return light / 32 < wordsPerTile && (tileWords[word] >> (light % 32) & 1u) != 0;
    }
    int listedIn(int tile) const; // how many lights the tile lists
};

// The whole buffer behind the buffer texture bound to unit 4. Leaves
// GL_TEXTURE0 active.
TileLists readBoundTileLists();

// A buffer texture on unit 4 that lists lights 0 .. count - 1 for every
// tile of a grid of 16 x 16 pixel tiles (by default one tile, for a target
// of at most 16 x 16 pixels). Unit 4 is left empty afterwards.
class EveryLightListed {
public:
    explicit EveryLightListed(int count, int tilesPerRow = 1, int tiles = 1);
    ~EveryLightListed();
    EveryLightListed(const EveryLightListed&) = delete;
    EveryLightListed& operator=(const EveryLightListed&) = delete;

private:
    GLuint buffer = 0, texture = 0;
};

// The bulb pass as the renderer runs it, without a renderer: the pool's
// records projected by lists of its own for the current camera and a width x
// height target (whose viewport it sets), then Light::render with `program`,
// the material block `material`, `pass` and `shown`.
void renderBulbPass(ShaderProgram& program, UBO& material, BulbPass& pass, int width, int height,
                    const FrameOptions& shown = {});
