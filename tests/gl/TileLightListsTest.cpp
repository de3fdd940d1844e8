// The renderer's per-tile light lists against a brute force over its
// G-buffer, and the lighting pass reading no more lights than its tile lists.

#include "Bindings.h"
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
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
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

// The G-buffer's drawn texels bucketed by where their positions lie, in
// cubes of `side`, so that each light is tested against the texels near it
// rather than against every texel.
class TexelGrid {
public:
    TexelGrid(const GBufferTexels& g, float side) : side(side) {
        for (std::size_t i = 0; i < g.position.size(); ++i)
            if (g.hasGeometry(i))
                cells[cellOf(glm::vec3(g.position[i]))].push_back(i);
    }

    // Calls visit(i) for every drawn texel i whose position may lie within
    // `radius` of `centre`.
    template <typename Visit> void near(glm::vec3 centre, float radius, Visit visit) const {
        const glm::ivec3 lo = cellOf(centre - glm::vec3(radius)), hi = cellOf(centre + glm::vec3(radius));
        for (int x = lo.x; x <= hi.x; ++x)
            for (int y = lo.y; y <= hi.y; ++y)
                for (int z = lo.z; z <= hi.z; ++z) {
                    const auto cell = cells.find({x, y, z});
                    if (cell != cells.end())
                        for (std::size_t i : cell->second)
                            visit(i);
                }
    }

private:
    glm::ivec3 cellOf(glm::vec3 p) const { return glm::ivec3(glm::floor(p / side)); }

    struct Less {
        bool operator()(const glm::ivec3& a, const glm::ivec3& b) const {
            return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z);
        }
    };
    float side;
    std::map<glm::ivec3, std::vector<std::size_t>, Less> cells;
};

Coverage bruteForce(const TileLists& lists, const GBufferTexels& g) {
    Coverage c;
    const TexelGrid grid(g, 0.05f);
    for (unsigned l = 0; l < Light::count; ++l) {
        const LightData& light = Light::data[l];
        if (!(light.attenuation.x > 0.0f))
            continue;
        grid.near(light.position, light.attenuation.x, [&](std::size_t i) {
            if (!reaches(light, glm::vec3(g.position[i])))
                return;
            ++c.reachedPairs;
            const int x = static_cast<int>(i % g.width), y = static_cast<int>(i / g.width);
            const int t = (y / lists.tileSize) * lists.tilesPerRow + x / lists.tileSize;
            if (lists.lists(t, static_cast<int>(l)))
                return;
            if (c.missed++ < 8)
                c.firstMisses +=
                    " light " + std::to_string(l) + " at (" + std::to_string(x) + "," + std::to_string(y) + ");";
        });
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
    const std::size_t tiles = static_cast<std::size_t>(tilesPerRow) * rows;
    const int maskWords = TileLightLists::maskWords(lists.wordsPerTile);
    EXPECT_EQ(lists.tileWords.size(), tiles * lists.wordsPerTile);
    EXPECT_EQ(lists.masks.size(), tiles * maskWords);
    int wrongMarks = 0;
    for (std::size_t t = 0; t < tiles && lists.masks.size() == tiles * maskWords; ++t)
        for (int w = 0; w < lists.wordsPerTile; ++w) {
            const bool marked = (lists.masks[t * maskWords + w / 32] >> (w % 32) & 1u) != 0;
            wrongMarks += marked != (lists.tileWords[t * lists.wordsPerTile + w] != 0u);
        }
    EXPECT_EQ(wrongMarks, 0) << "masks that do not mark exactly the words listing a light";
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
         addScatteredLights(Light::blockCapacity);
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
        if (Light::count == Light::blockCapacity) {
            // Small lights are listed near where they are, not everywhere.
            int listed = 0;
            for (int t = 0; t < lists.tileCount(); ++t)
                listed += lists.listedIn(t);
            EXPECT_LT(listed, lists.tileCount() * Light::blockCapacity / 4);
        }
    }
}

