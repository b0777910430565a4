// Hearing that the X display went away, and asking it whether a window
// manager runs and how deep its pixels are. Xlib's names clash with the
// layer's, so this file sees nothing else of it.
#include "present/DisplayLoss.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xproto.h>

#include <vector>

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

XErrorHandler g_previousError = nullptr;

// The desktop library wakes its waiting event loop with a message sent,
// over a connection of its own, to one of its windows; the loop may close
// that window meanwhile, and the server then refuses the message. Xlib's
// own handler would end the process for it; the wake-up is simply not
// needed any more.
int OnError(Display* display, XErrorEvent* error) {
    if (error && error->request_code == X_SendEvent && error->error_code == BadWindow) return 0;
    return g_previousError ? g_previousError(display, error) : 0;
}

// What a client asks of the window manager about one of its windows
// (EWMH): a message to the root window, which the manager listens on.
void AskWindowManager(Display* display, Window window, Atom message, const long (&data)[5]) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = window;
    ev.xclient.message_type = message;
    ev.xclient.format = 32;
    for (int i = 0; i < 5; ++i) ev.xclient.data.l[i] = data[i];
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
}

// The source of a request: a normal application.
constexpr long kApplication = 1;

} // namespace

bool X11WindowManagerRuns(void* x11) {
    auto* display = static_cast<Display*>(x11);
    if (!display) return false;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, AnyPropertyType,
                                          &type, &format, &items, &after, &data) == Success &&
                       data && items == 1;
    if (data) XFree(data);
    return found;
}

int X11Depth(void* x11) {
    auto* display = static_cast<Display*>(x11);
    return display ? DefaultDepth(display, DefaultScreen(display)) : 0;
}

bool X11Pointer(void* x11, int32_t* x, int32_t* y, bool* leftDown) {
    auto* display = static_cast<Display*>(x11);
    if (!display) return false;
    Window root = None, child = None;
    int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &windowX, &windowY, &mask))
        return false;
    *x = rootX;
    *y = rootY;
    *leftDown = (mask & Button1Mask) != 0;
    return true;
}

void X11CancelMoveResize(void* x11, unsigned long window) {
    auto* display = static_cast<Display*>(x11);
    const Atom moveResize = display ? XInternAtom(display, "_NET_WM_MOVERESIZE", True) : None;
    if (moveResize == None) return;
    constexpr long kCancel = 11;        // _NET_WM_MOVERESIZE_CANCEL
    AskWindowManager(display, window, moveResize, {0, 0, kCancel, Button1, kApplication});
    XFlush(display);
}

void X11SetMaximized(void* x11, unsigned long window, bool maximized) {
    auto* display = static_cast<Display*>(x11);
    if (!display || !window) return;
    const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    const Atom both[2] = {XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False),
                          XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False)};
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) && attributes.map_state != IsUnmapped) {
        constexpr long kRemove = 0, kAdd = 1;
        AskWindowManager(display, window, state,
                         {maximized ? kAdd : kRemove, long(both[0]), long(both[1]), kApplication, 0});
    } else {
        // Unmapped, the window is the client's to describe.
        std::vector<Atom> atoms;
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, window, state, 0, 64, False, XA_ATOM, &type, &format, &items, &after, &data) ==
                Success &&
            data && format == 32) {
            const auto* held = reinterpret_cast<const Atom*>(data);
            for (unsigned long i = 0; i < items; ++i)
                if (held[i] != both[0] && held[i] != both[1]) atoms.push_back(held[i]);
        }
        if (data) XFree(data);
        if (maximized) atoms.insert(atoms.end(), both, both + 2);
        XChangeProperty(display, window, state, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(atoms.data()), int(atoms.size()));
    }
    XFlush(display);
}

bool X11PointerTakenFrom(const void* event, unsigned long window) {
    const auto* ev = static_cast<const XEvent*>(event);
    return ev && ev->type == LeaveNotify && ev->xcrossing.window == window &&
           ev->xcrossing.mode == NotifyGrab;
}

void IgnoreRefusedWakeUps() {
    const XErrorHandler previous = XSetErrorHandler(OnError);
    if (previous != OnError) g_previousError = previous;
}

void OnX11DisplayLost(void (*onLost)(bool serverGone)) {
    g_onLost = onLost;
    XSetIOErrorHandler(OnIoError);
}

} // namespace detail
} // namespace pfui
