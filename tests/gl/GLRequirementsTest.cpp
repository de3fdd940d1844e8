// What the renderer needs of the driver: each limit it relies on, reported
// by name when the driver offers less, and the G-buffer's completeness.

#include "GLRequirements.h"
#include "DemoContent.h"
#include "Renderer.h"

#include "FrameTest.h"
#include "GLDebugLog.h"
#include "PlantedEntryPoint.h"
#include "Projection.h"

#include <gmock/gmock.h>

#include <string>

namespace {

using ::testing::HasSubstr;
using GLRequirementsTest = FrameTest;

// The one limit glGetIntegerv reports as planted; every other query is the driver's.
GLenum plantedLimit = GL_NONE;
GLint plantedValue = 0;

void GLAPIENTRY plantedGetIntegerv(GLenum name, GLint* value) {
    static const auto realQuery = driverEntryPoint<PFNGLGETINTEGERVPROC>("glGetIntegerv");
    if (name == plantedLimit) {
        *value = plantedValue;
        return;
    }
    realQuery(name, value);
}

struct LimitCase {
    const char* name;
    GLenum limit;
    GLint needed;
    const char* message; // for a driver offering one less than needed
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class DriverLimit : public GLTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(DriverLimit, BelowWhatTheRendererNeedsIsOneLineNamingIt) {
    const LimitCase& c = GetParam();
    const PlantedEntryPoint planted(glGetIntegerv, plantedGetIntegerv);
    plantedLimit = c.limit;

    plantedValue = c.needed;
    EXPECT_NO_THROW(checkGLLimits()) << "exactly what is needed is enough";

    plantedValue = c.needed - 1;
    try {
        checkGLLimits();
        ADD_FAILURE() << "accepted " << plantedValue;
    } catch (const GLRequirementError& e) {
        EXPECT_EQ(std::string(e.what()), c.message);
    }
    plantedLimit = GL_NONE;
}

// The GL 4.6 minimum of every limit but the first is far above what the
// renderer needs; the light block is larger than the minimum block size.
// 4,096 lights less the block's 300, 64 bytes each, need 242,944 bytes of
// storage block, and 15,184 texels of buffer texture; a tile's lists of all
// of them take 136.
INSTANTIATE_TEST_SUITE_P(
    Limits, DriverLimit,
    ::testing::Values(
        LimitCase{"UniformBlockSize", GL_MAX_UNIFORM_BLOCK_SIZE, 19216,
                  "GL_MAX_UNIFORM_BLOCK_SIZE is 19215, below the 19216 bytes of the light block"},
        LimitCase{"StorageBlockSize", GL_MAX_SHADER_STORAGE_BLOCK_SIZE, 242944,
                  "GL_MAX_SHADER_STORAGE_BLOCK_SIZE is 242943, below the 242944 bytes of the lights past the light "
                  "block"},
        LimitCase{"ComputeStorageBlocks", GL_MAX_COMPUTE_SHADER_STORAGE_BLOCKS, 2,
                  "GL_MAX_COMPUTE_SHADER_STORAGE_BLOCKS is 1, below the 2 storage blocks of the tile lists' depth "
                  "step"},
        LimitCase{"StorageBindings", GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS, 4,
                  "GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS is 3, below the 4 storage bindings of the passes"},
        LimitCase{"TextureBufferSize", GL_MAX_TEXTURE_BUFFER_SIZE, 15184,
                  "GL_MAX_TEXTURE_BUFFER_SIZE is 15183, below the 15184 texels of the lights past the light block"},
        LimitCase{"FragmentTextureUnits", GL_MAX_TEXTURE_IMAGE_UNITS, 16,
                  "GL_MAX_TEXTURE_IMAGE_UNITS is 15, below the 16 texture units the fragment shaders sample"},
        LimitCase{"CombinedTextureUnits", GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, 16,
                  "GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS is 15, below the 16 texture units the passes bind"},
        LimitCase{"DrawBuffers", GL_MAX_DRAW_BUFFERS, 4,
                  "GL_MAX_DRAW_BUFFERS is 3, below the 4 draw buffers of the G-buffer"},
        LimitCase{"ColourAttachments", GL_MAX_COLOR_ATTACHMENTS, 4,
                  "GL_MAX_COLOR_ATTACHMENTS is 3, below the 4 colour targets of the G-buffer"}),
    [](const ::testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

TEST_F(GLRequirementsTest, ThisDriverOffersEverythingTheRendererNeeds) { EXPECT_NO_THROW(checkGLLimits()); }

// GL 4.6 requires no storage block in the vertex stage. A driver that has
// none still starts, and its frames still show the demo's bulbs, which take
// their lights from an instanced attribute (the shader-interface test checks
// that no vertex stage reads a storage block).
TEST_F(GLRequirementsTest, ADriverWithoutVertexStorageBlocksStillShowsTheBulbs) {
    const PlantedEntryPoint planted(glGetIntegerv, plantedGetIntegerv);
    plantedLimit = GL_MAX_VERTEX_SHADER_STORAGE_BLOCKS;
    plantedValue = 0;
    EXPECT_NO_THROW(checkGLLimits());
    {
        Renderer renderer(windowWidth, windowHeight, demoContent());
        renderer.frame();
        glFinish();
        const Image frame = readPixels(0, 0, windowWidth, windowHeight);
        const struct {
            glm::vec3 position;
            glm::u8vec3 colour;
        } bulbs[] = {{{0.3f, 0.1f, 0.5f}, {255, 0, 0}}, {{-0.3f, -0.1f, 0.5f}, {0, 0, 255}}};
        for (const auto& bulb : bulbs) {
            const glm::vec2 at = project(bulb.position, windowWidth, windowHeight);
            const std::uint8_t* pixel = frame.at(static_cast<int>(at.x), static_cast<int>(at.y));
            EXPECT_EQ(glm::u8vec3(pixel[0], pixel[1], pixel[2]), bulb.colour);
        }
    }
    plantedLimit = GL_NONE;
}

// A driver that refuses a target's format (glTexImage2D fails) leaves that
// target without storage; the line names it.
void GLAPIENTRY refuseRGB16F(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                             GLint border, GLenum format, GLenum type, const void* pixels) {
    static const auto realUpload = driverEntryPoint<PFNGLTEXIMAGE2DPROC>("glTexImage2D");
    if (internalFormat == GL_RGB16F)
        return;
    realUpload(target, level, internalFormat, width, height, border, format, type, pixels);
}

TEST_F(GLRequirementsTest, AnIncompleteGBufferIsRefusedNamingTheTargetWithoutStorage) {
    Renderer renderer(windowWidth, windowHeight, demoContent());
    const PlantedEntryPoint planted(glTexImage2D, refuseRGB16F);
    try {
        renderer.setFramebufferSize(640, 480);
        ADD_FAILURE() << "the resized G-buffer was taken";
    } catch (const GLRequirementError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "G-buffer incomplete (GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT): the driver cannot make normal RGB16F "
                  "at 640x480");
    }
    FBO::useDefault(GL_FRAMEBUFFER);
}

} // namespace
