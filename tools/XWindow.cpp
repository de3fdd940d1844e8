// The Xlib and XTest calls behind the window helpers of XWindow.h.

#include "XWindow.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <stb/stb_image_write.h>

#include <chrono>
#include <thread>
#include <vector>

namespace xwin {
namespace {

// Compares the whole title, case included. Xlib allocates the name, so it is freed here once
// compared; a window without a name never matches.
bool hasTitle(Display* display, Window window, const std::string& title) {
    char* name = nullptr;
    bool match = false;
    if (XFetchName(display, window, &name) && name != nullptr) {
        match = title == name;
        XFree(name);
    }
    return match;
}

// Searches depth first, the window itself before its children, and stops at the first match. Zero
// is no valid window id, so it stands for "not found" throughout the recursion.
Window findIn(Display* display, Window parent, const std::string& title) {
    if (hasTitle(display, parent, title))
        return parent;
    Window root = 0, up = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && found == 0; ++i)
        found = findIn(display, children[i], title);
    // The child list belongs to the caller of XQueryTree and comes back null when there are no
    // children.
    if (children != nullptr)
        XFree(children);
    return found;
}

// Where a mask-selected colour channel of a pixel sits.
int shiftOf(unsigned long mask) {
    int shift = 0;
    // Counts the zero bits below the mask: 0xff0000 gives 16. An empty mask has no set bit to stop
    // at, so without the first test the loop would never end.
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

} // namespace

Display* openDisplay() { return XOpenDisplay(nullptr); }

void closeDisplay(Display* display) { XCloseDisplay(display); }

Window waitForWindow(Display* display, const std::string& title, double timeoutSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    // The search comes before the deadline check, so even a timeout of zero looks once.
    for (;;) {
        Window w = findIn(display, DefaultRootWindow(display), title);
        if (w != 0)
            return w;
        if (std::chrono::steady_clock::now() > deadline)
            return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

bool screenshot(Display* display, Window window, const std::string& pngPath) {
    XWindowAttributes attributes;
    // XGetImage of a window not yet mapped is a BadMatch, which Xlib's
    // default handler turns into exit().
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return false;
    XImage* image = XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return false;
    // The shifts come from the image's own masks, so red-first and blue-first displays both end up
    // as RGB.
    const int rs = shiftOf(image->red_mask), gs = shiftOf(image->green_mask), bs = shiftOf(image->blue_mask);
    std::vector<unsigned char> rgb(static_cast<std::size_t>(image->width) * image->height * 3);
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            unsigned char* out = &rgb[(static_cast<std::size_t>(y) * image->width + x) * 3];
            // Masking, then shifting, isolates a channel: with a red mask of 0xff0000, pixel
            // 0x336699 gives 0x330000, then 0x33.
            out[0] = static_cast<unsigned char>((p & image->red_mask) >> rs);
            out[1] = static_cast<unsigned char>((p & image->green_mask) >> gs);
            out[2] = static_cast<unsigned char>((p & image->blue_mask) >> bs);
        }
    const bool ok = stbi_write_png(pngPath.c_str(), image->width, image->height, 3, rgb.data(), image->width * 3);
    // Frees the pixel data along with the structure, so it waits until the writer has read the
    // image's size.
    XDestroyImage(image);
    return ok;
}

void movePointer(Display* display, Window window, int x, int y) {
    int rootX = 0, rootY = 0;
    Window child = 0;
    // XTest takes screen coordinates, so the window's are translated through the root window
    // first.
    XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
    // The last argument of the XTest calls is a delay in milliseconds; CurrentTime is zero, so the
    // event is sent without waiting. The flush pushes it out of Xlib's buffer, where it could
    // otherwise sit until a later call.
    XTestFakeMotionEvent(display, DefaultScreen(display), rootX, rootY, CurrentTime);
    XFlush(display);
}

void movePointerOnScreen(Display* display, int x, int y) {
    XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
    XFlush(display);
}

void leftButton(Display* display, bool down) {
    XTestFakeButtonEvent(display, Button1, down ? True : False, CurrentTime);
    XFlush(display);
}

// The move must come first, since a button event lands wherever the pointer is.
void click(Display* display, Window window, int x, int y) {
    movePointer(display, window, x, y);
    leftButton(display, true);
    leftButton(display, false);
}

// Returns once the request is sent, not once the window has its new size.
void resize(Display* display, Window window, unsigned int width, unsigned int height) {
    XResizeWindow(display, window, width, height);
    XFlush(display);
}

void focus(Display* display, Window window) {
    // The X server refuses focus to a window that is not viewable, so wait until it is shown. If
    // it is later hidden, the focus goes back to following the pointer.
    XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
    XFlush(display);
}

bool key(Display* display, const std::string& keysym, bool down) {
    const KeySym symbol = XStringToKeysym(keysym.c_str());
    // A key code names a physical key, not a character: "W" and "w" press the same key, and Shift
    // has to be held separately. Zero is never a real key code.
    const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
    if (code == 0)
        return false;
    XTestFakeKeyEvent(display, code, down ? True : False, CurrentTime);
    XFlush(display);
    return true;
}

bool tapKey(Display* display, const std::string& keysym) {
    // An unknown key fails at the press, and the release is then not attempted.
    return key(display, keysym, true) && key(display, keysym, false);
}

void requestClose(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    // Format 32 means the data is read as the long array, which holds the protocol's atom and then
    // a timestamp.
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the message goes to the client that created the window, which
    // decides itself whether to close.
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

} // namespace xwin
