// The real Renderer on the demo scene, timed as the program runs it: one
// renderer, built once in a fresh process with one number of lights, then
// its frames (each ended by glFinish), whole and split into their passes,
// and the tile light lists that each frame builds before its passes.
// scripts/bench.sh starts one process per light count, variant and round.
//
//   bench_frame --lights=N [--variant=NAME] [--no-range-spheres]
//               [--default-heap] [--model=PATH [--shading=phong|pbr]]
//               [benchmark flags]
//   bench_frame --picture LIGHTS FILE    saves one frame as a binary PPM
//   bench_frame --picture-before-bulbs LIGHTS FILE
//                                        the same frame as the bulb pass finds it
//   bench_frame --callgrind LIGHTS FRAMES runs FRAMES frames inside one
//                                        function for valgrind's --toggle-collect
//
// --variant names the build and shader directory in the JSON output (the
// program's, or a baseline kept for comparison); --no-range-spheres turns
// the range spheres off; --default-heap leaves out the heap setting
// that main makes, to show what it saves; --model draws that model, framed
// as the program frames it, instead of the demo scene, and --shading draws
// all its materials by one model (a glTF scene's metallic-roughness frame
// against the same scene in Blinn-Phong).

#include "BenchSupport.h"
#include "EmptyLightPool.h"
#include "HookedEntryPoint.h"
#include "LightPool.h"

#include "Camera.h"
#include "DemoContent.h"
#include "Heap.h"
#include "Lights.h"
#include "Renderer.h"
#include "Sphere.h"
#include "TileLightLists.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <valgrind/callgrind.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int W = 800;
constexpr int H = 600;
constexpr int callgrindW = 200;
constexpr int callgrindH = 150;

using Clock = std::chrono::steady_clock;

