#pragma once
// The small golden pictures under tests/golden, how a frame is held against
// one, and the comparison of two pictures with a tolerance that it uses. The
// GL tests draw the goldens; the program's own window is compared with the
// same files.

#include "GLTest.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

constexpr int goldenScale = 4; // goldens are 200 x 150 for 800 x 600 frames

// The largest difference over r, g, b of two RGBA pixels.
int channelError(const std::uint8_t* a, const std::uint8_t* b);
// Box filter, so that small-scale rasterisation noise averages out.
Image downscale(const Image& image, int factor);
// Rows bottom-up like readPixels; empty when the file is absent or unreadable.
Image loadPng(const std::string& path);

// The 99.9th percentile of `values`, which it reorders; 0 for none.
template <typename T> T percentile999(std::vector<T>& values) {
    if (values.empty())
        return T{};
    const std::size_t k = std::min(values.size() - 1, values.size() * 999 / 1000);
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(k), values.end());
    return values[k];
}

// How two pictures of one size differ over the pixels a test looks at.
struct ImageComparison {
    int pixels = 0;        // pixels compared
    int within = 0;        // of them, with every channel within the tolerance
    int worst = 0;         // largest channel error
    int p999 = 0;          // 99.9th percentile of the per-pixel largest error
    std::string offenders; // up to eight pixels beyond the tolerance, for a failure message
    Image difference;      // errors times 32 over dark green where compared, black elsewhere
};
// Over the pixels (x, y) that `include` accepts, or over all of them.
ImageComparison compareImages(const Image& a, const Image& b, int tolerance,
                              const std::function<bool(int, int)>& include = nullptr);

// Fails the test when the downscaled `frame` moved from tests/golden/NAME.png
// by more than another Mesa's rounding; saves what it compared in artefacts.
// Golden pixels made from a pixel of `frame` that `skip` accepts (x, y in
// `frame`) are left out of the comparison; at least half must remain.
void expectMatchesGolden(const std::string& name, const Image& frame,
                         const std::function<bool(int, int)>& skip = nullptr);
// The same, but DEFERRED_UPDATE_GOLDEN=1 rewrites the golden from `frame`.
void expectGolden(const std::string& name, const Image& frame);
