// Writes bench/RESULTS.md from one run: the JSON of bench_import and
// bench_frame and the callgrind profiles of the frame. Every ratio is taken
// between figures of that same run.
//
// bench_report out=RESULTS.md import=IMPORT.json frame=FRAME.json
//              [frame1=ONE_THREAD.json] [plain=PLAIN_LOOP.json] [plain1=PLAIN_LOOP_ONE_THREAD.json]
//              [notes=NOTES.md] [callgrind=LIGHTS:FRAMES:FILE]...

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

// The benchmark library writes a NaN as a bare word (the spread of a counter
// that is 0 in every repetition), which is not JSON: it is read as null.
json readJson(const std::string& path) {
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::stringstream text;
    text << in.rdbuf();
    const std::regex bare(R"((:\s*)-?(nan|NaN|inf|Inf|infinity|Infinity)\b)");
    return json::parse(std::regex_replace(text.str(), bare, "$1null"));
}

std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::stringstream in(s);
    for (std::string part; std::getline(in, part, sep);)
        out.push_back(part);
    return out;
}

std::string fmt(double v, int digits = 2) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", digits, v);
    return buf;
}

std::string ratio(double v) { return fmt(v, 2) + "x"; }

std::string withThousands(double v) {
    std::string s = fmt(v, 0);
    for (int i = int(s.size()) - 3; i > 0; i -= 3)
        s.insert(std::size_t(i), ",");
    return s;
}

double toMs(const json& b) {
    const double t = b.at("real_time").get<double>();
    const std::string unit = b.at("time_unit").get<std::string>();
    if (unit == "ns")
        return t / 1e6;
    if (unit == "us")
        return t / 1e3;
    if (unit == "s")
        return t * 1e3;
    return t;
}

// Name components -> benchmark entry. With repetitions, the median
// aggregate stands for the benchmark; without, its one run.
std::map<std::string, json> byName(const json& doc, std::size_t parts) {
    std::map<std::string, json> out;
    std::map<std::string, bool> fromMedian;
    for (const json& b : doc.at("benchmarks")) {
        if (b.contains("error_occurred"))
            continue;
        const bool median = b.value("run_type", "") == "aggregate" && b.value("aggregate_name", "") == "median";
        if (!median && b.value("run_type", "iteration") != "iteration")
            continue;
        const std::vector<std::string> p = split(b.at("run_name").get<std::string>(), '/');
        std::string key;
        for (std::size_t i = 0; i < parts && i < p.size(); ++i)
            key += (i ? "/" : "") + p[i];
        if (median || !fromMedian[key]) {
            out[key] = b;
            fromMedian[key] = median;
        }
    }
    return out;
}

int repetitions(const json& doc) {
    int n = 1;
    for (const json& b : doc.at("benchmarks"))
        n = std::max(n, b.value("repetitions", 1));
    return n;
}

// A path as seen from the checkout: the shared test data beside it, or the
// benchmark's build directory inside it.
std::string shortPath(const std::string& path) {
    for (const char* mark : {"/../shared/", "/build-"}) {
        const std::size_t at = path.find(mark);
        if (at != std::string::npos)
            return path.substr(at + 1);
    }
    return path;
}

std::string context(const json& doc, const std::string& key) {
    const json& c = doc.at("context");
    return c.contains(key) ? c.at(key).get<std::string>() : "unknown";
}

// Exclusive instruction counts of a callgrind profile, by ELF object and by
// function. Cost lines right after a "calls=" line are the callee's inclusive
// cost and are skipped; names are compressed as "(id) name" on first use.
struct Profile {
    double total = 0;
    std::map<std::string, double> byObject;
    std::map<std::string, double> byFunction; // "function  [object]"
    std::map<std::string, double> self;       // by function name alone
    // Inclusive cost of the calls from one function to another.
    std::map<std::pair<std::string, std::string>, double> calls;
    std::map<std::string, std::string> objectOf; // function -> ELF object

