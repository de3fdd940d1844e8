// The benchmarks' context, the driver's and machine's descriptions they
// record beside their figures, and their run.

#include "BenchSupport.h"

#include "HiddenContext.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <GLFW/glfw3.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>

// Gives each benchmark program its GL context, gathers facts about the driver and the machine as
// plain strings and numbers, and hands control to Google Benchmark. The context has to be open and
// current before the GL strings are read, since glGetString answers for the current context. The
// context entries go in before runBenchmarks, because the library writes them out as its run
// starts.
GLFWwindow* openBenchContext() {
    GLFWwindow* window = openHiddenContext("deferred benchmarks", 2);
    glfwSwapInterval(0);
    glViewport(0, 0, 800, 600);
    return window;
}

namespace {

std::string glString(GLenum name) {
    const GLubyte* s = glGetString(name);
    return s != nullptr ? reinterpret_cast<const char*>(s) : "unknown";
}

} // namespace

std::string glRendererString() { return glString(GL_RENDERER); }
std::string glVersionString() { return glString(GL_VERSION); }

std::string cpuModel() {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        // rfind from position 0 can match only at the start of the line, so this is a prefix test.
        if (line.rfind("model name", 0) != 0)
            continue;
        const auto colon = line.find(':');
        if (colon != std::string::npos)
            return line.substr(line.find_first_not_of(" \t", colon + 1));
    }
    return "unknown";
}

int coreCount() { return static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)); }

long peakRssKiB() {
    // VmHWM rather than getrusage's ru_maxrss: a spawned child's ru_maxrss
    // starts from its parent's peak, VmHWM from its own address space.
    std::ifstream in("/proc/self/status");
    std::string line;
    // stol skips the blanks before the number and stops at the unit: "VmHWM:   5120 kB" gives
    // 5120. Without such a line the result is -1.
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

void addMachineContext() {
    benchmark::AddCustomContext("cpu_model", cpuModel());
    benchmark::AddCustomContext("cores", std::to_string(coreCount()));
    benchmark::AddCustomContext("gl_renderer", glRendererString());
    benchmark::AddCustomContext("gl_version", glVersionString());
}

void addRasteriserThreadsContext() {
    const char* threads = std::getenv("LP_NUM_THREADS");
    benchmark::AddCustomContext("rasteriser_threads", threads != nullptr ? threads : "all");
}

int runBenchmarks(int& argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize has already taken the flags it knows out of argv, so whatever is left besides the
    // program name is unknown.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
