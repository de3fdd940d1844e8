// Opening the hidden window whose GL 4.6 core context the tests and
// benchmarks draw in.

#include "HiddenContext.h"

#include <epoxy/gl.h>
#include <GLFW/glfw3.h>

#include <cstdio>
#include <cstdlib>

// Starts GLFW, asks for a 4.6 core context on an invisible window and leaves that context current
// for the caller. The hints act only on windows created after them, so they come before the
// creation call, and either failure ends the process instead of returning null.
GLFWwindow* openHiddenContext(const char* title, int failureStatus, bool debugContext) {
    if (!glfwInit()) {
        std::fprintf(stderr, "no display: run under xvfb-run\n");
        std::exit(failureStatus);
    }
    std::atexit(glfwTerminate);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 6);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_OPENGL_DEBUG_CONTEXT, debugContext ? GLFW_TRUE : GLFW_FALSE);
    GLFWwindow* window = glfwCreateWindow(800, 600, title, nullptr, nullptr);
    if (window == nullptr) {
        std::fprintf(stderr, "no GL 4.6 core context (on llvmpipe set MESA_GL_VERSION_OVERRIDE=4.6 "
                             "MESA_GLSL_VERSION_OVERRIDE=460)\n");
        std::exit(failureStatus);
    }
    // GL calls need a current context, so this has to precede glEnable and anything the caller
    // draws.
    glfwMakeContextCurrent(window);
    glEnable(GL_DEPTH_TEST);
    return window;
}
