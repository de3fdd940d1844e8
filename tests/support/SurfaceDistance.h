#pragma once
// How far a point is from a surface of triangles in world space, for the
// tests that hold lights or drawn positions against the scene's triangles.

#include "Framing.h"

#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

inline bool finiteCorners(const SurfaceTriangle& t) {
    for (const glm::vec3& c : t.corners)
        if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z))
            return false;
    return true;
}

// The point of a triangle nearest to p (Ericson, Real-Time Collision
// Detection, 5.1.5), for any triangle, degenerate ones included.
inline glm::vec3 nearestOn(const SurfaceTriangle& t, const glm::vec3& p) {
    const glm::vec3 a = t.corners[0], b = t.corners[1], c = t.corners[2];
    const glm::vec3 ab = b - a, ac = c - a, ap = p - a;
    const float d1 = glm::dot(ab, ap), d2 = glm::dot(ac, ap);
    if (d1 <= 0 && d2 <= 0)
        return a;
    const glm::vec3 bp = p - b;
    const float d3 = glm::dot(ab, bp), d4 = glm::dot(ac, bp);
    if (d3 >= 0 && d4 <= d3)
        return b;
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0)
        return a + ab * (d1 / (d1 - d3));
    const glm::vec3 cp = p - c;
    const float d5 = glm::dot(ab, cp), d6 = glm::dot(ac, cp);
    if (d6 >= 0 && d5 <= d6)
        return c;
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0)
        return a + ac * (d2 / (d2 - d6));
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
        return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    const float sum = va + vb + vc;
    if (!(sum > 0)) // no area: the nearest of its edges' ends will do
        return glm::distance(p, a) < glm::distance(p, b) ? (glm::distance(p, a) < glm::distance(p, c) ? a : c)
                                                        : (glm::distance(p, b) < glm::distance(p, c) ? b : c);
    return a + ab * (vb / sum) + ac * (vc / sum);
}

// The distance to the nearest triangle whose corners are all finite; +inf
// for none.
inline float distanceToSurface(const std::vector<SurfaceTriangle>& surface, const glm::vec3& p) {
    float nearest = std::numeric_limits<float>::infinity();
    for (const SurfaceTriangle& t : surface)
        if (finiteCorners(t))
            nearest = std::min(nearest, glm::distance(p, nearestOn(t, p)));
    return nearest;
}
