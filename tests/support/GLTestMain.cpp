// Entry point of the GL test binary: one hidden window whose 4.6 core
// context stays current for every test.

#include "GLTest.h"

#include <GLFW/glfw3.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!glfwInit()) {
        std::fprintf(stderr, "GL tests need a display (run them under xvfb-run)\n");
        return 1;
    }
    // Registered before any static that holds GL objects is built, so those
    // statics are destroyed while the context still exists.
    std::atexit(glfwTerminate);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 6);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    GLFWwindow* window = glfwCreateWindow(800, 600, "deferred tests", nullptr, nullptr);
    if (window == nullptr) {
        std::fprintf(stderr, "no GL 4.6 core context (on llvmpipe set MESA_GL_VERSION_OVERRIDE=4.6 "
                             "MESA_GLSL_VERSION_OVERRIDE=460)\n");
        return 1;
    }
    glfwMakeContextCurrent(window);
    setTestWindow(window);
    glEnable(GL_DEPTH_TEST);
    return RUN_ALL_TESTS();
}
