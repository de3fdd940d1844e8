// A user's model as the renderer first shows it: from the front, whole in
// the window at any aspect, lit by its own lights, its faces drawn as the
// file says.

#include "DemoContent.h"
#include "Lights.h"
#include "Renderer.h"

#include "FrameTest.h"
#include "Projection.h"
#include "TestPaths.h"

#include <glm/glm.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A square two units across in the plane z, around (x, 0), under a node of
// its own that scales x by `mirror`; a blended one is half transparent.
struct Square {
    float x;
    float z;
    bool facesPlusZ;
    glm::vec3 colour;
    bool doubleSided = false;
    float mirror = 1.0f;
    bool blended = false;
};

// Two triangles, counter-clockwise seen from the side the square faces.
std::vector<glm::vec3> corners(const Square& s) {
    std::vector<glm::vec3> c = {{-1, -1, s.z}, {1, -1, s.z}, {1, 1, s.z}, {-1, -1, s.z}, {1, 1, s.z}, {-1, 1, s.z}};
    if (!s.facesPlusZ) {
        std::swap(c[1], c[2]);
        std::swap(c[4], c[5]);
    }
    return c;
}

std::string vec3Text(const glm::vec3& v) {
    return "[" + std::to_string(v.x) + "," + std::to_string(v.y) + "," + std::to_string(v.z) + "]";
}

// The squares as a glTF file and its buffer in `dir`, with `lights` as the
// file's KHR_lights_punctual lights and `lightNodes` as further root nodes.
std::string writeSquares(const ScratchDir& dir, const std::vector<Square>& squares,
                         const std::string& lights = "", const std::vector<std::string>& lightNodes = {}) {
    std::ofstream bin(dir.file("squares.bin"), std::ios::binary);
    std::string nodes, meshes, accessors, views, materials, roots;
    std::size_t offset = 0;
    for (std::size_t i = 0; i < squares.size(); ++i) {
        const Square& s = squares[i];
        const std::vector<glm::vec3> positions = corners(s);
        const std::vector<glm::vec3> normals(6, glm::vec3(0, 0, s.facesPlusZ ? 1 : -1));
        const std::string sep = i == 0 ? "" : ",";
        for (const auto* data : {&positions, &normals}) {
            bin.write(reinterpret_cast<const char*>(data->data()), 72);
            views += (views.empty() ? "" : ",") + std::string(R"({"buffer":0,"byteOffset":)") +
                     std::to_string(offset) + R"(,"byteLength":72})";
            offset += 72;
        }
        const std::string p = std::to_string(2 * i), n = std::to_string(2 * i + 1);
        accessors += sep + R"({"bufferView":)" + p + R"(,"componentType":5126,"count":6,"type":"VEC3",)" +
                     R"("min":[-1,-1,)" + std::to_string(s.z) + R"(],"max":[1,1,)" + std::to_string(s.z) + "]}," +
                     R"({"bufferView":)" + n + R"(,"componentType":5126,"count":6,"type":"VEC3"})";
        meshes += sep + R"({"primitives":[{"attributes":{"POSITION":)" + p + R"(,"NORMAL":)" + n +
                  R"(},"material":)" + std::to_string(i) + "}]}";
        materials += sep + R"({"pbrMetallicRoughness":{"baseColorFactor":)" +
                     vec3Text(s.colour).insert(vec3Text(s.colour).size() - 1, s.blended ? ",0.5" : ",1") +
                     R"(,"metallicFactor":0},"doubleSided":)" + (s.doubleSided ? "true" : "false") +
                     (s.blended ? R"(,"alphaMode":"BLEND"})" : "}");
        nodes += sep + R"({"mesh":)" + std::to_string(i) + R"(,"translation":[)" + std::to_string(s.x) +
                 R"(,0,0],"scale":[)" + std::to_string(s.mirror) + ",1,1]}";
        roots += sep + std::to_string(i);
    }
    for (std::size_t i = 0; i < lightNodes.size(); ++i) {
        nodes += "," + lightNodes[i];
        roots += "," + std::to_string(squares.size() + i);
    }
    const std::string extensions =
        lights.empty() ? ""
                       : R"("extensionsUsed":["KHR_lights_punctual"],"extensions":{"KHR_lights_punctual":{"lights":[)" +
                             lights + "]}},";
    std::ofstream(dir.file("squares.gltf"))
        << R"({"asset":{"version":"2.0"},)" << extensions << R"("scene":0,"scenes":[{"nodes":[)" << roots
        << R"(]}],"nodes":[)" << nodes << R"(],"meshes":[)" << meshes << R"(],"materials":[)" << materials
        << R"(],"accessors":[)" << accessors << R"(],"bufferViews":[)" << views
        << R"(],"buffers":[{"byteLength":)" << offset << R"(,"uri":"squares.bin"}]})";
    return dir.file("squares.gltf");
}