    double inclusive(const std::string& fn) const {
        double sum = self.count(fn) ? self.at(fn) : 0.0;
        for (const auto& [edge, ir] : calls)
            if (edge.first == fn && edge.second != fn)
                sum += ir;
        return sum;
    }
    double callCost(const std::string& from, const std::string& to) const {
        const auto it = calls.find({from, to});
        return it != calls.end() ? it->second : 0.0;
    }
    // The full name of the first function whose name starts with `prefix`.
    std::string find(const std::string& prefix) const {
        for (const auto& [fn, ir] : self)
            if (fn.rfind(prefix, 0) == 0)
                return fn;
        for (const auto& [edge, ir] : calls)
            if (edge.second.rfind(prefix, 0) == 0)
                return edge.second;
        return "";
    }
};

Profile readCallgrind(const std::string& path) {
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    Profile prof;
    std::map<std::string, std::string> objects, functions;
    const auto name = [](std::map<std::string, std::string>& table, const std::string& rest) {
        if (rest.empty() || rest[0] != '(')
            return rest;
        const std::size_t close = rest.find(')');
        const std::string id = rest.substr(0, close + 1);
        if (close + 1 < rest.size())
            table[id] = rest.substr(close + 2);
        return table[id];
    };
    std::string object = "???", function = "???", callee, calleeObject;
    bool afterCall = false;
    for (std::string line; std::getline(in, line);) {
        if (line.empty())
            continue;
        const char c = line[0];
        if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '*') {
            const std::vector<std::string> f = split(line, ' ');
            if (f.size() < 2)
                continue;
            const double ir = std::stod(f[1]);
            if (afterCall) {
                afterCall = false;
                prof.calls[{function, callee}] += ir;
                prof.objectOf.emplace(callee, calleeObject.empty() ? object : calleeObject);
                calleeObject.clear();
                continue;
            }
            prof.self[function] += ir;
            prof.total += ir;
            prof.byObject[object] += ir;
            prof.byFunction[function + "  [" + object + "]"] += ir;
        } else if (line.rfind("ob=", 0) == 0) {
            object = name(objects, line.substr(3));
        } else if (line.rfind("cob=", 0) == 0 || line.rfind("cfob=", 0) == 0) {
            calleeObject = name(objects, line.substr(line.find('=') + 1));
        } else if (line.rfind("fn=", 0) == 0) {
            function = name(functions, line.substr(3));
            prof.objectOf[function] = object;
        } else if (line.rfind("cfn=", 0) == 0) {
            callee = name(functions, line.substr(4));
        } else if (line.rfind("calls=", 0) == 0) {
            afterCall = true;
        }
    }
    return prof;
}

enum class Share { Ours, Runtime, Loader, Driver };

Share classify(const std::string& object, const std::string& executable) {
    const std::string base = object.substr(object.find_last_of('/') + 1);
    if (base == executable)
        return Share::Ours;
    for (const char* lib : {"libc.so", "libc-", "libstdc++", "libm.so", "libgcc_s", "ld-linux"})
        if (base.find(lib) != std::string::npos)
            return Share::Runtime;
    for (const char* lib : {"libepoxy", "libglfw", "libGLdispatch", "libGLX.so", "libGL.so"})
        if (base.find(lib) != std::string::npos)
            return Share::Loader;
    return Share::Driver;
}

struct CallgrindRun {
    int lights = 0;
    int frames = 0;
    Profile profile;
};

class Report {
public:
    // The optional documents may be null.
    Report(json importDoc, json frameDoc, const json& oneThreadDoc, const json& plainDoc, const json& plainOneDoc,
           std::vector<CallgrindRun> runs)
        : importDoc(std::move(importDoc)), frameDoc(std::move(frameDoc)), runs(std::move(runs)),
          imports(byName(this->importDoc, 3)), frames(byName(this->frameDoc, 2)) {
        if (!oneThreadDoc.is_null())
            oneThread = byName(oneThreadDoc, 2);
        if (!plainDoc.is_null())
            plain = byName(plainDoc, 2);
        if (!plainOneDoc.is_null())
            plainOne = byName(plainOneDoc, 2);
    }

