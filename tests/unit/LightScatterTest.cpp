// The lights of `--lights N` over a model's surface (how near, how far they
// reach, aimed where, which side, by area, the same for a seed), for the
// demo blob and small models of the edge cases; their drift; and their
// hand-over to the pool, the count of extra lights and their motion there.

#include "ExtraLights.h"
#include "LightScatter.h"

#include "Framing.h"
#include "Lights.h"
#include "ObjMesh.h"

#include "ProcessState.h"
#include "SurfaceDistance.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

constexpr unsigned int fullPool = Light::capacity - 2; // what the program leaves after its two

// How high over the surface and how far a light may reach, as the pattern
// promises them, in the model's scale.
constexpr float highest = 0.55f * 0.13f;
constexpr float lowest = 0.3f * 0.08f;

bool finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

SurfaceTriangle triangle(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 normal) {
    SurfaceTriangle t;
    t.corners[0] = a;
    t.corners[1] = b;
    t.corners[2] = c;
    for (glm::vec3& n : t.normals)
        n = normal;
    return t;
}

// How far along `direction` from `origin` the first triangle is hit; +inf
// if none is (Moeller-Trumbore).
float rayHit(const std::vector<SurfaceTriangle>& surface, const glm::vec3& origin, const glm::vec3& direction) {
    float nearest = std::numeric_limits<float>::infinity();
    for (const SurfaceTriangle& t : surface) {
        const glm::vec3 e1 = t.corners[1] - t.corners[0], e2 = t.corners[2] - t.corners[0];
        const glm::vec3 p = glm::cross(direction, e2);
        const float det = glm::dot(e1, p);
        if (std::abs(det) < 1e-12f)
            continue;
        const glm::vec3 s = origin - t.corners[0];
        const float u = glm::dot(s, p) / det;
        const glm::vec3 q = glm::cross(s, e1);
        const float v = glm::dot(direction, q) / det;
        const float along = glm::dot(e2, q) / det;
        const float slack = 1e-4f;
        if (u >= -slack && v >= -slack && u + v <= 1 + slack && along > 0)
            nearest = std::min(nearest, along);
    }
    return nearest;
}

// The demo's blob as the program places it.
std::vector<SurfaceTriangle> demoBlob() {
    const ObjMesh mesh = parseOBJ(sourcePath("resources/models/blob.obj").c_str(), sourcePath("resources/models/").c_str());
    std::vector<SurfaceTriangle> triangles = meshTriangles(mesh.positions, mesh.normals, mesh.indices);
    const Bounds bounds = boundsOf(triangles);
    return placedGeometry(std::move(triangles), bounds, Placement{0.01f, glm::vec3(0, 0, 1)}).triangles;
}

// A 4 x 4 grid of squares in the plane z = 1, two units wide, facing +z.
std::vector<SurfaceTriangle> flatGrid() {
    std::vector<SurfaceTriangle> surface;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            const glm::vec3 o(-1.0f + 0.5f * i, -1.0f + 0.5f * j, 1.0f);
            const glm::vec3 x(0.5f, 0, 0), y(0, 0.5f, 0), up(0, 0, 1);
            surface.push_back(triangle(o, o + x, o + x + y, up));
            surface.push_back(triangle(o, o + x + y, o + y, up));
        }
    return surface;
}

std::vector<SurfaceTriangle> oneTriangle() { return {triangle({0, 0, 2}, {0.4f, 0, 2}, {0, 0.3f, 2.1f}, {0, -0.316f, 0.949f})}; }

