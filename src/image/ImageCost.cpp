// The least file each format needs for an image, told apart by the same
// opening bytes stb_image tests for, and judged before the decoder
// allocates anything for the image.

#include "ImageCost.h"

#include <algorithm>
#include <bitset>
#include <cstring>

namespace {

using Bytes = std::int64_t;

Bytes ceilDiv(Bytes n, Bytes d) { return (n + d - 1) / d; }

// The header's bytes and fields as the file stores them; past the bytes
// given, zero, so a header cut short still reads and the decoder refuses it.
class Header {
public:
    Header(const unsigned char* bytes, std::size_t size) : bytes(bytes), size(size) {}

    Bytes at(std::size_t i) const { return i < size ? bytes[i] : 0; }
    Bytes u16le(std::size_t i) const { return at(i) | at(i + 1) << 8; }
    Bytes u16be(std::size_t i) const { return at(i) << 8 | at(i + 1); }
    Bytes u32le(std::size_t i) const { return u16le(i) | u16le(i + 2) << 16; }
    bool startsWith(const char* text, std::size_t at = 0) const {
        const std::size_t n = std::strlen(text);
        return at + n <= size && std::memcmp(bytes + at, text, n) == 0;
    }

private:
    const unsigned char* bytes;
    std::size_t size;
};

// Deflate codes a run of at most 258 bytes in at least two bits (one for
// the length, one for the distance): 1032 bytes of rows a byte. A row is a
// filter byte and its pixels at the declared depth; interlacing adds rows,
// so the plain count is the least.
Bytes png(const Header& h, Bytes width, Bytes height) {
    const Bytes depth = std::clamp<Bytes>(h.at(24), 1, 16);
    const Bytes samplesOfColourType[7] = {1, 1, 3, 1, 2, 1, 4};
    const Bytes colourType = h.at(25);
    const Bytes samples = colourType < 7 ? samplesOfColourType[colourType] : 1;
    const Bytes rowBytes = 1 + ceilDiv(width * depth * samples, 8);
    return ceilDiv(height * rowBytes, 1032);
}

// Every 8 x 8 block of the component sampled at full size is coded, in at
// least one bit (a progressive file's first DC scan; a sequential one needs
// two, DC and end of block): 512 texels a byte.
Bytes jpeg(Bytes width, Bytes height) { return ceilDiv(ceilDiv(width, 8) * ceilDiv(height, 8), 8); }

// Raw rows at the declared bits per pixel (the decoder takes no run-length
// BMPs); the padding of each row and the headers are not counted.
Bytes bmp(const Header& h, Bytes width, Bytes height) {
    const bool coreHeader = h.u32le(14) == 12;
    const Bytes bitsPerPixel = std::clamp<Bytes>(coreHeader ? h.u16le(24) : h.u16le(28), 1, 32);
    return height * ceilDiv(width * bitsPerPixel, 8);
}

// An LZW code of at most 12 bits stands for at most 4096 pixels: 2730
// texels a byte. A canvas is counted whole, though a valid file may draw
// only part of it: the decoder allocates it whole.
Bytes gif(Bytes width, Bytes height) { return ceilDiv(width * height * 12, 8 * 4096); }

// The decoder reads the first four channels; run-length coded, each is one
// run of 2 bytes for 128 bytes of it, after a table of 2 bytes per row and
// channel. A valid file has at least one channel.
Bytes psd(const Header& h, Bytes width, Bytes height) {
    const Bytes channels = std::clamp<Bytes>(h.u16be(12), 1, 16);
    const Bytes read = std::min<Bytes>(channels, 4);
    const Bytes sampleBytes = h.u16be(22) == 16 ? 2 : 1;
    const Bytes raw = width * height * read * sampleBytes;
    const Bytes runs = 2 * height * channels + read * 2 * ceilDiv(width * height, 128);
    return std::min(raw, runs);
}

// Each row holds every packet the header lists (from byte 104, four bytes
// each, chained, at most ten): raw, each pixel its channels' bytes; pure
// run-length, runs of up to 255 pixels, a count and a value; mixed, one run
// of up to 65535 pixels, a count byte, a 16-bit count and a value. A packet
// carries at least one channel in a valid file.
Bytes pic(const Header& h, Bytes width, Bytes height) {
    Bytes row = 0;
    for (std::size_t packet = 104; packet < 104 + 4 * 10; packet += 4) {
        const Bytes channels = std::max<Bytes>(1, std::bitset<4>(h.at(packet + 3) >> 4).count());
        const Bytes raw = width * channels, pure = ceilDiv(width, 255) * (1 + channels),
                    mixed = ceilDiv(width, 65535) * (3 + channels);
        const Bytes type = h.at(packet + 2);
        row += type == 0 ? raw : type == 1 ? pure : type == 2 ? mixed : std::min({raw, pure, mixed});
        if (h.at(packet) == 0)
            break; // not chained to another
    }
    return height * row;
}

// Raw samples, each one byte at the least (two with a maximum over 255).
Bytes pnm(const Header& h, Bytes width, Bytes height) { return width * height * (h.at(1) == '6' ? 3 : 1); }

// Flat, four bytes a pixel. Between 8 and 32767 pixels wide a scanline may
// be run-length coded instead: a 4-byte mark, then each of the four
// components in runs of up to 127 pixels, a count and a value.
Bytes hdr(Bytes width, Bytes height) {
    const Bytes flat = 4 * width;
    const Bytes runs = 4 + 4 * 2 * ceilDiv(width, 127);
    return height * (width >= 8 && width < 32768 ? std::min(flat, runs) : flat);
}

// Raw, every pixel's bytes (a colour map index, a colour or a grey value);
// run-length coded (types 9 to 11), packets of a count and one pixel for up
// to 128 pixels.
Bytes tga(const Header& h, Bytes width, Bytes height) {
    const Bytes pixelBytes = std::max<Bytes>(1, ceilDiv(h.at(16), 8));
    const Bytes texels = width * height;
    return h.at(2) >= 9 ? ceilDiv(texels, 128) * (1 + pixelBytes) : texels * pixelBytes;
}

// As the decoder tests for a JPEG: FF, any fill bytes, then the start marker.
bool startsAsJpeg(const Header& h) {
    std::size_t i = 1;
    while (h.at(0) == 0xff && h.at(i) == 0xff && i < costHeaderBytes)
        ++i;
    return h.at(0) == 0xff && h.at(i) == 0xd8;
}

} // namespace

