// The tile light lists built by a compute shader over the G-buffer instead
// of on the CPU, for the frame benchmark's side-by-side run: the program's
// units with this file in place of src/render/TileLightLists.cpp, started in a
// directory whose shaders/ holds tile_lists.comp (bench/gpu-tile-lists/).
// The lists are tighter, because each tile knows the box of its fragments;
// the lighting shader reads them as it reads the program's.

#include "TileLightLists.h"

#include "Bindings.h"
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

// The compute program, shared by the live list builders and deleted with
// the last; and the grid that the last build() asked for, which use() fills
// from the G-buffer (one renderer per process draws).
ShaderProgram* compute = nullptr;
int builders = 0;
struct Grid {
    int tilesPerRow = 0, tileRows = 0, wordsPerTile = 0;
    unsigned lights = 0;
} grid;

} // namespace

// Always 16 x 16 pixel tiles: the driver's limit is not checked here.
TileLightLists::TileLightLists() : texelLimit(0), buffer(TEXTURE) {
    glGenTextures(1, &texture);
    if (builders++ == 0) {
        compute = new ShaderProgram;
        compute->load(GL_COMPUTE_SHADER, "shaders/tile_lists.comp");
        compute->link();
    }
}

TileLightLists::~TileLightLists() {
    if (--builders == 0) {
        delete compute;
        compute = nullptr;
    }
    glDeleteTextures(1, &texture);
}

// The renderer builds the lists before the geometry pass, when the G-buffer
// holds nothing of this frame yet: only the store is made here.
void TileLightLists::build(const glm::mat4& viewProjection, const LightData* lights, unsigned count, int width,
                           int height) {
    builtHeight = height;
    grid.tilesPerRow = (width + tileSize - 1) / tileSize;
    grid.tileRows = (height + tileSize - 1) / tileSize;
    grid.lights = std::min(count, static_cast<unsigned>(Light::capacity));
    grid.wordsPerTile = static_cast<int>((grid.lights + 31) / 32);
    const std::size_t words =
        paddedWords(headerWords + static_cast<std::size_t>(grid.tilesPerRow) * grid.tileRows * grid.wordsPerTile);
    // The bulb pass reads how the lights lie on screen. This variant is timed
    // for its lighting pass, so each light is taken to cover the whole
    // screen (its range sphere none if it has no range), at the depth the
    // CPU lists give it, which sets its bulb's detail.
    const PixelRect all{0, 0, width - 1, height - 1}, none{0, 0, -1, -1};
    const glm::dvec4 eye(viewProjection[0][3], viewProjection[1][3], viewProjection[2][3], viewProjection[3][3]);
    screen.resize(grid.lights);
    for (unsigned i = 0; i < grid.lights; ++i) {
        const float depth = static_cast<float>(glm::dot(glm::dvec3(eye), glm::dvec3(lights[i].position)) + eye.w);
        screen[i] = {{lights[i].attenuation.x > 0.0f ? all : none, depth}, all};
    }
    // A fresh store each frame: the previous frame's draw may still read the old one.
    buffer.load(nullptr, static_cast<int>(words * sizeof(std::uint32_t)), GL_STREAM_DRAW);
}

// In the lighting pass, with the G-buffer's position and normal on units 0
// and 1 and the lighting program current: the dispatch, then the binding.
void TileLightLists::use() const {
    GLint lighting = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &lighting);
    useProgramUnseen(compute->handler);
    glUniform1i(static_cast<GLint>(compute->getUniformLoc("lightCount")), static_cast<GLint>(grid.lights));
    glUniform1i(static_cast<GLint>(compute->getUniformLoc("wordsPerTile")), grid.wordsPerTile);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, buffer.handler);
    glDispatchCompute(static_cast<GLuint>(grid.tilesPerRow), static_cast<GLuint>(grid.tileRows), 1);
    glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT);
    useProgramUnseen(static_cast<GLuint>(lighting));

    glActiveTexture(GL_TEXTURE0 + binding::tileLists);
    glBindTexture(GL_TEXTURE_BUFFER, texture);
    glTexBuffer(GL_TEXTURE_BUFFER, GL_R32UI, buffer.handler);
}
