#include "Lights.h"

#include "GLRecorder.h"
#include "Camera.h"
#include "GLTest.h"
#include "TestPrograms.h"
#include "Shader.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void emptyPool() {
    while (Light::count != 0)
        Light::findByIndex(Light::count - 1).destroy();
    for (Light& slot : Light::lights)
        slot = Light();
}

ShaderProgram bulbProgram() { return makeProgram("shaders/bulb.vert", "shaders/bulb.frag"); }

std::size_t draws(const GLRecorder& rec) { return rec.count("glDrawElements") + rec.count("glDrawArrays"); }

// Children of the fresh-process tests report what went wrong on stderr and
// through their exit status.
struct ChildChecks {
    int failures = 0;
    void operator()(bool ok, const char* what) {
        if (!ok) {
            std::fprintf(stderr, "failed: %s\n", what);
            ++failures;
        }
    }
    int status() const { return failures == 0 ? 0 : 1; }
};

// The bulb and the sphere are built by the first render of a process, so
// that call is watched in a child process (the threadsafe death-test style
// re-executes this binary with only the one test).
int firstRenderWithoutLights() {
    ShaderProgram program = bulbProgram();
    UBO material(48, 1);
    ChildChecks check;
    GLRecorder rec;
    Light::render(program, material);
    check(draws(rec) == 0, "nothing is drawn without lights");
    check(rec.count("glGenVertexArrays") >= 2, "the bulb and the sphere get vertex arrays");
    bool spherePositions = false;
    bool sphereIndices = false;
    for (const GLCall& c : rec.named("glBufferData")) {
        spherePositions = spherePositions || c.i(1) == 289 * 12;
        sphereIndices = sphereIndices || c.i(1) == 1440 * 4;
    }
    check(spherePositions && sphereIndices, "the sphere of detail 16 is uploaded");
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
    ShaderProgram program = bulbProgram(); // read from the build directory
    UBO material(48, 1);
    UBO block(Light::getUBOsize(), 2);

    char dirTemplate[] = "/tmp/deferred-bulb-XXXXXX";
    const char* scratch = mkdtemp(dirTemplate);
    if (scratch == nullptr)
        return 2;
    const std::filesystem::path root(scratch);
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
        check(rec.sequence({"glPolygonMode", "glDrawElements", "glDrawArrays"}) ==
                  std::vector<std::string>{"glPolygonMode", "glDrawElements", "glPolygonMode"},
              "only the wireframe sphere is drawn");
        const auto matrices = rec.named("glUniformMatrix4fv");
        check(matrices.size() == 1 && matrices[0].dataAs<float>()[0] == 3.0f, "the sphere is scaled by the radius");
    }
    light.destroy();
    std::filesystem::current_path(back);
    std::filesystem::remove_all(root);
    return check.status();
}

TEST(BulbFreshProcessTest, FirstCallBuildsTheBulbAndSphereWithoutLights) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(firstRenderWithoutLights()), ::testing::ExitedWithCode(0), "");
}

TEST(BulbFreshProcessTest, BulbFileWithoutModelsStillGetsItsSpheres) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(renderWithAnEmptyBulbFile()), ::testing::ExitedWithCode(0), "");
}

class BulbTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        emptyPool();
        program.use();
    }
    void TearDown() override {
        emptyPool();
        GLTest::TearDown();
    }

    ShaderProgram program = bulbProgram();
    UBO material{48, 1};
    UBO block{Light::getUBOsize(), 2};
};

struct LightCase {
    glm::vec3 color;
    float radius;
    float angle;
    glm::vec3 position;
    glm::quat rotation;
    glm::vec3 axis; // where the rotation takes the light's +Z
};

glm::vec3 kaOf(const GLCall& bufferData) {
    glm::vec3 ka;
    std::memcpy(&ka, bufferData.data.data(), sizeof ka);
    return ka;
}

