// The off-screen picture of OffscreenTarget.h.

#include "OffscreenTarget.h"

namespace {

// The render-target Texture binds itself on the active unit.
Texture colourOnSpareUnit(int width, int height, GLenum format) {
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glActiveTexture(GL_TEXTURE15);
    Texture colour(width, height, GL_COLOR_ATTACHMENT0, 15, static_cast<int>(format), GL_RGBA, GL_FLOAT);
    glActiveTexture(static_cast<GLenum>(active));
    return colour;
}

} // namespace

// Members are initialised in the order the header declares them, so `attachments` holds its value
// before `framebuffer` is given it. Keep that order when adding members.
OffscreenTarget::OffscreenTarget(int width, int height, GLenum colourFormat, TargetDepth withDepth,
                                 const glm::vec4& background)
    : width(width), height(height), framebuffer(attachments, 1), colour(colourOnSpareUnit(width, height, colourFormat)) {
    // Read before the branch below turns depth testing on; the destructor relies on the earlier
    // state.
    depthTest = glIsEnabled(GL_DEPTH_TEST);
    if (withDepth == TargetDepth::buffer) {
        depth.emplace(width, height, GL_DEPTH_COMPONENT24);
        framebuffer.assignRenderBuffer(depth->handler, GL_DEPTH_ATTACHMENT);
        glEnable(GL_DEPTH_TEST);
    }
    glGetIntegerv(GL_VIEWPORT, viewport);
    glViewport(0, 0, width, height);
    // The clear colour is only borrowed and goes back after the clear. glClear ignores the
    // viewport but obeys the scissor test and write masks, so a test that changes those should do
    // so after making the target.
    GLfloat clearColour[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
    glClearColor(background.r, background.g, background.b, background.a);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
}

OffscreenTarget::~OffscreenTarget() {
    FBO::useDefault(GL_FRAMEBUFFER);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    // The constructor can only turn depth testing on, so it needs undoing only where it was off
    // before.
    if (!depthTest)
        glDisable(GL_DEPTH_TEST);
}

void OffscreenTarget::use() { framebuffer.use(GL_FRAMEBUFFER); }

// Changes the read binding alone; drawing still goes to whichever framebuffer was bound for it.
void OffscreenTarget::bindForReading() {
    glFinish();
    framebuffer.use(GL_READ_FRAMEBUFFER);
}

std::vector<glm::vec4> OffscreenTarget::colours() {
    bindForReading();
    std::vector<glm::vec4> out(static_cast<std::size_t>(width) * height);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, out.data());
    return out;
}

Image OffscreenTarget::picture() {
    bindForReading();
    return readPixels(0, 0, width, height);
}

// Needs a target made with TargetDepth::buffer. Without a depth attachment glReadPixels raises
// GL_INVALID_OPERATION, which GLTest::TearDown reports, and the zeros from the vector come back.
std::vector<float> OffscreenTarget::depths() {
    bindForReading();
    std::vector<float> out(static_cast<std::size_t>(width) * height);
    glReadPixels(0, 0, width, height, GL_DEPTH_COMPONENT, GL_FLOAT, out.data());
    return out;
}
