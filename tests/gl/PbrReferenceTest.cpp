// The metallic-roughness model's deferred picture against the BRDF written
// a second time in C++ (MetallicRoughness.h): a grid of spheres, metallic
// from 0 to 1 across and roughness from 0 to 1 down, under a point light, a
// spot light and the sun, drawn without tone mapping. The reference shades
// each pixel at the position and normal the G-buffer holds, so what it
// checks is the lighting: the BRDF, the lights' falloff and cones, the
// sRGB encoding. The camera looks along +z, so metallic grows to the left.

#include "Lights.h"
#include "Renderer.h"
#include "Sphere.h"

#include "DemoContent.h"
#include "FrameTest.h"
#include "GBufferTexels.h"
#include "Golden.h"
#include "MetallicRoughness.h"
#include "PbrFixture.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int W = 800;

// Frames without the markers, whose lines would cross the pixels read.
const FrameOptions unmarked{GBufferView::Lit, false, false};
constexpr int H = 600;
constexpr int steps = 6; // 0, 0.2, ... 1: whole 255ths, as the G-buffer stores them
constexpr float spacing = 0.7f;
constexpr float radius = 0.3f;
constexpr float pi = 3.14159265358979f;
const glm::vec3 baseColour{0.9f, 0.6f, 0.3f};

struct Ball {
    glm::vec3 centre;
    MetallicRoughnessInputs material;
};

std::vector<Ball> grid() {
    std::vector<Ball> balls;
    for (int row = 0; row < steps; ++row)
        for (int column = 0; column < steps; ++column) {
            const float offset = 0.5f * (steps - 1);
            balls.push_back({{(column - offset) * spacing, (offset - row) * spacing, 6.0f},
                             {baseColour, column / float(steps - 1), row / float(steps - 1)}});
        }
    return balls;
}

void placeSpheres(Scene& scene, const std::vector<Ball>& balls) {
    scene = Scene();
    scene.models.reserve(balls.size());
    for (const Ball& b : balls) {
        Model sphere = genShpere(radius, 48, nullptr);
        sphere.e_position() = b.centre;
        PbrMaterialBlock block;
        block.baseColorFactor = glm::vec4(b.material.baseColor, 1.0f);
        block.metallic = b.material.metallic;
        block.roughness = b.material.roughness;
        drawWithPbr(sphere, plainPbrMaterial(block));
        scene.models.push_back(sphere);
    }
}

void placeLights() {
    Light& point = Light::getNew();
    point.e_position() = glm::vec3(-2.0f, 2.0f, 3.0f);
    point.e_color() = glm::vec3(0.8f, 0.75f, 0.7f);
    point.e_radius() = 12.0f;
    point.e_angle() = 360.0f;

    // Its cone's axis is its +z, turned down towards the grid's lower right.
    Light& spot = Light::getNew();
    spot.e_position() = glm::vec3(2.0f, 2.5f, 3.0f);
    spot.e_rotation() = glm::quat(glm::vec3(0, 0, 1), glm::normalize(glm::vec3(0.5f, -1.0f, 6.0f) - spot.c_position()));
    spot.e_color() = glm::vec3(0.4f, 0.6f, 1.0f);
    spot.e_radius() = 12.0f;
    spot.e_angle() = 20.0f;

    Sun::get().e_direction() = glm::vec3(0.3f, 1.0f, -0.6f);
    Sun::get().e_color() = glm::vec3(0.25f, 0.25f, 0.3f);
}

// The pool's light falloff and cone as the lighting equation documents them.
float falloff(const LightData& light, float d) {
    const float r = light.attenuation.x;
    if (!(d < r))
        return 0.0f;
    const float q = d / r;
    const float window = std::clamp(1.0f - q * q * q * q, 0.0f, 1.0f);
    return window * window / (1.0f + light.attenuation.y * d + light.attenuation.z * d * d);
}

