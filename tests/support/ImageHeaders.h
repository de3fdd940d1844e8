#pragma once
// Image files of every format stb_image reads, made from their header
// fields, as short as the decoder takes them to its first allocation for
// the image: what the hostile-file tests declare huge or extreme sizes in.
// Multi-byte fields take the low bytes of the value given.

#include <cstddef>
#include <cstdint>
#include <string>

namespace image_headers {

inline std::string le16(std::uint32_t v) { return {char(v & 0xff), char(v >> 8 & 0xff)}; }
inline std::string le32(std::uint32_t v) { return le16(v) + le16(v >> 16); }
inline std::string be16(std::uint32_t v) { return {char(v >> 8 & 0xff), char(v & 0xff)}; }
inline std::string be32(std::uint32_t v) { return be16(v >> 16) + be16(v); }
inline std::string zeros(std::size_t n) { return std::string(n, '\0'); }
inline std::string byte(int v) { return std::string(1, char(v)); }

// The header and one data chunk of no rows, a zlib stream of one empty
// stored block. The chunks' checksums are zero: the decoder skips them.
inline std::string png(std::uint32_t width, std::uint32_t height, int depth = 8, int colourType = 6) {
    return std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + "IHDR" + be32(width) + be32(height) + byte(depth) +
           byte(colourType) + zeros(3) + zeros(4) + be32(11) + "IDAT" + "\x78\x01\x01" + be16(0) + be16(0xffff) +
           be32(1) + zeros(4) + be32(0) + "IEND" + zeros(4);
}

inline std::string jpeg(std::uint32_t width, std::uint32_t height) {
    return "\xff\xd8\xff\xc0" + be16(11) + byte(8) + be16(height) + be16(width) + byte(1) + byte(1) + byte(0x11) +
           byte(0) + "\xff\xd9";
}

inline std::string bmp(std::uint32_t width, std::uint32_t height, int bitsPerPixel = 24) {
    return "BM" + le32(0) + le32(0) + le32(54) + le32(40) + le32(width) + le32(height) + le16(1) +
           le16(bitsPerPixel) + le32(0) + zeros(20);
}

// The header, one frame over the whole canvas, and its LZW data: a clear
// code and the end code.
inline std::string gif(std::uint32_t width, std::uint32_t height) {
    return "GIF89a" + le16(width) + le16(height) + zeros(3) + "," + zeros(4) + le16(width) + le16(height) + byte(0) +
           byte(2) + byte(1) + byte(0x2c) + byte(0) + ";";
}

inline std::string psd(std::uint32_t width, std::uint32_t height, int channels = 3) {
    return "8BPS" + be16(1) + zeros(6) + be16(channels) + be32(height) + be32(width) + be16(8) + be16(3) + be32(0) +
           be32(0) + be32(0) + be16(1);
}

// One mixed run-length packet of the red channel, and the first byte of
// its data.
inline std::string pic(std::uint32_t width, std::uint32_t height) {
    return std::string("\x53\x80\xf6\x34") + zeros(84) + "PICT" + be16(width) + be16(height) + zeros(8) + byte(0) +
           byte(8) + byte(2) + byte(0x80) + zeros(1);
}

inline std::string pnm(char kind, const std::string& width, const std::string& height) {
    return std::string("P") + kind + "\n" + width + " " + height + "\n255\n";
}

inline std::string hdr(const std::string& width, const std::string& height) {
    return "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + height + " +X " + width + "\n";
}

inline std::string tga(std::uint32_t width, std::uint32_t height, int type = 2, int bitsPerPixel = 24) {
    return byte(0) + byte(0) + byte(type) + zeros(9) + le16(width) + le16(height) + byte(bitsPerPixel) + byte(0);
}

} // namespace image_headers