// The window's W x H pixels, RGB, rows bottom-up as GL reads them.
void readWindow(std::vector<unsigned char>& rgb) {
    rgb.resize(std::size_t(W) * H * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, W, H, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
}

// The wall time of a frame cut into segments, the first one opened by
// beginFrame and each next one by split, which first waits for the GL work
// before it: a segment holds the CPU and driver time of its GL work.
// split(Count) closes the last.
template <typename Segment, int Count> struct SegmentClock {
    double seconds[Count] = {};
    Segment current{};
    Clock::time_point mark;

    void beginFrame() {
        current = Segment{};
        mark = Clock::now();
    }
    void split(Segment next) {
        glFinish();
        const Clock::time_point now = Clock::now();
        seconds[current] += std::chrono::duration<double>(now - mark).count();
        mark = now;
        current = next;
    }
    double milliseconds(Segment s) const { return seconds[s] * 1000.0; }
};

// Splits a frame at the calls that open its passes: the first two
// glUseProgram calls open the geometry and lighting passes (the lighting
// pass's depth culling before its shading), the depth copy is the one
// glBlitFramebuffer, and the first program made current after it opens the
// bulb pass.
struct PassSegments {
    enum Segment { Uploads, Geometry, Lighting, DepthCopy, Bulbs, SegmentCount };
};
struct PassSplit : PassSegments, SegmentClock<PassSegments::Segment, PassSegments::SegmentCount> {
    static constexpr const char* names[SegmentCount] = {"uploads_ms", "geometry_ms", "lighting_ms", "depth_copy_ms",
                                                        "bulbs_ms"};

    int programs = 0;
    // When set, what the window holds as the bulb pass begins is read here.
    std::vector<unsigned char>* beforeBulbs = nullptr;
    // The primitives the bulb pass's instanced draws asked for: triangles
    // (the bulbs, or the rectangles of traced spheres) and line segments.
    double bulbTriangles = 0, bulbSegments = 0;

    void countDraw(GLenum mode, GLsizei vertices, GLsizei instances) {
        if (current != Bulbs)
            return;
        const double n = double(instances);
        if (mode == GL_TRIANGLES)
            bulbTriangles += n * (vertices / 3);
        else if (mode == GL_TRIANGLE_STRIP)
            bulbTriangles += n * std::max(vertices - 2, 0);
        else if (mode == GL_LINES)
            bulbSegments += n * (vertices / 2);
    }

    void beginFrame() {
        SegmentClock::beginFrame();
        programs = 0;
    }
    void split(Segment next) {
        SegmentClock::split(next);
        if (next == Bulbs && beforeBulbs != nullptr)
            readWindow(*beforeBulbs);
    }
};

PassSplit* activeSplit = nullptr;
PFNGLUSEPROGRAMPROC realUseProgram = nullptr;
PFNGLBLITFRAMEBUFFERPROC realBlitFramebuffer = nullptr;
PFNGLDRAWELEMENTSINSTANCEDPROC realDrawElementsInstanced = nullptr;
PFNGLDRAWELEMENTSINSTANCEDBASEINSTANCEPROC realDrawElementsInstancedBaseInstance = nullptr;
PFNGLDRAWARRAYSINSTANCEDBASEINSTANCEPROC realDrawArraysInstancedBaseInstance = nullptr;

void GLAPIENTRY splitUseProgram(GLuint program) {
    if (activeSplit != nullptr) {
        const int n = activeSplit->programs++;
        if (n < 2)
            activeSplit->split(n == 0 ? PassSplit::Geometry : PassSplit::Lighting);
        else if (activeSplit->current == PassSplit::DepthCopy)
            activeSplit->split(PassSplit::Bulbs);
    }
    realUseProgram(program);
}

void GLAPIENTRY splitBlitFramebuffer(GLint a, GLint b, GLint c, GLint d, GLint e, GLint f, GLint g, GLint h,
                                     GLbitfield mask, GLenum filter) {
    if (activeSplit != nullptr)
        activeSplit->split(PassSplit::DepthCopy);
    realBlitFramebuffer(a, b, c, d, e, f, g, h, mask, filter);
}

void GLAPIENTRY countDrawElementsInstanced(GLenum mode, GLsizei count, GLenum type, const void* indices,
                                           GLsizei instances) {
    if (activeSplit != nullptr)
        activeSplit->countDraw(mode, count, instances);
    realDrawElementsInstanced(mode, count, type, indices, instances);
}

void GLAPIENTRY countDrawElementsInstancedBaseInstance(GLenum mode, GLsizei count, GLenum type, const void* indices,
                                                       GLsizei instances, GLuint first) {
    if (activeSplit != nullptr)
        activeSplit->countDraw(mode, count, instances);
    realDrawElementsInstancedBaseInstance(mode, count, type, indices, instances, first);
}

void GLAPIENTRY countDrawArraysInstancedBaseInstance(GLenum mode, GLint firstVertex, GLsizei count,
                                                     GLsizei instances, GLuint first) {
    if (activeSplit != nullptr)
        activeSplit->countDraw(mode, count, instances);
    realDrawArraysInstancedBaseInstance(mode, firstVertex, count, instances, first);
}

// Swaps libepoxy's entry points for the splitting ones while alive.
class SplitHooks {
public:
    explicit SplitHooks(PassSplit& split) { activeSplit = &split; }
    ~SplitHooks() { activeSplit = nullptr; }

private:
    HookedEntryPoint<PFNGLUSEPROGRAMPROC> use{glUseProgram, splitUseProgram, realUseProgram, "glUseProgram"};
    HookedEntryPoint<PFNGLBLITFRAMEBUFFERPROC> blit{glBlitFramebuffer, splitBlitFramebuffer, realBlitFramebuffer,
                                                    "glBlitFramebuffer"};
    HookedEntryPoint<PFNGLDRAWELEMENTSINSTANCEDPROC> elements{glDrawElementsInstanced, countDrawElementsInstanced,
                                                              realDrawElementsInstanced, "glDrawElementsInstanced"};
    HookedEntryPoint<PFNGLDRAWELEMENTSINSTANCEDBASEINSTANCEPROC> elementsBase{
        glDrawElementsInstancedBaseInstance, countDrawElementsInstancedBaseInstance,
        realDrawElementsInstancedBaseInstance, "glDrawElementsInstancedBaseInstance"};
    HookedEntryPoint<PFNGLDRAWARRAYSINSTANCEDBASEINSTANCEPROC> arraysBase{
        glDrawArraysInstancedBaseInstance, countDrawArraysInstancedBaseInstance, realDrawArraysInstancedBaseInstance,
        "glDrawArraysInstancedBaseInstance"};
};

// What every frame of the benchmark shows: the bulbs, and the range spheres
// unless --no-range-spheres leaves them out.
FrameOptions shown;

// A renderer with `lights` lights in all, its shaders compiled and its first
// uploads done.
struct Stage {
    Stage(unsigned lights, int width, int height, const std::string& model = "",
          std::optional<ShadingModel> shading = std::nullopt)
        : renderer(width, height, contentFor(model)) {
        glViewport(0, 0, width, height);
        ShadingSettings settings;
        settings.shadingModel = shading;
        renderer.setShading(settings);
        addScatteredLights(lights);
        for (int i = 0; i < 3; ++i)
            renderer.frame(shown);
        glFinish();
    }
    // Whether the light block the shader reads holds the pool's count.
    bool countReachedGpu() const {
        GLint buffer = 0;
        glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 2, &buffer);
        unsigned int onGpu = 0;
        glGetNamedBufferSubData(static_cast<GLuint>(buffer), Light::blockCapacity * sizeof(LightData), sizeof onGpu, &onGpu);
        return onGpu == Light::count;
    }
    EmptyPool pool;
    Renderer renderer;
};

