#pragma once
// What the benchmark binaries share: a hidden window with a GL 4.6 core
// context, the driver's own description of itself, and the machine's.

#include <string>

struct GLFWwindow;

// Opens a hidden 800 x 600 window with a 4.6 core context, makes it current
// and enables depth testing, as the program does. Exits the process with a
// message when there is no display or no such context.
GLFWwindow* openHiddenContext();

// GL_RENDERER and GL_VERSION of the current context.
std::string glRendererString();
std::string glVersionString();

// The first "model name" of /proc/cpuinfo, and the number of online cores.
std::string cpuModel();
int coreCount();

// The peak resident set of this process image so far, in KiB.
long peakRssKiB();

// Records the machine and the driver in the benchmark's JSON context, so the
// report names where its figures came from.
void addMachineContext();
