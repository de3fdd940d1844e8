// Queries of a framebuffer's depth and stencil, and the G-buffer's depth
// format chosen from the window's.

#include "DepthFormat.h"

#include "FramebufferCheck.h"

namespace {

// The default framebuffer names its buffers GL_DEPTH and GL_STENCIL, a
// framebuffer object its attachment points.
GLint attachmentParameter(GLuint framebuffer, GLenum windowBuffer, GLenum attachment, GLenum what) {
    GLint value = 0;
    glGetNamedFramebufferAttachmentParameteriv(framebuffer, framebuffer == 0 ? windowBuffer : attachment, what,
                                               &value);
    return value;
}

// Asking a size of a buffer that is not there is an error, so ask its type first.
bool hasBuffer(GLuint framebuffer, GLenum windowBuffer, GLenum attachment) {
    return attachmentParameter(framebuffer, windowBuffer, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE) !=
           GL_NONE;
}

// The formats every GL 4.6 driver must render to (its required
// renderbuffer formats), by the window depth and stencil they reproduce.
const struct {
    DepthStencil window;
    DepthTarget target;
} sizedFormats[] = {
    {{24, 8, false}, {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, GL_DEPTH_STENCIL_ATTACHMENT,
                      "DEPTH24_STENCIL8"}},
    {{24, 0, false}, {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, GL_DEPTH_ATTACHMENT,
                      "DEPTH_COMPONENT24"}},
    {{16, 0, false}, {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, GL_DEPTH_ATTACHMENT,
                      "DEPTH_COMPONENT16"}},
    {{32, 8, true}, {GL_DEPTH32F_STENCIL8, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV,
                     GL_DEPTH_STENCIL_ATTACHMENT, "DEPTH32F_STENCIL8"}},
    {{32, 0, true}, {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, GL_DEPTH_ATTACHMENT,
                     "DEPTH_COMPONENT32F"}},
};

const DepthTarget& deepestFormat() { return sizedFormats[4].target; }

} // namespace

DepthStencil depthStencilOf(GLuint framebuffer) {
    DepthStencil held;
    if (hasBuffer(framebuffer, GL_DEPTH, GL_DEPTH_ATTACHMENT)) {
        held.depthBits =
            attachmentParameter(framebuffer, GL_DEPTH, GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE);
        held.floatDepth = attachmentParameter(framebuffer, GL_DEPTH, GL_DEPTH_ATTACHMENT,
                                              GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE) == GL_FLOAT;
    }
    if (hasBuffer(framebuffer, GL_STENCIL, GL_STENCIL_ATTACHMENT))
        held.stencilBits = attachmentParameter(framebuffer, GL_STENCIL, GL_STENCIL_ATTACHMENT,
                                               GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE);
    return held;
}

bool windowIsMultisampled() {
    GLint sampleBuffers = 0;
    glGetNamedFramebufferParameteriv(0, GL_SAMPLE_BUFFERS, &sampleBuffers);
    return sampleBuffers != 0;
}

DepthTarget depthTargetFor(const DepthStencil& window) {
    if (window.depthBits == 0)
        throw GLRequirementError("the window has no depth buffer, which the bulbs are depth-tested against");
    for (const auto& sized : sizedFormats)
        if (sized.window == window)
            return sized.target;
    return deepestFormat();
}
