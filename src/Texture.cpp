// Textures: image files decoded once and shared by name, the white
// fallback, and render targets.

#include "Texture.h"

#include "HandleCounter.h"

#include <epoxy/gl.h>
#include <stb/stb_image.h>

std::map<int, int> Texture::handler_count;
std::map<std::string, int> Texture::filename_handler;

namespace {

// The fallback is entered twice ("" and the path that made it).
void deleteTextureAndItsNames(unsigned int name) {
    glDeleteTextures(1, &name);
    for (auto entry = Texture::filename_handler.begin(); entry != Texture::filename_handler.end();) {
        if (entry->second == static_cast<int>(name))
            entry = Texture::filename_handler.erase(entry);
        else
            ++entry;
    }
}

constexpr HandleCounter<int> textures(Texture::handler_count, deleteTextureAndItsNames);

// Decoded rows are tightly packed, so a 3-channel (or 1- and 2-channel)
// image whose row is not a multiple of four bytes would be read skewed at
// GL's default unpack alignment of 4. The previous alignment is put back.
void uploadImage(int width, int height, int channels, const unsigned char* pixels) {
    GLint previousAlignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &previousAlignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

    switch (channels) {
    case 1: {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
        const GLint grey[4] = {GL_RED, GL_RED, GL_RED, GL_ONE};
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, grey);
        break;
    }
    case 2: {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RG8, width, height, 0, GL_RG, GL_UNSIGNED_BYTE, pixels);
        const GLint greyAlpha[4] = {GL_RED, GL_RED, GL_RED, GL_GREEN};
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, greyAlpha);
        break;
    }
    case 3:
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels);
        break;
    default:
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        break;
    }

    glPixelStorei(GL_UNPACK_ALIGNMENT, previousAlignment);
}

// A header of a few bytes can declare an image of gigabytes, which the
// decoder would allocate and fill; and one wider or taller than GL allows
// would only yield an incomplete texture. Both are refused from the header
// alone, before anything is decoded.
unsigned char* loadWithinGLLimits(const std::string& path, int& width, int& height, int& channels) {
    if (!stbi_info(path.c_str(), &width, &height, &channels))
        return nullptr;
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    if (width > maxSize || height > maxSize)
        return nullptr;
    return stbi_load(path.c_str(), &width, &height, &channels, 0);
}

} // namespace

Texture::Texture(unsigned int type, const std::string& path) : type(type) {
    auto cached = filename_handler.find(path);
    if (cached != filename_handler.end()) {
        handler = static_cast<unsigned int>(cached->second);
        textures.copied(handler);
        return;
    }

    int width = 0, height = 0, channels = 0;
    unsigned char* pixels = loadWithinGLLimits(path, width, height, channels);

    auto fallback = filename_handler.find("");
    if (pixels == nullptr && fallback != filename_handler.end()) {
        // The failing path stays unentered, so a later request tries it again.
        handler = static_cast<unsigned int>(fallback->second);
        textures.copied(handler);
        return;
    }

    glActiveTexture(GL_TEXTURE0 + type);
    glGenTextures(1, &handler);
    glBindTexture(GL_TEXTURE_2D, handler);
    const int name = static_cast<int>(handler);
    filename_handler[path] = name;
    textures.created(handler);

    if (pixels != nullptr) {
        uploadImage(width, height, channels, pixels);
        glGenerateMipmap(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, 0);
        stbi_image_free(pixels);
    } else {
        // A single level is complete under the default filters only because
        // there is nothing to minify; the fallback stays bound on purpose.
        const unsigned char white[3] = {255, 255, 255};
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 1, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, white);
        filename_handler[""] = name;
    }
}

Texture::Texture(unsigned int width, unsigned int height, unsigned int attachment, unsigned int type,
                 int internalFormat, int format, unsigned int dataType)
    : type(type) {
    glGenTextures(1, &handler);
    glBindTexture(GL_TEXTURE_2D, handler);
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0,
                 static_cast<GLenum>(format), dataType, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, handler, 0);
    textures.created(handler);
}

Texture::Texture(const Texture& other) : handler(other.handler), type(other.type) { textures.copied(handler); }

Texture& Texture::operator=(const Texture& other) {
    textures.reassigned(handler, other.handler);
    type = other.type;
    return *this;
}

Texture::~Texture() { textures.released(handler); }

void Texture::use() {
    glActiveTexture(GL_TEXTURE0 + type);
    glBindTexture(GL_TEXTURE_2D, handler);
}

void Texture::disable(unsigned int type) {
    glActiveTexture(GL_TEXTURE0 + type);
    glBindTexture(GL_TEXTURE_2D, 0);
}