float cone(const LightData& light, glm::vec3 fromLight) {
    const float half = light.direction.w;
    if (half >= 180.0f)
        return 1.0f;
    const float inner = std::max(half - 1.0f, 0.5f * half);
    const float edge0 = std::cos(glm::radians(half)), edge1 = std::cos(glm::radians(inner));
    const float t = std::clamp((glm::dot(fromLight, glm::normalize(glm::vec3(light.direction))) - edge0) / (edge1 - edge0),
                               0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// The radiance towards the eye: a light of colour c gives the irradiance
// pi c at normal incidence, so that a white Lambert surface reflects c.
glm::vec3 reference(glm::vec3 p, glm::vec3 n, glm::vec3 eye, const MetallicRoughnessInputs& m) {
    const glm::vec3 v = glm::normalize(eye - p);
    glm::vec3 colour = metallicRoughnessReflectance(n, glm::normalize(Sun::get().c_direction()), v, m) * pi *
                       Sun::get().c_color();
    for (unsigned int i = 0; i < Light::count; ++i) {
        const LightData& light = Light::data[i];
        const glm::vec3 toLight = light.position - p;
        const float d = glm::length(toLight);
        const glm::vec3 l = toLight / d;
        colour += metallicRoughnessReflectance(n, l, v, m) * pi * light.color * falloff(light, d) * cone(light, -l);
    }
    return colour;
}

std::uint8_t encoded(float linear) { return static_cast<std::uint8_t>(std::lround(srgbEncode(linear) * 255.0f)); }

const Ball& nearest(const std::vector<Ball>& balls, glm::vec3 p) {
    return *std::min_element(balls.begin(), balls.end(), [&](const Ball& a, const Ball& b) {
        return glm::distance(a.centre, p) < glm::distance(b.centre, p);
    });
}

using PbrReferenceTest = FrameTest;

TEST_F(PbrReferenceTest, SphereGridMatchesTheBrdfWrittenFromTheFormulas) {
    Renderer renderer(W, H, demoContent());
    freeAllLights(); // the demo's two
    const std::vector<Ball> balls = grid();
    placeSpheres(renderer.demoScene(), balls);
    placeLights();
    ShadingSettings settings;
    settings.toneMap = ToneMap::None;
    settings.environmentStrength = 0.0f;
    renderer.setShading(settings);
    renderer.frame(unmarked);
    glFinish();
    const Image frame = readPixels(0, 0, W, H);
    const GBufferTexels g = readGBuffer(renderer.gBufferTargets());
    const glm::vec3 eye = glm::inverse(Camera::current()->getView())[3];

    Image expected = frame;
    for (std::size_t i = 0; i < g.position.size(); ++i) {
        if (!g.hasGeometry(i))
            continue;
        const glm::vec3 p(g.position[i]);
        const glm::vec3 c = reference(p, glm::normalize(glm::vec3(g.normal[i])), eye, nearest(balls, p).material);
        for (int ch = 0; ch < 3; ++ch)
            expected.rgba[i * 4 + ch] = encoded(c[ch]);
    }
    const ImageComparison c = compareImages(frame, expected, 2, [&](int x, int y) {
        return g.hasGeometry(static_cast<std::size_t>(y) * W + x);
    });
    savePng(frame, artefactPath("pbr-spheres-deferred.png"));
    savePng(expected, artefactPath("pbr-spheres-reference.png"));
    savePng(c.difference, artefactPath("pbr-spheres-difference-x32.png"));
    std::printf("[ reference ] metallic-roughness spheres: %d pixels, %.4f%% within 2/255, worst %d/255\n", c.pixels,
                c.pixels ? 100.0 * c.within / c.pixels : 0.0, c.worst);
    ASSERT_GT(c.pixels, W * H / 8) << "the spheres cover too little of the view";
    EXPECT_GE(c.within, static_cast<int>(std::ceil(0.999 * c.pixels))) << "worst " << c.worst << "/255 at" << c.offenders;
}

} // namespace
