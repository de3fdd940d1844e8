#pragma once
// Small X11 helpers for driving the program's window from outside, as a user
// would: find it, photograph it, move the pointer over it, resize it and
// close it with a real WM_DELETE_WINDOW request, press keys on it. No window
// manager needed.

#include <string>

// Xlib's own display type, declared here so that users of these helpers do
// not inherit Xlib's macros (None, Bool, Status...).
struct _XDisplay;

namespace xwin {

using Display = ::_XDisplay;
using Window = unsigned long;

// The display named by $DISPLAY; null when there is none.
Display* openDisplay();
void closeDisplay(Display* display);

// Searches the window tree for a window titled `title`, polling until
// `timeoutSeconds` pass; 0 when none appeared.
Window waitForWindow(Display* display, const std::string& title, double timeoutSeconds);

// Saves the window's current contents as a PNG; false when it cannot be read
// or is not shown yet.
bool screenshot(Display* display, Window window, const std::string& pngPath);

// Moves the pointer to (x, y) in the window's coordinates through XTest, so
// the window receives real motion events.
void movePointer(Display* display, Window window, int x, int y);
// The same in screen coordinates, e.g. to keep the pointer off a window
// that is about to appear.
void movePointerOnScreen(Display* display, int x, int y);

// Presses (down) or releases the left mouse button through XTest, where
// the pointer is.
void leftButton(Display* display, bool down);
// Moves the pointer to (x, y) in the window's coordinates and clicks the
// left button there.
void click(Display* display, Window window, int x, int y);

void resize(Display* display, Window window, unsigned int width, unsigned int height);

// Gives the window the keyboard focus. Without a window manager nobody else
// does, and the focus follows the pointer.
void focus(Display* display, Window window);
// Presses (down) or releases a key through XTest, as the keyboard would, to
// the window with the focus. `keysym` is an X keysym name: "w", "2", "Tab",
// "Escape", "Shift_L". False when the keyboard has no such key.
bool key(Display* display, const std::string& keysym, bool down);
// Presses and releases it.
bool tapKey(Display* display, const std::string& keysym);

// Sends the WM_DELETE_WINDOW client message a window manager's close button sends.
void requestClose(Display* display, Window window);

} // namespace xwin
