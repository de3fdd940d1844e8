// Mip levels drawn level by level.

#include "MipLevels.h"

#include "PassState.h"
#include "Texture.h"

#include <epoxy/gl.h>

#include <algorithm>

namespace {

bool powerOfTwo(int side) { return side > 0 && (side & (side - 1)) == 0; }

const unsigned int colourOutput = GL_COLOR_ATTACHMENT0;

// Fills the levels as the viewport of each: no depth test or writes (there
// is no depth attachment), every channel written, no blending.
constexpr PassState levelState{GL_LESS, false, false, true, GL_FILL, false};

} // namespace

int mipLevelCount(int width, int height) {
    int levels = 1;
    while ((std::max(width, height) >> levels) > 0)
        ++levels;
    return levels;
}

MipLevels::MipLevels()
    : program(makeProgram("shaders/mip_level.vert", "shaders/mip_level.frag")), framebuffer(&colourOutput, 1),
      bilinear(GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_LINEAR, GL_LINEAR) {
    FBO::useDefault(GL_FRAMEBUFFER);
    VAO::disable();
    glUseProgram(0);
}

void MipLevels::fill(unsigned int texture, unsigned int unit, int width, int height, TexelEncoding encoding) {
    glActiveTexture(GL_TEXTURE0 + unit);
    if (!powerOfTwo(width) || !powerOfTwo(height)) {
        glGenerateMipmap(GL_TEXTURE_2D);
        return;
    }
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    program.use();
    glUniform1i(static_cast<GLint>(program.getUniformLoc("above")), static_cast<GLint>(unit));
    bilinear.use(unit);
    noVertices.use();
    glDisable(GL_CULL_FACE);
    const bool srgb = encoding == TexelEncoding::Srgb;
    if (srgb)
        glEnable(GL_FRAMEBUFFER_SRGB);
    const int levels = mipLevelCount(width, height);
    for (int level = 1; level < levels; ++level) {
        width = std::max(width / 2, 1);
        height = std::max(height / 2, 1);
        // Only the level above is read, so none is read while it is drawn.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, level - 1);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, level - 1);
        applyPassState(levelState, framebuffer.handler, width, height);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, level);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    if (srgb)
        glDisable(GL_FRAMEBUFFER_SRGB);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 1000);
    // The level stays attached only while this framebuffer is drawn into.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    FBO::useDefault(GL_FRAMEBUFFER);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    VAO::disable();
    Sampler::disable(unit);
    glUseProgram(0);
}
