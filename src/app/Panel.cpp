// The panel's sections and ImGui's frame around them.

#include "Panel.h"

#include "Camera.h"
#include "DemoContent.h"
#include "Input.h"
#include "ExtraLights.h"
#include "Lights.h"
#include "Renderer.h"

#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <glm/gtc/type_ptr.hpp>

#include <cfloat>
#include <vector>

namespace {

// The ImGui panel is rebuilt from scratch on every draw. Each section copies a setting into a
// local or hands ImGui its address, and a widget that reports an edit has its value written back
// at once. Timings are only read, from the log passed in. The other settings live outside the
// panel: in frameOptions, the Sun, the current camera, the extra lights and the caller's fly speed
// and shading. The constructor must have set up ImGui before the first draw.
const char* const viewNames[gBufferViewCount] = {"lit", "world positions", "normals", "diffuse colour",
                                                 "ambient | specular", "lights per tile"};

// Milliseconds as the panel shows them, with the rate they make.
void frameTimeLine(const SampleRing& frames) {
    // The median keeps a single stalled frame from moving the figure. A median of 16.67 ms reads
    // as 60 fps, and one of 0 shows 0 fps instead of dividing by zero.
    const double ms = spreadOf(frames.values()).median;
    ImGui::Text("frame %.2f ms (%.0f fps), median of %zu", ms, ms > 0 ? 1000.0 / ms : 0.0, frames.size());
}

void frameTimePlot(const SampleRing& frames) {
    const std::vector<double> values = frames.values();
    const std::vector<float> plotted(values.begin(), values.end());
    // PlotLines takes floats, hence the copy. The bottom is pinned at 0 so that heights compare as
    // times, while FLT_MAX lets ImGui fit the top to the largest sample.
    ImGui::PlotLines("##frames", plotted.data(), static_cast<int>(plotted.size()), 0, "ms per frame", 0.0f,
                     FLT_MAX, ImVec2(0, 60));
}

// Fills one row of the table timingsSection has open, in its column order: name, GPU, CPU.
void passRow(const char* name, const SampleRing& gpu, const SampleRing& cpu) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::TextUnformatted(name);
    ImGui::TableNextColumn();
    ImGui::Text("%.3f", spreadOf(gpu.values()).median);
    ImGui::TableNextColumn();
    ImGui::Text("%.3f", spreadOf(cpu.values()).median);
}

} // namespace

Panel::Panel(GLFWwindow* window, ExtraLights& extraLights) : extraLights(extraLights) {
    IMGUI_CHECKVERSION();
    // The context comes first: GetIO and both backends work on the current one.
    ImGui::CreateContext();
    // Nothing of the panel is kept in a file in the working directory.
    ImGui::GetIO().IniFilename = nullptr;
    ImGui_ImplGlfw_InitForOpenGL(window, true);
    ImGui_ImplOpenGL3_Init("#version 410 core");
}

Panel::~Panel() {
    // Taken down in reverse order of the constructor, since the backends still need the context
    // while they shut down.
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
}

void Panel::draw(const TimingLog& timings, float& flySpeed, ShadingSettings& shading) {
    // Both backends start their frame before ImGui does, so that NewFrame sees the current window
    // size and input.
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(startLeft, startTop), ImGuiCond_FirstUseEver);
    // A height of 0 makes the window fit its contents.
    ImGui::SetNextWindowSize(ImVec2(startWidth, 0), ImGuiCond_FirstUseEver);
    // Begin returns false while the window is collapsed, which skips the sections; End has to be
    // called either way.
    if (ImGui::Begin("deferred (F1 hides)")) {
        timingsSection(timings);
        sceneSection();
        cameraSection(flySpeed);
        shadingSection(shading);
    }
    ImGui::End();
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

void Panel::timingsSection(const TimingLog& timings) {
    frameTimeLine(timings.frameCpu);
    frameTimePlot(timings.frameCpu);
    // Unlike a window's End, EndTable may be called only when BeginTable returned true.
    if (ImGui::BeginTable("passes", 3, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchProp)) {
        ImGui::TableSetupColumn("pass, median ms");
        ImGui::TableSetupColumn("GPU");
        ImGui::TableSetupColumn("CPU");
        ImGui::TableHeadersRow();
        for (std::size_t i = 0; i < passCount; ++i)
            passRow(passName(static_cast<Pass>(i)), timings.gpu[i], timings.cpu[i]);
        passRow("frame", timings.frameGpu, timings.frameCpu);
        ImGui::EndTable();
    }
}

