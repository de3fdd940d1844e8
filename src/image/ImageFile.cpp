// Image files decoded into a texture's pixels without GL: the sides judged
// from the header, the decode through a reader that notes a file cut short,
// and the channel handling.

#include "ImageFile.h"

#include "ImageCost.h"
#include "ImageGuards.h"

#include <stb/stb_image.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

// Feeds the decoder from a file exactly as stb_image's own file reader does
// (so every image decodes to the pixels stbi_load gives) and notes when the
// decoder wanted bytes the file does not have.
//
// The decoder reads in two ways. It refills its own read-ahead buffer,
// asking for a whole buffer and taking what comes: a short refill is only
// the last piece of the file, and a refill that brings nothing means the
// decoder is reading past the end (it goes on with zeros). Or it reads a run
// of pixel bytes straight into its output, where a short read leaves the
// rest of the image unwritten. Its first read is always a refill, which is
// how its buffer is told apart.
struct EndWatch {
    std::FILE* file;
    const char* readAhead = nullptr;
    bool ranPastEnd = false;
};

int readFile(void* user, char* data, int size) {
    EndWatch& watch = *static_cast<EndWatch*>(user);
    if (watch.readAhead == nullptr)
        watch.readAhead = data;
    const std::size_t wanted = static_cast<std::size_t>(size);
    const std::size_t got = std::fread(data, 1, wanted, watch.file);
    if (data == watch.readAhead ? got == 0 : got < wanted)
        watch.ranPastEnd = true;
    return static_cast<int>(got);
}

// The byte read after the seek raises the end-of-file flag when the seek
// went to or past the end, which the decoder's end test relies on. A memory
// stream refuses to seek past its end where a file does not; either way
// nothing is read after it.
void skipFile(void* user, int n) {
    std::FILE* file = static_cast<EndWatch*>(user)->file;
    if (std::fseek(file, n, SEEK_CUR) != 0)
        std::fseek(file, 0, SEEK_END);
    const int next = std::fgetc(file);
    if (next != EOF)
        std::ungetc(next, file);
}

int atEndOfFile(void* user) {
    std::FILE* file = static_cast<EndWatch*>(user)->file;
    return std::feof(file) || std::ferror(file);
}

const stbi_io_callbacks fileReader = {readFile, skipFile, atEndOfFile};

// The image's cost judged on the stream's first bytes and its length from
// where it stands, where the image starts; the stream is left there.
bool costBoundedByStream(std::FILE* file, std::int64_t width, std::int64_t height, int maxSide) {
    const long start = std::ftell(file);
    unsigned char head[costHeaderBytes];
    const std::size_t headBytes = std::fread(head, 1, sizeof head, file);
    std::fseek(file, 0, SEEK_END);
    const long end = std::ftell(file);
    std::fseek(file, start, SEEK_SET);
    return costBoundedByFile(head, headBytes, end - start, width, height, maxSide);
}

bool sidesWithin(int width, int height, int maxSide) {
    return width > 0 && height > 0 && width <= maxSide && height <= maxSide;
}

// Four channels to three in place, as the decoder would have converted them.
void dropAlpha(DecodedImage& image) {
    unsigned char* pixels = image.pixels.get();
    const std::size_t texels = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
    for (std::size_t i = 0; i < texels; ++i)
        std::copy_n(pixels + 4 * i, 3, pixels + 3 * i);
}

struct CloseFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// What is judged before decoding; the file is left where it was.
bool decodable(std::FILE* file, int maxSide) {
    if (!safeToDecode(file))
        return false;
    // A header of a few bytes can declare an image of gigabytes, which the
    // decoder would allocate and fill, so the image it declares is judged
    // against the file first. The header test gives a top-down BMP's height
    // as it is stored, negative, down to INT_MIN: widened before its sign
    // is dropped.
    const long start = std::ftell(file);
    EndWatch header{file};
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_callbacks(&fileReader, &header, &width, &height, &channels))
        return false;
    std::fseek(file, start, SEEK_SET);
    return costBoundedByStream(file, width, std::abs(std::int64_t{height}), maxSide);
}

bool isRadiance(std::FILE* file) {
    const long start = std::ftell(file);
    EndWatch header{file};
    const bool radiance = stbi_is_hdr_from_callbacks(&fileReader, &header) != 0;
    std::fseek(file, start, SEEK_SET);
    return radiance;
}

} // namespace

void DecodedImage::Free::operator()(unsigned char* pixels) const { stbi_image_free(pixels); }

void DecodedRadiance::Free::operator()(float* pixels) const { stbi_image_free(pixels); }

DecodedImage decodeImage(std::FILE* file, int maxSide) {
    if (!decodable(file, maxSide))
        return {};
    EndWatch body{file};
    DecodedImage image;
    const bool pic = isSoftimagePic(file);
    image.pixels.reset(
        stbi_load_from_callbacks(&fileReader, &body, &image.width, &image.height, &image.channels, pic ? 4 : 0));
    // The decoded sides are judged again: the header test and the decoder
    // are separate code, and only the decoder's result is uploaded.
    if (!image || body.ranPastEnd || !sidesWithin(image.width, image.height, maxSide) || image.channels < 1 ||
        image.channels > 4)
        return {};
    if (pic && image.channels == 3)
        dropAlpha(image);
    return image;
}

DecodedImage decodeImageFile(const std::string& path, int maxSide) {
    const std::unique_ptr<std::FILE, CloseFile> file(std::fopen(path.c_str(), "rb"));
    if (file == nullptr)
        return {};
    return decodeImage(file.get(), maxSide);
}

DecodedImage decodeImageBytes(const unsigned char* bytes, std::size_t size, int maxSide) {
    if (size == 0)
        return {};
    // A memory stream, so that the bytes meet the same checks and reader as
    // a file's; it is opened read-only and never writes through the pointer.
    const std::unique_ptr<std::FILE, CloseFile> file(fmemopen(const_cast<unsigned char*>(bytes), size, "rb"));
    if (file == nullptr)
        return {};
    return decodeImage(file.get(), maxSide);
}

DecodedRadiance decodeRadiance(std::FILE* file, int maxSide) {
    DecodedRadiance radiance;
    if (!isRadiance(file)) {
        radiance.refusal = "is not a Radiance .hdr image";
        return radiance;
    }
    if (decodable(file, maxSide)) {
        EndWatch body{file};
        int channels = 0;
        radiance.pixels.reset(
            stbi_loadf_from_callbacks(&fileReader, &body, &radiance.width, &radiance.height, &channels, 3));
        if (body.ranPastEnd || !sidesWithin(radiance.width, radiance.height, maxSide))
            radiance.pixels.reset();
    }
    if (!radiance)
        radiance.refusal = "is damaged or larger than a texture may be";
    return radiance;
}

DecodedRadiance decodeRadianceFile(const std::string& path, int maxSide) {
    const std::unique_ptr<std::FILE, CloseFile> file(std::fopen(path.c_str(), "rb"));
    if (file == nullptr) {
        DecodedRadiance unopened;
        unopened.refusal = "cannot be opened";
        return unopened;
    }
    return decodeRadiance(file.get(), maxSide);
}
