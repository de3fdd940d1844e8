// The depth copy into the window: on a window whose depth and stencil the
// G-buffer reproduces, one blit; where it cannot, the depth-copy pass, which
// keeps the bulbs hidden behind the scene where a blit would fail and leave
// the window's depth as cleared.

#include "Buffers.h"
#include "DemoContent.h"
#include "DepthFormat.h"
#include "Lights.h"
#include "PipelinePrograms.h"
#include "Renderer.h"

#include "FrameTest.h"
#include "FreshProcess.h"
#include "GLDebugLog.h"
#include "Golden.h"
#include "GLRecorder.h"
#include "PlantedEntryPoint.h"
#include "Projection.h"
#include "TestPaths.h"
#include "TileLists.h"

#include <GLFW/glfw3.h>

namespace {

constexpr int W = 800;
constexpr int H = 600;

using DepthCopyTest = FrameTest;

// Behind the demo blob, on the camera's axis: its bulb is hidden by the
// scene wherever the window's depth holds the scene's.
const glm::vec3 behindTheBlob(0.0f, 0.0f, 1.8f);

void addMagentaLightBehindTheBlob() {
    Light& light = Light::getNew();
    light.e_position() = behindTheBlob;
    light.e_color() = glm::vec3(1.0f, 0.0f, 1.0f);
    light.e_radius() = 0.05f;
}

bool magenta(const std::uint8_t* p) { return p[0] > 150 && p[2] > 150 && p[1] < 60; }

float windowDepthAt(int x, int y) {
    FBO::useDefault(GL_FRAMEBUFFER);
    float depth = -1.0f;
    glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    return depth;
}

// The window as a driver might give it: 32-bit fixed-point depth and no
// stencil, which no format every driver renders to reproduces.
void GLAPIENTRY plantedWindowAttachment(GLuint framebuffer, GLenum attachment, GLenum pname, GLint* value) {
    static const auto realQuery = driverEntryPoint<PFNGLGETNAMEDFRAMEBUFFERATTACHMENTPARAMETERIVPROC>(
        "glGetNamedFramebufferAttachmentParameteriv");
    if (framebuffer == 0 && attachment == GL_STENCIL && pname == GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE) {
        *value = GL_NONE;
        return;
    }
    if (framebuffer == 0 && attachment == GL_DEPTH && pname == GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE) {
        *value = 32;
        return;
    }
    realQuery(framebuffer, attachment, pname, value);
}

TEST_F(DepthCopyTest, TheGBufferTakesTheWindowsDepthFormatAndTheFrameBlitsIt) {
    Renderer renderer(W, H, demoContent());
    const GBuffer& g = renderer.gBufferTargets();
    const DepthStencil window = depthStencilOf(0);
    EXPECT_EQ(window.depthBits, 24) << "what GLFW asks for by default";
    EXPECT_EQ(window.stencilBits, 8);
    EXPECT_TRUE(depthStencilOf(g.framebuffer.handler) == window);
    EXPECT_TRUE(g.depthBlits);

    GLRecorder rec;
    renderer.frame();
    EXPECT_EQ(rec.count("glBlitFramebuffer"), 1u);
    EXPECT_EQ(takeGLError(), static_cast<GLenum>(GL_NO_ERROR)) << "the formats match, so the blit is allowed";

    // After a resize the new G-buffer asks the window again.
    renderer.setFramebufferSize(400, 300);
    EXPECT_TRUE(depthStencilOf(renderer.gBufferTargets().framebuffer.handler) == window);
    EXPECT_TRUE(renderer.gBufferTargets().depthBlits);
}

TEST_F(DepthCopyTest, AWindowDepthTheGBufferCannotMatchIsWrittenByThePassNotBlitted) {
    addMagentaLightBehindTheBlob();
    const glm::vec2 at = project(behindTheBlob, W, H);
    const int x = static_cast<int>(at.x);
    const int y = static_cast<int>(at.y);

    const PlantedEntryPoint planted(glGetNamedFramebufferAttachmentParameteriv, plantedWindowAttachment);
    Renderer renderer(W, H, demoContent());
    const GBuffer& g = renderer.gBufferTargets();
    ASSERT_EQ(g.depthFormat.internalFormat, static_cast<GLenum>(GL_DEPTH_COMPONENT32F));
    ASSERT_FALSE(g.depthBlits);

    GLRecorder rec;
    renderer.frame();
    glFinish();
    EXPECT_EQ(rec.count("glBlitFramebuffer"), 0u);
    const Image picture = readPixels(0, 0, W, H);
    savePng(picture, artefactPath("depth-copy-pass.png"));
    EXPECT_FALSE(magenta(picture.at(x, y))) << "the bulb behind the blob shows through";
    const float copied = windowDepthAt(x, y);
    EXPECT_LT(copied, 1.0f) << "the scene's depth reached the window";

    // The blit the pass stands in for: the depth formats differ, so GL
    // refuses it, the window keeps its cleared depth and the bulb pass,
    // drawn after it, shows the bulb through the scene.
    ShaderProgram bulbProgram = makeBulbProgram();
    UBO materialBuffer(48, 1);
    BulbPass bulbs;
    glClear(GL_DEPTH_BUFFER_BIT);
    {
        ExpectedGLErrors refused;
        FBO::useDefault(GL_DRAW_FRAMEBUFFER);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, g.framebuffer.handler);
        glBlitFramebuffer(0, 0, W, H, 0, 0, W, H, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
        EXPECT_EQ(takeGLError(), static_cast<GLenum>(GL_INVALID_OPERATION));
        ASSERT_EQ(refused.messages().size(), 1u) << "the debug output reports the refused blit";
    }
    EXPECT_EQ(windowDepthAt(x, y), 1.0f);
    bulbProgram.use();
    renderBulbPass(bulbProgram, materialBuffer, bulbs, W, H);
    glFinish();
    const Image blitted = readPixels(0, 0, W, H);
    savePng(blitted, artefactPath("depth-copy-refused-blit.png"));
    EXPECT_TRUE(magenta(blitted.at(x, y))) << "the bulb is hidden even without the scene's depth";
}

// On a window of four samples, in a context of its own, the pass stands in
// for the blit: a blit from a single-sampled framebuffer into a
// multisampled one is refused with GL_INVALID_OPERATION by drivers that
// keep to the older rule (llvmpipe replicates the sample instead, so here
// the call itself is what shows). The bulb behind the blob stays hidden and
// no error is left.
int frameOnAMultisampledWindow() {
    ChildChecks check;
    glfwWindowHint(GLFW_SAMPLES, 4);
    GLFWwindow* window = glfwCreateWindow(W, H, "multisampled", nullptr, nullptr);
    check(window != nullptr, "a window of four samples");
    if (window == nullptr) return check.status();
    glfwMakeContextCurrent(window);
    glEnable(GL_DEPTH_TEST); // as the program does
    check(windowIsMultisampled(), "the window is multisampled");
    addMagentaLightBehindTheBlob();
    {
        Renderer renderer(W, H, demoContent());
        GLRecorder rec;
        renderer.frame();
        glFinish();
        check(rec.count("glBlitFramebuffer") == 0, "no blit into the multisampled window");
        check(glGetError() == GL_NO_ERROR, "no GL error");
        FBO::useDefault(GL_READ_FRAMEBUFFER);
        glReadBuffer(GL_BACK);
        const glm::vec2 at = project(behindTheBlob, W, H);
        const Image picture = readPixels(0, 0, W, H);
        savePng(picture, artefactPath("depth-copy-multisampled.png"));
        check(!magenta(picture.at(static_cast<int>(at.x), static_cast<int>(at.y))),
              "the bulb behind the blob is hidden");
        check(windowDepthAt(static_cast<int>(at.x), static_cast<int>(at.y)) < 1.0f, "the scene's depth reached the window");
    }
    return check.status();
}

TEST(DepthCopyMultisampledTest, AMultisampledWindowGetsThePassNotTheBlit) {
    expectSucceedsInFreshProcess(frameOnAMultisampledWindow);
}

// The pass stands in for the blit: the same picture (on llvmpipe today pixel
// for pixel), allowing a few pixels where a line of a range sphere lies on
// the scene's surface and depth rounded from 32-bit float to the window's
// 24 bits could tip the test the other way.
TEST_F(DepthCopyTest, ThePassDrawsThePictureTheBlitDoes) {
    Image blitted;
    {
        Renderer renderer(W, H, demoContent());
        renderer.frame();
        glFinish();
        blitted = readPixels(0, 0, W, H);
    }
    resetProcessState(); // the second renderer takes the demo's lights afresh
    const PlantedEntryPoint planted(glGetNamedFramebufferAttachmentParameteriv, plantedWindowAttachment);
    Renderer renderer(W, H, demoContent());
    ASSERT_FALSE(renderer.gBufferTargets().depthBlits);
    renderer.frame();
    glFinish();
    const ImageComparison c = compareImages(readPixels(0, 0, W, H), blitted, 0);
    savePng(c.difference, artefactPath("depth-copy-pass-difference-x32.png"));
    EXPECT_GE(c.within, c.pixels - c.pixels / 1000) << c.within << " of " << c.pixels << ", worst " << c.worst << ", p999 " << c.p999;
}

// The window's depth serves the markers alone: a frame with none to draw
// (both switched off, or no light in the pool) copies no depth and draws no
// marker, and the next frame that shows them copies it again.
TEST_F(DepthCopyTest, AFrameWithNoMarkerToDrawCopiesNoDepth) {
    Renderer renderer(W, H, demoContent());
    ASSERT_TRUE(renderer.gBufferTargets().depthBlits);
    FrameOptions none;
    none.bulbs = false;
    none.rangeSpheres = false;
    FrameOptions spheresOnly;
    spheresOnly.bulbs = false;
    struct Case {
        const char* what;
        FrameOptions options;
        bool copies;
    };
    for (const Case& c : {Case{"no markers", none, false}, Case{"the spheres alone", spheresOnly, true},
                          Case{"every marker", FrameOptions{}, true}}) {
        SCOPED_TRACE(c.what);
        GLRecorder rec;
        renderer.frame(c.options);
        EXPECT_EQ(rec.count("glBlitFramebuffer"), c.copies ? 1u : 0u);
        const std::size_t markerDraws =
            rec.count("glDrawElementsInstancedBaseInstance") + rec.count("glDrawArraysInstancedBaseInstance");
        EXPECT_EQ(markerDraws > 0, c.copies);
    }
    resetProcessState(); // an empty pool
    Renderer unlit(W, H, modelContent(sourcePath("resources/models/blob.obj")));
    GLRecorder rec;
    unlit.frame();
    EXPECT_EQ(rec.count("glBlitFramebuffer"), 0u) << "no light, so no marker";
}

} // namespace

