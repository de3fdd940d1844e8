// Framebuffer and renderbuffer objects: the G-buffer's completeness, and
// which framebuffer each call acts on and leaves bound.

#include "Buffers.h"

#include "GLRecorder.h"
#include "GLTest.h"
#include "Texture.h"

#include <vector>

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

struct Target {
    GLenum attachment;
    unsigned int type;
    GLint internalFormat;
    GLenum format;
    GLint bits; // of red
    GLint componentType;
    GLint alphaBits;
};

// The renderer's G-buffer, assembled in the renderer's order.
TEST_F(FramebufferTest, TheGBufferIsComplete) {
    const Target targets[] = {
        {GL_COLOR_ATTACHMENT0, 0, GL_RGB32F, GL_RGB, 32, GL_FLOAT, 0},
        {GL_COLOR_ATTACHMENT1, 1, GL_RGB16F, GL_RGB, 16, GL_FLOAT, 0},
        {GL_COLOR_ATTACHMENT2, 2, GL_RGBA16F, GL_RGBA, 16, GL_FLOAT, 16},
        {GL_COLOR_ATTACHMENT3, 3, GL_RGBA, GL_RGBA, 8, GL_UNSIGNED_NORMALIZED, 8},
    };
    unsigned int drawBuffers[] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2,
                                  GL_COLOR_ATTACHMENT3};
    FBO gbuffer(drawBuffers, 4);
    std::vector<Texture> textures;
    textures.reserve(4);
    for (const Target& t : targets)
        textures.emplace_back(800, 600, t.attachment, t.type, t.internalFormat, static_cast<int>(t.format), GL_FLOAT);
    RBO depth(800, 600, GL_DEPTH_COMPONENT);
    gbuffer.assignRenderBuffer(depth.getHandler(), GL_DEPTH_ATTACHMENT);

    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    for (std::size_t i = 0; i < 4; ++i) {
        const Target& t = targets[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(attachmentInt(t.attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME),
                  static_cast<GLint>(textures[i].handler));
        EXPECT_EQ(attachmentInt(t.attachment, GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE), t.bits);
        EXPECT_EQ(attachmentInt(t.attachment, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE), t.alphaBits);
        EXPECT_EQ(attachmentInt(t.attachment, GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE), t.componentType);
        EXPECT_EQ(textures[i].getType(), t.type);
    }
    EXPECT_EQ(attachmentInt(GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE), GL_RENDERBUFFER);
    EXPECT_EQ(attachmentInt(GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME),
              static_cast<GLint>(depth.getHandler()));
    GLint w = 0, h = 0;
    glGetNamedRenderbufferParameteriv(depth.getHandler(), GL_RENDERBUFFER_WIDTH, &w);
    glGetNamedRenderbufferParameteriv(depth.getHandler(), GL_RENDERBUFFER_HEIGHT, &h);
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
