#pragma once
// An off-screen picture for a test to draw into, made of the product's own
// FBO, Texture and RBO: for values the window would round or clamp, or for
// a size of the test's own.

#include "Buffers.h"
#include "GLTest.h"
#include "Texture.h"

#include <glm/glm.hpp>

#include <optional>
#include <vector>

enum class TargetDepth { none, buffer };

// Bound to GL_FRAMEBUFFER with the viewport set to it while alive, and
// cleared once made: colour to `background`, depth to 1. With a depth buffer
// depth testing is on while it lives; without one every fragment passes the
// depth test, whether it is enabled or not. The colour texture is made on
// unit 15, so that it replaces none that a test has bound for sampling. The
// destructor binds the window's framebuffer and puts the viewport and the
// depth test back.
class OffscreenTarget {
public:
    OffscreenTarget(int width, int height, GLenum colourFormat, TargetDepth depth = TargetDepth::none,
                    const glm::vec4& background = glm::vec4(0, 0, 0, 1));
    ~OffscreenTarget();
    OffscreenTarget(const OffscreenTarget&) = delete;
    OffscreenTarget& operator=(const OffscreenTarget&) = delete;

    // Binds it again after a pass that bound the window's framebuffer.
    void use();

    // Read back once what was drawn has finished, rows bottom-up; each
    // leaves this target bound to GL_READ_FRAMEBUFFER.
    std::vector<glm::vec4> colours();
    Image picture(); // 8 bits a channel
    std::vector<float> depths();

    const int width;
    const int height;

private:
    void bindForReading();

    unsigned int attachments[1] = {GL_COLOR_ATTACHMENT0};
    FBO framebuffer;
    Texture colour;
    std::optional<RBO> depth;
    GLint viewport[4] = {};
    GLboolean depthTest = GL_FALSE;
};
