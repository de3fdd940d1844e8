#pragma once
// The import of a model file of any supported format, as the program does
// it: the format told from the contents, the progress line, and the line of
// what the import left out.

#include "Framing.h"
#include "Scene.h"
#include "SceneDescription.h"

#include <string>
#include <vector>

// A light of the file where its node puts it below the root.
struct FileLight {
    LightDescription light;
    glm::vec3 position{0.0f};
    glm::vec3 direction{0.0f, 0.0f, -1.0f}; // unit length, the way it shines
};

// An OBJ file imports as loadOBJtoScene does it (its MTL library from
// `materialDir`, textures from `textureDirs`); a glTF or GLB file as
// describeGltf describes it, its images relative to its own folder. What a
// front end left out is one line each on standard error; an import of more
// than a second shows its progress there. Needs a current GL context. Throws
// std::runtime_error as the front ends and buildScene do, and with the line
// "PATH: no triangles to draw", before anything is uploaded, for a model
// without a triangle that covers any area. `triangles` gets the model's triangles and `lights`
// its lights where its nodes put them below the root, from the import's own
// data, so that nothing has to be read back from GL.
Scene importModel(const std::string& path, const std::string& materialDir, const std::vector<std::string>& textureDirs,
                  std::vector<SurfaceTriangle>& triangles, std::vector<FileLight>& lights);
