// The renderer's per-tile light lists against a brute force over its
// G-buffer, and the lighting pass reading no more lights than its tile lists.

#include "Camera.h"
#include "DemoContent.h"
#include "Lights.h"
#include "PipelinePrograms.h"
#include "Renderer.h"
#include "TileLightLists.h"

#include "FrameTest.h"
#include "GBufferTexels.h"
#include "LightPool.h"
#include "OffscreenTarget.h"
#include "ProcessState.h"
#include "TileLists.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int W = 800;
constexpr int H = 600;
constexpr int tile = TileLightLists::tileSize;

// Whether the shader lets light i through at this fragment: its test, in
// single precision.
bool reaches(const LightData& light, const glm::vec3& p) {
    const glm::vec3 d = light.position - p;
    const float r = light.attenuation.x;
    return r > 0.0f && glm::dot(d, d) < r * r;
}

struct Coverage {
    int reachedPairs = 0;      // (fragment, light) pairs where the light reaches
    int missed = 0;            // of them, the light not listed for the fragment's tile
    std::string firstMisses;
};

Coverage bruteForce(const TileLists& lists, const GBufferTexels& g) {
    Coverage c;
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * g.width + x;
            if (!g.hasGeometry(i))
                continue;
            const int t = (y / lists.tileSize) * lists.tilesPerRow + x / lists.tileSize;
            for (unsigned l = 0; l < Light::count; ++l) {
                if (!reaches(Light::data[l], glm::vec3(g.position[i])))
                    continue;
                ++c.reachedPairs;
                if (lists.lists(t, static_cast<int>(l)))
                    continue;
                if (c.missed++ < 8)
                    c.firstMisses += " light " + std::to_string(l) + " at (" + std::to_string(x) + "," +
                                     std::to_string(y) + ");";
            }
        }
    return c;
}

int listedAnywhere(const TileLists& lists, int light) {
    int tiles = 0;
    for (int t = 0; t < lists.tileCount(); ++t)
        tiles += lists.lists(t, light);
    return tiles;
}

// The lists the last frame left for the lighting pass: their shape, and
// every light that reaches a fragment listed in that fragment's tile.
// Returns the lists for further checks.
TileLists expectListsCoverTheGBuffer(const Renderer& renderer) {
    const TileLists lists = readBoundTileLists();
    const GBufferTexels g = readGBuffer(renderer.gBufferTargets());
    const int tilesPerRow = (g.width + tile - 1) / tile, rows = (g.height + tile - 1) / tile;
    EXPECT_EQ(lists.tileSize, tile);
    EXPECT_EQ(lists.tilesPerRow, tilesPerRow);
    EXPECT_EQ(lists.wordsPerTile, static_cast<int>((Light::count + 31) / 32));
    const std::size_t words = static_cast<std::size_t>(tilesPerRow) * rows * lists.wordsPerTile;
    EXPECT_EQ(lists.tileWords.size() + TileLightLists::headerWords,
              TileLightLists::paddedWords(words + TileLightLists::headerWords));
    for (int l = static_cast<int>(Light::count); l < 32 * lists.wordsPerTile; ++l)
        EXPECT_EQ(listedAnywhere(lists, l), 0) << "light " << l << " is beyond the count";
    const Coverage c = bruteForce(lists, g);
    EXPECT_EQ(c.missed, 0) << "of " << c.reachedPairs << " reaching pairs; first:" << c.firstMisses;
    return lists;
}

glm::quat turn(float degrees, glm::vec3 axis) { return glm::angleAxis(glm::radians(degrees), glm::normalize(axis)); }

int addLight(glm::vec3 position, float radius, float angle = 360.0f, glm::quat rotation = glm::quat(1, 0, 0, 0)) {
    Light& light = Light::getNew();
    light.e_position() = position;
    light.e_radius() = radius;
    light.e_angle() = angle;
    light.e_rotation() = rotation;
    return light.index;
}

// A scene of lights for the default camera at the origin looking along +z;
// returns the indices of lights that must be listed nowhere.
struct LightCase {
    const char* label;
    std::function<std::vector<int>()> place;
};

