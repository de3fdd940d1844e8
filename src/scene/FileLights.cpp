// A model's KHR_lights_punctual lights turned into pool lights and the sun.

#include "FileLights.h"

#include "Lights.h"

#include <glm/gtc/quaternion.hpp>


namespace {

// Walks a file's lights once and turns each into a world light or into a tally of those left out.
// The first directional light overwrites the sun; the others claim pool slots until freeSlots runs
// out. Pool lights go through the model's placement, position and range alike, so they keep their
// place in the scaled scene.
constexpr float degreesPerRadian = 57.2957795f;

// The light's +z axis, the one the pool's cone opens around, turned onto
// the way the file's light shines.
void placePoolLight(const FileLight& file, const Placement& placement) {
    const PoolLightSettings settings = poolSettingsOf(file.light);
    Light& light = Light::getNew();
    light.e_position() = placement.position + placement.scale * file.position;
    light.e_rotation() = glm::quat(glm::vec3(0.0f, 0.0f, 1.0f), file.direction);
    light.e_radius() = settings.radius * placement.scale;
    light.e_color() = settings.colour;
    // outerCone is a half angle in radians and the pool takes the full angle in degrees: 0.5
    // becomes about 57.3.
    light.e_angle() = file.light.type == LightDescription::Type::Spot
                          ? 2.0f * file.light.outerCone * degreesPerRadian
                          : 360.0f;
}

void makeSun(const FileLight& file) {
    Sun::get().e_direction() = -file.direction;
    Sun::get().e_color() = file.light.colour * file.light.intensity;
}

} // namespace

PoolLightSettings poolSettingsOf(const LightDescription& light) {
    const float radius = light.range > 0.0f ? light.range : unlimitedLightRange;
    // 81 / radius² is the quadratic term Light::toData derives (4 * 4.5²), so the factor offsets
    // it; a range of 9 leaves colour times intensity.
    return {radius, light.colour * (81.0f * light.intensity / (radius * radius))};
}

LightsLeftOut takeFileLights(const std::vector<FileLight>& lights, const Placement& placement,
                             unsigned int freeSlots) {
    LightsLeftOut leftOut;
    bool sunTaken = false;
    unsigned int taken = 0;
    for (const FileLight& light : lights) {
        if (light.light.type == LightDescription::Type::Directional) {
            if (sunTaken) {
                ++leftOut.directional;
                continue;
            }
            makeSun(light);
            sunTaken = true;
        } else if (taken < freeSlots) {
            // getNew throws on a full pool, so freeSlots must not exceed the slots really free.
            placePoolLight(light, placement);
            ++taken;
        } else {
            ++leftOut.pastFreeSlots;
        }
    }
    return leftOut;
}