// Two real triangles among triangles of no area: a repeated corner, three
// corners in line, one point, and one with an infinite corner.
std::vector<SurfaceTriangle> withDegenerateTriangles() {
    const float inf = std::numeric_limits<float>::infinity();
    const glm::vec3 up(0, 1, 0);
    return {triangle({0, 0, 0}, {0, 0, 0}, {1, 0, 0}, up),
            triangle({0, 0, 0}, {1, 0, 1}, {1, 0, 0}, up),
            triangle({0, 0, 0}, {1, 0, 0}, {2, 0, 0}, glm::vec3(0)),
            triangle({5, 5, 5}, {5, 5, 5}, {5, 5, 5}, glm::vec3(0)),
            triangle({0, 0, 1}, {0, 0, 0}, {1, 0, 1}, up),
            triangle({0, 0, 0}, {inf, 0, 0}, {0, 0, 1}, up)};
}

// Nothing but triangles of no area: the lights still come, around corners.
std::vector<SurfaceTriangle> onlyDegenerateTriangles() {
    return {triangle({0, 0, 1}, {0, 0, 1}, {0.5f, 0, 1}, glm::vec3(0)), triangle({0, 0, 1}, {0.5f, 0, 1}, {1, 0, 1}, glm::vec3(0))};
}

struct SurfaceCase {
    const char* name;
    std::function<std::vector<SurfaceTriangle>()> surface;
    // The side every light is on, where the surface has one: its normal,
    // and a point of its plane.
    glm::vec3 side{0.0f};
    glm::vec3 onPlane{0.0f};
    bool hasArea = true;
};

void PrintTo(const SurfaceCase& c, std::ostream* os) { *os << c.name; }

class Scatter : public ::testing::TestWithParam<SurfaceCase> {};

TEST_P(Scatter, LightsHoverNearTheSurfaceAndReachIt) {
    const std::vector<SurfaceTriangle> surface = GetParam().surface();
    const float scale = surfaceScale(surface);
    const std::vector<LightPlacement> lights = scatterLights(fullPool, surface);
    ASSERT_EQ(lights.size(), fullPool);
    for (std::size_t i = 0; i < lights.size(); ++i) {
        const LightPlacement& light = lights[i];
        ASSERT_TRUE(finite(light.position) && finite(light.driftX) && finite(light.driftY)) << i;
        const float distance = distanceToSurface(surface, light.position);
        EXPECT_LE(distance, highest * scale * 1.001f) << "light " << i;
        if (GetParam().hasArea) {
            EXPECT_GE(distance, lowest * scale * 0.999f) << "light " << i << " lies on the surface";
        }
        EXPECT_GE(light.radius, 5.0f * distance) << "light " << i << " reaches the surface with a pool";
        EXPECT_LE(light.radius, 0.55f * scale * 1.001f) << "light " << i;
        if (GetParam().side != glm::vec3(0.0f)) {
            EXPECT_GT(glm::dot(light.position - GetParam().onPlane, GetParam().side), 0.0f) << "light " << i << " is on the lit side";
        }
    }
}

// Every third light is a spot whose axis meets the surface within its own
// reach, the others light every way.
TEST_P(Scatter, SpotsAreAimedAtTheSurface) {
    const std::vector<SurfaceTriangle> surface = GetParam().surface();
    const std::vector<LightPlacement> lights = scatterLights(fullPool, surface);
    for (std::size_t i = 0; i < lights.size(); ++i) {
        const LightPlacement& light = lights[i];
        if (i % 3 != 2) {
            EXPECT_EQ(light.angle, 360.0f) << i;
            continue;
        }
        EXPECT_GE(light.angle, 80.0f) << i;
        EXPECT_LE(light.angle, 120.0f) << i;
        const glm::vec3 axis = light.rotation * glm::vec3(0, 0, 1);
        EXPECT_NEAR(glm::length(axis), 1.0f, 1e-5f) << i;
        if (GetParam().hasArea) {
            EXPECT_LE(rayHit(surface, light.position, axis), light.radius * 0.2f) << "spot " << i << " looks away";
        }
        if (GetParam().side != glm::vec3(0.0f)) {
            EXPECT_NEAR(glm::dot(axis, GetParam().side), -1.0f, 1e-4f) << "spot " << i << " looks straight down";
        }
    }
}

