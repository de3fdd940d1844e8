// The tile lists' depth step: one compute dispatch after the geometry pass.

#include "TileDepthCulling.h"

#include "Bindings.h"

#include "Lights.h"
#include "Texture.h"
#include "TileLightLists.h"

#include <epoxy/gl.h>

namespace {

constexpr int tilesPerGroup = 8; // local_size_x of the shader

ShaderProgram makeCullingProgram() {
    ShaderProgram program;
    program.load(GL_COMPUTE_SHADER, "shaders/tile_depth_cull.comp");
    program.link();
    return program;
}

} // namespace

TileDepthCulling::TileDepthCulling() : program(makeCullingProgram()) {}

void TileDepthCulling::cull(const TileLightLists& lists, Texture& position, Texture& normal) {
    if (Light::count <= static_cast<unsigned>(Light::blockCapacity))
        return;
    const int tiles = lists.builtTileCount();
    program.use();
    glUniform1i(static_cast<GLint>(program.getUniformLoc("tileCount")), tiles);
    position.use();
    normal.use();
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, binding::tileListWords, lists.listBuffer());
    glDispatchCompute(static_cast<GLuint>((tiles + tilesPerGroup - 1) / tilesPerGroup), 1, 1);
    // The lighting pass reads the words through a buffer texture.
    glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT);
}
