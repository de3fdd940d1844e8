#pragma once
// Cuts an OBJ face of any number of corners into triangles over its own
// corners, for the importer.

#include <glm/glm.hpp>

#include <array>
#include <cstdint>
#include <vector>

// Corner numbers within one polygon, in the polygon's turning order.
using CornerTriangle = std::array<std::uint32_t, 3>;

// Always appends exactly n - 2 triangles for n >= 3 corners (none for
// fewer), each naming its corners in the order they come round the
// polygon, so every triangle keeps the face's winding. Every corner is used.
//
// - A triangle is itself.
// - A quad is split along its shorter diagonal, 0-2 only when strictly
//   shorter (squared, in single precision), unless the two halves would face
//   opposite ways (a concave quad, whose shorter diagonal may run outside)
//   and the other diagonal's halves do not.
// - Five corners or more are ear-clipped in the polygon's own plane (its
//   Newell normal), starting at corner 0 and keeping the place after each
//   cut; a convex polygon thus becomes the fan from corner 0. An ear is a
//   strictly convex corner whose triangle holds no other remaining corner
//   inside or on its edges (corners at the same place as one of its own do
//   not count, so repeated corners never block).
// - Degenerate polygons: a corner that repeats its neighbour, or the tip of
//   a spike that goes out and back along one line, is cut before any ear,
//   as a triangle of no area. When no corner is an ear, a flat corner (in
//   line with its neighbours) is cut, which loses no area either; failing
//   that, a convex corner whatever it holds; failing that, the corner at
//   hand. A polygon without a plane (all corners in line or at one point, a
//   figure eight of no net area, non-finite coordinates) becomes the fan
//   from corner 0.
// - Self-intersecting polygons go through the same steps: n - 2 triangles,
//   which may overlap where the outline crosses itself.
//
// Keeps its working space between calls.
class PolygonTriangulator {
public:
    void triangulate(const std::vector<glm::vec3>& corners, std::vector<CornerTriangle>& out);
    // The quad rule alone, for callers that hold quads in no list.
    static std::array<CornerTriangle, 2> splitQuad(const std::array<glm::vec3, 4>& corners);

private:
    void clipEars(std::vector<CornerTriangle>& out);
    std::size_t nextCut(std::size_t from) const;
    bool isDegenerate(std::size_t at) const;
    bool isEar(std::size_t at) const;
    // The corner turn at remaining[at + 1], seen along the normal.
    double turn(std::size_t at) const;
    std::uint32_t remainingAt(std::size_t i) const { return remaining[i % remaining.size()]; }

    glm::dvec3 normal{0.0};
    std::vector<glm::dvec3> points;
    std::vector<std::uint32_t> remaining;
};
