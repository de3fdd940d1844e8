// The whole deferred pipeline on the demo scene, read back from the window.

#include "Bindings.h"
#include "DemoContent.h"
#include "Input.h"
#include "LightScatter.h"
#include "Lights.h"
#include "Renderer.h"

#include "FrameTest.h"
#include "GLRecorder.h"
#include "Projection.h"

#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

constexpr int W = 800;
constexpr int H = 600;

// Counts of pixels by what dominates them.
struct Census {
    int black = 0, reddish = 0, bluish = 0, lit = 0;
    double redX = 0, blueX = 0; // mean x of the reddish / bluish pixels
};

Census census(const Image& image, int x0, int x1) {
    Census c;
    for (int y = 0; y < image.height; ++y)
        for (int x = x0; x < x1; ++x) {
            const std::uint8_t* p = image.at(x, y);
            if (p[0] + p[1] + p[2] < 6) {
                ++c.black;
                continue;
            }
            ++c.lit;
            if (p[0] > p[2] + 20) {
                ++c.reddish;
                c.redX += x;
            } else if (p[2] > p[0] + 20) {
                ++c.bluish;
                c.blueX += x;
            }
        }
    if (c.reddish)
        c.redX /= c.reddish;
    if (c.bluish)
        c.blueX /= c.bluish;
    return c;
}

class PipelineTest : public FrameTest {
protected:
    Image draw(Renderer& renderer, int width = W, int height = H, const FrameOptions& options = {}) {
        renderer.frame(options);
        glFinish();
        return readPixels(0, 0, width, height);
    }
};

TEST_F(PipelineTest, DemoSceneIsLitRedOnTheLeftAndBlueOnTheRight) {
    Renderer renderer(W, H, demoContent());
    const Image image = draw(renderer);
    savePng(image, artefactPath("pipeline-demo.png"));

    // Corners show the background, crossed at most by range-sphere lines.
    const Census corner = census(readPixels(0, 0, 40, 40), 0, 40);
    EXPECT_GT(corner.black, 40 * 40 * 3 / 4);

    const Census all = census(image, 0, W);
    EXPECT_GT(all.lit, W * H / 5) << "the blob covers a good part of the view";
    ASSERT_GT(all.reddish, 1000);
    ASSERT_GT(all.bluish, 1000);
    // World +x is on the left of the screen for the default camera; the red
    // light stands at x = +0.3, the blue one at x = -0.3.
    EXPECT_LT(all.redX, W / 2.0);
    EXPECT_GT(all.blueX, W / 2.0);
}

TEST_F(PipelineTest, BulbsShowInTheirLightsColours) {
    Renderer renderer(W, H, demoContent());
    const Image image = draw(renderer);
    const struct {
        glm::vec3 position;
        int channel;
    } bulbs[] = {{{0.3f, 0.1f, 0.5f}, 0}, {{-0.3f, -0.1f, 0.5f}, 2}};
    for (const auto& bulb : bulbs) {
        const glm::vec2 at = project(bulb.position, W, H);
        const std::uint8_t* p = image.at(static_cast<int>(at.x), static_cast<int>(at.y));
        EXPECT_GT(p[bulb.channel], 200) << "bulb at " << at.x << ", " << at.y;
        EXPECT_LT(p[1], 40);
        EXPECT_LT(p[2 - bulb.channel], 40);
    }
}

// A light past the light block's 300 records, behind 298 lights out of
// view, gets its bulb and its sphere's lines where it stands.
TEST_F(PipelineTest, ALightPastTheBlockHasItsMarkers) {
    Renderer renderer(W, H, demoContent());
    addLights(std::vector<LightPlacement>(Light::blockCapacity - demoLightCount, {{0, 0, -2}, {1, 1, 1}, 0.01f}));
    const glm::vec3 at(0.0f, 0.2f, 0.5f);
    const Light& past = *addLights({{at, {0, 1, 0}, 0.1f}}).front();
    ASSERT_EQ(past.index, Light::blockCapacity);
    const Image image = draw(renderer);
    savePng(image, artefactPath("pipeline-light-past-the-block.png"));

    const glm::vec2 centre = project(at, W, H);
    const std::uint8_t* glass = image.at(static_cast<int>(centre.x), static_cast<int>(centre.y));
    EXPECT_EQ(glass[0], 0);
    EXPECT_EQ(glass[1], 255);
    EXPECT_EQ(glass[2], 0);
    // The sphere's lines, pure green, beyond the bulb and within the box
    // around the sphere's outline.
    const int reach = static_cast<int>(std::ceil(glm::length(project(at + glm::vec3(0.1f, 0, 0), W, H) - centre))) + 2;
    int lines = 0;
    for (int y = static_cast<int>(centre.y) - reach; y <= static_cast<int>(centre.y) + reach; ++y)
        for (int x = static_cast<int>(centre.x) - reach; x <= static_cast<int>(centre.x) + reach; ++x) {
            if (x < 0 || y < 0 || x >= W || y >= H)
                continue;
            const std::uint8_t* p = image.at(x, y);
            const bool nearBulb = std::abs(x - centre.x) < 30 && std::abs(y - centre.y) < 30;
            lines += !nearBulb && p[0] == 0 && p[1] == 255 && p[2] == 0 ? 1 : 0;
        }
    EXPECT_GT(lines, 100);
}

