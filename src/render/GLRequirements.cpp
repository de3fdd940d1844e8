// The limit checks of GLRequirements.h.

#include "GLRequirements.h"

#include "Bindings.h"
#include "Lights.h"
#include "TileLightLists.h"

#include <epoxy/gl.h>

#include <string>

namespace {

// 300 records of 64 bytes and the count, rounded up to std140's 16-byte steps.
constexpr int lightBlockBytes = static_cast<int>((sizeof(Light::data) + sizeof(Light::count) + 15) / 16 * 16);
// With a four-byte count, 300 * 64 + 4 = 19204 rounds up to 1201 * 16 = 19216. A change to the
// pool's size or record layout stops the build here until this number, and the shader's block with
// it, are changed too.
static_assert(lightBlockBytes == 19216, "the light block as lighting.frag declares it");

// The lighting pass reads the lists through a buffer texture; the fewest
// words it can work with are one tile over the whole G-buffer listing
// every light of the pool.
constexpr int fewestTileListWords =
    static_cast<int>(TileLightLists::paddedWords(TileLightLists::headerWords + (Light::capacity + 31) / 32));

// One minimum: `needed` is the smallest acceptable value, and `forWhat` follows that number in the
// error message, so it must read on from it.
struct Limit {
    GLenum name;
    const char* glName;
    int needed;
    const char* forWhat;
};

const Limit limits[] = {
    {GL_MAX_UNIFORM_BLOCK_SIZE, "GL_MAX_UNIFORM_BLOCK_SIZE", lightBlockBytes, "bytes of the light block"},
    {GL_MAX_TEXTURE_BUFFER_SIZE, "GL_MAX_TEXTURE_BUFFER_SIZE", fewestTileListWords,
     "texels of the tile light lists"},
    {GL_MAX_TEXTURE_IMAGE_UNITS, "GL_MAX_TEXTURE_IMAGE_UNITS", static_cast<int>(binding::textureUnitsUsed),
     "texture units the fragment shaders sample"},
    {GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, "GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS", static_cast<int>(binding::textureUnitsUsed),
     "texture units the passes bind"},
    {GL_MAX_DRAW_BUFFERS, "GL_MAX_DRAW_BUFFERS", 4, "draw buffers of the G-buffer"},
    {GL_MAX_COLOR_ATTACHMENTS, "GL_MAX_COLOR_ATTACHMENTS", 4, "colour targets of the G-buffer"},
};

} // namespace

void checkGLLimits() {
    for (const Limit& limit : limits) {
        // A query that fails with a GL error leaves value untouched, so the 0 makes it count as
        // below the limit instead of comparing garbage.
        GLint value = 0;
        glGetIntegerv(limit.name, &value);
        // A limit exactly equal to the need passes. Two draw buffers would give
        // "GL_MAX_DRAW_BUFFERS is 2, below the 4 draw buffers of the G-buffer".
        if (value < limit.needed)
            throw GLRequirementError(std::string(limit.glName) + " is " + std::to_string(value) + ", below the " +
                                     std::to_string(limit.needed) + " " + limit.forWhat);
    }
}
