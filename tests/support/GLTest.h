#pragma once
// One hidden 800 x 600 window with a GL 4.6 core context per test binary
// (created by the binary's main in GLTestMain.cpp), a fixture that fails a
// test which leaves a GL error behind, and read-back helpers.

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

struct GLFWwindow;

// The window of the test binary; current for the whole run.
GLFWwindow* testWindow();
void setTestWindow(GLFWwindow* window);

class GLTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// Drains the GL error queue; returns the first error (GL_NO_ERROR if none).
GLenum takeGLError();

// The bytes [offset, offset + size) of a buffer object.
std::vector<std::uint8_t> readBuffer(GLuint buffer, GLintptr offset, GLsizeiptr size);
GLint bufferSize(GLuint buffer);

template <typename T> std::vector<T> readBufferAs(GLuint buffer, GLintptr offset, std::size_t count) {
    std::vector<T> out(count);
    glGetNamedBufferSubData(buffer, offset, static_cast<GLsizeiptr>(count * sizeof(T)), out.data());
    return out;
}

// An RGBA8 picture, rows bottom-up as GL returns them.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;

    const std::uint8_t* at(int x, int y) const { return &rgba[(static_cast<std::size_t>(y) * width + x) * 4]; }
};

// Reads the colour of the framebuffer bound to GL_READ_FRAMEBUFFER.
Image readPixels(int x, int y, int width, int height);
// Writes a picture as PNG, top row first.
void savePng(const Image& image, const std::string& path);
// Where test runs leave their pictures; created on first use.
std::string artefactPath(const std::string& fileName);
