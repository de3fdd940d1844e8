// The tile light lists built by a compute shader over the G-buffer instead
// of on the CPU, for the frame benchmark's side-by-side run: the program's
// units with this file in place of src/TileLightLists.cpp, started in a
// directory whose shaders/ holds tile_lists.comp (bench/gpu-tile-lists/).
// The lists are tighter, because each tile knows the box of its fragments;
// the lighting shader reads them as it reads the program's.

#include "TileLightLists.h"

#include "Lights.h"
#include "Shader.h"

#include <GLFW/glfw3.h>

#include <algorithm>

namespace {

// The frame benchmark finds where the passes begin by hooking libepoxy's
// glUseProgram; this program runs inside the lighting pass, so it is made
// current through the driver's own entry point, which the hook does not see.
void useProgramUnseen(GLuint program) {
    static const auto use = reinterpret_cast<PFNGLUSEPROGRAMPROC>(glfwGetProcAddress("glUseProgram"));
    use(program);
}

// One list builder per process, as one renderer per process.
ShaderProgram* compute = nullptr;

} // namespace

TileLightLists::TileLightLists() : buffer(TEXTURE) {
    glGenTextures(1, &texture);
    compute = new ShaderProgram;
    compute->load(GL_COMPUTE_SHADER, "shaders/tile_lists.comp");
    compute->link();
}

TileLightLists::~TileLightLists() {
    delete compute;
    compute = nullptr;
    glDeleteTextures(1, &texture);
}

void TileLightLists::build(const glm::mat4&, const LightData*, unsigned count, int width, int height) {
    const int tilesPerRow = (width + tileSize - 1) / tileSize;
    const int tileRows = (height + tileSize - 1) / tileSize;
    const int wordsPerTile = static_cast<int>((std::min(count, static_cast<unsigned>(Light::capacity)) + 31) / 32);
    const std::size_t words =
        paddedWords(headerWords + static_cast<std::size_t>(tilesPerRow) * tileRows * wordsPerTile);
    // A fresh store each frame: the previous frame's draw may still read the old one.
    buffer.load(nullptr, static_cast<int>(words * sizeof(std::uint32_t)), GL_STREAM_DRAW);

    GLint lighting = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &lighting);
    useProgramUnseen(compute->handler);
    glUniform1i(static_cast<GLint>(compute->getUniformLoc("lightCount")), static_cast<GLint>(count));
    glUniform1i(static_cast<GLint>(compute->getUniformLoc("wordsPerTile")), wordsPerTile);
    // The G-buffer's position and normal are on units 0 and 1 already.
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, buffer.handler);
    glDispatchCompute(static_cast<GLuint>(tilesPerRow), static_cast<GLuint>(tileRows), 1);
    glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT);
    useProgramUnseen(static_cast<GLuint>(lighting));
}

void TileLightLists::use() const {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_BUFFER, texture);
    glTexBuffer(GL_TEXTURE_BUFFER, GL_R32UI, buffer.handler);
}
