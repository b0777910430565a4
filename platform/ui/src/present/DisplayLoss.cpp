// Hearing that the X display went away. Xlib's names clash with the
// layer's, so this file sees nothing else of it.
#include "present/DisplayLoss.h"

#include <X11/Xlib.h>

namespace pfui {
namespace detail {
namespace {

void (*g_onLost)(bool serverGone) = nullptr;

int OnIoError(Display* display) {
    // Xlib ends the process when this returns; the callback ends it first,
    // with its own message. A server that still takes a new connection
    // only cut this one.
    bool gone = true;
    if (Display* again = display ? XOpenDisplay(DisplayString(display)) : nullptr) {
        gone = false;
        XCloseDisplay(again);
    }
    if (g_onLost) g_onLost(gone);
    return 0;
}

} // namespace

void OnX11DisplayLost(void (*onLost)(bool serverGone)) {
    g_onLost = onLost;
    XSetIOErrorHandler(OnIoError);
}

} // namespace detail
} // namespace pfui
