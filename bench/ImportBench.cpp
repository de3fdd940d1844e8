// Import side by side: the bare tinyobjloader parse, the importer's CPU half
// (parseOBJ) on all the machine's threads, on two and on one (the parse as
// it was before it went onto worker threads), the same over the parser's own
// triangulation (the baseline of the importer's polygon cutting), the whole
// import with its upload (loadOBJtoScene) and Assimp, on generated meshes of
// about a million triangles, written as triangles and as quads, on the
// largest real OBJ files and on the large OBJ scenes kept beside the
// checkout; then the de-duplication maps on the same parser output, the peak
// memory of each importer in a child process of its own, and for the large
// scenes the time from a process's start to its first frame, with every CPU
// and confined to two, for this program and for its baseline built with one
// parse thread (bench_import_one_thread); and the polygon cutter alone on
// one long face, beside the former clipper that rescanned every corner for
// each cut; and the demo's textured model built with its materials' PBR
// maps beside the same without them, what the sRGB copies of the colour
// maps cost every OBJ import.

#include "BenchSupport.h"
#include "Dedup.h"

#include "DemoContent.h"
#include "Heap.h"
#include "ObjDescription.h"
#include "ObjMesh.h"
#include "Polygon.h"
#include "QuadraticPolygon.h"
#include "Renderer.h"
#include "Scene.h"
#include "SceneBuild.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <tiny_obj_loader.h>

#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// A texture directory that holds nothing: every material slot takes the
// white fallback, so the figures are about the mesh, not image decoding.
const char* const noTextures = "/nonexistent-textures/";

struct Input {
    std::string label;
    std::string path;
    std::string materialDir; // ends with '/'
};

// A bumpy sphere of (n + 1)^2 grid vertices, each with its own position,
// normal and texture coordinate, and 2 n^2 triangles (or n^2 quads) whose
// corners name the same number three times. Rewritten only when missing or
// of another shape.
void writeGeneratedMesh(const std::string& path, int n, bool quads) {
    const std::string stamp =
        "# generated bumpy sphere n=" + std::to_string(n) + (quads ? " of quads" : "") + "\n";
    if (FILE* in = std::fopen(path.c_str(), "r")) {
        char line[128] = {};
        const bool same = std::fgets(line, sizeof line, in) != nullptr && stamp == line;
        std::fclose(in);
        if (same)
            return;
    }
    fs::create_directories(fs::path(path).parent_path());
    FILE* out = std::fopen(path.c_str(), "w");
    if (out == nullptr)
        throw std::runtime_error("cannot write " + path);
    std::fputs(stamp.c_str(), out);
    const double pi = 3.14159265358979323846;
    for (int pass = 0; pass < 3; ++pass)
        for (int i = 0; i <= n; ++i)
            for (int j = 0; j <= n; ++j) {
                const double theta = pi * i / n, phi = 2 * pi * j / n;
                const double r = 1.0 + 0.05 * std::sin(7 * theta) * std::cos(5 * phi);
                const double x = std::sin(theta) * std::cos(phi), y = std::sin(theta) * std::sin(phi), z = std::cos(theta);
                if (pass == 0)
                    std::fprintf(out, "v %.6f %.6f %.6f\n", r * x, r * y, r * z);
                else if (pass == 1)
                    std::fprintf(out, "vn %.6f %.6f %.6f\n", x, y, z);
                else
                    std::fprintf(out, "vt %.6f %.6f\n", double(j) / n, double(i) / n);
            }
    const auto at = [n](int i, int j) { return i * (n + 1) + j + 1; };
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const int a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
            if (quads) {
                std::fprintf(out, "f %d/%d/%d %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, b, b, b, c, c, c, d, d, d);
            } else {
                std::fprintf(out, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, b, b, b, c, c, c);
                std::fprintf(out, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, c, c, c, d, d, d);
            }
        }
    if (std::fclose(out) != 0)
        throw std::runtime_error("cannot write " + path);
}

