// The demo's scene and lights, and a user's model among the same lights.

#include "DemoContent.h"

namespace {

// The number of entries must stay equal to demoLightCount in the header. The second light gives no
// third value, so it takes LightSetting's default there.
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

SceneContent modelContent(const std::string& path) {
    SceneContent content;
    content.modelPath = path;
    // Keeps the trailing slash: "models/a.obj" gives "models/". Without a slash rfind returns
    // npos, and adding 1 wraps it to 0, so "a.obj" gives an empty folder.
    content.materialFolder = path.substr(0, path.rfind('/') + 1);
    content.textureFolders = {content.materialFolder, "../resources/textures/"};
    content.lights = demoLights();
    return content;
}

SceneContent contentFor(const std::string& modelPath) {
    return modelPath.empty() ? demoContent() : modelContent(modelPath);
}
