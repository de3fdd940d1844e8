// The starting view of a model: every corner inside the window less the
// margin, one of them on it, at any aspect; floors and walls from their
// face; clip planes around the model whatever its size.

#include "StartView.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr float fov = 60.0f;

// The box's eight corners, each as a triangle of its own: only the corners
// decide the view.
std::vector<SurfaceTriangle> boxTriangles(const glm::vec3& min, const glm::vec3& max) {
    std::vector<SurfaceTriangle> triangles;
    for (int c = 0; c < 8; ++c) {
        const glm::vec3 p(c & 1 ? max.x : min.x, c & 2 ? max.y : min.y, c & 4 ? max.z : min.z);
        triangles.push_back(SurfaceTriangle{{p, p, p}, {}});
    }
    return triangles;
}

Bounds boundsOfBox(const glm::vec3& min, const glm::vec3& max) {
    Bounds b;
    b.add(min);
    b.add(max);
    return b;
}

// The largest of |x| and |y| over the corners in normalised device
// coordinates, each axis relative to its edge, and whether every corner is
// between the clip planes.
struct Projected {
    float largestX = 0, largestY = 0;
    bool betweenPlanes = true;
};

Projected project(const StartView& view, const std::vector<SurfaceTriangle>& triangles, float aspect) {
    const glm::mat4 viewMatrix = glm::mat4_cast(glm::conjugate(view.rotation)) * glm::translate(glm::mat4(1.0f), -view.position);
    const glm::mat4 projection = glm::perspective(glm::radians(fov), aspect, view.nearPlane, view.farPlane);
    Projected out;
    for (const SurfaceTriangle& t : triangles)
        for (const glm::vec3& corner : t.corners) {
            const glm::vec4 clip = projection * viewMatrix * glm::vec4(corner, 1.0f);
            out.largestX = std::max(out.largestX, std::abs(clip.x / clip.w));
            out.largestY = std::max(out.largestY, std::abs(clip.y / clip.w));
            out.betweenPlanes = out.betweenPlanes && std::abs(clip.z / clip.w) < 1.0f;
        }
    return out;
}

struct ViewCase {
    const char* name;
    glm::vec3 min, max;
    glm::vec3 back; // the side the camera stands on, from the centre
    glm::vec3 up;   // the picture's up in the world
};

void PrintTo(const ViewCase& c, std::ostream* os) { *os << c.name; }

class StartViewOfBox : public ::testing::TestWithParam<ViewCase> {};

TEST_P(StartViewOfBox, FitsWithTheMarginOnItsTighterSideAtEveryAspect) {
    const ViewCase& c = GetParam();
    const std::vector<SurfaceTriangle> triangles = boxTriangles(c.min, c.max);
    const Bounds bounds = boundsOfBox(c.min, c.max);
    for (float aspect : {0.5f, 4.0f / 3.0f, 16.0f / 9.0f, 3.0f}) {
        SCOPED_TRACE(aspect);
        const StartView view = startViewOf(triangles, bounds, fov, aspect);
        const glm::vec3 fromCentre = view.position - bounds.centre();
        EXPECT_NEAR(glm::dot(glm::normalize(fromCentre), c.back), 1.0f, 1e-5f) << "on the model's front";
        EXPECT_NEAR(glm::dot(view.rotation * glm::vec3(0, 1, 0), c.up), 1.0f, 1e-5f) << "the picture's up";
        EXPECT_NEAR(glm::dot(view.rotation * glm::vec3(0, 0, -1), -c.back), 1.0f, 1e-5f) << "looking at the centre";
        const Projected p = project(view, triangles, aspect);
        EXPECT_TRUE(p.betweenPlanes);
        EXPECT_LE(std::max(p.largestX, p.largestY), 1.0f - startViewMargin + 1e-4f) << "inside the margin";
        EXPECT_NEAR(std::max(p.largestX, p.largestY), 1.0f - startViewMargin, 1e-4f) << "and on it";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartViewOfBox,
    ::testing::Values(ViewCase{"Cube", {-1, -1, -1}, {1, 1, 1}, {0, 0, 1}, {0, 1, 0}},
                      ViewCase{"TallBottle", {0, 0, 0}, {0.3f, 1, 0.3f}, {0, 0, 1}, {0, 1, 0}},
                      ViewCase{"WideCar", {-2, 0, -1}, {2, 1, 1}, {0, 0, 1}, {0, 1, 0}},
                      ViewCase{"DeepCorridor", {-0.1f, -0.1f, -2}, {0.1f, 0.1f, 2}, {0, 0, 1}, {0, 1, 0}},
                      ViewCase{"FlatPoster", {-1, -1, 0.5f}, {1, 1, 0.5f}, {0, 0, 1}, {0, 1, 0}},
                      ViewCase{"Floor", {-5, 0, -5}, {5, 0, 5}, {0, 1, 0}, {0, 0, -1}},
                      ViewCase{"Wall", {0, -1, -3}, {0, 1, 3}, {1, 0, 0}, {0, 1, 0}}),
    [](const ::testing::TestParamInfo<ViewCase>& info) { return std::string(info.param.name); });

// A millimetre and a kilometre model, unplaced: each whole between its clip
// planes, the planes in the same proportion to the model.
TEST(StartViewTest, ClipPlanesFollowTheModelsSize) {
    for (float size : {0.001f, 1.0f, 1000.0f}) {
        SCOPED_TRACE(size);
        const glm::vec3 min(-size, -0.5f * size, -size), max(size, 0.5f * size, size);
        const std::vector<SurfaceTriangle> triangles = boxTriangles(min, max);
        const StartView view = startViewOf(triangles, boundsOfBox(min, max), fov, 4.0f / 3.0f);
        EXPECT_TRUE(project(view, triangles, 4.0f / 3.0f).betweenPlanes);
        EXPECT_NEAR(view.nearPlane / size, 0.015f, 1e-3f);
        EXPECT_GT(view.farPlane, glm::length(view.position) + 50.0f * size) << "room to fly away";
    }
}

// No corner to fit: a box of frameSize around the centre, or frameCentre.
TEST(StartViewTest, APointOrNothingIsSeenAsABoxOfTheFramesSize) {
    Bounds point;
    point.add({2, 3, 4});
    const StartView atPoint = startViewOf({}, point, fov, 1.0f);
    EXPECT_EQ(atPoint.position.x, 2.0f);
    EXPECT_EQ(atPoint.position.y, 3.0f);
    EXPECT_GT(atPoint.position.z, 4.0f);
    EXPECT_LT(atPoint.nearPlane, atPoint.position.z - 4.0f);
    const StartView ofNothing = startViewOf({}, Bounds{}, fov, 1.0f);
    EXPECT_EQ(ofNothing.position.x, frameCentre.x);
    EXPECT_GT(ofNothing.position.z, frameCentre.z);
}

} // namespace
