#include "BenchSupport.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <GLFW/glfw3.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

GLFWwindow* openHiddenContext() {
    if (!glfwInit()) {
        std::fprintf(stderr, "no display: run the benchmarks under xvfb-run\n");
        std::exit(2);
    }
    // Statics that hold GL objects (the bulb scene) are built after this and
    // so are destroyed before GLFW goes.
    std::atexit(glfwTerminate);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 6);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    GLFWwindow* window = glfwCreateWindow(800, 600, "deferred benchmarks", nullptr, nullptr);
    if (window == nullptr) {
        std::fprintf(stderr, "no GL 4.6 core context (on llvmpipe set MESA_GL_VERSION_OVERRIDE=4.6 "
                             "MESA_GLSL_VERSION_OVERRIDE=460)\n");
        std::exit(2);
    }
    glfwMakeContextCurrent(window);
    glfwSwapInterval(0);
    glEnable(GL_DEPTH_TEST);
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
