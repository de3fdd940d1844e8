// Entry point: the window, its GL context and the frame loop.

#include "Input.h"

#include <epoxy/gl.h>
#include <GLFW/glfw3.h>

#include <cstdio>
#include <cstdlib>

namespace {

// GL entry points come from libepoxy, which resolves them on first use; what
// has to be checked at start-up is that the context really is desktop GL 4.6.
bool glEntryPointsUsable() {
    return epoxy_is_desktop_gl() && epoxy_gl_version() >= 46;
}

} // namespace

int main() {
    if (!glfwInit()) {
        std::printf("GLFW init error\n");
        return -1;
    }
    // Registered first, so it runs after every function-local static that
    // holds GL objects has been destroyed: those still see a live context.
    std::atexit(glfwTerminate);

    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 6);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    GLFWwindow* window = glfwCreateWindow(800, 600, "deferred", nullptr, nullptr);
    if (window == nullptr) {
        std::printf("GLFW create window error\n");
        return -1;
    }
    glfwMakeContextCurrent(window);
    glfwSetFramebufferSizeCallback(window, framebuffer_size_callback);
    glfwSwapInterval(1);
    glfwSetCursorPosCallback(window, mouse_callback);
    if (!glEntryPointsUsable()) {
        std::printf("GLAD load GL error\n");
        return -1;
    }
    glEnable(GL_DEPTH_TEST);

    while (!glfwWindowShouldClose(window)) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glfwSwapBuffers(window);
        glfwPollEvents();
    }
    glDisableVertexAttribArray(0);
    return 0;
}