// The drift stays in the plane the light hovers over and within its own
// height of the anchor, and comes round to where it started.
TEST_P(Scatter, DriftLoopsCloseToTheAnchor) {
    const std::vector<SurfaceTriangle> surface = GetParam().surface();
    const float scale = surfaceScale(surface);
    const std::vector<LightPlacement> lights = scatterLights(60, surface);
    for (std::size_t i = 0; i < lights.size(); ++i) {
        const LightPlacement& light = lights[i];
        ASSERT_NE(light.driftRate, 0.0f) << i;
        const double period = 2.0 * 3.14159265358979 / std::abs(double(light.driftRate));
        EXPECT_GE(period, 3.0) << i;
        EXPECT_LE(period, 9.0) << i;
        const glm::vec3 start = driftedPosition(light, 0.0);
        EXPECT_LT(glm::distance(driftedPosition(light, period), start), 1e-4f * scale) << i;
        for (double t : {0.3, 1.0, 2.5, 3600.7}) {
            const glm::vec3 p = driftedPosition(light, t);
            EXPECT_LE(glm::distance(p, light.position), 1.2f * highest * scale * 1.001f) << i << " at " << t;
            if (GetParam().side != glm::vec3(0.0f)) {
                EXPECT_NEAR(glm::dot(p - light.position, GetParam().side), 0.0f, 1e-5f * scale) << i << " keeps its height";
            }
        }
        EXPECT_GT(glm::distance(driftedPosition(light, 0.5), start), 0.005f * scale) << i << " moves";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Models, Scatter,
    ::testing::Values(SurfaceCase{"DemoBlob", demoBlob}, SurfaceCase{"Flat", flatGrid, {0, 0, 1}, {0, 0, 1}},
                      SurfaceCase{"SingleTriangle", oneTriangle, glm::normalize(glm::vec3(0, -0.316f, 0.949f)), {0, 0, 2}},
                      SurfaceCase{"WithDegenerateTriangles", withDegenerateTriangles, {0, 1, 0}, {0, 0, 0}},
                      SurfaceCase{"OnlyDegenerateTriangles", onlyDegenerateTriangles, {}, {}, false}),
    [](const ::testing::TestParamInfo<SurfaceCase>& info) { return std::string(info.param.name); });

bool sameLights(const std::vector<LightPlacement>& a, const std::vector<LightPlacement>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(LightPlacement)) == 0);
}

TEST(ScatterSeed, GivesTheSameLightsAndAnotherSeedOthers) {
    const std::vector<SurfaceTriangle> blob = demoBlob();
    EXPECT_TRUE(sameLights(scatterLights(fullPool, blob), scatterLights(fullPool, blob)));
    EXPECT_TRUE(sameLights(scatterLights(40, blob, 7u), scatterLights(40, blob, 7u)));
    const std::vector<LightPlacement> a = scatterLights(40, blob, 7u), b = scatterLights(40, blob, 8u);
    for (std::size_t i = 0; i < a.size(); ++i)
        EXPECT_NE(a[i].position, b[i].position) << i;
}

TEST(ScatterSeed, TheFirstLightsOfALongerPatternAreTheShorterPattern) {
    const std::vector<SurfaceTriangle> blob = demoBlob();
    const std::vector<LightPlacement> all = scatterLights(fullPool, blob);
    for (unsigned int n : {0u, 1u, 2u, 3u, 100u})
        EXPECT_TRUE(sameLights(scatterLights(n, blob), std::vector<LightPlacement>(all.begin(), all.begin() + n))) << n;
    EXPECT_TRUE(scatterLights(0, {}).empty());
    EXPECT_EQ(scatterLights(5, {}).size(), 5u) << "a scene without triangles still gets its lights";
}

