#pragma once
// The real program's window as the end-to-end tests see it: started from
// the build directory or a tree of the test's own, photographed, waited on,
// driven through X11 and closed.

#include "GLTest.h"
#include "Process.h"
#include "TestPaths.h"
#include "XWindow.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Where the lit scene is in a picture of the demo: the pixels with some
// green, which the grey sun gives every lit surface, while the demo's bulbs
// and range spheres are pure red and blue. Rows count from the bottom.
struct Extent {
    int pixels = 0, top = -1, bottom = -1;
    double meanX = 0;
};
Extent sceneExtent(const Image& picture);

// The share of pixels whose r, g, b differ by more than 30 in sum; 1 for
// pictures of different sizes.
double difference(const Image& a, const Image& b);

// True for a picture with no pixel but black, or none at all.
bool blank(const Image& picture);

// How a program that runs as it should ends: by itself within the wait,
// with status 0 and nothing on standard output or standard error.
void expectCleanEnd(const ProcessResult& result);

// One connection to the X display for the whole test run, null without a
// display. It stays open until the process ends: an X server that loses its
// last client resets itself, and a connection made during the reset is
// refused, which would fail whichever test came next.
xwin::Display* testDisplay();

// The program, started in `workingDirectory` (the build directory unless
// named) with `args` while the pointer waits in the screen's far corner (the
// window opens at the top left), and its window once it appeared (0 if none
// did within a minute).
class RunningApp {
public:
    RunningApp(xwin::Display* display, const std::vector<std::string>& args,
               const std::string& workingDirectory = binaryPath(""));

    // Saves the window to artefacts/NAME.png and reads it back.
    Image shot(const std::string& name);
    // Photographs the window until `done` holds for a picture or `seconds`
    // pass; returns the last picture. Frames come slowly on a loaded machine
    // (a few a second at 300 lights), so tests wait on what they expect.
    Image waitFor(const std::string& name, const std::function<bool(const Image&)>& done, double seconds = 90);
    // The first picture that is not black and is the same in two shots in a
    // row: the program is drawing, and nothing moves.
    Image steadyFrame(const std::string& name, double seconds = 90);
    // Gives the window the keyboard focus, then taps each key (X keysym names).
    void tap(const std::vector<std::string>& keysyms);
    void hold(const std::string& keysym, bool down);
    // Asks the window to close, as its close button does, and waits up to
    // `seconds` for the program to end.
    ProcessResult close(double seconds);

    xwin::Display* display;
    Process process;
    xwin::Window window = 0;
};

// The program started on the test display as RunningApp starts it; null,
// with a failure that says why, when there is no display or no window came.
std::unique_ptr<RunningApp> startApp(const std::vector<std::string>& args = {},
                                     const std::string& workingDirectory = binaryPath(""));

// A test of the demo as the program starts without arguments: SetUp waits
// for its first steady picture, `lit`, saved as artefacts/LITNAME.png; the
// test may end the program itself (Escape), and TearDown otherwise closes
// it. Either way it must end cleanly.
class DemoWindowTest : public ::testing::Test {
protected:
    explicit DemoWindowTest(std::string litName) : litName(std::move(litName)) {}
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<RunningApp> app;
    Image lit;

private:
    std::string litName;
};