const std::vector<LightCase> lightCases = {
    {"the demo's two lights: the camera inside both spheres",
     [] {
         addLight({0.3f, 0.1f, 0.5f}, 10.0f, 70.0f);
         addLight({-0.3f, -0.1f, 0.5f}, 10.0f);
         return std::vector<int>{};
     }},
    {"the camera inside a sphere that reaches part of the blob",
     [] {
         addLight({0.05f, 0.0f, 0.05f}, 0.9f);
         return std::vector<int>{};
     }},
    {"centred behind the camera, reaching the blob in front",
     [] {
         addLight({0.1f, 0.0f, -0.4f}, 1.4f);
         addLight({-0.2f, 0.1f, -0.05f}, 0.95f);
         return std::vector<int>{};
     }},
    {"wholly behind the camera",
     [] {
         addLight({0.0f, 0.0f, 0.5f}, 0.5f); // something that reaches
         return std::vector<int>{addLight({0.0f, 0.0f, -2.0f}, 1.0f), addLight({0.3f, 0.0f, -0.2f}, 0.1f)};
     }},
    {"partly off every edge of the screen",
     [] {
         addLight({0.75f, 0.0f, 1.0f}, 0.35f);
         addLight({-0.8f, 0.2f, 0.9f}, 0.4f);
         addLight({0.0f, 0.62f, 1.0f}, 0.3f);
         addLight({0.2f, -0.62f, 1.1f}, 0.3f);
         return std::vector<int>{};
     }},
    {"spot lights, culled by their spheres",
     [] {
         addLight({0.2f, 0.1f, 0.6f}, 0.6f, 40.0f, turn(180, {0, 1, 0})); // facing away from the blob
         addLight({-0.2f, 0.0f, 0.5f}, 0.5f, 20.0f);
         return std::vector<int>{};
     }},
    {"radius 0 and below light nothing",
     [] {
         addLight({0.0f, 0.0f, 0.8f}, 0.4f);
         return std::vector<int>{addLight({0.0f, 0.0f, 0.9f}, 0.0f), addLight({0.1f, 0.0f, 0.9f}, -1.0f)};
     }},
    {"no live light", [] { return std::vector<int>{}; }},
    {"300 lights",
     [] {
         addScatteredLights(Light::capacity);
         return std::vector<int>{};
     }},
};

using TileLightListsTest = FrameTest;

TEST_F(TileLightListsTest, EveryLightThatReachesAFragmentIsListedForItsTile) {
    Renderer renderer(W, H, demoContent());
    for (const LightCase& c : lightCases) {
        SCOPED_TRACE(c.label);
        freeAllLights();
        const std::vector<int> nowhere = c.place();
        renderer.frame();
        const TileLists lists = expectListsCoverTheGBuffer(renderer);
        for (int l : nowhere)
            EXPECT_EQ(listedAnywhere(lists, l), 0) << "light " << l;
        if (Light::count == Light::capacity) {
            // Small lights are listed near where they are, not everywhere.
            int listed = 0;
            for (int t = 0; t < lists.tileCount(); ++t)
                listed += lists.listedIn(t);
            EXPECT_LT(listed, lists.tileCount() * Light::capacity / 4);
        }
    }
}

TEST_F(TileLightListsTest, ListsFollowLightsMovedOrDestroyedBetweenFrames) {
    Renderer renderer(W, H, demoContent());
    addScatteredLights(Light::capacity);
    renderer.frame();
    expectListsCoverTheGBuffer(renderer);

    // Light 5 goes from wherever it was to the far left of the blob; light 7
    // is destroyed, and light 299 takes over its index.
    Light::findByIndex(5).e_position() = glm::vec3(0.45f, 0.0f, 0.8f);
    Light::findByIndex(5).e_radius() = 0.3f;
    const glm::vec3 last = Light::data[299].position;
    Light::findByIndex(7).destroy();
    renderer.frame();
    ASSERT_EQ(Light::data[7].position, last);
    const TileLists lists = expectListsCoverTheGBuffer(renderer);
    EXPECT_EQ(listedAnywhere(lists, 299), 0) << "beyond the count now";
    // On screen the far left is small x; the light must have left the right half.
    for (int t = 0; t < lists.tileCount(); ++t)
        if (t % lists.tilesPerRow > lists.tilesPerRow / 2) {
            EXPECT_FALSE(lists.lists(t, 5)) << "tile " << t;
        }
}

