// Setting one pass's state.

#include "PassState.h"

namespace {

// Puts a pass's whole state into GL with unconditional calls, switching capabilities off as well
// as on.
void setCapability(GLenum capability, bool on) {
    if (on)
        glEnable(capability);
    else
        glDisable(capability);
}

} // namespace

void applyPassState(const PassState& state, GLuint framebuffer, int width, int height) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, width, height);
    setCapability(GL_DEPTH_TEST, state.depthTest);
    glDepthFunc(state.depthFunc);
    // GL writes no depth while the depth test is off, whatever this mask says; the mask also
    // governs later depth clears.
    glDepthMask(state.depthWrite ? GL_TRUE : GL_FALSE);
    const GLboolean colour = state.colourWrite ? GL_TRUE : GL_FALSE;
    glColorMask(colour, colour, colour, colour);
    glPolygonMode(GL_FRONT_AND_BACK, state.polygonMode);
    setCapability(GL_BLEND, state.blend);
}
