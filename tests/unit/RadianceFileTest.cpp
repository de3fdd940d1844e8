// Radiance .hdr files decoded into linear floats for the environment light,
// and the files refused with the reason the program names.

#include "ImageFile.h"

#include "RadianceFiles.h"
#include "TestPaths.h"

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Writes small image files into a scratch directory, decodes each with decodeRadianceFile, and
// checks either the pixels or the refusal. Two plain tests cover files that decode. The
// parameterised fixture takes its files from RefusedCase entries, whose make function runs inside
// the test because it needs that test's own directory. The ramp from writtenRamp serves both sides
// of the size limit.
class RadianceFile : public ::testing::Test {
protected:
    ScratchDir dir{"radiance-file-test"};
};

TEST_F(RadianceFile, DecodesTheFloatsWrittenWithinTheFormatsPrecision) {
    // Texels far above 1 and far below it: a Radiance file keeps 8 bits of
    // mantissa under an exponent the texel's components share, so each is
    // kept to about 1 % of the texel's largest.
    const int width = 9, height = 3; // 9 wide: run-length coded rows
    std::vector<float> rgb;
    for (int i = 0; i < width * height; ++i) {
        // Runs from 0.01 at the first texel to about 379 at the 27th (0.01 * 1.5^26), so the rows
        // span many exponents.
        const float v = 0.01f * std::pow(1.5f, float(i));
        rgb.insert(rgb.end(), {v, 0.5f * v, 2.0f * v});
    }
    const std::string path = dir.file("ramp.hdr");
    ASSERT_TRUE(writeRadianceFile(path, width, height, rgb));

    const DecodedRadiance image = decodeRadianceFile(path, 64);
    ASSERT_TRUE(image) << image.refusal;
    EXPECT_EQ(image.refusal, nullptr);
    ASSERT_EQ(image.width, width);
    ASSERT_EQ(image.height, height);
    // i / 3 * 3 + 2 is the index of the texel's third component, its largest at 2v: component 7 is
    // held to 1 % of component 8.
    for (std::size_t i = 0; i < rgb.size(); ++i)
        EXPECT_NEAR(image.pixels.get()[i], rgb[i], 0.01f * rgb[i / 3 * 3 + 2]) << "component " << i;
}

struct RefusedCase {
    const char* name;
    // Writes the file into `dir` and returns its path.
    std::string (*make)(const ScratchDir& dir);
    // Passed to decodeRadianceFile as the longest side it may accept.
    int maxSide;
    // Compared as text, so rewording a message in the decoder fails the case here.
    const char* refusal;
};

// GoogleTest finds this by argument lookup and prints the name instead of the struct's raw bytes.
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

std::string writtenRamp(const ScratchDir& dir) {
    const std::string path = dir.file("ramp.hdr");
    // 16 is the longer side: a limit of 15 refuses this file and 16 accepts it.
    writeRadianceFile(path, 16, 8, uniformRadiance(16, 8, 1, 2, 3));
    return path;
}

class RefusedRadianceFile : public RadianceFile, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedRadianceFile, IsRefusedForItsReason) {
    const RefusedCase& c = GetParam();
    const DecodedRadiance image = decodeRadianceFile(c.make(dir), c.maxSide);
    EXPECT_FALSE(image);
    ASSERT_NE(image.refusal, nullptr);
    EXPECT_STREQ(image.refusal, c.refusal);
}

INSTANTIATE_TEST_SUITE_P(
    Files, RefusedRadianceFile,
    ::testing::Values(
        RefusedCase{"missing", [](const ScratchDir& dir) { return dir.file("none.hdr"); }, 64, "cannot be opened"},
        RefusedCase{"a_directory", [](const ScratchDir& dir) { return dir.path.string(); }, 64,
                    "is not a Radiance .hdr image"},
        RefusedCase{"a_png",
                    [](const ScratchDir& dir) {
                        const std::string path = dir.file("grey.png");
                        const unsigned char grey[4] = {128, 128, 128, 128};
                        stbi_write_png(path.c_str(), 2, 2, 1, grey, 2);
                        return path;
                    },
                    64, "is not a Radiance .hdr image"},
        RefusedCase{"cut_short",
                    [](const ScratchDir& dir) {
                        const std::string whole = fileBytes(writtenRamp(dir));
                        const std::string path = dir.file("cut.hdr");
                        // The cut takes bytes from the end only, so the header stays whole. The
                        // temporary stream closes at the end of the statement, before the decoder
                        // opens the file.
                        std::ofstream(path, std::ios::binary) << whole.substr(0, whole.size() - 20);
                        return path;
                    },
                    64, "is damaged or larger than a texture may be"},
        RefusedCase{"wider_than_a_texture", writtenRamp, 15, "is damaged or larger than a texture may be"},
        RefusedCase{"header_only",
                    [](const ScratchDir& dir) {
                        const std::string path = dir.file("header.hdr");
                        // The header announces 4 x 4 texels, but no texel data follows it.
                        std::ofstream(path, std::ios::binary) << "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 4 +X 4\n";
                        return path;
                    },
                    64, "is damaged or larger than a texture may be"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

TEST_F(RadianceFile, AFileAtTheLargestSideDecodes) {
    const DecodedRadiance image = decodeRadianceFile(writtenRamp(dir), 16);
    ASSERT_TRUE(image) << image.refusal;
    // Index 2 is the first texel's third component. 3 is 192/256 * 4, so 8 bits of mantissa hold
    // it exactly.
    EXPECT_FLOAT_EQ(image.pixels.get()[2], 3.0f);
}

} // namespace
