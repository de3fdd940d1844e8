// Textures: image files decoded once and shared by name, the white
// fallback, and render targets.

#include "Texture.h"

#include "HandleCounter.h"
#include "ImageFile.h"
#include "MipLevels.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <vector>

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

// A grey image as RGBA texels: grey spread over RGB, alpha 255 where the
// image has none.
std::vector<unsigned char> rgbaFromGrey(const DecodedImage& image) {
    const std::size_t count = std::size_t(image.width) * std::size_t(image.height);
    const int channels = image.channels;
    const unsigned char* in = image.pixels.get();
    std::vector<unsigned char> out(count * 4);
    for (std::size_t i = 0; i < count; ++i, in += channels) {
        unsigned char* texel = &out[i * 4];
        texel[0] = texel[1] = texel[2] = in[0];
        texel[3] = channels == 2 ? in[1] : 255;
    }
    return out;
}

// Storage for the whole mip chain, then the image as its first level.
void store(GLenum internalFormat, int width, int height, GLenum pixelFormat, const unsigned char* pixels) {
    glTexStorage2D(GL_TEXTURE_2D, mipLevelCount(width, height), internalFormat, width, height);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, pixelFormat, GL_UNSIGNED_BYTE, pixels);
}

void uploadLinear(const DecodedImage& image) {
    static constexpr GLenum internalFormats[] = {GL_R8, GL_RG8, GL_RGB8, GL_RGBA8};
    static constexpr GLenum pixelFormats[] = {GL_RED, GL_RG, GL_RGB, GL_RGBA};
    const int i = std::clamp(image.channels, 1, 4) - 1;
    store(internalFormats[i], image.width, image.height, pixelFormats[i], image.pixels.get());
}

// One- and two-channel images sample as grey and grey with alpha. Set once
// the mip levels are drawn: the levels are drawn as sampled, and a
// two-channel one sampled (r, r, r, g) would store (r, r).
void sampleAsGrey(int channels) {
    static constexpr GLint grey[4] = {GL_RED, GL_RED, GL_RED, GL_ONE};
    static constexpr GLint greyAlpha[4] = {GL_RED, GL_RED, GL_RED, GL_GREEN};
    if (channels == 1)
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, grey);
    else if (channels == 2)
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, greyAlpha);
}

// GL has no sRGB format of one or two channels, so every image is stored as
// four: RGB and RGBA ones are handed over as they are (GL fills a missing
// alpha with 1), grey ones spread over RGB first.
void uploadSrgb(const DecodedImage& image) {
    if (image.channels >= 3) {
        store(GL_SRGB8_ALPHA8, image.width, image.height, image.channels == 3 ? GL_RGB : GL_RGBA,
              image.pixels.get());
        return;
    }
    const std::vector<unsigned char> texels = rgbaFromGrey(image);
    store(GL_SRGB8_ALPHA8, image.width, image.height, GL_RGBA, texels.data());
}

// Decoded rows are tightly packed, so a 3-channel (or 1- and 2-channel)
// image whose row is not a multiple of four bytes would be read skewed at
// GL's default unpack alignment of 4. The previous alignment is put back.
void uploadImage(const DecodedImage& image, TexelEncoding encoding) {
    GLint previousAlignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &previousAlignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (encoding == TexelEncoding::Srgb)
        uploadSrgb(image);
    else
        uploadLinear(image);
    glPixelStorei(GL_UNPACK_ALIGNMENT, previousAlignment);
}

} // namespace

int Texture::maxSide() {
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    return maxSize;
}

Texture::Texture(unsigned int type, const std::string& path) : type(type) {
    if (shareCached(path))
        return;
    MipLevels mipLevels;
    create(path, decodeImageFile(path, maxSide()), TexelEncoding::Linear, mipLevels);
}

Texture::Texture(unsigned int type, const std::string& key, const DecodedImage& image, TexelEncoding encoding,
                 MipLevels& mipLevels)
    : type(type) {
    if (!shareCached(key))
        create(key, image, encoding, mipLevels);
}

bool Texture::shareCached(const std::string& key) {
    auto cached = filename_handler.find(key);
    if (cached == filename_handler.end())
        return false;
    handler = static_cast<unsigned int>(cached->second);
    textures.copied(handler);
    return true;
}

void Texture::create(const std::string& path, const DecodedImage& image, TexelEncoding encoding,
                     MipLevels& mipLevels) {
    auto fallback = filename_handler.find("");
    if (!image && fallback != filename_handler.end()) {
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

    if (image) {
        uploadImage(image, encoding);
        mipLevels.fill(handler, type, image.width, image.height, encoding);
        if (encoding == TexelEncoding::Linear)
            sampleAsGrey(image.channels);
        glBindTexture(GL_TEXTURE_2D, 0);
    } else {
        // A single level is complete under the default filters only because
        // there is nothing to minify; the fallback stays bound on purpose.
        const unsigned char white[3] = {255, 255, 255};
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, 1, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, white);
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

Texture::Texture(unsigned int type, const TextureStorage& storage) : type(type) {
    glActiveTexture(GL_TEXTURE0 + type);
    glGenTextures(1, &handler);
    glBindTexture(GL_TEXTURE_2D, handler);
    glTexStorage2D(GL_TEXTURE_2D, storage.levels, storage.internalFormat, storage.width, storage.height);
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
