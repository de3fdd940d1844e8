// The bulb pass of the light pool: what its construction builds, the same
// few instanced draws for any number of lights, which lights each draw takes
// (none off screen, each bulb at the detail its size needs), and the bulbs
// and range spheres on screen at their lights, in their colours and cones,
// behind the scene where it is nearer.

#include "Lights.h"

#include "BulbPass.h"
#include "Camera.h"
#include "LightStorage.h"
#include "LightScatter.h"
#include "ObjMesh.h"
#include "PipelinePrograms.h"
#include "Scene.h"
#include "Shader.h"
#include "Sphere.h"
#include "TileLightLists.h"

#include "FreshProcess.h"
#include "GLRecorder.h"
#include "GLTest.h"
#include "LightPool.h"
#include "ProcessState.h"
#include "Projection.h"
#include "TestPaths.h"
#include "TileLists.h"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int W = 800;
constexpr int H = 600;

// The bulb's three levels of detail, each its glass and its base, then the
// range spheres' five: each drawn in one call whatever the number of lights.
constexpr std::size_t bulbLevels = 3;
constexpr std::size_t bulbDraws = 2 * bulbLevels;
constexpr std::size_t sphereLevels = 5;
constexpr std::size_t passDraws = bulbDraws + sphereLevels;
const char* const bulbFiles[bulbLevels] = {"bulb.obj", "bulb_medium.obj", "bulb_far.obj"};

// The lights each draw of a recorded bulb pass takes, by the instance
// records the pass uploaded (light index first in each).
std::vector<std::vector<unsigned>> lightsByDraw(std::vector<GLCall> calls) {
    const std::vector<GLCall> uploads = takeUploadsTo(calls, GL_ARRAY_BUFFER);
    std::vector<std::vector<unsigned>> lights;
    if (uploads.size() != 1)
        return lights;
    const std::vector<glm::uvec4> records = uploads[0].dataAs<glm::uvec4>();
    for (const GLCall& d : drawCalls(calls)) {
        std::vector<unsigned> taken;
        for (long long k = 0; k < instanceCount(d); ++k)
            taken.push_back(records.at(static_cast<std::size_t>(firstInstance(d) + k)).x);
        lights.push_back(taken);
    }
    return lights;
}

// Bulb files that yield no model: the lights still get their spheres. The
// bulb paths are fixed relative to the working directory, so the child moves
// into a scratch tree that holds OBJ files with a vertex and no faces, and
// the shaders.
int renderWithEmptyBulbFiles() {
    ShaderProgram program = makeBulbProgram(); // read from the build directory
    UBO material(48, 1);
    UBO block(Light::getUBOsize(), 2);
    UBO camera(144, 0);
    camera.loadSub(Camera::current()->getData(), 140, 0);

    const ScratchDir scratch("deferred-bulb");
    const std::filesystem::path& root = scratch.path;
    std::filesystem::create_directories(root / "resources/models");
    std::filesystem::create_directories(root / "run");
    for (const char* file : bulbFiles)
        std::ofstream(root / "resources/models" / file) << "v 0 0 0\n";
    std::filesystem::copy("shaders", root / "run/shaders");
    const auto back = std::filesystem::current_path();
    std::filesystem::current_path(root / "run");

    Light& light = Light::getNew();
    light.e_position() = glm::vec3(0, 0, 1);
    light.e_radius() = 0.1f;
    Light::upload(block);
    ChildChecks check;
    {
        BulbPass pass;
        program.use();
        GLRecorder rec;
        renderBulbPass(program, material, pass, W, H);
        const std::vector<GLCall> draws = drawCalls(rec.calls());
        check(draws.size() == sphereLevels, "only the spheres' draws");
        long long spheres = 0;
        for (const GLCall& d : draws)
            spheres += d.i(0) == GL_LINES ? instanceCount(d) : 100;
        check(spheres == 1, "the sphere is drawn as lines, once for the one light");
    }
    light.destroy();
    std::filesystem::current_path(back);
    return check.status();
}

TEST(BulbFreshProcessTest, BulbFilesWithoutModelsStillGetTheirSpheres) {
    expectSucceedsInFreshProcess(renderWithEmptyBulbFiles);
}

class BulbTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        emptyLightPool();
        program.use();
    }
    void TearDown() override {
        emptyLightPool();
        GLTest::TearDown();
    }

    // The bulb pass alone into the cleared window, seen by the default camera.
    Image drawOnScreen(const FrameOptions& shown = {}) {
        Light::upload(block, more.store);
        more.bind();
        UBO camera(144, 0);
        camera.loadSub(Camera::current()->getData(), 140, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, W, H);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        program.use();
        renderBulbPass(program, material, pass, W, H, shown);
        glFinish();
        return readPixels(0, 0, W, H);
    }

    BulbPass pass;
    ShaderProgram program = makeBulbProgram();
    UBO material{48, 1};
    UBO block{Light::getUBOsize(), 2};
    LightStorage more;
};

// The calls of a bulb pass over the live lights, after a first one that may
// look up the uniforms, with the lights projected for the default camera
// before recording.
std::vector<GLCall> bulbPassCalls(BulbPass& pass, ShaderProgram& program, UBO& material, UBO& block) {
    Light::upload(block);
    glViewport(0, 0, W, H);
    TileLightLists lists;
    lists.build(Camera::current()->getVP(), Light::data, Light::count, W, H);
    program.use();
    Light::render(program, material, lists, pass, {});
    program.use();
    GLRecorder rec;
    Light::render(program, material, lists, pass, {});
    return rec.calls();
}

std::vector<GLCall> scatteredBulbPassCalls(BulbPass& pass, ShaderProgram& program, UBO& material, UBO& block,
                                           unsigned lights) {
    emptyLightPool();
    addScatteredLights(lights);
    return bulbPassCalls(pass, program, material, block);
}

TEST_F(BulbTest, TheBulbPassMakesTheSameCallsForTwoLightsAsForThreeHundred) {
    std::vector<GLCall> few = scatteredBulbPassCalls(pass, program, material, block, 2);
    std::vector<GLCall> many = scatteredBulbPassCalls(pass, program, material, block, 300);

    // The instance records are the one upload that grows with the lights.
    const std::vector<GLCall> fewInstances = takeUploadsTo(few, GL_ARRAY_BUFFER);
    const std::vector<GLCall> manyInstances = takeUploadsTo(many, GL_ARRAY_BUFFER);
    ASSERT_EQ(fewInstances.size(), 1u);
    ASSERT_EQ(manyInstances.size(), 1u);
    EXPECT_LE(manyInstances[0].data.size(), 2 * 300 * sizeof(glm::uvec4)) << "a bulb and a sphere at most per light";
    EXPECT_EQ(differenceBesidesInstanceCounts(few, many), "");

    // Each bulb level's two models, then each sphere level's segments, once
    // for all: 16, 16, 12, 8 and 4 lines, rings and meridians, each edge
    // once, with their circles cut into 48, 32, 24, 16 and 8 segments.
    const std::vector<GLCall> draws = drawCalls(many);
    ASSERT_EQ(draws.size(), passDraws);
    for (std::size_t k = 0; k < passDraws; ++k) {
        EXPECT_EQ(draws[k].name, "glDrawElementsInstancedBaseInstance");
        EXPECT_EQ(draws[k].i(0), k < bulbDraws ? GL_TRIANGLES : GL_LINES);
    }
    const int lines[sphereLevels] = {16, 16, 12, 8, 4}, cuts[sphereLevels] = {48, 32, 24, 16, 8};
    for (std::size_t level = 0; level < sphereLevels; ++level) {
        const int n = lines[level], c = cuts[level];
        EXPECT_EQ(draws[bulbDraws + level].i(1), 2 * ((n - 1) * c + n * c / 2)) << "level " << level;
    }

    // A level's glass and base take the same lights, and no bulb is drawn
    // at two levels; most of this scatter is in view.
    const std::vector<std::vector<unsigned>> lights = lightsByDraw(scatteredBulbPassCalls(pass, program, material, block, 300));
    ASSERT_EQ(lights.size(), passDraws);
    std::vector<unsigned> bulbs;
    for (std::size_t level = 0; level < bulbLevels; ++level) {
        EXPECT_EQ(lights[2 * level], lights[2 * level + 1]) << "level " << level;
        bulbs.insert(bulbs.end(), lights[2 * level].begin(), lights[2 * level].end());
    }
    std::sort(bulbs.begin(), bulbs.end());
    EXPECT_TRUE(std::adjacent_find(bulbs.begin(), bulbs.end()) == bulbs.end()) << "no bulb twice";
    EXPECT_GT(bulbs.size(), 200u);
    EXPECT_LE(bulbs.size(), 300u);

    // No light record goes anywhere: the shaders read the block as it is.
    for (const GLCall& c : many) {
        if (c.name == "glBufferSubData") {
            ADD_FAILURE() << "a buffer written in part";
        }
        if (c.name == "glBufferData" && c.i(0) != GL_ARRAY_BUFFER) {
            EXPECT_EQ(c.data.size(), sizeof(Material)) << "only the bulb models' material blocks";
        }
        EXPECT_NE(c.name, "glPolygonMode") << "lines are drawn as lines, not as a polygon mode";
    }
}

