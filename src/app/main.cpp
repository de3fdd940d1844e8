// Entry point: the window, its GL context and the frame loop.

#include "CommandLine.h"
#include "DemoContent.h"
#include "GLDebug.h"
#include "GLRequirements.h"
#include "Heap.h"
#include "ExtraLights.h"
#include "Input.h"
#include "Lights.h"
#include "ModelImport.h"
#include "Panel.h"
#include "Picture.h"
#include "Renderer.h"

#include <epoxy/gl.h>
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// GL entry points come from libepoxy, which resolves them on first use; what
// has to be checked at start-up is that the context really is desktop GL 4.6.
bool glEntryPointsUsable() { return epoxy_is_desktop_gl() && epoxy_gl_version() >= 46; }

// Flying crosses the scene in about two seconds, whatever unit it was
// modelled in; a scene without extent is taken as the frame's size.
float flySpeed(const Bounds& scene) {
    const float size = scene.largestExtent();
    return 0.5f * (size > 0.0f ? size : frameSize);
}

// A frame that took longer than this (a stalled machine, a dragged window)
// moves the camera and the lights no further, so that neither jumps.
constexpr double longestStep = 0.25;

// With extra lights the markers start hidden: a few hundred bulbs near the
// surface would cover much of what they light, and their range spheres all
// of it. A user's model shows none either, unless the demo's lights are
// asked for: its colours are to be read as its author made them.
void hideMarkersWhereTheyCover(const CommandLine& line) {
    if (line.extraLights == 0 && (line.modelPath.empty() || line.demoLights))
        return;
    frameOptions.bulbs = false;
    frameOptions.rangeSpheres = false;
}

// F12's picture goes to the working directory under the time it was taken.
void saveStampedPicture(int width, int height) {
    const auto now = std::chrono::system_clock::now();
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    const std::string name =
        timeStampedPictureName(std::chrono::system_clock::to_time_t(now), static_cast<int>(milliseconds));
    if (saveWindowPicture(width, height, name))
        std::printf("%s\n", std::filesystem::absolute(name).c_str());
    else
        std::fprintf(stderr, "deferred: cannot write the picture '%s'\n", name.c_str());
    std::fflush(stdout);
}

// The pictures asked for in this frame, taken before the panel is drawn over it.
void takePictures(const CommandLine& line, bool finalFrame, int width, int height) {
    if (keyboard.pictureAsked) {
        keyboard.pictureAsked = false;
        saveStampedPicture(width, height);
    }
    if (finalFrame && !line.screenshotPath.empty() && !saveWindowPicture(width, height, line.screenshotPath))
        throw std::runtime_error("cannot write the picture '" + line.screenshotPath + "'");
}

// The frame after which the program ends by itself: the last of --frames N,
// or the first when only a screenshot is asked for; 0 for none.
unsigned int finalFrameOf(const CommandLine& line) {
    if (line.frames > 0)
        return line.frames;
    return line.screenshotPath.empty() ? 0 : 1;
}

void run(GLFWwindow* window, const CommandLine& line, const SceneContent& content, ModelReading& reading) {
    int width = 0;
    int height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    Renderer renderer(width, height, content, reading, line.environmentPath);
    ShadingSettings shading;
    shading.shadingModel = line.shadingModel;
    shading.toneMap = line.toneMap;
    shading.showEnvironment = line.showEnvironment;
    ExtraLights extraLights(renderer.sceneTriangles(), Light::count);
    extraLights.setCount(line.extraLights);
    hideMarkersWhereTheyCover(line);
    if (line.stats)
        renderer.passTimer().keep(line.frames);
    float unitsPerSecond = flySpeed(renderer.sceneBounds());
    Panel panel(window, extraLights);
    const unsigned int finalFrame = finalFrameOf(line);
    double lastFrame = glfwGetTime();
    for (unsigned int frame = 1; !glfwWindowShouldClose(window); ++frame) {
        const double now = glfwGetTime();
        const double step = std::min(now - lastFrame, longestStep);
        lastFrame = now;
        if (keyboard.startViewAsked) {
            keyboard.startViewAsked = false;
            renderer.showStartView();
        }
        flyCurrentCamera(static_cast<float>(step), unitsPerSecond);
        if (!frameOptions.lightsPaused)
            extraLights.advance(step);
        renderer.setShading(shading);
        glfwGetFramebufferSize(window, &width, &height);
        renderer.setFramebufferSize(width, height);
        renderer.passTimer().timeOnGpu(keyboard.panelShown || line.stats);
        renderer.frame(frameOptions);
        takePictures(line, frame == finalFrame, width, height);
        if (keyboard.panelShown)
            panel.draw(renderer.passTimer().log(), unitsPerSecond, shading);
        glfwSwapBuffers(window);
        if (frame == finalFrame)
            break;
        glfwPollEvents();
    }
    renderer.passTimer().finish();
    if (line.stats) {
        std::fputs(statsTable(renderer.passTimer().log()).c_str(), stdout);
        const TileLightLists::Lengths lists = renderer.tileLists().readLengths();
        std::printf("lights listed per tile in the last frame: mean %.1f, largest %u\n", lists.mean, lists.largest);
    }
    glDisableVertexAttribArray(0);
}

} // namespace

int main(int argc, char** argv) {
    // The driver's per-frame memory stays in the process from frame to frame.
    keepFreedHeapMemory();
    // Before GLFW: a mistaken command line never opens a window.
    const unsigned int freeLights = Light::capacity - demoLightCount;
    const CommandLine line = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc), freeLights);
    if (line.action == CommandLine::Action::Help) {
        std::fputs(helpText(freeLights).c_str(), stdout);
        return 0;
    }
    if (line.action == CommandLine::Action::Refuse) {
        std::fprintf(stderr, "%s\n%s\n", line.error.c_str(), usageLine().c_str());
        return 2;
    }

    // The model's files are read while the window opens and the programs
    // compile; every return below waits for the reading.
    const SceneContent content = contentFor(line.modelPath, ModelLighting{line.demoLights, line.extraLights});
    ModelReading reading(content.modelPath, content.materialFolder, content.textureFolders);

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
    if (line.glDebug)
        glfwWindowHint(GLFW_OPENGL_DEBUG_CONTEXT, GLFW_TRUE);
    GLFWwindow* window = glfwCreateWindow(800, 600, "deferred", nullptr, nullptr);
    if (window == nullptr) {
        std::printf("GLFW create window error\n");
        return -1;
    }
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);
    glfwSetCursorPosCallback(window, mouse_callback);
    glfwSetKeyCallback(window, key_callback);
    if (!glEntryPointsUsable()) {
        std::printf("GLAD load GL error\n");
        return -1;
    }
    if (line.glDebug)
        printDebugMessages();

    // A driver that lacks what the renderer needs, a scene that cannot be
    // imported, or a full light pool ends the program here: the renderer's
    // objects are released while the context is current.
    try {
        checkGLLimits();
        run(window, line, content, reading);
    } catch (const GLRequirementError& e) {
        std::printf("%s\n", e.what());
        return -1;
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
