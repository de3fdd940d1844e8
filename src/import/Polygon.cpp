// Cutting OBJ faces into triangles: the quad rule and ear clipping.

#include "Polygon.h"

#include <algorithm>
#include <cmath>
#include <limits>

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
    const auto n = std::uint32_t(points.size());
    groupSpots();
    buildPlane();
    prev.resize(n);
    next.resize(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        prev[i] = i == 0 ? n - 1 : i - 1;
        next[i] = i + 1 == n ? 0 : i + 1;
    }
    first = 0;
    remaining = n;
    turns.resize(n);
    earKnown.assign(n, 0);
    blockedBy.assign(n, none);
    blockedHead.assign(spotCorner.size(), none);
    blockedNext.resize(n);
    blockedPrev.resize(n);
    for (CornerSet* set : {&degenerate, &flatCorners, &convex, &earCandidates}) set->reset(n);
    for (std::uint32_t i = 0; i < n; ++i) classify(i);

    // The place after a cut is the cut corner's predecessor, or its
    // successor where the cut corner was the lowest left.
    std::uint32_t from = 0;
    while (remaining > 3) {
        const std::uint32_t at = nextCut(from);
        const bool wasFirst = at == first;
        from = wasFirst ? next[at] : prev[at];
        cut(at, out);
    }
    out.push_back({first, next[first], next[next[first]]});
}

// Corners at one place are one spot, tested once.
void PolygonTriangulator::groupSpots() {
    const auto n = std::uint32_t(points.size());
    spotCorner.resize(n);
    for (std::uint32_t i = 0; i < n; ++i) spotCorner[i] = i;
    const auto before = [&](std::uint32_t p, std::uint32_t q) {
        const glm::dvec3 &a = points[p], &b = points[q];
        return a.x != b.x ? a.x < b.x : a.y != b.y ? a.y < b.y : a.z < b.z;
    };
    std::sort(spotCorner.begin(), spotCorner.end(), before);
    spotOf.resize(n);
    std::size_t spots = 0;
    for (std::uint32_t k = 0; k < n; ++k) {
        const std::uint32_t i = spotCorner[k];
        if (k == 0 || points[i] != points[spotCorner[spots - 1]]) spotCorner[spots++] = i;
        spotOf[i] = std::uint32_t(spots - 1);
    }
    spotCorner.resize(spots);
    spotLive.assign(spots, 0);
    for (std::uint32_t i = 0; i < n; ++i) ++spotLive[spotOf[i]];
}

// The spots in the plane across the normal, with corner 0 at its origin,
// and how far a rounding error of the turn tests can reach in it: far more
// than the error of a few products of double differences across the polygon.
void PolygonTriangulator::buildPlane() {
    const glm::dvec3 w = glm::normalize(normal);
    const glm::dvec3 helper = std::abs(w.x) < 0.5 ? glm::dvec3(1, 0, 0) : glm::dvec3(0, 1, 0);
    const glm::dvec3 u = glm::normalize(glm::cross(helper, w)), v = glm::cross(w, u);
    const std::size_t spots = spotCorner.size();
    flat.resize(spots);
    double reach = 0.0;
    for (std::size_t s = 0; s < spots; ++s) {
        const glm::dvec3 d = points[spotCorner[s]] - points[0];
        flat[s] = glm::dvec2(glm::dot(d, u), glm::dot(d, v));
        reach = std::max(reach, glm::length(d));
    }
    slack = 1e-12 * 2.0 * reach;
    tree.build(flat);
}

// Where to cut next, looking round from the triangle after `from`: the
// first degenerate corner, else the first ear, else the first flat corner,
// else the first convex one, else that triangle's own. Each cut removes a
// corner, so the clipping always ends.
std::uint32_t PolygonTriangulator::nextCut(std::uint32_t from) {
    const std::uint32_t start = next[from];
    std::uint32_t at = degenerate.firstFrom(start);
    if (at != none) return at;
    while ((at = earCandidates.firstFrom(start)) != none) {
        if (earKnown[at]) return at;
        const std::uint32_t blocker = findBlocker(at);
        if (blocker == none) {
            earKnown[at] = 1;
            return at;
        }
        block(at, blocker);
    }
    if ((at = flatCorners.firstFrom(start)) != none) return at;
    if ((at = convex.firstFrom(start)) != none) return at;
    return start;
}