TEST_F(TileLightListsTest, ListsFollowLightsMovedOrDestroyedBetweenFrames) {
    Renderer renderer(W, H, demoContent());
    addScatteredLights(Light::blockCapacity);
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
    addScatteredLights(Light::blockCapacity);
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

// The lists of the lights' footprints alone, as the frame builds them
// before their depth step, for the current camera and viewport.
TileLists footprintLists(int width, int height) {
    TileLightLists footprints;
    footprints.build(Camera::current()->getVP(), Light::data, Light::count, width, height);
    footprints.use();
    return readBoundTileLists();
}

// The whole pool, past the light block, at the window's size and at full HD,
// where the lists are four times as many: after their depth step the lists
// still hold every light that reaches a surface, never a light their
// footprints left out, and far fewer lights than the footprints alone.
TEST_F(TileLightListsTest, AFullPoolIsListedWhereverItReachesAndNowhereInFrontOrBehind) {
    Renderer renderer(W, H, demoContent());
    addScatteredLights(Light::capacity);
    const struct {
        int width, height;
    } sizes[] = {{W, H}, {1920, 1080}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        glViewport(0, 0, size.width, size.height);
        renderer.setFramebufferSize(size.width, size.height);
        renderer.frame();
        const TileLists lists = expectListsCoverTheGBuffer(renderer);
        EXPECT_GT(listedAnywhere(lists, Light::capacity - 1), 0) << "the last light is listed somewhere";

        const TileLists flat = footprintLists(size.width, size.height);
        ASSERT_EQ(flat.tileWords.size(), lists.tileWords.size());
        int extra = 0;
        for (std::size_t w = 0; w < flat.tileWords.size(); ++w)
            extra += (lists.tileWords[w] & ~flat.tileWords[w]) != 0u;
        EXPECT_EQ(extra, 0) << "words listing a light their footprints do not";
        long listed = 0, listedByFootprint = 0;
        for (int t = 0; t < flat.tileCount(); ++t) {
            listed += lists.listedIn(t);
            listedByFootprint += flat.listedIn(t);
        }
        EXPECT_LT(listed, listedByFootprint * 7 / 10);
    }
}

// Up to the light block's 300 the lists stay those of the footprints.
TEST_F(TileLightListsTest, UpToTheBlocksLightsTheListsAreTheFootprints) {
    Renderer renderer(W, H, demoContent());
    addScatteredLights(Light::blockCapacity);
    renderer.frame();
    const TileLists lists = readBoundTileLists();
    EXPECT_EQ(lists.tileWords, footprintLists(W, H).tileWords);
}

TEST_F(TileLightListsTest, AnOrthographicCameraGetsListsToo) {
    Renderer renderer(W, H, demoContent());
    Camera::current()->setOrtho(W, H);
    addScatteredLights(Light::blockCapacity);
    renderer.frame();
    expectListsCoverTheGBuffer(renderer);
}

// ---- what the lighting pass reads

// A lighting program drawn over the renderer's G-buffer into a float
// target, with whatever the light blocks and unit 4 hold.
class LightingPassAgain {
public:
    LightingPassAgain() = default;
    explicit LightingPassAgain(ShaderProgram program) : program(program) {}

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

// Every record of the light block, and of the storage block past it, the
// same all-round light at the eye that reaches the whole scene, so that each
// light the shader visits adds the same term to a fragment; the lists stay
// those of the real lights.
void makeEveryRecordTheSameLight(int count) {
    LightData same{};
    same.position = glm::vec3(0.0f);
    same.color = glm::vec3(1.0f / 1024.0f);
    same.attenuation = {100.0f, 0.0f, 0.0f};
    same.direction = {0.0f, 0.0f, 1.0f, 180.0f};
    const std::vector<LightData> records(static_cast<std::size_t>(count), same);
    const int inBlock = std::min(count, Light::blockCapacity);
    GLint buffer = 0;
    glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 2, &buffer);
    glNamedBufferSubData(static_cast<GLuint>(buffer), 0, static_cast<GLsizeiptr>(inBlock * sizeof(LightData)),
                         records.data());
    if (count == inBlock)
        return;
    glGetIntegeri_v(GL_SHADER_STORAGE_BUFFER_BINDING, binding::lightStorage, &buffer);
    glNamedBufferSubData(static_cast<GLuint>(buffer), 0,
                         static_cast<GLsizeiptr>((count - inBlock) * sizeof(LightData)), records.data());
}

struct ReadCase {
    const char* label;
    int lights;
    ShaderProgram (*makeProgram)();
};

TEST_F(TileLightListsTest, TheLightingPassReadsOnlyTheLightsItsTileLists) {
    const ReadCase cases[] = {{"the block's lights", Light::blockCapacity, makeLightingProgram},
                              {"the whole pool, by the tiles' masks", Light::capacity, makeManyLightsProgram}};
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.label);
        freeAllLights();
        Renderer renderer(W, H, demoContent());
        addScatteredLights(static_cast<unsigned>(c.lights));
        renderer.frame();
        const TileLists lists = readBoundTileLists();
        ASSERT_EQ(lists.wordsPerTile, (c.lights + 31) / 32);

        // Drawn again with the renderer's lists, each light a fragment visits
        // adds the same term: the difference to the pass with no light listed
        // anywhere (`base`), divided by that of the pass with light 0 listed
        // everywhere (`single`), counts the lights the fragment visited.
        LightingPassAgain pass(c.makeProgram());
        makeEveryRecordTheSameLight(c.lights);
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
                fewerThanAll += lists.listedIn(t) < c.lights / 2;
                if (std::abs(visited - static_cast<float>(lists.listedIn(t))) > 0.5f && wrong++ < 8)
                    firstWrong += " (" + std::to_string(x) + "," + std::to_string(y) + "): " + std::to_string(visited) +
                                  " visited, " + std::to_string(lists.listedIn(t)) + " listed;";
            }
        ASSERT_GT(compared, W * H / 5);
        EXPECT_GT(fewerThanAll, compared / 2) << "most fragments must have short lists, or this shows nothing";
        EXPECT_EQ(wrong, 0) << "of " << compared << " fragments:" << firstWrong;
    }
}

