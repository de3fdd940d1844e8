// The file half of a texture without GL: every image stb_image decodes
// comes out as stbi_load gives it, a file cut short anywhere in what the
// decoder needs is refused, and the image fuzzer's findings are caught
// before the decoder meets them. The seeds and findings are the fuzzer's
// committed corpus, fuzz/image-corpus/.

#include "ImageFile.h"
#include "ImageGuards.h"

#include "TestPaths.h"

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string corpusPath(const std::string& name) { return sourcePath("fuzz/image-corpus/" + name); }

struct CloseFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The first `length` bytes of `bytes` as an open file. An empty stream
// cannot be made in memory, so it is a file of nothing.
std::unique_ptr<std::FILE, CloseFile> openBytes(const std::string& bytes, std::size_t length) {
    std::FILE* file = length == 0 ? std::tmpfile() : fmemopen(const_cast<char*>(bytes.data()), length, "rb");
    return std::unique_ptr<std::FILE, CloseFile>(file);
}

DecodedImage decodePrefix(const std::string& bytes, std::size_t length, int maxSide = 1 << 14) {
    const auto file = openBytes(bytes, length);
    EXPECT_NE(file, nullptr);
    return decodeImage(file.get(), maxSide);
}

std::vector<unsigned char> pixelBytes(const DecodedImage& image) {
    const unsigned char* p = image.pixels.get();
    return std::vector<unsigned char>(p, p + std::size_t(image.width) * image.height * image.channels);
}

// The images the tests compare: the corpus's seeds, the program's own
// textures, and every image of the shared real files beside the checkout
// when present.
std::vector<fs::path> imagesToCompare() {
    std::vector<fs::path> images;
    for (const auto& entry : fs::directory_iterator(sourcePath("fuzz/image-corpus")))
        if (entry.path().filename().string().rfind("seed-", 0) == 0)
            images.push_back(entry.path());
    for (const auto& entry : fs::directory_iterator(sourcePath("resources/textures")))
        images.push_back(entry.path());
    if (sharedTestdataAvailable()) {
        const std::set<std::string> formats = {".jpg", ".jpeg", ".png", ".tga", ".bmp", ".gif", ".psd", ".hdr",
                                               ".pic", ".pgm", ".ppm"};
        for (const auto& entry : fs::recursive_directory_iterator(sharedTestdataPath("")))
            if (formats.count(entry.path().extension().string()) > 0)
                images.push_back(entry.path());
    }
    return images;
}

TEST(ImageFile, EveryImageDecodesToThePixelsStbiLoadGives) {
    std::size_t decoded = 0;
    for (const fs::path& path : imagesToCompare()) {
        SCOPED_TRACE(path.string());
        int width = 0, height = 0, channels = 0;
        const std::unique_ptr<unsigned char, DecodedImage::Free> expected(
            stbi_load(path.c_str(), &width, &height, &channels, 0));
        const DecodedImage image = decodeImageFile(path.string(), 1 << 14);
        ASSERT_EQ(bool(image), expected != nullptr) << (expected ? "refused" : "decoded where stbi_load fails");
        if (!image)
            continue;
        ASSERT_EQ(image.width, width);
        ASSERT_EQ(image.height, height);
        ASSERT_EQ(image.channels, channels);
        EXPECT_TRUE(std::equal(expected.get(), expected.get() + std::size_t(width) * height * channels,
                               image.pixels.get()));
        ++decoded;
    }
    EXPECT_GE(decoded, 40u) << "the corpus lost its seeds";
}

TEST(ImageFile, AFileThatCannotBeOpenedIsRefused) {
    EXPECT_FALSE(decodeImageFile("", 16));
    EXPECT_FALSE(decodeImageFile(corpusPath("no-such-file"), 16));
    EXPECT_FALSE(decodeImageFile(sourcePath("fuzz/image-corpus"), 16)) << "a directory";
}

TEST(ImageFile, ASideOverTheLimitIsRefusedAndOneAtItDecodes) {
    const std::string bytes = fileBytes(corpusPath("seed-png-rgb8")); // 9 x 7
    EXPECT_TRUE(decodePrefix(bytes, bytes.size(), 9));
    EXPECT_FALSE(decodePrefix(bytes, bytes.size(), 8));
    const std::string tall = fileBytes(corpusPath("seed-tga-grey")); // 7 x 5
    EXPECT_TRUE(decodePrefix(tall, tall.size(), 7));
    EXPECT_FALSE(decodePrefix(tall, tall.size(), 6));
}

// One valid image of each format and variant and how many bytes at its end
// the decoder never reads: a file cut anywhere before those is refused, and
// one cut among them still gives the whole image. Every seed the decoder
// accepts is here; the run-length BMPs are not, as stb_image refuses them
// whole.
struct CutCase {
    const char* seed;
    std::size_t unread;
};

