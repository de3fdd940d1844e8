// Pictures written as PNG: every pixel decodes back where it was, whatever
// the row order and the rows' padding, the file's chunks are whole (lengths
// and CRCs as a strict reader checks them), and a file that cannot be made
// is a failure, not a half-written success.

#include "PngFile.h"

#include "TestPaths.h"

#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::uint32_t bigEndianAt(const std::vector<unsigned char>& bytes, std::size_t at) {
    return std::uint32_t(bytes[at]) << 24 | std::uint32_t(bytes[at + 1]) << 16 | std::uint32_t(bytes[at + 2]) << 8 |
           bytes[at + 3];
}

// Rows `rowBytes` apart, padding bytes set to a value no pixel has, so that
// a writer reading them shows.
struct Picture {
    int width, height, rowBytes;
    std::vector<unsigned char> rows;
    unsigned char at(int x, int y, int channel) const {
        return static_cast<unsigned char>((x * 7 + y * 13 + channel * 101) % 251);
    }
};

Picture pattern(int width, int height, int padding) {
    Picture p{width, height, width * 3 + padding, {}};
    p.rows.assign(std::size_t(p.rowBytes) * height, 255);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) p.rows[std::size_t(y) * p.rowBytes + x * 3 + c] = p.at(x, y, c);
    return p;
}

TEST(PngFile, EveryPixelDecodesWhereItWasTopDownOrBottomUp) {
    const ScratchDir scratch("png-file-test");
    struct Case {
        int width, height, padding;
        bool bottomUp;
    };
    // One pixel; rows of 3 (mod 4) bytes; padded rows; a frame's size.
    for (const Case& c : {Case{1, 1, 0, false}, Case{5, 3, 0, true}, Case{7, 4, 3, false}, Case{7, 4, 3, true},
                          Case{800, 600, 0, true}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + (c.bottomUp ? " bottom-up" : ""));
        const Picture p = pattern(c.width, c.height, c.padding);
        const std::string path = scratch.file("picture.png");
        ASSERT_TRUE(writePngFile(path, c.width, c.height, p.rows.data(), p.rowBytes, c.bottomUp));
        int width = 0, height = 0, channels = 0;
        unsigned char* decoded = stbi_load(path.c_str(), &width, &height, &channels, 3);
        ASSERT_NE(decoded, nullptr) << stbi_failure_reason();
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        EXPECT_EQ(channels, 3);
        int misplaced = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int ch = 0; ch < 3; ++ch) {
                    const int sourceRow = c.bottomUp ? c.height - 1 - y : y;
                    misplaced += decoded[(std::size_t(y) * width + x) * 3 + ch] != p.at(x, sourceRow, ch);
                }
        EXPECT_EQ(misplaced, 0);
        stbi_image_free(decoded);
    }
}

// stb_image does not check CRCs; a strict reader rejects a file whose
// chunk lengths or CRCs are wrong, or whose data does not inflate to one
// filter byte and 3 bytes per pixel on each row.
TEST(PngFile, ChunksHaveTheirLengthsAndCrcsAndTheDataInflatesWhole) {
    const ScratchDir scratch("png-file-test");
    const Picture p = pattern(33, 17, 0);
    const std::string path = scratch.file("picture.png");
    ASSERT_TRUE(writePngFile(path, p.width, p.height, p.rows.data(), p.rowBytes, false));
    const std::string file = fileBytes(path);
    const std::vector<unsigned char> bytes(file.begin(), file.end());
    const unsigned char signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_TRUE(std::equal(std::begin(signature), std::end(signature), bytes.begin()));

    std::vector<std::string> types;
    std::vector<unsigned char> data;
    for (std::size_t at = 8; at < bytes.size();) {
        ASSERT_LE(at + 12, bytes.size()) << "a chunk cut short";
        const std::uint32_t length = bigEndianAt(bytes, at);
        ASSERT_LE(at + 12 + length, bytes.size()) << "a chunk longer than the file";
        const std::string type(bytes.begin() + std::ptrdiff_t(at + 4), bytes.begin() + std::ptrdiff_t(at + 8));
        types.push_back(type);
        EXPECT_EQ(crc32(0L, &bytes[at + 4], 4 + length), bigEndianAt(bytes, at + 8 + length)) << type;
        if (type == "IHDR") {
            ASSERT_EQ(length, 13u);
            EXPECT_EQ(bigEndianAt(bytes, at + 8), 33u);
            EXPECT_EQ(bigEndianAt(bytes, at + 12), 17u);
            EXPECT_EQ(bytes[at + 16], 8) << "bits per channel";
            EXPECT_EQ(bytes[at + 17], 2) << "RGB";
        }
        if (type == "IDAT")
            data.insert(data.end(), bytes.begin() + std::ptrdiff_t(at + 8),
                        bytes.begin() + std::ptrdiff_t(at + 8 + length));
        at += 12 + length;
    }
    EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    std::vector<unsigned char> inflated(std::size_t(33 * 3 + 1) * 17 + 1);
    uLongf size = static_cast<uLongf>(inflated.size());
    ASSERT_EQ(uncompress(inflated.data(), &size, data.data(), static_cast<uLong>(data.size())), Z_OK);
    EXPECT_EQ(size, std::size_t(33 * 3 + 1) * 17);
}

TEST(PngFile, AFileThatCannotBeMadeIsAFailure) {
    const ScratchDir scratch("png-file-test");
    const Picture p = pattern(2, 2, 0);
    EXPECT_FALSE(writePngFile(scratch.file("no-such-folder/picture.png"), 2, 2, p.rows.data(), p.rowBytes, false));
    EXPECT_FALSE(writePngFile("/dev/full", 2, 2, p.rows.data(), p.rowBytes, false)) << "a write that fails";
    EXPECT_FALSE(writePngFile(scratch.file("empty.png"), 0, 2, p.rows.data(), p.rowBytes, false));
}

} // namespace
