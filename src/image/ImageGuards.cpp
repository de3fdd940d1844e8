// The checks made before decoding, each walking the file as stb_image would
// walk it to find what would make the decoder misbehave.

#include "ImageGuards.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Reads past the bytes rather than seeking: a memory stream, as the fuzzer
// uses, cannot seek past its end.
void skip(std::FILE* file, int bytes) {
    for (int i = 0; i < bytes; ++i)
        std::fgetc(file);
}

// A byte as the decoder sees it: zero past the end.
int byteOrZero(std::FILE* file) { return std::max(std::fgetc(file), 0); }

// A JPEG walked marker by marker as stb_image walks it, for two of its
// faults: it fills a Huffman table without checking that the sixteen code
// counts add up to at most the 256 symbols a table holds, writing the rest
// past it; and it decodes a scan with whatever tables the scan names, even
// ones no segment defined, whose memory it never initialised. The walk stops
// where the decoder would stop with an error.
class JpegWalk {
public:
    explicit JpegWalk(std::FILE* file) : file(file) {}

    bool safe() {
        if (!startsAsJpeg())
            return true;
        int m = marker();
        while (!isFrame(m)) {
            if (!segment(m))
                return !fault;
            for (m = marker(); m == none; m = marker())
                if (std::feof(file))
                    return true;
        }
        progressive = m == 0xc2;
        if (!skipSegment())
            return true;
        for (m = marker(); m != 0xd9 && !std::feof(file); m = marker()) {
            if (m == 0xda) {
                if (!scan())
                    return !fault;
            } else if (m == 0xdc) {
                skip(file, 4);
            } else if (!segment(m)) {
                return !fault;
            }
        }
        return true;
    }

private:
    static constexpr int none = 0xff;

    static bool isFrame(int m) { return m == 0xc0 || m == 0xc1 || m == 0xc2; }

    int byte() { return byteOrZero(file); }
    int word() {
        const int high = byte();
        return high << 8 | byte();
    }

    bool startsAsJpeg() {
        if (std::fgetc(file) != 0xff)
            return false;
        int m = 0xff;
        while (m == 0xff)
            m = std::fgetc(file);
        return m == 0xd8;
    }

    // As the decoder reads a marker: none unless at FF, then past fill bytes.
    int marker() {
        if (pending != none) {
            const int m = pending;
            pending = none;
            return m;
        }
        int m = byte();
        if (m != 0xff)
            return none;
        while (m == 0xff)
            m = byte();
        return m;
    }

    bool skipSegment() {
        const int length = word();
        if (length < 2)
            return false;
        skip(file, length - 2);
        return true;
    }

    bool segment(int m) {
        if (m == 0xc4)
            return huffmanTables();
        if (m == 0xdb || m == 0xdd || (m >= 0xe0 && m <= 0xef) || m == 0xfe)
            return skipSegment();
        return false;
    }

    bool huffmanTables() {
        int left = word() - 2;
        while (left > 0) {
            const int q = byte();
            const int kind = q >> 4, slot = q & 15;
            if (kind > 1 || slot > 3)
                return false;
            int symbols = 0;
            for (int length = 0; length < 16; ++length)
                symbols += byte();
            if (symbols > 256) {
                fault = true;
                return false;
            }
            skip(file, symbols);
            defined[kind][slot] = true;
            left -= 17 + symbols;
        }
        return left == 0;
    }

    // The tables a scan decodes with: DC and AC in a sequential scan; in a
    // progressive one DC for a first DC scan, none to refine DC, AC otherwise.
    bool scan() {
        const int length = word();
        const int components = byte();
        if (components < 1 || components > 4 || length != 6 + 2 * components)
            return false;
        int slots[4] = {};
        for (int i = 0; i < components; ++i) {
            byte(); // component id
            slots[i] = byte();
            if (slots[i] >> 4 > 3 || (slots[i] & 15) > 3)
                return false;
        }
        const int spectralStart = byte();
        byte(); // spectral end
        const int approximationHigh = byte() >> 4;
        const bool usesDc = !progressive || (spectralStart == 0 && approximationHigh == 0);
        const bool usesAc = !progressive || spectralStart != 0;
        for (int i = 0; i < components; ++i) {
            if ((usesDc && !defined[0][slots[i] >> 4]) || (usesAc && !defined[1][slots[i] & 15])) {
                fault = true;
                return false;
            }
        }
        skipEntropyCodedData();
        return true;
    }

    // Up to the first marker: an FF followed by anything but a stuffed zero
    // or a restart marker, which the decoder reads within the scan.
    void skipEntropyCodedData() {
        for (int b = std::fgetc(file); b != EOF; b = std::fgetc(file)) {
            if (b != 0xff)
                continue;
            int next = std::fgetc(file);
            while (next == 0xff)
                next = std::fgetc(file);
            if (next == EOF || next == 0 || (next >= 0xd0 && next <= 0xd7))
                continue;
            pending = next;
            return;
        }
    }

    std::FILE* file;
    bool defined[2][4] = {};
    bool progressive = false;
    bool fault = false;
    int pending = none;
};

bool jpegTablesFit(std::FILE* file) { return JpegWalk(file).safe(); }

// The decoder tells the formats apart by reading a file's first bytes and
// going back to its start, and a stream it reads through callbacks goes
// back only within the 128 bytes it buffered first. Any number of fill
// bytes may come before a JPEG's start marker, and its test reads through
// them all: past 128 it comes back elsewhere, and the decoder decodes bytes
// that none of these walks saw (one such JPEG overflowed its Huffman
// table). No encoder writes fill bytes before the start marker.
bool formatTestInsideReadAhead(std::FILE* file) {
    for (int i = 0; i < 128; ++i)
        if (std::fgetc(file) != 0xff)
            return true;
    return false;
}

