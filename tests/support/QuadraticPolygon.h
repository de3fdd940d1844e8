#pragma once
// The ear clipper as it was before it kept its tests between cuts: every cut
// rescans all remaining corners. The reference the cutter must agree with
// triangle for triangle, and the benchmark's baseline.

#include "Polygon.h"

#include <vector>

// The same contract as PolygonTriangulator::triangulate, at a cost that
// grows with the cube of the corners.
std::vector<CornerTriangle> quadraticTriangulate(const std::vector<glm::vec3>& corners);
