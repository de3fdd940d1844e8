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
// Each cut tests again only the corners beside it, and an ear's test asks a
// tree of the corners' places left for those near its triangle: the triangles are
// those of testing every remaining corner at every cut, but a convex or
// star outline of n corners costs about n log n. Keeps its working space
// between calls.
class PolygonTriangulator {
public:
    void triangulate(const std::vector<glm::vec3>& corners, std::vector<CornerTriangle>& out);
    // The quad rule alone, for callers that hold quads in no list.
    static std::array<CornerTriangle, 2> splitQuad(const std::array<glm::vec3, 4>& corners);

private:
    static constexpr std::uint32_t none = ~std::uint32_t(0);

    // Corner numbers below a bound, a bit each, with a bit above for every
    // word that holds any: finding the next member skips empty runs.
    class CornerSet {
    public:
        void reset(std::size_t bound); // empty
        void insert(std::uint32_t corner);
        void erase(std::uint32_t corner);
        void assign(std::uint32_t corner, bool member) { member ? insert(corner) : erase(corner); }
        // The first member at or after `from` in turning order, round past
        // the last corner to the first; `none` when empty.
        std::uint32_t firstFrom(std::uint32_t from) const;

    private:
        std::uint64_t atOrAfter(std::size_t level, std::uint64_t bit) const;
        std::vector<std::vector<std::uint64_t>> levels;
    };

    // The spots, seen along the normal, in a balanced tree of boxes: node k
    // holds a range of `order`, its children 2k + 1 and 2k + 2 the halves.
    // A spot leaves the tree when its last corner is cut; the boxes on its
    // path shrink to the spots left, and `live` counts those, so emptied
    // branches are skipped.
    struct CornerTree {
        struct Node {
            glm::dvec2 low, high;
            std::uint32_t live;
        };
        static constexpr std::size_t leafSize = 8;
        std::vector<Node> nodes;
        std::vector<std::uint32_t> order, slotOf; // slotOf[spot]: its index in order
        // By index in order, so that a leaf reads its spots in a row.
        std::vector<char> present;
        std::vector<glm::dvec2> flatAt;
        void build(const std::vector<glm::dvec2>& flat);
        void remove(std::uint32_t spot);

    private:
        void build(const std::vector<glm::dvec2>& flat, std::size_t node, std::size_t low, std::size_t high);
    };

    void clipEars(std::vector<CornerTriangle>& out);
    void groupSpots();
    void buildPlane();
    // Corners are named by their number; the triangle "at" a corner is the
    // one it makes with its remaining neighbours.
    std::uint32_t nextCut(std::uint32_t from);
    void cut(std::uint32_t corner, std::vector<CornerTriangle>& out);
    void classify(std::uint32_t corner);
    bool isDegenerate(std::uint32_t corner) const;
    // The spot of a remaining corner inside the triangle at `corner`, or `none`.
    std::uint32_t findBlocker(std::uint32_t corner) const;
    bool blocks(std::uint32_t q, std::uint32_t a, std::uint32_t b, std::uint32_t c) const;
    // Ear tests stay true until a neighbour is cut; the spot that blocks
    // one is remembered, and the test is made again only once its last
    // corner is cut.
    void block(std::uint32_t corner, std::uint32_t bySpot);
    void unblock(std::uint32_t corner);

    glm::dvec3 normal{0.0};
    std::vector<glm::dvec3> points;
    // Corners at the same place share a spot: spotOf[corner], one corner
    // there, how many there are not yet cut.
    std::vector<std::uint32_t> spotOf, spotCorner, spotLive;
    std::vector<glm::dvec2> flat;   // spots in the plane across the normal
    double slack = 0.0;             // rounding allowed for in that plane, as a distance
    std::vector<std::uint32_t> prev, next;
    std::uint32_t first = 0, remaining = 0; // the lowest corner not cut; how many are left
    std::vector<double> turns;              // turns[i]: the turn at corner i, seen along the normal
    std::vector<char> earKnown;
    // Corners blocked by one spot, in a list through blockedNext/Prev.
    std::vector<std::uint32_t> blockedBy, blockedHead, blockedNext, blockedPrev;
    CornerSet degenerate, flatCorners, convex, earCandidates; // earCandidates: convex and not blocked
    CornerTree tree;
};
