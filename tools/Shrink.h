#pragma once
// Shrinks a picture by a whole factor with a box filter, rounding each mean:
// small-scale rasterisation noise averages out. Header only, so that the
// tests and the tools share it without sharing a library.

#include <cstddef>
#include <cstdint>
#include <vector>

// `pixels` holds width x height pixels of `channels` bytes each, row after
// row; the result (width / factor) x (height / factor), in the same order.
inline std::vector<std::uint8_t> shrink(const std::uint8_t* pixels, int width, int height, int channels, int factor) {
    const int outWidth = width / factor, outHeight = height / factor;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(outWidth) * outHeight * channels);
    for (int y = 0; y < outHeight; ++y)
        for (int x = 0; x < outWidth; ++x)
            for (int c = 0; c < channels; ++c) {
                int sum = 0;
                for (int j = 0; j < factor; ++j)
                    for (int i = 0; i < factor; ++i)
                        sum += pixels[((static_cast<std::size_t>(y) * factor + j) * width + x * factor + i) * channels + c];
                out[(static_cast<std::size_t>(y) * outWidth + x) * channels + c] =
                    static_cast<std::uint8_t>((sum + factor * factor / 2) / (factor * factor));
            }
    return out;
}
