#pragma once
// Faults of stb_image 2.27 on hostile files that show before it decodes
// them. Each test leaves the file at the position it found it.

#include <cstdio>

// False for a file that would make the decoder write outside its memory,
// read through a null pointer, allocate far more than the file could fill,
// spin for ever, overflow an int or decode other bytes than the file's; the
// reasons are given at each test.
bool safeToDecode(std::FILE* file);

// A Softimage PIC. When the pixel data of one without alpha is broken, the
// decoder frees its image and then converts the null image from four
// channels to three, reading through the null pointer; asked for four
// channels it hands the null back unconverted.
bool isSoftimagePic(std::FILE* file);
