// Lifetime of the renderer's GL objects: a renderer's whole life leaves the
// handle registries as it found them, thousands of frames that take and free
// lights grow neither GL objects nor memory, nor do ten thousand frames of
// the program's loop with 298 moving lights, the panel and resizes, and the
// statics that hold GL objects are gone by the time GLFW is terminated.

#include "Buffers.h"
#include "ExtraLights.h"
#include "Heap.h"
#include "DemoContent.h"
#include "Lights.h"
#include "Panel.h"
#include "Renderer.h"
#include "Shader.h"
#include "Texture.h"

#include "FreshProcess.h"
#include "GLTest.h"
#include "ProcessState.h"

#include <GLFW/glfw3.h>
#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime; GCC ships no header that declares it. Under
// AddressSanitizer mallinfo2 reports nothing.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
extern "C" int __lsan_do_recoverable_leak_check();
#endif

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <unistd.h>

namespace {

struct Registries {
    std::map<unsigned int, unsigned int> arrays, buffers;
    std::map<int, int> programs, textures;
    std::map<std::string, int> files;

    static Registries now() {
        return {VAO::handler_count, BO::handler_count, ShaderProgram::handler_count, Texture::handler_count,
                Texture::filename_handler};
    }
    std::size_t size() const { return arrays.size() + buffers.size() + programs.size() + textures.size() + files.size(); }
    // How many of each kind, whatever their names: a G-buffer built again
    // after a resize may get other names.
    std::array<std::size_t, 5> counts() const {
        return {arrays.size(), buffers.size(), programs.size(), textures.size(), files.size()};
    }
    bool operator==(const Registries& o) const {
        return arrays == o.arrays && buffers == o.buffers && programs == o.programs && textures == o.textures &&
               files == o.files;
    }
};

std::ostream& operator<<(std::ostream& os, const Registries& r) {
    return os << r.arrays.size() << " vertex arrays, " << r.buffers.size() << " buffers, " << r.programs.size()
              << " programs, " << r.textures.size() << " textures, " << r.files.size() << " file names";
}

// GL objects alive among the first names, whoever made them: a wrapper that
// lost track of an object would not show in the registries. Mesa does not
// always hand a freed name out again at once, so the probe reaches well past
// the names this suite uses.
struct LiveNames {
    int buffers = 0, textures = 0, arrays = 0, programs = 0, framebuffers = 0, renderbuffers = 0;

    static LiveNames probe(GLuint upTo) {
        LiveNames n;
        for (GLuint name = 1; name <= upTo; ++name) {
            n.buffers += glIsBuffer(name);
            n.textures += glIsTexture(name);
            n.arrays += glIsVertexArray(name);
            n.programs += glIsProgram(name);
            n.framebuffers += glIsFramebuffer(name);
            n.renderbuffers += glIsRenderbuffer(name);
        }
        return n;
    }
    bool operator==(const LiveNames& o) const {
        return buffers == o.buffers && textures == o.textures && arrays == o.arrays && programs == o.programs &&
               framebuffers == o.framebuffers && renderbuffers == o.renderbuffers;
    }
};

std::ostream& operator<<(std::ostream& os, const LiveNames& n) {
    return os << n.buffers << " buffers, " << n.textures << " textures, " << n.arrays << " vertex arrays, "
              << n.programs << " programs, " << n.framebuffers << " framebuffers, " << n.renderbuffers
              << " renderbuffers";
}

std::size_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd; // large blocks are mapped on their own
#endif
}

class RendererLifetimeTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        freeAllLights();
    }
    void TearDown() override {
        freeAllLights();
        glUseProgram(0);
        GLTest::TearDown();
    }
};

TEST_F(RendererLifetimeTest, ASecondRenderersWholeLifeLeavesTheRegistriesAsItFoundThem) {
    {
        // The first frame builds the function-local statics (the bulb scene
        // and its sphere), which then live to the end of the process.
        Renderer first(64, 48, demoContent());
        first.frame();
    }
    freeAllLights();
    const Registries before = Registries::now();
    const LiveNames namesBefore = LiveNames::probe(16384);
    {
        Renderer second(64, 48, demoContent());
        for (int i = 0; i < 5; ++i) second.frame();
        second.setFramebufferSize(80, 60); // a new G-buffer
        second.frame();
        EXPECT_GT(Registries::now().size(), before.size()) << "the renderer's own objects are registered";
    }
    EXPECT_EQ(Registries::now(), before) << "now " << Registries::now() << "; before " << before;
    EXPECT_EQ(LiveNames::probe(16384), namesBefore) << "before: " << namesBefore;
}

