#pragma once
// What decoding an image may cost, bounded by its file: the least bytes a
// valid file of each format needs for the image its header declares, and
// the most texels one texture may have. Works on bytes, so a file and an
// image held in memory are judged alike.

#include <cstddef>
#include <cstdint>

// More texels than any texture of a real scene has: 8192 x 8192, 256 MiB as
// RGBA; the largest texture of the real files the tests read is 2048 x 2048.
constexpr std::int64_t texelBudget = std::int64_t{1} << 26;

// How many bytes of a file's start leastFileBytes looks at, at most.
constexpr std::size_t costHeaderBytes = 256;

// The least bytes a valid file of the format `head` starts with needs for
// an image of `width` x `height` texels (each from 1 to texelBudget texels
// in all): every pixel for a raw format, the pixels at the format's best
// compression otherwise. `head` holds the file's first `headBytes` bytes
// (up to costHeaderBytes); what lies past them reads as zero.
std::int64_t leastFileBytes(const unsigned char* head, std::size_t headBytes, std::int64_t width, std::int64_t height);

// True when the image the header declares costs what a file of
// `fileBytes` bytes that starts with `head` can ask for: sides from 1 to
// `maxSide`, at most texelBudget texels, and a file long enough to hold it.
bool costBoundedByFile(const unsigned char* head, std::size_t headBytes, std::int64_t fileBytes, std::int64_t width,
                       std::int64_t height, std::int64_t maxSide);

// The most that decoding a file of `fileBytes` bytes may allocate, in all,
// once costBoundedByFile has passed it: the decoder's buffers for the most
// texels a file of that length may declare (64 KiB a byte covers the worst
// format, a one-bit paletted PNG at deflate's best ratio) and its fixed
// state. Held by the tests and the image fuzzer, not by the program.
constexpr std::int64_t decodeAllocationBound(std::int64_t fileBytes) { return (std::int64_t{1} << 20) + 65536 * fileBytes; }
