#pragma once
// The fixed-function state one pass of a frame draws with, set whole at the
// pass's start, so that no pass inherits what another left behind.

#include <epoxy/gl.h>

struct PassState {
    GLenum depthFunc = GL_LESS; // with the depth test on
    bool depthTest = true;
    bool depthWrite = true;
    bool colourWrite = true; // all four channels, or none
    GLenum polygonMode = GL_FILL;
    bool blend = false;
};

// Binds `framebuffer` to GL_FRAMEBUFFER, sets the viewport to the whole of
// its width x height and every field of `state`. Leaves all of it set.
void applyPassState(const PassState& state, GLuint framebuffer, int width, int height);
