#pragma once
// What the renderer needs of the GL driver beyond a 4.6 core context: the
// limits it relies on and complete framebuffers. A lack is reported as one
// line naming what is missing, which main prints on standard output before
// it exits with status 255, as for the other start-up failures.

#include <stdexcept>
#include <string>

class GLRequirementError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The texture unit of the G-buffer's depth where the depth-copy pass reads
// it, after the G-buffer's colour targets (0-3) and the tile lists (4).
constexpr unsigned int depthCopyUnit = 5;
// Where the tone-mapping pass reads the linear radiance target: after the
// metallic-roughness materials' units (6-10) and the environment's (11-13).
constexpr unsigned int radianceUnit = 14;

// Throws GLRequirementError for the first limit below what the renderer
// needs: the light block's size, a buffer texture of one tile's lists, the
// texture units its fragment shaders sample, the G-buffer's draw buffers.
void checkGLLimits();

// Throws GLRequirementError unless `framebuffer` is complete; the message
// starts with `what` and the status's GL name, then `missing`.
void checkFramebufferComplete(unsigned int framebuffer, const std::string& what, const std::string& missing);