TEST_F(PipelineTest, RangeSphereLinesCrossTheBackground) {
    Renderer renderer(W, H, demoContent());
    const Image image = draw(renderer);
    // The camera stands inside the blue light's sphere (radius 10), so its
    // wireframe runs across the whole background; count coloured pixels in a
    // band along the top edge, above the blob.
    const Census top = census(readPixels(0, H - 40, W, 40), 0, W);
    EXPECT_GT(top.bluish, 20);
    EXPECT_GT(top.black, top.bluish) << "lines, not a filled surface";
}

// Pixels of exactly one demo light's colour: its glass and its sphere's
// lines, which no lit or G-buffer view of the blob gives so purely.
int pureLightPixels(const Image& image) {
    int n = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const std::uint8_t* p = image.at(x, y);
            n += p[1] == 0 && ((p[0] == 255 && p[2] == 0) || (p[0] == 0 && p[2] == 255)) ? 1 : 0;
        }
    return n;
}

// In every view the bulbs and the spheres are drawn on top; without the
// spheres (the R key) the bulbs stay, in every view.
TEST_F(PipelineTest, EveryViewKeepsTheMarkersAndRangeSpheresCanBeHidden) {
    Renderer renderer(W, H, demoContent());
    const glm::vec2 red = project({0.3f, 0.1f, 0.5f}, W, H), blue = project({-0.3f, -0.1f, 0.5f}, W, H);
    for (int v = 0; v < gBufferViewCount; ++v) {
        SCOPED_TRACE(v);
        FrameOptions options;
        options.view = static_cast<GBufferView>(v);
        const Image withSpheres = draw(renderer, W, H, options);
        options.rangeSpheres = false;
        const Image bulbsOnly = draw(renderer, W, H, options);
        for (const Image* image : {&withSpheres, &bulbsOnly}) {
            const std::uint8_t* r = image->at(static_cast<int>(red.x), static_cast<int>(red.y));
            const std::uint8_t* b = image->at(static_cast<int>(blue.x), static_cast<int>(blue.y));
            EXPECT_TRUE(r[0] == 255 && r[1] == 0 && r[2] == 0) << "the red bulb";
            EXPECT_TRUE(b[0] == 0 && b[1] == 0 && b[2] == 255) << "the blue bulb";
        }
        EXPECT_GT(pureLightPixels(withSpheres), pureLightPixels(bulbsOnly) + 1000) << "the spheres' lines";
    }
}

TEST_F(PipelineTest, TurningTheCameraChangesThePicture) {
    Renderer renderer(W, H, demoContent());
    const Image before = draw(renderer);
    savePng(before, artefactPath("pipeline-before-turn.png"));
    mouse_callback(nullptr, 400, 300);
    mouse_callback(nullptr, 460, 300); // 60 units to the right
    const Image after = draw(renderer);
    savePng(after, artefactPath("pipeline-turned.png"));
    int changed = 0;
    for (std::size_t i = 0; i < before.rgba.size(); i += 4)
        changed += std::abs(before.rgba[i] - after.rgba[i]) + std::abs(before.rgba[i + 2] - after.rgba[i + 2]) > 30;
    EXPECT_GT(changed, W * H / 20);
    // Turning right moves the scene to the left on screen.
    EXPECT_LT(census(after, 0, W).redX, census(before, 0, W).redX);
}

// The blob's bounding box: its surface has some green from the grey sun,
// while bulbs and range spheres are pure red or blue.
struct Box {
    int left = -1, right = -1, bottom = -1, top = -1;
};

Box blobBox(const Image& image) {
    std::vector<int> columns(image.width), rows(image.height);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (image.at(x, y)[1] > 8) {
                ++columns[x];
                ++rows[y];
            }
    // A few stray pixels (a bulb's base) do not make an edge.
    auto first = [](const std::vector<int>& v) {
        return static_cast<int>(std::find_if(v.begin(), v.end(), [](int n) { return n > 3; }) - v.begin());
    };
    auto last = [](const std::vector<int>& v) {
        return static_cast<int>(v.rend() - std::find_if(v.rbegin(), v.rend(), [](int n) { return n > 3; })) - 1;
    };
    return {first(columns), last(columns), first(rows), last(rows)};
}

