// Framebuffer and renderbuffer objects: the G-buffer's completeness, and
// which framebuffer each call acts on and leaves bound.

#include "Buffers.h"
#include "DepthFormat.h"
#include "Renderer.h"
#include "Texture.h"

#include "GLRecorder.h"
#include "GLTest.h"


namespace {

using FramebufferTest = GLTest;

GLint attachmentInt(GLenum attachment, GLenum what) {
    GLint value = -1;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, what, &value);
    return value;
}

GLint binding(GLenum which) {
    GLint value = -1;
    glGetIntegerv(which, &value);
    return value;
}

GLint internalFormat(const Texture& texture) {
    GLint format = 0;
    glGetTextureLevelParameteriv(texture.handler, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    return format;
}

struct Target {
    const Texture& texture;
    GLenum attachment;
    unsigned int type;
    GLint internalFormat; // sized: an unsized one is the driver's choice
    GLint bits;           // of red
    GLint componentType;
    GLint alphaBits;
};

// The renderer's G-buffer on this window.
TEST_F(FramebufferTest, TheGBufferIsCompleteInSizedFormats) {
    const GBuffer g(800, 600, depthStencilOf(0));
    glBindFramebuffer(GL_FRAMEBUFFER, g.framebuffer.handler); // the G-buffer leaves the window bound
    const Target targets[] = {
        {g.position, GL_COLOR_ATTACHMENT0, 0, GL_RGBA32F, 32, GL_FLOAT, 32},
        {g.normal, GL_COLOR_ATTACHMENT1, 1, GL_RGB16F, 16, GL_FLOAT, 0},
        {g.diffuseP, GL_COLOR_ATTACHMENT2, 2, GL_RGBA16F, 16, GL_FLOAT, 16},
        {g.ambientSpecular, GL_COLOR_ATTACHMENT3, 3, GL_RGBA8, 8, GL_UNSIGNED_NORMALIZED, 8},
    };

    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    for (const Target& t : targets) {
        SCOPED_TRACE(t.type);
        EXPECT_EQ(attachmentInt(t.attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME),
                  static_cast<GLint>(t.texture.handler));
        EXPECT_EQ(internalFormat(t.texture), t.internalFormat);
        EXPECT_EQ(attachmentInt(t.attachment, GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE), t.bits);
        EXPECT_EQ(attachmentInt(t.attachment, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE), t.alphaBits);
        EXPECT_EQ(attachmentInt(t.attachment, GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE), t.componentType);
        EXPECT_EQ(t.texture.getType(), t.type);
    }
    // The window has 24-bit depth and 8-bit stencil, so the depth target
    // takes the format a blit needs, at the depth and stencil attachment.
    EXPECT_EQ(internalFormat(g.depth), GL_DEPTH24_STENCIL8);
    EXPECT_EQ(attachmentInt(GL_DEPTH_STENCIL_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME),
              static_cast<GLint>(g.depth.handler));
    EXPECT_EQ(attachmentInt(GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE), 24);
    EXPECT_EQ(attachmentInt(GL_STENCIL_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE), 8);
    GLint w = 0, h = 0;
    glGetTextureLevelParameteriv(g.depth.handler, 0, GL_TEXTURE_WIDTH, &w);
    glGetTextureLevelParameteriv(g.depth.handler, 0, GL_TEXTURE_HEIGHT, &h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);

    // Clearing reaches all four targets: the lighting pass relies on the
    // cleared value (0, 0, 0, 1) and a zero normal where nothing was drawn.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        glReadBuffer(GL_COLOR_ATTACHMENT0 + i);
        float texel[4] = {9, 9, 9, 9};
        glReadPixels(400, 300, 1, 1, GL_RGBA, GL_FLOAT, texel);
        EXPECT_EQ(texel[0], 0.0f);
        EXPECT_EQ(texel[1], 0.0f);
        EXPECT_EQ(texel[2], 0.0f);
        EXPECT_EQ(texel[3], 1.0f);
    }
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    FBO::useDefault(GL_FRAMEBUFFER);
}

TEST_F(FramebufferTest, AssignRenderBufferActsOnWhateverIsBound) {
    unsigned int list[] = {GL_COLOR_ATTACHMENT0};
    FBO first(list, 1);
    FBO second(list, 1); // now bound
    RBO depth(8, 8, GL_DEPTH_COMPONENT);
    first.assignRenderBuffer(depth.getHandler(), GL_DEPTH_ATTACHMENT);

    EXPECT_EQ(attachmentInt(GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME),
              static_cast<GLint>(depth.getHandler()));
    first.use(GL_FRAMEBUFFER);
    EXPECT_EQ(attachmentInt(GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE), GL_NONE);
    FBO::useDefault(GL_FRAMEBUFFER);
}

TEST_F(FramebufferTest, UseDefaultChangesOnlyTheTargetItIsGiven) {
    unsigned int list[] = {GL_COLOR_ATTACHMENT0};
    FBO gbuffer(list, 1);
    EXPECT_EQ(binding(GL_DRAW_FRAMEBUFFER_BINDING), static_cast<GLint>(gbuffer.handler));
    EXPECT_EQ(binding(GL_READ_FRAMEBUFFER_BINDING), static_cast<GLint>(gbuffer.handler));

    FBO::useDefault(GL_DRAW_FRAMEBUFFER);
    EXPECT_EQ(binding(GL_DRAW_FRAMEBUFFER_BINDING), 0);
    EXPECT_EQ(binding(GL_READ_FRAMEBUFFER_BINDING), static_cast<GLint>(gbuffer.handler));

    // The depth copy's set-up: read from the G-buffer, draw to the window.
    FBO::useDefault(GL_FRAMEBUFFER);
    FBO::useDefault(GL_DRAW_FRAMEBUFFER);
    gbuffer.use(GL_READ_FRAMEBUFFER);
    EXPECT_EQ(binding(GL_DRAW_FRAMEBUFFER_BINDING), 0);
    EXPECT_EQ(binding(GL_READ_FRAMEBUFFER_BINDING), static_cast<GLint>(gbuffer.handler));
    FBO::useDefault(GL_FRAMEBUFFER);
    EXPECT_EQ(binding(GL_READ_FRAMEBUFFER_BINDING), 0);
}

} // namespace
