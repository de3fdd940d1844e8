// Reading the G-buffer's targets back as floats.

#include "GBufferTexels.h"

#include <epoxy/gl.h>

namespace {

// Copies level 0 of each G-buffer target into CPU memory as four floats a texel, through a buffer
// sized exactly width times height, so GL refuses the read if a target holds more.
std::vector<glm::vec4> texels(const Texture& target, std::size_t count) {
    std::vector<glm::vec4> out(count);
    glGetTextureImage(target.handler, 0, GL_RGBA, GL_FLOAT, static_cast<GLsizei>(count * sizeof(glm::vec4)), out.data());
    return out;
}

} // namespace

GBufferTexels readGBuffer(const GBuffer& g) {
    const std::size_t count = static_cast<std::size_t>(g.width) * g.height;
    // The order must match the members of GBufferTexels: the four vectors share one type, so a
    // swap would still compile.
    return {g.width, g.height, texels(g.position, count), texels(g.normal, count), texels(g.diffuseP, count),
            texels(g.ambientSpecular, count)};
}
