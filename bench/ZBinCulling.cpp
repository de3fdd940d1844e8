// Z-binning in place of the tile lists' depth step (src/render/TileDepthCulling.cpp),
// for the moving-lights benchmark's side-by-side run: the tile lists keep
// their footprints, and a compute pass lists, for each of `binCount` bins of
// view depth, logarithmic from the near plane to the far one, the lights
// whose range spheres reach into it (bench/z-bins/z_bins.comp). The lighting
// shader (rewritten by bench/ZBinShaders.cmake) keeps of its tile's lights
// those its fragment's bin lists. Unlike a sorted pool's index range per bin,
// a bin holds a bit set over the lights, so the pool's order stays as it is.
//
// On the first build for each size of the G-buffer the lists are checked
// against that G-buffer: a drawn texel whose tile or bin misses a light
// that reaches it ends the run.

#include "TileDepthCulling.h"
#include "ReadBack.h"

#include "Bindings.h"

#include "Camera.h"
#include "Lights.h"
#include "Texture.h"
#include "TileLightLists.h"

#include <epoxy/gl.h>
#include <glm/glm.hpp>

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int binCount = 128;
constexpr int headerWords = 3; // bins, then near and far as float bits
constexpr int invocationsPerGroup = 64; // local_size_x of the shader
// The storage binding the compute pass writes and the texture unit the
// lighting shader reads the bins from (its `binding = 16`, ZBinShaders.cmake),
// both past the pipeline's own.
constexpr unsigned int binWordsBinding = 4;
constexpr unsigned int binUnit = 16;
static_assert(binWordsBinding > binding::tileListWords && binWordsBinding > binding::lightStorage);
static_assert(binUnit >= binding::textureUnitsUsed);

struct DepthRange {
    float near, far;
};

// The near and far planes of a perspective projection, as the benchmark's
// camera has.
DepthRange depthRangeOf(const glm::mat4& projection) {
    return {projection[3][2] / (projection[2][2] - 1.0f), projection[3][2] / (projection[2][2] + 1.0f)};
}

struct Store {
    GLuint buffer = 0;
    GLuint texture = 0;
    std::size_t words = 0;
    int checkedWidth = 0, checkedHeight = 0;
};
Store store; // one renderer per process draws

// Where a view depth falls among the bins, in bins from the first one's
// start, as the lighting shader reckons it.
double binPosition(double depth, DepthRange range) {
    return std::log(std::max(depth, double(range.near)) / range.near) / std::log(double(range.far) / range.near) *
           binCount;
}

int clampedBin(double position) {
    return std::clamp(static_cast<int>(std::floor(position)), 0, binCount - 1);
}

bool lists(const std::vector<std::uint32_t>& words, std::size_t first, unsigned light) {
    return (words[first + light / 32] >> (light % 32)) & 1u;
}