// Where a light stands decides whether it is drawn at all: a light whose
// bulb and sphere lie wholly off screen, behind the camera or beyond the far
// plane takes no instance, whatever its radius; one whose sphere alone
// reaches into the view keeps its sphere and its bulb.
TEST_F(BulbTest, ALightOutsideTheViewDrawsNoInstance) {
    struct Case {
        const char* label;
        LightPlacement light;
        bool drawn;
    };
    const Case cases[] = {
        {"in front", {{0, 0, 1}, {1, 1, 1}, 0.1f, 360.0f}, true},
        {"far to the left", {{5, 0, 1}, {1, 1, 1}, 0.1f, 360.0f}, false},
        {"far above, radius 0", {{0, 5, 1}, {1, 1, 1}, 0.0f, 360.0f}, false},
        {"behind the camera", {{0, 0, -2}, {1, 1, 1}, 0.5f, 360.0f}, false},
        {"beyond the far plane", {{0, 0, 500}, {1, 1, 1}, 1.0f, 360.0f}, false},
        {"off screen, its sphere reaching in", {{1.0f, 0, 1}, {1, 1, 1}, 0.6f, 360.0f}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        emptyLightPool();
        addLights({{{0, 0.3f, 1}, {0, 1, 0}, 0.05f, 360.0f}, c.light}); // light 0 is always in view
        const std::vector<std::vector<unsigned>> lights = lightsByDraw(bulbPassCalls(pass, program, material, block));
        ASSERT_EQ(lights.size(), passDraws);
        std::vector<unsigned> bulbs, spheres;
        for (std::size_t level = 0; level < bulbLevels; ++level)
            bulbs.insert(bulbs.end(), lights[2 * level].begin(), lights[2 * level].end());
        for (std::size_t level = 0; level < sphereLevels; ++level)
            spheres.insert(spheres.end(), lights[bulbDraws + level].begin(), lights[bulbDraws + level].end());
        std::sort(bulbs.begin(), bulbs.end());
        std::sort(spheres.begin(), spheres.end());
        const std::vector<unsigned> expected = c.drawn ? std::vector<unsigned>{0, 1} : std::vector<unsigned>{0};
        EXPECT_EQ(bulbs, expected);
        EXPECT_EQ(spheres, expected);
    }
}

// The one level among `draws` (every `stride`-th of `levels` from `first`)
// that draws anything, or -1 when none or more than one does.
int drawnLevel(const std::vector<std::vector<unsigned>>& draws, std::size_t first, std::size_t levels,
               std::size_t stride) {
    int level = -1;
    for (std::size_t k = 0; k < levels; ++k)
        if (!draws[first + stride * k].empty()) {
            if (level >= 0)
                return -1;
            level = static_cast<int>(k);
        }
    return level;
}

// Each step the next level or the same one, never back.
void expectSteadyClimb(const std::vector<int>& levels) {
    for (std::size_t k = 1; k < levels.size(); ++k)
        EXPECT_TRUE(levels[k] == levels[k - 1] || levels[k] == levels[k - 1] - 1) << "step " << k;
}

// A light of radius 0.1 flying towards the camera along its axis: its bulb
// starts at the lightest level and ends at the full model, and its sphere
// from 4 lines to 16, each stepping one level at a time and never back.
TEST_F(BulbTest, TheDetailGrowsAsALightComesCloser) {
    std::vector<int> bulbs, spheres;
    for (float z = 8.0f; z >= 0.2f; z *= 0.9f) {
        SCOPED_TRACE(z);
        emptyLightPool();
        addLights({{{0, 0, z}, {1, 1, 1}, 0.1f, 360.0f}});
        const std::vector<std::vector<unsigned>> lights = lightsByDraw(bulbPassCalls(pass, program, material, block));
        ASSERT_EQ(lights.size(), passDraws);
        bulbs.push_back(drawnLevel(lights, 0, bulbLevels, 2));
        spheres.push_back(drawnLevel(lights, bulbDraws, sphereLevels, 1));
        ASSERT_GE(bulbs.back(), 0) << "the bulb at one level";
        ASSERT_GE(spheres.back(), 0) << "the sphere at one level";
    }
    EXPECT_EQ(bulbs.front(), 2);
    EXPECT_EQ(bulbs.back(), 0);
    expectSteadyClimb(bulbs);
    EXPECT_EQ(spheres.front(), 4);
    EXPECT_EQ(spheres.back(), 0);
    expectSteadyClimb(spheres);

    // The levels are the same bulb: each lighter file has fewer triangles.
    std::size_t previous = SIZE_MAX;
    for (const char* file : bulbFiles) {
        SCOPED_TRACE(file);
        const ObjMesh mesh =
            parseOBJ((std::string("../resources/models/") + file).c_str(), "../resources/models/");
        EXPECT_LT(mesh.indices.size(), previous);
        previous = mesh.indices.size();
    }
    EXPECT_LE(previous / 3, 100u) << "the lightest bulb is a few dozen triangles";
}

// Rows of the picture with anything drawn in them.
int drawnRows(const Image& image) {
    int rows = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (image.at(x, y)[0] != 0 || image.at(x, y)[1] != 0 || image.at(x, y)[2] != 0) {
                ++rows;
                break;
            }
    return rows;
}

// The bulb as tall on screen as the picture shows it, from under 14 pixels
// to over 56, is drawn whole from 28 pixels and at the medium level from 14
// (a range sphere far smaller than the bulb draws within it). Heights
// within two pixels of a threshold are left out.
TEST_F(BulbTest, EachBulbLevelStartsAtItsHeightOnScreen) {
    int checked[bulbLevels] = {};
    for (float z = 3.0f; z >= 0.25f; z *= 0.95f) {
        emptyLightPool();
        addLights({{{0, 0, z}, {1, 1, 1}, 0.001f, 360.0f}});
        const int pixels = drawnRows(drawOnScreen());
        SCOPED_TRACE(std::to_string(pixels) + " pixels tall at z " + std::to_string(z));
        if (std::abs(pixels - 28) <= 2 || std::abs(pixels - 14) <= 2) continue;
        const int expected = pixels > 28 ? 0 : pixels > 14 ? 1 : 2;
        EXPECT_EQ(drawnLevel(lightsByDraw(bulbPassCalls(pass, program, material, block)), 0, bulbLevels, 2), expected);
        ++checked[expected];
        if (pixels > 60) break;
    }
    for (std::size_t level = 0; level < bulbLevels; ++level) EXPECT_GE(checked[level], 3) << "level " << level;
}

TEST_F(BulbTest, NoLiveLightsDrawNothing) {
    EXPECT_TRUE(bulbPassCalls(pass, program, material, block).empty());
}

// On screen, one metre in front of the default camera (which looks along +z
// with world +x on the left of the screen): a point light, a spot light
// whose cone opens towards world +x, and a light of radius 0.
struct ScreenLight {
    const char* label;
    LightPlacement light;
};

const ScreenLight point{"point", {{0, 0, 1}, {0, 1, 0}, 0.1f, 360.0f}};
const ScreenLight spot{"spot", {{0.4f, 0, 1}, {1, 0, 1}, 0.1f, 70.0f,
                                glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0))}}; // +z to +x
