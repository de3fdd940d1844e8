// The tile light lists read back from GL for checks, a buffer texture that
// lists every light for tests that draw the lighting program alone, and the
// bulb pass over lists of its own.

#include "TileLists.h"

#include "Bindings.h"
#include "Camera.h"
#include "Lights.h"
#include "TileLightLists.h"

#include <algorithm>
#include <bitset>

// Counts, reads back and makes per-tile light masks, in which light n is bit n % 32 of the tile's
// word n / 32. readBoundTileLists splits the bound buffer into its header and masks;
// EveryLightListed writes the same layout and keeps it bound while it lives. renderBulbPass
// instead has TileLightLists build the lists for the current camera.
int TileLists::listedIn(int tile) const {
    int n = 0;
    for (int w = 0; w < wordsPerTile; ++w)
        n += static_cast<int>(std::bitset<32>(tileWords[static_cast<std::size_t>(tile) * wordsPerTile + w]).count());
    return n;
}

TileLists readBoundTileLists() {
    glActiveTexture(GL_TEXTURE0 + binding::tileLists);
    GLint texture = 0, buffer = 0, size = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_BUFFER, &texture);
    glActiveTexture(GL_TEXTURE0);
    // With no buffer texture bound, the result is the default lists, whose tileCount is 0.
    if (texture == 0)
        return {};
    glGetTextureLevelParameteriv(static_cast<GLuint>(texture), 0, GL_TEXTURE_BUFFER_DATA_STORE_BINDING, &buffer);
    glGetNamedBufferParameteriv(static_cast<GLuint>(buffer), GL_BUFFER_SIZE, &size);
    std::vector<std::uint32_t> words(static_cast<std::size_t>(size) / 4);
    glGetNamedBufferSubData(static_cast<GLuint>(buffer), 0, size, words.data());
    TileLists lists;
    // A buffer too short for the header gives empty lists too, before words[0] to words[2] are
    // read.
    if (words.size() < TileLightLists::headerWords)
        return lists;
    lists.tilesPerRow = static_cast<int>(words[0]);
    lists.wordsPerTile = static_cast<int>(words[1]);
    lists.tileSize = static_cast<int>(words[2]);
    lists.tileWords.assign(words.begin() + TileLightLists::headerWords, words.end());
    return lists;
}

EveryLightListed::EveryLightListed(int count, int tilesPerRow, int tiles) {
    // Rounds up: 32 lights need (32 + 31) / 32 = 1 word, 33 need 2.
    const int wordsPerTile = (count + 31) / 32;
    std::vector<std::uint32_t> words = {static_cast<std::uint32_t>(tilesPerRow),
                                        static_cast<std::uint32_t>(wordsPerTile), TileLightLists::tileSize};
    // A word is full while at least 32 lights remain; the last holds only the low bits. For 40
    // lights, word 1 has 40 - 32 = 8 left and becomes 0xFF. Taking the full word separately avoids
    // a shift by 32, which is undefined here.
    for (int t = 0; t < tiles; ++t)
        for (int w = 0; w < wordsPerTile; ++w)
            words.push_back(count - 32 * w >= 32 ? 0xFFFFFFFFu : (1u << (count - 32 * w)) - 1u);
    words.resize(TileLightLists::paddedWords(words.size()), 0u);
    glCreateBuffers(1, &buffer);
    glNamedBufferData(buffer, static_cast<GLsizeiptr>(words.size() * 4), words.data(), GL_STATIC_DRAW);
    glCreateTextures(GL_TEXTURE_BUFFER, 1, &texture);
    glTextureBuffer(texture, GL_R32UI, buffer);
    glBindTextureUnit(binding::tileLists, texture);
}

EveryLightListed::~EveryLightListed() {
    glBindTextureUnit(binding::tileLists, 0);
    glDeleteTextures(1, &texture);
    glDeleteBuffers(1, &buffer);
}

void renderBulbPass(ShaderProgram& program, UBO& material, BulbPass& pass, int width, int height,
                    const FrameOptions& shown) {
    glViewport(0, 0, width, height);
    TileLightLists lists;
    lists.build(Camera::current()->getVP(), Light::data, Light::count, width, height);
    Light::render(program, material, lists, pass, shown);
}
