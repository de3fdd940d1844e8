#pragma once
// The small golden pictures under tests/golden, and how a frame is held
// against one. The GL tests draw them; the program's own window is compared
// with the same files.

#include "GLTest.h"

#include <cstdint>
#include <functional>
#include <string>

constexpr int goldenScale = 4; // goldens are 200 x 150 for 800 x 600 frames

// The largest difference over r, g, b of two RGBA pixels.
int channelError(const std::uint8_t* a, const std::uint8_t* b);
// Box filter, so that small-scale rasterisation noise averages out.
Image downscale(const Image& image, int factor);
// Rows bottom-up like readPixels; empty when the file is absent or unreadable.
Image loadPng(const std::string& path);

// Fails the test when the downscaled `frame` moved from tests/golden/NAME.png
// by more than another Mesa's rounding; saves what it compared in artefacts.
// Golden pixels made from a pixel of `frame` that `skip` accepts (x, y in
// `frame`) are left out of the comparison; at least half must remain.
void expectMatchesGolden(const std::string& name, const Image& frame,
                         const std::function<bool(int, int)>& skip = nullptr);
// The same, but DEFERRED_UPDATE_GOLDEN=1 rewrites the golden from `frame`.
void expectGolden(const std::string& name, const Image& frame);
