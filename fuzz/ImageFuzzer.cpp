// libFuzzer target over the file half of a texture: one input is the bytes
// of an image file, decoded by decodeImage exactly as Texture decodes a file,
// against a fixed limit on the sides. Besides crashes and sanitizer reports,
// an accepted image that breaks what the upload relies on (sides from 1 to
// the limit, 1 to 4 channels, width x height x channels bytes of pixels)
// aborts the run, and so does any input whose decoding allocates more than
// its length allows.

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
    std::fprintf(stderr, "decodeImage result broken: %s\n", what);
    std::abort();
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
    const AllocationCount allocated;
    const DecodedImage image = decodeImage(file.get(), maxSide);
    if (allocated.bytes() > std::size_t(decodeAllocationBound(std::int64_t(size))))
        broken("allocated out of proportion to the input");
    if (!image)
        return 0;
    if (image.width < 1 || image.height < 1 || image.width > maxSide || image.height > maxSide)
        broken("sides outside the limit");
    if (image.channels < 1 || image.channels > 4)
        broken("channel count GL cannot take");
    // Read every byte the upload will read, so that a short buffer is caught.
    const std::size_t bytes = std::size_t(image.width) * std::size_t(image.height) * std::size_t(image.channels);
    unsigned sum = 0;
    for (std::size_t i = 0; i < bytes; ++i)
        sum += image.pixels.get()[i];
    volatile unsigned keep = sum;
    (void)keep;
    return 0;
}