const CutCase cutCases[] = {
    {"seed-png-rgb8", 0}, // even the end chunk's checksum is read
    {"seed-png-rgb8-interlaced", 0},
    {"seed-png-palette4-trns", 0},
    {"seed-png-rgb16", 0},
    {"seed-png-rgba8", 0},
    {"seed-png-grey1", 0},
    {"seed-png-grey8", 0},
    {"seed-png-grey-alpha8", 0},
    {"seed-jpeg-baseline-420", 0}, // up to the end marker
    {"seed-jpeg-progressive", 0},
    {"seed-jpeg-restart-optimised", 0},
    {"seed-jpeg-baseline-444-odd", 0},
    {"seed-jpeg-grey", 0},
    {"seed-jpeg-progressive-grey", 0},
    {"seed-bmp-24bit", 3}, // the padding of the last row is skipped, not read
    {"seed-bmp-24bit-top-down", 3},
    {"seed-bmp-1bit", 2},
    {"seed-bmp-4bit", 0},
    {"seed-bmp-8bit", 1},
    {"seed-bmp-16bit-555", 2},
    {"seed-bmp-16bit-565-bitfields", 2},
    {"seed-bmp-32bit-alpha-bitfields", 0},
    {"seed-bmp-24bit-os2-core", 3},
    {"seed-tga-rgb24", 0},
    {"seed-tga-rgba32-top-left", 0},
    {"seed-tga-rle-rgb24", 0},
    {"seed-tga-colour-mapped", 0},
    {"seed-tga-rle-colour-mapped", 0},
    {"seed-tga-grey", 0},
    {"seed-tga-rgb16", 0},
    {"seed-tga-rle-grey", 0},
    {"seed-gif-global-table", 1}, // the trailer
    {"seed-gif-interlaced-transparent", 1},
    {"seed-gif-local-table", 1},
    {"seed-psd-rgb8-raw", 0},
    {"seed-psd-rgba8-rle", 0},
    {"seed-psd-rgb16-raw", 0},
    {"seed-hdr-flat", 0},
    {"seed-hdr-rle", 0},
    {"seed-pic-uncompressed-rgb", 0},
    {"seed-pic-mixed-rle-rgb-and-pure-rle-alpha", 0},
    {"seed-pnm-p5-grey", 0},
    {"seed-pnm-p6-rgb", 0},
    {"seed-pnm-p5-grey16", 0},
};

TEST(ImageFile, AFileCutShortIsRefusedWhereverItIsCut) {
    for (const CutCase& c : cutCases) {
        SCOPED_TRACE(c.seed);
        const std::string bytes = fileBytes(corpusPath(c.seed));
        ASSERT_GT(bytes.size(), c.unread);
        const DecodedImage whole = decodePrefix(bytes, bytes.size());
        ASSERT_TRUE(whole);
        const std::vector<unsigned char> expected = pixelBytes(whole);
        const std::size_t needed = bytes.size() - c.unread;
        for (std::size_t length = 0; length < bytes.size(); ++length) {
            const DecodedImage cut = decodePrefix(bytes, length);
            if (length < needed) {
                EXPECT_FALSE(cut) << "decoded from " << length << " of " << needed << " bytes";
            } else {
                ASSERT_TRUE(cut) << length << " bytes";
                EXPECT_EQ(pixelBytes(cut), expected) << length << " bytes";
            }
        }
    }
}

// The fuzzer's findings, each kept in the corpus as the input that found it.
struct Finding {
    const char* file;
    bool refusedUnread; // by the checks before decoding, or by the decoder itself
};

const Finding findings[] = {
    {"stb-jpeg-huffman-table-overflow", true},
    {"stb-jpeg-scan-with-undefined-table", true},
    {"stb-png-chunk-past-end-allocates", true},
    {"stb-hdr-zero-run-spins", true},
    {"stb-pnm-number-overflows-int", true},
    {"stb-pic-null-after-broken-packets", false}, // decoded at four channels, where the decoder fails safely
    {"stb-jpeg-fill-bytes-past-read-ahead", true},
};

TEST(ImageFile, TheFuzzersFindingsAreRefused) {
    for (const Finding& f : findings) {
        SCOPED_TRACE(f.file);
        const std::string bytes = fileBytes(corpusPath(f.file));
        const auto file = openBytes(bytes, bytes.size());
        EXPECT_EQ(safeToDecode(file.get()), !f.refusedUnread);
        EXPECT_EQ(std::ftell(file.get()), 0) << "the checks leave the file where it was";
        EXPECT_FALSE(decodeImage(file.get(), 1 << 14));
    }
}