void PolygonTriangulator::cut(std::uint32_t b, std::vector<CornerTriangle>& out) {
    const std::uint32_t a = prev[b], c = next[b];
    out.push_back({a, b, c});
    next[a] = c;
    prev[c] = a;
    --remaining;
    if (b == first) first = c;
    unblock(b);
    for (CornerSet* set : {&degenerate, &flatCorners, &convex, &earCandidates}) set->erase(b);
    // Once no corner is left at b's spot, what it blocked is worth testing
    // again; a and c are classified afresh.
    const std::uint32_t spot = spotOf[b];
    if (--spotLive[spot] == 0) {
        tree.remove(spot);
        while (blockedHead[spot] != none) {
            const std::uint32_t freed = blockedHead[spot];
            unblock(freed);
            earCandidates.insert(freed);
        }
    }
    classify(a);
    classify(c);
}

void PolygonTriangulator::classify(std::uint32_t i) {
    unblock(i);
    turns[i] = orientation(normal, points[prev[i]], points[i], points[next[i]]);
    earKnown[i] = 0;
    degenerate.assign(i, isDegenerate(i));
    flatCorners.assign(i, turns[i] == 0.0);
    convex.assign(i, turns[i] > 0.0);
    earCandidates.assign(i, turns[i] > 0.0);
}

// A corner repeated by a neighbour, or the tip of a spike that goes out and
// comes back along one line. Cutting it costs no area and leaves an outline
// that no longer touches itself there, which the ear test relies on.
bool PolygonTriangulator::isDegenerate(std::uint32_t i) const {
    const glm::dvec3 &a = points[prev[i]], &b = points[i], &c = points[next[i]];
    return b == a || b == c || (turns[i] == 0.0 && glm::dot(b - a, c - b) < 0.0);
}

// An ear is a strictly convex corner whose triangle holds no other
// remaining corner inside or on its edges; corners at the same place as one
// of its own do not count. The tree skips branches wholly outside one edge
// or outside the triangle's bounds, each widened by more than any rounding
// of the turn tests, so it finds what testing every corner would.
std::uint32_t PolygonTriangulator::findBlocker(std::uint32_t b) const {
    const std::uint32_t a = prev[b], c = next[b];
    const glm::dvec2 corner[3] = {flat[spotOf[a]], flat[spotOf[b]], flat[spotOf[c]]};
    glm::dvec2 inward[3];
    double margin[3], length[3];
    for (int e = 0; e < 3; ++e) {
        const glm::dvec2 along = corner[(e + 1) % 3] - corner[e];
        inward[e] = glm::dvec2(-along.y, along.x);
        length[e] = glm::length(along);
        margin[e] = slack * length[e];
    }
    // Moved out by the slack, the edges meet beyond each corner by the
    // slack over the sine of half its angle, at most twice the slack over
    // the angle's sine: far at the sharp corner of a sliver, and nowhere
    // when the triangle turns the wrong way in the plane.
    const glm::dvec2 ab = corner[1] - corner[0], ac = corner[2] - corner[0];
    const double twiceArea = ab.x * ac.y - ab.y * ac.x;
    const bool bounded = twiceArea > 0.0;
    glm::dvec2 low(0.0), high(0.0);
    for (int v = 0; bounded && v < 3; ++v) {
        const double sine = twiceArea / (length[v] * length[(v + 2) % 3]); // between the edges that meet at v
        const double reach = slack * (1.0 + 2.0 / sine);
        low = v == 0 ? corner[v] - reach : glm::min(low, corner[v] - reach);
        high = v == 0 ? corner[v] + reach : glm::max(high, corner[v] + reach);
    }
    const auto outside = [&](const glm::dvec2& boxLow, const glm::dvec2& boxHigh) {
        if (bounded && (glm::any(glm::lessThan(boxHigh, low)) || glm::any(glm::greaterThan(boxLow, high))))
            return true;
        const glm::dvec2 centre = 0.5 * (boxLow + boxHigh), half = 0.5 * (boxHigh - boxLow);
        for (int e = 0; e < 3; ++e) {
            const double best = glm::dot(inward[e], centre - corner[e]) + std::abs(inward[e].x) * half.x +
                                std::abs(inward[e].y) * half.y;
            if (best < -margin[e]) return true;
        }
        return false;
    };

    struct Span {
        std::size_t node, low, high;
    };
    Span stack[64];
    std::size_t depth = 0;
    stack[depth++] = {0, 0, tree.order.size()};
    while (depth > 0) {
        const Span s = stack[--depth];
        const CornerTree::Node& node = tree.nodes[s.node];
        if (node.live == 0 || outside(node.low, node.high)) continue;
        if (s.high - s.low <= CornerTree::leafSize) {
            // A spot clearly outside in the plane needs no exact test.
            for (std::size_t k = s.low; k < s.high; ++k) {
                if (!tree.present[k] || outside(tree.flatAt[k], tree.flatAt[k])) continue;
                const std::uint32_t spot = tree.order[k];
                if (blocks(spotCorner[spot], a, b, c)) return spot;
            }
            continue;
        }
        const std::size_t mid = s.low + (s.high - s.low) / 2;
        stack[depth++] = {2 * s.node + 1, s.low, mid};
        stack[depth++] = {2 * s.node + 2, mid, s.high};
    }
    return none;
}