// ---- the heat map of the lists (view 6)

// The legend's bands as the view promises them: the least count of each
// band, and its colour in 8-bit steps.
struct Band {
    int least;
    glm::ivec3 colour;
};
const Band bands[] = {{0, {51, 51, 51}},   {1, {0, 0, 153}},   {2, {0, 102, 255}},
                      {4, {0, 204, 204}},  {8, {0, 204, 0}},   {16, {204, 204, 0}},
                      {32, {255, 153, 0}}, {64, {255, 0, 0}},  {128, {255, 255, 255}}};
constexpr int bandCount = sizeof bands / sizeof bands[0];

glm::ivec3 bandColour(int listed) {
    int band = 0;
    while (band + 1 < bandCount && listed >= bands[band + 1].least)
        ++band;
    return bands[band].colour;
}

glm::ivec3 rgbAt(const Image& image, int x, int y) {
    const std::uint8_t* p = image.at(x, y);
    return {p[0], p[1], p[2]};
}

// The legend: along the bottom left from (8, 8), a swatch 28 pixels wide and
// 14 tall per band with a gap of 2, the band's least count written in it.
constexpr int legendX = 8, legendY = 8, swatchStep = 30, swatchHeight = 14;
bool inLegend(int x, int y) {
    return x >= legendX && x < legendX + bandCount * swatchStep && y >= legendY && y < legendY + swatchHeight;
}

// Every pixel outside the legend shows the band of its tile's list as the
// lighting pass read it, at a full pool culled in depth and at the
// footprints' lists of 300; the legend shows every band.
TEST_F(TileLightListsTest, TheHeatMapShowsTheBandOfEachTilesListAndItsLegend) {
    Renderer renderer(W, H, demoContent());
    const FrameOptions heatMap{GBufferView::ListLengths, false, false, false};
    for (int count : {Light::capacity, Light::blockCapacity}) {
        SCOPED_TRACE(std::to_string(count) + " lights");
        freeAllLights();
        addScatteredLights(static_cast<unsigned>(count));
        renderer.frame(heatMap);
        glFinish();
        const Image frame = readPixels(0, 0, W, H);
        savePng(frame, artefactPath("heat-map-" + std::to_string(count) + ".png"));
        const TileLists lists = readBoundTileLists();
        int wrong = 0;
        std::set<int> bandsSeen;
        std::string firstWrong;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                if (inLegend(x, y))
                    continue;
                const int listed = lists.listedIn((y / lists.tileSize) * lists.tilesPerRow + x / lists.tileSize);
                bandsSeen.insert(bandColour(listed).r * 65536 + bandColour(listed).g * 256 + bandColour(listed).b);
                if (rgbAt(frame, x, y) != bandColour(listed) && wrong++ < 4)
                    firstWrong += " (" + std::to_string(x) + "," + std::to_string(y) + ") lists " +
                                  std::to_string(listed) + ";";
            }
        EXPECT_EQ(wrong, 0) << firstWrong;
        EXPECT_GE(bandsSeen.size(), 3u) << "the lists' lengths vary over the screen";
        for (int b = 0; b < bandCount; ++b)
            EXPECT_EQ(rgbAt(frame, legendX + b * swatchStep + 27, legendY + 7), bands[b].colour) << "swatch " << b;
        EXPECT_EQ(rgbAt(frame, legendX + 3, legendY + 2 + 8), glm::ivec3(255)) << "the top left dot of the 0";
        EXPECT_EQ(rgbAt(frame, legendX + 28, legendY + 7), glm::ivec3(0)) << "the gap after the first swatch";
    }
}

