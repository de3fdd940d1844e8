// Mip levels drawn level by level.

#include "MipLevels.h"

#include "Buffers.h"
#include "Sampler.h"
#include "Shader.h"
#include "Texture.h"

#include <epoxy/gl.h>

#include <algorithm>

namespace {

bool powerOfTwo(int side) { return side > 0 && (side & (side - 1)) == 0; }

const unsigned int colourOutput = GL_COLOR_ATTACHMENT0;

} // namespace

struct MipLevels::Drawing {
    ShaderProgram program{makeProgram("shaders/mip_level.vert", "shaders/mip_level.frag")};
    VAO noVertices; // core GL draws only with a vertex array bound
    FBO framebuffer{&colourOutput, 1};
    Sampler bilinear{GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_LINEAR, GL_LINEAR};
};

int mipLevelCount(int width, int height) {
    int levels = 1;
    while ((std::max(width, height) >> levels) > 0)
        ++levels;
    return levels;
}

MipLevels::MipLevels() = default;
MipLevels::~MipLevels() = default;

void MipLevels::fill(unsigned int texture, unsigned int unit, int width, int height, TexelEncoding encoding) {
    const int levels = mipLevelCount(width, height);
    if (levels == 1)
        return;
    glActiveTexture(GL_TEXTURE0 + unit);
    if (!powerOfTwo(width) || !powerOfTwo(height)) {
        glGenerateMipmap(GL_TEXTURE_2D);
        return;
    }
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    if (!drawing)
        drawing = std::make_unique<Drawing>();
    ShaderProgram& program = drawing->program;
    program.use();
    glUniform1i(static_cast<GLint>(program.getUniformLoc("above")), static_cast<GLint>(unit));
    drawing->bilinear.use(unit);
    drawing->noVertices.use();
    drawing->framebuffer.use(GL_FRAMEBUFFER);
    // Each texel written whole, once: GL's initial state for all four. The
    // depth test and writes stay as they are, with no depth attachment to
    // test or write.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    const bool srgb = encoding == TexelEncoding::Srgb;
    if (srgb)
        glEnable(GL_FRAMEBUFFER_SRGB);
    for (int level = 1; level < levels; ++level) {
        width = std::max(width / 2, 1);
        height = std::max(height / 2, 1);
        // Only the level above is read, so none is read while it is drawn.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, level - 1);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, level - 1);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, level);
        glViewport(0, 0, width, height);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    if (srgb)
        glDisable(GL_FRAMEBUFFER_SRGB);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
    // Detached, so that the framebuffer keeps no texture alive once deleted.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    FBO::useDefault(GL_FRAMEBUFFER);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    VAO::disable();
    Sampler::disable(unit);
    glUseProgram(0);
}
