#include "Input.h"

#include "Camera.h"

#include <epoxy/gl.h>
#include <glm/glm.hpp>

bool firstMouse = true;
float lastX = 0.0f;
float lastY = 0.0f;

void framebuffer_size_callback(GLFWwindow*, int width, int height) {
    glViewport(0, 0, width, height);
}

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
    glm::vec2 offset(x, y);
    Camera::current()->rotate(offset);
}
