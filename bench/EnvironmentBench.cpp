// The environment light's start-up: a 1024 x 512 Radiance .hdr file read,
// decoded and prefiltered on the GPU into its maps (`--environment FILE`),
// the same picture prefiltered from memory, and the neutral sky used when
// no file is given. Each iteration ends with glFinish, so the GPU's work is
// inside the time. scripts/bench.sh runs it with all rasteriser threads and
// with two; the target compares EnvironmentFromFile with 150 ms.
//
//   bench_environment [benchmark flags]

#include "BenchSupport.h"

#include "Environment.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <glm/glm.hpp>
#include <glm/gtc/constants.hpp>
#include <stb/stb_image_write.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int width = 1024;
constexpr int height = 512;

// A sky over a ground with a small sun far brighter than either, the kind
// of picture whose prefiltering needs every level of the source.
std::vector<float> sunnySky() {
    std::vector<float> rgb;
    rgb.reserve(std::size_t{width} * height * 3);
    const glm::vec3 sun = glm::normalize(glm::vec3(0.3f, 0.6f, -0.7f));
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column) {
            const float theta = glm::pi<float>() * (float(row) + 0.5f) / height;
            const float phi = glm::two_pi<float>() * ((float(column) + 0.5f) / width - 0.5f);
            const glm::vec3 d(std::sin(theta) * std::sin(phi), std::cos(theta), -std::sin(theta) * std::cos(phi));
            glm::vec3 texel = d.y > 0 ? glm::vec3(0.4f, 0.55f, 0.9f) : glm::vec3(0.2f, 0.18f, 0.15f);
            if (glm::dot(d, sun) > 0.9995f)
                texel = glm::vec3(5000.0f);
            rgb.insert(rgb.end(), {texel.r, texel.g, texel.b});
        }
    return rgb;
}

const std::vector<float>& picture() {
    static const std::vector<float> sky = sunnySky();
    return sky;
}

std::string pictureFile() {
    std::filesystem::create_directories(DEFERRED_BENCH_DATA);
    const std::string path = std::string(DEFERRED_BENCH_DATA) + "/sunny-sky-1024x512.hdr";
    if (!std::filesystem::exists(path))
        stbi_write_hdr(path.c_str(), width, height, 3, picture().data());
    return path;
}

void environmentFromFile(benchmark::State& state) {
    const std::string path = pictureFile();
    for (auto _ : state) {
        Environment environment = loadEnvironment(path);
        glFinish();
    }
}

void environmentFromMemory(benchmark::State& state) {
    const std::vector<float>& rgb = picture();
    for (auto _ : state) {
        Environment environment(width, height, rgb.data());
        glFinish();
    }
}

void neutralSkyEnvironment(benchmark::State& state) {
    for (auto _ : state) {
        Environment environment = loadEnvironment("");
        glFinish();
    }
}

} // namespace

int main(int argc, char** argv) {
    openBenchContext();
    addMachineContext();
    addRasteriserThreadsContext();
    for (auto* b : {benchmark::RegisterBenchmark("EnvironmentFromFile", environmentFromFile),
                    benchmark::RegisterBenchmark("EnvironmentFromMemory", environmentFromMemory),
                    benchmark::RegisterBenchmark("NeutralSkyEnvironment", neutralSkyEnvironment)})
        b->Unit(benchmark::kMillisecond)->UseRealTime();
    return runBenchmarks(argc, argv);
}
