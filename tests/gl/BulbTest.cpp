// The bulb pass of the light pool: what its first render builds, the same
// few instanced draws for any number of lights, and the bulbs and range
// spheres on screen at their lights, in their colours and cones.

#include "Lights.h"

#include "Camera.h"
#include "LightScatter.h"
#include "PipelinePrograms.h"
#include "Scene.h"
#include "Shader.h"
#include "Sphere.h"

#include "FreshProcess.h"
#include "GLRecorder.h"
#include "GLTest.h"
#include "LightPool.h"
#include "ProcessState.h"
#include "Projection.h"
#include "TestPaths.h"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int W = 800;
constexpr int H = 600;

// The range sphere (radius 1, detail 16) has 480 triangles; as lines, three
// segments of two ends each.
constexpr long long sphereTriangleIndices = 1440;
constexpr long long sphereLineIndices = 2 * sphereTriangleIndices;

bool anyLinePolygonMode(const GLRecorder& rec) {
    for (const GLCall& c : rec.named("glPolygonMode"))
        if (c.i(1) == GL_LINE)
            return true;
    return false;
}

// The bulb and the sphere are built by the first render of a process, so
// that call is watched in a child process (the threadsafe death-test style
// re-executes this binary with only the one test).
int firstRenderWithoutLights() {
    ShaderProgram program = makeBulbProgram();
    UBO material(48, 1);
    ChildChecks check;
    GLRecorder rec;
    Light::render(program, material);
    check(drawCalls(rec.calls()).empty(), "nothing is drawn without lights");
    check(rec.count("glGenVertexArrays") >= 3, "the bulb, the sphere and its wireframe get vertex arrays");
    bool spherePositions = false;
    bool sphereIndices = false;
    bool sphereSegments = false;
    for (const GLCall& c : rec.named("glBufferData")) {
        spherePositions = spherePositions || c.i(1) == 289 * 12;
        sphereIndices = sphereIndices || c.i(1) == sphereTriangleIndices * 4;
        sphereSegments = sphereSegments || c.i(1) == sphereLineIndices * 4;
    }
    check(spherePositions && sphereIndices, "the sphere of detail 16 is uploaded");
    check(sphereSegments, "the sphere's triangle edges are uploaded as line segments");
    rec.clear();
    Light::render(program, material);
    check(rec.count("glGenVertexArrays") == 0 && rec.count("glBufferData") == 0,
          "a second call builds nothing");
    return check.status();
}

// A bulb file that yields no model: the lights still get their spheres. The
// bulb path is fixed relative to the working directory, so the child moves
// into a scratch tree that holds an OBJ with a vertex and no faces.
int renderWithAnEmptyBulbFile() {
    ShaderProgram program = makeBulbProgram(); // read from the build directory
    UBO material(48, 1);
    UBO block(Light::getUBOsize(), 2);

    const ScratchDir scratch("deferred-bulb");
    const std::filesystem::path& root = scratch.path;
    std::filesystem::create_directories(root / "resources/models");
    std::filesystem::create_directories(root / "run");
    std::ofstream(root / "resources/models/bulb.obj") << "v 0 0 0\n";
    const auto back = std::filesystem::current_path();
    std::filesystem::current_path(root / "run");

    Light& light = Light::getNew();
    light.e_radius() = 3.0f;
    Light::upload(block);
    ChildChecks check;
    {
        GLRecorder rec;
        Light::render(program, material);
        const std::vector<GLCall> draws = drawCalls(rec.calls());
        check(draws.size() == 1, "one draw: the sphere");
        check(!draws.empty() && draws[0].name == "glDrawElementsInstanced" && draws[0].i(0) == GL_LINES &&
                  draws[0].i(1) == sphereLineIndices && instanceCount(draws[0]) == 1,
              "the sphere is drawn as its line segments, once for the one light");
        check(!anyLinePolygonMode(rec), "no polygon-mode wireframe");
    }
    light.destroy();
    std::filesystem::current_path(back);
    return check.status();
}

TEST(BulbFreshProcessTest, FirstCallBuildsTheBulbAndSphereWithoutLights) {
    expectSucceedsInFreshProcess(firstRenderWithoutLights);
}

TEST(BulbFreshProcessTest, BulbFileWithoutModelsStillGetsItsSpheres) {
    expectSucceedsInFreshProcess(renderWithAnEmptyBulbFile);
}

class BulbTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        emptyLightPool();
        program.use();
    }
    void TearDown() override {
        Light::showRangeSpheres = true;
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        emptyLightPool();
        GLTest::TearDown();
    }

    // The bulb pass alone into the cleared window, seen by the default camera.
    Image drawOnScreen() {
        Light::upload(block);
        UBO camera(144, 0);
        camera.loadSub(Camera::current()->getData(), 140, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, W, H);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        program.use();
        Light::render(program, material);
        glFinish();
        return readPixels(0, 0, W, H);
    }

    ShaderProgram program = makeBulbProgram();
    UBO material{48, 1};
    UBO block{Light::getUBOsize(), 2};
};

