// What a frame of the real renderer costs its CPU side, watched from outside:
// with 300 live lights a frame sends only the records of edited lights, a
// frame without edits rebuilds no matrix of the scene, the lights or the
// camera, and nothing in a frame is done once per light: 300 lights make the
// same GL calls as 2, but for how many instances the bulb pass draws and what
// the one upload of the tile light lists holds.

#include "Camera.h"
#include "DemoContent.h"
#include "Heap.h"
#include "Lights.h"
#include "Renderer.h"
#include "TileLightLists.h"

#include "FrameTest.h"
#include "FreshProcess.h"
#include "GLRecorder.h"
#include "LightPool.h"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

constexpr int W = 800;
constexpr int H = 600;
constexpr int recordBytes = 64;

// `parent_changed` is protected; a member pointer named through a derived
// class reads it on any node.
struct NodeFlags : Node {
    static bool parentChanged(const Node& node) { return node.*(&NodeFlags::parent_changed); }
};

bool clean(const Node& node) { return !node.isChanged() && !NodeFlags::parentChanged(node); }

// Counts the calls that found a flag raised, that is the times the view and
// the node matrices were really rebuilt.
class CountingCamera : public Camera {
public:
    CountingCamera() : Camera(4.0f / 3.0f, glm::vec3(0.0f), glm::vec3(0.0f, 180.0f, 0.0f), 60.0f) {}
    void recalcMatrices() override {
        if (changed || parent_changed)
            ++rebuilds;
        Camera::recalcMatrices();
    }
    int rebuilds = 0;
};

GLuint bufferAt(GLuint bindingPoint) {
    GLint buffer = 0;
    glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, bindingPoint, &buffer);
    return static_cast<GLuint>(buffer);
}

struct Write {
    long long offset;
    long long size;
    std::vector<std::uint8_t> bytes;
};

// The glBufferSubData calls that went to `buffer`, following which buffer
// each bind left on GL_UNIFORM_BUFFER.
std::vector<Write> writesTo(const GLRecorder& rec, GLuint buffer) {
    std::vector<Write> out;
    long long bound = -1;
    for (const GLCall& c : rec.calls()) {
        if (c.name == "glBindBuffer" && c.i(0) == GL_UNIFORM_BUFFER)
            bound = c.i(1);
        else if (c.name == "glBindBufferBase" && c.i(0) == GL_UNIFORM_BUFFER)
            bound = c.i(2);
        else if (c.name == "glBufferSubData" && c.i(0) == GL_UNIFORM_BUFFER && bound == buffer)
            out.push_back({c.i(1), c.i(2), c.data});
    }
    return out;
}

std::vector<std::uint8_t> recordBytesOf(int index) {
    auto p = reinterpret_cast<const std::uint8_t*>(&Light::data[index]);
    return {p, p + recordBytes};
}

// The demo renderer with 300 lights in all, seen through a counting camera;
// light `watched` hangs from `holder`, a node of its own. Two frames have run,
// so every first-time upload and matrix is done.
class FrameCostTest : public FrameTest {
protected:
    static constexpr int watched = 137;

    void SetUp() override {
        FrameTest::SetUp();
        renderer = std::make_unique<Renderer>(W, H, demoContent());
        camera.use();
        addScatteredLights(300);
        Light::findByIndex(watched).setParent(&holder);
        renderer->frame();
        renderer->frame();
        glFinish();
        lightBuffer = bufferAt(2);
        cameraBuffer = bufferAt(0);
    }
    void TearDown() override {
        renderer.reset();
        FrameTest::TearDown();
    }

    // Every node the frame reads a matrix of, but the bulb's.
    std::vector<const Node*> framedNodes() {
        std::vector<const Node*> nodes = {&renderer->demoScene().root, &camera};
        for (const Model& m : renderer->demoScene().models)
            nodes.push_back(&m);
        for (unsigned i = 0; i < Light::count; ++i)
            nodes.push_back(&Light::findByIndex(i));
        return nodes;
    }
    int dirtyNodes() {
        int n = 0;
        for (const Node* node : framedNodes())
            n += clean(*node) ? 0 : 1;
        return n;
    }

    Node holder;
    CountingCamera camera;
    std::unique_ptr<Renderer> renderer;
    GLuint lightBuffer = 0;
    GLuint cameraBuffer = 0;
};

TEST_F(FrameCostTest, AFrameWithoutEditsRebuildsNoMatrixAndSendsNoLightRecord) {
    ASSERT_NE(lightBuffer, 0u);
    ASSERT_EQ(Light::count, 300u);
    EXPECT_EQ(dirtyNodes(), 0) << "the warm-up frames left flags raised";
    const int rebuilds = camera.rebuilds;

    GLRecorder rec;
    renderer->frame();
    glFinish();

    EXPECT_EQ(dirtyNodes(), 0);
    EXPECT_EQ(camera.rebuilds, rebuilds) << "the view was rebuilt without an edit";
    EXPECT_TRUE(writesTo(rec, lightBuffer).empty()) << "no light changed, so no record or count goes up";
    // The recorder sees the frame's block writes: the camera's goes up whole.
    const std::vector<Write> cameraWrites = writesTo(rec, cameraBuffer);
    ASSERT_EQ(cameraWrites.size(), 1u);
    EXPECT_EQ(cameraWrites[0].size, 140);

    // And the counter sees a real rebuild: one turn, one rebuild.
    glm::vec2 turn(10.0f, 0.0f);
    camera.rotate(turn);
    renderer->frame();
    EXPECT_EQ(camera.rebuilds, rebuilds + 1);
    EXPECT_EQ(dirtyNodes(), 0);
}

