// The lights' footprints on the screen, and the per-tile lists the lighting
// shader reads, built from them every frame.

#include "TileLightLists.h"

#include "Bindings.h"
#include "Lights.h"

#include <algorithm>
#include <cmath>

namespace {

// The shader turns a light away when its squared distance, in single
// precision, is not below the squared radius. A fragment it lets through may
// therefore lie a few units in the last place beyond the radius; these
// margins are far wider than that.
constexpr double relativeRadiusSlack = 1e-4;
constexpr double positionSlack = 1e-6; // per unit of distance from the origin

glm::dvec4 row(const glm::mat4& m, int i) { return {m[0][i], m[1][i], m[2][i], m[3][i]}; }

// Whether the whole sphere lies on the negative side of the plane p.xyz . x + p.w = 0.
bool whollyBelow(const glm::dvec4& plane, const glm::dvec3& centre, double radius) {
    return glm::dot(glm::dvec3(plane), centre) + plane.w < -radius * glm::length(glm::dvec3(plane));
}

struct Interval {
    double low, high;
};

// The range of clip.axis / clip.w over the sphere, which must lie wholly in
// front of the eye plane (clip.w > 0): the values k at which the plane
// clip.axis = k clip.w touches the sphere.
Interval ndcRange(const glm::dvec4& axisRow, const glm::dvec4& wRow, const glm::dvec3& centre, double radius) {
    const glm::dvec3 a(axisRow), b(wRow);
    const double A = glm::dot(a, centre) + axisRow.w;
    const double B = glm::dot(b, centre) + wRow.w;
    const double r2 = radius * radius;
    const double alpha = B * B - r2 * glm::dot(b, b);
    const double beta = A * B - r2 * glm::dot(a, b);
    const double gamma = A * A - r2 * glm::dot(a, a);
    const double root = std::sqrt(std::max(beta * beta - alpha * gamma, 0.0));
    return {(beta - root) / alpha, (beta + root) / alpha};
}

// The pixels in [0, size) whose centres may fall in the NDC interval, with
// one pixel to spare on either side.
void pixelSpan(const Interval& ndc, int origin, int extent, int size, int& first, int& last) {
    auto toPixel = [&](double k) {
        const double x = origin + (k + 1.0) * 0.5 * extent;
        return std::clamp(x, -2.0, size + 2.0); // NaN stays NaN: caught below
    };
    const double low = toPixel(ndc.low), high = toPixel(ndc.high);
    if (!(low <= high)) { // NaN: be conservative
        first = 0;
        last = size - 1;
        return;
    }
    first = std::max(static_cast<int>(std::floor(low)) - 1, 0);
    last = std::min(static_cast<int>(std::floor(high)) + 1, size - 1);
}

} // namespace

SphereOnScreen projectSphere(const glm::mat4& viewProjection, const glm::ivec4& viewport, int width, int height,
                             glm::vec3 centre, float radius) {
    const PixelRect none{0, 0, -1, -1};
    const PixelRect all{0, 0, width - 1, height - 1};
    const glm::dvec3 c(centre);
    const glm::dvec4 x = row(viewProjection, 0), y = row(viewProjection, 1), z = row(viewProjection, 2),
                     w = row(viewProjection, 3);
    const double depth = glm::dot(glm::dvec3(w), c) + w.w;
    SphereOnScreen sphere{none, static_cast<float>(depth)};
    if (!(radius > 0.0f)) // the shader's test: 0, below 0 and NaN light nothing
        return sphere;
    const double r = radius * (1.0 + relativeRadiusSlack) + positionSlack * glm::length(c);
    // Fragments lie between the near and far planes, where -w <= z <= w.
    if (whollyBelow(w + z, c, r) || whollyBelow(w - z, c, r))
        return sphere;
    // Across the eye plane the projection wraps round: take every pixel. This
    // is also where a NaN or infinite centre or radius ends up.
    if (!(depth > r * glm::length(glm::dvec3(w)))) {
        sphere.footprint = all;
        return sphere;
    }
    pixelSpan(ndcRange(x, w, c, r), viewport[0], viewport[2], width, sphere.footprint.x0, sphere.footprint.x1);
    pixelSpan(ndcRange(y, w, c, r), viewport[1], viewport[3], height, sphere.footprint.y0, sphere.footprint.y1);
    return sphere;
}

