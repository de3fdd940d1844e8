#pragma once
// Image files decoded into the pixels a texture is made from, or refused;
// no GL, so the fuzzer runs it as the program does. Radiance .hdr files are
// also decoded into linear floats for the environment light.

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

// Rows from the top, tightly packed: 1 (grey), 2 (grey-alpha), 3 (RGB) or
// 4 (RGBA) bytes per texel, as stb_image returns them.
struct DecodedImage {
    struct Free {
        void operator()(unsigned char* pixels) const;
    };
    int width = 0, height = 0, channels = 0;
    std::unique_ptr<unsigned char, Free> pixels; // null: refused

    explicit operator bool() const { return pixels != nullptr; }
};

// Decodes the image that starts at `file`'s position; any stream will do, a
// memory stream included. Refused: anything stb_image does not decode; a
// header declaring a side longer than `maxSide`, more texels than the
// budget or more than the rest of the stream could hold in its format
// (ImageCost.h; refused before decoding); and a file whose data ends before
// the image does, which the decoder would otherwise return zero-filled or
// uninitialised in part.
DecodedImage decodeImage(std::FILE* file, int maxSide);
// The same for the file at `path`; one that cannot be opened is refused.
DecodedImage decodeImageFile(const std::string& path, int maxSide);
// The same for an image file's bytes held in memory (one a model embeds).
DecodedImage decodeImageBytes(const unsigned char* bytes, std::size_t size, int maxSide);

// Linear RGB radiance, three floats a texel, rows from the top, as stb_image
// decodes a Radiance .hdr file.
struct DecodedRadiance {
    struct Free {
        void operator()(float* pixels) const;
    };
    int width = 0, height = 0;
    std::unique_ptr<float, Free> pixels; // null: refused, for `refusal`
    const char* refusal = nullptr;       // "cannot be opened", ...; null when decoded

    explicit operator bool() const { return pixels != nullptr; }
};

// The Radiance .hdr image that starts at `file`'s position, judged as
// decodeImage judges a file before and after decoding it. Refused as there,
// and when it is an image of another format.
DecodedRadiance decodeRadiance(std::FILE* file, int maxSide);
// The same for the file at `path`; one that cannot be opened is refused.
DecodedRadiance decodeRadianceFile(const std::string& path, int maxSide);
