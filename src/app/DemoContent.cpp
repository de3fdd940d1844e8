// The demo's scene and lights, and a user's model in neutral light.

#include "DemoContent.h"

namespace {

std::vector<LightSetting> demoLights() {
    return {{glm::vec3(1, 0, 0), glm::vec3(0.3f, 0.1f, 0.5f), 70.0f},
            {glm::vec3(0, 0, 1), glm::vec3(-0.3f, -0.1f, 0.5f)}};
}

} // namespace

SceneContent demoContent() {
    SceneContent content;
    content.modelPath = "../resources/models/blob.obj";
    content.materialFolder = "../resources/models/";
    content.textureFolders = {"../resources/textures/"};
    content.placement = Placement{0.01f, glm::vec3(0.0f, 0.0f, 1.0f)};
    content.firstModelColours = ModelColours{glm::vec3(0.5f), glm::vec3(0.2f)};
    content.lights = demoLights();
    return content;
}

SceneContent modelContent(const std::string& path, const ModelLighting& lighting) {
    SceneContent content;
    content.modelPath = path;
    content.materialFolder = path.substr(0, path.rfind('/') + 1);
    content.textureFolders = {content.materialFolder, "../resources/textures/"};
    if (lighting.demoLights)
        content.lights = demoLights();
    content.sun = neutralSun;
    content.slotsKeptFree = lighting.keptFree;
    return content;
}

SceneContent contentFor(const std::string& modelPath, const ModelLighting& lighting) {
    return modelPath.empty() ? demoContent() : modelContent(modelPath, lighting);
}
