// The G-buffer views and the framing of a model of one's own, on the real
// renderer: each view's pixels against the G-buffer's own texels mapped as
// gbuffer_view.frag says, the scene's triangles where it was drawn, and its
// bounds after framing.

#include "DemoContent.h"
#include "Framing.h"
#include "Lights.h"
#include "Renderer.h"

#include "GBufferTexels.h"
#include "GLTest.h"
#include "ProcessState.h"
#include "SurfaceDistance.h"
#include "TestPaths.h"

#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int W = 800;
constexpr int H = 600;

// Every `step`th drawn texel of the G-buffer lies on `triangles` (within a
// rounding of the interpolated position), and enough of them were drawn.
void expectDrawnOnTriangles(const GBufferTexels& drawn, const std::vector<SurfaceTriangle>& triangles,
                            std::size_t step) {
    int sampled = 0;
    float farthest = 0.0f;
    for (std::size_t i = 0; i < drawn.position.size(); i += step) {
        const glm::vec3 n(drawn.normal[i]);
        if (glm::dot(n, n) < 0.25f)
            continue;
        ++sampled;
        farthest = std::max(farthest, distanceToSurface(triangles, glm::vec3(drawn.position[i])));
    }
    EXPECT_GT(sampled, 1000);
    EXPECT_LT(farthest, 1e-4f) << "a drawn position off the triangles";
}

// Without lights, so that no bulb covers what a view shows.
class GBufferViewTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        renderer = std::make_unique<Renderer>(W, H, demoContent());
        freeAllLights();
        renderer->frame();
        stored = readGBuffer(renderer->gBufferTargets());
    }
    void TearDown() override {
        renderer.reset();
        GLTest::TearDown();
    }

    Image frameIn(GBufferView view) {
        FrameOptions options;
        options.view = view;
        renderer->frame(options);
        glFinish();
        return readPixels(0, 0, W, H);
    }

    // Every pixel against `expected` of its texels, black where no geometry was drawn.
    void expectEveryPixel(GBufferView view, const std::function<glm::vec3(std::size_t, int)>& expected) {
        const Image frame = frameIn(view);
        int geometry = 0, off = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * W + x;
                const glm::vec3 n(stored.normal[i]);
                const bool drawn = glm::dot(n, n) >= 0.25f;
                geometry += drawn;
                const glm::vec3 want = drawn ? glm::clamp(expected(i, x), 0.0f, 1.0f) : glm::vec3(0.0f);
                for (int c = 0; c < 3; ++c)
                    off += std::abs(int(frame.at(x, y)[c]) - int(std::lround(want[c] * 255.0f))) > 1;
            }
        EXPECT_GT(geometry, W * H / 4) << "the scene covers too little of the view";
        EXPECT_EQ(off, 0) << "channels more than 1/255 from the mapping";
    }

    std::unique_ptr<Renderer> renderer;
    GBufferTexels stored;
};

TEST_F(GBufferViewTest, PositionsSpanTheScenesBoxFromBlackToFull) {
    const Bounds& box = renderer->sceneBounds();
    expectEveryPixel(GBufferView::Position,
                     [&](std::size_t i, int) { return (glm::vec3(stored.position[i]) - box.min) / box.size(); });
}

TEST_F(GBufferViewTest, NormalsMapFromMinusOneToOneOntoZeroToOne) {
    expectEveryPixel(GBufferView::Normal,
                     [&](std::size_t i, int) { return glm::normalize(glm::vec3(stored.normal[i])) * 0.5f + 0.5f; });
}

TEST_F(GBufferViewTest, DiffuseIsShownAsStored) {
    expectEveryPixel(GBufferView::Diffuse, [&](std::size_t i, int) { return glm::vec3(stored.diffuseP[i]); });
}

TEST_F(GBufferViewTest, AmbientTimesFourOnTheLeftSpecularStrengthOnTheRight) {
    expectEveryPixel(GBufferView::AmbientSpecular, [&](std::size_t i, int x) {
        const glm::vec4 t = stored.ambientSpecular[i];
        return x < W / 2 ? glm::vec3(t) * 4.0f : glm::vec3(t.a);
    });
}

// The triangles the renderer hands out for placing lights are where the
// geometry pass drew the scene: every drawn position lies on one of them,
// and their corners span the scene's box.
TEST_F(GBufferViewTest, TheScenesTrianglesAreWhereTheSceneWasDrawn) {
    const std::vector<SurfaceTriangle>& triangles = renderer->sceneTriangles();
    ASSERT_FALSE(triangles.empty());
    Bounds corners;
    for (const SurfaceTriangle& t : triangles)
        for (const glm::vec3& corner : t.corners)
            corners.add(corner);
    EXPECT_EQ(corners.min, renderer->sceneBounds().min);
    EXPECT_EQ(corners.max, renderer->sceneBounds().max);
    expectDrawnOnTriangles(stored, triangles, 53);
}

TEST_F(GBufferViewTest, BackToLitIsTheLitPictureAgain) {
    const Image lit = frameIn(GBufferView::Lit);
    frameIn(GBufferView::Normal);
    EXPECT_EQ(frameIn(GBufferView::Lit).rgba, lit.rgba);
}