    std::string write() {
        header();
        targets();
        importTable();
        peakTable();
        dedupTable();
        frameTable();
        oneThreadTable();
        plainLoopTable();
        callgrindTable();
        notes();
        return out.str();
    }

private:
    std::vector<std::string> inputs() const {
        std::vector<std::string> labels;
        for (const auto& [key, value] : importDoc.at("context").items())
            if (key.rfind("input/", 0) == 0)
                labels.push_back(key.substr(6));
        // The generated mesh first, the real files after it.
        std::stable_partition(labels.begin(), labels.end(), [](const std::string& l) { return l == "generated-1M"; });
        return labels;
    }

    bool has(const std::map<std::string, json>& m, const std::string& k) const { return m.count(k) != 0; }
    double importMs(const std::string& importer, const std::string& input) const {
        return toMs(imports.at("Import/" + importer + "/" + input));
    }
    double frameMs(const std::string& family, int lights) const {
        return toMs(frames.at(family + "/" + std::to_string(lights)));
    }
    double passMs(int lights, const std::string& pass) const {
        return frames.at("FramePasses/" + std::to_string(lights)).at(pass).get<double>();
    }

    void header() {
        out << "# Benchmark results\n\n"
            << "Written by `scripts/bench.sh` from one run on " << context(frameDoc, "date") << ". "
            << "Every ratio below is between figures of this same run. Each figure is the median of "
            << repetitions(importDoc) << " (import) or " << repetitions(frameDoc)
            << " (frame) repetitions, which the benchmark library ran interleaved in random order, so that a "
               "change in the machine's load during the run does not fall on one side of a ratio only.\n\n"
            << "| machine | |\n|---|---|\n"
            << "| CPU | " << context(frameDoc, "cpu_model") << " |\n"
            << "| cores | " << context(frameDoc, "cores") << " |\n"
            << "| GL_RENDERER | " << context(frameDoc, "gl_renderer") << " |\n"
            << "| GL_VERSION | " << context(frameDoc, "gl_version") << " |\n"
            << "| Google Benchmark library | built as " << frameDoc.at("context").value("library_build_type", "?")
            << " (Debian's package; its own loop overhead is negligible at these times) |\n\n";
    }

    void targets() {
        out << "## Targets\n\n| target | measured | met |\n|---|---|---|\n";
        for (const std::string& in : inputs()) {
            if (!has(imports, "Import/parseOBJ/" + in) || !has(imports, "Import/tinyobj_LoadObj/" + in) ||
                !has(imports, "Import/assimp_ReadFile/" + in))
                continue;
            const double ours = importMs("parseOBJ", in), bare = importMs("tinyobj_LoadObj", in),
                         assimp = importMs("assimp_ReadFile", in);
            row("parseOBJ within 1.3x of the bare parse, " + in, ratio(ours / bare) + " of LoadObj",
                ours <= 1.3 * bare);
            row("parseOBJ at least 2x faster than Assimp, " + in, ratio(assimp / ours) + " faster", assimp >= 2 * ours);
        }
        if (has(frames, "Frame/2") && has(frames, "Frame/300")) {
            const double r = frameMs("Frame", 300) / frameMs("Frame", 2);
            row("300 lights at most 2x the frame time of 2 lights", ratio(r), r <= 2.0);
        }
        if (has(frames, "FramePasses/2") && has(frames, "FramePasses/300")) {
            const double r = passMs(300, "lighting_ms") / passMs(2, "lighting_ms");
            row("lighting pass alone, 300 lights against 2 (the shader's share)", ratio(r), r <= 2.0);
        }
        if (oneThread.count("FramePasses/2") && oneThread.count("FramePasses/300")) {
            const double r = oneThread.at("FramePasses/300").at("lighting_ms").get<double>() /
                             oneThread.at("FramePasses/2").at("lighting_ms").get<double>();
            row("lighting pass alone with one rasteriser thread, 300 lights against 2", ratio(r), r <= 2.0);
        }
        const std::string fastest = fastestExactMap("generated-1M");
        if (!fastest.empty())
            out << "| fastest de-duplication map that never merged distinct vertices (1M mesh) | " << fastest
                << " | " << (fastest == "FlatTagged" ? "kept in src/ObjMesh.cpp" : "**not** the one in src/ObjMesh.cpp")
                << " |\n";
        out << "\n";
    }

