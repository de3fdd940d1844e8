#pragma once
// 2D textures: images decoded from files, shared by file name, and empty
// render targets attached to a framebuffer.
//
// Copies share the GL texture: `handler_count` counts the live wrappers of
// each texture name and the last one deletes the texture, erasing every
// `filename_handler` entry that names it. A file is decoded once while its
// texture lives. Every file decodeImageFile refuses (not decodable, a side
// longer than GL_MAX_TEXTURE_SIZE, data that ends before the image does)
// shares one 1x1 white texture; while it lives it is entered under "" and
// under the path whose failure created it (later failing paths are not
// entered, so they are retried on each request).

#include <map>
#include <string>

class MipLevels;
struct DecodedImage;

// How a texture's texels encode their values: as they stand, or as sRGB
// colours that GL decodes to linear before filtering (GL_SRGB8_ALPHA8).
enum class TexelEncoding { Linear, Srgb };

// The immutable storage of a texture that passes render into level by level.
struct TextureStorage {
    int width, height;
    int levels; // 1 for the base level alone
    unsigned int internalFormat;
};

class Texture {
public:
    static std::map<int, int> handler_count;
    static std::map<std::string, int> filename_handler;

    // File texture bound on unit GL_TEXTURE0 + `type`. A fresh one leaves
    // that unit active; a decoded image is unbound from it again, the
    // fallback stays bound. 1- and 2-channel images become R8 / RG8 with a
    // swizzle that samples as grey (r, r, r, 1) and grey-alpha (r, r, r, g).
    // A decoded image has immutable storage for its whole mip chain, drawn
    // by MipLevels (with a program of its own, made for this texture).
    Texture(unsigned int type, const std::string& path);
    // The same for an image decoded elsewhere (decodeImageFile,
    // decodeImageBytes), entered under `key`; a refused image (null pixels)
    // gets the fallback as a failing file does. A cached `key` is shared and
    // `image` left unused. An sRGB texture is GL_SRGB8_ALPHA8 whatever the
    // image's channels (grey spread over RGB, alpha 1 where it has none):
    // the caller gives it a key of its own. `mipLevels` draws the levels,
    // one for all the textures of an import.
    Texture(unsigned int type, const std::string& key, const DecodedImage& image, TexelEncoding encoding,
            MipLevels& mipLevels);
    // Render target: empty level-0 storage with nearest filtering, attached at
    // `attachment` of the framebuffer bound to GL_FRAMEBUFFER. Leaves the
    // texture bound on whichever unit is active. Never entered by name.
    Texture(unsigned int width, unsigned int height, unsigned int attachment, unsigned int type,
            int internalFormat, int format, unsigned int dataType);
    // Empty storage (glTexStorage2D) bound on unit GL_TEXTURE0 + `type`,
    // which it leaves active, with GL's default sampling parameters for the
    // owner to set. Never entered by name.
    Texture(unsigned int type, const TextureStorage& storage);
    // A copy shares the texture; the last holder deletes it (glDeleteTextures)
    // and erases every file name entered for it.
    Texture(const Texture& other);
    Texture& operator=(const Texture& other); // `type` is copied even for the same handle
    ~Texture();

    // glActiveTexture(GL_TEXTURE0 + type), then binds; the unit stays active.
    void use();
    static void disable(unsigned int type);
    unsigned int getType() const { return type; }
    void setType(unsigned int newType) { type = newType; }

    // GL_MAX_TEXTURE_SIZE, the longest side an image may have.
    static int maxSide();

    unsigned int handler;
    unsigned int type;

private:
    // Shares the texture entered under `key`, if there is one.
    bool shareCached(const std::string& key);
    void create(const std::string& key, const DecodedImage& image, TexelEncoding encoding, MipLevels& mipLevels);
};
