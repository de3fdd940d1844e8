// The bulb pass (BulbPass.h) and Light::render, its entry point.

#include "BulbPass.h"

#include "Camera.h"
#include "Lights.h"
#include "RangeSpheres.h"
#include "Scene.h"
#include "Shader.h"
#include "Sphere.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

namespace {

// The bulb's levels of detail, full first (tools/make_assets.py), and the
// least height on screen, in pixels, at which each but the last is drawn.
constexpr int bulbLevels = 3;
const char* const bulbFiles[bulbLevels] = {"../resources/models/bulb.obj", "../resources/models/bulb_medium.obj",
                                           "../resources/models/bulb_far.obj"};
constexpr float levelFromPixels[bulbLevels - 1] = {28.0f, 14.0f};
// From the top of the glass to the foot of the base.
constexpr float bulbHeight = 0.031f;

int bulbLevel(const TileLightLists::LightOnScreen& light, float pixelsPerUnit) {
    // At or behind the eye plane a bulb on screen is as close as it gets.
    if (!(light.range.depth > 0.0f))
        return 0;
    return levelForPixels(bulbHeight * pixelsPerUnit / light.range.depth, levelFromPixels);
}

std::uint32_t packCorner(int x, int y) { return static_cast<std::uint32_t>(x) | static_cast<std::uint32_t>(y) << 16; }

// The instances of one frame, grouped so that each draw takes a contiguous
// run: the bulbs by level, then the spheres by group. Rebuilt every frame
// from the tile lists' projection of the lights and sent as one fresh store,
// which every level's vertex array reads as its per-instance attribute.
class MarkerInstances {
public:
    static constexpr int groups = bulbLevels + maxRangeSphereLevels;
    static constexpr int firstSphereGroup = bulbLevels;

    void gather(const std::vector<TileLightLists::LightOnScreen>& lights, float pixelsPerUnit, bool spheres) {
        const unsigned listed = std::min(static_cast<unsigned>(lights.size()), Light::count);
        groupOf.assign(2 * static_cast<std::size_t>(listed), -1);
        count.fill(0);
        for (unsigned i = 0; i < listed; ++i) {
            const TileLightLists::LightOnScreen& light = lights[i];
            if (light.markers.empty())
                continue;
            groupOf[2 * i] = bulbLevel(light, pixelsPerUnit);
            if (spheres && !light.range.footprint.empty())
                groupOf[2 * i + 1] =
                    firstSphereGroup + rangeSphereLevel(light, Light::data[i].attenuation.x, pixelsPerUnit);
            for (int k = 0; k < 2; ++k)
                if (groupOf[2 * i + k] >= 0)
                    ++count[groupOf[2 * i + k]];
        }
        unsigned next = 0;
        for (int g = 0; g < groups; ++g) {
            first[g] = next;
            next += count[g];
        }
        // One record at least: a buffer without a store cannot be bound.
        records.assign(std::max(next, 1u), MarkerInstance(0u));
        std::array<unsigned, groups> at = first;
        for (unsigned i = 0; i < listed; ++i) {
            const PixelRect& rect = lights[i].range.footprint;
            for (int k = 0; k < 2; ++k)
                if (groupOf[2 * i + k] >= 0)
                    records[at[groupOf[2 * i + k]]++] =
                        MarkerInstance(i, packCorner(rect.x0, rect.y0), packCorner(rect.x1, rect.y1), 0u);
        }
    }

    // Sends the records; leaves the buffer bound to GL_ARRAY_BUFFER.
    void upload() {
        // A fresh store each frame: the previous frame's draws may still read the old one.
        buffer.load(records.data(), static_cast<int>(records.size() * sizeof(MarkerInstance)), GL_STREAM_DRAW);
    }

    std::array<unsigned, groups> first{};
    std::array<unsigned, groups> count{};
    BO buffer{VERTEX};

private:
    std::vector<int> groupOf; // per light, its bulb's group and its sphere's, -1 for none
    std::vector<MarkerInstance> records;
};

// Every level's models, glass first: the glass shows the light's colour, the
// others keep their material's.
void drawBulbs(std::vector<Scene>& levels, ShaderProgram& program, UBO& ubo, const MarkerInstances& instances) {
    const auto lightColourLoc = static_cast<GLint>(program.getUniformLoc("lightColour"));
    for (int level = 0; level < bulbLevels; ++level) {
        std::vector<Model>& models = levels[static_cast<std::size_t>(level)].models;
        for (std::size_t m = 0; m < models.size(); ++m) {
            glUniform1i(lightColourLoc, m == 0 ? GL_TRUE : GL_FALSE);
            models[m].renderInstanceRange(program, ubo, instances.first[level], instances.count[level]);
        }
    }
}

// Every level's models read their instances from `instances`.
std::vector<Scene> loadBulbLevels(BO& instances) {
    std::vector<Scene> levels;
    for (const char* file : bulbFiles) {
        levels.push_back(loadOBJtoScene(file, "../resources/models/", "../resources/textures/"));
        for (Model& model : levels.back().models) {
            model.vao.use();
            attachMarkerInstances(instances);
        }
    }
    return levels;
}

} // namespace

struct BulbPass::Parts {
    MarkerInstances instances;
    std::vector<Scene> bulbs = loadBulbLevels(instances.buffer);
    RangeSpheres spheres{instances.buffer};
};

BulbPass::BulbPass() : parts(std::make_unique<Parts>()) {}

BulbPass::~BulbPass() = default;

void BulbPass::draw(ShaderProgram& program, UBO& material, const TileLightLists& onScreen, const FrameOptions& shown) {
    if (Light::count == 0)
        return;
    const int height = onScreen.builtTargetHeight();
    const float pixelsPerUnit = Camera::current()->getProjection()[1][1] * static_cast<float>(height) * 0.5f;
    MarkerInstances& instances = parts->instances;
    instances.gather(onScreen.lightsOnScreen(), pixelsPerUnit, shown.rangeSpheres);
    instances.upload();

    // The bulbs and the spheres stand at their lights by the shaders, from
    // the instances' light records; no node moves and no matrix is rebuilt.
    if (shown.bulbs)
        drawBulbs(parts->bulbs, program, material, instances);
    if (shown.rangeSpheres)
        parts->spheres.draw(&instances.first[MarkerInstances::firstSphereGroup],
                            &instances.count[MarkerInstances::firstSphereGroup]);
}

void Light::render(ShaderProgram& program, UBO& ubo, const TileLightLists& onScreen, BulbPass& pass,
                   const FrameOptions& shown) {
    pass.draw(program, ubo, onScreen, shown);
}
