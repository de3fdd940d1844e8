#pragma once
// The depth and stencil a framebuffer holds, and the sized format that
// reproduces the window's in a G-buffer.
//
// glBlitFramebuffer copies depth only between framebuffers whose depth and
// stencil formats match; the window's are whatever the driver gave GLFW.

#include <epoxy/gl.h>

struct DepthStencil {
    int depthBits = 0;
    int stencilBits = 0;
    bool floatDepth = false;

    bool operator==(const DepthStencil& other) const {
        return depthBits == other.depthBits && stencilBits == other.stencilBits && floatDepth == other.floatDepth;
    }
    bool operator!=(const DepthStencil& other) const { return !(*this == other); }
};

// What `framebuffer` (0: the window) holds; 0 bits where it has no such buffer.
DepthStencil depthStencilOf(GLuint framebuffer);
// The window's framebuffer has several samples per pixel, which a blit from
// a single-sampled G-buffer cannot write.
bool windowIsMultisampled();

// A depth texture's formats, and where it attaches.
struct DepthTarget {
    GLenum internalFormat;
    GLenum format;
    GLenum dataType;
    GLenum attachment;
    const char* name; // the internal format's GL name without "GL_"
};

// The sized format with the window's depth and stencil sizes, or, where no
// format every driver renders to has them, 32-bit float depth, which the
// depth-copy pass converts to whatever the window holds. Throws
// GLRequirementError for a window without depth.
DepthTarget depthTargetFor(const DepthStencil& window);