    void row(const std::string& what, const std::string& measured, bool met) {
        out << "| " << what << " | " << measured << " | " << (met ? "yes" : "**no**") << " |\n";
    }

    std::string fastestExactMap(const std::string& in) const {
        std::string best;
        double bestMs = 0;
        for (const char* m : {"OrderedHash32", "UnorderedValues", "FlatKeys", "FlatTagged"}) {
            const std::string key = std::string("Dedup/") + m + "/" + in;
            if (!has(imports, key) || imports.at(key).value("merged", 0.0) != 0.0)
                continue;
            const double ms = toMs(imports.at(key));
            if (best.empty() || ms < bestMs) {
                best = m;
                bestMs = ms;
            }
        }
        return best;
    }

    void importTable() {
        out << "## Import\n\n"
            << "Milliseconds per import (wall clock), side by side on each file. `parseOBJ` is the importer's CPU half "
               "(parse, de-duplicate, cut ranges); `loadOBJtoScene` adds the Scene, the textures (every one the white "
               "fallback here) and the buffer upload, ended by glFinish; Assimp runs `ReadFile` with "
               "aiProcess_Triangulate | aiProcess_JoinIdenticalVertices.\n\n"
            << "| file | triangles | MiB | LoadObj | parseOBJ | parseOBJ / LoadObj | loadOBJtoScene | "
               "loadOBJtoScene / LoadObj | Assimp | Assimp / parseOBJ |\n"
            << "|---|---|---|---|---|---|---|---|---|---|\n";
        for (const std::string& in : inputs()) {
            if (!has(imports, "Import/parseOBJ/" + in))
                continue;
            const json& p = imports.at("Import/parseOBJ/" + in);
            const double bare = importMs("tinyobj_LoadObj", in), ours = importMs("parseOBJ", in),
                         whole = importMs("loadOBJtoScene", in), assimp = importMs("assimp_ReadFile", in);
            out << "| " << in << " | " << withThousands(p.value("triangles", 0.0)) << " | "
                << fmt(p.value("file_MiB", 0.0), 1) << " | " << fmt(bare, 1) << " | " << fmt(ours, 1) << " | "
                << ratio(ours / bare) << " | " << fmt(whole, 1) << " | " << ratio(whole / bare) << " | "
                << fmt(assimp, 1) << " | " << ratio(assimp / ours) << " |\n";
        }
        const json& c = importDoc.at("context");
        if (c.contains("note_testdata"))
            out << "\nReal files: " << c.at("note_testdata").get<std::string>() << ".\n";
        out << "\nFiles: ";
        bool first = true;
        for (const std::string& in : inputs()) {
            out << (first ? "" : "; ") << in << " = `" << shortPath(c.at("input/" + in).get<std::string>()) << "`";
            first = false;
        }
        out << ". The generated mesh is written into the build directory by the benchmark and not committed.\n\n";
    }

