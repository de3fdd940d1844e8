// The fixed pattern of the extra lights of `--lights N`, and their hand-over
// to the pool.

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
constexpr float farthestGap = 0.1f * frameSize;

// A bulb is half again as tall as it is wide, its base hanging below the
// glass; cells are taller still, so that no base reaches the middle of the
// glass below it.
constexpr float cellHeightOverWidth = 1.7f;

// The view as u, v in [0, 1] across and up, to x / z and y / z.
glm::vec2 viewPoint(float u, float v) { return {(2.0f * u - 1.0f) * viewHalfWidth, (2.0f * v - 1.0f) * viewHalfHeight}; }

struct Grid {
    unsigned int columns = 1, rows = 1;
    std::vector<bool> taken; // row-major; cells kept clear

    bool blocked(unsigned int column, unsigned int row) const { return taken[row * columns + column]; }
    unsigned int freeCells() const { return static_cast<unsigned int>(std::count(taken.begin(), taken.end(), false)); }
};

// Keeps clear the cell a point is seen in and its eight neighbours, whose
// bulbs could otherwise cover it; points outside the view block nothing.
Grid gridOf(unsigned int columns, unsigned int rows, const std::vector<glm::vec3>& keepClear) {
    Grid grid;
    grid.columns = columns;
    grid.rows = rows;
    grid.taken.assign(static_cast<std::size_t>(columns) * rows, false);
    for (const glm::vec3& point : keepClear) {
        if (!(point.z > 0.0f))
            continue;
        const int column = static_cast<int>(std::floor((point.x / point.z / viewHalfWidth + 1.0f) * 0.5f * columns));
        const int row = static_cast<int>(std::floor((point.y / point.z / viewHalfHeight + 1.0f) * 0.5f * rows));
        for (int r = row - 1; r <= row + 1; ++r)
            for (int c = column - 1; c <= column + 1; ++c)
                if (c >= 0 && r >= 0 && c < static_cast<int>(columns) && r < static_cast<int>(rows))
                    grid.taken[static_cast<std::size_t>(r) * columns + static_cast<std::size_t>(c)] = true;
    }
    return grid;
}

// The smallest grid of the cells' shape with `count` free cells.
Grid gridFor(unsigned int count, const std::vector<glm::vec3>& keepClear) {
    for (unsigned int cells = count;; ++cells) {
        const float columnsOverRows = viewHalfWidth / viewHalfHeight * cellHeightOverWidth;
        const unsigned int columns = static_cast<unsigned int>(std::ceil(std::sqrt(cells * columnsOverRows)));
        const Grid grid = gridOf(columns, (cells + columns - 1) / columns, keepClear);
        if (grid.freeCells() >= count)
            return grid;
    }
}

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

std::vector<LightPlacement> scatterLights(unsigned int count, const std::vector<glm::vec3>& keepClear) {
    std::vector<LightPlacement> placements;
    if (count == 0)
        return placements;
    const Grid grid = gridFor(count, keepClear);
    const float nearFace = frameCentre.z - 0.5f * frameSize;

    Draw draw(20260315u);
    placements.reserve(count);
    for (unsigned int cell = 0; placements.size() < count; ++cell) {
        const unsigned int column = cell % grid.columns, row = cell / grid.columns;
        if (grid.blocked(column, row))
            continue;
        const unsigned int i = static_cast<unsigned int>(placements.size());
        LightPlacement light;
        // Jittered within the middle of its cell, so that neighbours stay apart.
        const float u = (static_cast<float>(column) + draw.between(0.35f, 0.65f)) / static_cast<float>(grid.columns);
        const float v = (static_cast<float>(row) + draw.between(0.35f, 0.65f)) / static_cast<float>(grid.rows);
        const float depth = nearFace - draw.between(nearestGap, farthestGap);
        light.position = glm::vec3(viewPoint(u, v), 1.0f) * depth;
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

std::vector<glm::vec3> liveLightPositions() {
    std::vector<glm::vec3> positions;
    // Read without bringing matrices up to date, which would consume the
    // lights' change flags before the first frame: the lights the program
    // places have no parent, so their own position is where they are.
    for (const Light& light : Light::lights)
        if (light.index >= 0)
            positions.push_back(light.c_position());
    return positions;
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

void setExtraLights(unsigned int count, unsigned int kept) {
    // The highest index goes first, so no other light's record moves.
    while (Light::count > kept)
        Light::findByIndex(Light::count - 1).destroy();
    addLights(scatterLights(count, liveLightPositions()));
}