// The `count` largest OBJ files under `dir`, largest first.
std::vector<fs::path> largestObjFiles(const fs::path& dir, std::size_t count) {
    std::vector<std::pair<std::uintmax_t, fs::path>> found;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file() && it->path().extension() == ".obj")
            found.emplace_back(it->file_size(), it->path());
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<fs::path> out;
    for (std::size_t i = 0; i < found.size() && i < count; ++i)
        out.push_back(found[i].second);
    return out;
}

enum class Importer {
    BareParse,
    ParseOBJ,
    ParseOBJ2Threads,
    ParseOBJ1Thread,
    ParserTriangulation,
    LoadOBJtoScene,
    Assimp
};
// Each importer, in the order the benchmarks run them, with the name that
// its benchmarks and peak figures go by.
struct NamedImporter {
    Importer importer;
    const char* name;
};
const NamedImporter importers[] = {{Importer::BareParse, "tinyobj_LoadObj"},
                                   {Importer::ParseOBJ, "parseOBJ"},
                                   {Importer::ParseOBJ2Threads, "parseOBJ_2threads"},
                                   {Importer::ParseOBJ1Thread, "parseOBJ_1thread"},
                                   {Importer::ParserTriangulation, "parseOBJ_parserTriangulation"},
                                   {Importer::LoadOBJtoScene, "loadOBJtoScene"},
                                   {Importer::Assimp, "assimp_ReadFile"}};

const char* importerName(Importer importer) {
    for (const NamedImporter& i : importers)
        if (i.importer == importer)
            return i.name;
    return "?";
}

bool importerFromName(const std::string& name, Importer& out) {
    for (const NamedImporter& i : importers)
        if (name == i.name) {
            out = i.importer;
            return true;
        }
    return false;
}

// One import; returns the number of triangles it produced, so that no
// result is optimised away and the report can say what was imported.
std::size_t importOnce(Importer importer, const Input& in) {
    switch (importer) {
    case Importer::BareParse:
    case Importer::ParserTriangulation: {
        tinyobj::attrib_t attrib;
        std::vector<tinyobj::shape_t> shapes;
        std::vector<tinyobj::material_t> materials;
        std::string warn, err;
        if (!tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, in.path.c_str(), in.materialDir.c_str(), true))
            throw std::runtime_error(err);
        if (importer == Importer::ParserTriangulation)
            return buildObjMesh(attrib, shapes, std::move(materials), in.path).indices.size() / 3;
        std::size_t corners = 0;
        for (const auto& s : shapes)
            corners += s.mesh.indices.size();
        return corners / 3;
    }
    case Importer::ParseOBJ:
        return parseOBJ(in.path.c_str(), in.materialDir.c_str()).indices.size() / 3;
    case Importer::ParseOBJ2Threads:
        return parseOBJ(in.path.c_str(), in.materialDir.c_str(), 2).indices.size() / 3;
    case Importer::ParseOBJ1Thread:
        return parseOBJ(in.path.c_str(), in.materialDir.c_str(), 1).indices.size() / 3;
    case Importer::LoadOBJtoScene: {
        Scene scene = loadOBJtoScene(in.path.c_str(), in.materialDir.c_str(), noTextures);
        // The upload is finished only when the driver says so.
        glFinish();
        std::size_t indices = 0;
        for (const Model& m : scene.models)
            indices += m.indices_count;
        return indices / 3;
    }
    case Importer::Assimp: {
        Assimp::Importer assimp;
        const aiScene* scene = assimp.ReadFile(in.path, aiProcess_Triangulate | aiProcess_JoinIdenticalVertices);
        if (scene == nullptr)
            throw std::runtime_error(assimp.GetErrorString());
        std::size_t faces = 0;
        for (unsigned m = 0; m < scene->mNumMeshes; ++m)
            faces += scene->mMeshes[m]->mNumFaces;
        return faces;
    }
    }
    return 0;
}

void benchImport(benchmark::State& state, Importer importer, Input in) {
    std::size_t triangles = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(triangles = importOnce(importer, in));
    state.counters["triangles"] = double(triangles);
    state.counters["file_MiB"] = double(fs::file_size(in.path)) / (1024.0 * 1024.0);
}