// The one renderer of the process, which every run of a benchmark function
// goes on drawing with: the library calls a function several times, and a
// renderer built and destroyed each time would not run as the program does.
std::unique_ptr<Stage> stage;

void benchFrame(benchmark::State& state) {
    for (auto _ : state) {
        stage->renderer.frame(shown);
        glFinish();
    }
    state.counters["lights"] = double(Light::count);
}

void benchFramePasses(benchmark::State& state) {
    PassSplit split;
    {
        SplitHooks hooks(split);
        for (auto _ : state) {
            split.beginFrame();
            stage->renderer.frame(shown);
            split.split(PassSplit::SegmentCount);
        }
    }
    for (int s = 0; s < PassSplit::SegmentCount; ++s)
        state.counters[PassSplit::names[s]] =
            benchmark::Counter(split.seconds[s] * 1000.0, benchmark::Counter::kAvgIterations);
    state.counters["lights"] = double(Light::count);
    state.counters["bulb_triangles"] =
        benchmark::Counter(split.bulbTriangles, benchmark::Counter::kAvgIterations);
    state.counters["sphere_segments"] =
        benchmark::Counter(split.bulbSegments, benchmark::Counter::kAvgIterations);
}

// Frames of the stage's scene with every material drawn by one shading
// model, the argument: 0 Blinn-Phong, 1 metallic-roughness. The two run in
// one process, interleaved by --benchmark_enable_random_interleaving, for
// the ratio of the metallic-roughness frame to the Blinn-Phong one.
void benchFrameShadedAs(benchmark::State& state) {
    const ShadingSettings before = stage->renderer.shadingSettings();
    ShadingSettings settings = before;
    settings.shadingModel = state.range(0) == 0 ? ShadingModel::Phong : ShadingModel::Pbr;
    stage->renderer.setShading(settings);
    stage->renderer.frame(shown); // the first frame of a model may build what it draws with
    glFinish();
    for (auto _ : state) {
        stage->renderer.frame(shown);
        glFinish();
    }
    stage->renderer.setShading(before);
    state.counters["lights"] = double(Light::count);
}

// A frame of the linear pipeline split into what comes before its lighting
// pass, the lighting pass, the tone-mapping pass and what follows, each
// split waiting for the GL work before it, so that a pass's share is not
// blurred by a rasteriser that finishes the work before it later (as
// llvmpipe does inside the next pass's timer query).
struct ToneMapSegments {
    enum Segment { Before, Lighting, ToneMap, After, SegmentCount };
};
struct ToneMapSplit : ToneMapSegments, SegmentClock<ToneMapSegments::Segment, ToneMapSegments::SegmentCount> {};

// The frame being split, and whether its lighting pass is made to write
// its light untouched: the program's "toneMapsHere" turned off, into the
// window all the same. The lighting, tone-mapping and depth-copy programs
// (or the depth blit) open their segments, each program told by a sampler
// only it has; the blend pass's program opens nothing and stays in the
// lighting.
struct ToneMapHooks {
    ToneMapSplit* split = nullptr;
    bool plainLight = false;
    GLuint program = 0;
    std::map<GLuint, ToneMapSplit::Segment> opens; // program -> the segment it opens, or Before for none
    std::map<GLuint, GLint> toneMapsHere;          // program -> the uniform's location, -1 for none