// Whether corner q, and with it every corner at its place, lies in the
// triangle (a, b, c) or on its edges without being at one of its corners.
bool PolygonTriangulator::blocks(std::uint32_t q, std::uint32_t a, std::uint32_t b, std::uint32_t c) const {
    const glm::dvec3 &pa = points[a], &pb = points[b], &pc = points[c], &pq = points[q];
    if (pq == pa || pq == pb || pq == pc) return false;
    return orientation(normal, pa, pb, pq) >= 0.0 && orientation(normal, pb, pc, pq) >= 0.0 &&
           orientation(normal, pc, pa, pq) >= 0.0;
}

void PolygonTriangulator::block(std::uint32_t i, std::uint32_t by) {
    earCandidates.erase(i);
    blockedBy[i] = by;
    blockedPrev[i] = none;
    blockedNext[i] = blockedHead[by];
    if (blockedHead[by] != none) blockedPrev[blockedHead[by]] = i;
    blockedHead[by] = i;
}

void PolygonTriangulator::unblock(std::uint32_t i) {
    const std::uint32_t by = blockedBy[i];
    if (by == none) return;
    if (blockedPrev[i] != none) blockedNext[blockedPrev[i]] = blockedNext[i];
    else blockedHead[by] = blockedNext[i];
    if (blockedNext[i] != none) blockedPrev[blockedNext[i]] = blockedPrev[i];
    blockedBy[i] = none;
}

void PolygonTriangulator::CornerSet::reset(std::size_t bound) {
    levels.clear();
    std::size_t words = bound;
    do {
        words = (words + 63) / 64;
        levels.emplace_back(words, 0);
    } while (words > 1);
}

void PolygonTriangulator::CornerSet::insert(std::uint32_t corner) {
    std::uint64_t bit = corner;
    for (std::vector<std::uint64_t>& level : levels) {
        std::uint64_t& word = level[bit / 64];
        const bool wasEmpty = word == 0;
        word |= std::uint64_t(1) << (bit % 64);
        if (!wasEmpty) return;
        bit /= 64;
    }
}

void PolygonTriangulator::CornerSet::erase(std::uint32_t corner) {
    std::uint64_t bit = corner;
    for (std::vector<std::uint64_t>& level : levels) {
        std::uint64_t& word = level[bit / 64];
        word &= ~(std::uint64_t(1) << (bit % 64));
        if (word != 0) return;
        bit /= 64;
    }
}

std::uint32_t PolygonTriangulator::CornerSet::firstFrom(std::uint32_t from) const {
    std::uint64_t found = atOrAfter(0, from);
    if (found == none) found = atOrAfter(0, 0);
    return std::uint32_t(found);
}

