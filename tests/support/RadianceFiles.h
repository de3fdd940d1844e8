#pragma once
// Radiance .hdr files written by the tests themselves, with stb_image_write.

#include <stb/stb_image_write.h>

#include <string>
#include <vector>

// `rgb` holds width x height linear RGB texels, rows from the top.
inline bool writeRadianceFile(const std::string& path, int width, int height, const std::vector<float>& rgb) {
    return stbi_write_hdr(path.c_str(), width, height, 3, rgb.data()) != 0;
}

// Every texel the same colour.
inline std::vector<float> uniformRadiance(int width, int height, float r, float g, float b) {
    std::vector<float> rgb;
    rgb.reserve(static_cast<std::size_t>(width) * height * 3);
    for (int i = 0; i < width * height; ++i)
        rgb.insert(rgb.end(), {r, g, b});
    return rgb;
}
