#pragma once
// What the culling variants read back to check or search their lists on the
// CPU: a G-buffer target's texels and a buffer's words. Both wait for the GL
// work that writes them.

#include "Texture.h"

#include <epoxy/gl.h>
#include <glm/glm.hpp>

#include <cstdint>
#include <vector>

// Level 0 of a float RGBA target, row by row from the bottom.
inline std::vector<glm::vec4> readTexels(const Texture& texture, int width, int height) {
    std::vector<glm::vec4> texels(static_cast<std::size_t>(width) * height);
    glGetTextureImage(texture.handler, 0, GL_RGBA, GL_FLOAT, static_cast<GLsizei>(texels.size() * sizeof(glm::vec4)),
                      texels.data());
    return texels;
}

// Every word of a buffer object.
inline std::vector<std::uint32_t> readWords(GLuint buffer) {
    GLint64 bytes = 0;
    glGetNamedBufferParameteri64v(buffer, GL_BUFFER_SIZE, &bytes);
    std::vector<std::uint32_t> words(static_cast<std::size_t>(bytes) / sizeof(std::uint32_t));
    glGetNamedBufferSubData(buffer, 0, bytes, words.data());
    return words;
}
