// The window's GLFW callbacks, the keyboard state they keep, and the camera
// flight it drives.

#include "Input.h"

#include "Camera.h"

#include <GLFW/glfw3.h>
#include <glm/glm.hpp>
#include <imgui.h>

bool firstMouse = true;
float lastX = 0.0f;
float lastY = 0.0f;
KeyboardState keyboard;
FrameOptions frameOptions;

namespace {

constexpr float shiftSpeedUp = 4.0f;

// The flag a fly key holds, or null for any other key.
bool* heldFlag(int key) {
    switch (key) {
    case GLFW_KEY_W: return &keyboard.forward;
    case GLFW_KEY_S: return &keyboard.back;
    case GLFW_KEY_A: return &keyboard.left;
    case GLFW_KEY_D: return &keyboard.right;
    case GLFW_KEY_E: return &keyboard.up;
    case GLFW_KEY_Q: return &keyboard.down;
    case GLFW_KEY_LEFT_SHIFT: return &keyboard.leftShift;
    case GLFW_KEY_RIGHT_SHIFT: return &keyboard.rightShift;
    default: return nullptr;
    }
}

// ImGui decides, in each panel frame, whether the pointer and the keys are
// the panel's; a hidden panel has no frames, and takes neither.
bool panelTakesMouse() {
    return keyboard.panelShown && ImGui::GetCurrentContext() != nullptr && ImGui::GetIO().WantCaptureMouse;
}
bool panelTakesKeys() {
    return keyboard.panelShown && ImGui::GetCurrentContext() != nullptr && ImGui::GetIO().WantCaptureKeyboard;
}

void pressed(GLFWwindow* window, int key) {
    if (key >= GLFW_KEY_1 && key < GLFW_KEY_1 + gBufferViewCount)
        frameOptions.view = static_cast<GBufferView>(key - GLFW_KEY_1);
    else if (key == GLFW_KEY_TAB)
        frameOptions.view = static_cast<GBufferView>((static_cast<int>(frameOptions.view) + 1) % gBufferViewCount);
    else if (key == GLFW_KEY_R)
        frameOptions.rangeSpheres = !frameOptions.rangeSpheres;
    else if (key == GLFW_KEY_F1)
        keyboard.panelShown = !keyboard.panelShown;
    else if (key == GLFW_KEY_F12)
        keyboard.pictureAsked = true;
    else if (key == GLFW_KEY_B)
        frameOptions.bulbs = !frameOptions.bulbs;
    else if (key == GLFW_KEY_SPACE)
        frameOptions.lightsPaused = !frameOptions.lightsPaused;
    else if (key == GLFW_KEY_ESCAPE)
        glfwSetWindowShouldClose(window, GLFW_TRUE);
}

float axis(bool positive, bool negative) { return static_cast<float>(positive) - static_cast<float>(negative); }

} // namespace

void mouse_callback(GLFWwindow*, double xpos, double ypos) {
    if (firstMouse) {
        lastX = static_cast<float>(xpos);
        lastY = static_cast<float>(ypos);
        firstMouse = false;
    }
    // Taken in double from the widened floats; y is reversed so that moving
    // the cursor up gives a positive offset.
    float x = static_cast<float>(xpos - lastX);
    float y = static_cast<float>(lastY - ypos);
    lastX = static_cast<float>(xpos);
    lastY = static_cast<float>(ypos);
    // Over the panel the pointer moves on, so that leaving it turns nothing.
    if (panelTakesMouse())
        return;
    glm::vec2 offset(x, y);
    Camera::current()->rotate(offset);
}

void key_callback(GLFWwindow* window, int key, int, int action, int) {
    // Key repeat changes nothing: a held key is already held, and a view
    // key or R held down acts once.
    if (action == GLFW_REPEAT)
        return;
    if (action == GLFW_PRESS && panelTakesKeys() && key != GLFW_KEY_F1 && key != GLFW_KEY_F12)
        return;
    if (bool* held = heldFlag(key))
        *held = action == GLFW_PRESS;
    else if (action == GLFW_PRESS)
        pressed(window, key);
}

glm::vec3 flyDirection(const KeyboardState& keys) {
    const glm::vec3 direction(axis(keys.right, keys.left), axis(keys.up, keys.down), axis(keys.back, keys.forward));
    const float length = glm::length(direction);
    return length > 0.0f ? direction / length : direction;
}

void flyCurrentCamera(float seconds, float unitsPerSecond) {
    const glm::vec3 direction = flyDirection(keyboard);
    if (direction == glm::vec3(0.0f))
        return;
    const float speedUp = keyboard.leftShift || keyboard.rightShift ? shiftSpeedUp : 1.0f;
    Camera* camera = Camera::current();
    // The camera's rotation turns its own axes into its parent's space,
    // where its position lives.
    camera->e_position() += camera->c_rotation() * direction * (seconds * unitsPerSecond * speedUp);
}