// The calls of a frame without edits, after one that sent what had changed.
std::vector<GLCall> steadyFrameCalls(Renderer& renderer) {
    renderer.frame();
    GLRecorder rec;
    renderer.frame();
    glFinish();
    return rec.calls();
}

// The bytes of each upload of the tile lists, which are then blanked in
// `calls`, so that the rest can be compared call by call.
std::vector<long long> takeTileListUploads(std::vector<GLCall>& calls) {
    std::vector<long long> sizes;
    for (const GLCall& c : takeUploadsTo(calls, GL_TEXTURE_BUFFER))
        sizes.push_back(c.i(1));
    return sizes;
}

// The buffer's bytes for `lights` lights over an 800 x 600 grid of tiles.
long long tileListBytes(unsigned lights) {
    const std::size_t tiles = std::size_t(W + TileLightLists::tileSize - 1) / TileLightLists::tileSize *
                              ((H + TileLightLists::tileSize - 1) / TileLightLists::tileSize);
    return static_cast<long long>(
        4 * TileLightLists::paddedWords(TileLightLists::headerWords + tiles * ((lights + 31) / 32)));
}

TEST_F(FrameCostTest, AFrameMakesTheSameCallsForThreeHundredLightsAsForTwo) {
    std::vector<GLCall> many = steadyFrameCalls(*renderer);
    while (Light::count > 2)
        Light::findByIndex(Light::count - 1).destroy();
    std::vector<GLCall> few = steadyFrameCalls(*renderer);

    // One word per tile for every 32 lights: the lists are the one upload
    // that grows with the lights.
    EXPECT_EQ(takeTileListUploads(many), std::vector<long long>{tileListBytes(300)});
    EXPECT_EQ(takeTileListUploads(few), std::vector<long long>{tileListBytes(2)});
    // The bulb pass's instances, a bulb and a sphere at most per light, are
    // the other.
    const std::vector<GLCall> manyInstances = takeUploadsTo(many, GL_ARRAY_BUFFER);
    ASSERT_EQ(manyInstances.size(), 1u);
    EXPECT_LE(manyInstances[0].i(1), static_cast<long long>(2 * 300 * sizeof(glm::uvec4)));
    EXPECT_EQ(takeUploadsTo(few, GL_ARRAY_BUFFER).size(), 1u);
    EXPECT_EQ(differenceBesidesInstanceCounts(few, many), "");
    EXPECT_EQ(drawCalls(many).size(), drawCalls(few).size());
}

TEST_F(FrameCostTest, OneEditedLightOfThreeHundredIsOneRecordWriteInAFrame) {
    struct Case {
        const char* name;
        std::function<void(Light&)> edit;
    };
    const Case cases[] = {
        {"colour", [](Light& l) { l.e_color() = glm::vec3(0.1f, 0.9f, 0.3f); }},
        {"radius", [](Light& l) { l.e_radius() = 0.42f; }},
        {"angle", [](Light& l) { l.e_angle() = 50.0f; }},
        {"own position", [](Light& l) { l.e_position().x += 0.05f; }},
        {"own rotation", [](Light& l) { l.e_rotation() = glm::angleAxis(glm::radians(30.0f), glm::vec3(1, 0, 0)); }},
        {"parent moved", [this](Light&) { holder.e_position().y += 0.1f; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> before = recordBytesOf(watched);
        c.edit(Light::findByIndex(watched));

        GLRecorder rec;
        renderer->frame();
        glFinish();

        const std::vector<Write> writes = writesTo(rec, lightBuffer);
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(writes[0].offset, watched * recordBytes);
        EXPECT_EQ(writes[0].size, recordBytes);
        EXPECT_NE(recordBytesOf(watched), before) << "the edit did not reach the record";
        EXPECT_EQ(writes[0].bytes, recordBytesOf(watched));
        EXPECT_EQ(readBuffer(lightBuffer, watched * recordBytes, recordBytes), recordBytesOf(watched));
        EXPECT_EQ(dirtyNodes(), 0);
    }
}

// The program's own process: one renderer, built after keepFreedHeapMemory
// as main does it, in a process that has freed nothing large before (the
// threadsafe death-test style re-executes this binary with only the one
// test). The driver frees each frame's work when the frame is done; the
// next frame must find that memory still mapped, not fault it in again.
// A process that returns the memory faults in hundreds of pages every
// frame, so the typical frame decides: the median of ten. With many
// rasteriser threads, the driver's work of one frame now and then overlaps
// in a way it had not before and the heap grows once by some thousands of
// pages; that frame is no sign of memory given back.
int minorFaultsPerFrame() {
    keepFreedHeapMemory();
    Renderer renderer(W, H, demoContent());
    addScatteredLights(32);
    for (int i = 0; i < 3; ++i)
        renderer.frame();
    glFinish();
    std::vector<long> faults;
    for (int i = 0; i < 10; ++i) {
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        renderer.frame();
        glFinish();
        getrusage(RUSAGE_SELF, &after);
        faults.push_back(after.ru_minflt - before.ru_minflt);
    }
    std::string each;
    for (long n : faults)
        each += " " + std::to_string(n);
    std::sort(faults.begin(), faults.end());
    const long median = faults[faults.size() / 2];
    std::fprintf(stderr, "median %ld minor page faults per frame; each frame:%s\n", median, each.c_str());
    return median < 20 ? 0 : 1;
}

TEST(FrameCostFreshProcessTest, FramesReuseTheMemoryThatEarlierFramesFreed) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator, not the C library's, serves this build";
#endif
    expectSucceedsInFreshProcess(minorFaultsPerFrame);
}

} // namespace
