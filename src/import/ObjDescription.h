#pragma once
// The OBJ front end: the parser's mesh as a scene description, with each
// texture name the MTL library gives found as a file. No GL.

#include "ObjMesh.h"
#include "SceneDescription.h"

#include <string>
#include <vector>

// One mesh under the root and one material per MTL material. Each texture
// name is looked for in `textureDirs` as findTextureFile says; the image is
// keyed by the path found. A name found nowhere is given the path it would
// have in the first directory, whose read then fails into the white fallback.
SceneDescription describeObj(ObjMesh mesh, const std::vector<std::string>& textureDirs);
