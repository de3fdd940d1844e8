// The golden pictures of Golden.h and the comparison of two pictures.

#include "Golden.h"

#include "Shrink.h"
#include "TestPaths.h"

#include <stb/stb_image.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

// Holds rendered frames against stored pictures. A frame is shrunk by goldenScale, the stored PNG
// is loaded into the same bottom-up row order, and one pass over both gathers the counts, the
// worst error and a difference picture from which the test is judged. With DEFERRED_UPDATE_GOLDEN
// set to 1 the shrunk frame overwrites the stored file instead and nothing is compared. The error
// of a pixel is its largest difference over red, green and blue, so a change in alpha alone goes
// unnoticed.
int channelError(const std::uint8_t* a, const std::uint8_t* b) {
    int e = 0;
    for (int c = 0; c < 3; ++c)
        e = std::max(e, std::abs(int(a[c]) - int(b[c])));
    return e;
}

// The division drops any remainder: a width of 803 at factor 4 gives 200. The pixels from shrink
// must have these same dimensions, or Image::at would index wrongly.
Image downscale(const Image& image, int factor) {
    Image out;
    out.width = image.width / factor;
    out.height = image.height / factor;
    out.rgba = shrink(image.rgba.data(), image.width, image.height, 4, factor);
    return out;
}

Image loadPng(const std::string& path) {
    Image image;
    int channels = 0;
    // The final 4 asks stb for RGBA whatever the file holds, which is why the stride below is
    // width * 4 and `channels` goes unused.
    unsigned char* pixels = stbi_load(path.c_str(), &image.width, &image.height, &channels, 4);
    if (pixels == nullptr)
        return Image{};
    const std::size_t stride = static_cast<std::size_t>(image.width) * 4;
    image.rgba.resize(stride * image.height);
    // Turns the file's top-down rows over: of 150 rows, y = 0 takes file row 149 and y = 149 takes
    // row 0.
    for (int y = 0; y < image.height; ++y)
        std::copy(pixels + (image.height - 1 - y) * stride, pixels + (image.height - y) * stride,
                  image.rgba.begin() + static_cast<std::ptrdiff_t>(y * stride));
    stbi_image_free(pixels);
    return image;
}

namespace {

std::string describe(int x, int y, const std::uint8_t* a, const std::uint8_t* b) {
    return " (" + std::to_string(x) + "," + std::to_string(y) + "): " + std::to_string(a[0]) + " " +
           std::to_string(a[1]) + " " + std::to_string(a[2]) + " vs " + std::to_string(b[0]) + " " +
           std::to_string(b[1]) + " " + std::to_string(b[2]) + ";";
}

} // namespace

// Loops over the size of `a` and reads `b` at the same coordinates, so the caller must have
// checked that the sizes agree.
ImageComparison compareImages(const Image& a, const Image& b, int tolerance,
                              const std::function<bool(int, int)>& include) {
    ImageComparison c;
    c.difference.width = a.width;
    c.difference.height = a.height;
    c.difference.rgba.assign(a.rgba.size(), 0);
    std::vector<int> errors;
    int listed = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            std::uint8_t* d = &c.difference.rgba[(static_cast<std::size_t>(y) * a.width + x) * 4];
            // Set before the `include` test, so that pixels left out come out opaque black rather
            // than transparent.
            d[3] = 255;
            if (include && !include(x, y))
                continue;
            const std::uint8_t *pa = a.at(x, y), *pb = b.at(x, y);
            const int error = channelError(pa, pb);
            ++c.pixels;
            c.within += error <= tolerance;
            c.worst = std::max(c.worst, error);
            errors.push_back(error);
            // The green stays only where the pixels are equal. Any error overwrites all three
            // channels: a difference of 2 in red alone gives (64, 0, 0), and 8 or more saturates
            // at 255.
            d[1] = 40;
            for (int ch = 0; ch < 3 && error > 0; ++ch)
                d[ch] = static_cast<std::uint8_t>(std::min(255, 32 * std::abs(int(pa[ch]) - int(pb[ch]))));
            if (error > tolerance && listed++ < 8)
                c.offenders += describe(x, y, pa, pb);
        }
    c.p999 = percentile999(errors);
    return c;
}

void expectMatchesGolden(const std::string& name, const Image& frame, const std::function<bool(int, int)>& skip) {
    const Image small = downscale(frame, goldenScale);
    const std::string path = sourcePath("tests/golden/" + name + ".png");
    const Image golden = loadPng(path);
    // A missing file loads with width 0 and stops here. These assertions must precede
    // compareImages, which doesn't check sizes itself; they return from this function only, not
    // from the calling test.
    ASSERT_EQ(golden.width, small.width) << path << " is missing or of another size; DEFERRED_UPDATE_GOLDEN=1 writes it";
    ASSERT_EQ(golden.height, small.height);
    // Golden pixel (10, 5) stands for frame pixels x 40 to 43, y 20 to 23. One skipped pixel among
    // those 16 drops the whole golden pixel, as its colour is blended into the average.
    const auto compared = [&](int x, int y) {
        if (!skip)
            return true;
        for (int j = 0; j < goldenScale; ++j)
            for (int i = 0; i < goldenScale; ++i)
                if (skip(x * goldenScale + i, y * goldenScale + j))
                    return false;
        return true;
    };
    // Another Mesa may round a little differently; a moved light, a changed
    // colour or a lost highlight moves far more than this.
    const ImageComparison c = compareImages(small, golden, 3, compared);
    // Saved ahead of the checks, so the picture named in the failure message exists by the time
    // they fail.
    savePng(small, artefactPath(name + "-golden-now.png"));
    ASSERT_GE(c.pixels, small.width * small.height / 2) << "too little of " << path << " left to compare";
    // One pixel in 200 may exceed the tolerance: 150 of the 30000 in a full 200 x 150 golden.
    EXPECT_LE(c.pixels - c.within, c.pixels / 200)
        << "the picture moved from " << path << " (worst " << c.worst << "/255); see "
        << artefactPath(name + "-golden-now.png") << ", and if the change is meant, rerun with DEFERRED_UPDATE_GOLDEN=1";
}

void expectGolden(const std::string& name, const Image& frame) {
    const char* update = std::getenv("DEFERRED_UPDATE_GOLDEN");
    if (update != nullptr && std::string(update) == "1") {
        const std::string path = sourcePath("tests/golden/" + name + ".png");
        savePng(downscale(frame, goldenScale), path);
        std::printf("[ golden ] rewrote %s\n", path.c_str());
        return;
    }
    expectMatchesGolden(name, frame);
}
