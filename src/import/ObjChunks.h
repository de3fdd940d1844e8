#pragma once
// The OBJ parse split at newlines into chunks that worker threads parse side
// by side, joined into the result the parser gives for the whole file.

#include "WorkerGroup.h"

#include <tiny_obj_loader.h>

#include <cstddef>
#include <string>
#include <vector>

// What the parser gives for a whole file (tinyobj::LoadObj without its own
// triangulation), as far as the mesh reads it: the three attribute arrays;
// per shape its name, corners, corner counts and material ids; the materials.
// Lines, points, smoothing groups, tags and vertex colours are not carried.
struct ObjParse {
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
};

// Parses the OBJ text `text` in up to `chunks` pieces cut after newlines, on
// up to `threads` threads (the calling one and as many more as `make` gives,
// which changes nothing in `out`), with `materials` resolving "mtllib" (may be null).
// Each piece is parsed by the parser itself; what crosses a cut (the
// materials named so far, the open shape and its name, the counts that
// relative indices count back from) is joined afterwards in file order, so
// `out` holds what one parse of the whole text gives. Returns false, with
// `out` unspecified, where the parser refuses a piece: the caller parses the
// whole text again for the parser's own message, which names the line. The
// text is let go once the pieces are parsed, before their results are
// joined into copies of their own.
bool parseObjInChunks(std::string text, tinyobj::MaterialReader* materials, std::size_t chunks, unsigned threads,
                      ObjParse& out, const ThreadMaker& make = makeThread);