    void peakTable() {
        out << "## Peak memory of one import\n\n"
            << "Each importer runs once in a child process of its own; the figure is the growth of its peak resident "
               "set (VmHWM) over the import, in MiB. For `loadOBJtoScene` the child first opens its GL context and "
               "imports a cube, so that the driver's start-up is not counted; llvmpipe keeps buffer storage in "
               "ordinary memory, so the upload's copy is counted.\n\n"
            << "| file | LoadObj | parseOBJ | loadOBJtoScene | Assimp |\n|---|---|---|---|---|\n";
        const json& c = importDoc.at("context");
        for (const std::string& in : inputs()) {
            out << "| " << in;
            for (const char* i : {"tinyobj_LoadObj", "parseOBJ", "loadOBJtoScene", "assimp_ReadFile"}) {
                const std::string key = std::string("peak/") + i + "/" + in;
                const std::vector<std::string> v =
                    c.contains(key) ? split(c.at(key).get<std::string>(), ' ') : std::vector<std::string>{};
                out << " | "
                    << (v.size() == 2 ? fmt((std::stod(v[1]) - std::stod(v[0])) / 1024.0, 1) : std::string("failed"));
            }
            out << " |\n";
        }
        out << "\n";
    }

    void dedupTable() {
        out << "## De-duplication maps\n\n"
            << "The same parser output (parsed once, outside the timing) turned into one vertex set and index array "
               "by each map; milliseconds per run. `merged` counts vertices that a map joined although their values "
               "differ. OrderedHash32 is the ordered map keyed by the 32-bit cut of hash_combine, kept only as a "
               "reference point because it can merge distinct vertices; FlatTagged is the table in src/ObjMesh.cpp.\n\n"
            << "| file | map | ms | vs fastest | vertices | merged |\n|---|---|---|---|---|---|\n";
        for (const std::string& in : inputs()) {
            double best = 0;
            for (const char* m : {"OrderedHash32", "UnorderedValues", "FlatKeys", "FlatTagged"}) {
                const std::string key = std::string("Dedup/") + m + "/" + in;
                if (has(imports, key) && (best == 0 || toMs(imports.at(key)) < best))
                    best = toMs(imports.at(key));
            }
            for (const char* m : {"OrderedHash32", "UnorderedValues", "FlatKeys", "FlatTagged"}) {
                const std::string key = std::string("Dedup/") + m + "/" + in;
                if (!has(imports, key))
                    continue;
                const json& b = imports.at(key);
                out << "| " << in << " | " << m << " | " << fmt(toMs(b), 2) << " | " << ratio(toMs(b) / best) << " | "
                    << withThousands(b.value("vertices", 0.0)) << " | " << withThousands(b.value("merged", 0.0))
                    << " |\n";
            }
        }
        out << "\n";
    }

    void frameTable() {
        out << "## Frame\n\n"
            << "The real `Renderer` on the demo scene, 800 x 600, under Xvfb. Lights beyond the renderer's own two "
               "are taken from the pool with `Light::getNew()`: radii 0.05-0.3, scattered through x in [-0.6, 0.6], "
               "y in [-0.5, 0.5], z in [0.4, 1.5] around the blob, one in four a 70-degree spot, from a fixed seed. "
               "`Frame` is `frame()` then glFinish. `FramePasses` is the same frame split at the calls that open "
               "each pass (the three glUseProgram calls and the depth blit, hooked through libepoxy's entry "
               "points), with a glFinish at each split, so each column holds its pass's CPU and driver time; the "
               "extra waits make its total a little different from `Frame`.\n\n"
            << "| lights | ms per frame | vs 2 lights | split total | uploads | geometry | lighting | depth copy | "
               "bulbs |\n|---|---|---|---|---|---|---|---|---|\n";
        for (int n : {2, 32, 300}) {
            if (!has(frames, "Frame/" + std::to_string(n)) || !has(frames, "FramePasses/" + std::to_string(n)))
                continue;
            out << "| " << n << " | " << fmt(frameMs("Frame", n), 2) << " | "
                << ratio(frameMs("Frame", n) / frameMs("Frame", 2)) << " | " << fmt(frameMs("FramePasses", n), 2);
            for (const char* pass : {"uploads_ms", "geometry_ms", "lighting_ms", "depth_copy_ms", "bulbs_ms"})
                out << " | " << fmt(passMs(n, pass), 3);
            out << " |\n";
        }
        if (has(frames, "FramePasses/2") && has(frames, "FramePasses/300")) {
            out << "\nPass by pass, 300 lights against 2:";
            for (const char* pass : {"geometry_ms", "lighting_ms", "bulbs_ms"})
                out << " " << std::string(pass).substr(0, std::string(pass).size() - 3) << " "
                    << ratio(passMs(300, pass) / passMs(2, pass)) << ";";
            const double bulbShare = passMs(300, "bulbs_ms") / frameMs("FramePasses", 300);
            out << " the bulb pass is " << fmt(100 * bulbShare, 0) << "% of the split 300-light frame.\n";
        }
        out << "\n";
    }

