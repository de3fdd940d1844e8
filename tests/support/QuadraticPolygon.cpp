// The former ear clipper, kept as the reference and the baseline.

#include "QuadraticPolygon.h"

#include <cmath>

namespace {

// Twice the signed area of abc, scaled by the length of n: positive when the corners turn
// counter-clockwise seen from the tip of n. With n = (0,0,1), a the origin, b = (1,0,0) and c =
// (0,1,0) it is 1; swapping b and c gives -1.
double orientation(const glm::dvec3& n, const glm::dvec3& a, const glm::dvec3& b, const glm::dvec3& c) {
    return glm::dot(n, glm::cross(b - a, c - a));
}

struct QuadraticClipper {
    glm::dvec3 normal{0.0};
    std::vector<glm::dvec3> points;
    std::vector<std::uint32_t> remaining;

    // Positions wrap round the ring: with five corners left, position 6 is entry 1.
    std::uint32_t remainingAt(std::size_t i) const { return remaining[i % remaining.size()]; }

    double turn(std::size_t at) const {
        return orientation(normal, points[remainingAt(at)], points[remainingAt(at + 1)], points[remainingAt(at + 2)]);
    }

    // True when the middle corner b repeats a neighbour or the outline doubles back at it. For
    // (0,0), (2,0), (1,0) the turn is 0 and the dot product -2; a straight run onwards has a
    // positive one and is not degenerate.
    bool isDegenerate(std::size_t at) const {
        const glm::dvec3 &a = points[remainingAt(at)], &b = points[remainingAt(at + 1)], &c = points[remainingAt(at + 2)];
        return b == a || b == c || (turn(at) == 0.0 && glm::dot(b - a, c - b) < 0.0);
    }

    bool isEar(std::size_t at) const {
        if (!(turn(at) > 0.0)) return false;
        const glm::dvec3 &a = points[remainingAt(at)], &b = points[remainingAt(at + 1)], &c = points[remainingAt(at + 2)];
        for (std::size_t k = 3; k < remaining.size(); ++k) {
            const glm::dvec3& q = points[remainingAt(at + k)];
            // The tests below count the border as inside, so another corner at the same place as
            // a, b or c would otherwise block the ear.
            if (q == a || q == b || q == c) continue;
            if (orientation(normal, a, b, q) >= 0.0 && orientation(normal, b, c, q) >= 0.0 &&
                orientation(normal, c, a, q) >= 0.0)
                return false;
        }
        return true;
    }

    // Returns the position of the triple whose middle corner goes next. Degenerate corners come
    // first, then ears, then straight corners, then any convex one; the final fallback means there
    // is a cut whatever the input, so clipEars always ends.
    std::size_t nextCut(std::size_t from) const {
        const std::size_t m = remaining.size();
        for (std::size_t k = 0; k < m; ++k)
            if (isDegenerate((from + k) % m)) return (from + k) % m;
        for (std::size_t k = 0; k < m; ++k)
            if (isEar((from + k) % m)) return (from + k) % m;
        for (std::size_t k = 0; k < m; ++k)
            if (turn((from + k) % m) == 0.0) return (from + k) % m;
        for (std::size_t k = 0; k < m; ++k)
            if (turn((from + k) % m) > 0.0) return (from + k) % m;
        return from;
    }

    // Needs at least three points. Each cut emits one triangle and removes one corner, so n
    // corners give n - 2 triangles.
    void clipEars(std::vector<CornerTriangle>& out) {
        remaining.resize(points.size());
        for (std::uint32_t i = 0; i < remaining.size(); ++i) remaining[i] = i;
        std::size_t at = 0;
        while (remaining.size() > 3) {
            at = nextCut(at);
            out.push_back({remainingAt(at), remainingAt(at + 1), remainingAt(at + 2)});
            // The triangle is stored first, because erasing its middle corner shifts the positions
            // after it.
            remaining.erase(remaining.begin() + std::ptrdiff_t((at + 1) % remaining.size()));
            // With five corners and at = 4, entry 0 is erased, four remain and at becomes 0.
            if (at >= remaining.size()) at -= remaining.size();
        }
        out.push_back({remaining[0], remaining[1], remaining[2]});
    }
};

} // namespace

std::vector<CornerTriangle> quadraticTriangulate(const std::vector<glm::vec3>& corners) {
    std::vector<CornerTriangle> out;
    const std::size_t n = corners.size();
    if (n < 5) {
        // Triangles and quads never reached the clipper.
        PolygonTriangulator().triangulate(corners, out);
        return out;
    }
    QuadraticClipper clipper;
    for (const glm::vec3& c : corners) clipper.points.emplace_back(c);
    // Sums the cross products of a fan from corner 0. Reflex parts subtract, so the sum points to
    // the side from which the outline runs counter-clockwise.
    for (std::size_t i = 1; i + 1 < n; ++i)
        clipper.normal += glm::cross(clipper.points[i] - clipper.points[0], clipper.points[i + 1] - clipper.points[0]);
    const glm::dvec3& m = clipper.normal;
    // Without a usable normal no turn can be judged, so a plain fan is returned. The negated
    // comparison also catches NaN.
    if (!(glm::length(m) > 0.0) || !std::isfinite(m.x) || !std::isfinite(m.y) || !std::isfinite(m.z)) {
        for (std::uint32_t i = 1; i + 1 < n; ++i) out.push_back({0, i, i + 1});
        return out;
    }
    clipper.clipEars(out);
    return out;
}
