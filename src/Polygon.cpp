// Cutting OBJ faces into triangles: the quad rule and ear clipping.

#include "Polygon.h"

#include <cmath>

namespace {

// Twice the area of the triangle (a, b, c) seen along `n` (times |n|):
// positive when it turns counter-clockwise about n, 0 when in line. In
// double precision, the differences of single-precision corners are exact,
// so corners that lie in line give exactly 0.
double orientation(const glm::dvec3& n, const glm::dvec3& a, const glm::dvec3& b, const glm::dvec3& c) {
    return glm::dot(n, glm::cross(b - a, c - a));
}

bool isFinite(const glm::dvec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

void fan(std::size_t n, std::vector<CornerTriangle>& out) {
    for (std::uint32_t i = 1; i + 1 < n; ++i) out.push_back({0, i, i + 1});
}

// Twice the area vector of the polygon: the sum over its fan from corner 0,
// which for any outline is the Newell normal. Corner 0 as the origin keeps
// far-off polygons from losing precision.
glm::dvec3 newellNormal(const std::vector<glm::dvec3>& p) {
    glm::dvec3 n(0.0);
    for (std::size_t i = 1; i + 1 < p.size(); ++i) n += glm::cross(p[i] - p[0], p[i + 1] - p[0]);
    return n;
}

// Whether two triangle normals are more than 120 degrees apart. The halves
// of a flat concave quad cut along the diagonal outside it face exactly
// opposite ways; those of a merely twisted quad, as modellers write them,
// stay well within that.
bool facesAway(const glm::vec3& a, const glm::vec3& b) {
    const float d = glm::dot(a, b);
    return d < 0.0f && d * d > 0.25f * glm::dot(a, a) * glm::dot(b, b);
}

} // namespace

void PolygonTriangulator::triangulate(const std::vector<glm::vec3>& corners, std::vector<CornerTriangle>& out) {
    const std::size_t n = corners.size();
    if (n < 3) return;
    if (n == 3) {
        out.push_back({0, 1, 2});
        return;
    }
    if (n == 4) {
        for (const CornerTriangle& t : splitQuad({corners[0], corners[1], corners[2], corners[3]})) out.push_back(t);
        return;
    }
    points.resize(n);
    for (std::size_t i = 0; i < n; ++i) points[i] = glm::dvec3(corners[i]);
    normal = newellNormal(points);
    if (!(glm::length(normal) > 0.0) || !isFinite(normal)) {
        fan(n, out);
        return;
    }
    clipEars(out);
}

std::array<CornerTriangle, 2> PolygonTriangulator::splitQuad(const std::array<glm::vec3, 4>& v) {
    // The parser's own choice, in its own arithmetic, so that files of
    // triangles and quads import as they always have.
    const glm::vec3 e02 = v[2] - v[0], e13 = v[3] - v[1];
    const float squared02 = e02.x * e02.x + e02.y * e02.y + e02.z * e02.z;
    const float squared13 = e13.x * e13.x + e13.y * e13.y + e13.z * e13.z;
    bool along02 = squared02 < squared13;

    // Single precision is plenty for an angle this wide, and keeps quads cheap.
    const auto folds02 = [&] { return facesAway(glm::cross(v[1] - v[0], e02), glm::cross(e02, v[3] - v[0])); };
    const auto folds13 = [&] { return facesAway(glm::cross(v[1] - v[0], v[3] - v[0]), glm::cross(v[2] - v[1], e13)); };
    if (along02 ? folds02() && !folds13() : folds13() && !folds02()) along02 = !along02;

    if (along02) return {CornerTriangle{0, 1, 2}, CornerTriangle{0, 2, 3}};
    return {CornerTriangle{0, 1, 3}, CornerTriangle{1, 2, 3}};
}

void PolygonTriangulator::clipEars(std::vector<CornerTriangle>& out) {
    remaining.resize(points.size());
    for (std::uint32_t i = 0; i < remaining.size(); ++i) remaining[i] = i;
    std::size_t at = 0;
    while (remaining.size() > 3) {
        at = nextCut(at);
        out.push_back({remainingAt(at), remainingAt(at + 1), remainingAt(at + 2)});
        remaining.erase(remaining.begin() + std::ptrdiff_t((at + 1) % remaining.size()));
        if (at >= remaining.size()) at -= remaining.size();
    }
    out.push_back({remaining[0], remaining[1], remaining[2]});
}

// Where to cut next, looking round from `from`: the first degenerate corner,
// else the first ear, else the first flat corner, else the first convex one,
// else `from` itself. Each cut removes a corner, so the clipping always ends.
std::size_t PolygonTriangulator::nextCut(std::size_t from) const {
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

// A corner repeated by a neighbour, or the tip of a spike that goes out and
// comes back along one line. Cutting it costs no area and leaves an outline
// that no longer touches itself there, which the ear test relies on.
bool PolygonTriangulator::isDegenerate(std::size_t at) const {
    const glm::dvec3 &a = points[remainingAt(at)], &b = points[remainingAt(at + 1)], &c = points[remainingAt(at + 2)];
    return b == a || b == c || (turn(at) == 0.0 && glm::dot(b - a, c - b) < 0.0);
}

bool PolygonTriangulator::isEar(std::size_t at) const {
    if (!(turn(at) > 0.0)) return false;
    const glm::dvec3 &a = points[remainingAt(at)], &b = points[remainingAt(at + 1)], &c = points[remainingAt(at + 2)];
    for (std::size_t k = 3; k < remaining.size(); ++k) {
        const glm::dvec3& q = points[remainingAt(at + k)];
        if (q == a || q == b || q == c) continue;
        if (orientation(normal, a, b, q) >= 0.0 && orientation(normal, b, c, q) >= 0.0 &&
            orientation(normal, c, a, q) >= 0.0)
            return false;
    }
    return true;
}

double PolygonTriangulator::turn(std::size_t at) const {
    return orientation(normal, points[remainingAt(at)], points[remainingAt(at + 1)], points[remainingAt(at + 2)]);
}