bool greenish(const std::uint8_t* p) { return p[1] > 2 * p[0] + 10 && p[1] > 2 * p[2] + 10; }
bool magentaish(const std::uint8_t* p) { return p[0] > 2 * p[1] + 10 && p[2] > 2 * p[1] + 10; }

class UserModelTest : public FrameTest {
protected:
    // The first frame of `renderer` at its G-buffer's size, read back from
    // the window's lower left.
    static Image frameOf(Renderer& renderer, int width, int height) {
        glViewport(0, 0, width, height);
        renderer.frame();
        return readPixels(0, 0, width, height);
    }
    static Image firstFrame(const std::string& path, int width = windowWidth, int height = windowHeight,
                            const ModelLighting& lighting = {}) {
        Renderer renderer(width, height, modelContent(path, lighting));
        return frameOf(renderer, width, height);
    }
    static const std::uint8_t* pixelAt(const Image& picture, const glm::vec3& world) {
        const glm::vec2 at = project(world, picture.width, picture.height);
        return picture.at(static_cast<int>(at.x), static_cast<int>(at.y));
    }
};

// ---- the starting view

// A green square faces +z, a magenta one behind it faces -z: from the
// model's front only green shows, whatever the format.
TEST_F(UserModelTest, TheModelIsSeenFromItsFront) {
    const ScratchDir dir("deferred-front");
    const std::string gltf = writeSquares(dir, {{0, 0, true, {0, 1, 0}, true}, {0, -1, false, {1, 0, 1}, true}});
    std::ofstream(dir.file("front.mtl")) << "newmtl green\nKd 0 1 0\nKa 0 0.2 0\nnewmtl magenta\nKd 1 0 1\nKa 0.2 0 0.2\n";
    std::ofstream(dir.file("front.obj"))
        << "mtllib front.mtl\nv -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nv -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\n"
           "vn 0 0 1\nvn 0 0 -1\nusemtl green\nf 1//1 2//1 3//1 4//1\nusemtl magenta\nf 8//2 7//2 6//2 5//2\n";
    for (const std::string& path : {gltf, dir.file("front.obj")}) {
        SCOPED_TRACE(path);
        const Image picture = firstFrame(path);
        int green = 0, magenta = 0;
        for (std::size_t i = 0; i < picture.rgba.size(); i += 4) {
            green += greenish(&picture.rgba[i]);
            magenta += magentaish(&picture.rgba[i]);
        }
        EXPECT_GT(green, windowWidth * windowHeight / 8);
        EXPECT_EQ(magenta, 0);
        EXPECT_TRUE(greenish(picture.at(windowWidth / 2, windowHeight / 2))) << "centred";
        resetProcessState();
    }
}

// F's view is the starting one, wherever the camera went in between.
TEST_F(UserModelTest, TheStartViewComesBackFromWherever) {
    const ScratchDir dir("deferred-back");
    Renderer renderer(windowWidth, windowHeight, modelContent(writeSquares(dir, {{0, 0, true, {0, 1, 0}}})));
    const glm::mat4 start = Camera::current()->getVP();
    Camera::current()->e_position() += glm::vec3(3, -2, 7);
    glm::vec2 turn(40, 25);
    Camera::current()->rotate(turn);
    ASSERT_NE(Camera::current()->getVP(), start);
    renderer.showStartView();
    const glm::mat4 back = Camera::current()->getVP();
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_NEAR(back[c][r], start[c][r], 1e-5f) << c << "," << r;
}

