// The decoder's implementation from the packaged header, built here so that
// the fuzzer's coverage and AddressSanitizer reach into it. The program links
// Debian's libstb instead, which is compiled from this same header with every
// option macro unset; so none is set here either.
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
