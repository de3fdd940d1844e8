// The program's extra lights over the demo blob (`--lights 298`, and the
// whole pool's 4,094), drifting as the frame loop moves them against standing
// still: the time of a frame and the bytes it sends to buffers, and the CPU
// time of building the tile lists, all in one process, the benchmarks
// interleaved over their repetitions. The markers are hidden, as the program
// opens with extra lights. scripts/bench.sh runs it with all rasteriser
// threads and with two.
//
//   bench_moving_lights [benchmark flags]

#include "BenchSupport.h"
#include "EmptyLightPool.h"
#include "HookedEntryPoint.h"

#include "Camera.h"
#include "DemoContent.h"
#include "ExtraLights.h"
#include "Heap.h"
#include "Lights.h"
#include "Renderer.h"
#include "TileLightLists.h"
#ifdef TILE_CULLING_SWITCH
#include "TileCullingSwitch.h"
#endif

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <memory>
#include <vector>

namespace {

constexpr int W = 800;
constexpr int H = 600;
// The counts of extra lights measured: as many as the light block holds
// beside the demo's two (the `Lights` benchmarks), and the whole pool's
// (the `Pool` ones).
constexpr unsigned int blockLights = Light::blockCapacity - demoLightCount;
constexpr unsigned int poolLights = Light::capacity - demoLightCount;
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
        GLint buffer = 0;
        glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 2, &buffer);
        lightBlockBuffer = static_cast<GLuint>(buffer);
    }

    // Makes `count` extra lights live, at the drift's current point, and
    // draws the frames that bring their first uploads.
    void setCount(unsigned int count) {
        if (lights.count() == count)
            return;
        lights.setCount(count);
        for (int i = 0; i < 3; ++i)
            renderer.frame(markersHidden);
        glFinish();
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
    stage->setCount(static_cast<unsigned int>(state.range(0)));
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

#ifdef TILE_CULLING_SWITCH
// The still lights with the variant's culling standing aside, interleaved
// with the culled frames: what the culling saves, free of the load that
// moves one process against another.
void benchStillUnculled(benchmark::State& state) {
    setTileCulling(false);
    benchLights(state, false);
    setTileCulling(true);
}
#endif

// The lists of the lights as the last frame left them, built again on the
// CPU and uploaded, as the frame does before its passes.
void benchListBuilding(benchmark::State& state) {
    stage->setCount(static_cast<unsigned int>(state.range(0)));
    TileLightLists lists;
    for (auto _ : state)
        lists.build(Camera::current()->getVP(), Light::data, Light::count, W, H);
    state.counters["lights"] = double(Light::count);
}

} // namespace

int main(int argc, char** argv) {
    keepFreedHeapMemory(); // as main does, before anything is built
    openBenchContext();
    stage = std::make_unique<Stage>();
    addMachineContext();
    addRasteriserThreadsContext();
    for (auto* b : {benchmark::RegisterBenchmark("StillLights", benchLights, false)->Arg(blockLights),
                    benchmark::RegisterBenchmark("MovingLights", benchLights, true)->Arg(blockLights),
                    benchmark::RegisterBenchmark("StillPool", benchLights, false)->Arg(poolLights),
                    benchmark::RegisterBenchmark("MovingPool", benchLights, true)->Arg(poolLights),
                    benchmark::RegisterBenchmark("ListBuilding", benchListBuilding)->Arg(blockLights)->Arg(poolLights)})
        b->Unit(benchmark::kMillisecond)->UseRealTime();
#ifdef TILE_CULLING_SWITCH
    benchmark::RegisterBenchmark("StillUnculled", benchStillUnculled)
        ->Arg(blockLights)
        ->Arg(poolLights)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
#endif
    const int status = runBenchmarks(argc, argv);
    stage.reset(); // while the context exists
    return status;
}