bool startsWith(std::FILE* file, const std::string& text) {
    for (char expected : text)
        if (std::fgetc(file) != static_cast<unsigned char>(expected))
            return false;
    return true;
}

long fileSize(std::FILE* file) {
    const long at = std::ftell(file);
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::fseek(file, at, SEEK_SET);
    return size;
}

// The decoder allocates a PNG data chunk's declared length (up to 1 GiB,
// rounded up to a power of two) before reading it, so a chunk that claims
// more than the file holds costs gigabytes for a few bytes; its data is
// missing anyway.
bool pngChunksInsideFile(std::FILE* file) {
    if (!startsWith(file, std::string("\x89PNG\r\n\x1a\n", 8)))
        return true;
    const long size = fileSize(file);
    for (;;) {
        unsigned char head[8];
        if (std::fread(head, 1, sizeof head, file) != sizeof head)
            return true; // the decoder finds the end itself
        const unsigned long length = static_cast<unsigned long>(head[0]) << 24 | head[1] << 16 | head[2] << 8 | head[3];
        if (std::equal(head + 4, head + 8, "IEND"))
            return true;
        if (length + 4 > static_cast<unsigned long>(size - std::ftell(file)))
            return false;
        std::fseek(file, static_cast<long>(length) + 4, SEEK_CUR); // data and checksum
    }
}

// One header line as the decoder keeps it: at most 1023 characters, and
// read as a C string, so only up to a zero byte. False when the file ends
// first, where the decoder reads only zeros.
bool hdrLine(std::FILE* file, std::string& line) {
    line.clear();
    for (int c = std::fgetc(file); c != '\n'; c = std::fgetc(file)) {
        if (c == EOF)
            return false;
        if (line.size() < 1023)
            line += static_cast<char>(c);
    }
    line.resize(std::strlen(line.c_str()));
    return true;
}

// A run-length count of zero makes the decoder's scanline loop spin for
// ever without moving on, and a file that ends inside the scanlines gives
// it nothing but zeros. The scanlines are walked as the decoder walks them.
bool hdrScanlinesEnd(std::FILE* file) {
    std::string line;
    if (!hdrLine(file, line) || (line != "#?RADIANCE" && line != "#?RGBE"))
        return true;
    do {
        if (!hdrLine(file, line))
            return true;
    } while (!line.empty());
    if (!hdrLine(file, line) || line.compare(0, 3, "-Y ") != 0)
        return true;
    char* rest = nullptr;
    const long height = std::strtol(line.c_str() + 3, &rest, 10);
    while (*rest == ' ')
        ++rest;
    if (std::strncmp(rest, "+X ", 3) != 0)
        return true;
    const long width = std::strtol(rest + 3, nullptr, 10);
    if (width < 8 || width >= 32768)
        return true; // not run-length coded
    for (long y = 0; y < height; ++y) {
        const int c1 = byteOrZero(file), c2 = byteOrZero(file), high = byteOrZero(file);
        if (c1 != 2 || c2 != 2 || (high & 0x80))
            return true; // flat from here on
        if ((high << 8 | byteOrZero(file)) != width)
            return true; // refused by the decoder
        for (int component = 0; component < 4; ++component) {
            for (long x = 0; x < width;) {
                int count = byteOrZero(file);
                if (count > 128) {
                    count -= 128;
                    byteOrZero(file);
                } else {
                    if (count == 0)
                        return false;
                    skip(file, count);
                }
                if (count > width - x)
                    return true; // refused by the decoder
                x += count;
            }
        }
    }
    return true;
}

bool pnmSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The decoder adds up the digits of a PNM header's numbers in an int
// without a bound, so a long number overflows it (undefined behaviour).
// Whitespace and comments are skipped as the decoder skips them.
bool pnmNumbersFit(std::FILE* file) {
    if (std::fgetc(file) != 'P')
        return true;
    const int kind = std::fgetc(file);
    if (kind != '5' && kind != '6')
        return true;
    int c = std::fgetc(file);
    for (int number = 0; number < 3; ++number) {
        for (;;) {
            while (pnmSpace(c))
                c = std::fgetc(file);
            if (c != '#')
                break;
            while (c != EOF && c != '\n' && c != '\r')
                c = std::fgetc(file);
        }
        long long value = 0;
        for (; c >= '0' && c <= '9'; c = std::fgetc(file)) {
            value = value * 10 + (c - '0');
            if (value > INT_MAX)
                return false;
        }
    }
    return true;
}

// Each test from the start of the file, which is left where it was.
bool passes(std::FILE* file, bool (*test)(std::FILE*)) {
    const long start = std::ftell(file);
    const bool passed = test(file);
    std::fseek(file, start, SEEK_SET);
    return passed;
}

bool startsAsPic(std::FILE* file) {
    const unsigned char magic[4] = {0x53, 0x80, 0xf6, 0x34};
    unsigned char head[92] = {};
    return std::fread(head, 1, sizeof head, file) == sizeof head && std::equal(magic, magic + 4, head) &&
           std::equal(head + 88, head + 92, "PICT");
}

} // namespace

bool safeToDecode(std::FILE* file) {
    return passes(file, formatTestInsideReadAhead) && passes(file, jpegTablesFit) &&
           passes(file, pngChunksInsideFile) && passes(file, hdrScanlinesEnd) && passes(file, pnmNumbersFit);
}

bool isSoftimagePic(std::FILE* file) { return passes(file, startsAsPic); }
