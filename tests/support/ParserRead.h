#pragma once
// The OBJ parser called directly, for the tests that hold the importer
// against what the parser itself reads.

#include "ObjChunks.h"

#include <tiny_obj_loader.h>

#include <sstream>
#include <string>

// What the parser read, whether it took the file, and what it said.
struct ParserRead {
    bool ok = false;
    ObjParse parse;
    std::string warn, err;
};

// The parser's read of the OBJ text `text`, cutting the faces into triangles
// itself where `triangulate`, with `materials` resolving "mtllib" (may be
// null).
inline ParserRead parserReadOfText(const std::string& text, bool triangulate,
                                   tinyobj::MaterialReader* materials = nullptr) {
    std::istringstream in(text);
    ParserRead r;
    r.ok = tinyobj::LoadObj(&r.parse.attrib, &r.parse.shapes, &r.parse.materials, &r.warn, &r.err, &in, materials,
                            triangulate);
    return r;
}

// The parser's read of the OBJ file at `path`, its materials looked for in
// `materialDir` (null: the working directory).
inline ParserRead parserReadOfFile(const std::string& path, const char* materialDir, bool triangulate) {
    ParserRead r;
    r.ok = tinyobj::LoadObj(&r.parse.attrib, &r.parse.shapes, &r.parse.materials, &r.warn, &r.err, path.c_str(),
                            materialDir, triangulate);
    return r;
}
