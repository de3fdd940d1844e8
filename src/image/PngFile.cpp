// PNG writing: signature, header, one data chunk, end.

#include "PngFile.h"

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Builds the whole PNG in memory and opens the output file only once compression has succeeded.
// writePngFile has the rows filtered, deflates them into one zlib stream, wraps that in chunks and
// writes everything with a single fwrite. The helpers share no state and hand bytes on through
// vectors.
void appendBigEndian(std::vector<unsigned char>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(value >> shift));
}

// Length, type, data, then the CRC of type and data.
void appendChunk(std::vector<unsigned char>& out, const char (&type)[5], const unsigned char* data,
                 std::size_t size) {
    appendBigEndian(out, static_cast<std::uint32_t>(size));
    // An index, not a pointer, because the inserts below may reallocate the vector.
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + size);
    const uLong crc = crc32(0L, &out[typeAt], static_cast<uInt>(4 + size));
    appendBigEndian(out, static_cast<std::uint32_t>(crc));
}

// Every row behind its filter byte, as the difference from the one above.
std::vector<unsigned char> upFiltered(int width, int height, const unsigned char* rows, int rowBytes,
                                      bool bottomUp) {
    const std::size_t length = std::size_t(width) * 3;
    std::vector<unsigned char> filtered((length + 1) * std::size_t(height));
    const unsigned char* above = nullptr;
    for (int y = 0; y < height; ++y) {
        // With height 3 and bottomUp, y = 0 reads stored row 2. Widening before the multiplication
        // keeps large offsets from overflowing an int.
        const unsigned char* row = rows + std::ptrdiff_t(bottomUp ? height - 1 - y : y) * rowBytes;
        unsigned char* out = &filtered[(length + 1) * std::size_t(y)];
        *out++ = 2; // Up
        // Differences wrap modulo 256, so 3 below 5 is stored as 254. The first row has nothing
        // above it and is stored unchanged.
        for (std::size_t i = 0; i < length; ++i)
            out[i] = static_cast<unsigned char>(row[i] - (above != nullptr ? above[i] : 0));
        above = row;
    }
    return filtered;
}

bool deflated(const std::vector<unsigned char>& in, std::vector<unsigned char>& out) {
    z_stream stream{};
    // 15 window bits select the zlib wrapper that PNG requires, rather than raw deflate.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 8, Z_RLE) != Z_OK)
        return false;
    // Room for the worst case lets one deflate call with Z_FINISH complete the stream; the vector
    // is cut to the real length afterwards.
    out.resize(deflateBound(&stream, static_cast<uLong>(in.size())));
    stream.next_in = const_cast<unsigned char*>(in.data());
    stream.avail_in = static_cast<uInt>(in.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const bool finished = deflate(&stream, Z_FINISH) == Z_STREAM_END;
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return finished;
}

struct CloseFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

} // namespace

bool writePngFile(const std::string& path, int width, int height, const unsigned char* rows, int rowBytes,
                  bool bottomUp) {
    // PNG forbids zero sizes, and a negative one would become huge as a size_t.
    if (width <= 0 || height <= 0)
        return false;
    std::vector<unsigned char> data;
    if (!deflated(upFiltered(width, height, rows, rowBytes, bottomUp), data))
        return false;

    static const unsigned char signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<unsigned char> file(std::begin(signature), std::end(signature));
    std::vector<unsigned char> header;
    appendBigEndian(header, static_cast<std::uint32_t>(width));
    appendBigEndian(header, static_cast<std::uint32_t>(height));
    // 8 bits per channel, RGB, deflate, adaptive filtering, no interlace.
    header.insert(header.end(), {8, 2, 0, 0, 0});
    appendChunk(file, "IHDR", header.data(), header.size());
    appendChunk(file, "IDAT", data.data(), data.size());
    appendChunk(file, "IEND", nullptr, 0);

    std::unique_ptr<std::FILE, CloseFile> out(std::fopen(path.c_str(), "wb"));
    if (!out)
        return false;
    const bool written = std::fwrite(file.data(), 1, file.size(), out.get()) == file.size();
    // fclose flushes buffered bytes, so a full disk may show only here. It comes first so that the
    // file is closed even after a short write, and release() keeps the deleter from closing it
    // again.
    return std::fclose(out.release()) == 0 && written;
}