// The bound on a JPEG Huffman table is the 256 symbols a table holds: a
// table of exactly 256 is valid and passes, one more is refused.
TEST(ImageGuardBounds, AJpegHuffmanTableOfExactly256SymbolsPasses) {
    const struct {
        int symbols;
        bool passes;
    } cases[] = {{255, true}, {256, true}, {257, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.symbols) + " symbols");
        // Start of image, then one DC table: code counts for lengths 1-16
        // (255 codes of 8 bits and the rest of 9), then its symbols; end of image.
        std::string bytes = "\xff\xd8\xff\xc4";
        const int length = 2 + 1 + 16 + c.symbols;
        bytes += static_cast<char>(length >> 8);
        bytes += static_cast<char>(length & 0xff);
        bytes += '\0';
        for (int bits = 1; bits <= 16; ++bits)
            bytes += static_cast<char>(bits == 8 ? std::min(c.symbols, 255) : bits == 9 ? std::max(c.symbols - 255, 0) : 0);
        for (int i = 0; i < c.symbols; ++i)
            bytes += static_cast<char>(i);
        bytes += "\xff\xd9";
        EXPECT_EQ(safeToDecode(openBytes(bytes, bytes.size()).get()), c.passes);
    }
}

// A PNG chunk is its length, type, data and a four-byte checksum. Cut
// anywhere in the checksum of its image data, the file is refused before
// decoding, though all the data is there; whole, the checks pass it on.
// Written to a real file, as the program reads: a memory stream cannot
// seek past its end, which would hide a check that let the cut through.
TEST(ImageGuardBounds, APngChunkWhoseChecksumIsCutOffIsRefusedBeforeDecoding) {
    const std::string png = fileBytes(corpusPath("seed-png-rgb8"));
    const std::size_t idat = png.find("IDAT");
    ASSERT_NE(idat, std::string::npos);
    std::size_t length = 0; // big-endian, before the type
    for (std::size_t i = idat - 4; i < idat; ++i)
        length = length << 8 | static_cast<unsigned char>(png[i]);
    const std::size_t dataEnd = idat + 4 + length;
    ASSERT_LE(dataEnd + 4, png.size());
    for (std::size_t kept = 0; kept <= 4; ++kept) {
        SCOPED_TRACE(std::to_string(kept) + " bytes of the checksum");
        const std::unique_ptr<std::FILE, CloseFile> file(std::tmpfile());
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(std::fwrite(png.data(), 1, dataEnd + kept, file.get()), dataEnd + kept);
        std::rewind(file.get());
        EXPECT_EQ(safeToDecode(file.get()), kept == 4);
        EXPECT_EQ(std::ftell(file.get()), 0) << "the checks leave the file where it was";
        EXPECT_FALSE(decodeImage(file.get(), 1 << 14)) << "no end chunk";
    }
}

// The decoder goes back to a file's start only within the 128 bytes it
// reads first: a JPEG whose start marker follows fill bytes decodes as
// stbi_load decodes it while the marker lies within them, and is refused
// once the format test has to read past them.
TEST(ImageFile, FillBytesBeforeAJpegsStartAreRefusedOncePastTheReadAhead) {
    const std::string seed = fileBytes(corpusPath("seed-jpeg-baseline-420"));
    const DecodedImage plain = decodePrefix(seed, seed.size());
    ASSERT_TRUE(plain);
    const std::string within = std::string(126, '\xff') + seed; // the start marker's last byte at 127
    EXPECT_TRUE(safeToDecode(openBytes(within, within.size()).get()));
    const DecodedImage filled = decodePrefix(within, within.size());
    ASSERT_TRUE(filled);
    EXPECT_EQ(pixelBytes(filled), pixelBytes(plain));
    const std::string past = std::string(127, '\xff') + seed; // at 128, in the second read
    EXPECT_FALSE(safeToDecode(openBytes(past, past.size()).get()));
    EXPECT_FALSE(decodePrefix(past, past.size()));
}

// Every seed passes the checks made before decoding: they refuse nothing
// that is a valid image.
TEST(ImageFile, NoSeedTripsTheChecksBeforeDecoding) {
    for (const auto& entry : fs::directory_iterator(sourcePath("fuzz/image-corpus"))) {
        if (entry.path().filename().string().rfind("seed-", 0) != 0)
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        const std::string bytes = fileBytes(entry.path());
        EXPECT_TRUE(safeToDecode(openBytes(bytes, bytes.size()).get()));
    }
}

// The whole committed corpus, replayed as the fuzzer replays it, so that a
// finding comes back as a failure even where the fuzzer cannot be built.
TEST(ImageCorpus, EveryInputDecodesWithinTheLimitOrIsRefused) {
    std::size_t inputs = 0;
    for (const auto& entry : fs::directory_iterator(sourcePath("fuzz/image-corpus"))) {
        SCOPED_TRACE(entry.path().filename().string());
        const std::string bytes = fileBytes(entry.path());
        const DecodedImage image = decodePrefix(bytes, bytes.size(), 1024);
        if (image) {
            EXPECT_GE(image.width, 1);
            EXPECT_LE(image.width, 1024);
            EXPECT_GE(image.height, 1);
            EXPECT_LE(image.height, 1024);
            EXPECT_GE(image.channels, 1);
            EXPECT_LE(image.channels, 4);
        }
        ++inputs;
    }
    EXPECT_GT(inputs, 0u);
}

} // namespace