void benchDedup(benchmark::State& state, DedupMap map, Input in) {
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warn, err;
    if (!tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, in.path.c_str(), in.materialDir.c_str(), true)) {
        state.SkipWithError(err.c_str());
        return;
    }
    std::size_t vertices = 0;
    for (auto _ : state) {
        DedupResult r = deduplicate(map, attrib, shapes);
        vertices = r.positions.size();
        benchmark::DoNotOptimize(r.indices.data());
    }
    // What an exact map finds, to tell how many vertices a map merged.
    const std::size_t exact = deduplicate(DedupMap::UnorderedValues, attrib, shapes).positions.size();
    state.counters["vertices"] = double(vertices);
    state.counters["merged"] = double(exact - vertices);
}

enum class Outline { convex, star, jagged };
const char* outlineName(Outline o) { return o == Outline::convex ? "convex" : o == Outline::star ? "star" : "jagged"; }

// One face of n corners round the unit circle: convex; a star with every
// other corner pulled in to 0.6; or jagged, each corner at a random radius
// from 0.5 to 1 (the same on every run).
std::vector<glm::vec3> longFace(std::size_t n, Outline outline) {
    std::vector<glm::vec3> corners(n);
    std::mt19937 random(25);
    std::uniform_real_distribution<double> jag(0.5, 1.0);
    for (std::size_t i = 0; i < n; ++i) {
        const double angle = 6.283185307179586 * double(i) / double(n);
        const double radius = outline == Outline::jagged             ? jag(random)
                              : outline == Outline::star && i % 2 == 1 ? 0.6
                                                                       : 1.0;
        corners[i] = glm::vec3(float(radius * std::cos(angle)), float(radius * std::sin(angle)), 0.0f);
    }
    return corners;
}

