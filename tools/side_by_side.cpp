// Sets pictures side by side in one PNG, each shrunk by a whole factor with
// a box filter, for pictures in the documentation:
//   side_by_side OUT.png FACTOR IN.png...
// The pictures share one height; they stand 4 pixels apart on dark grey.

#include "Shrink.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int gap = 4;
constexpr unsigned char background = 40;

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};

Picture shrunk(const char* path, int factor) {
    int width = 0, height = 0, channels = 0;
    unsigned char* pixels = stbi_load(path, &width, &height, &channels, 3);
    Picture out;
    if (pixels == nullptr)
        return out;
    out.width = width / factor;
    out.height = height / factor;
    out.rgb = shrink(pixels, width, height, 3, factor);
    stbi_image_free(pixels);
    return out;
}

} // namespace

int main(int argc, char** argv) {
    const int factor = argc > 2 ? std::atoi(argv[2]) : 0;
    if (argc < 4 || factor < 1) {
        std::fprintf(stderr, "usage: side_by_side OUT.png FACTOR IN.png...\n");
        return 2;
    }
    std::vector<Picture> pictures;
    for (int i = 3; i < argc; ++i) {
        pictures.push_back(shrunk(argv[i], factor));
        if (pictures.back().rgb.empty() || pictures.back().height != pictures.front().height) {
            std::fprintf(stderr, "side_by_side: %s cannot be read or is not as high as the first\n", argv[i]);
            return 1;
        }
    }
    const int height = pictures.front().height + 2 * gap;
    int width = gap;
    for (const Picture& p : pictures)
        width += p.width + gap;
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * height * 3, background);
    int left = gap;
    for (const Picture& p : pictures) {
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width * 3; ++x)
                row[(static_cast<std::size_t>(y + gap) * width + left) * 3 + x] = p.rgb[static_cast<std::size_t>(y) * p.width * 3 + x];
        left += p.width + gap;
    }
    return stbi_write_png(argv[1], width, height, 3, row.data(), width * 3) ? 0 : 1;
}
