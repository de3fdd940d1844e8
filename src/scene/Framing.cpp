// Bounds of points, and the placement that frames them one unit in front of
// the default camera.

#include "Framing.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>

namespace {

// Measures a model, derives the uniform scale and shift that frame it, and applies them to its box
// and triangles. Points become a Bounds through boundsOf, frameToFit turns that into a Placement,
// and placedGeometry moves the triangles with it. Every box is built through Bounds::add, which
// uses this test to drop non-finite points; triangles with such corners are dropped from the box
// only, not from the lists.
bool finite(const glm::vec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

} // namespace

void Bounds::add(const glm::vec3& point) {
    if (!finite(point))
        return;
    // The first point replaces the zeros the box starts with; merging with them would stretch the
    // box to the origin.
    min = empty ? point : glm::min(min, point);
    max = empty ? point : glm::max(max, point);
    empty = false;
}

float Bounds::largestExtent() const {
    if (empty)
        return 0.0f;
    // In double: the extent of points near both ends of the float range
    // overflows a float.
    double largest = 0.0;
    for (int axis = 0; axis < 3; ++axis)
        largest = std::max(largest, double(max[axis]) - double(min[axis]));
    // Capped so that the narrowing stays finite: x from -3e38 to 3e38 spans 6e38 and comes back as
    // the largest float, about 3.4e38.
    return static_cast<float>(std::min(largest, double(std::numeric_limits<float>::max())));
}

Bounds boundsOf(const std::vector<glm::vec3>& points) {
    Bounds bounds;
    for (const glm::vec3& point : points)
        bounds.add(point);
    return bounds;
}

Placement frameToFit(const Bounds& model) {
    Placement placement;
    if (model.empty) {
        placement.position = frameCentre;
        return placement;
    }
    const float extent = model.largestExtent();
    if (extent > 0.0f)
        placement.scale = frameSize / extent;
    // The centre in double, for the same reason as the extent.
    const glm::dvec3 centre = (glm::dvec3(model.min) + glm::dvec3(model.max)) * 0.5;
    // Solves position + scale * centre = frameCentre. With x from 2 to 6 as the largest extent,
    // the scale is 0.25, the centre 4 and position.x -1, so the ends land at -0.5 and 0.5.
    placement.position = glm::vec3(glm::dvec3(frameCentre) - double(placement.scale) * centre);
    return placement;
}

Bounds placed(const Bounds& model, const Placement& placement) {
    Bounds result;
    if (model.empty)
        return result;
    // Two opposite corners are enough because nothing rotates. A negative scale swaps them, and
    // add sorts min and max again.
    result.add(placement.position + placement.scale * model.min);
    result.add(placement.position + placement.scale * model.max);
    return result;
}

std::vector<SurfaceTriangle> meshTriangles(const std::vector<glm::vec3>& positions,
                                           const std::vector<glm::vec3>& normals,
                                           const std::vector<std::uint32_t>& indices) {
    std::vector<SurfaceTriangle> triangles;
    appendMeshTriangles(positions, normals, indices, triangles);
    return triangles;
}

void appendMeshTriangles(const std::vector<glm::vec3>& positions, const std::vector<glm::vec3>& normals,
                         const std::vector<std::uint32_t>& indices, std::vector<SurfaceTriangle>& triangles) {
    const std::size_t first = triangles.size();
    // The division drops one or two leftover indices: 8 indices make 2 triangles.
    triangles.resize(first + indices.size() / 3);
    for (std::size_t t = first; t < triangles.size(); ++t)
        for (int k = 0; k < 3; ++k) {
            // Counted from `first`, since the indices start at 0 whatever the list already held.
            // The vertex number is not range-checked, so it must be valid in both arrays.
            const std::uint32_t vertex = indices[3 * (t - first) + static_cast<std::size_t>(k)];
            triangles[t].corners[k] = positions[vertex];
            triangles[t].normals[k] = normals[vertex];
        }
}

Bounds boundsOf(const std::vector<SurfaceTriangle>& triangles) {
    Bounds bounds;
    for (const SurfaceTriangle& triangle : triangles)
        for (const glm::vec3& corner : triangle.corners)
            bounds.add(corner);
    return bounds;
}

PlacedGeometry placedGeometry(std::vector<SurfaceTriangle> triangles, const Bounds& unplaced,
                              const Placement& placement) {
    const Bounds bounds = placed(unplaced, placement);
    // Only the sign of the scale reaches the normals, so their length is kept and no renormalising
    // is needed.
    const float normalSign = placement.scale < 0.0f ? -1.0f : 1.0f;
    for (SurfaceTriangle& triangle : triangles)
        for (int k = 0; k < 3; ++k) {
            triangle.corners[k] = placement.position + placement.scale * triangle.corners[k];
            triangle.normals[k] = normalSign * triangle.normals[k];
        }
    return {bounds, std::move(triangles)};
}
