// The deferred picture against forward shading of the same scene.
//
// The reference program shades every model directly, with the lighting
// equation taken from the text of shaders/lighting.frag above its entry-point
// marker, its libraries spliced in, and a forward main that feeds it the material and textures the way
// the geometry pass fills the G-buffer, at full precision. Whatever the
// G-buffer loses (precision, range, a channel read from the wrong place)
// shows as a difference between the two pictures.

#include "DemoContent.h"
#include "Lights.h"
#include "PipelinePrograms.h"
#include "Renderer.h"
#include "Sphere.h"

#include "FrameTest.h"
#include "Golden.h"
#include "OffscreenTarget.h"
#include "TestPaths.h"
#include "TileLists.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int W = 800;
constexpr int H = 600;

const char* const lightingMarker = "// ---- G-buffer entry point";

// What gshader.frag makes of the material, handed to shade() unquantised.
const char* const forwardMain = R"(
in vec3 worldPosition;
in vec3 worldNormal;
in vec2 uv;

layout(std140, binding = 0) uniform CameraData {
    mat4 projection;
    mat4 view;
    vec3 position;
} camera;

layout(std140, binding = 1) uniform Material {
    vec3 ka;
    vec3 kd;
    vec3 ks;
    float p;
} material;

uniform sampler2D tex_diffuse;
uniform sampler2D tex_ambient;
uniform sampler2D tex_specular;

layout(location = 0) out vec4 fragColor;

void main() {
    // Sampled before any branch: implicit derivatives need uniform control flow.
    vec3 diffuse = material.kd * texture(tex_diffuse, uv).rgb;
    vec3 ambient = material.ka * texture(tex_ambient, uv).rgb;
    vec3 specular = material.ks * texture(tex_specular, uv).rgb;
    float len = length(worldNormal);
    if (!(len > 0.0)) {
        fragColor = vec4(0.0, 0.0, 0.0, 1.0);
        return;
    }
    vec3 colour = shade(worldPosition, worldNormal / len, diffuse, material.p, ambient,
                        (specular.r + specular.g + specular.b) / 3.0, inverse(camera.view)[3].xyz);
    fragColor = vec4(colour, 1.0);
}
)";

std::string writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

bool linked(const ShaderProgram& program) {
    GLint ok = GL_FALSE;
    glGetProgramiv(program.handler, GL_LINK_STATUS, &ok);
    return ok == GL_TRUE;
}

// Empty when the marker is missing, so the caller can fail with a reason.
// The libraries are spliced in first, since the file written goes elsewhere.
std::string forwardSource() {
    const std::string lighting = readShaderSource("shaders/lighting.frag").text;
    const std::size_t marker = lighting.find(lightingMarker);
    if (marker == std::string::npos)
        return {};
    return lighting.substr(0, marker) + forwardMain;
}

// Left in use, its samplers on units 0 to 2 like the geometry program's.
ShaderProgram forwardProgram() {
    const std::string fragment = writeFile(artefactPath("forward.frag"), forwardSource());
    ShaderProgram program = makeProgram("shaders/gshader.vert", fragment.c_str());
    bindMaterialSamplers(program);
    return program;
}

// The material block has to be written through a UBO of our own; the
// renderer's stays attached again afterwards, for its next frame.
class MaterialBinding {
public:
    MaterialBinding() {
        glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 1, &previous);
        buffer = std::make_unique<UBO>(48, 1);
    }
    ~MaterialBinding() { glBindBufferBase(GL_UNIFORM_BUFFER, 1, static_cast<GLuint>(previous)); }
    UBO& ubo() { return *buffer; }

private:
    GLint previous = 0;
    std::unique_ptr<UBO> buffer;
};

struct Pictures {
    Image frame;          // the renderer's frame, bulbs included
    Image deferred;       // its lighting pass alone, run again over its G-buffer
    Image forward;        // the reference, before its bulbs
    Image forwardBulbs;   // the reference with the same bulb pass on top
    std::vector<float> depth; // the reference's depth: 1 where no geometry is
    std::vector<glm::vec4> deferredFloat, forwardFloat; // before rounding
};

