#pragma once
// The CPU half of the glTF 2.0 import: reads a .gltf (JSON) or .glb file and
// the buffers it names, through file-system callbacks of our own, and
// describes the scene it shows. No GL; buildScene uploads the result.

#include "SceneDescription.h"

#include <string>
#include <vector>

enum class ModelFormat { Obj, Gltf };

// Told from the contents, never the name: a file that starts with the GLB
// magic "glTF", or with "{" after white space, is glTF (no OBJ statement
// starts with "{"); any other, and one that cannot be read, is OBJ, whose
// import then says what is wrong with it.
ModelFormat modelFormatOf(const std::string& path);

// The scene the file shows (its default scene, else its first, else every
// node that is no other's child). External URIs are percent-decoded and
// appended to the file's folder as they stand: nothing in them is expanded,
// so "$HOME", "~" and backticks are plain characters of a file name and an
// absolute path is read inside the folder. Throws std::runtime_error with one
// line naming `path` for a file that cannot be read or is malformed, that
// refers outside its own arrays or buffers, or that requires an extension
// this importer does not support (named in the message).
SceneDescription describeGltf(const std::string& path);

// The same for the bytes of a file already read; `name` stands for it in
// messages and image keys, and its buffers and images are looked for under
// `folder` (which ends with "/").
SceneDescription describeGltf(const std::vector<unsigned char>& file, const std::string& name,
                              const std::string& folder);

// The extensions a file may require and still be imported.
const std::vector<std::string>& supportedGltfExtensions();
