// The pattern of the extra lights of `--lights N` over a scene's surface,
// their drift, and their hand-over to the pool.

#include "LightScatter.h"

#include "Lights.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace {

// The lighting pass's falloff (shaders/lighting.frag) keeps a light bright
// out to about a fifth of its radius. So a light about a tenth of its radius
// above the surface brightens a pool some 0.15 radii wide around its foot,
// and a few hundred of them cover a scene.
constexpr float shortestRadius = 0.3f; // of the scale
constexpr float longestRadius = 0.55f;
constexpr float lowestHeight = 0.08f;  // of the radius
constexpr float highestHeight = 0.13f;

// A spot's cone is wide enough for a pool about as large as a point
// light's, with the hard edge that tells it apart.
constexpr float narrowestCone = 80.0f; // full angle, degrees
constexpr float widestCone = 120.0f;

// The drift loops about once every four to eight seconds, about as far from
// the anchor as the light is above it: the pools wander over the surface,
// and the light stays clear of folds the loop could otherwise reach into.
constexpr float smallestLoop = 0.6f; // of the height
constexpr float largestLoop = 1.2f;
constexpr float slowestRate = 0.8f;  // radians per second
constexpr float fastestRate = 1.6f;

const float twoPi = 6.28318530718f;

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

glm::vec3 fullySaturatedHue(float hue) {
    const float h = hue * 6.0f;
    return glm::clamp(glm::abs(glm::mod(h + glm::vec3(0.0f, 4.0f, 2.0f), 6.0f) - 3.0f) - 1.0f, 0.0f, 1.0f);
}

bool finite(const glm::vec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

double area(const SurfaceTriangle& t) {
    const glm::dvec3 a(t.corners[0]), b(t.corners[1]), c(t.corners[2]);
    const double twice = glm::length(glm::cross(b - a, c - a));
    return std::isfinite(twice) ? 0.5 * twice : 0.0;
}

// A unit vector from two draws, evenly over the sphere.
glm::vec3 anyDirection(float u, float v) {
    const float z = 2.0f * u - 1.0f;
    const float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
    return {r * std::cos(twoPi * v), r * std::sin(twoPi * v), z};
}

// Where a light stands over the surface: the point its height is measured
// from, and the way up there.
struct Foot {
    glm::vec3 point;
    glm::vec3 normal;
};

// The triangles' running areas, for picking one by area with a draw.
class SurfacePicker {
public:
    explicit SurfacePicker(const std::vector<SurfaceTriangle>& surface) : surface(surface) {
        double total = 0.0;
        running.reserve(surface.size());
        for (const SurfaceTriangle& triangle : surface)
            running.push_back(total += area(triangle));
        for (std::size_t t = 0; t < surface.size(); ++t)
            if (finite(surface[t].corners[0]) && finite(surface[t].corners[1]) && finite(surface[t].corners[2]))
                finiteCorners.push_back(t);
    }

    // Three draws in [0, 1), for the triangle and the point on it; the way
    // up where the surface gives none.
    Foot pick(float which, float s, float t, const glm::vec3& anyWayUp) const {
        if (running.empty() || !(running.back() > 0.0))
            return cornerOf(which, s, anyWayUp);
        const double target = static_cast<double>(which) * running.back();
        const std::size_t index = std::min<std::size_t>(
            static_cast<std::size_t>(std::upper_bound(running.begin(), running.end(), target) - running.begin()),
            running.size() - 1);
        const SurfaceTriangle& triangle = surface[index];
        // Folded into the triangle, evenly over its area.
        if (s + t > 1.0f) {
            s = 1.0f - s;
            t = 1.0f - t;
        }
        const float r = 1.0f - s - t;
        const glm::vec3 point = r * triangle.corners[0] + s * triangle.corners[1] + t * triangle.corners[2];
        glm::vec3 normal = r * triangle.normals[0] + s * triangle.normals[1] + t * triangle.normals[2];
        if (!(glm::length(normal) > 1e-6f))
            normal = glm::cross(triangle.corners[1] - triangle.corners[0], triangle.corners[2] - triangle.corners[0]);
        if (!(glm::length(normal) > 0.0f) || !finite(normal))
            normal = anyWayUp;
        return {point, glm::normalize(normal)};
    }

private:
    // A surface of no area: a corner of a triangle, or the frame's centre
    // where no corner is finite.
    Foot cornerOf(float which, float corner, const glm::vec3& anyWayUp) const {
        glm::vec3 point = frameCentre;
        if (!finiteCorners.empty()) {
            const std::size_t t = std::min(finiteCorners.size() - 1, static_cast<std::size_t>(which * finiteCorners.size()));
            point = surface[finiteCorners[t]].corners[std::min(2, static_cast<int>(corner * 3.0f))];
        }
        return {point, anyWayUp};
    }

    const std::vector<SurfaceTriangle>& surface;
    std::vector<double> running;
    std::vector<std::size_t> finiteCorners;
};

// Two unit vectors that make a right-handed frame with `normal`.
void tangentsOf(const glm::vec3& normal, glm::vec3& x, glm::vec3& y) {
    const glm::vec3 away = std::abs(normal.x) < 0.9f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0);
    x = glm::normalize(glm::cross(normal, away));
    y = glm::cross(normal, x);
}

} // namespace