// The calls of a bulb pass over `lights` live lights, after a first one
// that may build the statics and look up the uniforms. It starts with the
// polygon mode at GL_LINE, as someone else might have left it.
std::vector<GLCall> bulbPassCalls(ShaderProgram& program, UBO& material, UBO& block, unsigned lights) {
    emptyLightPool();
    addScatteredLights(lights);
    Light::upload(block);
    program.use();
    Light::render(program, material);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    GLRecorder rec;
    Light::render(program, material);
    return rec.calls();
}

TEST_F(BulbTest, TheBulbPassMakesTheSameCallsForTwoLightsAsForThreeHundred) {
    const std::vector<GLCall> few = bulbPassCalls(program, material, block, 2);
    const std::vector<GLCall> many = bulbPassCalls(program, material, block, 300);

    EXPECT_EQ(differenceBesidesInstanceCounts(few, many), "");

    // Each of the bulb's two models, then the sphere's segments, once for all.
    const std::vector<GLCall> draws = drawCalls(many);
    ASSERT_EQ(draws.size(), 3u);
    for (const GLCall& d : draws) {
        EXPECT_EQ(d.name, "glDrawElementsInstanced");
        EXPECT_EQ(instanceCount(d), 300);
    }
    EXPECT_EQ(draws[0].i(0), GL_TRIANGLES);
    EXPECT_EQ(draws[1].i(0), GL_TRIANGLES);
    EXPECT_EQ(draws[2].i(0), GL_LINES);
    EXPECT_EQ(draws[2].i(1), sphereLineIndices);

    // No light record goes anywhere: the shaders read the block as it is.
    for (const GLCall& c : many) {
        if (c.name == "glBufferData" || c.name == "glBufferSubData") {
            EXPECT_EQ(c.data.size(), sizeof(Material)) << "only the bulb models' material blocks";
        }
        if (c.name == "glPolygonMode") {
            EXPECT_EQ(c.i(1), GL_FILL) << "lines are drawn as lines, not as a polygon mode";
        }
    }
    GLint mode[2] = {0, 0};
    glGetIntegerv(GL_POLYGON_MODE, mode);
    EXPECT_EQ(mode[0], GL_FILL);
}

TEST_F(BulbTest, NoLiveLightsDrawNothing) {
    Light::render(program, material); // builds the statics if no test did yet
    GLRecorder rec;
    Light::render(program, material);
    EXPECT_TRUE(drawCalls(rec.calls()).empty());
    EXPECT_EQ(rec.count("glPolygonMode"), 0u);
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
// around its vertices on screen, left, right, down and up.
Footprint sphereReach(const ScreenLight& s) {
    const glm::vec2 c = project(s.light.position, W, H);
    float left = 0, right = 0, down = 0, up = 0;
    for (const glm::vec3& v : sphereMesh(1.0f, 16).positions) {
        const glm::vec2 p = project(s.light.position + s.light.radius * v, W, H);
        left = std::max(left, c.x - p.x);
        right = std::max(right, p.x - c.x);
        down = std::max(down, c.y - p.y);
        up = std::max(up, p.y - c.y);
    }
    return {int(std::lround(left)), int(std::lround(right)), int(std::lround(down)), int(std::lround(up)), 0};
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

    // A UV sphere seen along its poles: the equator's ring reaches the
    // radius on both sides, and meridians run along the row and the column.
    const Footprint p = footprint(image, point, box);
    EXPECT_NEAR(p.left, reach.left, 2);
    EXPECT_NEAR(p.right, reach.right, 2);
    EXPECT_NEAR(p.down, reach.down, 2);
    EXPECT_NEAR(p.up, reach.up, 2);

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

TEST_F(BulbTest, WithoutRangeSpheresOnlyTheBulbsAreDrawn) {
    for (const ScreenLight* s : {&point, &spot})
        place(*s);
    Light::showRangeSpheres = false;
    Image image;
    {
        GLRecorder rec;
        image = drawOnScreen();
        const std::vector<GLCall> draws = drawCalls(rec.calls());
        ASSERT_EQ(draws.size(), 2u) << "the bulb's two models";
        for (const GLCall& d : draws) {
            EXPECT_EQ(d.i(0), GL_TRIANGLES);
            EXPECT_EQ(instanceCount(d), 2);
        }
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

    Light::showRangeSpheres = true;
    EXPECT_GT(footprint(drawOnScreen(), point, box).outside, 0) << "the spheres are back";
}

} // namespace
