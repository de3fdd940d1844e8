// Command-line front end of XWindow, for scripts:
//   xctl display                  succeed when $DISPLAY can be opened
//   xctl wait TITLE [SECONDS]     print the id of the window titled TITLE
//   xctl shot ID FILE.png         save the window's contents
//   xctl move ID X Y              move the pointer over the window
//   xctl click ID X Y             click the left button there
//   xctl resize ID WIDTH HEIGHT
//   xctl key ID KEYSYM...         focus the window, press and release each key
//   xctl hold ID KEYSYM SECONDS   focus the window, hold the key that long
//   xctl close ID                 send WM_DELETE_WINDOW

#include "XWindow.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

int usage() {
    std::fprintf(stderr, "usage: xctl display | wait TITLE [SECONDS] | shot ID FILE | move ID X Y | click ID X Y |\n"
                         "       resize ID W H | key ID KEYSYM... | hold ID KEYSYM SECONDS | close ID\n");
    return 2;
}

xwin::Window idArg(const char* text) { return static_cast<xwin::Window>(std::strtoul(text, nullptr, 0)); }

} // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (argc < 3 && command != "display")
        return usage();
    xwin::Display* display = xwin::openDisplay();
    if (display == nullptr) {
        if (command != "display")
            std::fprintf(stderr, "xctl: cannot open display\n");
        return 1;
    }
    int status = 0;
    if (command == "display") {
        status = 0;
    } else if (command == "wait") {
        const xwin::Window w = xwin::waitForWindow(display, argv[2], argc > 3 ? std::atof(argv[3]) : 10.0);
        if (w == 0)
            status = 1;
        else
            std::printf("0x%lx\n", w);
    } else if (command == "shot" && argc == 4) {
        status = xwin::screenshot(display, idArg(argv[2]), argv[3]) ? 0 : 1;
    } else if (command == "move" && argc == 5) {
        xwin::movePointer(display, idArg(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    } else if (command == "click" && argc == 5) {
        xwin::click(display, idArg(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    } else if (command == "resize" && argc == 5) {
        xwin::resize(display, idArg(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    } else if (command == "key" && argc >= 4) {
        xwin::focus(display, idArg(argv[2]));
        for (int i = 3; i < argc && status == 0; ++i)
            status = xwin::tapKey(display, argv[i]) ? 0 : 1;
    } else if (command == "hold" && argc == 5) {
        xwin::focus(display, idArg(argv[2]));
        status = xwin::key(display, argv[3], true) ? 0 : 1;
        std::this_thread::sleep_for(std::chrono::duration<double>(std::atof(argv[4])));
        xwin::key(display, argv[3], false);
    } else if (command == "close") {
        xwin::requestClose(display, idArg(argv[2]));
    } else {
        status = usage();
    }
    xwin::closeDisplay(display);
    return status;
}