float surfaceScale(const std::vector<SurfaceTriangle>& surface) {
    Bounds bounds;
    for (const SurfaceTriangle& triangle : surface)
        for (const glm::vec3& corner : triangle.corners)
            bounds.add(corner);
    const float extent = bounds.largestExtent();
    return extent > 0.0f ? extent : frameSize;
}

std::vector<LightPlacement> scatterLights(unsigned int count, const std::vector<SurfaceTriangle>& surface,
                                          std::uint32_t seed) {
    std::vector<LightPlacement> placements;
    if (count == 0)
        return placements;
    const float scale = surfaceScale(surface);
    const SurfacePicker picker(surface);
    Draw draw(seed);
    placements.reserve(count);
    for (unsigned int i = 0; i < count; ++i) {
        // Every light takes the same number of draws, in the same order, so
        // that the first lights of a pattern do not depend on its length.
        const float which = draw.unit(), s = draw.unit(), t = draw.unit();
        const float u = draw.unit(), v = draw.unit();
        const Foot foot = picker.pick(which, s, t, anyDirection(u, v));
        LightPlacement light;
        light.radius = draw.between(shortestRadius, longestRadius) * scale;
        const float height = draw.between(lowestHeight, highestHeight) * light.radius;
        light.foot = foot.point;
        light.position = foot.point + height * foot.normal;
        light.color = fullySaturatedHue(draw.unit());
        const float cone = draw.between(narrowestCone, widestCone);
        if (i % 3 == 2) {
            light.angle = cone;
            light.rotation = glm::quat(glm::vec3(0.0f, 0.0f, 1.0f), -foot.normal);
        }
        glm::vec3 x, y;
        tangentsOf(foot.normal, x, y);
        const float turn = draw.unit() * twoPi;
        const float along = draw.between(smallestLoop, largestLoop) * height;
        const float across = draw.between(smallestLoop, largestLoop) * height;
        light.driftX = along * (std::cos(turn) * x + std::sin(turn) * y);
        light.driftY = across * (-std::sin(turn) * x + std::cos(turn) * y);
        light.driftPhase = draw.unit() * twoPi;
        const float rate = draw.between(slowestRate, fastestRate);
        light.driftRate = draw.unit() < 0.5f ? -rate : rate;
        placements.push_back(light);
    }
    return placements;
}

float shrinkForCount(unsigned int count) {
    return count <= fullSizeLightCount ? 1.0f : std::sqrt(static_cast<float>(fullSizeLightCount) / count);
}

LightPlacement shrunk(const LightPlacement& placement, float factor) {
    if (factor == 1.0f) // foot + (position - foot) need not round back to position
        return placement;
    LightPlacement light = placement;
    light.radius *= factor;
    light.position = placement.foot + factor * (placement.position - placement.foot);
    light.driftX *= factor;
    light.driftY *= factor;
    return light;
}

glm::vec3 driftedPosition(const LightPlacement& placement, double seconds) {
    // In double, and the phase taken round once, so that hours of drift
    // stay as smooth as the first second.
    const double phase =
        std::fmod(double(placement.driftPhase) + double(placement.driftRate) * seconds, double(twoPi));
    return placement.position + static_cast<float>(std::cos(phase)) * placement.driftX +
           static_cast<float>(std::sin(phase)) * placement.driftY;
}

std::vector<Light*> addLights(const std::vector<LightPlacement>& placements) {
    std::vector<Light*> lights;
    lights.reserve(placements.size());
    for (const LightPlacement& placement : placements) {
        Light& light = Light::getNew();
        light.e_position() = placement.position;
        light.e_color() = placement.color;
        light.e_radius() = placement.radius;
        light.e_angle() = placement.angle;
        light.e_rotation() = placement.rotation;
        lights.push_back(&light);
    }
    return lights;
}
