// The G-buffer's depth format for each depth and stencil a window may have.

#include "DepthFormat.h"
#include "GLRequirements.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct WindowCase {
    const char* name;
    DepthStencil window;
    GLenum internalFormat;
    GLenum attachment;
};

void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }

class WindowDepth : public ::testing::TestWithParam<WindowCase> {};

TEST_P(WindowDepth, GetsTheSizedFormatThatReproducesItOrTheDeepest) {
    const WindowCase& c = GetParam();
    const DepthTarget target = depthTargetFor(c.window);
    EXPECT_EQ(target.internalFormat, c.internalFormat);
    EXPECT_EQ(target.attachment, c.attachment);
    // The formats of the upload match the internal format's kind.
    const bool stencil = c.attachment == GL_DEPTH_STENCIL_ATTACHMENT;
    EXPECT_EQ(target.format, stencil ? static_cast<GLenum>(GL_DEPTH_STENCIL) : static_cast<GLenum>(GL_DEPTH_COMPONENT));
}

INSTANTIATE_TEST_SUITE_P(
    Windows, WindowDepth,
    ::testing::Values(
        WindowCase{"Depth24Stencil8", {24, 8, false}, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL_ATTACHMENT},
        WindowCase{"Depth24", {24, 0, false}, GL_DEPTH_COMPONENT24, GL_DEPTH_ATTACHMENT},
        WindowCase{"Depth16", {16, 0, false}, GL_DEPTH_COMPONENT16, GL_DEPTH_ATTACHMENT},
        WindowCase{"Float32Stencil8", {32, 8, true}, GL_DEPTH32F_STENCIL8, GL_DEPTH_STENCIL_ATTACHMENT},
        WindowCase{"Float32", {32, 0, true}, GL_DEPTH_COMPONENT32F, GL_DEPTH_ATTACHMENT},
        // No format every driver must render to has these: the copy is the
        // depth-copy pass's, from the deepest one.
        WindowCase{"Fixed32", {32, 0, false}, GL_DEPTH_COMPONENT32F, GL_DEPTH_ATTACHMENT},
        WindowCase{"Depth16Stencil8", {16, 8, false}, GL_DEPTH_COMPONENT32F, GL_DEPTH_ATTACHMENT},
        WindowCase{"Float24", {24, 0, true}, GL_DEPTH_COMPONENT32F, GL_DEPTH_ATTACHMENT}),
    [](const ::testing::TestParamInfo<WindowCase>& info) { return std::string(info.param.name); });

TEST(WindowDepth, NoneAtAllIsAMissingRequirement) {
    try {
        depthTargetFor({0, 8, false});
        ADD_FAILURE() << "a window without depth was accepted";
    } catch (const GLRequirementError& e) {
        EXPECT_EQ(std::string(e.what()), "the window has no depth buffer, which the bulbs are depth-tested against");
    }
}

} // namespace
