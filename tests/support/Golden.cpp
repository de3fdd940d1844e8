#include "Golden.h"

#include "Shrink.h"
#include "TestPaths.h"

#include <stb/stb_image.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

int channelError(const std::uint8_t* a, const std::uint8_t* b) {
    int e = 0;
    for (int c = 0; c < 3; ++c)
        e = std::max(e, std::abs(int(a[c]) - int(b[c])));
    return e;
}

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
    unsigned char* pixels = stbi_load(path.c_str(), &image.width, &image.height, &channels, 4);
    if (pixels == nullptr)
        return Image{};
    const std::size_t stride = static_cast<std::size_t>(image.width) * 4;
    image.rgba.resize(stride * image.height);
    for (int y = 0; y < image.height; ++y)
        std::copy(pixels + (image.height - 1 - y) * stride, pixels + (image.height - y) * stride,
                  image.rgba.begin() + static_cast<std::ptrdiff_t>(y * stride));
    stbi_image_free(pixels);
    return image;
}

void expectMatchesGolden(const std::string& name, const Image& frame, const std::function<bool(int, int)>& skip) {
    const Image small = downscale(frame, goldenScale);
    const std::string path = sourcePath("tests/golden/" + name + ".png");
    const Image golden = loadPng(path);
    ASSERT_EQ(golden.width, small.width) << path << " is missing or of another size; DEFERRED_UPDATE_GOLDEN=1 writes it";
    ASSERT_EQ(golden.height, small.height);
    const auto skipped = [&](int x, int y) {
        if (!skip)
            return false;
        for (int j = 0; j < goldenScale; ++j)
            for (int i = 0; i < goldenScale; ++i)
                if (skip(x * goldenScale + i, y * goldenScale + j))
                    return true;
        return false;
    };
    // Another Mesa may round a little differently; a moved light, a changed
    // colour or a lost highlight moves far more than this.
    int compared = 0, off = 0, worst = 0;
    for (int y = 0; y < small.height; ++y)
        for (int x = 0; x < small.width; ++x) {
            if (skipped(x, y))
                continue;
            const int error = channelError(small.at(x, y), golden.at(x, y));
            ++compared;
            off += error > 3;
            worst = std::max(worst, error);
        }
    savePng(small, artefactPath(name + "-golden-now.png"));
    ASSERT_GE(compared, small.width * small.height / 2) << "too little of " << path << " left to compare";
    EXPECT_LE(off, compared / 200)
        << "the picture moved from " << path << " (worst " << worst << "/255); see " << artefactPath(name + "-golden-now.png")
        << ", and if the change is meant, rerun with DEFERRED_UPDATE_GOLDEN=1";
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
