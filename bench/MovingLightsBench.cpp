// The program's 298 extra lights over the demo blob (`--lights 298`),
// drifting as the frame loop moves them against standing still: the time of
// a frame and the bytes it sends to buffers, both in one process, the two
// benchmarks interleaved over their repetitions. The markers are hidden, as
// the program opens at that count. scripts/bench.sh runs it with all
// rasteriser threads and with two.
//
//   bench_moving_lights [benchmark flags]

#include "BenchSupport.h"
#include "EmptyLightPool.h"
#include "HookedEntryPoint.h"

#include "DemoContent.h"
#include "ExtraLights.h"
#include "Heap.h"
#include "Lights.h"
#include "Renderer.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <memory>
#include <vector>

namespace {

constexpr int W = 800;
constexpr int H = 600;
constexpr unsigned int extraLights = Light::capacity - demoLightCount;
// The step of one frame at the swap interval's 60 Hz.
constexpr double frameStep = 1.0 / 60.0;
constexpr int countedFrames = 5;

// The bytes the frames send: every buffer write, and of them the light
// block's, counted by swapping libepoxy's entry points while alive.
struct UploadCount {
    double all = 0;
    double lightBlock = 0;
};

UploadCount* activeCount = nullptr;
GLuint lightBlockBuffer = 0;
PFNGLBUFFERDATAPROC realBufferData = nullptr;
PFNGLBUFFERSUBDATAPROC realBufferSubData = nullptr;
PFNGLGETINTEGERVPROC realGetIntegerv = nullptr;

void GLAPIENTRY countBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
    activeCount->all += double(size);
    realBufferData(target, size, data, usage);
}

void GLAPIENTRY countBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data) {
    activeCount->all += double(size);
    GLint bound = 0;
    if (target == GL_UNIFORM_BUFFER)
        realGetIntegerv(GL_UNIFORM_BUFFER_BINDING, &bound);
    if (static_cast<GLuint>(bound) == lightBlockBuffer)
        activeCount->lightBlock += double(size);
    realBufferSubData(target, offset, size, data);
}

// Swaps libepoxy's buffer writes for the counting ones while alive.
class CountHooks {
public:
    explicit CountHooks(UploadCount& count) {
        realGetIntegerv = driverEntryPoint<PFNGLGETINTEGERVPROC>("glGetIntegerv");
        activeCount = &count;
    }
    ~CountHooks() { activeCount = nullptr; }

private:
    HookedEntryPoint<PFNGLBUFFERDATAPROC> data{glBufferData, countBufferData, realBufferData, "glBufferData"};
    HookedEntryPoint<PFNGLBUFFERSUBDATAPROC> subData{glBufferSubData, countBufferSubData, realBufferSubData,
                                                     "glBufferSubData"};
};

// As the program starts with extra lights: their markers hidden.
const FrameOptions markersHidden{GBufferView::Lit, false, false, false};

// The renderer with the program's lights as `--lights 298` places them,
// its shaders compiled and its first uploads done.
struct Stage {
    Stage() : renderer(W, H, demoContent()) {
        glViewport(0, 0, W, H);
        lights = ExtraLights(renderer.sceneTriangles(), demoLightCount);
        lights.setCount(extraLights);
        for (int i = 0; i < 3; ++i)
            renderer.frame(markersHidden);
        glFinish();
        GLint buffer = 0;
        glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 2, &buffer);
        lightBlockBuffer = static_cast<GLuint>(buffer);
    }

    // One frame of the program's loop: the step of the lights, then the passes.
    void frame(bool moving) {
        if (moving)
            lights.advance(frameStep);
        renderer.frame(markersHidden);
        glFinish();
    }

    EmptyPool pool;
    Renderer renderer;
    ExtraLights lights;
};

// One renderer for the process, which both benchmarks go on drawing with.
std::unique_ptr<Stage> stage;

void benchLights(benchmark::State& state, bool moving) {
    for (auto _ : state)
        stage->frame(moving);
    // Counted outside the timed frames: the hooks query GL at every write.
    UploadCount count;
    {
        CountHooks hooks(count);
        for (int i = 0; i < countedFrames; ++i)
            stage->frame(moving);
    }
    state.counters["lights"] = double(Light::count);
    state.counters["uploaded_bytes"] = count.all / countedFrames;
    state.counters["light_block_bytes"] = count.lightBlock / countedFrames;
}

} // namespace

int main(int argc, char** argv) {
    keepFreedHeapMemory(); // as main does, before anything is built
    openBenchContext();
    stage = std::make_unique<Stage>();
    addMachineContext();
    addRasteriserThreadsContext();
    for (auto* b : {benchmark::RegisterBenchmark("StillLights", benchLights, false),
                    benchmark::RegisterBenchmark("MovingLights", benchLights, true)})
        b->Arg(static_cast<int>(extraLights))->Unit(benchmark::kMillisecond)->UseRealTime();
    const int status = runBenchmarks(argc, argv);
    stage.reset(); // while the context exists
    return status;
}
