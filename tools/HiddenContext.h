#pragma once
// A hidden 800 x 600 window whose GL 4.6 core context is current, for the
// test and benchmark binaries.

struct GLFWwindow;

// Initialises GLFW (registering glfwTerminate with atexit, so that statics
// holding GL objects built later are destroyed first), opens the window,
// makes its context current and enables depth testing, as the program does;
// a debug context (GLFW_OPENGL_DEBUG_CONTEXT) when `debugContext` is set.
// Without a display or a 4.6 context it says why on standard error and
// exits with `failureStatus`.
GLFWwindow* openHiddenContext(const char* title, int failureStatus, bool debugContext = false);