// A triangle three times the area of its neighbour gets three in four lights.
TEST(ScatterArea, PicksPointsByArea) {
    const glm::vec3 up(0, 0, 1);
    const std::vector<SurfaceTriangle> surface = {triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, up),
                                                  triangle({2, 0, 0}, {5, 0, 0}, {2, 1, 0}, up)};
    const std::vector<LightPlacement> lights = scatterLights(2000, surface);
    const auto overLarge = std::count_if(lights.begin(), lights.end(), [](const LightPlacement& l) { return l.position.x > 2.0f; });
    EXPECT_NEAR(static_cast<double>(overLarge) / lights.size(), 0.75, 0.04);
}

// The normals decide which side is lit, not the winding.
TEST(ScatterArea, HoversOnTheSideTheNormalsShade) {
    const std::vector<SurfaceTriangle> backwards = {triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1})};
    for (const LightPlacement& light : scatterLights(30, backwards))
        EXPECT_LT(light.position.z, 0.0f);
}

// The same model in any unit gets the same lights, in that unit.
TEST(ScatterArea, ScalesWithTheModel) {
    std::vector<SurfaceTriangle> large = oneTriangle();
    for (glm::vec3& corner : large[0].corners)
        corner *= 1000.0f;
    const std::vector<LightPlacement> small = scatterLights(20, oneTriangle()), big = scatterLights(20, large);
    for (std::size_t i = 0; i < small.size(); ++i) {
        EXPECT_NEAR(big[i].radius, 1000.0f * small[i].radius, 1e-3f * big[i].radius) << i;
        EXPECT_LT(glm::distance(big[i].position, 1000.0f * small[i].position), 1e-3f * big[i].radius) << i;
        EXPECT_LT(glm::distance(big[i].driftX, 1000.0f * small[i].driftX), 1e-3f * big[i].radius) << i;
    }
}

// Saturated hues, spread round the colour wheel.
TEST(ScatterColour, EveryLightIsAFullySaturatedHueAndAllHuesShow) {
    const std::vector<LightPlacement> lights = scatterLights(fullPool, demoBlob());
    bool sector[12] = {};
    for (const LightPlacement& light : lights) {
        const glm::vec3 c = light.color;
        EXPECT_FLOAT_EQ(std::max({c.r, c.g, c.b}), 1.0f);
        EXPECT_FLOAT_EQ(std::min({c.r, c.g, c.b}), 0.0f);
        const float d = 1.0f;
        const float hue = c.r == 1.0f ? std::fmod((c.g - c.b) / d + 6.0f, 6.0f) : c.g == 1.0f ? (c.b - c.r) / d + 2.0f : (c.r - c.g) / d + 4.0f;
        sector[std::min(11, static_cast<int>(hue * 2.0f))] = true;
    }
    EXPECT_EQ(std::count(std::begin(sector), std::end(sector), true), 12);
}

// ---- into the pool, and moving there

// ---- many lights: smaller the more there are

