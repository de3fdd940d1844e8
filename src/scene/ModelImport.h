#pragma once
// The import of a model file of any supported format, as the program does
// it: the format told from the contents, the progress line, and the line of
// what the import left out.

#include "Framing.h"
#include "Scene.h"

#include <string>
#include <vector>

// An OBJ file imports as loadOBJtoScene does it (its MTL library from
// `materialDir`, textures from `textureDirs`); a glTF or GLB file as
// describeGltf describes it, its images relative to its own folder. What a
// front end left out is one line on standard error; an import of more than
// a second shows its progress there. Needs a current GL context. Throws
// std::runtime_error as the front ends and buildScene do. `triangles` gets
// the model's triangles where its nodes put them below the root, from the
// import's own data, so that nothing has to be read back from GL.
Scene importModel(const std::string& path, const std::string& materialDir, const std::vector<std::string>& textureDirs,
                  std::vector<SurfaceTriangle>& triangles);
