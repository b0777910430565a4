#pragma once

#include <cstdint>

namespace pfui {
namespace detail {

// Calls `onLost` (which must not return) when the connection to the X
// display breaks: `serverGone` when the server takes no new connection
// either, false when only this connection was cut.
void OnX11DisplayLost(void (*onLost)(bool serverGone));

// A message sent to a window that has gone meanwhile no longer ends the
// process; every other refusal goes to the handler there was. Installed
// before the desktop library starts: the library keeps the handler it
// found and puts it back when it ends, before it closes the connection a
// refused wake-up comes back on.
void IgnoreRefusedWakeUps();

// Whether a window manager runs on the X display (an Xlib Display*): it
// announces itself on the root window (_NET_SUPPORTING_WM_CHECK).
bool X11WindowManagerRuns(void* display);

// The bits a pixel of the X display's default screen (an Xlib Display*);
// 0 without a display.
int X11Depth(void* display);

// Where the pointer is on the X display's screen (an Xlib Display*) and
// whether its first button is down; false when the server does not say.
bool X11Pointer(void* display, int32_t* x, int32_t* y, bool* leftDown);

// Takes back a move or size handed to the window manager for the X window
// (_NET_WM_MOVERESIZE_CANCEL), as a client must once the button is up
// before the manager took the pointer.
void X11CancelMoveResize(void* display, unsigned long window);

// Tells the window manager that the X window is maximised or no longer is
// (_NET_WM_STATE_MAXIMIZED_VERT and _HORZ): asked of the manager while the
// window is mapped, written into its property while it is not.
void X11SetMaximized(void* display, unsigned long window, bool maximized);

// Whether the X event (an XEvent*) tells that another client (the window
// manager) took the pointer from the X window.
bool X11PointerTakenFrom(const void* event, unsigned long window);

} // namespace detail
} // namespace pfui
