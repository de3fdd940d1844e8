#pragma once
// The two GLFW callbacks of the window. GLFW calls them only from inside
// glfwPollEvents, on the thread that owns the context.

struct GLFWwindow;

// Follows framebuffer resizes with the viewport.
void framebuffer_size_callback(GLFWwindow* window, int width, int height);

// Turns the current camera by the cursor's offset to its previous position.
void mouse_callback(GLFWwindow* window, double xpos, double ypos);

// Cursor state shared by all calls of mouse_callback.
extern bool firstMouse;
extern float lastX;
extern float lastY;
