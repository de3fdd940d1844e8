// The lighting equation of shaders/lighting.frag, texel by texel: one
// G-buffer texel, a light block and a sun per case, shaded by the renderer's
// own lighting program over its own full-screen quad into a one-texel float
// target, against the documented result.

#include "Buffers.h"
#include "Camera.h"
#include "GLTest.h"
#include "Lights.h"
#include "OffscreenTarget.h"
#include "PipelinePrograms.h"
#include "TestPrograms.h"
#include "TileLists.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

struct GTexel {
    glm::vec3 position{0.0f};
    glm::vec3 normal{0.0f, 1.0f, 0.0f};
    glm::vec3 diffuse{0.0f};
    float p = 1.0f;
    glm::vec3 ambient{0.0f};
    float specular = 0.0f;
};

struct LightingCase {
    const char* label;
    GTexel texel;
    std::vector<LightData> lights;
    int count;
    glm::vec3 sunDirection;
    glm::vec3 sunColor;
    glm::vec3 eye;
    glm::vec3 expected;
};

LightData light(glm::vec3 position, glm::vec3 color, float radius, glm::vec4 direction = {0, 0, 1, 180}) {
    LightData d{};
    d.position = position;
    d.color = color;
    const float linear = radius > 0 ? 4.5f / radius : 0.0f;
    d.attenuation = {radius, linear, 4.0f * linear * linear};
    d.direction = direction;
    return d;
}

// The documented falloff of a light with the pool's coefficients.
float falloff(float d, float radius) {
    const float linear = 4.5f / radius, quadratic = 4.0f * linear * linear;
    const float q = d / radius;
    const float window = (1.0f - q * q * q * q) * (1.0f - q * q * q * q);
    return window / (1.0f + linear * d + quadratic * d * d);
}

glm::vec4 spot(float degreesFromDown, float halfAngle) {
    const float a = glm::radians(degreesFromDown);
    return {std::sin(a), -std::cos(a), 0.0f, halfAngle};
}

// Alpha 0.5 marks a texel that the quad did not reach.
const glm::vec4 unshaded(0.25f, 0.5f, 0.75f, 0.5f);

class LightingTest : public PipelineProgramTest<makeLightingProgram> {
protected:
    void SetUp() override {
        PipelineProgramTest::SetUp();
        for (GLuint& t : gbuffer) {
            glGenTextures(1, &t);
            glBindTexture(GL_TEXTURE_2D, t);
            glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA32F, 1, 1);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        }
    }
    void TearDown() override {
        glDeleteTextures(4, gbuffer.data());
        glActiveTexture(GL_TEXTURE0);
        PipelineProgramTest::TearDown();
    }

    glm::vec3 shade(const LightingCase& c) {
        // Position w 0 tags the texel as Blinn-Phong.
        const std::array<glm::vec4, 4> texels = {glm::vec4(c.texel.position, 0.0f), glm::vec4(c.texel.normal, 0.0f),
                                                 glm::vec4(c.texel.diffuse, c.texel.p),
                                                 glm::vec4(c.texel.ambient, c.texel.specular)};
        for (int i = 0; i < 4; ++i) {
            glActiveTexture(GL_TEXTURE0 + i);
            glBindTexture(GL_TEXTURE_2D, gbuffer[i]);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RGBA, GL_FLOAT, &texels[i]);
        }

        // A rotated view, so that only its true inverse yields the eye; the
        // block's position is deliberately somewhere else.
        CameraData camera{};
        camera.projection = glm::mat4(1.0f);
        camera.view = glm::lookAt(c.eye, c.texel.position, glm::vec3(0.3f, 0.1f, -1.0f));
        camera.position = glm::vec3(7.0f, -3.0f, 2.0f);
        cameraUbo.loadSub(&camera, 140, 0);

        std::vector<std::uint8_t> block(19204, 0);
        if (!c.lights.empty()) // memcpy from an empty vector's null data() is undefined
            std::memcpy(block.data(), c.lights.data(), c.lights.size() * sizeof(LightData));
        std::memcpy(block.data() + 19200, &c.count, 4);
        lightUbo.loadSub(block.data(), 19204, 0);
        Sun sun(c.sunDirection, c.sunColor);
        sunUbo.loadSub(&sun, 32, 0);

        // The texel's one tile lists every light the count admits, as the
        // renderer's lists would at worst.
        EveryLightListed listed(std::clamp(c.count, 0, Light::blockCapacity));
        OffscreenTarget target(1, 1, GL_RGBA32F, TargetDepth::none, unshaded);
        program.use();
        quad.render();
        const glm::vec4 out = target.colours()[0];
        EXPECT_EQ(out.a, 1.0f);
        return glm::vec3(out);
    }

    // Made before the G-buffer textures are bound: a Model's unset texture
    // slots bind the white fallback on unit 3.
    Model quad = makeFullScreenQuad();
    std::array<GLuint, 4> gbuffer{};
    UBO cameraUbo{140, 0};
    UBO lightUbo{19204, 2};
    UBO sunUbo{32, 3};
};

