// The scattering of many lights in front of the default camera (how many,
// always the same, on screen, clear of the kept places) and their addition
// to the pool.

#include "LightScatter.h"

#include "Camera.h"
#include "Framing.h"
#include "Lights.h"

#include "ProcessState.h"
#include "Projection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

constexpr unsigned int fullPool = Light::capacity - 2; // what the program leaves after its two

// The demo's two lights, which the program places before the others.
const std::vector<glm::vec3> demoLights = {{0.3f, 0.1f, 0.5f}, {-0.3f, -0.1f, 0.5f}};

// Where a point lands on an 800 x 600 window seen by the default camera.
glm::vec2 onScreen(const glm::vec3& world) {
    Camera camera = cameraLikeTheDefault();
    return project(world, camera, 800, 600);
}

TEST(LightScatter, GivesTheCountAskedFor) {
    for (unsigned int count : {0u, 1u, 2u, 3u, 7u, 100u, fullPool})
        EXPECT_EQ(scatterLights(count).size(), count);
}

TEST(LightScatter, IsTheSameOnEveryCall) {
    const std::vector<LightPlacement> a = scatterLights(fullPool, demoLights), b = scatterLights(fullPool, demoLights);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].position, b[i].position) << i;
        EXPECT_EQ(a[i].color, b[i].color) << i;
        EXPECT_EQ(a[i].radius, b[i].radius) << i;
    }
}

// Every bulb in the window and in front of anything framed; no two so close
// on screen that the glass of one (at most 27 pixels wide, the layer's near
// side) or the base hanging 27 pixels below it could cover the middle of
// another; and none on the lights kept clear.
TEST(LightScatter, EveryBulbCanBeSeenFromTheStart) {
    for (unsigned int count : {1u, 5u, 40u, fullPool}) {
        const std::vector<LightPlacement> lights = scatterLights(count, demoLights);
        std::vector<glm::vec2> centres;
        for (const LightPlacement& light : lights) {
            EXPECT_LT(light.position.z, frameCentre.z - 0.5f * frameSize) << "in front of the frame's near face";
            EXPECT_GE(light.position.z, 0.4f) << "not so near that its bulb grows large";
            const glm::vec2 p = onScreen(light.position);
            EXPECT_GE(p.x, 15.0f);
            EXPECT_LE(p.x, 785.0f);
            EXPECT_GE(p.y, 30.0f);
            EXPECT_LE(p.y, 585.0f);
            centres.push_back(p);
        }
        const auto apart = [](glm::vec2 a, glm::vec2 b) {
            const glm::vec2 d = glm::abs(a - b);
            return d.x > 16.0f || d.y > 30.0f;
        };
        for (std::size_t i = 0; i < centres.size(); ++i) {
            for (std::size_t j = i + 1; j < centres.size(); ++j)
                EXPECT_TRUE(apart(centres[i], centres[j])) << count << " lights: " << i << " and " << j;
            for (const glm::vec3& kept : demoLights)
                EXPECT_TRUE(apart(centres[i], onScreen(kept))) << count << " lights: " << i << " on a kept light";
        }
    }
}

TEST(LightScatter, KeptClearPlacesMoveTheOthersButNotTheirNumber) {
    const std::vector<LightPlacement> free = scatterLights(fullPool), kept = scatterLights(fullPool, demoLights);
    ASSERT_EQ(kept.size(), free.size());
    EXPECT_NE(kept[0].position, free[0].position) << "the grid grew to make room";
    EXPECT_EQ(scatterLights(10, {{0, 0, -1}, {5, 0, 0.5f}}).front().position, scatterLights(10).front().position)
        << "points behind the camera or outside the view keep nothing clear";
}

TEST(LightScatter, MixesShortPointLightsWithLongerSpotsAimedAtTheScene) {
    const std::vector<LightPlacement> lights = scatterLights(fullPool);
    int spots = 0;
    float shortest = 1e9f, longest = 0.0f;
    for (const LightPlacement& light : lights) {
        shortest = std::min(shortest, light.radius);
        longest = std::max(longest, light.radius);
        const glm::vec3 axis = light.rotation * glm::vec3(0.0f, 0.0f, 1.0f);
        if (light.angle < 360.0f) {
            ++spots;
            EXPECT_GE(light.angle, 30.0f);
            EXPECT_LE(light.angle, 90.0f);
            EXPECT_GE(light.radius, 0.45f * frameSize);
            EXPECT_NEAR(glm::dot(axis, glm::normalize(frameCentre - light.position)), 1.0f, 1e-5f) << "aimed at the centre";
        } else {
            EXPECT_LE(light.radius, 0.4f * frameSize);
        }
        // Saturated: one channel full, one well below.
        EXPECT_FLOAT_EQ(std::max({light.color.r, light.color.g, light.color.b}), 1.0f);
        EXPECT_LE(std::min({light.color.r, light.color.g, light.color.b}), 0.41f);
    }
    EXPECT_EQ(spots, static_cast<int>(fullPool / 3));
    EXPECT_LT(shortest, 0.15f * frameSize);
    EXPECT_GT(longest, 0.7f * frameSize);
}

class AddLights : public ::testing::Test {
protected:
    void SetUp() override { freeAllLights(); }
    void TearDown() override { freeAllLights(); }
};

TEST_F(AddLights, TakesOneLightPerPlacementWithItsSettings) {
    const std::vector<LightPlacement> lights = scatterLights(9);
    addLights(lights);
    ASSERT_EQ(Light::count, 9u);
    for (unsigned int i = 0; i < 9; ++i) {
        Light& light = Light::findByIndex(i);
        EXPECT_EQ(light.c_position(), lights[i].position);
        EXPECT_EQ(light.c_color(), lights[i].color);
        EXPECT_EQ(light.c_radius(), lights[i].radius);
        EXPECT_EQ(light.c_angle(), lights[i].angle);
        EXPECT_EQ(light.c_rotation(), lights[i].rotation);
        EXPECT_TRUE(light.uploadReq);
    }
}

TEST_F(AddLights, LivePositionsAreThoseOfTheLiveLights) {
    addLights(scatterLights(3));
    Light::findByIndex(0).destroy();
    const std::vector<glm::vec3> live = liveLightPositions();
    ASSERT_EQ(live.size(), 2u);
    for (const glm::vec3& position : live)
        EXPECT_TRUE(position == Light::findByIndex(0).c_position() || position == Light::findByIndex(1).c_position());
    EXPECT_TRUE(Light::findByIndex(0).uploadReq) << "left for the next upload";
}

TEST_F(AddLights, ThePoolsLimitStillHolds) {
    addLights(scatterLights(Light::capacity));
    EXPECT_EQ(Light::count, static_cast<unsigned int>(Light::capacity));
    EXPECT_THROW(addLights(scatterLights(1)), std::runtime_error);
}

} // namespace