// Into whatever framebuffer is bound.
void lightingPassAgain(const GBuffer& g, ShaderProgram& lighting, Model& quad) {
    Texture targets[] = {g.position, g.normal, g.diffuseP, g.ambientSpecular};
    lighting.use();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (Texture& target : targets)
        target.use();
    quad.render();
}

// As the window stores a colour: clamped, then to the nearest of 256 steps.
Image rounded(const std::vector<glm::vec4>& colours) {
    Image image;
    image.width = W;
    image.height = H;
    image.rgba.resize(colours.size() * 4);
    for (std::size_t i = 0; i < colours.size(); ++i)
        for (int ch = 0; ch < 4; ++ch)
            image.rgba[i * 4 + ch] =
                static_cast<std::uint8_t>(std::floor(glm::clamp(colours[i][ch], 0.0f, 1.0f) * 255.0f + 0.5f));
    return image;
}

// One frame of the renderer, and its lighting pass once more into the window
// without the bulbs over it. Then, into a float target, the same lighting
// pass and the reference, drawn with the blocks that frame left at binding
// points 0, 2 and 3, and the bulb pass over the reference.
//
// The reference goes to a float target like the G-buffer: llvmpipe builds a
// fragment shader anew for each kind of target, and its texture LOD is not
// bit-identical between them, which shows at mip transitions of the floor.
Pictures renderBoth(Renderer& renderer) {
    Pictures out;
    renderer.frame();
    glFinish();
    out.frame = readPixels(0, 0, W, H);

    ShaderProgram lighting = makeLightingProgram();
    Model quad = makeFullScreenQuad();
    lightingPassAgain(renderer.gBufferTargets(), lighting, quad);
    glFinish();
    out.deferred = readPixels(0, 0, W, H);

    MaterialBinding material;
    ShaderProgram forward = forwardProgram();
    ShaderProgram bulbs = makeBulbProgram();
    BulbPass bulbPass;
    // Bound for drawing from here on; reading it moves only the read binding.
    OffscreenTarget target(W, H, GL_RGBA32F, TargetDepth::buffer);
    lightingPassAgain(renderer.gBufferTargets(), lighting, quad);
    out.deferredFloat = target.colours();

    forward.use();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    renderer.demoScene().render(forward, material.ubo());
    out.forwardFloat = target.colours();
    out.forward = rounded(out.forwardFloat);
    out.depth = target.depths();

    bulbs.use();
    renderBulbPass(bulbs, material.ubo(), bulbPass, W, H);
    out.forwardBulbs = rounded(target.colours());
    return out;
}

// Largest channel error over the geometry pixels, and its 99.9th
// percentile, in units of 1/255, before rounding and clamping.
struct FloatComparison {
    float worst = 0, p999 = 0;
    double mean = 0;
};

FloatComparison compareFloat(const Pictures& p) {
    FloatComparison c;
    std::vector<float> errors;
    for (std::size_t i = 0; i < p.depth.size(); ++i) {
        if (!(p.depth[i] < 1.0f))
            continue;
        const glm::vec4 d = glm::abs(p.deferredFloat[i] - p.forwardFloat[i]) * 255.0f;
        const float e = std::max(d.r, std::max(d.g, d.b));
        errors.push_back(e);
        c.mean += e;
        c.worst = std::max(c.worst, e);
    }
    if (!errors.empty())
        c.mean /= static_cast<double>(errors.size());
    c.p999 = percentile999(errors);
    return c;
}

void report(const std::string& what, const ImageComparison& c) {
    std::printf("[ reference ] %s: %d pixels, %.4f%% within 2/255, worst %d/255, 99.9th percentile %d/255\n",
                what.c_str(), c.pixels, c.pixels ? 100.0 * c.within / c.pixels : 0.0, c.worst, c.p999);
}

void expectWithinTolerance(const std::string& what, const ImageComparison& c) {
    EXPECT_GE(c.within, static_cast<int>(std::ceil(0.999 * c.pixels)))
        << what << ": worst " << c.worst << "/255 at" << c.offenders;
    EXPECT_LE(c.p999, 2) << what;
}