TEST_F(LightingTest, ShadesOneTexelAsDocumented) {
    const glm::vec3 red(1, 0, 0), none(0.0f), grey(0.4f);
    const glm::vec3 above(0, 5, 0);
    GTexel matte;
    matte.diffuse = glm::vec3(1.0f);
    GTexel shiny; // only a highlight, exponent 1000 / p
    shiny.specular = 0.5f;
    GTexel shinyP100 = shiny;
    shinyP100.p = 100.0f; // exponent 10
    GTexel shinyP2000 = shiny;
    shinyP2000.p = 2000.0f; // exponent 0.5, clamped to 1
    GTexel background;
    background.normal = glm::vec3(0.0f);
    background.diffuse = background.ambient = glm::vec3(1.0f);
    GTexel sunlit;
    sunlit.diffuse = glm::vec3(0.5f);
    sunlit.ambient = glm::vec3(0.2f);

    const LightData near = light({0, 2, 0}, red, 10.0f);
    const float atTwo = falloff(2.0f, 10.0f);
    // An eye 60 degrees off the normal with the light straight above: N.H = cos 30.
    const glm::vec3 eye60 = 5.0f * glm::vec3(std::sin(glm::radians(60.0f)), std::cos(glm::radians(60.0f)), 0.0f);
    const float cos30 = std::cos(glm::radians(30.0f));

    const std::vector<LightingCase> cases = {
        {"no geometry is black", background, {near}, 1, {0, 1, 0}, grey, above, none},
        {"sun overhead, unnormalised, plus ambient", sunlit, {}, 0, {0, 5, 0}, grey, above,
         glm::vec3(0.2f * 0.4f + 0.5f * 0.4f)},
        {"sun at 60 degrees", sunlit, {}, 0, {std::sqrt(3.0f), 1, 0}, grey, above, glm::vec3(0.08f + 0.5f * 0.5f * 0.4f)},
        {"sun below the surface leaves ambient", sunlit, {}, 0, {0, -1, 0}, grey, above, glm::vec3(0.08f)},
        {"point light in range", matte, {near}, 1, {0, 1, 0}, none, above, red * atTwo},
        {"light count leaves later records out", matte, {near, near}, 1, {0, 1, 0}, none, above, red * atTwo},
        {"count zero lights nothing", matte, {near}, 0, {0, 1, 0}, none, above, none},
        {"beyond the radius", matte, {light({0, 12, 0}, red, 10.0f)}, 1, {0, 1, 0}, none, above, none},
        {"just inside the radius fades to almost nothing", matte, {light({0, 9.99f, 0}, red, 10.0f)}, 1, {0, 1, 0},
         none, above, red * falloff(9.99f, 10.0f)},
        {"radius zero", matte, {light({0, 1, 0}, red, 0.0f)}, 1, {0, 1, 0}, none, above, none},
        {"behind the surface", matte, {light({0, -2, 0}, red, 10.0f)}, 1, {0, 1, 0}, none, above, none},
        {"spot aimed at the texel", matte, {light({0, 2, 0}, red, 10.0f, spot(0, 35))}, 1, {0, 1, 0}, none, above,
         red * atTwo},
        {"spot 30 degrees off, half-angle 35", matte, {light({0, 2, 0}, red, 10.0f, spot(30, 35))}, 1, {0, 1, 0},
         none, above, red * atTwo},
        {"spot 40 degrees off, half-angle 35", matte, {light({0, 2, 0}, red, 10.0f, spot(40, 35))}, 1, {0, 1, 0},
         none, above, none},
        {"spot aimed away", matte, {light({0, 2, 0}, red, 10.0f, spot(180, 35))}, 1, {0, 1, 0}, none, above, none},
        {"half-angle 180 lights all around", matte, {light({0, 2, 0}, red, 10.0f, spot(180, 180))}, 1, {0, 1, 0},
         none, above, red * atTwo},
        {"highlight with the eye from the inverse view", shiny, {near}, 1, {0, 1, 0}, none, above, red * 0.5f * atTwo},
        {"exponent 1000 / p", shinyP100, {near}, 1, {0, 1, 0}, none, eye60,
         red * 0.5f * std::pow(cos30, 10.0f) * atTwo},
        {"exponent clamped to 1", shinyP2000, {near}, 1, {0, 1, 0}, none, eye60, red * 0.5f * cos30 * atTwo},
        {"sun highlight", shiny, {}, 0, {0, 1, 0}, grey, above, grey * 0.5f},
    };
    for (const LightingCase& c : cases) {
        SCOPED_TRACE(c.label);
        const glm::vec3 got = shade(c);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(got[i], c.expected[i], 1e-4f + 1e-4f * c.expected[i]) << "component " << i;
    }
}

