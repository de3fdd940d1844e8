// The generated UV sphere's layout, facing and normals, and the wireframe
// segments made from a list of triangles.

#include "Sphere.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <utility>
#include <vector>

namespace {

// The sphere is built as rings of vertices from the top pole down, with one more ring and one more
// vertex per ring than the detail: 17 x 17 = 289 at detail 16. Vertex j of ring i therefore sits
// at i * 17 + j, which is how the checks below reach the poles and the seam.
TEST(SphereTest, BulbSphereLayout) {
    const SphereMesh m = sphereMesh(1.0f, 16);
    ASSERT_EQ(m.positions.size(), 289u);
    ASSERT_EQ(m.normals.size(), 289u);
    ASSERT_EQ(m.indices.size(), 1440u);
    // Exact to the float: the trigonometry is done in double on float angles.
    EXPECT_EQ(m.positions[0], glm::vec3(-4.371139e-8f, 0.0f, 1.0f));
    // Index 17 opens the second ring, one sixteenth of a half turn below the pole: x = sin(pi /
    // 16), z = cos(pi / 16).
    EXPECT_EQ(m.positions[17], glm::vec3(0.19509023f, 0.0f, 0.98078531f));
    // Both pole rings hold 17 separate vertices at practically one point. Their z must be exact,
    // while x and y may keep a trace of rounding from the angle.
    for (int j = 0; j <= 16; ++j) {
        SCOPED_TRACE(j);
        EXPECT_NEAR(glm::length(glm::vec2(m.positions[j])), 0.0f, 1e-7f);
        EXPECT_EQ(m.positions[j].z, 1.0f);
        EXPECT_NEAR(glm::length(glm::vec2(m.positions[16 * 17 + j])), 0.0f, 1e-6f);
        EXPECT_EQ(m.positions[16 * 17 + j].z, -1.0f);
    }
    // A ring's last vertex repeats its first, a full turn later. Only y gets a tolerance, since
    // the sine of a rounded full turn is not quite zero.
    for (int i = 0; i <= 16; ++i) {
        SCOPED_TRACE(i);
        const glm::vec3 first = m.positions[i * 17];
        const glm::vec3 seam = m.positions[i * 17 + 16];
        EXPECT_EQ(seam.x, first.x);
        EXPECT_EQ(seam.z, first.z);
        EXPECT_NEAR(seam.y, first.y, 1e-6f);
    }
    for (unsigned int index : m.indices)
        EXPECT_LT(index, 289u);
}

TEST(SphereTest, EveryTriangleFacesOutward) {
    // Detail 2 has only two sectors: its triangles lie in planes through the
    // centre and have no outside.
    for (int detail : {3, 4, 16, 33}) {
        SCOPED_TRACE(detail);
        const SphereMesh m = sphereMesh(1.5f, detail);
        // Each of the detail x detail cells gives two triangles, except that the cells touching a
        // pole give one: 2 * detail * (detail - 1) triangles, so 36 indices at detail 3.
        ASSERT_EQ(m.indices.size(), static_cast<std::size_t>(6 * detail * (detail - 1)));
        for (std::size_t t = 0; t < m.indices.size(); t += 3) {
            const glm::vec3 a = m.positions[m.indices[t]];
            const glm::vec3 b = m.positions[m.indices[t + 1]];
            const glm::vec3 c = m.positions[m.indices[t + 2]];
            const glm::vec3 n = glm::cross(b - a, c - a);
            // The cross product is twice the triangle's area in length. A sliver near zero would
            // make the sign tested next meaningless, so it is ruled out first.
            ASSERT_GT(glm::length(n), 1e-6f) << "triangle " << t / 3 << " is degenerate";
            // The sphere is centred on the origin, so a triangle's centroid doubles as its outward
            // direction; a positive product means counter-clockwise seen from outside.
            ASSERT_GT(glm::dot(n, (a + b + c) / 3.0f), 0.0f) << "triangle " << t / 3 << " faces inward";
        }
    }
}

TEST(SphereTest, NormalsAreThePositionsOverTheRadius) {
    const SphereMesh m = sphereMesh(2.0f, 4);
    ASSERT_EQ(m.positions.size(), 25u);
    ASSERT_EQ(m.indices.size(), 72u);
    for (std::size_t v = 0; v < m.positions.size(); ++v) {
        SCOPED_TRACE(v);
        EXPECT_NEAR(glm::length(m.normals[v]), 1.0f, 1e-6f);
        // Exact comparison works here because halving a float loses nothing; another radius could
        // differ in the last bit.
        EXPECT_EQ(m.normals[v], m.positions[v] / 2.0f);
    }
}

TEST(SphereTest, DegenerateArguments) {
    // Detail 1 still makes its 2 x 2 vertices, but 6 * 1 * 0 gives no indices.
    const SphereMesh one = sphereMesh(1.0f, 1);
    EXPECT_EQ(one.positions.size(), 4u);
    EXPECT_EQ(one.normals.size(), 4u);
    EXPECT_TRUE(one.indices.empty());

    struct Case {
        const char* name;
        float radius;
        int detail;
    };
    const Case empty[] = {
        {"detail 0", 1.0f, 0},
        {"negative detail", 1.0f, -3},
        {"zero radius", 0.0f, 16},
        {"negative radius", -1.0f, 16},
        {"infinite radius", std::numeric_limits<float>::infinity(), 16},
        {"NaN radius", std::numeric_limits<float>::quiet_NaN(), 16},
    };
    // NaN and infinity need cases of their own: neither is caught by asking whether the radius is
    // at most zero.
    for (const Case& c : empty) {
        SCOPED_TRACE(c.name);
        const SphereMesh m = sphereMesh(c.radius, c.detail);
        EXPECT_TRUE(m.positions.empty());
        EXPECT_TRUE(m.normals.empty());
        EXPECT_TRUE(m.indices.empty());
    }
}

TEST(WireframeTest, EachTriangleGivesItsThreeEdgesAsAPolygonModeWireframeDrawsThem) {
    // Each triangle a, b, c becomes c-a, a-b, b-c, so 0, 1, 2 gives 2-0, 0-1, 1-2. The leftover 7,
    // 8 adds nothing.
    const unsigned int triangles[] = {0, 1, 2, 2, 1, 3, 7, 8}; // a trailing partial triangle
    EXPECT_EQ(wireframeSegments(triangles, 8), (std::vector<unsigned int>{2, 0, 0, 1, 1, 2, 3, 2, 2, 1, 1, 3}));
    EXPECT_TRUE(wireframeSegments(triangles, 2).empty());
}

TEST(WireframeTest, TheBulbSphereKeepsEveryEdgeOfEveryTriangle) {
    const SphereMesh m = sphereMesh(1.0f, 16);
    const std::vector<unsigned int> lines = wireframeSegments(m.indices.data(), m.indices.size());
    ASSERT_EQ(lines.size(), 2 * m.indices.size());
    // Edges shared by two triangles come twice, once each way.
    std::multiset<std::pair<unsigned int, unsigned int>> directed;
    // A multiset keeps repeats, so a segment emitted twice in the same direction fails the count
    // below. With the size check above, that also leaves no room for stray segments.
    for (std::size_t s = 0; s < lines.size(); s += 2)
        directed.insert({lines[s], lines[s + 1]});
    for (std::size_t t = 0; t < m.indices.size(); t += 3)
        for (int e = 0; e < 3; ++e) {
            const unsigned int from = m.indices[t + e], to = m.indices[t + (e + 1) % 3];
            EXPECT_EQ(directed.count({from, to}), 1u) << "edge " << from << "-" << to;
        }
}

} // namespace