const ScreenLight bare{"radius 0", {{-0.4f, 0, 1}, {1, 1, 0}, 0.0f, 360.0f}};

// The glass is a ball of 0.01 around the light, the base hangs below it down
// to 0.021: at one metre, within this many pixels of the light.
constexpr int bulbReach = 13;

void place(const ScreenLight& s) { addLights({s.light}); }

bool shows(const std::uint8_t* px, const glm::vec3& colour) {
    for (int k = 0; k < 3; ++k)
        if (std::abs(px[k] - std::lround(colour[k] * 255.0f)) > 1)
            return false;
    return true;
}

bool black(const std::uint8_t* px) { return px[0] == 0 && px[1] == 0 && px[2] == 0; }

// Where a light's drawing is seen, in pixels from its projected centre.
struct Footprint {
    int left = 0, right = 0, down = 0, up = 0; // furthest lit pixel along the row and the column
    int outside = 0;                           // lit pixels of its box beyond the bulb
};

Footprint footprint(const Image& image, const ScreenLight& s, int box) {
    const glm::vec2 c = project(s.light.position, W, H);
    const int cx = static_cast<int>(c.x), cy = static_cast<int>(c.y);
    Footprint f;
    for (int d = 0; d <= box; ++d) {
        if (!black(image.at(cx - d, cy)))
            f.left = d;
        if (!black(image.at(cx + d, cy)))
            f.right = d;
        if (!black(image.at(cx, cy - d)))
            f.down = d;
        if (!black(image.at(cx, cy + d)))
            f.up = d;
    }
    for (int y = cy - box; y <= cy + box; ++y)
        for (int x = cx - box; x <= cx + box; ++x)
            if ((std::abs(x - cx) > bulbReach || std::abs(y - cy) > bulbReach) && !black(image.at(x, y)))
                ++f.outside;
    return f;
}

