// A model's own lights as settings for the pool and as the sun: glTF's
// inverse-square falloff matched by the pool's, each light where the placed
// model has it, and the count of those left out.

#include "FileLights.h"
#include "Lights.h"

#include "ProcessState.h"

#include <glm/glm.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Fields not passed here keep LightDescription's defaults, so a test that needs a range, cone,
// colour or intensity sets it on the result.
FileLight fileLight(LightDescription::Type type, glm::vec3 position, glm::vec3 direction = {0, 0, -1}) {
    FileLight light;
    light.light.type = type;
    light.position = position;
    light.direction = direction;
    return light;
}

// The pool's falloff in the lighting shader's words, from the record the
// pool makes of a light of `settings`, times the colour: what glTF's I / d²
// becomes.
float poolLight(const PoolLightSettings& settings, float d) {
    // The pool is shared state: emptying it before and after keeps other tests' lights out of this
    // reading and this light out of theirs.
    emptyLightPool();
    Light& light = Light::getNew();
    light.e_radius() = settings.radius;
    light.e_color() = settings.colour;
    light.recalcMatrices();
    light.toData();
    // A copy, taken before the pool is emptied again; the formula below reads only this.
    const LightData record = Light::data[light.index];
    emptyLightPool();
    const float q = d / record.attenuation.x;
    // The window brings the light to zero at d = attenuation.x and holds it there: at half that
    // distance q is 0.5 and the window 1 - 0.0625 = 0.9375.
    const float window = std::max(0.0f, 1.0f - q * q * q * q);
    return record.color.r * window * window / (1.0f + record.attenuation.y * d + record.attenuation.z * d * d);
}

TEST(FileLightsTest, ThePoolsFalloffFollowsTheInverseSquare) {
    for (float range : {0.0f, 0.5f, 3.0f, 40.0f}) {
        SCOPED_TRACE(range);
        LightDescription description;
        description.intensity = 5.0f;
        description.range = range;
        const PoolLightSettings settings = poolSettingsOf(description);
        // A range of 0 stands for no limit, so the pool's light must get unlimitedLightRange as
        // its radius instead.
        const float radius = range > 0.0f ? range : unlimitedLightRange;
        EXPECT_EQ(settings.radius, radius);
        for (float part : {0.5f, 0.7f, 0.9f}) {
            const float d = part * radius;
            // This q is already the fourth power, unlike poolLight's. Both sides then carry the
            // same squared window, which leaves the pool's polynomial to be compared with d².
            const float q = part * part * part * part;
            const float gltf = description.intensity * (1 - q) * (1 - q) / (d * d);
            EXPECT_NEAR(poolLight(settings, d) / gltf, 1.0f, 0.16f) << "at " << part << " of the range";
        }
        const float quarter = 0.25f * radius;
        // The window is left out here, as at a quarter of the radius it takes off under 1%. The
        // tolerance is wider because the polynomial's constant 1 weighs more at short distances,
        // where 1 / d² climbs steeply.
        EXPECT_LT(std::abs(poolLight(settings, quarter) / (description.intensity / (quarter * quarter)) - 1.0f), 0.42f);
    }
}

TEST(FileLightsTest, StandWhereThePlacedModelHasThemAndTakeOnlyTheFreeSlots) {
    const Placement placement{0.5f, {0, 0, 1}};
    FileLight spot = fileLight(LightDescription::Type::Spot, {2, 0, 0}, {1, 0, 0});
    spot.light.outerCone = 0.25f;
    spot.light.range = 4.0f;
    FileLight sun = fileLight(LightDescription::Type::Directional, {}, glm::normalize(glm::vec3(0, -1, -1)));
    sun.light.colour = {1, 0.5f, 0.25f};
    sun.light.intensity = 2.0f;
    // With two free slots the first point light and the spot fill the pool and the last point
    // light is left over. The directional lights use no slot: the first becomes the sun, the
    // second is counted as left out.
    const PlacedFileLights placed =
        placeFileLights({fileLight(LightDescription::Type::Point, {0, 2, 0}), spot, sun,
                         fileLight(LightDescription::Type::Directional, {}),
                         fileLight(LightDescription::Type::Point, {0, 0, 0})},
                        placement, 2);
    EXPECT_EQ(placed.leftOut.pastFreeSlots, 1u);
    EXPECT_EQ(placed.leftOut.directional, 1u);
    ASSERT_EQ(placed.pool.size(), 2u);

    const LightSetting& point = placed.pool[0];
    // Scaled first, then moved: (0, 2, 0) * 0.5 + (0, 0, 1).
    EXPECT_EQ(point.position, glm::vec3(0, 1, 1));
    EXPECT_EQ(point.radius, 0.5f * unlimitedLightRange) << "the range shrinks with the model";
    EXPECT_EQ(point.angle, 360.0f) << "all around";

    const LightSetting& cone = placed.pool[1];
    EXPECT_EQ(cone.position, glm::vec3(1, 0, 1));
    EXPECT_EQ(cone.radius, 2.0f);
    // The pool's cone points along its own +Z, so the rotation must carry +Z onto the spot's
    // direction; a dot product of 1 means they coincide.
    EXPECT_NEAR(glm::dot(cone.rotation * glm::vec3(0, 0, 1), glm::vec3(1, 0, 0)), 1.0f, 1e-5f) << "the cone's axis";
    EXPECT_NEAR(cone.angle, 2.0f * glm::degrees(0.25f), 1e-3f) << "the outer cone, whole";

    ASSERT_TRUE(placed.sun);
    EXPECT_EQ(placed.sun->direction, -sun.direction) << "towards the light";
    // Intensity is multiplied into the colour: (1, 0.5, 0.25) * 2.
    EXPECT_EQ(placed.sun->colour, glm::vec3(2, 1, 0.5f));
}

// These are the two directions parallel to +Z, where a cross product with it vanishes and gives no
// axis to turn about: one needs a half turn, the other none.
TEST(FileLightsTest, ASpotShiningAlongPlusZIsTurnedTheWholeWay) {
    const PlacedFileLights placed = placeFileLights({fileLight(LightDescription::Type::Spot, {}, {0, 0, -1}),
                                                     fileLight(LightDescription::Type::Spot, {}, {0, 0, 1})},
                                                    Placement{}, 2);
    ASSERT_EQ(placed.pool.size(), 2u);
    EXPECT_NEAR((placed.pool[0].rotation * glm::vec3(0, 0, 1)).z, -1.0f, 1e-5f);
    EXPECT_NEAR((placed.pool[1].rotation * glm::vec3(0, 0, 1)).z, 1.0f, 1e-5f);
}

} // namespace
