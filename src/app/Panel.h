#pragma once
// The panel drawn over the frame with Dear ImGui while F1 has it shown: the
// frame's time and each pass's, and the scene's settings to change live.

#include "FrameTimings.h"
#include "Shading.h"

class ExtraLights;

struct GLFWwindow;

// One per window, alive while its context is current: it holds ImGui's
// context and its GL objects, and is neither copied nor moved.
class Panel {
public:
    // Where the panel first opens, in window pixels from the top left; its
    // height follows what it holds. It may be dragged elsewhere afterwards.
    static constexpr float startLeft = 10;
    static constexpr float startTop = 10;
    static constexpr float startWidth = 340;

    // Installs ImGui's GLFW callbacks in front of those the window has, which
    // they call on, so the window's own callbacks must be set first. The
    // slider of added lights sets the count of `extraLights`, which must
    // outlive the panel.
    Panel(GLFWwindow* window, ExtraLights& extraLights);
    ~Panel();
    Panel(const Panel&) = delete;
    Panel& operator=(const Panel&) = delete;

    // Builds and draws the panel into the framebuffer bound for drawing,
    // over whatever the frame drew there. `flySpeed` is the camera's flying
    // speed in units per second, and `shading` the renderer's shading
    // settings, both of which the panel edits. GL state the frame relies on
    // is put back as ImGui found it.
    void draw(const TimingLog& timings, float& flySpeed, ShadingSettings& shading);

private:
    void timingsSection(const TimingLog& timings);
    void sceneSection();
    void cameraSection(float& flySpeed);
    void shadingSection(ShadingSettings& shading);

    ExtraLights& extraLights;
};