// How far the light's sphere reaches from its projected centre: the box
// around its outline on screen, left, right, down and up (from a sphere of
// so many points that they stand within a hundredth of a pixel of it).
Footprint sphereReach(const ScreenLight& s) {
    const glm::vec2 c = project(s.light.position, W, H);
    float left = 0, right = 0, down = 0, up = 0;
    for (const glm::vec3& v : sphereMesh(1.0f, 256).positions) {
        const glm::vec2 p = project(s.light.position + s.light.radius * v, W, H);
        left = std::max(left, c.x - p.x);
        right = std::max(right, p.x - c.x);
        down = std::max(down, c.y - p.y);
        up = std::max(up, p.y - c.y);
    }
    return {int(std::lround(left)), int(std::lround(right)), int(std::lround(down)), int(std::lround(up)), 0};
}

// A sphere centred in the view has a circle for its outline: in each
// sector of 15 degrees round its centre, its outermost line pixel lies
// within 2 pixels of it.
void expectOutlineWithinTwoPixels(const Image& image, const ScreenLight& s) {
    const glm::vec2 c = project(s.light.position, W, H);
    const float outline = static_cast<float>(sphereReach(s).left);
    constexpr int sectors = 24;
    float outermost[sectors] = {};
    const int box = static_cast<int>(outline) + 8;
    for (int y = static_cast<int>(c.y) - box; y <= static_cast<int>(c.y) + box; ++y)
        for (int x = static_cast<int>(c.x) - box; x <= static_cast<int>(c.x) + box; ++x) {
            if (x < 0 || y < 0 || x >= W || y >= H || black(image.at(x, y)))
                continue;
            const glm::vec2 d = glm::vec2(x + 0.5f, y + 0.5f) - c;
            const float turn = std::atan2(d.y, d.x) / (2.0f * glm::pi<float>()) + 0.5f;
            float& far = outermost[std::min(static_cast<int>(turn * sectors), sectors - 1)];
            far = std::max(far, glm::length(d));
        }
    for (int k = 0; k < sectors; ++k)
        EXPECT_NEAR(outermost[k], outline, 2.0f) << "sector " << k;
}