void Panel::sceneSection() {
    ImGui::Separator();
    // The demo's own lights take their share of the pool, so the slider ends at what is left. The
    // cast keeps the subtraction in signed ints, as SliderInt expects.
    const int mostLights = Light::capacity - static_cast<int>(demoLightCount);
    int count = static_cast<int>(extraLights.count());
    if (ImGui::SliderInt("lights added", &count, 0, mostLights))
        extraLights.setCount(static_cast<unsigned int>(count));
    int view = static_cast<int>(frameOptions.view);
    // The entry's index is the enumerator's value, so viewNames must stay in the order of
    // GBufferView.
    if (ImGui::Combo("view", &view, viewNames, gBufferViewCount))
        frameOptions.view = static_cast<GBufferView>(view);
    ImGui::Checkbox("range spheres", &frameOptions.rangeSpheres);
    ImGui::Checkbox("bulbs", &frameOptions.bulbs);
    // The box shows the opposite of the stored flag, so it is negated on the way in and again on
    // the way out.
    bool moving = !frameOptions.lightsPaused;
    if (ImGui::Checkbox("lights move", &moving))
        frameOptions.lightsPaused = !moving;

    // The sun's e_ accessors mark its block for upload, so they are used
    // only when an edit was made.
    glm::vec3 direction = Sun::get().c_direction();
    if (ImGui::DragFloat3("sun direction", glm::value_ptr(direction), 0.01f))
        Sun::get().e_direction() = direction;
    glm::vec3 colour = Sun::get().c_color();
    if (ImGui::ColorEdit3("sun colour", glm::value_ptr(colour), ImGuiColorEditFlags_Float))
        Sun::get().e_color() = colour;
}

void Panel::cameraSection(float& flySpeed) {
    ImGui::Separator();
    Camera* camera = Camera::current();
    glm::vec3 position = camera->c_position();
    // The drag works on a copy, and e_position is called only after an edit, as with the sun.
    if (ImGui::DragFloat3("camera", glm::value_ptr(position), 0.01f))
        camera->e_position() = position;
    ImGui::DragFloat("fly speed", &flySpeed, 0.01f, 0.0f, FLT_MAX, "%.2f units/s");
}

void Panel::shadingSection(ShadingSettings& shading) {
    ImGui::Separator();
    const char* const models[] = {"each material's own", "Blinn-Phong", "metallic-roughness"};
    // Entry 0 stands for an empty optional, which moves the models up by one: the model of value 1
    // is shown as entry 2, and choosing entry 2 stores 2 - 1 = 1.
    int model = shading.shadingModel ? 1 + static_cast<int>(*shading.shadingModel) : 0;
    if (ImGui::Combo("shading", &model, models, 3))
        shading.shadingModel = model == 0 ? std::nullopt : std::optional(static_cast<ShadingModel>(model - 1));
    int toneMap = static_cast<int>(shading.toneMap);
    // Holds only pointers, filled in enumerator order so that the chosen index casts straight back
    // to a ToneMap.
    const char* names[toneMapCount];
    for (int i = 0; i < toneMapCount; ++i)
        names[i] = toneMapName(static_cast<ToneMap>(i));
    if (ImGui::Combo("tone mapping", &toneMap, names, toneMapCount))
        shading.toneMap = static_cast<ToneMap>(toneMap);
    // The logarithmic scale gives small exposures more of the slider's travel.
    ImGui::SliderFloat("exposure", &shading.exposure, 0.0f, 8.0f, "%.2f", ImGuiSliderFlags_Logarithmic);
    // The environment's off switch leads its strength's row, which keeps
    // the width of the rows above.
    ImGui::Checkbox("##environment on", &shading.environmentOn);
    ImGui::SameLine(0.0f, ImGui::GetStyle().ItemInnerSpacing.x);
    // The checkbox is a square one frame height wide. With an item width of 200, a frame height of
    // 19 and a spacing of 4, the slider gets 200 - 19 - 4 = 177.
    ImGui::SetNextItemWidth(ImGui::CalcItemWidth() - ImGui::GetFrameHeight() - ImGui::GetStyle().ItemInnerSpacing.x);
    ImGui::SliderFloat("environment", &shading.environmentStrength, 0.0f, 4.0f, "%.2f");
}
