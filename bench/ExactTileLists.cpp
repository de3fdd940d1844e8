// The floor of any culling of the tile lists, in place of their depth step
// (src/render/TileDepthCulling.cpp), for the moving-lights benchmark's still
// lights: at every light count each tile keeps only the lights that reach
// one of its drawn texels, found on the CPU over the G-buffer read back.
// The search runs again only when the lists of the footprints, the lights'
// records or the camera differ from the last search's; otherwise the frame
// uploads the lists that search found. So a frame of still lights costs
// what the shortest lists any tile culling could leave cost the lighting
// pass, and next to nothing for finding them. Moving lights search every
// frame, at the CPU's pace: their figures are not a floor. The culling can
// be switched off (TileCullingSwitch.h), for the footprints' lists alone in
// the same process.

#include "TileDepthCulling.h"
#include "ReadBack.h"
#include "TileCullingSwitch.h"

#include "Camera.h"
#include "Lights.h"
#include "Texture.h"
#include "TileLightLists.h"

#include <epoxy/gl.h>
#include <glm/glm.hpp>

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// As the tile lists' footprints: wider than any rounding of the lighting
// shader's distance test, so that no light reaching a texel on the GPU is
// dropped here.
constexpr double relativeRadiusSlack = 1e-4;
constexpr double positionSlack = 1e-6;

struct Search {
    std::vector<std::uint32_t> footprints; // the lists as the CPU built them
    std::vector<LightData> lights;
    glm::mat4 viewProjection{0.0f};
    std::vector<std::uint32_t> found;
};
Search last; // one renderer per process draws
bool cullingOn = true;

bool reaches(const LightData& light, const glm::vec4& texel) {
    const glm::dvec3 c(light.position);
    const double r = light.attenuation.x;
    if (!(r > 0.0))
        return false;
    const glm::dvec3 d = c - glm::dvec3(texel);
    const double reach = r * (1.0 + relativeRadiusSlack) + positionSlack * glm::length(c);
    return glm::dot(d, d) < reach * reach;
}

// The footprints' lists `words` with each tile's lights narrowed to those
// reaching one of its drawn texels, and its mask set again.
std::vector<std::uint32_t> exactLists(std::vector<std::uint32_t> words, const Texture& position,
                                      const Texture& normal) {
    GLint width = 0, height = 0;
    glGetTextureLevelParameteriv(position.handler, 0, GL_TEXTURE_WIDTH, &width);
    glGetTextureLevelParameteriv(position.handler, 0, GL_TEXTURE_HEIGHT, &height);
    const std::vector<glm::vec4> positions = readTexels(position, width, height);
    const std::vector<glm::vec4> normals = readTexels(normal, width, height);
    const int tilesPerRow = static_cast<int>(words[0]), wordsPerTile = static_cast<int>(words[1]);
    const int side = static_cast<int>(words[2]);
    const int tiles = tilesPerRow * ((height + side - 1) / side);
    const int maskWords = TileLightLists::maskWords(wordsPerTile);
    std::vector<glm::vec4> drawn;
    for (int t = 0; t < tiles; ++t) {
        drawn.clear();
        const int x0 = t % tilesPerRow * side, y0 = t / tilesPerRow * side;
        for (int y = y0; y < std::min(y0 + side, height); ++y)
            for (int x = x0; x < std::min(x0 + side, width); ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * width + x;
                const glm::vec3 n(normals[i]);
                if (glm::dot(n, n) >= 0.25f) // as the lighting shader tells a drawn texel
                    drawn.push_back(positions[i]);
            }
        std::uint32_t* tile = &words[TileLightLists::headerWords + static_cast<std::size_t>(t) * wordsPerTile];
        std::uint32_t* mask = &words[TileLightLists::headerWords + static_cast<std::size_t>(tiles) * wordsPerTile +
                                     static_cast<std::size_t>(t) * maskWords];
        std::fill(mask, mask + maskWords, 0u);
        for (int w = 0; w < wordsPerTile; ++w) {
            for (int b = 0; b < 32; ++b) {
                if ((tile[w] >> b & 1u) == 0u)
                    continue;
                const LightData& light = Light::data[32 * w + b];
                if (std::none_of(drawn.begin(), drawn.end(), [&](const glm::vec4& p) { return reaches(light, p); }))
                    tile[w] &= ~(1u << b);
            }
            if (tile[w] != 0u)
                mask[w / 32] |= 1u << (w % 32);
        }
    }
    return words;
}

double meanListed(const std::vector<std::uint32_t>& words, int tiles) {
    const std::size_t listWords = static_cast<std::size_t>(tiles) * words[1];
    std::size_t listed = 0;
    for (std::size_t w = 0; w < listWords; ++w)
        listed += std::bitset<32>(words[TileLightLists::headerWords + w]).count();
    return static_cast<double>(listed) / tiles;
}

// On standard error, at the first search of each light count: how long the
// lists are, over all tiles, background included.
void reportLengths(const std::vector<std::uint32_t>& footprints, const std::vector<std::uint32_t>& exact,
                   int tiles) {
    std::fprintf(stderr, "exact tile lists, %u lights: mean %.1f lights a tile (footprints %.1f)\n", Light::count,
                 meanListed(exact, tiles), meanListed(footprints, tiles));
}

bool sameAsLastSearch(const std::vector<std::uint32_t>& footprints, const glm::mat4& viewProjection) {
    return footprints == last.footprints && viewProjection == last.viewProjection &&
           last.lights.size() == Light::count &&
           std::memcmp(last.lights.data(), Light::data, Light::count * sizeof(LightData)) == 0;
}

} // namespace

void setTileCulling(bool on) { cullingOn = on; }

TileDepthCulling::TileDepthCulling() = default;

void TileDepthCulling::cull(const TileLightLists& lists, Texture& position, Texture& normal) {
    if (!cullingOn || lists.builtTileCount() == 0)
        return;
    std::vector<std::uint32_t> footprints = readWords(lists.listBuffer());
    const glm::mat4 viewProjection = Camera::current()->getVP();
    if (!sameAsLastSearch(footprints, viewProjection)) {
        const bool newCount = last.lights.size() != Light::count;
        last.found = exactLists(footprints, position, normal);
        if (newCount)
            reportLengths(footprints, last.found, lists.builtTileCount());
        last.footprints = std::move(footprints);
        last.lights.assign(Light::data, Light::data + Light::count);
        last.viewProjection = viewProjection;
    }
    glNamedBufferSubData(lists.listBuffer(), 0, static_cast<GLsizeiptr>(last.found.size() * sizeof(std::uint32_t)),
                         last.found.data());
}
