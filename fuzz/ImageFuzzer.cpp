// libFuzzer target over the file half of a texture: one input is the bytes
// of an image file, decoded by decodeImage exactly as Texture decodes a file,
// and again by decodeRadiance as the environment decodes a .hdr file,
// against a fixed limit on the sides. Besides crashes and sanitizer reports,
// an accepted image that breaks what the upload relies on (sides from 1 to
// the limit, 1 to 4 channels, width x height x channels bytes of pixels;
// three floats a texel for radiance) aborts the run, and so does any input
// whose decoding allocates more than its length allows.

#include "AllocationCount.h"
#include "ImageCost.h"
#include "ImageFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Far below any GL's limit, so that no input declares more than a few
// megabytes of pixels and the campaign stays fast; the limit is one
// comparison, the same at any value.
constexpr int maxSide = 1024;

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "decoded result broken: %s\n", what);
    std::abort();
}

bool sidesWithinLimit(int width, int height) {
    return width >= 1 && height >= 1 && width <= maxSide && height <= maxSide;
}

// Reads every element the upload will read, so that a short buffer is caught.
template <typename T> void readAll(const T* values, std::size_t count) {
    T sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum += values[i];
    volatile T keep = sum;
    (void)keep;
}

void checkImage(std::FILE* file, std::size_t size) {
    const AllocationCount allocated;
    const DecodedImage image = decodeImage(file, maxSide);
    if (allocated.bytes() > std::size_t(decodeAllocationBound(std::int64_t(size))))
        broken("allocated out of proportion to the input");
    if (!image)
        return;
    if (!sidesWithinLimit(image.width, image.height))
        broken("sides outside the limit");
    if (image.channels < 1 || image.channels > 4)
        broken("channel count GL cannot take");
    readAll(image.pixels.get(), std::size_t(image.width) * std::size_t(image.height) * std::size_t(image.channels));
}

void checkRadiance(std::FILE* file, std::size_t size) {
    const AllocationCount allocated;
    const DecodedRadiance radiance = decodeRadiance(file, maxSide);
    if (allocated.bytes() > std::size_t(decodeAllocationBound(std::int64_t(size))))
        broken("radiance allocated out of proportion to the input");
    if (!radiance)
        return;
    if (!sidesWithinLimit(radiance.width, radiance.height))
        broken("radiance sides outside the limit");
    readAll(radiance.pixels.get(), std::size_t(radiance.width) * std::size_t(radiance.height) * 3);
}

struct CloseFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A read-only memory stream: fmemopen does not write through "rb".
    const std::unique_ptr<std::FILE, CloseFile> file(
        fmemopen(const_cast<std::uint8_t*>(data), size, "rb"));
    if (file == nullptr)
        return 0; // an empty input, which no stream can hold
    checkImage(file.get(), size);
    std::rewind(file.get());
    checkRadiance(file.get(), size);
    return 0;
}