// OrientationTest's arrows each point at the target of their colour. The
// face seen first carries the blue arrow, which points up at its target:
// its long tail, most of its pixels, lies in the lower half of its extent.
// The cyan, magenta and yellow arrows are on faces the camera does not see.
TEST_F(UserModelTest, OrientationTestsArrowsPointWhereItsReadmeSays) {
    const std::string path = sharedTestdataPath("gltf/khronos/OrientationTest/glTF/OrientationTest.gltf");
    if (!fs::exists(path))
        GTEST_SKIP() << "no shared test data beside the checkout: " << path;
    const Image picture = firstFrame(path);
    auto dominant = [](const std::uint8_t* p, int channel) {
        return p[channel] > 100 && p[channel] > 3 * p[(channel + 1) % 3] + 20 && p[channel] > 3 * p[(channel + 2) % 3] + 20;
    };
    int top = -1, bottom = windowHeight, blue = 0, otherFaces = 0;
    double sumY = 0;
    for (int y = 0; y < windowHeight; ++y)
        for (int x = 0; x < windowWidth; ++x) {
            const std::uint8_t* p = picture.at(x, y);
            const bool yellowCyanMagenta = (p[0] > 100) + (p[1] > 100) + (p[2] > 100) == 2 && std::min({p[0], p[1], p[2]}) < 40;
            otherFaces += yellowCyanMagenta;
            if (dominant(p, 2)) {
                top = std::max(top, y);
                bottom = std::min(bottom, y);
                sumY += y;
                ++blue;
            }
        }
    ASSERT_GT(blue, 500) << "the blue arrow is on the face seen first";
    EXPECT_EQ(otherFaces, 0) << "a cyan, magenta or yellow arrow shows: the model is seen from behind";
    EXPECT_LT(sumY / blue, 0.5 * (top + bottom) - 0.05 * (top - bottom)) << "the blue arrow points down";
}

// ---- framing

std::vector<std::string> sharedModels() {
    std::vector<std::string> models;
    for (const char* folder : {"obj", "gltf"}) {
        const fs::path root = sharedTestdataPath(folder);
        if (!fs::exists(root))
            continue;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            const std::string ext = entry.path().extension().string();
            if (entry.is_regular_file() && (ext == ".obj" || ext == ".gltf" || ext == ".glb"))
                models.push_back(entry.path().string());
        }
    }
    std::sort(models.begin(), models.end());
    return models;
}

// Where the model was drawn: the G-buffer's normal target holds a unit
// normal there and zero elsewhere, whatever light reaches the surface.
std::vector<bool> drawnTexels(const Renderer& renderer) {
    const GBuffer& g = renderer.gBufferTargets();
    std::vector<float> normals(static_cast<std::size_t>(g.width) * g.height * 3);
    glGetTextureImage(g.normal.handler, 0, GL_RGB, GL_FLOAT, static_cast<GLsizei>(normals.size() * sizeof(float)),
                      normals.data());
    std::vector<bool> drawn(normals.size() / 3);
    for (std::size_t i = 0; i < drawn.size(); ++i)
        drawn[i] = normals[3 * i] * normals[3 * i] + normals[3 * i + 1] * normals[3 * i + 1] +
                       normals[3 * i + 2] * normals[3 * i + 2] > 0.25f;
    return drawn;
}

struct Fill {
    bool onBorder = false;
    int width = 0, height = 0; // of the drawn pixels' box
};

Fill fillOf(const std::vector<bool>& drawn, int width, int height) {
    Fill fill;
    int left = width, right = -1, bottom = height, top = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (drawn[static_cast<std::size_t>(y) * width + x]) {
                left = std::min(left, x);
                right = std::max(right, x);
                bottom = std::min(bottom, y);
                top = std::max(top, y);
            }
    fill.onBorder = left == 0 || bottom == 0 || right == width - 1 || top == height - 1;
    fill.width = right >= left ? right - left + 1 : 0;
    fill.height = top >= bottom ? top - bottom + 1 : 0;
    return fill;
}

// Every model beside the checkout that imports is whole in the window and
// fills a quarter of its width or height, in a wide window and in a tall one.
TEST_F(UserModelTest, EverySharedModelIsWholeInTheWindowAtTwoAspects) {
    const std::vector<std::string> models = sharedModels();
    if (models.empty())
        GTEST_SKIP() << "no shared test data beside the checkout: " << sharedTestdataPath("");
    const int sizes[2][2] = {{400, 225}, {200, 360}};
    int framed = 0;
    for (const std::string& path : models) {
        SCOPED_TRACE(path);
        std::unique_ptr<Renderer> renderer;
        try {
            renderer = std::make_unique<Renderer>(sizes[0][0], sizes[0][1], modelContent(path));
        } catch (const std::runtime_error&) {
            resetProcessState();
            continue; // a file made to be refused
        }
        for (const auto& size : sizes) {
            renderer->setFramebufferSize(size[0], size[1]);
            renderer->showStartView();
            frameOf(*renderer, size[0], size[1]);
            const Fill fill = fillOf(drawnTexels(*renderer), size[0], size[1]);
            EXPECT_FALSE(fill.onBorder) << size[0] << "x" << size[1];
            EXPECT_TRUE(fill.width * 4 >= size[0] || fill.height * 4 >= size[1])
                << size[0] << "x" << size[1] << ": " << fill.width << "x" << fill.height;
        }
        ++framed;
        renderer.reset();
        resetProcessState();
    }
    EXPECT_GT(framed, 100) << "most shared models import";
}