// Every light within its radius of a drawn texel's position is listed by the
// texel's tile and by each bin its view depth may round into. Prints the
// mean number of lights a drawn texel's tile lists, and of those its bin
// keeps.
void checkLists(const TileLightLists& tileLists, Texture& position, Texture& normal, const glm::mat4& view,
                DepthRange range, int width, int height) {
    glFinish();
    const std::vector<glm::vec4> positions = readTexels(position, width, height);
    const std::vector<glm::vec4> normals = readTexels(normal, width, height);
    const std::vector<std::uint32_t> tiles = readWords(tileLists.listBuffer());
    const std::vector<std::uint32_t> bins = readWords(store.buffer);
    const int tilesPerRow = static_cast<int>(tiles[0]);
    const std::size_t wordsPerTile = tiles[1];
    const int side = static_cast<int>(tiles[2]);
    double drawn = 0, tileListed = 0, binKept = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::size_t t = static_cast<std::size_t>(y) * width + x;
            const glm::dvec3 N(normals[t]);
            if (glm::dot(N, N) < 0.25)
                continue;
            const glm::dvec3 P(positions[t]);
            const double depth = -(glm::dmat4(view) * glm::dvec4(P, 1.0)).z;
            const double at = binPosition(depth, range);
            const std::size_t tileIndex = static_cast<std::size_t>(y / side) * tilesPerRow + x / side;
            const std::size_t tile = TileLightLists::headerWords + tileIndex * wordsPerTile;
            const std::size_t bin = headerWords + clampedBin(at) * wordsPerTile;
            drawn += 1;
            for (std::size_t w = 0; w < wordsPerTile; ++w) {
                tileListed += std::bitset<32>(tiles[tile + w]).count();
                binKept += std::bitset<32>(tiles[tile + w] & bins[bin + w]).count();
            }
            for (unsigned i = 0; i < Light::count; ++i) {
                const LightData& light = Light::data[i];
                const double radius = light.attenuation.x;
                if (!(glm::length(P - glm::dvec3(light.position)) < radius * (1.0 - 1e-5)))
                    continue;
                bool listed = lists(tiles, tile, i);
                for (int b = clampedBin(at - 1e-3); b <= clampedBin(at + 1e-3); ++b)
                    listed = listed && lists(bins, headerWords + b * wordsPerTile, i);
                if (!listed) {
                    std::fprintf(stderr, "z-bins: light %u reaches texel (%d, %d) at depth %g but is not listed\n", i,
                                 x, y, depth);
                    std::abort();
                }
            }
        }
    std::fprintf(stderr,
                 "z-bins: %u lights, bins from %g to %g, %.0f drawn texels, their tiles list %.1f lights, their bins "
                 "keep %.1f\n",
                 Light::count, range.near, range.far, drawn, tileListed / std::max(drawn, 1.0),
                 binKept / std::max(drawn, 1.0));
}

void makeStore(std::size_t words) {
    if (store.buffer == 0) {
        glCreateBuffers(1, &store.buffer);
        glCreateTextures(GL_TEXTURE_BUFFER, 1, &store.texture);
    }
    if (words != store.words) {
        store.words = words;
        glNamedBufferData(store.buffer, static_cast<GLsizeiptr>(TileLightLists::paddedWords(words) * 4), nullptr,
                          GL_DYNAMIC_COPY);
        glTextureBuffer(store.texture, GL_R32UI, store.buffer);
    }
}

ShaderProgram makeBinningProgram() {
    ShaderProgram program;
    program.load(GL_COMPUTE_SHADER, "shaders/z_bins.comp");
    program.link();
    return program;
}

} // namespace

TileDepthCulling::TileDepthCulling() : program(makeBinningProgram()) {}

void TileDepthCulling::cull(const TileLightLists& lists, Texture& position, Texture& normal) {
    if (Light::count <= static_cast<unsigned>(Light::blockCapacity))
        return; // as the depth step: the programs for the block's lights read no bins
    const int wordsPerTile = static_cast<int>((Light::count + 31) / 32);
    const int invocations = binCount * wordsPerTile;
    Camera& camera = *Camera::current();
    const DepthRange range = depthRangeOf(camera.getProjection());
    makeStore(headerWords + static_cast<std::size_t>(invocations));

    program.use();
    glUniform1i(static_cast<GLint>(program.getUniformLoc("bins")), binCount);
    glUniform1i(static_cast<GLint>(program.getUniformLoc("wordsPerTile")), wordsPerTile);
    glUniform1f(static_cast<GLint>(program.getUniformLoc("nearPlane")), range.near);
    glUniform1f(static_cast<GLint>(program.getUniformLoc("farPlane")), range.far);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, binWordsBinding, store.buffer);
    glDispatchCompute(static_cast<GLuint>((invocations + invocationsPerGroup - 1) / invocationsPerGroup), 1, 1);
    // The lighting pass reads the words through a buffer texture.
    glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT | GL_BUFFER_UPDATE_BARRIER_BIT);
    glBindTextureUnit(binUnit, store.texture);

    GLint size[2] = {};
    glGetTextureLevelParameteriv(position.handler, 0, GL_TEXTURE_WIDTH, &size[0]);
    glGetTextureLevelParameteriv(position.handler, 0, GL_TEXTURE_HEIGHT, &size[1]);
    if (size[0] != store.checkedWidth || size[1] != store.checkedHeight) {
        store.checkedWidth = size[0];
        store.checkedHeight = size[1];
        checkLists(lists, position, normal, camera.getView(), range, size[0], size[1]);
    }
}