TEST_F(PipelineTest, AnyFramebufferSizeShowsTheWholeSceneUndistorted) {
    Renderer renderer(W, H, demoContent());
    const Box reference = blobBox(draw(renderer));
    const double referenceWidth = (reference.right - reference.left) / double(H);
    const double referenceHeight = (reference.top - reference.bottom) / double(H);

    const struct {
        int width, height;
    } sizes[] = {{400, 300}, {800, 400}, {600, 300}}; // wide enough for the whole blob
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        renderer.setFramebufferSize(size.width, size.height);
        EXPECT_EQ(renderer.gBufferTargets().width, size.width);
        EXPECT_EQ(renderer.gBufferTargets().height, size.height);
        const Image image = draw(renderer, size.width, size.height);
        savePng(image, artefactPath("pipeline-" + std::to_string(size.width) + "x" + std::to_string(size.height) + ".png"));
        // The vertical field of view is fixed: the blob keeps its size relative
        // to the height, keeps its proportions and stays centred.
        const Box box = blobBox(image);
        EXPECT_NEAR((box.right - box.left) / double(size.height), referenceWidth, 0.03);
        EXPECT_NEAR((box.top - box.bottom) / double(size.height), referenceHeight, 0.03);
        EXPECT_NEAR((box.left + box.right) / 2.0 / size.width, (reference.left + reference.right) / 2.0 / W, 0.02);
        EXPECT_NEAR((box.bottom + box.top) / 2.0 / size.height, (reference.bottom + reference.top) / 2.0 / H, 0.02);
    }
}

// Each pass sets all the state it draws with: whatever was left before the
// frame (by a panel, a test, a driver's default), the picture is the same to
// the byte, and so is the state the frame ends with.
TEST_F(PipelineTest, NoPassInheritsTheStateLeftBeforeTheFrame) {
    Renderer renderer(W, H, demoContent());
    draw(renderer);
    const Image clean = draw(renderer);
    GLint cleanViewport[4];
    glGetIntegerv(GL_VIEWPORT, cleanViewport);

    const struct {
        const char* label;
        std::function<void()> leave;
    } leftovers[] = {
        {"no depth test", [] { glDisable(GL_DEPTH_TEST); }},
        {"depth function GL_GREATER", [] { glDepthFunc(GL_GREATER); }},
        {"depth writes off", [] { glDepthMask(GL_FALSE); }},
        {"colour writes off", [] { glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE); }},
        {"polygon mode GL_LINE", [] { glPolygonMode(GL_FRONT_AND_BACK, GL_LINE); }},
        {"blending on", [] {
             glEnable(GL_BLEND);
             glBlendFunc(GL_ONE, GL_ONE);
         }},
        {"a small viewport", [] { glViewport(10, 10, 64, 48); }},
        {"the G-buffer bound", [&renderer] { glBindFramebuffer(GL_FRAMEBUFFER, renderer.gBufferTargets().framebuffer.handler); }},
    };
    for (const auto& leftover : leftovers) {
        SCOPED_TRACE(leftover.label);
        leftover.leave();
        const Image image = draw(renderer);
        EXPECT_TRUE(image.rgba == clean.rgba) << "the picture changed";
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_TRUE(std::equal(viewport, viewport + 4, cleanViewport));
        GLint polygonMode[2];
        glGetIntegerv(GL_POLYGON_MODE, polygonMode);
        EXPECT_EQ(polygonMode[0], GL_FILL);
        EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
    }
}

// The renderer takes its content's lights from the pool (the demo's two)
// and gives them back, also when it cannot be built.
TEST_F(PipelineTest, TheRendererGivesBackTheLightsItTakes) {
    Light::getNew();
    {
        Renderer renderer(W, H, demoContent());
        EXPECT_EQ(Light::count, 1 + demoLightCount);
        Light::getNew();
    }
    EXPECT_EQ(Light::count, 2u) << "the two lights of its own are back, the others stay";

    EXPECT_THROW(Renderer(W, H, modelContent("no such model.obj")), std::exception);
    EXPECT_EQ(Light::count, 2u) << "a scene that cannot be imported takes no light";
    while (Light::count < Light::capacity - 1)
        Light::getNew();
    EXPECT_THROW(Renderer(W, H, demoContent()), std::exception) << "only one light left for two";
    EXPECT_EQ(Light::count, static_cast<unsigned>(Light::capacity - 1));

    SceneContent unlit = demoContent();
    unlit.lights.clear();
    const Renderer withoutLights(W, H, unlit);
    EXPECT_EQ(Light::count, static_cast<unsigned>(Light::capacity - 1)) << "content without lights takes none";
}