// A light over the target's top right corner, at sizes whose top tile row
// or right tile column is a single pixel wide (one past a multiple of 16):
// the corner tile lists it, the far corner does not.
TEST_F(TileLightListsTest, TheTileAtTheTopRightCornerListsALightReachingIt) {
    const glm::mat4 flat = glm::ortho(-1.0f, 1.0f, -1.0f, 1.0f, -10.0f, 10.0f); // NDC = world x, y
    LightData light{};
    light.position = glm::vec3(1.0f, 1.0f, 0.0f);
    light.attenuation = glm::vec3(0.5f, 0.0f, 0.0f);
    const struct {
        int width, height;
    } sizes[] = {{W, 33}, {W, 49}, {W, 609}, {801, H}, {33, 33}, {W, H}};
    TileLightLists tileLists;
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        glViewport(0, 0, size.width, size.height);
        tileLists.build(flat, &light, 1, size.width, size.height);
        tileLists.use();
        const TileLists lists = readBoundTileLists();
        const int rows = (size.height + tile - 1) / tile, topRight = lists.tilesPerRow * rows - 1;
        ASSERT_EQ(lists.tilesPerRow, (size.width + tile - 1) / tile);
        ASSERT_GT(lists.tileCount(), topRight);
        EXPECT_TRUE(lists.lists(topRight, 0)) << "top right";
        EXPECT_FALSE(lists.lists(0, 0)) << "bottom left";
    }
    glViewport(0, 0, W, H);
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
        {"exactly full at 16 pixels: 50 x 38 tiles of 10 words and a mask", W, H, 300, 20904, 16},
        {"a word short of that", W, H, 300, 20903, 32},
        {"1920 x 1080 at 4,096 lights, llvmpipe's limit", 1920, 1080, 4096, 134217728, 16},
        {"1920 x 1080 at 4,096 lights, GL's least limit", 1920, 1080, 4096, 65536, 128},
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
    addScatteredLights(Light::blockCapacity);
    renderer.frame();
    LightingPassAgain pass;
    const std::vector<glm::vec4> usual = pass.draw(renderer.gBufferTargets());

    constexpr std::size_t limit = 3000; // 64-pixel tiles: 13 x 10 tiles of 10 words and a mask
    TileLightLists small(limit);
    small.build(Camera::current()->getVP(), Light::data, Light::count, W, H);
    small.use();
    const TileLists lists = readBoundTileLists();
    EXPECT_EQ(lists.tileSize, 64);
    EXPECT_EQ(small.builtTileSize(), 64);
    EXPECT_EQ(lists.tilesPerRow, 13);
    EXPECT_EQ(lists.tileCount(), 13 * 10);
    EXPECT_LE(lists.tileWords.size() + lists.masks.size() + TileLightLists::headerWords, limit);
    const Coverage c = bruteForce(lists, readGBuffer(renderer.gBufferTargets()));
    EXPECT_GT(c.reachedPairs, 0);
    EXPECT_EQ(c.missed, 0) << "of " << c.reachedPairs << " reaching pairs; first:" << c.firstMisses;
    int listed = 0;
    for (int t = 0; t < lists.tileCount(); ++t)
        listed += lists.listedIn(t);
    EXPECT_LT(listed, lists.tileCount() * Light::blockCapacity / 2) << "still lists by place, not every light everywhere";

    const std::vector<glm::vec4> larger = pass.draw(renderer.gBufferTargets());
    int differing = 0;
    for (std::size_t i = 0; i < usual.size(); ++i)
        differing += usual[i] != larger[i];
    EXPECT_EQ(differing, 0) << "pixels lit differently with 64-pixel tiles";
}

} // namespace