TEST_F(TileLightListsTest, TheGridFollowsTheFramebufferWhateverItsSize) {
    Renderer renderer(W, H, demoContent());
    addScatteredLights(Light::capacity);
    const struct {
        int width, height;
    } sizes[] = {{801, 601}, {250, 170}, {W, H}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        renderer.setFramebufferSize(size.width, size.height);
        renderer.frame();
        expectListsCoverTheGBuffer(renderer);
    }
}

TEST_F(TileLightListsTest, AnOrthographicCameraGetsListsToo) {
    Renderer renderer(W, H, demoContent());
    Camera::current()->setOrtho(W, H);
    addScatteredLights(Light::capacity);
    renderer.frame();
    expectListsCoverTheGBuffer(renderer);
}

// ---- what the lighting pass reads

// The lighting program drawn over the renderer's G-buffer into a float
// target, with whatever the light block and unit 4 hold.
class LightingPassAgain {
public:
    std::vector<glm::vec4> draw(const GBuffer& g) {
        OffscreenTarget target(W, H, GL_RGBA32F);
        Texture targets[] = {g.position, g.normal, g.diffuseP, g.ambientSpecular};
        program.use();
        for (Texture& t : targets)
            t.use();
        quad.render();
        return target.colours();
    }

private:
    ShaderProgram program = makeLightingProgram();
    Model quad = makeFullScreenQuad();
};

// Every record of the light block the same all-round light at the eye that
// reaches the whole scene, so that each light the shader visits adds the
// same term to a fragment; the lists stay those of the real lights.
void makeEveryRecordTheSameLight(int count) {
    LightData same{};
    same.position = glm::vec3(0.0f);
    same.color = glm::vec3(1.0f / 1024.0f);
    same.attenuation = {100.0f, 0.0f, 0.0f};
    same.direction = {0.0f, 0.0f, 1.0f, 180.0f};
    const std::vector<LightData> records(static_cast<std::size_t>(count), same);
    GLint buffer = 0;
    glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 2, &buffer);
    glNamedBufferSubData(static_cast<GLuint>(buffer), 0, static_cast<GLsizeiptr>(count * sizeof(LightData)),
                         records.data());
}

TEST_F(TileLightListsTest, TheLightingPassReadsOnlyTheLightsItsTileLists) {
    Renderer renderer(W, H, demoContent());
    addScatteredLights(Light::capacity);
    renderer.frame();
    const TileLists lists = readBoundTileLists();
    ASSERT_EQ(lists.wordsPerTile, 10);

    // Drawn again with the renderer's lists, each light a fragment visits
    // adds the same term: the difference to the pass with no light listed
    // anywhere (`base`), divided by that of the pass with light 0 listed
    // everywhere (`single`), counts the lights the fragment visited.
    LightingPassAgain pass;
    makeEveryRecordTheSameLight(Light::capacity);
    const std::vector<glm::vec4> listed = pass.draw(renderer.gBufferTargets());
    std::vector<glm::vec4> base, single;
    {
        EveryLightListed none(0, lists.tilesPerRow, lists.tileCount());
        base = pass.draw(renderer.gBufferTargets());
    }
    {
        EveryLightListed first(1, lists.tilesPerRow, lists.tileCount());
        single = pass.draw(renderer.gBufferTargets());
    }

    const GBufferTexels g = readGBuffer(renderer.gBufferTargets());
    int compared = 0, wrong = 0, fewerThanAll = 0;
    std::string firstWrong;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * W + x;
            const float term = single[i].g - base[i].g;
            if (!g.hasGeometry(i) || !(term > 1e-4f))
                continue; // no surface, or one turned too far from the eye to count on
            const int t = (y / tile) * lists.tilesPerRow + x / tile;
            const float visited = (listed[i].g - base[i].g) / term;
            ++compared;
            fewerThanAll += lists.listedIn(t) < Light::capacity / 2;
            if (std::abs(visited - static_cast<float>(lists.listedIn(t))) > 0.5f && wrong++ < 8)
                firstWrong += " (" + std::to_string(x) + "," + std::to_string(y) + "): " + std::to_string(visited) +
                              " visited, " + std::to_string(lists.listedIn(t)) + " listed;";
        }
    ASSERT_GT(compared, W * H / 5);
    EXPECT_GT(fewerThanAll, compared / 2) << "most fragments must have short lists, or this shows nothing";
    EXPECT_EQ(wrong, 0) << "of " << compared << " fragments:" << firstWrong;
}