TEST_F(BulbTest, EachLightDrawsItsBulbThenItsWireSphereInIndexOrder) {
    const LightCase cases[] = {
        {{1, 0, 0}, 10.0f, 360.0f, {1, 2, 3}, glm::quat(1, 0, 0, 0), {0, 0, 1}},
        {{0, 0, 1}, 2.0f, 70.0f, {-4, 0, 5}, glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0)), {1, 0, 0}},
    };
    for (const LightCase& c : cases) {
        Light& l = Light::getNew();
        l.e_color() = c.color;
        l.e_radius() = c.radius;
        l.e_angle() = c.angle;
        l.e_position() = c.position;
        l.e_rotation() = c.rotation;
    }
    Light::upload(block);

    GLRecorder rec;
    Light::render(program, material);

    const GLint angleLoc = glGetUniformLocation(program.handler, "angle");
    const GLint directionLoc = glGetUniformLocation(program.handler, "direction");

    // Split the calls at each light's first one, the "direction" upload.
    std::vector<std::vector<GLCall>> perLight;
    for (const GLCall& c : rec.calls()) {
        if (c.name == "glUniform3fv")
            perLight.emplace_back();
        if (!perLight.empty())
            perLight.back().push_back(c);
    }
    ASSERT_EQ(perLight.size(), 2u);

    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE("light " + std::to_string(i));
        const LightCase& c = cases[i];
        const auto& calls = perLight[i];
        EXPECT_EQ(calls[0].i(0), directionLoc);
        const auto axis = calls[0].dataAs<float>();
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(axis[k], c.axis[k], 1e-6f);

        // Bulb phase: up to the switch to lines. Sphere phase: until fill.
        std::size_t line = 0;
        while (line < calls.size() && !(calls[line].name == "glPolygonMode" && calls[line].i(1) == GL_LINE))
            ++line;
        ASSERT_LT(line, calls.size()) << "no switch to wireframe";

        std::vector<float> angles;
        std::vector<GLCall> bulbMaterials;
        std::size_t bulbDraws = 0;
        for (std::size_t k = 0; k < line; ++k) {
            const GLCall& call = calls[k];
            if (call.name == "glUniform1f") {
                EXPECT_EQ(call.i(0), angleLoc);
                angles.push_back(float(call.f(1)));
            } else if (call.name == "glBufferData" && call.i(1) == 48) {
                bulbMaterials.push_back(call);
            } else if (call.name == "glDrawElements" || call.name == "glDrawArrays") {
                ++bulbDraws;
            } else if (call.name == "glUniformMatrix4fv") {
                const auto m = call.dataAs<float>();
                EXPECT_EQ(glm::vec3(m[12], m[13], m[14]), c.position) << "the bulb sits at the light";
            }
        }
        ASSERT_EQ(angles.size(), 2u) << "180 for the bulb, then the half angle for the sphere";
        EXPECT_EQ(angles[0], 180.0f);
        EXPECT_EQ(angles[1], c.angle / 2.0f);
        EXPECT_GE(bulbDraws, 1u);
        ASSERT_FALSE(bulbMaterials.empty());
        EXPECT_EQ(kaOf(bulbMaterials.front()), c.color) << "the bulb's first model carries the light colour";

        std::vector<std::string> sphere;
        GLCall sphereMaterial, sphereMatrix;
        for (std::size_t k = line; k < calls.size(); ++k) {
            const GLCall& call = calls[k];
            if (call.name == "glPolygonMode" || call.name == "glDrawElements" || call.name == "glDrawArrays")
                sphere.push_back(call.name + (call.name == "glPolygonMode" ? (call.i(1) == GL_LINE ? " line" : " fill") : ""));
            if (call.name == "glBufferData" && call.i(1) == 48)
                sphereMaterial = call;
            if (call.name == "glUniformMatrix4fv")
                sphereMatrix = call;
        }
        EXPECT_EQ(sphere, (std::vector<std::string>{"glPolygonMode line", "glDrawElements", "glPolygonMode fill"}));
        ASSERT_EQ(sphereMaterial.data.size(), 48u);
        EXPECT_EQ(kaOf(sphereMaterial), c.color);
        const glm::mat4 expected = glm::scale(glm::translate(glm::mat4(1.0f), c.position), glm::vec3(c.radius));
        ASSERT_EQ(sphereMatrix.data.size(), 64u);
        const auto m = sphereMatrix.dataAs<float>();
        for (int k = 0; k < 16; ++k)
            EXPECT_NEAR(m[k], (&expected[0][0])[k], 1e-5f) << "sphere matrix element " << k;
    }

    GLint mode[2] = {0, 0};
    glGetIntegerv(GL_POLYGON_MODE, mode);
    EXPECT_EQ(mode[0], GL_FILL);
}

// The default camera looks along +z with world +x on the left of the screen:
// a red bulb at x = +0.04 lands left of the centre, a blue one at -0.04 right.
TEST_F(BulbTest, BulbsShowOnScreenInTheirLightsColours) {
    const struct {
        glm::vec3 color;
        glm::vec3 position;
        int pixelX;
    } bulbs[] = {{{1, 0, 0}, {0.04f, 0.0f, 0.2f}, 296}, {{0, 0, 1}, {-0.04f, 0.0f, 0.2f}, 504}};
    for (const auto& b : bulbs) {
        Light& l = Light::getNew();
        l.e_color() = b.color;
        l.e_radius() = 0.015f;
        l.e_position() = b.position;
    }
    Light::upload(block);
    UBO camera(140, 0);
    camera.loadSub(Camera::current()->getData(), 140, 0);

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, 800, 600);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    program.use();
    Light::render(program, material);
    glFinish();
    const Image image = readPixels(0, 0, 800, 600);
    savePng(image, artefactPath("bulbs.png"));

    for (const auto& b : bulbs) {
        const std::uint8_t* px = image.at(b.pixelX, 305);
        EXPECT_EQ(px[0], std::uint8_t(b.color.r * 255)) << "bulb at x " << b.pixelX;
        EXPECT_EQ(px[1], 0) << "bulb at x " << b.pixelX;
        EXPECT_EQ(px[2], std::uint8_t(b.color.b * 255)) << "bulb at x " << b.pixelX;
    }
    const std::uint8_t* between = image.at(400, 305);
    EXPECT_EQ(between[0] + between[1] + between[2], 0) << "nothing drawn between the two ranges";
}

TEST_F(BulbTest, NoLiveLightsDrawNothing) {
    Light::render(program, material); // builds the statics if no test did yet
    GLRecorder rec;
    Light::render(program, material);
    EXPECT_EQ(draws(rec), 0u);
    EXPECT_EQ(rec.count("glPolygonMode"), 0u);
}

} // namespace
