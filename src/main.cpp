// Entry point: the window, its GL context and the frame loop.

#include "Heap.h"
#include "Input.h"
#include "Renderer.h"

#include <epoxy/gl.h>
#include <GLFW/glfw3.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

namespace {

// GL entry points come from libepoxy, which resolves them on first use; what
// has to be checked at start-up is that the context really is desktop GL 4.6.
bool glEntryPointsUsable() { return epoxy_is_desktop_gl() && epoxy_gl_version() >= 46; }

void run(GLFWwindow* window) {
    int width = 0;
    int height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    Renderer renderer(width, height);
    while (!glfwWindowShouldClose(window)) {
        glfwGetFramebufferSize(window, &width, &height);
        renderer.setFramebufferSize(width, height);
        renderer.frame();
        glfwSwapBuffers(window);
        glfwPollEvents();
    }
    glDisableVertexAttribArray(0);
}

} // namespace

int main() {
    // The driver's per-frame memory stays in the process from frame to frame.
    keepFreedHeapMemory();
    if (!glfwInit()) {
        std::printf("GLFW init error\n");
        return -1;
    }
    // Registered before any static that holds GL objects is built, so those
    // statics are destroyed first, while the context still exists.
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

    // A scene that cannot be imported, or a full light pool, ends the program
    // here: the renderer's objects are released while the context is current.
    try {
        run(window);
    } catch (const std::exception& e) {
        // The parser's messages end in their own newline.
        std::string message = e.what();
        while (!message.empty() && std::isspace(static_cast<unsigned char>(message.back())))
            message.pop_back();
        std::fprintf(stderr, "deferred: %s\n", message.c_str());
        return 1;
    }
    return 0;
}
