// A model's own lights in the pool and as the sun: glTF's inverse-square
// falloff matched by the pool's, each light where the placed model has it,
// and the count of those left out.

#include "FileLights.h"
#include "Lights.h"

#include "ProcessState.h"

#include <glm/glm.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

class FileLightsTest : public ::testing::Test {
protected:
    void SetUp() override {
        emptyLightPool();
        resetSun();
    }
    void TearDown() override {
        emptyLightPool();
        resetSun();
    }

    // The light as the lighting pass reads it.
    static const LightData& recordOf(Light& light) {
        light.recalcMatrices();
        light.toData();
        return Light::data[light.index];
    }
};

FileLight fileLight(LightDescription::Type type, glm::vec3 position, glm::vec3 direction = {0, 0, -1}) {
    FileLight light;
    light.light.type = type;
    light.position = position;
    light.direction = direction;
    return light;
}

// The pool's falloff in the lighting shader's words, from the record's
// attenuation, times the colour: what glTF's I / d² becomes.
float poolLight(const LightData& record, float d) {
    const float q = d / record.attenuation.x;
    const float window = std::max(0.0f, 1.0f - q * q * q * q);
    return record.color.r * window * window /
           (1.0f + record.attenuation.y * d + record.attenuation.z * d * d);
}

TEST_F(FileLightsTest, ThePoolsFalloffFollowsTheInverseSquare) {
    for (float range : {0.0f, 0.5f, 3.0f, 40.0f}) {
        SCOPED_TRACE(range);
        LightDescription description;
        description.intensity = 5.0f;
        description.range = range;
        const PoolLightSettings settings = poolSettingsOf(description);
        const float radius = range > 0.0f ? range : unlimitedLightRange;
        EXPECT_EQ(settings.radius, radius);
        Light& light = Light::getNew();
        light.e_radius() = settings.radius;
        light.e_color() = settings.colour;
        const LightData& record = recordOf(light);
        for (float part : {0.5f, 0.7f, 0.9f}) {
            const float d = part * radius;
            const float q = part * part * part * part;
            const float gltf = description.intensity * (1 - q) * (1 - q) / (d * d);
            EXPECT_NEAR(poolLight(record, d) / gltf, 1.0f, 0.16f) << "at " << part << " of the range";
        }
        EXPECT_LT(std::abs(poolLight(record, 0.25f * radius) /
                           (description.intensity / (0.0625f * radius * radius)) - 1.0f), 0.42f);
        light.destroy();
    }
}

TEST_F(FileLightsTest, StandWhereThePlacedModelHasThemAndTakeOnlyTheFreeSlots) {
    const Placement placement{0.5f, {0, 0, 1}};
    FileLight spot = fileLight(LightDescription::Type::Spot, {2, 0, 0}, {1, 0, 0});
    spot.light.outerCone = 0.25f;
    spot.light.range = 4.0f;
    FileLight sun = fileLight(LightDescription::Type::Directional, {}, glm::normalize(glm::vec3(0, -1, -1)));
    sun.light.colour = {1, 0.5f, 0.25f};
    sun.light.intensity = 2.0f;
    const std::vector<FileLight> lights = {fileLight(LightDescription::Type::Point, {0, 2, 0}), spot, sun,
                                           fileLight(LightDescription::Type::Directional, {}),
                                           fileLight(LightDescription::Type::Point, {0, 0, 0})};
    const LightsLeftOut leftOut = takeFileLights(lights, placement, 2);
    EXPECT_EQ(leftOut.pastFreeSlots, 1u);
    EXPECT_EQ(leftOut.directional, 1u);
    ASSERT_EQ(Light::count, 2u);

    const LightData& point = recordOf(Light::findByIndex(0));
    EXPECT_EQ(point.position, glm::vec3(0, 1, 1));
    EXPECT_EQ(point.attenuation.x, 0.5f * unlimitedLightRange) << "the range shrinks with the model";
    EXPECT_GE(point.direction.w, 180.0f) << "all around";

    const LightData& cone = recordOf(Light::findByIndex(1));
    EXPECT_EQ(cone.position, glm::vec3(1, 0, 1));
    EXPECT_EQ(cone.attenuation.x, 2.0f);
    EXPECT_NEAR(glm::dot(glm::vec3(cone.direction), glm::vec3(1, 0, 0)), 1.0f, 1e-5f) << "the cone's axis";
    EXPECT_NEAR(cone.direction.w, glm::degrees(0.25f), 1e-3f) << "the outer cone's half-angle";

    EXPECT_EQ(Sun::get().c_direction(), -sun.direction) << "towards the light";
    EXPECT_EQ(Sun::get().c_color(), glm::vec3(2, 1, 0.5f));
}

TEST_F(FileLightsTest, ASpotShiningAlongPlusZIsTurnedTheWholeWay) {
    takeFileLights({fileLight(LightDescription::Type::Spot, {}, {0, 0, -1}),
                    fileLight(LightDescription::Type::Spot, {}, {0, 0, 1})},
                   Placement{}, 2);
    ASSERT_EQ(Light::count, 2u);
    EXPECT_NEAR(recordOf(Light::findByIndex(0)).direction.z, -1.0f, 1e-5f);
    EXPECT_NEAR(recordOf(Light::findByIndex(1)).direction.z, 1.0f, 1e-5f);
}

} // namespace