    ToneMapSplit::Segment opened(GLuint p) {
        auto found = opens.find(p);
        if (found == opens.end()) {
            const ToneMapSplit::Segment s = glGetUniformLocation(p, "radiance") >= 0    ? ToneMapSplit::ToneMap
                                            : glGetUniformLocation(p, "gPosition") >= 0 ? ToneMapSplit::Lighting
                                            : glGetUniformLocation(p, "gDepth") >= 0    ? ToneMapSplit::After
                                                                                        : ToneMapSplit::Before;
            found = opens.emplace(p, s).first;
            toneMapsHere[p] = glGetUniformLocation(p, "toneMapsHere");
        }
        return found->second;
    }
} toneMapHooks;

PFNGLUNIFORM1IPROC realUniform1i = nullptr;

void GLAPIENTRY toneMapSplitUseProgram(GLuint program) {
    ToneMapHooks& h = toneMapHooks;
    if (h.split != nullptr) {
        const ToneMapSplit::Segment next = h.opened(program);
        if (next != ToneMapSplit::Before && next != h.split->current)
            h.split->split(next);
        h.program = program;
    }
    realUseProgram(program);
}

void GLAPIENTRY toneMapSplitBlitFramebuffer(GLint a, GLint b, GLint c, GLint d, GLint e, GLint f, GLint g, GLint h,
                                            GLbitfield mask, GLenum filter) {
    ToneMapSplit* split = toneMapHooks.split;
    if (split != nullptr && (split->current == ToneMapSplit::Lighting || split->current == ToneMapSplit::ToneMap))
        split->split(ToneMapSplit::After);
    realBlitFramebuffer(a, b, c, d, e, f, g, h, mask, filter);
}

void GLAPIENTRY plainLightUniform1i(GLint location, GLint value) {
    const ToneMapHooks& h = toneMapHooks;
    if (h.split != nullptr && h.plainLight && location >= 0) {
        const auto found = h.toneMapsHere.find(h.program);
        if (found != h.toneMapsHere.end() && found->second == location)
            value = GL_FALSE;
    }
    realUniform1i(location, value);
}

// The three forms of a linear frame without BLEND materials that the
// tone-mapping benchmark draws.
enum class LinearForm { Fused, PlainLight, Separate };

ToneMapSplit drawSplit(LinearForm form) {
    ToneMapSplit split;
    stage->renderer.setSeparateToneMapping(form == LinearForm::Separate);
    toneMapHooks.split = &split;
    toneMapHooks.plainLight = form == LinearForm::PlainLight;
    split.beginFrame();
    stage->renderer.frame(shown);
    split.split(ToneMapSplit::SegmentCount);
    toneMapHooks.split = nullptr;
    return split;
}

