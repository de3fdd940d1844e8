#pragma once
// The GPU half of every import: a scene description turned into a Scene,
// its textures decoded on worker threads while the meshes are uploaded.

#include "Scene.h"
#include "SceneDescription.h"

#include <string>

class ImportProgress;

// One grouping Node per description node, in order, hanging from the root or
// from one another; for every instance, one Model per range of its mesh,
// under the instance's node, all Models of one mesh sharing its buffers. Each
// image a drawn material uses is decoded once, on a pool of worker threads
// (the side limit GL_MAX_TEXTURE_SIZE), and uploaded here as it finishes;
// one that does not decode gives the white fallback and one line on standard
// error naming its file (once per file), and a wrap mode other
// than repeat gives the image a texture of its own with that mode. Every
// material, and the faces without one, also get a PbrMaterial their Models
// share, its colour maps as sRGB textures of their own. Needs a
// current GL context. Throws std::runtime_error, naming `name`, for a mesh
// too large to upload. `progress` (may be null) is told each stage;
// `decodeThreads` 0 sizes the pool to the machine.
Scene buildScene(SceneDescription description, const std::string& name, ImportProgress* progress = nullptr,
                 unsigned decodeThreads = 0);
