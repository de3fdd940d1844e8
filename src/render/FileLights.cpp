// A model's KHR_lights_punctual lights turned into pool lights and the sun.

#include "FileLights.h"

namespace {

// Walks the model's lights once, in file order, and sorts them into pool settings, one sun and
// counts of what was left out. A point or spot light goes through poolSettingsOf, in the file's
// own units, and then poolLight, which applies the placement.
constexpr float degreesPerRadian = 57.2957795f;

// The light's +z axis, the one the pool's cone opens around, turned onto
// the way the file's light shines.
LightSetting poolLight(const FileLight& file, const Placement& placement) {
    const PoolLightSettings settings = poolSettingsOf(file.light);
    LightSetting light;
    light.colour = settings.colour;
    light.position = placement.position + placement.scale * file.position;
    // The file's cone is a half angle in radians, the pool's a full one in degrees: pi / 4 becomes
    // 90.
    light.angle = file.light.type == LightDescription::Type::Spot ? 2.0f * file.light.outerCone * degreesPerRadian
                                                                  : 360.0f;
    // The colour keeps the unscaled range: falloff depends on d / r, so a model twice the size is
    // lit as brightly.
    light.radius = settings.radius * placement.scale;
    light.rotation = glm::quat(glm::vec3(0.0f, 0.0f, 1.0f), file.direction);
    return light;
}

} // namespace

PoolLightSettings poolSettingsOf(const LightDescription& light) {
    // Also keeps the division below off zero; without a range, intensity 1 gives a factor of 81 /
    // 256, about 0.32.
    const float radius = light.range > 0.0f ? light.range : unlimitedLightRange;
    return {radius, light.colour * (81.0f * light.intensity / (radius * radius))};
}

PlacedFileLights placeFileLights(const std::vector<FileLight>& lights, const Placement& placement,
                                 unsigned int freeSlots) {
    PlacedFileLights placed;
    for (const FileLight& light : lights) {
        // Tested before the slots, so a full pool does not keep out the sun.
        if (light.light.type == LightDescription::Type::Directional) {
            if (placed.sun)
                ++placed.leftOut.directional;
            else
                placed.sun = SunSetting{-light.direction, light.light.colour * light.light.intensity};
        } else if (placed.pool.size() < freeSlots) {
            placed.pool.push_back(poolLight(light, placement));
        } else {
            ++placed.leftOut.pastFreeSlots;
        }
    }
    return placed;
}
