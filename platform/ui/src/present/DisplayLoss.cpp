// Hearing that the X display went away. Xlib's names clash with the
// layer's, so this file sees nothing else of it.
#include "present/DisplayLoss.h"

#include <X11/Xlib.h>

namespace pfui {
namespace detail {
namespace {

void (*g_onLost)() = nullptr;

int OnIoError(Display*) {
    // Xlib ends the process when this returns; the callback ends it first,
    // with its own message.
    if (g_onLost) g_onLost();
    return 0;
}

} // namespace

void OnX11DisplayLost(void (*onLost)()) {
    g_onLost = onLost;
    XSetIOErrorHandler(OnIoError);
}

} // namespace detail
} // namespace pfui
