// The end-to-end tests' view of the program's window, as Screen.h describes it.

#include "Screen.h"

#include "Golden.h"
#include "TestPaths.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

// Rows are scanned in ascending order, so top keeps the first row with a match and bottom the
// last. Without a match both stay -1 and meanX stays 0.
Extent sceneExtent(const Image& p) {
    Extent e;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (p.at(x, y)[1] > 8) {
                ++e.pixels;
                e.meanX += x;
                if (e.top < 0)
                    e.top = y;
                e.bottom = y;
            }
    if (e.pixels)
        e.meanX /= e.pixels;
    return e;
}

double difference(const Image& a, const Image& b) {
    // Leaving here on empty pictures also keeps the final division from dividing by zero.
    if (a.width != b.width || a.height != b.height || a.rgba.empty())
        return 1;
    std::size_t changed = 0;
    // The comparison applies to the whole sum, so each pixel adds 0 or 1. Changes of 10, 10 and 10
    // make 30 and do not count; 31 would. Alpha is ignored.
    for (std::size_t i = 0; i < a.rgba.size(); i += 4)
        changed += std::abs(a.rgba[i] - b.rgba[i]) + std::abs(a.rgba[i + 1] - b.rgba[i + 1]) +
                       std::abs(a.rgba[i + 2] - b.rgba[i + 2]) > 30;
    return static_cast<double>(changed) / static_cast<double>(a.rgba.size() / 4);
}

bool blank(const Image& picture) {
    for (std::size_t i = 0; i < picture.rgba.size(); i += 4)
        if (picture.rgba[i] != 0 || picture.rgba[i + 1] != 0 || picture.rgba[i + 2] != 0)
            return false;
    return true;
}

void expectCleanEnd(const ProcessResult& r) {
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "") << "nothing but start-up failures and shader logs goes to standard output";
    EXPECT_EQ(r.err, "");
}

// The static is set on the first call and kept, so a failed connection is not tried again.
xwin::Display* testDisplay() {
    static xwin::Display* const display = xwin::openDisplay();
    return display;
}

namespace {
// Opened before the first test, so that tests which open and close
// connections of their own never leave the server without a client either.
const bool connectedAtStart = testDisplay() != nullptr;
} // namespace

namespace {

// Called before the process starts, so that the new window's first motion
// event, if any, comes from the test.
xwin::Display* withPointerAway(xwin::Display* display) {
    xwin::movePointerOnScreen(display, 1020, 760);
    return display;
}

} // namespace

// The members are initialised in the order the class declares them: display before process. That
// order moves the pointer away before the program starts, and the window can only be looked for
// after that.
RunningApp::RunningApp(xwin::Display* display, const std::vector<std::string>& args,
                       const std::string& workingDirectory)
    : display(withPointerAway(display)), process(DEFERRED_EXE, args, glEnvironment(), workingDirectory) {
    window = xwin::waitForWindow(display, "deferred", 60);
}

// A failed screenshot gives an empty picture, which blank() accepts as blank, so a caller waiting
// for a drawn frame keeps waiting.
Image RunningApp::shot(const std::string& name) {
    const std::string path = artefactPath(name + ".png");
    if (!xwin::screenshot(display, window, path))
        return Image{};
    return loadPng(path);
}

// At least one picture is taken, even with no time allowed. The last one comes back whether or not
// `done` held, so callers must check it themselves. Each round overwrites the same file.
Image RunningApp::waitFor(const std::string& name, const std::function<bool(const Image&)>& done, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        const Image picture = shot(name);
        // A program that has ended will draw nothing new, so waiting out the deadline would be
        // pointless.
        if (done(picture) || std::chrono::steady_clock::now() > deadline || !process.running())
            return picture;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

Image RunningApp::steadyFrame(const std::string& name, double seconds) {
    Image previous;
    return waitFor(
        name,
        [&](const Image& picture) {
            // `previous` starts empty, so the first drawn picture can't match and two shots are
            // needed. Without the blank test, two black or two failed shots in a row would pass as
            // steady.
            const bool steady = !blank(picture) && picture.rgba == previous.rgba;
            previous = picture;
            return steady;
        },
        seconds);
}

void RunningApp::tap(const std::vector<std::string>& keysyms) {
    xwin::focus(display, window);
    for (const std::string& keysym : keysyms)
        EXPECT_TRUE(xwin::tapKey(display, keysym)) << keysym;
}

// Sends one half of a key press: the key stays down until a second call with `down` false.
void RunningApp::hold(const std::string& keysym, bool down) {
    xwin::focus(display, window);
    EXPECT_TRUE(xwin::key(display, keysym, down)) << keysym;
}

// The window is asked first, so a program that obeys ends with its own status; wait() kills one
// that is still running when the time is up.
ProcessResult RunningApp::close(double seconds) {
    xwin::requestClose(display, window);
    return process.wait(seconds);
}

std::unique_ptr<RunningApp> startApp(const std::vector<std::string>& args, const std::string& workingDirectory) {
    xwin::Display* const display = testDisplay();
    if (display == nullptr) {
        ADD_FAILURE() << "needs an X display (run under xvfb-run)";
        return nullptr;
    }
    auto app = std::make_unique<RunningApp>(display, args, workingDirectory);
    if (app->window == 0) {
        ADD_FAILURE() << "no window appeared";
        return nullptr;
    }
    return app;
}

void DemoWindowTest::SetUp() {
    app = startApp();
    // Stops before a null app is used. GoogleTest still runs TearDown after a failed SetUp, which
    // is why that checks app again.
    ASSERT_TRUE(app);
    lit = app->steadyFrame(litName);
    ASSERT_FALSE(blank(lit));
}

void DemoWindowTest::TearDown() {
    // Only a program still running is closed and checked here.
    if (app && app->process.running())
        expectCleanEnd(app->close(60));
}
