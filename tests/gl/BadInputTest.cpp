// Broken and hostile texture files named by an MTL library: each one that
// cannot be used becomes the shared white fallback, and none may cost more
// than its header is worth. docs/reliability.md's table lists them.

#include "Scene.h"
#include "Texture.h"

#include "GLTest.h"
#include "ImageHeaders.h"
#include "TestPaths.h"

#include <stb/stb_image_write.h>

#include <sys/resource.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

void writeBytes(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A valid 8 x 8 RGB PNG of a gradient, as bytes.
std::string goodPng(const fs::path& dir) {
    std::vector<unsigned char> rgb(8 * 8 * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<unsigned char>(i * 7);
    const fs::path path = dir / "good-source.png";
    stbi_write_png(path.c_str(), 8, 8, 3, rgb.data(), 8 * 3);
    std::string bytes = fileBytes(path);
    fs::remove(path);
    return bytes;
}

// A valid 8 x 8 RGB image from one of stb's writers, as bytes.
std::string goodImage(const fs::path& dir, int (*write)(const char*, int, int, int, const void*)) {
    std::vector<unsigned char> rgb(8 * 8 * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<unsigned char>(i * 7 + 1);
    const fs::path path = dir / "good-source.img";
    write(path.c_str(), 8, 8, 3, rgb.data());
    std::string bytes = fileBytes(path);
    fs::remove(path);
    return bytes;
}

int writeBmp(const char* path, int w, int h, int comp, const void* data) { return stbi_write_bmp(path, w, h, comp, data); }
int writeTga(const char* path, int w, int h, int comp, const void* data) { return stbi_write_tga(path, w, h, comp, data); }

// Two thirds of a valid image: the header and part of the pixels.
auto twoThirdsOf(int (*write)(const char*, int, int, int, const void*)) {
    return [write](const fs::path& p, const std::string&) {
        const std::string bytes = goodImage(p.parent_path(), write);
        writeBytes(p, bytes.substr(0, bytes.size() * 2 / 3));
    };
}

// An input the image fuzzer found, from its committed corpus.
auto fuzzFinding(const char* name) {
    return [name](const fs::path& p, const std::string&) {
        writeBytes(p, fileBytes(sourcePath(std::string("fuzz/image-corpus/") + name)));
    };
}

struct TextureCase {
    const char* name;
    // Makes the file `path` (or leaves it missing); `good` is a valid PNG.
    std::function<void(const fs::path& path, const std::string& good)> make;
    bool decodes;
};

const TextureCase textureCases[] = {
    {"Missing", [](const fs::path&, const std::string&) {}, false},
    {"Empty", [](const fs::path& p, const std::string&) { writeBytes(p, ""); }, false},
    {"Truncated", [](const fs::path& p, const std::string& good) { writeBytes(p, good.substr(0, good.size() / 2)); },
     false},
    {"CorruptPixelData",
     [](const fs::path& p, const std::string& good) {
         std::string bytes = good;
         // Past the signature and the header chunk, into the compressed pixels.
         for (std::size_t i = 41; i < bytes.size() - 12; ++i) bytes[i] = char(0xff);
         writeBytes(p, bytes);
     },
     false},
    {"Directory", [](const fs::path& p, const std::string&) { fs::create_directories(p); }, false},
    {"PngDeclaring100000Squared", [](const fs::path& p, const std::string&) { writeBytes(p, image_headers::png(100000, 100000)); },
     false},
    {"JpegDeclaring40000Squared", [](const fs::path& p, const std::string&) { writeBytes(p, image_headers::jpeg(40000, 40000)); },
     false},
    {"PgmDeclaring40000Squared", [](const fs::path& p, const std::string&) { writeBytes(p, "P5 40000 40000 255\n"); },
     false},
    {"GifDeclaring16384SquaredIn28Bytes",
     [](const fs::path& p, const std::string&) { writeBytes(p, image_headers::gif(16384, 16384)); }, false},
    {"BmpHeightIntMin",
     [](const fs::path& p, const std::string&) { writeBytes(p, image_headers::bmp(1, 0x80000000)); }, false},
    {"PgmHeaderOnly", [](const fs::path& p, const std::string&) { writeBytes(p, "P5 4 4 255\n"); }, false},
    {"TruncatedBmp", twoThirdsOf(writeBmp), false},
    {"TruncatedTga", twoThirdsOf(writeTga), false},
    {"JpegHuffmanTableOverflow", fuzzFinding("stb-jpeg-huffman-table-overflow"), false},
    {"JpegScanWithUndefinedTable", fuzzFinding("stb-jpeg-scan-with-undefined-table"), false},
    {"PngChunkPastTheEnd", fuzzFinding("stb-png-chunk-past-end-allocates"), false},
    {"HdrZeroRunLength", fuzzFinding("stb-hdr-zero-run-spins"), false},
    {"PnmNumberPastIntMax", fuzzFinding("stb-pnm-number-overflows-int"), false},
    {"PicBrokenPackets", fuzzFinding("stb-pic-null-after-broken-packets"), false},
    {"JpegFillBytesPastTheReadAhead", fuzzFinding("stb-jpeg-fill-bytes-past-read-ahead"), false},
    {"ValidPng", [](const fs::path& p, const std::string& good) { writeBytes(p, good); }, true},
    {"ValidBmp", [](const fs::path& p, const std::string&) { writeBytes(p, goodImage(p.parent_path(), writeBmp)); },
     true},
};

long maxResidentKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

class BadTextureTest : public GLTest {
protected:
    const ScratchDir scratch{"deferred-bad-textures"};
    const fs::path& dir = scratch.path;
};

// One material per case, each naming its file as the diffuse map, and one
// triangle per material, so Model i holds case i's texture.
TEST_F(BadTextureTest, UnusableImagesBecomeTheFallbackWithoutBeingDecoded) {
    const std::string good = goodPng(dir);
    std::string obj = "mtllib bad.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\n";
    std::string mtl;
    const std::size_t count = std::size(textureCases);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string file = std::string(textureCases[i].name) + ".img";
        textureCases[i].make(dir / file, good);
        mtl += "newmtl m" + std::to_string(i) + "\nmap_Kd " + file + "\n";
        obj += "usemtl m" + std::to_string(i) + "\nf 1 2 3\n";
    }
    writeBytes(dir / "bad.obj", obj);
    writeBytes(dir / "bad.mtl", mtl);

    const long residentBefore = maxResidentKiB();
    const std::string base = dir.string() + "/";
    const Scene scene = loadOBJtoScene((dir / "bad.obj").c_str(), base.c_str(), base.c_str());
    const long grownKiB = maxResidentKiB() - residentBefore;

    ASSERT_EQ(scene.models.size(), count);
    ASSERT_EQ(Texture::filename_handler.count(""), 1u) << "a failing file made the fallback";
    const GLuint fallback = static_cast<GLuint>(Texture::filename_handler.at(""));
    for (std::size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(textureCases[i].name);
        const Texture& diffuse = scene.models[i].texture_diffuse;
        GLint width = 0, height = 0;
        glGetTextureLevelParameteriv(diffuse.handler, 0, GL_TEXTURE_WIDTH, &width);
        glGetTextureLevelParameteriv(diffuse.handler, 0, GL_TEXTURE_HEIGHT, &height);
        if (textureCases[i].decodes) {
            EXPECT_NE(diffuse.handler, fallback);
            EXPECT_EQ(width, 8);
            EXPECT_EQ(height, 8);
        } else {
            EXPECT_EQ(diffuse.handler, fallback);
            EXPECT_EQ(width, 1);
            EXPECT_EQ(height, 1);
        }
    }
    // The 40000 x 40000 headers alone would be decoded into 1.6 GB each,
    // the GIF into 1 GiB.
    EXPECT_LT(grownKiB, 256 * 1024) << "the import grew the process by " << grownKiB << " KiB";
}

// A side one texel over GL's limit is refused from the header; a small image
// with a legal size still decodes.
TEST_F(BadTextureTest, ASideLongerThanGLAllowsIsTheFallback) {
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    ASSERT_GT(maxSize, 0);
    const fs::path wide = dir / "wide.png";
    const std::vector<unsigned char> row(static_cast<std::size_t>(maxSize + 1) * 3, 128);
    ASSERT_NE(stbi_write_png(wide.c_str(), maxSize + 1, 1, 3, row.data(), 0), 0);
    const fs::path fits = dir / "fits.png";
    ASSERT_NE(stbi_write_png(fits.c_str(), maxSize, 1, 3, row.data(), 0), 0);

    const Texture placeholder(3, ""); // the fallback, whatever the order of tests
    const Texture tooWide(0, wide.string());
    const Texture atTheLimit(0, fits.string());
    EXPECT_EQ(tooWide.handler, placeholder.handler);
    EXPECT_NE(atTheLimit.handler, placeholder.handler);
    GLint width = 0;
    glGetTextureLevelParameteriv(atTheLimit.handler, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, maxSize);
}

} // namespace