// ---- within the driver's limit on a buffer texture

struct FitCase {
    const char* label;
    int width, height;
    unsigned lights;
    std::size_t texelLimit;
    int tileSize;
};

TEST(TileLightListsFitTest, TilesDoubleUntilTheListsFitTheLimit) {
    const FitCase cases[] = {
        {"the window at 300 lights, GL's least limit", W, H, 300, 65536, 16},
        {"1920 x 1080 at 32 lights", 1920, 1080, 32, 65536, 16},
        {"1920 x 1080 at 300 lights: 81,604 words at 16 pixels", 1920, 1080, 300, 65536, 32},
        {"1920 x 1080 at 300 lights, llvmpipe's limit", 1920, 1080, 300, 134217728, 16},
        {"exactly full at 16 pixels: 50 x 38 tiles of 10 words", W, H, 300, 19004, 16},
        {"a word short of that", W, H, 300, 19003, 32},
        {"room for a few tiles only: one tile over the target", W, H, 300, 16, 1024},
        {"no room at all: still one tile, never smaller", W, H, 300, 0, 1024},
        {"a target of one tile never grows its tile", 10, 10, 300, 0, 16},
    };
    for (const FitCase& c : cases)
        EXPECT_EQ(TileLightLists::fittingTileSize(c.width, c.height, c.lights, c.texelLimit), c.tileSize) << c.label;
}

// Lists built for the renderer's G-buffer within a low limit: larger tiles,
// still every reaching light listed, and a lit picture the same to the bit
// as with the renderer's own lists.
TEST_F(TileLightListsTest, AtALowLimitLargerTilesStillListEveryLightThatReachesThem) {
    Renderer renderer(W, H, demoContent());
    addScatteredLights(Light::capacity);
    renderer.frame();
    LightingPassAgain pass;
    const std::vector<glm::vec4> usual = pass.draw(renderer.gBufferTargets());

    constexpr std::size_t limit = 3000; // 64-pixel tiles: 13 x 10 tiles of 10 words
    TileLightLists small(limit);
    small.build(Camera::current()->getVP(), Light::data, Light::count, W, H);
    small.use();
    const TileLists lists = readBoundTileLists();
    EXPECT_EQ(lists.tileSize, 64);
    EXPECT_EQ(small.builtTileSize(), 64);
    EXPECT_EQ(lists.tilesPerRow, 13);
    EXPECT_EQ(lists.tileCount(), 13 * 10);
    EXPECT_LE(lists.tileWords.size() + TileLightLists::headerWords, limit);
    const Coverage c = bruteForce(lists, readGBuffer(renderer.gBufferTargets()));
    EXPECT_GT(c.reachedPairs, 0);
    EXPECT_EQ(c.missed, 0) << "of " << c.reachedPairs << " reaching pairs; first:" << c.firstMisses;
    int listed = 0;
    for (int t = 0; t < lists.tileCount(); ++t)
        listed += lists.listedIn(t);
    EXPECT_LT(listed, lists.tileCount() * Light::capacity / 2) << "still lists by place, not every light everywhere";

    const std::vector<glm::vec4> larger = pass.draw(renderer.gBufferTargets());
    int differing = 0;
    for (std::size_t i = 0; i < usual.size(); ++i)
        differing += usual[i] != larger[i];
    EXPECT_EQ(differing, 0) << "pixels lit differently with 64-pixel tiles";
}

} // namespace
