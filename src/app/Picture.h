#pragma once
// The window's picture written as a PNG file: what the frame drew into the
// back buffer before anything else is drawn over it.

#include <ctime>
#include <string>

// Reads the default framebuffer's back buffer (`width` x `height`, the
// framebuffer's size) and writes it to `path`. False when the file cannot be
// written. Leaves the default framebuffer bound for reading and the pack
// alignment at 1.
bool saveWindowPicture(int width, int height, const std::string& path);

// "deferred-YYYYMMDD-HHMMSS-mmm.png" for local time `seconds` and
// `milliseconds` past it, so that pictures sort by when they were taken.
std::string timeStampedPictureName(std::time_t seconds, int milliseconds);