// The lowest set bit of the level at or after `bit`, or `none`.
std::uint64_t PolygonTriangulator::CornerSet::atOrAfter(std::size_t level, std::uint64_t bit) const {
    const std::vector<std::uint64_t>& words = levels[level];
    std::uint64_t w = bit / 64;
    if (w >= words.size()) return none;
    const std::uint64_t here = words[w] & (~std::uint64_t(0) << (bit % 64));
    if (here != 0) return w * 64 + std::uint64_t(__builtin_ctzll(here));
    if (level + 1 == levels.size()) return none; // the top level is one word
    w = atOrAfter(level + 1, w + 1);
    if (w == none) return none;
    return w * 64 + std::uint64_t(__builtin_ctzll(words[w]));
}

void PolygonTriangulator::CornerTree::build(const std::vector<glm::dvec2>& flat) {
    const std::size_t n = flat.size();
    order.resize(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = std::uint32_t(i);
    nodes.clear();
    build(flat, 0, 0, n);
    slotOf.resize(n);
    for (std::size_t k = 0; k < n; ++k) slotOf[order[k]] = std::uint32_t(k);
    present.assign(n, 1);
    flatAt.resize(n);
    for (std::size_t k = 0; k < n; ++k) flatAt[k] = flat[order[k]];
}

// Each node splits its range at the middle across its box's longer side.
void PolygonTriangulator::CornerTree::build(const std::vector<glm::dvec2>& flat, std::size_t node, std::size_t low,
                                            std::size_t high) {
    if (node >= nodes.size()) nodes.resize(node + 1);
    Node& box = nodes[node];
    box.low = box.high = flat[order[low]];
    for (std::size_t k = low + 1; k < high; ++k) {
        box.low = glm::min(box.low, flat[order[k]]);
        box.high = glm::max(box.high, flat[order[k]]);
    }
    box.live = std::uint32_t(high - low);
    if (high - low <= leafSize) return;
    const int axis = box.high.x - box.low.x >= box.high.y - box.low.y ? 0 : 1;
    const std::size_t mid = low + (high - low) / 2;
    std::nth_element(order.begin() + std::ptrdiff_t(low), order.begin() + std::ptrdiff_t(mid),
                     order.begin() + std::ptrdiff_t(high),
                     [&](std::uint32_t p, std::uint32_t q) { return flat[p][axis] < flat[q][axis]; });
    build(flat, 2 * node + 1, low, mid);
    build(flat, 2 * node + 2, mid, high);
}

void PolygonTriangulator::CornerTree::remove(std::uint32_t spot) {
    const std::size_t at = slotOf[spot];
    present[at] = 0;
    std::size_t path[64], depth = 0;
    std::size_t node = 0, low = 0, high = order.size();
    for (;;) {
        --nodes[node].live;
        path[depth++] = node;
        if (high - low <= leafSize) break;
        const std::size_t mid = low + (high - low) / 2;
        if (at < mid) {
            node = 2 * node + 1;
            high = mid;
        } else {
            node = 2 * node + 2;
            low = mid;
        }
    }
    if (nodes[node].live > 0) {
        Node& leaf = nodes[node];
        leaf.low = glm::dvec2(std::numeric_limits<double>::infinity());
        leaf.high = -leaf.low;
        for (std::size_t k = low; k < high; ++k) {
            if (!present[k]) continue;
            leaf.low = glm::min(leaf.low, flatAt[k]);
            leaf.high = glm::max(leaf.high, flatAt[k]);
        }
    }
    while (--depth > 0) {
        Node& parent = nodes[path[depth - 1]];
        if (parent.live == 0) continue;
        const Node& left = nodes[2 * path[depth - 1] + 1];
        const Node& right = nodes[2 * path[depth - 1] + 2];
        parent.low = left.live == 0 ? right.low : right.live == 0 ? left.low : glm::min(left.low, right.low);
        parent.high = left.live == 0 ? right.high : right.live == 0 ? left.high : glm::max(left.high, right.high);
    }
}