// The lighting pass against the reference over every pixel that shows
// geometry; then the whole frame, bulbs and spheres included, against the
// reference with the same bulb pass drawn over it. The reference's bulbs are
// tested against the reference's own depth, so a sphere line lying on a
// surface may come out differently in a pixel or two.
void expectMatch(const std::string& name, const Pictures& p) {
    const ImageComparison lit =
        compareImages(p.deferred, p.forward, 2, [&](int x, int y) { return p.depth[static_cast<std::size_t>(y) * W + x] < 1.0f; });
    const ImageComparison frame = compareImages(p.frame, p.forwardBulbs, 2);
    savePng(p.frame, artefactPath(name + "-frame.png"));
    savePng(p.deferred, artefactPath(name + "-deferred.png"));
    savePng(p.forward, artefactPath(name + "-forward.png"));
    savePng(p.forwardBulbs, artefactPath(name + "-forward-bulbs.png"));
    savePng(lit.difference, artefactPath(name + "-difference-x32.png"));
    savePng(frame.difference, artefactPath(name + "-frame-difference-x32.png"));
    report(name + " lighting pass, geometry pixels", lit);
    report(name + " whole frame with bulbs", frame);
    const FloatComparison unrounded = compareFloat(p);
    std::printf("[ reference ] %s lighting pass before rounding: worst %.3f/255, 99.9th percentile %.3f/255, mean %.4f/255\n",
                name.c_str(), unrounded.worst, unrounded.p999, unrounded.mean);

    ASSERT_GT(lit.pixels, W * H / 4) << "the scene covers too little of the view to say anything";
    expectWithinTolerance(name + " lighting pass", lit);
    expectWithinTolerance(name + " whole frame", frame);
    // Before rounding, what the G-buffer loses stays well under one step. A
    // normal kept to six bits still passes the rounded comparison (only a
    // few highlight pixels are off), but not this.
    EXPECT_LE(unrounded.worst, 2.0f) << name;
    EXPECT_LE(unrounded.p999, 0.5f) << name;
}

// ---- the many-lights scene

// A rectangle with corners origin, origin + u, origin + u + v, origin + v.
Model panel(glm::vec3 origin, glm::vec3 u, glm::vec3 v, float tiles) {
    const glm::vec3 normal = glm::normalize(glm::cross(u, v));
    const glm::vec3 corners[] = {origin, origin + u, origin + u + v, origin + v};
    const glm::vec3 normals[] = {normal, normal, normal, normal};
    const glm::vec2 uvs[] = {{0, 0}, {tiles, 0}, {tiles, tiles}, {0, tiles}};
    const unsigned int indices[] = {0, 1, 2, 0, 2, 3};
    Model model(nullptr);
    model.load_verteces(corners, 4);
    model.load_normals(normals, 4);
    model.load_texCoords(uvs, 4);
    model.load_indices(indices, 6);
    return model;
}

// A model whose slots were never set leaves units 0 to 2 as they were, and
// after a lighting pass those hold the G-buffer itself: give it the white
// texture on each of its own units, as the importer does for absent maps.
void plainTextures(Model& model) {
    Texture diffuse(0, ""), ambient(1, ""), specular(2, "");
    model.set_texture(diffuse);
    model.set_texture(ambient);
    model.set_texture(specular);
}

Material material(glm::vec3 ka, glm::vec3 kd, glm::vec3 ks, float ns) {
    Material m;
    m.ka = ka;
    m.kd = kd;
    m.ks = ks;
    m.p = 1000.0f / ns;
    return m;
}

glm::quat turn(float degrees, glm::vec3 axis) { return glm::angleAxis(glm::radians(degrees), glm::normalize(axis)); }

// A light's +z is its cone's axis.
const glm::quat pointDown = turn(90, {1, 0, 0});
const glm::quat pointUp = turn(-90, {1, 0, 0});

Light& addLight(glm::vec3 position, glm::vec3 colour, float radius, float angle, Node* parent = nullptr,
                glm::quat rotation = glm::quat(1, 0, 0, 0)) {
    Light& light = Light::getNew();
    if (parent != nullptr)
        light.setParent(parent);
    light.e_position() = position;
    light.e_rotation() = rotation;
    light.e_color() = colour;
    light.e_radius() = radius;
    light.e_angle() = angle;
    return light;
}