// ---- the file's lights

// A white square lit only by the file's lights: a red point light before
// its left half, a green spot before its right half pointing at it, and a
// directional light of no intensity, which becomes a black sun.
class FileLightsTest : public UserModelTest {
protected:
    std::string writeLitSquare(const ScratchDir& dir) {
        return writeSquares(
            dir, {{0, 0, true, {1, 1, 1}}},
            R"({"type":"point","color":[1,0,0],"intensity":2,"range":1},)"
            R"({"type":"spot","color":[0,1,0],"intensity":2,"range":1,"spot":{"outerConeAngle":0.3}},)"
            R"({"type":"directional","intensity":0})",
            {R"({"translation":[-0.5,0,0.3],"extensions":{"KHR_lights_punctual":{"light":0}}})",
             R"({"translation":[0.5,0,0.3],"extensions":{"KHR_lights_punctual":{"light":1}}})",
             R"({"extensions":{"KHR_lights_punctual":{"light":2}}})"});
    }
};

// By either shading model: the metallic-roughness one without the
// environment's light and with no tone curve, so that each light's colour
// stays in its own channel. Also with 400 dark lights taken first, which
// put the file's past the light block: each model's program for many
// lights reads them through the tile lists.
TEST_F(FileLightsTest, LightTheModelWhereTheyStand) {
    const ScratchDir dir("deferred-lights");
    const std::string path = writeLitSquare(dir);
    for (const unsigned darkLights : {0u, 400u})
    for (const ShadingModel model : {ShadingModel::Phong, ShadingModel::Pbr}) {
        SCOPED_TRACE(std::string(shadingModelName(model)) + ", after " + std::to_string(darkLights) + " dark lights");
        resetProcessState();
        for (unsigned i = 0; i < darkLights; ++i)
            Light::getNew().e_radius() = 0.0f;
        Renderer renderer(windowWidth, windowHeight, modelContent(path));
        ShadingSettings shading;
        shading.shadingModel = model;
        shading.environmentOn = false;
        shading.toneMap = ToneMap::None;
        renderer.setShading(shading);
        EXPECT_EQ(Light::count, darkLights + 2) << "the two pool lights; no demo light";
        EXPECT_EQ(Sun::get().c_color(), glm::vec3(0.0f));
        const Image picture = frameOf(renderer, windowWidth, windowHeight);
        // The square spans -1..1 in its file: placed, half a unit across at z = 1.
        const std::uint8_t* red = pixelAt(picture, {-0.25f, 0, 1});
        const std::uint8_t* green = pixelAt(picture, {0.25f, 0, 1});
        const std::uint8_t* corner = pixelAt(picture, {0.45f, 0.45f, 1});
        EXPECT_GT(red[0], 100);
        EXPECT_EQ(red[1], 0);
        EXPECT_GT(green[1], 100);
        EXPECT_EQ(green[0], 0);
        EXPECT_EQ(corner[1], 0) << "outside the spot's cone";
    }
}

// Past the light block the lists lose the lights that miss the G-buffer's
// surfaces; a blended square in front of them is lit all the same by a
// light that reaches it alone.
TEST_F(FileLightsTest, LightABlendedSurfaceInFrontOfTheOthersFromPastTheBlock) {
    const ScratchDir dir("deferred-lights-blend");
    const std::string path =
        writeSquares(dir, {{0, -1, true, {1, 1, 1}}, {0, 0, true, {1, 1, 1}, false, 1.0f, true}},
                     R"({"type":"point","color":[1,0,0],"intensity":2,"range":0.6},)"
                     R"({"type":"directional","intensity":0})",
                     {R"({"translation":[0,0,0.3],"extensions":{"KHR_lights_punctual":{"light":0}}})",
                      R"({"extensions":{"KHR_lights_punctual":{"light":1}}})"});
    for (unsigned i = 0; i < 400; ++i)
        Light::getNew().e_radius() = 0.0f;
    Renderer renderer(windowWidth, windowHeight, modelContent(path));
    ShadingSettings shading;
    shading.environmentOn = false;
    shading.toneMap = ToneMap::None;
    renderer.setShading(shading);
    ASSERT_EQ(Light::count, 401u);
    const Image picture = frameOf(renderer, windowWidth, windowHeight);
    const std::uint8_t* centre = picture.at(windowWidth / 2, windowHeight / 2);
    EXPECT_GT(centre[0], 50);
    EXPECT_EQ(centre[1], 0);
}