    void oneThreadTable() {
        if (oneThread.empty())
            return;
        const auto pass = [this](int n, const char* p) {
            return oneThread.at("FramePasses/" + std::to_string(n)).at(p).get<double>();
        };
        out << "### The same split with one rasteriser thread\n\n"
            << "`LP_NUM_THREADS=1`: llvmpipe shades every pixel on one thread, so the lighting shader's own cost is "
               "not hidden behind " << context(frameDoc, "cores") << " cores, as it would not be on a 2-core machine. "
               "Same binary, same run of the script.\n\n"
            << "| lights | split total | geometry | lighting | lighting vs 2 lights | bulbs |\n|---|---|---|---|---|---|\n";
        for (int n : {2, 32, 300}) {
            const std::string key = "FramePasses/" + std::to_string(n);
            if (!oneThread.count(key) || !oneThread.count("FramePasses/2"))
                continue;
            out << "| " << n << " | " << fmt(toMs(oneThread.at(key)), 2) << " | " << fmt(pass(n, "geometry_ms"), 3)
                << " | " << fmt(pass(n, "lighting_ms"), 3)
                << " | " << ratio(pass(n, "lighting_ms") / pass(2, "lighting_ms")) << " | "
                << fmt(pass(n, "bulbs_ms"), 3) << " |\n";
        }
        out << "\n";
    }

    void plainLoopTable() {
        if (plain.empty() && plainOne.empty())
            return;
        out << "### The lighting pass against its former plain light loop\n\n"
            << "The same frame benchmark, run in this script from a directory whose `shaders/lighting.frag` has the "
               "light loop put back to its former plain form (every fragment evaluates every light in full; made "
               "at build time by `bench/PlainLoopShaders.cmake`). Lighting-pass milliseconds.\n\n"
            << "| rasteriser threads | lights | plain loop | bit set (now) | speed-up | plain, vs 2 lights | "
               "bit set, vs 2 lights |\n|---|---|---|---|---|---|---|\n";
        const struct {
            const char* threads;
            const std::map<std::string, json>* before;
            const std::map<std::string, json>* now;
        } sets[] = {{"all", &plain, &frames}, {"1", &plainOne, &oneThread}};
        for (const auto& set : sets) {
            const auto lighting = [](const std::map<std::string, json>& m, int n) {
                const auto it = m.find("FramePasses/" + std::to_string(n));
                return it != m.end() ? it->second.at("lighting_ms").get<double>() : -1.0;
            };
            for (int n : {2, 32, 300}) {
                const double was = lighting(*set.before, n), is = lighting(*set.now, n);
                const double was2 = lighting(*set.before, 2), is2 = lighting(*set.now, 2);
                if (was < 0 || is < 0 || was2 <= 0 || is2 <= 0)
                    continue;
                out << "| " << set.threads << " | " << n << " | " << fmt(was, 3) << " | " << fmt(is, 3) << " | "
                    << ratio(was / is) << " | " << ratio(was / was2) << " | " << ratio(is / is2) << " |\n";
            }
        }
        out << "\n";
    }