// What tone mapping and encoding cost a linear frame of the stage's scene
// without BLEND materials, against its lighting pass. Each iteration draws
// the frame in three forms, in turns of order: the program's, whose
// lighting pass tone-maps into the window itself; the baseline, the same
// pass made to write its light untouched into the window (the picture is
// not the program's); and the form frames with BLEND materials keep, a
// lighting pass into the radiance target and a tone-mapping pass of its
// own. Each pass is timed between glFinish calls. lighting_ms is the
// baseline's lighting pass, fused_lighting_ms the program's, tone_map_ms
// what the program's costs beyond the baseline's in the same iteration (the
// tone mapping and encoding as the program draws them: tone_map_ms /
// lighting_ms is their share), separate_lighting_ms and
// separate_tone_map_ms the two passes of the other form. Each is the
// median over the iterations, which a loaded machine's slow frames move
// less than a mean.
void benchToneMapShare(benchmark::State& state) {
    std::vector<double> plain, fused, toneMap, separateLighting, separateToneMap;
    {
        HookedEntryPoint<PFNGLUSEPROGRAMPROC> use{glUseProgram, toneMapSplitUseProgram, realUseProgram,
                                                  "glUseProgram"};
        HookedEntryPoint<PFNGLBLITFRAMEBUFFERPROC> blit{glBlitFramebuffer, toneMapSplitBlitFramebuffer,
                                                        realBlitFramebuffer, "glBlitFramebuffer"};
        HookedEntryPoint<PFNGLUNIFORM1IPROC> uniform{glUniform1i, plainLightUniform1i, realUniform1i, "glUniform1i"};
        LinearForm order[] = {LinearForm::Fused, LinearForm::PlainLight, LinearForm::Separate};
        for (auto _ : state) {
            ToneMapSplit drawn[3];
            for (LinearForm form : order)
                drawn[static_cast<int>(form)] = drawSplit(form);
            std::rotate(std::begin(order), std::begin(order) + 1, std::end(order));
            fused.push_back(drawn[0].milliseconds(ToneMapSplit::Lighting));
            plain.push_back(drawn[1].milliseconds(ToneMapSplit::Lighting));
            toneMap.push_back(fused.back() - plain.back());
            separateLighting.push_back(drawn[2].milliseconds(ToneMapSplit::Lighting));
            separateToneMap.push_back(drawn[2].milliseconds(ToneMapSplit::ToneMap));
        }
    }
    stage->renderer.setSeparateToneMapping(false);
    state.counters["lighting_ms"] = spreadOf(plain).median;
    state.counters["fused_lighting_ms"] = spreadOf(fused).median;
    state.counters["tone_map_ms"] = spreadOf(toneMap).median;
    state.counters["separate_lighting_ms"] = spreadOf(separateLighting).median;
    state.counters["separate_tone_map_ms"] = spreadOf(separateToneMap).median;
    state.counters["lights"] = double(Light::count);
}

// In the order of Pass.
const char* const gpuPassCounters[] = {"uploads_gpu_ms",  "geometry_gpu_ms",   "lighting_gpu_ms",
                                       "tone_map_gpu_ms", "depth_copy_gpu_ms", "markers_gpu_ms"};
static_assert(std::size(gpuPassCounters) == passCount, "a counter for every timed pass");

// The passes as the renderer's own timer queries measure them on the GPU
// (the panel's and --stats' figures): the medians over the run. In a
// metallic-roughness frame with BLEND materials the tone-mapping pass is the
// cost of the linear picture beside the lighting pass; without any, the
// lighting pass holds the tone mapping and the pass reads 0.
void benchFrameGpuPasses(benchmark::State& state) {
    PassTimer& timer = stage->renderer.passTimer();
    timer.keep(100000);
    for (auto _ : state) {
        stage->renderer.frame(shown);
        glFinish();
    }
    timer.finish();
    for (std::size_t pass = 0; pass < passCount; ++pass)
        state.counters[gpuPassCounters[pass]] = spreadOf(timer.log().gpu[pass].values()).median;
    state.counters["lights"] = double(Light::count);
}

// What each frame spends on its tile light lists before the passes (the
// split frame counts it with the uploads): the lists for the stage's camera,
// lights and size, built and uploaded as the renderer does, into a list
// object of its own.
void benchTileLists(benchmark::State& state) {
    TileLightLists lists;
    for (auto _ : state)
        lists.build(Camera::current()->getVP(), Light::data, Light::count, W, H);
    state.counters["lights"] = double(Light::count);
}

// The function valgrind collects in (--toggle-collect=measuredFrames*):
// the frames only, without start-up, shader compilation or the warm-up.
__attribute__((noinline)) void measuredFrames(Renderer& renderer, int frames) {
    for (int i = 0; i < frames; ++i) {
        renderer.frame(shown);
        glFinish();
    }
}

// One frame of the benchmark's scene as a binary PPM (rows bottom-up, as GL
// reads them), to compare pictures before and after a change; with
// `beforeBulbs`, the frame as it stands when the bulb pass begins, which a
// change to the markers alone must leave as it was.
int savePicture(unsigned lights, const char* path, bool beforeBulbs) {
    Stage picture(lights, W, H);
    std::vector<unsigned char> rgb;
    if (beforeBulbs) {
        PassSplit split;
        split.beforeBulbs = &rgb;
        SplitHooks hooks(split);
        split.beginFrame();
        picture.renderer.frame(shown);
        split.split(PassSplit::SegmentCount);
    } else {
        picture.renderer.frame(shown);
        glFinish();
        readWindow(rgb);
    }
    FILE* out = std::fopen(path, "wb");
    if (out == nullptr)
        return 1;
    std::fprintf(out, "P6\n%d %d\n255\n", W, H);
    std::fwrite(rgb.data(), 1, rgb.size(), out);
    return std::fclose(out) == 0 ? 0 : 1;
}