// Seen by the default camera at the origin looking along +z: a textured
// floor, a back wall, a cube from the fixture, three spheres of different
// gloss, and some forty lights. The nodes that carry lights are moved and
// turned once the first frame has uploaded them.
struct LightsScene {
    Node lamp;      // spot lamps hang from it, pointing down
    Node turntable; // a ring of lights facing outwards
    Node orbit;     // carries a sphere, which carries a light

    explicit LightsScene(Scene& scene) {
        scene = loadOBJtoScene(fixturePath("obj/cube.obj").c_str(), fixturePath("obj/").c_str(),
                               fixturePath("obj/").c_str());
        scene.root.e_position() = glm::vec3(2.4f, -0.3f, 6.0f);
        scene.root.e_rotation() = turn(35, {1, 1, 0});
        scene.root.e_scale() = glm::vec3(0.6f);
        // Reserved: growth would copy the models and re-link them.
        scene.models.reserve(scene.models.size() + 5);

        Model floor = panel({7, -1, 1}, {-14, 0, 0}, {0, 0, 11}, 3);
        floor.material = material(glm::vec3(0.3f), glm::vec3(0.8f), glm::vec3(0.5f), 120);
        Texture floorDiffuse(0, "../resources/textures/blob_diffuse.png");
        Texture floorAmbient(1, "");
        Texture floorSpecular(2, "../resources/textures/blob_specular.png");
        floor.set_texture(floorDiffuse);
        floor.set_texture(floorAmbient);
        floor.set_texture(floorSpecular);
        scene.models.push_back(floor);

        Model wall = panel({8, -1, 9}, {-16, 0, 0}, {0, 7, 0}, 1);
        wall.material = material(glm::vec3(0.2f), glm::vec3(0.6f, 0.6f, 0.7f), glm::vec3(0.2f), 20);
        plainTextures(wall);
        scene.models.push_back(wall);

        struct Ball {
            glm::vec3 centre;
            float radius;
            Material material;
        };
        const Ball balls[] = {
            // Nearly a mirror: the highest exponent the equation allows.
            {{-2.0f, -0.2f, 5.0f}, 0.8f, material(glm::vec3(0.1f), glm::vec3(0.8f), glm::vec3(1.0f), 1000)},
            {{1.2f, -0.5f, 3.8f}, 0.5f, material(glm::vec3(0.1f, 0.2f, 0.3f), {0.2f, 0.6f, 0.9f}, glm::vec3(0.5f), 60)},
        };
        for (const Ball& b : balls) {
            Model sphere = genShpere(b.radius, 48, nullptr);
            sphere.e_position() = b.centre;
            sphere.material = b.material;
            plainTextures(sphere);
            scene.models.push_back(sphere);
        }
        orbit.e_position() = glm::vec3(0.0f, 1.2f, 6.5f);
        Model moon = genShpere(0.7f, 48, &orbit);
        moon.e_position() = glm::vec3(0.8f, 0.0f, 0.0f);
        moon.material = material(glm::vec3(0.15f), {0.9f, 0.5f, 0.2f}, glm::vec3(0.9f), 300);
        plainTextures(moon);
        scene.models.push_back(moon);

        Sun::get().e_direction() = glm::vec3(-0.4f, 1.0f, -0.6f);
        Sun::get().e_color() = glm::vec3(0.15f, 0.14f, 0.12f);

        const glm::vec3 hues[] = {{1.0f, 0.3f, 0.2f}, {0.3f, 1.0f, 0.3f}, {0.25f, 0.4f, 1.0f}, {1.0f, 0.8f, 0.2f},
                                  {0.8f, 0.3f, 1.0f}, {0.2f, 0.9f, 0.9f}, {1.0f, 1.0f, 1.0f}};
        int next = 0;
        auto hue = [&](float scale) { return hues[next++ % 7] * scale; };

        // Point lights just above the floor, of several radii.
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < 4; ++j)
                addLight({-5.0f + 2.0f * i, -0.6f, 2.5f + 2.0f * j}, hue(2.5f), 1.0f + 0.4f * ((i + j) % 4), 360);