    void callgrindTable() {
        if (runs.empty())
            return;
        out << "## CPU instructions of a frame (callgrind)\n\n"
            << "`valgrind --tool=callgrind --instr-atstart=no --collect-atstart=no --toggle-collect=*measuredFrames*`: "
               "only the measured frames (after start-up and three warm-up frames, which run uninstrumented) are "
               "collected, on the main thread (callgrind keeps the collection state per thread, so llvmpipe's "
               "rasteriser threads are not collected). Instructions per frame, split by the ELF object that "
               "executed them: ours = the benchmark binary itself, which links the renderer statically (glm "
               "inlined); runtime called by ours = libc, libstdc++ and libm reached from our functions, with all "
               "they call; loader = libepoxy, GLFW, glvnd (libepoxy's pointers jump straight into Mesa after their "
               "first call, so it costs nothing here); driver = Mesa, LLVM, JIT-compiled shader code and the "
               "libc calls they make. Outside the driver = ours + runtime called by ours + loader. The profile "
               "runs a 200 x 150 framebuffer: what runs outside the driver does not depend on the pixel count, "
               "and valgrind's rasterising stays short; the driver column is therefore not the 800 x 600 "
               "figure.\n\n"
            << "| lights | frames | total | ours | runtime called by ours | loader | driver and all it calls | "
               "outside the driver |\n|---|---|---|---|---|---|---|---|\n";
        for (const CallgrindRun& r : runs) {
            const Profile& p = r.profile;
            double ours = 0, loader = 0, runtimeFromOurs = 0;
            for (const auto& [fn, ir] : p.self) {
                const Share share = classify(p.objectOf.count(fn) ? p.objectOf.at(fn) : "???", "bench_frame");
                ours += share == Share::Ours ? ir : 0.0;
                loader += share == Share::Loader ? ir : 0.0;
            }
            for (const auto& [edge, ir] : p.calls) {
                const auto object = [&p](const std::string& fn) {
                    return p.objectOf.count(fn) ? p.objectOf.at(fn) : std::string("???");
                };
                if (classify(object(edge.first), "bench_frame") == Share::Ours &&
                    classify(object(edge.second), "bench_frame") == Share::Runtime)
                    runtimeFromOurs += ir;
            }
            const double outside = ours + runtimeFromOurs + loader, f = r.frames;
            out << "| " << r.lights << " | " << r.frames << " | " << withThousands(p.total / f) << " | "
                << withThousands(ours / f) << " | " << withThousands(runtimeFromOurs / f) << " | "
                << withThousands(loader / f) << " | " << withThousands((p.total - outside) / f) << " | "
                << withThousands(outside / f) << " |\n";
            outsidePerFrame[r.lights] = outside / f;
        }
        if (outsidePerFrame.size() >= 2) {
            const auto [few, fewIr] = *outsidePerFrame.begin();
            const auto [many, manyIr] = *outsidePerFrame.rbegin();
            out << "\nOutside the driver, " << many << " lights cost " << ratio(manyIr / fewIr) << " the instructions of "
                << few << " lights per frame.\n";
        }
        const CallgrindRun& big = *std::max_element(runs.begin(), runs.end(),
                                                    [](const CallgrindRun& a, const CallgrindRun& b) { return a.lights < b.lights; });
        std::vector<std::pair<double, std::string>> top;
        for (const auto& [fn, ir] : big.profile.byFunction)
            top.emplace_back(ir, fn);
        std::sort(top.rbegin(), top.rend());
        out << "\nThe functions that execute most of the " << big.lights
            << "-light frame (exclusive instructions per frame):\n\n| function [object] | per frame | share |\n|---|---|---|\n";
        for (std::size_t i = 0; i < top.size() && i < 12; ++i) {
            std::string fn = top[i].second;
            for (char& ch : fn)
                if (ch == '|')
                    ch = '/';
            out << "| `" << fn << "` | " << withThousands(top[i].first / big.frames) << " | "
                << fmt(100 * top[i].first / big.profile.total, 1) << "% |\n";
        }
        out << "\n";
        bulbBreakdown();
    }

