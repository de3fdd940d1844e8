#pragma once
// Which lights may reach each tile of the screen (16 x 16 pixels, larger
// where the lists would not fit the driver's limit), for the lighting
// shader: built on the CPU from the lights' screen-space bounds, once a frame.

#include "Buffers.h"

#include <glm/glm.hpp>

#include <cstddef>
#include <cstdint>
#include <vector>

struct LightData;

// Inclusive pixel bounds; empty when x0 > x1 or y0 > y1.
struct PixelRect {
    int x0, y0, x1, y1;
    bool empty() const { return x0 > x1 || y0 > y1; }
};

// The pixels of a width x height target, drawn through `viewProjection` and
// `viewport`, whose fragment may lie closer than `radius` to `centre`.
// Conservative by a pixel and a small part of the radius, to cover the
// rounding of interpolated positions and of the shader's distance test.
// A sphere that crosses the eye plane (the camera inside it or behind it)
// covers the whole target; one wholly before the near plane or beyond the
// far plane, or of radius 0 or NaN, covers nothing.
PixelRect sphereFootprint(const glm::mat4& viewProjection, const glm::ivec4& viewport, int width, int height,
                          glm::vec3 centre, float radius);

// A sphere as sphereFootprint sees it: its footprint, and how far its centre
// lies in front of the eye (its clip-space w, the view depth under a
// perspective projection; 0 or less at or behind the eye, NaN for a NaN
// centre), from which the size it appears at follows.
struct SphereOnScreen {
    PixelRect footprint;
    float depth;
};
SphereOnScreen projectSphere(const glm::mat4& viewProjection, const glm::ivec4& viewport, int width, int height,
                             glm::vec3 centre, float radius);

// The lists live in a buffer read by the shader as a buffer texture of
// 32-bit words (GL_R32UI) on texture unit `unit`: word 0 the tiles per row,
// word 1 the words per tile, n = ceil(count / 32), word 2 the tile's side in
// pixels; then each tile's n words, tiles row by row from the bottom left as
// GL counts pixels. Light i is bit i % 32 of word i / 32, so a tile's lights
// read out in ascending order.
// (The shader fetches a texel in one vector gather; a shader storage
// buffer read, per fragment, cost llvmpipe markedly more.)
//
// A buffer texture holds no more texels than GL_MAX_TEXTURE_BUFFER_SIZE
// (65,536 at the least; 1920 x 1080 at 300 lights needs about 81,600 words
// at 16 pixels a tile). Where the lists would not fit, the tiles double in
// side until they do: a larger tile lists every light any of its pixels
// may see, so the lights listed stay conservative.
//
// Sole owner of its buffer and texture, which the destructor deletes; not
// copyable.
class TileLightLists {
public:
    static constexpr int tileSize = 16; // a tile's side wherever the lists fit at it
    static constexpr int headerWords = 3;
    // llvmpipe sizes a buffer texture in whole steps of 16 bytes: the words
    // after the last whole step would read as 0. So the store is padded.
    static constexpr std::size_t paddedWords(std::size_t words) { return (words + 3) / 4 * 4; }

    // The side of the tiles whose lists of `lights` lights for a width x
    // height target fit in `texelLimit` texels: tileSize, doubled as often as
    // needed, at most until one tile covers the target.
    static int fittingTileSize(int width, int height, unsigned lights, std::size_t texelLimit);

    // A buffer with no lists yet and its texture, for lists within the
    // driver's GL_MAX_TEXTURE_BUFFER_SIZE; leaves the buffer bound to
    // GL_TEXTURE_BUFFER.
    TileLightLists();
    // The same within `texelLimit` texels, which is raised to hold at least
    // one tile of every light (as the GL minimum always does).
    explicit TileLightLists(std::size_t texelLimit);
    TileLightLists(const TileLightLists&) = delete;
    TileLightLists& operator=(const TileLightLists&) = delete;
    ~TileLightLists();

    // Lists, for a width x height G-buffer drawn whole through
    // `viewProjection`, the first `count` records of `lights` (at most
    // Light::capacity) by their footprints, and uploads them. Leaves the
    // buffer bound to GL_TEXTURE_BUFFER.
    void build(const glm::mat4& viewProjection, const LightData* lights, unsigned count, int width, int height);
    // Binds the lists' texture to unit binding::tileLists, which it leaves active.
    void use() const;
    // Each light the last build listed, by its index, as it projected it, so
    // that the bulb pass reads what is on screen rather than projecting every
    // light again.
    struct LightOnScreen {
        SphereOnScreen range; // the range sphere, as listed in the tiles
        PixelRect markers;    // where its bulb and range sphere may show
    };
    const std::vector<LightOnScreen>& lightsOnScreen() const { return screen; }

    // The height of the target the last lists were built for, in pixels.
    int builtTargetHeight() const { return builtHeight; }
    // The tiles' side in the last lists built.
    int builtTileSize() const { return words.size() > 2 ? static_cast<int>(words[2]) : tileSize; }

private:
    std::size_t texelLimit;
    std::vector<LightOnScreen> screen;
    std::vector<std::uint32_t> words;
    int builtHeight = 0;
    BO buffer;
    unsigned int texture = 0;
};
