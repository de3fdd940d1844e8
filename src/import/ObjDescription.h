#pragma once
// The OBJ front end: the parser's mesh as a scene description, with each
// texture name the MTL library gives found as a file. No GL.

#include "ObjMesh.h"
#include "SceneDescription.h"

#include <functional>
#include <string>
#include <vector>

// One mesh under the root and one material per MTL material. Each texture
// name is looked for in `textureDirs` as findTextureFile says; the image is
// keyed by the path found. A name found nowhere is given the path it would
// have in the first directory, whose read then fails into the white fallback.
SceneDescription describeObj(ObjMesh mesh, const std::vector<std::string>& textureDirs);

// The roughness an MTL material without "Pr" is drawn with under the PBR
// model: roughness = (2 / (Ns + 2))^(1/4), the inverse of alpha^2 =
// 2 / (n + 2) (alpha = roughness^2), which gives a GGX lobe the width of a
// Blinn-Phong highlight of exponent n. Ns 0 is fully rough; Ns 1000 is
// 0.21. A negative Ns counts as 0.
float roughnessForShininess(float ns);

// An MTL material as a physically based one, `imageOf` resolving its map
// names (-1: none): Kd and map_Kd the base colour (d its alpha, blended
// below 1), Pm the metalness, Pr the roughness where given (above 0; else
// roughnessForShininess(Ns)), Ke and map_Ke the emission, norm the normal
// map. One-sided, as the Phong path draws it.
PbrMaterialDescription pbrMaterialOf(const tinyobj::material_t& m,
                                     const std::function<int(const std::string&)>& imageOf);
