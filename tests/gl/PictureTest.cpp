// The window's picture: every pixel lands where the window shows it, at
// widths whose rows of three bytes are not a multiple of four bytes long.

#include "Picture.h"

#include "GLTest.h"
#include "Golden.h"

#include <GLFW/glfw3.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using PictureTest = GLTest;

// A colour no two pixels of an 800 x 600 window share.
std::uint8_t* expectedColour(int x, int y, std::uint8_t* rgba) {
    rgba[0] = std::uint8_t(x);
    rgba[1] = std::uint8_t(y);
    rgba[2] = std::uint8_t((x >> 8) | ((y >> 8) << 4));
    rgba[3] = 255;
    return rgba;
}

// The pattern blitted from a texture into the window's back buffer.
void drawPatternIntoBackBuffer(int width, int height) {
    std::vector<std::uint8_t> pattern(std::size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) expectedColour(x, y, &pattern[(std::size_t(y) * width + x) * 4]);
    GLuint texture = 0, framebuffer = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &texture);
    glTextureStorage2D(texture, 1, GL_RGBA8, width, height);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTextureSubImage2D(texture, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pattern.data());
    glCreateFramebuffers(1, &framebuffer);
    glNamedFramebufferTexture(framebuffer, GL_COLOR_ATTACHMENT0, texture, 0);
    glNamedFramebufferDrawBuffer(0, GL_BACK);
    glBlitNamedFramebuffer(framebuffer, 0, 0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &texture);
}

// Row lengths of 3 (mod 4), 2 (as 1366 x 3 is) and 1 byte, with the pack
// alignment at GL's initial 4 as a fresh context has it.
TEST_F(PictureTest, EveryPixelOfAnOddWidthLandsInPlace) {
    int windowWidth = 0, windowHeight = 0;
    glfwGetFramebufferSize(testWindow(), &windowWidth, &windowHeight);
    ASSERT_GE(windowWidth, 799);
    drawPatternIntoBackBuffer(windowWidth, windowHeight);
    for (const int width : {797, 798, 799}) {
        SCOPED_TRACE(std::to_string(width) + " pixels wide");
        const int height = windowHeight - 1;
        const std::string path = artefactPath("picture-" + std::to_string(width) + ".png");
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        ASSERT_TRUE(saveWindowPicture(width, height, path));
        const Image picture = loadPng(path);
        ASSERT_EQ(picture.width, width);
        ASSERT_EQ(picture.height, height);
        int misplaced = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                std::uint8_t expected[4];
                if (channelError(picture.at(x, y), expectedColour(x, y, expected)) != 0 && misplaced++ == 0)
                    ADD_FAILURE() << "first misplaced pixel at " << x << ", " << y;
            }
        EXPECT_EQ(misplaced, 0);
    }
}

} // namespace
