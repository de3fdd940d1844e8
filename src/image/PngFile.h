#pragma once
// RGB pictures written as PNG files, quickly rather than small: each row
// stored as its difference from the row above (PNG's "Up" filter) and
// deflated by zlib's run-length strategy. A rendered frame's flat spans and
// smooth gradients shrink about as far as under slower settings, in a
// quarter of the time stb_image_write takes.

#include <string>

// Writes `width` x `height` pixels of three bytes each, rows `rowBytes`
// apart, the first row of the picture at `rows` or, `bottomUp`, the last
// (as GL reads a framebuffer). False when the file cannot be written.
bool writePngFile(const std::string& path, int width, int height, const unsigned char* rows, int rowBytes,
                  bool bottomUp);