// Thousands of small frames, each with a light taken, edited and freed and
// every tenth with a handful more: the registries, the GL names and the heap
// end where they were after a warm-up.
TEST_F(RendererLifetimeTest, ThousandsOfFramesWithLightsComingAndGoingGrowNothing) {
    Renderer renderer(64, 48, demoContent());
    auto frameWithLights = [&](int i) {
        Light& light = Light::getNew();
        light.e_color() = glm::vec3(0.5f, 0.25f, float(i % 7) / 7.0f);
        light.e_position() = glm::vec3(float(i % 5) * 0.1f, 0.0f, 0.5f);
        light.e_radius() = 1.0f + float(i % 3);
        if (i % 10 == 0)
            for (int k = 0; k < 5; ++k) Light::getNew().e_angle() = 40.0f + float(k);
        renderer.frame();
        glfwSwapBuffers(testWindow());
        // Freed out of order: the first light first, so the last moves down.
        light.destroy();
        while (Light::count > 2) Light::findByIndex(Light::count - 1).destroy();
    };
    for (int i = 0; i < 50; ++i) frameWithLights(i);
    glFinish();
    const Registries registries = Registries::now();
    const LiveNames names = LiveNames::probe(16384);
    const std::size_t heap = heapInUse();

    for (int i = 50; i < 2000; ++i) frameWithLights(i);
    glFinish();

    EXPECT_EQ(Registries::now(), registries) << "now " << Registries::now() << "; after warm-up " << registries;
    EXPECT_EQ(LiveNames::probe(16384), names) << "after warm-up: " << names;
    const long grown = static_cast<long>(heapInUse()) - static_cast<long>(heap);
    EXPECT_LT(grown, 4L << 20) << "the heap grew by " << grown << " bytes over 1950 frames";
}

