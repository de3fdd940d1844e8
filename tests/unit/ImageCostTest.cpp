// An image's cost bounded by its file: headers of every format the decoder
// reads that declare huge images in a few bytes, or extreme integers, are
// refused before the decoder allocates for them; the least file of each
// format is where docs/reliability.md's ratios put it; and what decoding allocates
// stays within the bound the tests and the image fuzzer hold it to.

#include "ImageCost.h"
#include "ImageFile.h"

#include "AllocationCount.h"
#include "ImageHeaders.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr std::uint32_t intMax = 0x7fffffff, intMin = 0x80000000, minusOne = 0xffffffff;

using namespace image_headers;

struct CloseFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The bytes decoded from a memory stream at llvmpipe's side limit, with
// what the decoding allocated.
struct Decoded {
    bool accepted;
    std::size_t allocated;
};

Decoded decode(const std::string& bytes) {
    const std::unique_ptr<std::FILE, CloseFile> file(fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb"));
    EXPECT_NE(file, nullptr);
    const AllocationCount allocated;
    const bool accepted = bool(decodeImage(file.get(), 1 << 14));
    return {accepted, allocated.bytes()};
}

struct Hostile {
    const char* name;
    std::string bytes;
};

// Each is refused; without the bound, the first rows alone would have the
// decoder allocate from 64 MiB (a PNM) to 600 MiB (a GIF's canvas).
const Hostile hostile[] = {
    {"PNG 8192 x 8192", png(8192, 8192)},
    {"PNG of one-bit grey 8192 x 8192", png(8192, 8192, 1, 0)},
    {"JPEG 8192 x 8192", jpeg(8192, 8192)},
    {"BMP 8192 x 8192", bmp(8192, 8192)},
    {"BMP of one bit 8192 x 8192, top-down", bmp(8192, -8192, 1)},
    {"GIF 8192 x 8192", gif(8192, 8192)},
    {"PSD 8192 x 8192", psd(8192, 8192)},
    {"PIC 8192 x 8192", pic(8192, 8192)},
    {"PGM 8192 x 8192", pnm('5', "8192", "8192")},
    {"PPM 8192 x 8192", pnm('6', "8192", "8192")},
    {"HDR 8192 x 8192", hdr("8192", "8192")},
    {"TGA 8192 x 8192", tga(8192, 8192)},
    {"TGA run-length 8192 x 8192", tga(8192, 8192, 10)},
    {"GIF 16384 x 16384, long enough for its ratio but over the texel budget", gif(16384, 16384) + zeros(100000)},
    {"BMP width INT_MAX", bmp(intMax, 1)},
    {"BMP width INT_MIN", bmp(intMin, 1)},
    {"BMP width -1", bmp(minusOne, 1)},
    {"BMP height INT_MAX", bmp(1, intMax)},
    {"BMP height INT_MIN", bmp(1, intMin)},
    {"BMP height INT_MIN + 1", bmp(1, intMin + 1)},
    {"BMP width 0", bmp(0, 1)},
    {"PNG width INT_MAX", png(intMax, 1)},
    {"PNG width INT_MIN", png(intMin, 1)},
    {"PNG height 2^32 - 1", png(1, minusOne)},
    {"PNG chunk length INT_MAX", png(1, 1).substr(0, 33) + be32(intMax) + "IDAT"},
    {"PNG chunk length 2^32 - 1", png(1, 1).substr(0, 33) + be32(minusOne) + "IDAT"},
    {"PSD width INT_MAX", psd(intMax, 1)},
    {"PSD height INT_MIN", psd(1, intMin)},
    {"PSD width 2^32 - 1", psd(minusOne, 1)},
    {"PSD of no channels", psd(8192, 8192, 0)},
    {"PGM width INT_MAX", pnm('5', "2147483647", "1")},
    {"PGM height INT_MAX + 1", pnm('5', "1", "2147483648")},
    {"HDR height INT_MAX", hdr("8", "2147483647")},
    {"HDR height INT_MIN", hdr("8", "-2147483648")},
    {"HDR width past a long", hdr("99999999999999999999", "1")},
    {"JPEG 65535 x 65535", jpeg(65535, 65535)},
    {"GIF 65535 x 65535", gif(65535, 65535)},
    {"PIC 65535 x 65535", pic(65535, 65535)},
    {"TGA 65535 x 65535", tga(65535, 65535)},
};

TEST(ImageCost, SmallFilesDeclaringHugeImagesAreRefusedWithoutAllocatingForThem) {
    for (const Hostile& h : hostile) {
        SCOPED_TRACE(h.name);
        const Decoded decoded = decode(h.bytes);
        EXPECT_FALSE(decoded.accepted);
        EXPECT_LE(decoded.allocated, std::size_t(decodeAllocationBound(std::int64_t(h.bytes.size()))));
        // Refused before the decoder allocates anything the size of the
        // image: what is left is its state and the stream's.
        EXPECT_LT(decoded.allocated, std::size_t(1) << 20);
    }
}

// The least file of each format for a 1024 x 1024 image (PIC and HDR 1024
// wide), figured by hand from the ratios docs/reliability.md gives.
struct Least {
    const char* name;
    std::string header;
    std::int64_t width, height, bytes;
};

const Least leastFiles[] = {
    {"PNG one-bit grey: 1024 rows of 129 bytes, at 1032 a byte", png(1024, 1024, 1, 0), 1024, 1024, 128},
    {"PNG RGBA: 1024 rows of 4097 bytes, at 1032 a byte", png(1024, 1024, 8, 6), 1024, 1024, 4066},
    {"PNG 16-bit RGB: 1024 rows of 6145 bytes", png(1024, 1024, 16, 2), 1024, 1024, 6098},
    {"JPEG: 128 x 128 blocks of one bit", jpeg(1024, 1024), 1024, 1024, 2048},
    {"JPEG 1001 x 999: 126 x 125 blocks", jpeg(1001, 999), 1001, 999, 1969},
    {"BMP of one bit: 1024 rows of 128 bytes", bmp(1024, 1024, 1), 1024, 1024, 131072},
    {"BMP of 24 bits, top-down", bmp(1024, -1024), 1024, 1024, 3145728},
    {"GIF: 2730.67 texels a byte", gif(1024, 1024), 1024, 1024, 384},
    {"PSD run-length: row table and 128 bytes a run", psd(1024, 1024), 1024, 1024, 55296},
    {"PIC: a run of the row in 4 bytes", pic(1024, 1024), 1024, 1024, 4096},
    {"PGM raw", pnm('5', "1024", "1024"), 1024, 1024, 1048576},
    {"PPM raw", pnm('6', "1024", "1024"), 1024, 1024, 3145728},
    {"HDR run-length: a mark and 4 x 9 runs a scanline", hdr("1024", "1024"), 1024, 1024, 77824},
    {"HDR 7 wide, flat", hdr("7", "1024"), 7, 1024, 28672},
    {"TGA raw RGB", tga(1024, 1024), 1024, 1024, 3145728},
    {"TGA run-length RGB: 128 texels in 4 bytes", tga(1024, 1024, 10), 1024, 1024, 32768},
    {"TGA run-length colour-mapped: 128 texels in 2 bytes", tga(1024, 1024, 9, 8), 1024, 1024, 16384},
};

TEST(ImageCost, TheLeastFileOfEachFormatIsWhereItsRatioPutsIt) {
    for (const Least& l : leastFiles) {
        SCOPED_TRACE(l.name);
        const auto head = reinterpret_cast<const unsigned char*>(l.header.data());
        EXPECT_TRUE(costBoundedByFile(head, l.header.size(), l.bytes, l.width, l.height, 1 << 14));
        EXPECT_FALSE(costBoundedByFile(head, l.header.size(), l.bytes - 1, l.width, l.height, 1 << 14));
    }
}

// The cheapest files the bound lets through, made as long as it asks: what
// decoding them allocates (the whole image and its intermediate buffers,
// for the formats whose decoder allocates before it reads the pixels) still
// keeps to the bound of their length.
TEST(ImageCost, DecodingAFileAtItsBoundAllocatesWithinTheBound) {
    for (const Least& l : leastFiles) {
        SCOPED_TRACE(l.name);
        std::string file = l.header;
        file.resize(std::size_t(l.bytes), '\0');
        const Decoded decoded = decode(file);
        EXPECT_LE(decoded.allocated, std::size_t(decodeAllocationBound(l.bytes)));
    }
}

// The count reaches into the decoder's library: the least GIF of 1024 x
// 1024 has its canvas allocated three times over (the image, the
// background, and a byte a texel of history) before its data is read.
TEST(ImageCost, TheCountSeesTheDecodersOwnAllocations) {
    std::string file = gif(1024, 1024);
    file.resize(384, '\0');
    EXPECT_GE(decode(file).allocated, std::size_t(9) << 20);
}

TEST(ImageCost, TheTexelBudgetHoldsWhateverTheFileLength) {
    const std::string header = tga(1, 1);
    const auto head = reinterpret_cast<const unsigned char*>(header.data());
    const std::int64_t plenty = std::int64_t(1) << 40;
    EXPECT_TRUE(costBoundedByFile(head, header.size(), plenty, 8192, 8192, 1 << 14));
    EXPECT_FALSE(costBoundedByFile(head, header.size(), plenty, 8192, 8193, 1 << 14));
    EXPECT_FALSE(costBoundedByFile(head, header.size(), plenty, 16384, 4097, 1 << 14));
    EXPECT_TRUE(costBoundedByFile(head, header.size(), plenty, 16384, 4096, 1 << 14));
}

TEST(ImageCost, SidesOutsideOneToTheLimitAreRefusedBeforeAnyProduct) {
    const std::string header = tga(1, 1);
    const auto head = reinterpret_cast<const unsigned char*>(header.data());
    const std::int64_t plenty = std::int64_t(1) << 40;
    const std::int64_t neverSides[][2] = {{0, 1}, {1, 0}, {-1, 1}, {1, -1}, {INT64_MIN, INT64_MIN},
                                          {INT64_MAX, INT64_MAX}, {INT64_MAX, 1}, {1, INT64_MAX}};
    for (const auto& s : neverSides) {
        SCOPED_TRACE(std::to_string(s[0]) + " x " + std::to_string(s[1]));
        EXPECT_FALSE(costBoundedByFile(head, header.size(), plenty, s[0], s[1], 1 << 14));
        EXPECT_FALSE(costBoundedByFile(head, header.size(), plenty, s[0], s[1], INT64_MAX));
    }
    EXPECT_FALSE(costBoundedByFile(head, header.size(), plenty, 16385, 1, 1 << 14));
    EXPECT_FALSE(costBoundedByFile(head, header.size(), plenty, 1, 16385, 1 << 14));
    EXPECT_TRUE(costBoundedByFile(head, header.size(), plenty, 16384, 1, 1 << 14));
    EXPECT_TRUE(costBoundedByFile(head, header.size(), plenty, 1, 16384, 1 << 14));
}

} // namespace