TEST_F(BulbTest, BulbsAndRangeSpheresShowAtTheirLightsInTheirColours) {
    for (const ScreenLight* s : {&point, &spot, &bare})
        place(*s);
    const Image image = drawOnScreen();
    savePng(image, artefactPath("bulbs.png"));

    const Footprint reach = sphereReach(point);
    ASSERT_GT(reach.left, 40) << "a sphere large enough to measure";
    const int box = reach.left + 12;
    for (const ScreenLight* s : {&point, &spot, &bare}) {
        SCOPED_TRACE(s->label);
        const glm::vec2 c = project(s->light.position, W, H);
        EXPECT_TRUE(shows(image.at(static_cast<int>(c.x), static_cast<int>(c.y)), s->light.color))
            << "its colour at its projected position";
    }

    // A sphere seen along its poles: the lines reach its outline on both
    // sides, and meridians run along the row and the column.
    const Footprint p = footprint(image, point, box);
    EXPECT_NEAR(p.left, reach.left, 2);
    EXPECT_NEAR(p.right, reach.right, 2);
    EXPECT_NEAR(p.down, reach.down, 2);
    EXPECT_NEAR(p.up, reach.up, 2);
    expectOutlineWithinTwoPixels(image, point);

    // The spot's cone, half-angle 35 degrees around world +x, keeps the left
    // side only: nothing right of the bulb, above it or below it.
    const Footprint s = footprint(image, spot, box);
    EXPECT_NEAR(s.left, sphereReach(spot).left, 2);
    EXPECT_LE(s.right, bulbReach);
    EXPECT_LE(s.up, bulbReach);
    EXPECT_LE(s.down, bulbReach);
    EXPECT_GT(s.outside, 0);
    EXPECT_LT(s.outside * 2, p.outside) << "the cone cuts off most of the sphere";

    // Radius 0: the bulb and nothing around it.
    const Footprint b = footprint(image, bare, box);
    EXPECT_EQ(b.outside, 0);
    EXPECT_GT(b.down, 3) << "the bulb's base";

    // Between the lights' boxes nothing is drawn.
    for (int x : {296, 504})
        EXPECT_TRUE(black(image.at(x, H / 2))) << "at x " << x;
}

// A light past the light block's records has its markers read its record
// from the buffer texture of the rest: the point and the spot light in the
// pool's slots 300 and 301, after 300 lights behind the camera, draw what
// they draw in slots 0 and 1, cone and all.
TEST_F(BulbTest, LightsPastTheBlockShowTheirMarkersAsInIt) {
    for (const ScreenLight* s : {&point, &spot})
        place(*s);
    const Image inTheBlock = drawOnScreen();
    const glm::vec2 c = project(point.light.position, W, H);
    ASSERT_TRUE(shows(inTheBlock.at(static_cast<int>(c.x), static_cast<int>(c.y)), point.light.color));

    emptyLightPool();
    addLights(std::vector<LightPlacement>(Light::blockCapacity, {{0, 0, -2}, {1, 1, 1}, 0.1f, 360.0f}));
    const std::vector<Light*> past = addLights({point.light, spot.light});
    ASSERT_EQ(past[0]->index, Light::blockCapacity);
    ASSERT_EQ(past[1]->index, Light::blockCapacity + 1);
    const Image pastTheBlock = drawOnScreen();
    savePng(pastTheBlock, artefactPath("bulbs-past-the-block.png"));
    EXPECT_TRUE(inTheBlock.rgba == pastTheBlock.rgba) << "the same markers, byte for byte";
}

// The fewer segments of a smaller sphere still follow its outline: a
// sphere at the largest radius of each level, in the middle of the view.
TEST_F(BulbTest, EveryLevelOfTheSpheresKeepsToTheOutline) {
    for (float radius : {0.45f, 0.33f, 0.17f, 0.085f, 0.036f}) {
        SCOPED_TRACE(radius);
        emptyLightPool();
        const ScreenLight sphere{"sphere", {{0, 0, 1}, {0, 1, 1}, radius, 360.0f}};
        place(sphere);
        const Image image = drawOnScreen();
        savePng(image, artefactPath("sphere-level-" + std::to_string(radius) + ".png"));
        expectOutlineWithinTwoPixels(image, sphere);
    }
}

