#pragma once
// The GLFW callbacks of the window and the state they leave for the frame
// loop. GLFW calls them only from inside glfwPollEvents, on the thread that
// owns the context.

#include "FrameOptions.h"

#include <glm/glm.hpp>

struct GLFWwindow;

// Turns the current camera by the cursor's offset to its previous position,
// unless the pointer is the shown panel's.
void mouse_callback(GLFWwindow* window, double xpos, double ypos);

// Cursor state shared by all calls of mouse_callback.
extern bool firstMouse;
extern float lastX;
extern float lastY;

// What the keys held and pressed so far ask for.
struct KeyboardState {
    bool forward = false, back = false;  // W, S
    bool left = false, right = false;    // A, D
    bool up = false, down = false;       // E, Q
    bool leftShift = false, rightShift = false;
    bool panelShown = false;   // F1
    bool pictureAsked = false; // F12, until the frame loop saves it
};
extern KeyboardState keyboard;

// What the keys and the panel ask of each frame.
extern FrameOptions frameOptions;

// Keeps `keyboard` up to date, sets the view in `frameOptions` with 1 to 5
// and Tab, switches the range spheres with R, the bulbs with B and the
// lights' pause with Space, and asks the window to close on Escape, as its close button
// does. While the shown panel takes the keys (a field being typed into), it
// acts on F1 and F12 alone, and releases let go of keys held before.
void key_callback(GLFWwindow* window, int key, int scancode, int action, int mods);

// The held fly keys as a direction in the camera's own frame (x right, y up,
// -z ahead), of length 1 or 0.
glm::vec3 flyDirection(const KeyboardState& keys);

// Moves the current camera along flyDirection(keyboard) by `seconds` times
// `unitsPerSecond`, four times as far while Shift is held. With no fly key
// held the camera is left untouched.
void flyCurrentCamera(float seconds, float unitsPerSecond);