PixelRect sphereFootprint(const glm::mat4& viewProjection, const glm::ivec4& viewport, int width, int height,
                          glm::vec3 centre, float radius) {
    return projectSphere(viewProjection, viewport, width, height, centre, radius).footprint;
}

namespace {

std::size_t listWords(int tilesPerRow, int tileRows, unsigned lights) {
    return TileLightLists::paddedWords(TileLightLists::headerWords +
                                       static_cast<std::size_t>(tilesPerRow) * tileRows * ((lights + 31) / 32));
}

std::size_t driverTexelLimit() {
    GLint texels = 0;
    glGetIntegerv(GL_MAX_TEXTURE_BUFFER_SIZE, &texels);
    return static_cast<std::size_t>(texels);
}

} // namespace

int TileLightLists::fittingTileSize(int width, int height, unsigned lights, std::size_t texelLimit) {
    int side = tileSize;
    while ((width > side || height > side) &&
           listWords((width + side - 1) / side, (height + side - 1) / side, lights) > texelLimit)
        side *= 2;
    return side;
}

TileLightLists::TileLightLists() : TileLightLists(driverTexelLimit()) {}

TileLightLists::TileLightLists(std::size_t texelLimit)
    : texelLimit(std::max(texelLimit, listWords(1, 1, Light::capacity))), buffer(TEXTURE) {
    glGenTextures(1, &texture);
}

TileLightLists::~TileLightLists() { glDeleteTextures(1, &texture); }

void TileLightLists::build(const glm::mat4& viewProjection, const LightData* lights, unsigned count, int width,
                           int height) {
    // The passes draw into the whole target, so the lists bin by the size
    // the lighting shader reads from its textures, not by GL state.
    const glm::ivec4 viewport(0, 0, width, height);
    builtHeight = height;
    const unsigned listed = std::min(count, static_cast<unsigned>(Light::capacity));
    const int side = fittingTileSize(width, height, listed, texelLimit);
    const int tilesPerRow = (width + side - 1) / side;
    const int tileRows = (height + side - 1) / side;
    const int wordsPerTile = static_cast<int>((listed + 31) / 32);

    words.assign(listWords(tilesPerRow, tileRows, listed), 0u);
    words[0] = static_cast<std::uint32_t>(tilesPerRow);
    words[1] = static_cast<std::uint32_t>(wordsPerTile);
    words[2] = static_cast<std::uint32_t>(side);
    screen.resize(listed);
    for (unsigned i = 0; i < listed; ++i) {
        LightOnScreen& light = screen[i];
        light.range = projectSphere(viewProjection, viewport, width, height, lights[i].position, lights[i].attenuation.x);
        // A range sphere smaller than the bulb does not hold it: only such a
        // light's bulb is projected apart.
        light.markers = lights[i].attenuation.x >= Light::bulbReach
                            ? light.range.footprint
                            : sphereFootprint(viewProjection, viewport, width, height, lights[i].position, Light::bulbReach);
        const PixelRect& rect = light.range.footprint;
        if (rect.empty())
            continue;
        const std::uint32_t bit = 1u << (i % 32);
        for (int ty = rect.y0 / side; ty <= rect.y1 / side; ++ty)
            for (int tx = rect.x0 / side; tx <= rect.x1 / side; ++tx)
                words[headerWords + (static_cast<std::size_t>(ty) * tilesPerRow + tx) * wordsPerTile + i / 32] |= bit;
    }
    // A fresh store each frame: the previous frame's draw may still read the old one.
    buffer.load(words.data(), static_cast<int>(words.size() * sizeof(std::uint32_t)), GL_STREAM_DRAW);
}

void TileLightLists::use() const {
    glActiveTexture(GL_TEXTURE0 + binding::tileLists);
    glBindTexture(GL_TEXTURE_BUFFER, texture);
    // Attached at every bind: the buffer's store is new each frame.
    glTexBuffer(GL_TEXTURE_BUFFER, GL_R32UI, buffer.handler);
}