    // Where the frame's main-thread instructions go, by the renderer's own
    // functions, inclusive of everything they call.
    void bulbBreakdown() {
        out << "Inclusive instructions per frame (everything the function calls, driver included):\n\n"
            << "| lights | frame | bulb pass (`Light::render`) | its bulb models (`Scene::render`) | its range spheres "
               "(`Model::render`) | rest of the frame |\n|---|---|---|---|---|---|\n";
        for (const CallgrindRun& r : runs) {
            const Profile& p = r.profile;
            const std::string frame = p.find("Renderer::frame(");
            const std::string bulbs = p.find("Light::render(");
            const std::string scene = p.find("Scene::render(");
            const std::string model = p.find("Model::render(ShaderProgram");
            if (frame.empty() || bulbs.empty())
                continue;
            const double f = r.frames, all = p.inclusive(frame), pass = p.inclusive(bulbs);
            const auto cell = [&](double ir) { return withThousands(ir / f) + " (" + fmt(100 * ir / all, 0) + "%)"; };
            out << "| " << r.lights << " | " << withThousands(all / f) << " | " << cell(pass) << " | "
                << cell(p.callCost(bulbs, scene)) << " | " << cell(p.callCost(bulbs, model)) << " | "
                << cell(all - pass) << " |\n";
        }
        out << "\n";
    }

    void notes() {
        std::ifstream in(notesPath);
        if (!in)
            return;
        out << in.rdbuf();
    }

public:
    std::string notesPath;

private:
    json importDoc, frameDoc;
    std::vector<CallgrindRun> runs;
    std::map<std::string, json> imports, frames, oneThread, plain, plainOne;
    std::map<int, double> outsidePerFrame;
    std::ostringstream out;
};

} // namespace

int main(int argc, char** argv) {
    std::map<std::string, std::string> args;
    std::vector<CallgrindRun> runs;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string a = argv[i];
            const std::size_t eq = a.find('=');
            if (eq == std::string::npos)
                throw std::runtime_error("argument without '=': " + a);
            const std::string key = a.substr(0, eq), value = a.substr(eq + 1);
            if (key == "callgrind") {
                const std::vector<std::string> p = split(value, ':');
                if (p.size() != 3)
                    throw std::runtime_error("callgrind=LIGHTS:FRAMES:FILE expected, got " + value);
                runs.push_back({std::stoi(p[0]), std::stoi(p[1]), readCallgrind(p[2])});
            } else {
                args[key] = value;
            }
        }
        for (const char* required : {"out", "import", "frame"})
            if (!args.count(required))
                throw std::runtime_error(std::string("missing ") + required + "=");
        // Optional documents: absent from the arguments or from the disk, left out.
        const auto optional = [&args](const char* key) {
            return args.count(key) && std::ifstream(args[key]).good() ? readJson(args[key]) : json();
        };
        Report report(readJson(args["import"]), readJson(args["frame"]), optional("frame1"), optional("plain"),
                      optional("plain1"), std::move(runs));
        report.notesPath = args.count("notes") ? args["notes"] : "";
        const std::string text = report.write();
        std::ofstream out(args["out"]);
        out << text;
        if (!out)
            throw std::runtime_error("cannot write " + args["out"]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_report: %s\n"
                             "usage: bench_report out=RESULTS.md import=IMPORT.json frame=FRAME.json "
                             "[frame1=ONE_THREAD.json] [plain=PLAIN.json] [plain1=PLAIN_ONE_THREAD.json] [notes=NOTES.md] "
                             "[callgrind=LIGHTS:FRAMES:FILE]...\n",
                     e.what());
        return 1;
    }
    return 0;
}