// ---- framing

void expectNear(const glm::vec3& actual, const glm::vec3& expected, float tolerance, const std::string& what) {
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " axis " << i;
}

class FramingTest : public GLTest {
protected:
    void TearDown() override {
        freeAllLights();
        GLTest::TearDown();
    }
};

TEST_F(FramingTest, TheDemoKeepsItsOwnTransform) {
    const Renderer renderer(W, H, demoContent());
    const Bounds& world = renderer.sceneBounds();
    // The blob's file spans (-47.5863, -47.1370, -24.4798) to (44.9962, 47.1358, 24.0001).
    expectNear(world.min, {-0.475863f, -0.471370f, 1 - 0.244798f}, 1e-5f, "min");
    expectNear(world.max, {0.449962f, 0.471358f, 1 + 0.240001f}, 1e-5f, "max");
}

// A box 800 x 400 x 200 in its file's units, far from the origin: whatever
// the unit, it is centred one unit ahead and one unit across.
TEST_F(FramingTest, AModelOfOnesOwnIsCentredOneUnitAheadAtOneUnitAcross) {
    const std::string path = artefactPath("framing-" + std::to_string(getpid()) + ".obj");
    for (double unit : {1000.0, 1.0, 0.001}) {
        {
            std::ofstream obj(path);
            char line[128];
            for (int corner = 0; corner < 8; ++corner) {
                std::snprintf(line, sizeof line, "v %.9g %.9g %.9g\n", (12.0 + 0.8 * (corner & 1)) * unit,
                              (3.0 + 0.4 * ((corner >> 1) & 1)) * unit, (-40.0 + 0.2 * (corner >> 2)) * unit);
                obj << line;
            }
            obj << "f 1 2 4 3\nf 5 7 8 6\nf 1 5 6 2\nf 3 4 8 7\nf 1 3 7 5\nf 2 6 8 4\n";
        }
        const Renderer renderer(W, H, modelContent(path));
        const Bounds& world = renderer.sceneBounds();
        expectNear(world.centre(), frameCentre, 1e-5f, "centre, unit " + std::to_string(unit));
        expectNear(world.size(), {1.0f, 0.5f, 0.25f}, 1e-5f, "size, unit " + std::to_string(unit));
        ASSERT_EQ(renderer.sceneTriangles().size(), 12u) << "six quads";
        for (const SurfaceTriangle& t : renderer.sceneTriangles())
            for (const glm::vec3& corner : t.corners)
                expectNear(glm::abs(corner - frameCentre), {0.5f, 0.25f, 0.125f}, 1e-5f, "a corner of the framed box");
        freeAllLights();
    }
    std::filesystem::remove(path);
}

// A glTF file's meshes stand where its nodes put them: a box drawn twice,
// once under a moved and scaled parent with a turned child, once moved at
// the root. The triangles the renderer hands out are placed by those nodes,
// so every drawn position lies on them, as for an OBJ file.
TEST_F(FramingTest, AGltfModelsTrianglesStandWhereItsNodesDrawIt) {
    const std::string stem = artefactPath("framing-nodes-" + std::to_string(getpid()));
    {
        std::ofstream bin(stem + ".bin", std::ios::binary);
        for (int corner = 0; corner < 8; ++corner) {
            const float xyz[3] = {corner & 1 ? 1.0f : -1.0f, corner & 2 ? 1.0f : -1.0f, corner & 4 ? 1.0f : -1.0f};
            bin.write(reinterpret_cast<const char*>(xyz), sizeof xyz);
        }
        const std::uint16_t faces[36] = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                                         2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
        bin.write(reinterpret_cast<const char*>(faces), sizeof faces);
        std::ofstream gltf(stem + ".gltf");
        gltf << R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0,2]}],
"nodes":[{"translation":[5,0,0],"scale":[2,2,2],"children":[1]},
         {"rotation":[0,0.38268343,0,0.92387953],"mesh":0},
         {"translation":[0,3,1],"mesh":0}],
"meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1}]}],
"accessors":[{"bufferView":0,"componentType":5126,"count":8,"type":"VEC3","min":[-1,-1,-1],"max":[1,1,1]},
             {"bufferView":1,"componentType":5123,"count":36,"type":"SCALAR"}],
"bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":96},{"buffer":0,"byteOffset":96,"byteLength":72}],
"buffers":[{"byteLength":168,"uri":")"
             << std::filesystem::path(stem + ".bin").filename().string() << R"("}]})";
    }
    Renderer renderer(W, H, modelContent(stem + ".gltf"));
    const std::vector<SurfaceTriangle>& triangles = renderer.sceneTriangles();
    ASSERT_EQ(triangles.size(), 24u) << "the box's twelve triangles, twice";
    EXPECT_NEAR(renderer.sceneBounds().largestExtent(), frameSize, 1e-5f);
    expectNear(renderer.sceneBounds().centre(), frameCentre, 1e-5f, "centre");
    freeAllLights();
    renderer.frame();
    expectDrawnOnTriangles(readGBuffer(renderer.gBufferTargets()), triangles, 7);
    for (const char* ext : {".bin", ".gltf"})
        std::filesystem::remove(stem + ext);
}

} // namespace