TEST_F(FileLightsTest, TakeTheSlotsLeftAfterTheDemosAndTheKeptOnes) {
    const ScratchDir dir("deferred-lights-count");
    const std::string path = writeLitSquare(dir);
    {
        const Renderer renderer(windowWidth, windowHeight, modelContent(path, ModelLighting{true, 0}));
        EXPECT_EQ(Light::count, 4u) << "the demo's two, then the file's two";
    }
    resetProcessState();
    {
        const Renderer renderer(windowWidth, windowHeight, modelContent(path, ModelLighting{false, Light::capacity - 1}));
        EXPECT_EQ(Light::count, 1u) << "one free slot, one light left out";
    }
}

// ---- faces

TEST_F(UserModelTest, FacesAreDrawnAndLitAsTheFileSays) {
    const ScratchDir dir("deferred-faces");
    // From left to right: single-sided towards the camera; double-sided
    // away from it; single-sided away from it; single-sided towards it under
    // a mirroring node.
    const std::string path = writeSquares(dir, {{-6, 0, true, {1, 1, 1}},
                                                {-2, 0, false, {1, 1, 1}, true},
                                                {2, 0, false, {1, 1, 1}},
                                                {6, 0, true, {1, 1, 1}, false, -1.0f}});
    const Image picture = firstFrame(path);
    // Placed: 14 units across become one, centred on x = 0, z = 1.
    auto colourAt = [&](float fileX) {
        const std::uint8_t* p = pixelAt(picture, {fileX / 14.0f, 0, 1});
        return glm::ivec3(p[0], p[1], p[2]);
    };
    // The highlight moves a little with the angle to the eye.
    auto near = [](const glm::ivec3& a, const glm::ivec3& b) { return glm::all(glm::lessThanEqual(glm::abs(a - b), glm::ivec3(3))); };
    const glm::ivec3 front = colourAt(-6);
    ASSERT_GT(front.g, 50) << "the square facing the camera is lit";
    EXPECT_PRED2(near, colourAt(-2), front) << "a double-sided back face is lit as a front";
    EXPECT_EQ(colourAt(2), glm::ivec3(0)) << "a single-sided back face is culled";
    EXPECT_PRED2(near, colourAt(6), front) << "a mirrored square keeps its front and its light";
}

// NegativeScaleTest's rows of checks, the upper one under plain nodes and
// the lower one mirrored: as many green pixels in each, as bright, and no red
// cross (a culled front face or one lit from behind shows a cross).
TEST_F(UserModelTest, NegativeScaleTestsMirroredHalvesLightLikeTheOthers) {
    const std::string path = sharedTestdataPath("gltf/khronos/NegativeScaleTest/glTF/NegativeScaleTest.gltf");
    if (!fs::exists(path))
        GTEST_SKIP() << "no shared test data beside the checkout: " << path;
    const Image picture = firstFrame(path);
    auto check = [](const std::uint8_t* p) { return p[1] > 100 && p[1] > 2 * p[0] && p[1] > 2 * p[2]; };
    int top = -1, bottom = windowHeight, crosses = 0;
    for (int y = 0; y < windowHeight; ++y)
        for (int x = 0; x < windowWidth; ++x) {
            const std::uint8_t* p = picture.at(x, y);
            if (check(p)) {
                top = std::max(top, y);
                bottom = std::min(bottom, y);
            }
            crosses += p[0] > 100 && p[0] > 2 * p[1] && p[0] > 2 * p[2];
        }
    EXPECT_EQ(crosses, 0);
    ASSERT_GT(top, bottom);
    const int middle = (top + bottom) / 2;
    int count[2] = {0, 0};
    double green[2] = {0, 0};
    for (int y = bottom; y <= top; ++y)
        for (int x = 0; x < windowWidth; ++x)
            if (check(picture.at(x, y))) {
                ++count[y > middle];
                green[y > middle] += picture.at(x, y)[1];
            }
    ASSERT_GT(count[1], 500) << "the plain row's checks";
    EXPECT_NEAR(count[0], count[1], count[1] * 0.1) << "the mirrored row's checks";
    EXPECT_NEAR(green[0] / count[0], green[1] / count[1], 8.0);
}

} // namespace
