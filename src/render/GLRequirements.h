#pragma once
// What the renderer needs of the GL driver beyond a 4.6 core context: the
// limits it relies on, and complete framebuffers (FramebufferCheck.h). A
// lack is reported as a GLRequirementError.

#include "FramebufferCheck.h"

// Throws GLRequirementError for the first limit below what the renderer
// needs: the light block's size, a buffer texture of one tile's lists, the
// texture units its fragment shaders sample, the G-buffer's draw buffers.
void checkGLLimits();
