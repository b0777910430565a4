// Keyboard focus, mouse capture, the active window and flashing.
//
// One focus, one capture and one active window for the process (the
// platform keeps them per thread; the systems here drive their windows
// from one thread).
#include "core/State.h"

#include <algorithm>

namespace pfui {

using namespace detail;

namespace {

// Set while a click activates a window, so WM_ACTIVATE says WA_CLICKACTIVE.
thread_local bool t_clickActivation = false;

} // namespace

namespace detail {

void ForgetWindow(HWND hwnd) {
    Global& g = G();
    Lock lock(g.m);
    if (g.focus == hwnd) g.focus = nullptr;
    if (g.capture == hwnd) g.capture = nullptr;
    if (g.active == hwnd) g.active = nullptr;
}

void ActivateNext(HWND leaving) {
    HWND next = nullptr;
    {
        Global& g = G();
        Lock lock(g.m);
        if (g.active && g.active != leaving) return;
        RecordPtr rec = FindLocked(leaving);
        auto usable = [&](HWND h) {
            RecordPtr r = FindLocked(h);
            return r && h != leaving && !r->destroying && (r->style & WS_VISIBLE) && !(r->style & WS_DISABLED);
        };
        // The owner first (a dialog hands back to its owner), else the
        // newest usable top-level window.
        if (rec && rec->owner && usable(rec->owner)) next = rec->owner;
        for (auto it = g.topLevels.rbegin(); !next && it != g.topLevels.rend(); ++it)
            if (usable(*it)) next = *it;
        if (!next) {
            if (g.active == leaving) g.active = nullptr;
            if (g.focus && (g.focus == leaving || TopLevelOf(g.focus) == leaving)) g.focus = nullptr;
            return;
        }
    }
    SetActiveWindow(next);
}

void SetClickActivation(bool on) { t_clickActivation = on; }

} // namespace detail

HWND SetFocus(HWND hwnd) {
    Global& g = G();
    if (!hwnd) {
        HWND old;
        {
            Lock lock(g.m);
            old = g.focus;
            g.focus = nullptr;
        }
        if (old && IsWindow(old)) SendMessage(old, WM_KILLFOCUS, 0, 0);
        return old;
    }
    RecordPtr rec = Find(hwnd);
    if (!rec) return nullptr;
    HWND old = nullptr;
    RunOnOwner(rec, [&] {
        HWND top;
        {
            Lock lock(g.m);
            if (rec->destroying) return;
            old = g.focus;
            if (old == hwnd) return;
            top = TopLevelOf(hwnd);
        }
        if (GetActiveWindow() != top) {
            SetActiveWindow(top);
            Lock lock(g.m);
            if (g.focus == hwnd) return;
            old = g.focus;
        }
        {
            Lock lock(g.m);
            g.focus = hwnd;
        }
        if (old && IsWindow(old)) Deliver(old, WM_KILLFOCUS, reinterpret_cast<uintptr_t>(hwnd), 0);
        if (GetFocus() == hwnd) Deliver(hwnd, WM_SETFOCUS, reinterpret_cast<uintptr_t>(old), 0);
    });
    return old;
}

HWND GetFocus() {
    Global& g = G();
    Lock lock(g.m);
    return g.focus;
}

namespace {

// Hands the capture to `to` (null: nobody); the window that loses it hears
// of it. Answers the window that had it.
HWND MoveCapture(HWND to) {
    Global& g = G();
    HWND old;
    {
        Lock lock(g.m);
        old = g.capture;
        g.capture = to;
    }
    if (old && old != to) SendMessage(old, WM_CAPTURECHANGED, 0, reinterpret_cast<intptr_t>(to));
    return old;
}

} // namespace

HWND SetCapture(HWND hwnd) { return IsWindow(hwnd) ? MoveCapture(hwnd) : nullptr; }

bool ReleaseCapture() {
    MoveCapture(nullptr);
    return true;
}

HWND GetCapture() {
    Global& g = G();
    Lock lock(g.m);
    return g.capture;
}

HWND SetActiveWindow(HWND hwnd) {
    Global& g = G();
    HWND top;
    HWND old;
    {
        Lock lock(g.m);
        top = hwnd ? TopLevelOf(hwnd) : nullptr;
        if (hwnd && !top) return nullptr;
        old = g.active;
        if (old == top) return old;
        g.active = top;
    }
    const bool click = t_clickActivation;
    if (old && IsWindow(old)) {
        SendMessage(old, WM_NCACTIVATE, 0, 0);
        SendMessage(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, IsIconic(old) ? 1 : 0), reinterpret_cast<intptr_t>(top));
    }
    if (top && IsWindow(top)) {
        SendMessage(top, WM_NCACTIVATE, 1, 0);
        SendMessage(top, WM_ACTIVATE, MAKEWPARAM(click ? WA_CLICKACTIVE : WA_ACTIVE, IsIconic(top) ? 1 : 0),
                    reinterpret_cast<intptr_t>(old));
    } else {
        // Nothing active: nothing keeps the focus.
        HWND focus = GetFocus();
        if (focus) SetFocus(nullptr);
    }
    return old;
}

HWND GetActiveWindow() {
    Global& g = G();
    Lock lock(g.m);
    return g.active;
}

bool SetForegroundWindow(HWND hwnd) {
    if (!IsWindow(hwnd)) return false;
    SetActiveWindow(hwnd);
    return true;
}

HWND GetForegroundWindow() { return GetActiveWindow(); }

bool FlashWindowEx(const FLASHWINFO* info) {
    if (!info || !IsWindow(info->hwnd)) return false;
    Global& g = G();
    Lock lock(g.m);
    g.flashes.push_back(*info);
    return true;
}

} // namespace pfui
