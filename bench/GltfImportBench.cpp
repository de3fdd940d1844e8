// The glTF import against Assimp's, side by side on the shared glTF files:
// the CPU half (describeGltf), the whole import with its textures decoded
// and uploaded (buildScene, finished with glFinish; beside it the same with
// one decoding thread, as before the pool), and Assimp's ReadFile
// with the post-processing the OBJ benchmark gives it and with none; then
// the peak memory of one import of each. Apart from them, the CPU half on
// NormalTangentMirrorTest as its file gives it and with its tangents taken
// out, so that the importer generates them: the pair's ratio is what
// generating costs (Assimp computes none here, so it stands beside neither).
//
//   bench_gltf_import [Google Benchmark options]

#include "BenchSupport.h"
#include "GltfDescription.h"
#include "SceneBuild.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <nlohmann/json.hpp>

#include <malloc.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Input {
    std::string label, path;
};

enum class Importer { Describe, Import, ImportOneDecoder, Assimp, AssimpPlain };
const Importer importers[] = {Importer::Describe, Importer::Import, Importer::ImportOneDecoder, Importer::Assimp,
                              Importer::AssimpPlain};

const char* importerName(Importer importer) {
    switch (importer) {
    case Importer::Describe: return "describeGltf";
    case Importer::Import: return "buildScene_describeGltf";
    case Importer::ImportOneDecoder: return "buildScene_describeGltf_oneDecoder";
    case Importer::Assimp: return "assimp_ReadFile";
    case Importer::AssimpPlain: return "assimp_ReadFile_noPostProcess";
    }
    return "";
}

// One import; the triangles it produced, so that nothing is optimised away.
std::size_t importOnce(Importer importer, const Input& in) {
    switch (importer) {
    case Importer::Describe: {
        std::size_t indices = 0;
        const SceneDescription d = describeGltf(in.path);
        for (const MeshInstance& i : d.instances) indices += d.meshes[std::size_t(i.mesh)].indices.size();
        return indices / 3;
    }
    case Importer::Import:
    case Importer::ImportOneDecoder: {
        // The baseline decodes its textures one after another, on one thread.
        Scene scene = buildScene(describeGltf(in.path), in.path, nullptr, importer == Importer::ImportOneDecoder ? 1 : 0);
        glFinish();
        std::size_t indices = 0;
        for (const Model& m : scene.models) indices += m.indices_count;
        return indices / 3;
    }
    case Importer::Assimp:
    case Importer::AssimpPlain: {
        Assimp::Importer assimp;
        const unsigned flags =
            importer == Importer::Assimp ? aiProcess_Triangulate | aiProcess_JoinIdenticalVertices : 0u;
        const aiScene* scene = assimp.ReadFile(in.path, flags);
        if (scene == nullptr) throw std::runtime_error(assimp.GetErrorString());
        std::size_t faces = 0;
        // Assimp keeps each mesh once however many nodes draw it.
        std::function<void(const aiNode*)> count = [&](const aiNode* node) {
            for (unsigned m = 0; m < node->mNumMeshes; ++m) faces += scene->mMeshes[node->mMeshes[m]]->mNumFaces;
            for (unsigned c = 0; c < node->mNumChildren; ++c) count(node->mChildren[c]);
        };
        count(scene->mRootNode);
        return faces;
    }
    }
    return 0;
}

long statusKiB(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
    return -1;
}

// The resident peak one import adds, in KiB, measured in this process:
// freed heap is handed back first and the kernel's peak reset to the
// current size (clear_refs 5), so the peak that follows is this import's.
long importPeakKiB(Importer importer, const Input& in) {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = statusKiB("VmRSS:");
    importOnce(importer, in);
    return statusKiB("VmHWM:") - before;
}

// A copy of the model's folder under the benchmark's data directory whose
// .gltf has no TANGENT attributes; "" when the model is absent.
std::string withoutTangents(const fs::path& gltf) {
    if (!fs::exists(gltf)) return "";
    const fs::path folder = fs::path(DEFERRED_BENCH_DATA) / (gltf.stem().string() + "-noTangents");
    fs::create_directories(folder);
    for (const fs::directory_entry& file : fs::directory_iterator(gltf.parent_path()))
        fs::copy_file(file.path(), folder / file.path().filename(), fs::copy_options::overwrite_existing);
    std::ifstream in(gltf);
    nlohmann::json doc = nlohmann::json::parse(in);
    for (nlohmann::json& mesh : doc["meshes"])
        for (nlohmann::json& primitive : mesh["primitives"]) primitive["attributes"].erase("TANGENT");
    const fs::path out = folder / gltf.filename();
    std::ofstream(out) << doc.dump();
    return out.string();
}

void benchImport(benchmark::State& state, Importer importer, Input in) {
    std::size_t triangles = 0;
    for (auto _ : state) benchmark::DoNotOptimize(triangles = importOnce(importer, in));
    state.counters["triangles"] = double(triangles);
}

} // namespace

int main(int argc, char** argv) {
    openBenchContext();
    addMachineContext();
    const fs::path shared = fs::path(DEFERRED_SHARED_TESTDATA) / "gltf";
    std::vector<Input> inputs;
    for (const char* file : {"Duck/glTF/Duck.gltf", "Suzanne/glTF/Suzanne.gltf",
                             "BoomBox/glTF-pbrSpecularGlossiness/BoomBox.gltf", "GasStation-Capsaicin/GasStation.gltf",
                             "BreakfastRoom-Capsaicin/BreakfastRoom.gltf"})
        if (fs::exists(shared / file)) inputs.push_back({fs::path(file).stem().string(), (shared / file).string()});
    if (inputs.empty())
        benchmark::AddCustomContext("note_testdata", "absent: no glTF files under " + shared.string() + ", skipped");

    // A first import of each, so that the driver's and the libraries'
    // first-use costs are nobody's peak.
    for (const Input& in : inputs)
        for (Importer i : importers) importOnce(i, in);
    for (const Input& in : inputs)
        for (Importer i : importers)
            benchmark::AddCustomContext(std::string("peak_KiB/") + importerName(i) + "/" + in.label,
                                        std::to_string(importPeakKiB(i, in)));

    for (const Input& in : inputs)
        for (Importer i : importers)
            benchmark::RegisterBenchmark((std::string("GltfImport/") + importerName(i) + "/" + in.label).c_str(),
                                         benchImport, i, in)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
    const fs::path mirror = shared / "khronos/NormalTangentMirrorTest/glTF/NormalTangentMirrorTest.gltf";
    const std::string generated = withoutTangents(mirror);
    if (!generated.empty())
        for (const Input& in : {Input{"fileTangents", mirror.string()}, Input{"generatedTangents", generated}})
            benchmark::RegisterBenchmark(("Tangents/describeGltf/NormalTangentMirrorTest_" + in.label).c_str(),
                                         benchImport, Importer::Describe, in)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
