// The completeness check of FramebufferCheck.h.

#include "FramebufferCheck.h"

#include <epoxy/gl.h>

namespace {

// Turns an incomplete framebuffer into a GLRequirementError that carries the status's GL name. A
// status outside the switch, such as the 0 that glCheckNamedFramebufferStatus returns when the
// query itself fails, appears as its decimal number, "status 0".
std::string statusName(GLenum status) {
    switch (status) {
    case GL_FRAMEBUFFER_UNDEFINED: return "GL_FRAMEBUFFER_UNDEFINED";
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT: return "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT";
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT: return "GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT";
    case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER: return "GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER";
    case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER: return "GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER";
    case GL_FRAMEBUFFER_UNSUPPORTED: return "GL_FRAMEBUFFER_UNSUPPORTED";
    case GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE: return "GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE";
    case GL_FRAMEBUFFER_INCOMPLETE_LAYER_TARGETS: return "GL_FRAMEBUFFER_INCOMPLETE_LAYER_TARGETS";
    default: return "status " + std::to_string(status);
    }
}

} // namespace

void checkFramebufferComplete(unsigned int framebuffer, const std::string& what, const std::string& missing) {
    // Asked by name, so the framebuffer need not be bound and the caller's bindings stay as they
    // were.
    const GLenum status = glCheckNamedFramebufferStatus(framebuffer, GL_FRAMEBUFFER);
    // The 0 of a failed query differs from GL_FRAMEBUFFER_COMPLETE too, so it also throws.
    if (status != GL_FRAMEBUFFER_COMPLETE)
        throw GLRequirementError(what + " incomplete (" + statusName(status) + "): " + missing);
}
