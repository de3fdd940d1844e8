// The resets of ProcessState.h.

#include "ProcessState.h"

#include "Input.h"
#include "Lights.h"

#include <glm/gtc/quaternion.hpp>

// Puts shared state back between tests, with a function for each part and one that chains several.
// Lights are freed from the last index down until none is live, so the loop relies on destroy()
// lowering the count.
void freeAllLights() {
    while (Light::count > 0)
        Light::findByIndex(Light::count - 1).destroy();
}

void emptyLightPool() {
    // Freed first, so that no live light is overwritten by a blank slot.
    freeAllLights();
    for (Light& slot : Light::lights)
        slot = Light();
}

void resetSun() {
    Sun::get().e_direction() = glm::vec3(0, 1, 0);
    Sun::get().e_color() = glm::vec3(0.4f);
}

void resetDefaultCamera() {
    // Past this check current() is the built-in camera, so a test's own is left alone.
    if (!Camera::defaultIsCurrent())
        return;
    Camera* camera = Camera::current();
    camera->e_position() = glm::vec3(0.0f);
    camera->e_rotation() = glm::angleAxis(-glm::radians(180.0f), glm::vec3(0, 1, 0));
    camera->setPerspective(60.0f, 4.0f / 3.0f);
}

Camera cameraLikeTheDefault() { return Camera(4.0f / 3.0f, glm::vec3(0.0f), glm::vec3(0.0f, 180.0f, 0.0f), 60.0f); }

void resetMouseLook() { firstMouse = true; }

void resetKeyboard() {
    keyboard = KeyboardState{};
    frameOptions = FrameOptions{};
}

void resetProcessState() {
    freeAllLights();
    resetSun();
    resetDefaultCamera();
    resetMouseLook();
    resetKeyboard();
}