TEST_F(LightingTest, ConeEdgeIsSmoothAndInsideTheHalfAngle) {
    GTexel matte;
    matte.diffuse = glm::vec3(1.0f);
    float previous = 2.0f;
    for (float off = 33.0f; off <= 35.5f; off += 0.25f) {
        SCOPED_TRACE(off);
        const LightingCase c{"", matte, {light({0, 2, 0}, {1, 0, 0}, 10.0f, spot(off, 35))}, 1, {0, 1, 0},
                             glm::vec3(0.0f), {0, 5, 0}, glm::vec3(0.0f)};
        const float r = shade(c).r / falloff(2.0f, 10.0f);
        EXPECT_LE(r, previous + 1e-5f) << "never brighter further out";
        if (off <= 34.0f) {
            EXPECT_NEAR(r, 1.0f, 1e-4f);
        } else if (off >= 35.0f) {
            EXPECT_EQ(r, 0.0f);
        }
        previous = r;
    }
}

// The lights' terms are added in ascending order, as the full loop adds
// them. On a float target 1.0 first swallows every 2^-25 after it (each is
// below half its last place), while the 2^-25 terms added first make
// 31 x 2^-25 and round 1.0 up to 1 + 2^-20: only an ascending walk gives
// exactly 1.
TEST_F(LightingTest, LightsAreSummedInAscendingOrderWithinAndAcrossTheTilesWords) {
    GTexel matte;
    matte.diffuse = glm::vec3(1.0f);
    // Straight above at distance 1, radius 256: N.L is 1, the window rounds
    // to 1, no attenuation: the term is exactly the light's colour.
    const auto exact = [](float term) {
        LightData d{};
        d.position = {0, 1, 0};
        d.color = glm::vec3(term);
        d.attenuation = {256.0f, 0.0f, 0.0f};
        d.direction = {0, 0, 1, 180};
        return d;
    };
    const float small = std::ldexp(1.0f, -25);
    struct OrderCase {
        const char* label;
        int count, firstSmall; // light 0 adds 1; lights firstSmall .. firstSmall + 30 add 2^-25
    };
    for (const OrderCase& order : {OrderCase{"lights 1-31, in the tile's first word", 32, 1},
                                   OrderCase{"lights 33-63, in its second word", 64, 33}}) {
        SCOPED_TRACE(order.label);
        std::vector<LightData> lights(static_cast<std::size_t>(order.count), exact(0.0f));
        lights[0] = exact(1.0f);
        for (int i = order.firstSmall; i < order.firstSmall + 31; ++i)
            lights[static_cast<std::size_t>(i)] = exact(small);
        const LightingCase c{"", matte, lights, order.count, {0, 1, 0}, glm::vec3(0.0f), {0, 5, 0}, glm::vec3(0.0f)};
        const glm::vec3 got = shade(c);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(got[i], 1.0f) << "component " << i << " is 1 + " << got[i] - 1.0f;
    }
}

} // namespace
