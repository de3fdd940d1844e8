#pragma once
// What the benchmark binaries share: a hidden window with a GL 4.6 core
// context, the driver's own description of itself and the machine's, and
// the run of their registered benchmarks.

#include <string>

struct GLFWwindow;

// openHiddenContext (exit status 2 on failure) without vertical sync, so
// that frame times are not paced by the swap interval.
GLFWwindow* openBenchContext();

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
// Records LP_NUM_THREADS ("all" when unset) as the context's
// rasteriser_threads.
void addRasteriserThreadsContext();

// Runs the registered benchmarks under the command line's benchmark flags;
// returns main's exit status, 1 for a flag the library does not know.
int runBenchmarks(int& argc, char** argv);
