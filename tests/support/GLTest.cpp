// The test window, the fixture and the read-back helpers of GLTest.h.

#include "GLTest.h"

#include "TestPaths.h"

#include <stb/stb_image_write.h>

#include <filesystem>

namespace {
GLFWwindow* window = nullptr;
}

GLFWwindow* testWindow() { return window; }

void setTestWindow(GLFWwindow* w) { window = w; }

// glGetError hands out and clears one recorded error per call, so the loop runs until GL_NO_ERROR;
// stopping sooner would leave the rest to a later caller.
GLenum takeGLError() {
    GLenum first = GL_NO_ERROR;
    for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError())
        if (first == GL_NO_ERROR)
            first = e;
    return first;
}

// Throws away errors from before the test, so that TearDown reports only those raised since. A
// test that provokes an error on purpose has to take it with takeGLError before it ends.
void GLTest::SetUp() { takeGLError(); }

void GLTest::TearDown() { EXPECT_EQ(takeGLError(), static_cast<GLenum>(GL_NO_ERROR)) << "GL error left behind"; }

std::vector<std::uint8_t> readBuffer(GLuint buffer, GLintptr offset, GLsizeiptr size) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(size));
    glGetNamedBufferSubData(buffer, offset, size, out.data());
    return out;
}

GLint bufferSize(GLuint buffer) {
    GLint size = 0;
    glGetNamedBufferParameteriv(buffer, GL_BUFFER_SIZE, &size);
    return size;
}

Image readPixels(int x, int y, int width, int height) {
    Image image;
    image.width = width;
    image.height = height;
    image.rgba.resize(static_cast<std::size_t>(width) * height * 4);
    // Image::at assumes rows of exactly width * 4 bytes. At an alignment of 8, a row of 3 pixels
    // (12 bytes) would be padded to 16 and overrun the vector. The setting stays in force after
    // the call.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
    return image;
}

void savePng(const Image& image, const std::string& path) {
    // The negative stride makes stb walk backwards from the last row: for 800 x 600 it starts at
    // byte 599 * 3200 and steps by -3200. The image needs at least one row.
    const int stride = image.width * 4;
    // GL rows run bottom-up; PNG rows top-down.
    stbi_write_png(path.c_str(), image.width, image.height, 4,
                   image.rgba.data() + static_cast<std::size_t>(image.height - 1) * stride, -stride);
}

std::string artefactPath(const std::string& fileName) {
    const std::string dir = binaryPath("artefacts");
    std::filesystem::create_directories(dir);
    return dir + "/" + fileName;
}