void benchPolygon(benchmark::State& state, bool rescanning, Outline outline, std::size_t n) {
    const std::vector<glm::vec3> corners = longFace(n, outline);
    PolygonTriangulator triangulator;
    std::vector<CornerTriangle> out;
    for (auto _ : state) {
        out.clear();
        if (rescanning)
            out = quadraticTriangulate(corners);
        else
            triangulator.triangulate(corners, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["corners"] = double(n);
    state.counters["ns_per_corner"] =
        benchmark::Counter(double(n) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void registerPolygonBenchmarks() {
    for (Outline outline : {Outline::convex, Outline::star, Outline::jagged})
        for (std::size_t n : {1000, 10000, 100000, 1000000})
            for (bool rescanning : {false, true}) {
                if (rescanning && n > 10000)
                    continue; // minutes, and growing with the cube
                const std::string name = std::string("Polygon/") + (rescanning ? "rescan" : "cut") + "/" +
                                         outlineName(outline) + "-" + std::to_string(n);
                auto* b = benchmark::RegisterBenchmark(name.c_str(), benchPolygon, rescanning, outline, n);
                b->Unit(benchmark::kMillisecond)->UseRealTime();
                if (rescanning && n == 10000)
                    b->Iterations(1);
            }
}

// Child process: one import, then the resident peak before and after it.
int peakChild(const std::string& importerName, const Input& in) {
    Importer importer;
    if (!importerFromName(importerName, importer))
        return 2;
    if (importer == Importer::LoadOBJtoScene) {
        openBenchContext();
        // The driver's first-use allocations are not the import's.
        Scene warm = loadOBJtoScene(DEFERRED_SOURCE_DIR "/tests/fixtures/obj/cube.obj",
                                    DEFERRED_SOURCE_DIR "/tests/fixtures/obj/", noTextures);
        glFinish();
    }
    const long before = peakRssKiB();
    importOnce(importer, in);
    std::printf("%ld %ld\n", before, peakRssKiB());
    return 0;
}

// The standard output of `binary` run with `args` in a child process, without
// its trailing newlines, or "" if it failed.
std::string runChild(const std::string& binary, std::vector<std::string> args) {
    int fds[2];
    if (pipe(fds) != 0)
        return "";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    args.insert(args.begin(), binary);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    const int rc = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string out;
    char buf[256];
    for (ssize_t n; rc == 0 && (n = read(fds[0], buf, sizeof buf)) > 0;)
        out.append(buf, std::size_t(n));
    close(fds[0]);
    int status = 0;
    if (rc != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "";
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

std::string selfPath() { return fs::read_symlink("/proc/self/exe").string(); }

// "<before KiB> <peak KiB>" from a child running one import, or "" on failure.
std::string measurePeak(Importer importer, const Input& in) {
    return runChild(selfPath(), {"--peak", importerName(importer), in.path, in.materialDir});
}

// CLOCK_MONOTONIC, which one process can read against another's.
long long monotonicNs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

// Keeps this process, before it starts a thread, on the first `count` CPUs
// it may run on, with llvmpipe's rasteriser threads as many.
void confineToCpus(int count) {
    cpu_set_t allowed, kept;
    CPU_ZERO(&kept);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return;
    for (int cpu = 0, n = 0; cpu < CPU_SETSIZE && n < count; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &kept);
            ++n;
        }
    sched_setaffinity(0, sizeof kept, &kept);
    setenv("LP_NUM_THREADS", std::to_string(count).c_str(), 1);
}

// Child process: starts as the program does, builds the renderer on `path`
// and draws one frame; prints the clock with its context open, with the
// renderer built and with the frame finished by the driver, then its peak
// resident set in KiB.
int firstFrameChild(const std::string& cpus, const std::string& path) {
    if (cpus != "all")
        confineToCpus(std::stoi(cpus));
    keepFreedHeapMemory();
    openBenchContext();
    const long long opened = monotonicNs();
    Renderer renderer(800, 600, modelContent(path));
    const long long built = monotonicNs();
    renderer.frame();
    glFinish();
    const long long drawn = monotonicNs();
    std::printf("%lld %lld %lld %ld\n", opened, built, drawn, peakRssKiB());
    return 0;
}

// The program's first frame (or its baseline's, `binary`) from the spawn of
// a fresh process: the iteration time. Also its parts (the start of the
// process up to an open context, the renderer's construction with the
// import, the frame) and the peak resident set of the process.
void benchFirstFrame(benchmark::State& state, std::string binary, std::string cpus, Input in) {
    double startUp = 0, renderer = 0, frame = 0, peak = 0;
    for (auto _ : state) {
        const long long spawned = monotonicNs();
        const std::string out = runChild(binary, {"--first-frame", cpus, in.path});
        long long opened = 0, built = 0, drawn = 0;
        long kib = 0;
        if (std::sscanf(out.c_str(), "%lld %lld %lld %ld", &opened, &built, &drawn, &kib) != 4) {
            state.SkipWithError(("no first frame from " + binary).c_str());
            return;
        }
        state.SetIterationTime(double(drawn - spawned) * 1e-9);
        startUp = double(opened - spawned) * 1e-6;
        renderer = double(built - opened) * 1e-6;
        frame = double(drawn - built) * 1e-6;
        peak = double(kib) / 1024.0;
    }
    state.counters["start_up_ms"] = startUp;
    state.counters["renderer_ms"] = renderer;
    state.counters["frame_ms"] = frame;
    state.counters["peak_MiB"] = peak;
}

// The baseline beside this binary: the same benchmark built with one parse
// thread; "" where it was not built.
std::string oneThreadBaseline() {
    const fs::path p = fs::path(selfPath()).parent_path() / "bench_import_one_thread";
    return fs::exists(p) ? p.string() : "";
}

} // namespace

// buildScene of the demo's textured model, its PBR maps kept or left out.
void benchTexturedBuild(benchmark::State& state, bool pbrMaps) {
    const std::string folder = DEFERRED_SOURCE_DIR "/resources/models/";
    SceneDescription description = describeObj(parseOBJ((folder + "blob.obj").c_str(), folder.c_str()),
                                                {DEFERRED_SOURCE_DIR "/resources/textures/"});
    if (!pbrMaps)
        for (MaterialDescription& m : description.materials) m.pbr = PbrMaterialDescription{};
    std::size_t models = 0;
    for (auto _ : state) {
        Scene scene = buildScene(description, "blob.obj");
        glFinish();
        benchmark::DoNotOptimize(models = scene.models.size());
    }
    state.counters["models"] = double(models);
    state.counters["images"] = double(description.images.size());
}

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--peak") == 0)
        return peakChild(argv[2], Input{"", argv[3], argv[4]});
    if (argc == 4 && std::strcmp(argv[1], "--first-frame") == 0)
        return firstFrameChild(argv[2], argv[3]);

    openBenchContext();
    addMachineContext();

    std::vector<Input> inputs;
    const std::string generated = DEFERRED_BENCH_DATA "/generated-sphere.obj";
    writeGeneratedMesh(generated, 708, false);
    inputs.push_back({"generated-1M", generated, DEFERRED_BENCH_DATA "/"});
    const std::string generatedQuads = DEFERRED_BENCH_DATA "/generated-sphere-quads.obj";
    writeGeneratedMesh(generatedQuads, 708, true);
    inputs.push_back({"generated-quads-1M", generatedQuads, DEFERRED_BENCH_DATA "/"});

    const fs::path testdata = fs::path(DEFERRED_SHARED_TESTDATA) / "obj";
    const std::vector<fs::path> real = largestObjFiles(testdata, 3);
    if (real.empty())
        benchmark::AddCustomContext("note_testdata", "absent: no OBJ files under " + testdata.string() + ", skipped");
    for (const fs::path& p : real)
        inputs.push_back({p.stem().string(), p.string(), p.parent_path().string() + "/"});
    // The large scenes, started as the program starts them.
    std::vector<Input> scenes;
    for (const fs::path& p : largestObjFiles(fs::path(DEFERRED_SHARED_TESTDATA) / "scenes", 4)) {
        scenes.push_back({p.stem().string(), p.string(), p.parent_path().string() + "/"});
        inputs.push_back(scenes.back());
        benchmark::AddCustomContext("scene/" + scenes.back().label, p.string());
    }
    const std::string baseline = oneThreadBaseline();
    if (!scenes.empty() && baseline.empty())
        benchmark::AddCustomContext("note_first_frame_baseline", "bench_import_one_thread not built, skipped");

    for (const Input& in : inputs) {
        benchmark::AddCustomContext("input/" + in.label, in.path);
        for (const auto& [i, name] : importers) {
            const std::string peak = measurePeak(i, in);
            benchmark::AddCustomContext(std::string("peak/") + name + "/" + in.label,
                                        peak.empty() ? "failed" : peak);
        }
    }

    for (const Input& in : inputs) {
        const bool large = in.label.rfind("generated-", 0) == 0;
        for (const auto& [i, name] : importers) {
            auto* b = benchmark::RegisterBenchmark((std::string("Import/") + name + "/" + in.label).c_str(),
                                                   benchImport, i, in);
            b->Unit(benchmark::kMillisecond)->UseRealTime();
            if (large)
                b->Iterations(3);
        }
        for (DedupMap m : {DedupMap::OrderedHash32, DedupMap::UnorderedValues, DedupMap::FlatKeys, DedupMap::FlatTagged}) {
            auto* b = benchmark::RegisterBenchmark((std::string("Dedup/") + dedupName(m) + "/" + in.label).c_str(),
                                                   benchDedup, m, in);
            b->Unit(benchmark::kMillisecond)->UseRealTime();
            if (large)
                b->Iterations(5);
        }
    }

    registerPolygonBenchmarks();
    for (const bool pbrMaps : {true, false})
        benchmark::RegisterBenchmark(pbrMaps ? "TexturedBuild/blob/withPbrMaps" : "TexturedBuild/blob/phongMapsOnly",
                                     benchTexturedBuild, pbrMaps)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    for (const Input& in : scenes)
        for (const char* cpus : {"all", "2"}) {
            const std::vector<std::pair<const char*, std::string>> runs = {{"now", selfPath()}, {"one_thread", baseline}};
            for (const auto& [variant, binary] : runs) {
                if (binary.empty())
                    continue;
                const std::string name = std::string("FirstFrame/") + variant + "_" + cpus + "_cpus/" + in.label;
                benchmark::RegisterBenchmark(name.c_str(), benchFirstFrame, binary, cpus, in)
                    ->Unit(benchmark::kMillisecond)
                    ->UseManualTime()
                    ->Iterations(1);
            }
        }

    return runBenchmarks(argc, argv);
}