std::int64_t leastFileBytes(const unsigned char* head, std::size_t headBytes, std::int64_t width, std::int64_t height) {
    const Header h(head, std::min(headBytes, costHeaderBytes));
    if (h.startsWith("\x89PNG\r\n\x1a\n"))
        return png(h, width, height);
    if (startsAsJpeg(h))
        return jpeg(width, height);
    if (h.startsWith("BM"))
        return bmp(h, width, height);
    if (h.startsWith("GIF8"))
        return gif(width, height);
    if (h.startsWith("8BPS"))
        return psd(h, width, height);
    if (h.startsWith("\x53\x80\xf6\x34") && h.startsWith("PICT", 88))
        return pic(h, width, height);
    if (h.at(0) == 'P' && (h.at(1) == '5' || h.at(1) == '6'))
        return pnm(h, width, height);
    if (h.startsWith("#?"))
        return hdr(width, height);
    // No opening bytes of its own: the decoder tries a TGA last, and none
    // of the formats above has a colour map type of 0 or 1 in its second
    // byte, as a TGA must.
    return tga(h, width, height);
}

bool costBoundedByFile(const unsigned char* head, std::size_t headBytes, std::int64_t fileBytes, std::int64_t width,
                       std::int64_t height, std::int64_t maxSide) {
    if (width < 1 || height < 1 || width > maxSide || height > maxSide)
        return false;
    if (width > texelBudget || height > texelBudget || width * height > texelBudget)
        return false;
    return leastFileBytes(head, headBytes, width, height) <= fileBytes;
}