// The pages the process holds in memory, whoever allocated them (the
// driver's included).
std::size_t residentBytes() {
    std::size_t pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// The program's frame loop over a fixed step, with every `period` frames the
// panel shown or hidden and the window given the next of four sizes, so the
// loop comes back to each state every four periods. The sizes are small, to
// keep the run's cost down; under the sanitizers the run is shorter.
class SoakLoop {
public:
#if defined(__SANITIZE_ADDRESS__)
    // LeakSanitizer's check stands for the memory figures, which its
    // quarantine of freed memory blurs.
    static constexpr int frames = 1200, period = 60;
    static constexpr bool leakCheckAtEnd = true;
#else
    static constexpr int frames = 10000, period = 500;
    static constexpr bool leakCheckAtEnd = false;
#endif
    static constexpr int states = 4;
    // Beside the demo's two: the 300 lights of the light block.
    static constexpr unsigned int movingLights = 298;

    SoakLoop() : renderer(320, 240, demoContent()), extraLights(renderer.sceneTriangles(), demoLightCount),
                 panel(testWindow(), extraLights) {
        extraLights.setCount(movingLights);
        options.bulbs = options.rangeSpheres = false; // as main starts with extra lights
        keepFreedHeapMemory();                        // as main does
    }
    ~SoakLoop() {
        resize(800, 600); // the test window's own size
        resetProcessState();
    }

    // Frame `frame` (from 1) with the state of its period.
    void run(int frame) {
        static const int sizes[states][2] = {{320, 240}, {256, 192}, {400, 224}, {321, 241}};
        const int state = stateOf(frame);
        if ((frame - 1) % period == 0) resize(sizes[state][0], sizes[state][1]);
        extraLights.advance(1.0 / 60.0);
        int width = 0, height = 0;
        glfwGetFramebufferSize(testWindow(), &width, &height);
        sizesSeen.emplace(width, height);
        renderer.setFramebufferSize(width, height);
        const bool panelShown = state % 2 == 1;
        renderer.passTimer().timeOnGpu(panelShown);
        renderer.frame(options);
        if (panelShown) panel.draw(renderer.passTimer().log(), flySpeed);
        glfwSwapBuffers(testWindow());
        glfwPollEvents();
    }
    static int stateOf(int frame) { return (frame - 1) / period % states; }
    // The framebuffer sizes the frames were drawn at.
    const std::set<std::pair<int, int>>& framebufferSizes() const { return sizesSeen; }
    static bool endsAPeriod(int frame) { return frame % period == 0; }

private:
    static void resize(int width, int height) {
        glfwSetWindowSize(testWindow(), width, height);
        glfwPollEvents();
    }

    Renderer renderer;
    ExtraLights extraLights;
    Panel panel;
    FrameOptions options;
    float flySpeed = 1.0f;
    std::set<std::pair<int, int>> sizesSeen;
};

// Its own test in CTest (tests/CMakeLists.txt), beside the other GL tests.
using SoakTest = RendererLifetimeTest;

// From frame `settled` on, sampled at the end of each period: the count of
// each kind of registered GL object and of live GL names never changes; the
// heap in use stays within 4 MB of what it was at the first end of the same
// state (each state holds a G-buffer of its own size and shows or hides the
// panel), and within 1 MB in some state of the last round: on a loaded
// machine the driver frees the stores of frames it is behind on later, a
// spike a leak would not leave in every state; and the
// resident size stays within 4 MB of the largest it reached over the first
// round of the four states. The heap is kept at its peak, as main keeps it,
// and the churn of the driver's per-frame stores spreads it by a megabyte
// or two over the run.
TEST_F(SoakTest, TheProgramsLoopWithMovingLightsThePanelAndResizesGrowsNothing) {
    constexpr int settled = SoakLoop::frames / 10;
    constexpr int firstRoundEnds = settled + SoakLoop::states * SoakLoop::period;
    std::array<std::size_t, 5> counts{};
    LiveNames names;
    std::map<int, std::size_t> firstHeap; // by state
    std::size_t firstRoundResident = 0;
    long lastRoundLeastHeapGrowth = std::numeric_limits<long>::max();
    {
        SoakLoop loop;
        for (int frame = 1; frame <= SoakLoop::frames; ++frame) {
            loop.run(frame);
            if (frame < settled || !SoakLoop::endsAPeriod(frame)) continue;
            glFinish();
            const Registries registries = Registries::now();
            const std::size_t heap = heapInUse(), resident = residentBytes();
            if (frame == settled) {
                counts = registries.counts();
                names = LiveNames::probe(16384);
            }
            SCOPED_TRACE("frame " + std::to_string(frame));
            EXPECT_EQ(registries.counts(), counts) << "now " << registries;
            const std::size_t heapThen = firstHeap.emplace(SoakLoop::stateOf(frame), heap).first->second;
            if (frame <= firstRoundEnds) firstRoundResident = std::max(firstRoundResident, resident);
            if (!SoakLoop::leakCheckAtEnd) {
                const long heapGrown = static_cast<long>(heap) - static_cast<long>(heapThen);
                EXPECT_LE(heapGrown, 4L << 20) << "the heap in use grew by " << heapGrown << " bytes";
                if (frame > SoakLoop::frames - SoakLoop::states * SoakLoop::period)
                    lastRoundLeastHeapGrowth = std::min(lastRoundLeastHeapGrowth, heapGrown);
                const long grown = static_cast<long>(resident) - static_cast<long>(firstRoundResident);
                EXPECT_LE(grown, 4L << 20) << "the resident size grew by " << grown << " bytes";
            }
        }
        glFinish();
        EXPECT_EQ(LiveNames::probe(16384), names) << "once settled: " << names;
        EXPECT_EQ(loop.framebufferSizes().size(), std::size_t(SoakLoop::states)) << "the window took every size";
        EXPECT_EQ(firstHeap.size(), std::size_t(SoakLoop::states));
        if (!SoakLoop::leakCheckAtEnd) {
            EXPECT_LE(lastRoundLeastHeapGrowth, 1L << 20) << "every state of the last round holds more heap";
        }
    }
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "LeakSanitizer found memory no one holds";
#endif
}

// As main does it: glfwTerminate is registered before the first frame builds
// the statics, so exit destroys them first. A check registered in the same
// place runs just before glfwTerminate and finds every registry empty, with
// the context still current. Run in a fresh process of its own.
void checkNothingIsLeftForTerminate() {
    const Registries left = Registries::now();
    const bool empty = left.size() == 0;
    if (!empty) {
        std::ostringstream what;
        what << left;
        std::fprintf(stderr, "left for glfwTerminate: %s\n", what.str().c_str());
    }
    if (glfwGetCurrentContext() == nullptr)
        std::fprintf(stderr, "the context was gone before the statics were checked\n");
    std::fflush(stderr);
    _exit(empty && glfwGetCurrentContext() != nullptr ? 0 : 3);
}

int runLikeMain() {
    std::atexit(checkNothingIsLeftForTerminate);
    {
        Renderer renderer(64, 48, demoContent());
        for (int i = 0; i < 3; ++i) renderer.frame();
    }
    return 0;
}

TEST(StaticsAtExitTest, EveryStaticHoldingGLObjectsIsReleasedBeforeGlfwTerminate) {
    expectSucceedsInFreshProcess(runLikeMain);
}

} // namespace
