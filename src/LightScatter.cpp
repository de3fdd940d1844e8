#include "LightScatter.h"

#include "Framing.h"
#include "Lights.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

namespace {

// The default camera's view: 60 degrees high, 4 : 3. The outer tenth is
// left free, so that bulbs at the edge are whole.
const float viewHalfHeight = std::tan(glm::radians(30.0f)) * 0.9f;
const float viewHalfWidth = viewHalfHeight * 4.0f / 3.0f;

// The layer the lights sit in, as distances in front of the frame's near face.
constexpr float nearestGap = 0.03f * frameSize;
constexpr float farthestGap = 0.15f * frameSize;

// mt19937's output is fixed by the standard, the library's distributions are
// not; this keeps the pattern the same with every standard library.
class Draw {
public:
    explicit Draw(std::uint32_t seed) : engine(seed) {}
    float unit() { return static_cast<float>(engine() >> 8) * (1.0f / 16777216.0f); } // [0, 1)
    float between(float lo, float hi) { return lo + (hi - lo) * unit(); }

private:
    std::mt19937 engine;
};

glm::vec3 saturatedHue(Draw& draw) {
    const float hue = draw.unit() * 6.0f;
    const float saturation = draw.between(0.6f, 1.0f);
    const glm::vec3 pure = glm::clamp(glm::abs(glm::mod(hue + glm::vec3(0.0f, 4.0f, 2.0f), 6.0f) - 3.0f) - 1.0f, 0.0f, 1.0f);
    return glm::mix(glm::vec3(1.0f), pure, saturation);
}

} // namespace

std::vector<LightPlacement> scatterLights(unsigned int count) {
    std::vector<LightPlacement> placements;
    if (count == 0)
        return placements;
    const unsigned int columns = static_cast<unsigned int>(std::ceil(std::sqrt(count * viewHalfWidth / viewHalfHeight)));
    const unsigned int rows = (count + columns - 1) / columns;
    const float nearFace = frameCentre.z - 0.5f * frameSize;

    Draw draw(20260315u);
    placements.reserve(count);
    for (unsigned int i = 0; i < count; ++i) {
        LightPlacement light;
        // Jittered within the middle of its cell: neighbours stay apart.
        const float u = (static_cast<float>(i % columns) + draw.between(0.3f, 0.7f)) / static_cast<float>(columns);
        const float v = (static_cast<float>(i / columns) + draw.between(0.3f, 0.7f)) / static_cast<float>(rows);
        const float depth = nearFace - draw.between(nearestGap, farthestGap);
        light.position = glm::vec3((2.0f * u - 1.0f) * viewHalfWidth, (2.0f * v - 1.0f) * viewHalfHeight, 1.0f) * depth;
        light.color = saturatedHue(draw);
        if (i % 3 == 2) {
            light.radius = draw.between(0.45f, 0.8f) * frameSize;
            light.angle = draw.between(30.0f, 90.0f);
            light.rotation = glm::quat(glm::vec3(0.0f, 0.0f, 1.0f), glm::normalize(frameCentre - light.position));
        } else {
            light.radius = draw.between(0.08f, 0.4f) * frameSize;
        }
        placements.push_back(light);
    }
    return placements;
}

void addLights(const std::vector<LightPlacement>& placements) {
    for (const LightPlacement& placement : placements) {
        Light& light = Light::getNew();
        light.e_position() = placement.position;
        light.e_color() = placement.color;
        light.e_radius() = placement.radius;
        light.e_angle() = placement.angle;
        light.e_rotation() = placement.rotation;
    }
}
