#pragma once
// Tangents for a normal map whose file gives none, per vertex as MikkTSpace
// builds them: each triangle's direction of +u, made perpendicular to the
// corner's normal, summed over the corners a vertex has, weighted by the
// corner's angle. No GL.

#include "SceneDescription.h"

#include <cstddef>

// Gives the vertices firstVertex.. of `mesh` the tangents of the triangles
// indices[firstIndex..] read through texture coordinate set `texCoordSet`
// (0 or 1; a set the mesh lacks reads as (0, 0)). w is the handedness, with
// the bitangent w cross(normal, tangent) pointing along -v (up the image,
// glTF's v running down it). A vertex used by triangles of both hands
// (a mirrored mapping) is split: the left-handed triangles take a copy,
// appended with all its attributes. A vertex whose triangles give no
// direction (no area in the texture) takes any unit vector perpendicular to
// its normal. Earlier vertices without tangents get (0, 0, 0, 0).
void generateTangents(MeshDescription& mesh, std::size_t firstVertex, std::size_t firstIndex, int texCoordSet);
