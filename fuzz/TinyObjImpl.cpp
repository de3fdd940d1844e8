// The parser's implementation from the packaged header, built here so that
// the fuzzer's coverage instrumentation reaches into it; the shared library
// the program links is compiled without it.
#define TINYOBJLOADER_IMPLEMENTATION
#include <tiny_obj_loader.h>