// The camera, light and sun blocks are written while frames draw; the
// material block's store is made anew for each new material.
TEST_F(PipelineTest, TheBlocksWrittenEveryFrameHaveDynamicStores) {
    Renderer renderer(W, H, demoContent());
    const struct {
        const char* label;
        unsigned int binding;
        GLint usage;
    } blocks[] = {{"camera", binding::cameraBlock, GL_DYNAMIC_DRAW},
                  {"material", binding::materialBlock, GL_STATIC_DRAW},
                  {"lights", binding::lightBlock, GL_DYNAMIC_DRAW},
                  {"sun", binding::sunBlock, GL_DYNAMIC_DRAW}};
    for (const auto& block : blocks) {
        SCOPED_TRACE(block.label);
        GLint buffer = 0, usage = 0;
        glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, block.binding, &buffer);
        ASSERT_NE(buffer, 0);
        glGetNamedBufferParameteriv(static_cast<GLuint>(buffer), GL_BUFFER_USAGE, &usage);
        EXPECT_EQ(usage, block.usage);
    }
}

TEST_F(PipelineTest, EachRendererSendsTheWholePoolToItsOwnLightBlock) {
    // The pool sends the count only when it changed since its last upload;
    // a second renderer's block must still receive it.
    auto fiveLights = [] {
        for (int i = 0; i < 3; ++i)
            Light::getNew().e_radius() = 0.1f;
    };
    {
        Renderer first(W, H, demoContent());
        fiveLights();
        first.frame();
    }
    freeAllLights();
    Renderer second(W, H, demoContent());
    fiveLights();
    GLRecorder rec;
    second.frame();
    const auto writes = rec.named("glBufferSubData");
    const auto count = std::find_if(writes.begin(), writes.end(), [](const GLCall& c) { return c.i(1) == 19200; });
    ASSERT_NE(count, writes.end()) << "the count was not sent";
    EXPECT_EQ(count->dataAs<unsigned int>(), std::vector<unsigned int>{5});
    const auto records = std::find_if(writes.begin(), writes.end(), [](const GLCall& c) { return c.i(2) == 5 * 64; });
    EXPECT_NE(records, writes.end()) << "all five records in one write";
    const auto sun = std::find_if(writes.begin(), writes.end(), [](const GLCall& c) { return c.i(2) == 32; });
    EXPECT_NE(sun, writes.end()) << "the sun block was not sent";
}

TEST_F(PipelineTest, FrameRunsItsStepsInOrder) {
    Renderer renderer(W, H, demoContent());
    renderer.frame(); // the first frame also builds the bulb scene
    GLRecorder rec;
    renderer.frame();
    renderer.frame();

    // Camera block: 140 bytes at offset 0, first thing in each frame.
    const auto uploads = rec.named("glBufferSubData");
    const auto cameraUploads = std::count_if(uploads.begin(), uploads.end(),
                                             [](const GLCall& c) { return c.i(1) == 0 && c.i(2) == 140; });
    EXPECT_EQ(cameraUploads, 2);
    ASSERT_FALSE(rec.calls().empty());
    EXPECT_EQ(rec.calls()[1].name, "glBufferSubData") << "after binding the camera buffer";

    const GLuint gBuffer = renderer.gBufferTargets().framebuffer.handler;
    std::vector<std::string> steps;
    for (const GLCall& c : rec.calls()) {
        if (c.name == "glBindFramebuffer")
            steps.push_back(std::string(c.i(0) == GL_FRAMEBUFFER ? "fb" : c.i(0) == GL_READ_FRAMEBUFFER ? "read" : "draw") +
                            (c.i(1) == gBuffer ? "=g" : "=0"));
        else if (c.name == "glClear" || c.name == "glBlitFramebuffer" || c.name == "glUseProgram")
            steps.push_back(c.name);
        else if (!drawCalls({c}).empty() && (steps.empty() || steps.back() != "draw"))
            steps.push_back("draw");
    }
    const std::vector<std::string> oneFrame = {"fb=g", "glUseProgram", "glClear", "draw",              // geometry
                                               "fb=0", "glUseProgram", "glClear", "draw",              // lighting
                                               "fb=0", "read=g", "glBlitFramebuffer",                  // depth copy
                                               "fb=0", "glUseProgram", "draw",                         // bulbs
                                               "glUseProgram", "draw"};                                // range spheres
    std::vector<std::string> twoFrames = oneFrame;
    twoFrames.insert(twoFrames.end(), oneFrame.begin(), oneFrame.end());
    EXPECT_EQ(steps, twoFrames);

    const auto blits = rec.named("glBlitFramebuffer");
    ASSERT_EQ(blits.size(), 2u);
    EXPECT_EQ(blits[0].i(2), W);
    EXPECT_EQ(blits[0].i(3), H);
    EXPECT_EQ(blits[0].i(8), GL_DEPTH_BUFFER_BIT);
    EXPECT_EQ(blits[0].i(9), GL_NEAREST);
}

} // namespace