TEST_F(BulbTest, WithoutRangeSpheresOnlyTheBulbsAreDrawn) {
    for (const ScreenLight* s : {&point, &spot})
        place(*s);
    FrameOptions bulbsAlone;
    bulbsAlone.rangeSpheres = false;
    Image image;
    {
        GLRecorder rec;
        image = drawOnScreen(bulbsAlone);
        const std::vector<GLCall> draws = drawCalls(rec.calls());
        ASSERT_EQ(draws.size(), bulbDraws) << "each level's two models";
        long long bulbs = 0;
        for (const GLCall& d : draws) {
            EXPECT_EQ(d.i(0), GL_TRIANGLES);
            bulbs += instanceCount(d);
        }
        EXPECT_EQ(bulbs, 2 * 2) << "each light's glass and base";
    }
    savePng(image, artefactPath("bulbs-without-spheres.png"));

    // The glass in the light's colour, the base below it in its own.
    Scene bulbFile =
        loadOBJtoScene("../resources/models/bulb.obj", "../resources/models/", "../resources/textures/");
    ASSERT_EQ(bulbFile.models.size(), 2u);
    const glm::vec3 baseColour = bulbFile.models[1].material.ka;
    const int box = sphereReach(point).left + 12;
    for (const ScreenLight* s : {&point, &spot}) {
        SCOPED_TRACE(s->label);
        const glm::vec2 c = project(s->light.position, W, H);
        const int cx = static_cast<int>(c.x), cy = static_cast<int>(c.y);
        EXPECT_TRUE(shows(image.at(cx, cy), s->light.color));
        EXPECT_TRUE(shows(image.at(cx, cy - 8), baseColour));
        EXPECT_EQ(footprint(image, *s, box).outside, 0) << "no sphere";
    }

    EXPECT_GT(footprint(drawOnScreen(), point, box).outside, 0) << "the spheres are back";
}

// The scene's depth, as the depth copy leaves it in the window: the left
// half of the window nearer than anything, the right half as far as can be.
// The markers are hidden on the left and drawn as without the scene on the
// right.
TEST_F(BulbTest, MarkersBehindTheSceneAreHidden) {
    place(point);
    const Image open = drawOnScreen();
    Image hidden;
    {
        Light::upload(block);
        UBO camera(144, 0);
        camera.loadSub(Camera::current()->getData(), 140, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, W / 2, H);
        glClearDepth(0.0);
        glClear(GL_DEPTH_BUFFER_BIT);
        glClearDepth(1.0);
        glDisable(GL_SCISSOR_TEST);
        program.use();
        renderBulbPass(program, material, pass, W, H);
        glFinish();
        hidden = readPixels(0, 0, W, H);
    }
    savePng(hidden, artefactPath("bulbs-behind-the-scene.png"));
    int leftLit = 0, rightLit = 0, rightChanged = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const bool lit = !black(hidden.at(x, y));
            (x < W / 2 ? leftLit : rightLit) += lit ? 1 : 0;
            if (x >= W / 2 && !std::equal(hidden.at(x, y), hidden.at(x, y) + 3, open.at(x, y)))
                ++rightChanged;
        }
    EXPECT_EQ(leftLit, 0) << "nothing shows through the nearer scene";
    EXPECT_GT(rightLit, 200) << "the right half of the bulb and of the sphere";
    EXPECT_EQ(rightChanged, 0);
}

// Everything the pass draws with is built with it: each bulb level's
// triangles are uploaded then, and a draw builds nothing.
TEST_F(BulbTest, TheBulbLevelsAreBuiltWithThePass) {
    GLRecorder rec;
    const BulbPass built;
    EXPECT_GE(rec.count("glGenVertexArrays"), bulbLevels);
    EXPECT_EQ(rec.count("glCreateProgram"), 1u) << "the range spheres' program";
    std::vector<long long> meshBytes;
    for (const GLCall& c : rec.named("glBufferData"))
        if (c.i(0) == GL_ELEMENT_ARRAY_BUFFER)
            meshBytes.push_back(c.i(1));
    for (const char* file : bulbFiles) {
        SCOPED_TRACE(file);
        const ObjMesh mesh = parseOBJ((std::string("../resources/models/") + file).c_str(), "../resources/models/");
        const long long bytes = static_cast<long long>(mesh.indices.size() * sizeof(unsigned int));
        EXPECT_EQ(std::count(meshBytes.begin(), meshBytes.end(), bytes), 1) << "each level's triangles are uploaded";
    }

    addLights({point.light});
    rec.clear();
    drawOnScreen();
    EXPECT_EQ(rec.count("glGenVertexArrays") + rec.count("glCreateProgram") + rec.count("glCreateShader"), 0u);
}

} // namespace
