#pragma once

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

} // namespace detail
} // namespace pfui