TEST(ScatterAtScale, LightsKeepTheirSizeUpTo298ThenShrinkAsTheRootOfTheirNumber) {
    const struct {
        unsigned int count;
        float factor;
    } cases[] = {{0, 1.0f}, {1, 1.0f}, {298, 1.0f}, {299, std::sqrt(298.0f / 299.0f)}, {1192, 0.5f},
                 {4094, std::sqrt(298.0f / 4094.0f)}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(shrinkForCount(c.count), c.factor) << c.count << " lights";
}

TEST(ScatterAtScale, AShrunkLightKeepsItsFootAndTheShapeOfItsPool) {
    for (const LightPlacement& light : scatterLights(30, demoBlob())) {
        const LightPlacement half = shrunk(light, 0.5f);
        EXPECT_FLOAT_EQ(half.radius, 0.5f * light.radius);
        EXPECT_LT(glm::length(half.position - (light.foot + 0.5f * (light.position - light.foot))), 1e-6f);
        EXPECT_EQ(half.driftX, 0.5f * light.driftX);
        EXPECT_EQ(half.driftY, 0.5f * light.driftY);
        EXPECT_EQ(half.color, light.color);
        EXPECT_EQ(half.rotation, light.rotation);
        EXPECT_EQ(half.driftPhase, light.driftPhase);
        const LightPlacement same = shrunk(light, 1.0f);
        EXPECT_EQ(std::memcmp(&same, &light, sizeof light), 0) << "factor 1 changes no bit";
    }
}

// The mean number of lights that reach a point of the blob's surface (the
// feet of another pattern, picked by area as the lights are) at `count`
// lights of the program's size for that count.
double lightsReachingASurfacePoint(unsigned int count) {
    const std::vector<SurfaceTriangle> blob = demoBlob();
    const std::vector<LightPlacement> points = scatterLights(400, blob, lightSeed + 1);
    const float factor = shrinkForCount(count);
    std::vector<LightPlacement> lights;
    for (const LightPlacement& light : scatterLights(count, blob))
        lights.push_back(shrunk(light, factor));
    long reaching = 0;
    for (const LightPlacement& point : points)
        for (const LightPlacement& light : lights)
            reaching += glm::length(point.foot - light.position) < light.radius;
    return static_cast<double>(reaching) / static_cast<double>(points.size());
}

TEST(ScatterAtScale, AsManyLightsReachASurfacePointAtFourThousandAsAt298) {
    const double at298 = lightsReachingASurfacePoint(298);
    ASSERT_GT(at298, 5.0);
    for (unsigned int count : {1000u, fullPool}) {
        const double ratio = lightsReachingASurfacePoint(count) / at298;
        EXPECT_GT(ratio, 0.7) << count << " lights";
        EXPECT_LT(ratio, 1.4) << count << " lights";
    }
    EXPECT_GT(lightsReachingASurfacePoint(fullPool) / lightsReachingASurfacePoint(100), 1.5)
        << "below 298 the lights keep their size, so fewer reach";
}

class PoolLights : public ::testing::Test {
protected:
    void SetUp() override { freeAllLights(); }
    void TearDown() override { freeAllLights(); }
};

TEST_F(PoolLights, AddLightsTakesOneLightPerPlacementWithItsSettings) {
    const std::vector<LightPlacement> lights = scatterLights(9, flatGrid());
    const std::vector<Light*> taken = addLights(lights);
    ASSERT_EQ(Light::count, 9u);
    ASSERT_EQ(taken.size(), 9u);
    for (unsigned int i = 0; i < 9; ++i) {
        Light& light = Light::findByIndex(i);
        EXPECT_EQ(taken[i], &light);
        EXPECT_EQ(light.c_position(), lights[i].position);
        EXPECT_EQ(light.c_color(), lights[i].color);
        EXPECT_EQ(light.c_radius(), lights[i].radius);
        EXPECT_EQ(light.c_angle(), lights[i].angle);
        EXPECT_EQ(light.c_rotation(), lights[i].rotation);
        EXPECT_TRUE(light.uploadReq);
    }
}

TEST_F(PoolLights, ThePoolsLimitStillHolds) {
    addLights(scatterLights(Light::capacity, flatGrid()));
    EXPECT_EQ(Light::count, static_cast<unsigned int>(Light::capacity));
    EXPECT_THROW(addLights(scatterLights(1, flatGrid())), std::runtime_error);
}

// The count goes up and down by taking and freeing only the difference, the
// highest index first; the lights left keep their slots, indices and
// settings, and the kept lights are never touched.
TEST_F(PoolLights, ExtraLightsTakeAndFreeOnlyTheDifference) {
    Light& kept = Light::getNew();
    kept.e_position() = glm::vec3(0.3f, 0.1f, 0.5f);
    const std::vector<SurfaceTriangle> blob = demoBlob();
    ExtraLights extra(blob, 1);
    ASSERT_EQ(extra.pattern().size(), static_cast<std::size_t>(Light::capacity - 1));
    EXPECT_EQ(Light::count, 1u) << "nothing taken before setCount";

    extra.setCount(5);
    ASSERT_EQ(Light::count, 6u);
    const Light* const third = &Light::findByIndex(3);
    extra.setCount(3);
    EXPECT_EQ(Light::count, 4u);
    EXPECT_EQ(&Light::findByIndex(3), third) << "the lights left keep their slots and indices";
    extra.setCount(Light::capacity + 5);
    EXPECT_EQ(Light::count, static_cast<unsigned int>(Light::capacity)) << "at most the pattern";
    for (unsigned int i = 0; i < 10; ++i)
        EXPECT_EQ(Light::findByIndex(1 + i).c_color(), extra.pattern()[i].color) << i;
    extra.setCount(0);
    EXPECT_EQ(Light::count, 1u);
    EXPECT_EQ(kept.index, 0);
    EXPECT_EQ(kept.c_position(), glm::vec3(0.3f, 0.1f, 0.5f));
}

// The first count above 0 scatters the pattern: the lights taken are
// scatterLights' for the slots past the kept ones, where their drift starts.
TEST_F(PoolLights, ExtraLightsScatterWhenFirstTaken) {
    const std::vector<SurfaceTriangle> blob = demoBlob();
    Light::getNew();
    ExtraLights extra(blob, 1);
    extra.setCount(0);
    EXPECT_EQ(Light::count, 1u);
    extra.setCount(4);
    ASSERT_EQ(Light::count, 5u);
    const std::vector<LightPlacement> expected = scatterLights(Light::capacity - 1, blob);
    for (unsigned int i = 0; i < 4; ++i) {
        const Light& light = Light::findByIndex(1 + i);
        EXPECT_EQ(light.c_color(), expected[i].color) << i;
        EXPECT_EQ(light.c_position(), driftedPosition(expected[i], 0.0)) << i;
    }
}

// Each step moves the extra lights to where their drift has got to in all
// the time so far; a light taken later starts there too, and the kept
// light stays.
TEST_F(PoolLights, ExtraLightsMoveAlongTheirDrift) {
    Light& kept = Light::getNew();
    kept.e_position() = glm::vec3(0.3f, 0.1f, 0.5f);
    const std::vector<SurfaceTriangle> blob = demoBlob();
    ExtraLights extra(blob, 1);
    extra.setCount(3);
    extra.advance(0.25);
    extra.advance(0.5);
    EXPECT_DOUBLE_EQ(extra.elapsed(), 0.75);
    extra.setCount(4);
    for (unsigned int i = 0; i < 4; ++i) {
        const Light& light = Light::findByIndex(1 + i);
        EXPECT_EQ(light.c_position(), driftedPosition(extra.pattern()[i], 0.75)) << i;
        EXPECT_NE(light.c_position(), extra.pattern()[i].position) << i;
    }
    EXPECT_EQ(kept.c_position(), glm::vec3(0.3f, 0.1f, 0.5f));
}

// Past 298 every light takes the size of their number, the ones taken
// before too; back under it they return to their own.
TEST_F(PoolLights, ExtraLightsTakeTheSizeOfTheirNumber) {
    const std::vector<SurfaceTriangle> blob = demoBlob();
    ExtraLights extra(blob, 0);
    extra.setCount(10);
    extra.advance(0.5);
    for (unsigned int count : {1192u, fullPool, 10u}) {
        extra.setCount(count);
        const float factor = shrinkForCount(count);
        for (unsigned int i = 0; i < count; i += count / 10) {
            const LightPlacement sized = shrunk(extra.pattern()[i], factor);
            const Light& light = Light::findByIndex(i);
            EXPECT_EQ(light.c_radius(), sized.radius) << count << " lights, light " << i;
            EXPECT_EQ(light.c_position(), driftedPosition(sized, 0.5)) << count << " lights, light " << i;
        }
    }
}

TEST_F(PoolLights, ExtraLightsWithoutAPatternDoNothing) {
    ExtraLights none;
    none.setCount(10);
    none.advance(1.0);
    EXPECT_EQ(Light::count, 0u);
    EXPECT_EQ(none.elapsed(), 0.0);
}

} // namespace