        // Spots of four widths from the lamp; one more points away from the floor.
        lamp.e_position() = glm::vec3(0.5f, 2.0f, 5.0f);
        lamp.e_rotation() = pointDown;
        const float widths[] = {20, 45, 90, 150};
        for (int k = 0; k < 4; ++k)
            addLight({-3.0f + 2.0f * k, 0.0f, 0.0f}, hue(3.0f), 10.0f, widths[k], &lamp);
        addLight({-4.0f, -0.4f, 7.0f}, glm::vec3(1.0f), 3.0f, 60, nullptr, pointUp);

        // A ring on the turntable: all-round lights and spots facing outwards.
        turntable.e_position() = glm::vec3(0.0f, -0.2f, 4.5f);
        for (int k = 0; k < 8; ++k) {
            const glm::quat outwards = turn(45.0f * k, {0, 1, 0});
            addLight(outwards * glm::vec3(0, 0, 2.2f), hue(2.5f), 2.0f + 0.25f * k, k % 2 ? 90.0f : 360.0f, &turntable,
                     outwards);
        }

        // One all round in the middle of the room, one that reaches nothing,
        // a needle-thin spot onto the wall, a bright one grazing the floor and
        // one that rides on the moon.
        addLight({0.0f, -0.5f, 7.5f}, {1.8f, 1.8f, 1.5f}, 4.0f, 360);
        addLight({-1.0f, 0.0f, 3.0f}, glm::vec3(1.0f), 0.0f, 360);
        addLight({3.0f, 2.0f, 6.0f}, {4.0f, 0.8f, 2.4f}, 8.0f, 1.0f, nullptr, turn(20, {-1, 0, 0}));
        addLight({-3.5f, -0.95f, 3.0f}, glm::vec3(1.0f), 1.0f, 360);
        // Bright enough that the sharpest highlights reach well over 1.
        addLight({-1.0f, 0.9f, 3.6f}, glm::vec3(3.0f), 6.0f, 360);
        addLight({1.5f, 2.0f, 5.0f}, {3.0f, 2.6f, 2.0f}, 6.0f, 360);
        Model& riding = scene.models.back();
        addLight({0.0f, 0.0f, -1.0f}, {0.4f, 0.9f, 1.0f}, 2.5f, 120, &riding, turn(180, {0, 1, 0}));
    }

    // After the first upload, so that the pool sends the new world poses.
    void moveCarriers() {
        lamp.e_position() += glm::vec3(-0.4f, 0.3f, 0.5f);
        lamp.e_rotation() = turn(15, {0, 0, 1}) * lamp.c_rotation();
        turntable.e_rotation() = turn(40, {0, 1, 0});
        turntable.e_position() += glm::vec3(0.3f, 0.0f, 0.2f);
        orbit.e_rotation() = turn(-60, {0, 1, 0});
    }
};

using ReferenceTest = FrameTest;

TEST_F(ReferenceTest, ForwardProgramIsBuiltFromTheLightingEquation) {
    const std::string source = forwardSource();
    ASSERT_FALSE(source.empty()) << "shaders/lighting.frag lost the line \"" << lightingMarker << "\"";
    EXPECT_NE(source.find("shade("), std::string::npos);
    ShaderProgram program = forwardProgram();
    EXPECT_TRUE(linked(program)) << "see " << artefactPath("forward.frag");
}

TEST_F(ReferenceTest, DemoSceneMatchesForwardShading) {
    Renderer renderer(W, H, demoContent());
    const Pictures pictures = renderBoth(renderer);
    expectMatch("demo", pictures);
    expectGolden("demo", pictures.deferred);
}

TEST_F(ReferenceTest, ManyLightsOnMovedParentsMatchForwardShading) {
    Renderer renderer(W, H, demoContent());
    freeAllLights(); // the demo's two
    LightsScene lights(renderer.demoScene());
    renderer.frame();
    lights.moveCarriers();
    const Pictures pictures = renderBoth(renderer);
    expectMatch("lights", pictures);
    expectGolden("lights", pictures.deferred);
}

} // namespace