// This program's own options, taken out of argv; the rest is the library's.
struct Options {
    unsigned lights = 0;
    std::string variant = "now";
    bool rangeSpheres = true;
    bool defaultHeap = false;
    std::string model;
    std::optional<ShadingModel> shading;
};

bool takeOption(const char* arg, const char* name, std::string& value) {
    const std::size_t n = std::strlen(name);
    if (std::strncmp(arg, name, n) != 0 || arg[n] != '=')
        return false;
    value = arg + n + 1;
    return true;
}

Options takeOptions(int& argc, char** argv) {
    Options options;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        std::string value;
        if (takeOption(argv[i], "--lights", value))
            options.lights = static_cast<unsigned>(std::atoi(value.c_str()));
        else if (takeOption(argv[i], "--variant", value))
            options.variant = value;
        else if (std::strcmp(argv[i], "--no-range-spheres") == 0)
            options.rangeSpheres = false;
        else if (std::strcmp(argv[i], "--default-heap") == 0)
            options.defaultHeap = true;
        else if (takeOption(argv[i], "--model", value))
            options.model = value;
        else if (takeOption(argv[i], "--shading", value))
            options.shading = shadingModelNamed(value);
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    return options;
}

} // namespace

int main(int argc, char** argv) {
    Options options = takeOptions(argc, argv);
    if (!options.defaultHeap)
        keepFreedHeapMemory(); // as main does, before anything is built
    shown.rangeSpheres = options.rangeSpheres;
    openBenchContext();
    if (argc == 4 && std::strcmp(argv[1], "--callgrind") == 0) {
        // What runs outside the driver does not depend on the pixel count, so
        // a small framebuffer keeps valgrind's rasterising short. Start-up
        // and warm-up run uninstrumented (--instr-atstart=no).
        Stage callgrindStage(static_cast<unsigned>(std::atoi(argv[2])), callgrindW, callgrindH);
        CALLGRIND_START_INSTRUMENTATION;
        measuredFrames(callgrindStage.renderer, std::atoi(argv[3]));
        CALLGRIND_STOP_INSTRUMENTATION;
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "--picture") == 0)
        return savePicture(static_cast<unsigned>(std::atoi(argv[2])), argv[3], false);
    if (argc == 4 && std::strcmp(argv[1], "--picture-before-bulbs") == 0)
        return savePicture(static_cast<unsigned>(std::atoi(argv[2])), argv[3], true);
    if (options.lights < 2 || options.lights > static_cast<unsigned>(Light::capacity)) {
        std::fprintf(stderr, "bench_frame: --lights=N with 2 <= N <= %d: one renderer per process\n", Light::capacity);
        return 1;
    }

    stage = std::make_unique<Stage>(options.lights, W, H, options.model, options.shading);
    if (!stage->countReachedGpu()) {
        std::fprintf(stderr, "bench_frame: the light block does not hold the pool's count\n");
        return 1;
    }
    addMachineContext();
    benchmark::AddCustomContext("variant", options.variant);
    benchmark::AddCustomContext("model", options.model.empty() ? "demo" : options.model);
    benchmark::AddCustomContext("shading", options.shading ? shadingModelName(*options.shading) : "each material's");
    addRasteriserThreadsContext();
    for (auto* b : {benchmark::RegisterBenchmark("Frame", benchFrame),
                    benchmark::RegisterBenchmark("FramePasses", benchFramePasses),
                    benchmark::RegisterBenchmark("FrameGpuPasses", benchFrameGpuPasses),
                    benchmark::RegisterBenchmark("ToneMapShare", benchToneMapShare),
                    benchmark::RegisterBenchmark("TileLists", benchTileLists)})
        b->Arg(static_cast<int>(options.lights))->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("FrameShadedAs", benchFrameShadedAs)
        ->Arg(0)
        ->Arg(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    const int status = runBenchmarks(argc, argv);
    stage.reset(); // while the context exists
    return status;
}
