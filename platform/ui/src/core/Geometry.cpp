// Window state and geometry: texts, styles, showing, enabling, moving,
// sizing, placement and finding the window under a point.
#include "core/Desktop.h"
#include "core/State.h"

#include <algorithm>

namespace pfui {

using namespace detail;

namespace {

// Recomputes the client area after a size or style change (lock held).
void UpdateClient(WindowRecord& rec) {
    // The client rectangle is kept relative to the window's own top left corner, not the screen.
    // The max keeps it from turning inside out when the frame is larger than the window: with
    // insets of 8 on both sides and a width of 10, right becomes max(8, 2) = 8 and the client
    // width is 0.
    RECT in = FrameInsets(rec.style, rec.exStyle);
    rec.client = RECT{in.left, in.top, std::max(in.left, Width(rec.rect) - in.right),
                      std::max(in.top, Height(rec.rect) - in.bottom)};
    // The surface spans the whole window, frame included, so it follows the window rectangle and
    // not the client area.
    if (rec.surface)
        rec.surface->resize(Width(rec.rect), Height(rec.rect), ToPixel(G().colours[COLOR_BTNFACE]));
}

// Answers whether the window of `rec` lets the point through to what lies
// below (a static without SS_NOTIFY, a group box).
bool Transparent(HWND h, POINT screen) {
    // Asks the window's own procedure, so foreign code runs here. ChildAt lets its lock scope end
    // before it calls this.
    intptr_t hit = SendMessage(h, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
    return hit == HTTRANSPARENT;
}

// Descends to the deepest window under the point. The children are tried from the front of the
// list, which is the top of the Z order, and a window none of whose children takes the point
// answers with itself.
HWND ChildAt(HWND parent, POINT screen) {
    std::vector<HWND> children;
    {
        Lock lock(G().m);
        RecordPtr rec = FindLocked(parent);
        if (!rec) return nullptr;
        RECT client = rec->client;
        RECT w = WindowRectOnScreen(*rec);
        // Moves the client rectangle to screen coordinates: a window at (100, 50) whose client
        // area starts at (4, 24) gets one starting at (104, 74).
        OffsetRect(&client, w.left, w.top);
        // A point on the frame belongs to this window itself, so its children are not asked.
        if (!PtInRect(client, screen)) return parent;
        // A copy, because the hit tests below run without the lock and a handler may change the
        // list meanwhile.
        children = rec->children;
    }
    for (HWND c : children) {
        bool hit = false, enabled = false;
        {
            Lock lock(G().m);
            RecordPtr r = FindLocked(c);
            // Looked up afresh for each handle, since a child in the copy may have been destroyed
            // by an earlier hit test.
            if (!r || !(r->style & WS_VISIBLE)) continue;
            hit = PtInRect(WindowRectOnScreen(*r), screen);
            enabled = !(r->style & WS_DISABLED);
        }
        if (!hit) continue;
        // A disabled child still covers what lies below it: the point goes to the parent, not to a
        // sibling underneath.
        if (!enabled) return parent;
        // A transparent child is passed over, so the next sibling down can take the point.
        if (Transparent(c, screen)) continue;
        return ChildAt(c, screen);
    }
    return parent;
}

} // namespace

bool SetWindowText(HWND hwnd, const std::string& text) {
    if (!IsWindow(hwnd)) return false;
    // The window procedure gets a pointer into the caller's string, so a handler that keeps the
    // text must copy it before it returns. A zero answer from the handler is reported as failure.
    return SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<intptr_t>(text.c_str())) != 0;
}

std::string GetWindowText(HWND hwnd) {
    if (!IsWindow(hwnd)) return "";
    intptr_t length = SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0);
    if (length <= 0) return "";
    // One byte more than the length, for the terminating null that WM_GETTEXT writes.
    std::string buffer(size_t(length) + 1, '\0');
    intptr_t got = SendMessage(hwnd, WM_GETTEXT, buffer.size(), reinterpret_cast<intptr_t>(&buffer[0]));
    // Two separate messages gave the length and the text, so they may disagree. The result is held
    // between 0 and the length: with a length of 5, an answer of 9 gives 5 characters and an
    // answer of -1 gives none.
    buffer.resize(size_t(std::max<intptr_t>(0, std::min<intptr_t>(got, length))));
    return buffer;
}

int GetWindowTextLength(HWND hwnd) { return int(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0)); }

intptr_t GetWindowLongPtr(HWND hwnd, int index) {
    Lock lock(G().m);
    RecordPtr rec = FindLocked(hwnd);
    if (!rec) return 0;
    switch (index) {
    case GWL_STYLE: return intptr_t(rec->style);
    case GWL_EXSTYLE: return intptr_t(rec->exStyle);
    case GWLP_ID: return rec->id;
    case GWLP_USERDATA: return rec->userData;
    // One index serves both relations: a child answers its parent, a window without a parent
    // answers its owner, or 0 if it has none.
    case GWLP_HWNDPARENT: return reinterpret_cast<intptr_t>(rec->parent ? rec->parent : rec->owner);
    case DWLP_MSGRESULT: return rec->msgResult;
    default: return 0;
    }
}

// Answers the value before the change. A 0 is ambiguous: it can be the old value, an unknown
// window or an index that cannot be set. The fields change under the lock; messages and repainting
// follow once it is released.
intptr_t SetWindowLongPtr(HWND hwnd, int index, intptr_t value) {
    RecordPtr rec = Find(hwnd);
    if (!rec) return 0;
    intptr_t old = 0;
    bool styleChanged = false, visibilityChanged = false;
    {
        Lock lock(G().m);
        switch (index) {
        case GWL_STYLE:
            old = intptr_t(rec->style);
            // The exclusive or leaves the bits that differ, so this is true only if the new style
            // turns visibility on or off.
            visibilityChanged = ((rec->style ^ uint32_t(value)) & WS_VISIBLE) != 0;
            rec->style = uint32_t(value);
            // Windows without a parent keep this bit whatever the caller passes, so reading the
            // style back can give more than was written.
            if (!rec->parent) rec->style |= WS_CLIPSIBLINGS;
            UpdateClient(*rec);
            styleChanged = true;
            break;
        case GWL_EXSTYLE:
            old = intptr_t(rec->exStyle);
            rec->exStyle = uint32_t(value);
            UpdateClient(*rec);
            styleChanged = true;
            break;
        case GWLP_ID: old = rec->id; rec->id = value; break;
        case GWLP_USERDATA: old = rec->userData; rec->userData = value; break;
        case DWLP_MSGRESULT: old = rec->msgResult; rec->msgResult = value; break;
        // GWLP_HWNDPARENT ends here too: it can be read through GetWindowLongPtr but not changed
        // through this call.
        default: return 0;
        }
        if (styleChanged) rec->ncPending = true;
    }
    if (styleChanged) {
        // Carries just the index that changed. A handler that needs the new style reads it from
        // the window, where it is already stored.
        SendMessage(hwnd, WM_STYLECHANGED, uintptr_t(index), 0);
        if (visibilityChanged) InvalidateParentArea(hwnd);
        InvalidateInternal(hwnd, nullptr, true, true);
    }
    return old;
}

// A window counts as visible only if its parents up the chain are visible too. The walk follows
// parents and not owners, so hiding an owner does not change the answer for a dialog it owns.
bool IsWindowVisible(HWND hwnd) {
    Lock lock(G().m);
    RecordPtr rec = FindLocked(hwnd);
    if (!rec) return false;
    // Redraw switched off does not make a window invisible to callers.
    for (RecordPtr r = rec; r; r = r->parent ? FindLocked(r->parent) : nullptr)
        if (!(r->style & WS_VISIBLE)) return false;
    return true;
}

bool IsWindowEnabled(HWND hwnd) {
    Lock lock(G().m);
    RecordPtr rec = FindLocked(hwnd);
    // Looks at the window's own bit alone; a child of a disabled parent still answers true.
    return rec && !(rec->style & WS_DISABLED);
}

bool IsZoomed(HWND hwnd) {
    Lock lock(G().m);
    RecordPtr rec = FindLocked(hwnd);
    // Judged by the show state, which ShowWindow keeps, and not by the WS_MAXIMIZE bit. Setting
    // that bit through SetWindowLongPtr does not make a window zoomed.
    return rec && rec->showState == SW_SHOWMAXIMIZED;
}

bool IsIconic(HWND hwnd) {
    Lock lock(G().m);
    RecordPtr rec = FindLocked(hwnd);
    return rec && rec->showState == SW_SHOWMINIMIZED;
}

// Answers whether the window was disabled before, not whether the call succeeded.
bool EnableWindow(HWND hwnd, bool enable) {
    RecordPtr rec = Find(hwnd);
    if (!rec) return false;
    bool wasDisabled = false;
    RunOnOwner(rec, [&] {
        bool changed;
        {
            Lock lock(G().m);
            wasDisabled = (rec->style & WS_DISABLED) != 0;
            // The two flags have opposite senses, so equal means a change: a disabled window
            // (true) being enabled (true), or an enabled one (false) being disabled (false).
            changed = wasDisabled == enable;
            if (enable) rec->style &= ~WS_DISABLED;
            else rec->style |= WS_DISABLED;
        }
        if (!changed) return;
        if (!enable) {
            // A disabled window must not go on receiving input, so capture and focus are taken
            // away before WM_ENABLE tells it. Focus is also taken from a descendant.
            if (GetCapture() == hwnd) ReleaseCapture();
            HWND focus = GetFocus();
            if (focus && (focus == hwnd || IsChild(hwnd, focus))) SetFocus(nullptr);
        }
        Deliver(hwnd, WM_ENABLE, enable ? 1 : 0, 0);
        InvalidateInternal(hwnd, nullptr, true, true);
        Lock lock(G().m);
        rec->ncPending = true;
    });
    return wasDisabled;
}

bool GetWindowRect(HWND hwnd, RECT* rect) {
    if (!rect) return false;
    Lock lock(G().m);
    RecordPtr rec = FindLocked(hwnd);
    if (!rec) return false;
    *rect = WindowRectOnScreen(*rec);
    return true;
}

// The rectangle starts at (0, 0), so right and bottom are the client area's width and height.
// GetWindowRect answers in screen coordinates instead.
bool GetClientRect(HWND hwnd, RECT* rect) {
    if (!rect) return false;
    Lock lock(G().m);
    RecordPtr rec = FindLocked(hwnd);
    if (!rec) return false;
    *rect = RECT{0, 0, Width(rec->client), Height(rec->client)};
    return true;
}

bool ClientToScreen(HWND hwnd, POINT* pt) {
    if (!pt) return false;
    Lock lock(G().m);
    RecordPtr rec = FindLocked(hwnd);
    if (!rec) return false;
    POINT o = ClientOriginOnScreen(*rec);
    pt->x += o.x;
    pt->y += o.y;
    return true;
}

bool ScreenToClient(HWND hwnd, POINT* pt) {
    if (!pt) return false;
    Lock lock(G().m);
    RecordPtr rec = FindLocked(hwnd);
    if (!rec) return false;
    POINT o = ClientOriginOnScreen(*rec);
    pt->x -= o.x;
    pt->y -= o.y;
    return true;
}

void MapWindowPoints(HWND from, HWND to, POINT* points, int count) {
    if (!points) return;
    // Zero origins stand for the screen. ClientToScreen leaves its point untouched when it fails,
    // so an unknown window is treated like a null one.
    POINT a{0, 0}, b{0, 0};
    if (from) ClientToScreen(from, &a);
    if (to) ClientToScreen(to, &b);
    for (int i = 0; i < count; ++i) {
        // With client origins at (104, 74) and (50, 20), the point (10, 10) becomes (64, 64).
        points[i].x += a.x - b.x;
        points[i].y += a.y - b.y;
    }
}

void MapWindowRect(HWND from, HWND to, RECT* rect) {
    // Treats the rectangle as two points, its top left and bottom right corners, which relies on
    // the four fields lying in that order.
    if (rect) MapWindowPoints(from, to, reinterpret_cast<POINT*>(rect), 2);
}

bool SetWindowPos(HWND hwnd, HWND insertAfter, int32_t x, int32_t y, int32_t cx, int32_t cy, uint32_t flags) {
    RecordPtr rec = Find(hwnd);
    if (!rec) return false;
    RunOnOwner(rec, [&] {
        RECT oldRect, newRect;
        bool moved, sized, wasVisible, show = false, hide = false;
        {
            Lock lock(G().m);
            oldRect = rec->rect;
            newRect = oldRect;
            // Shifts all four edges, so the size survives a plain move: (10, 10, 110, 60) moved to
            // (30, 20) becomes (30, 20, 130, 70). A new size below is measured from the moved
            // corner.
            if (!(flags & SWP_NOMOVE)) OffsetRect(&newRect, x - oldRect.left, y - oldRect.top);
            if (!(flags & SWP_NOSIZE)) {
                newRect.right = newRect.left + std::max(cx, 0);
                newRect.bottom = newRect.top + std::max(cy, 0);
            }
            moved = newRect.left != oldRect.left || newRect.top != oldRect.top;
            sized = Width(newRect) != Width(oldRect) || Height(newRect) != Height(oldRect);
            wasVisible = (rec->style & WS_VISIBLE) != 0;
            rec->rect = newRect;
            // Left alone while maximised or minimised, so the rectangle to restore is not
            // overwritten. ShowWindow depends on this: it sets the show state before it calls
            // here.
            if (rec->showState == SW_SHOWNORMAL) rec->normalRect = newRect;
            UpdateClient(*rec);
            if (sized || (flags & SWP_FRAMECHANGED)) rec->ncPending = true;
            // Merely noted here; ShowWindow does the work after the lock scope and needs to find
            // the visibility bit still unchanged.
            if ((flags & SWP_SHOWWINDOW) && !wasVisible) show = true;
            if ((flags & SWP_HIDEWINDOW) && wasVisible) hide = true;
            if (!(flags & SWP_NOZORDER) && rec->parent) {
                RecordPtr p = FindLocked(rec->parent);
                if (p) {
                    auto& list = p->children;
                    // Taken out before it is put back, so the handle cannot stand in the list
                    // twice. The front of the list is the top.
                    list.erase(std::remove(list.begin(), list.end(), hwnd), list.end());
                    if (insertAfter == HWND_BOTTOM()) list.push_back(hwnd);
                    else if (!insertAfter) list.insert(list.begin(), hwnd);
                    else {
                        // Directly after a sibling means directly below it: in A, B, C, placing C
                        // after A gives A, C, B. If the sibling is not in the list, the window
                        // goes to the bottom.
                        auto at = std::find(list.begin(), list.end(), insertAfter);
                        list.insert(at == list.end() ? list.end() : at + 1, hwnd);
                    }
                }
            }
        }
        if (rec->parent && wasVisible && (moved || sized || hide) && !(flags & SWP_NOREDRAW)) {
            // The old place shows the parent again.
            Lock lock(G().m);
            RecordPtr p = FindLocked(rec->parent);
            if (p) {
                lock.unlock();
                InvalidateInternal(rec->parent, &oldRect, true, true);
            }
        }
        if (show) ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
        if (hide) ShowWindow(hwnd, SW_HIDE);
        if ((moved || sized) && !(flags & SWP_NOREDRAW)) {
            if (rec->parent) InvalidateParentArea(hwnd);
            else if (sized) InvalidateInternal(hwnd, nullptr, true, true);
        }
        if (moved) {
            Lock lock(G().m);
            // WM_MOVE reports the client corner, not the window corner. For a child it is in the
            // parent's coordinates: a left edge of 20 with a client area starting at 2 gives 22.
            POINT o = rec->parent ? POINT{rec->rect.left + rec->client.left, rec->rect.top + rec->client.top}
                                  : ClientOriginOnScreen(*rec);
            lock.unlock();
            Deliver(hwnd, WM_MOVE, 0, MAKELPARAM(o.x, o.y));
        }
        // Checked again because a handler called above, such as the one for WM_MOVE, may have
        // destroyed the window.
        if (sized && IsWindow(hwnd)) {
            int kind;
            RECT c;
            {
                Lock lock(G().m);
                kind = rec->showState == SW_SHOWMAXIMIZED ? SIZE_MAXIMIZED
                       : rec->showState == SW_SHOWMINIMIZED ? SIZE_MINIMIZED
                                                             : SIZE_RESTORED;
                c = rec->client;
            }
            Deliver(hwnd, WM_SIZE, uintptr_t(kind), MAKELPARAM(Width(c), Height(c)));
        }
    });
    return true;
}

bool MoveWindow(HWND hwnd, int32_t x, int32_t y, int32_t cx, int32_t cy, bool repaint) {
    return SetWindowPos(hwnd, nullptr, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : uint32_t(SWP_NOREDRAW)));
}

// Answers whether the window was visible before. State and style change first under the lock, then
// messages, resizing, repainting and activation follow, so handlers already see the new state.
bool ShowWindow(HWND hwnd, int command) {
    RecordPtr rec = Find(hwnd);
    if (!rec) return false;
    bool wasVisible = false;
    RunOnOwner(rec, [&] {
        bool child, activate = false, firstShow = false;
        int oldState;
        RECT target{};
        bool resize = false;
        {
            Lock lock(G().m);
            wasVisible = (rec->style & WS_VISIBLE) != 0;
            child = rec->parent != nullptr;
            oldState = rec->showState;
            Global& g = G();
            switch (command) {
            case SW_HIDE: break;
            case SW_MAXIMIZE:
                if (rec->showState != SW_SHOWMAXIMIZED) {
                    // Saved only when leaving the normal state. Going from minimised to maximised
                    // keeps the rectangle saved earlier.
                    if (rec->showState == SW_SHOWNORMAL) rec->normalRect = rec->rect;
                    if (child) {
                        RecordPtr p = FindLocked(rec->parent);
                        // A maximised child fills its parent's client area, in the parent's
                        // coordinates.
                        target = p ? RECT{0, 0, Width(p->client), Height(p->client)} : rec->rect;
                    } else if (!ScreenOfOnDesktop(rec->rect, &target)) {
                        // Without a desktop, or when it knows no screen, the configured screen
                        // size is used.
                        target = RECT{0, 0, g.metrics[SM_CXSCREEN], g.metrics[SM_CYSCREEN]};
                    }
                    resize = true;
                    rec->showState = SW_SHOWMAXIMIZED;
                    rec->style = (rec->style | WS_MAXIMIZE) & ~WS_MINIMIZE;
                }
                activate = true;
                break;
            case SW_MINIMIZE:
            case SW_SHOWMINIMIZED:
            case SW_SHOWMINNOACTIVE:
                // Minimising leaves the window rectangle as it is; code that looks for windows on
                // the screen has to check the show state.
                if (rec->showState == SW_SHOWNORMAL) rec->normalRect = rec->rect;
                rec->showState = SW_SHOWMINIMIZED;
                rec->style = (rec->style | WS_MINIMIZE) & ~WS_MAXIMIZE;
                break;
            case SW_SHOWNORMAL:
            case SW_RESTORE:
            case SW_SHOWDEFAULT:
                if (rec->showState != SW_SHOWNORMAL) {
                    target = rec->normalRect;
                    resize = true;
                    rec->showState = SW_SHOWNORMAL;
                    rec->style &= ~(WS_MAXIMIZE | WS_MINIMIZE);
                }
                activate = true;
                break;
            case SW_SHOW: activate = true; break;
            default: break;   // SW_SHOWNA, SW_SHOWNOACTIVATE: shown without activation
            }
            if (command == SW_HIDE) rec->style &= ~WS_VISIBLE;
            else rec->style |= WS_VISIBLE;
            // Applies to top-level windows and happens once: hiding and showing again does not
            // repeat it.
            if (!child && command != SW_HIDE && !rec->shownOnce) {
                rec->shownOnce = true;
                firstShow = true;
            }
            if (command != SW_HIDE) rec->ncPending = true;
        }
        const bool nowVisible = command != SW_HIDE;
        if (wasVisible != nowVisible) Deliver(hwnd, WM_SHOWWINDOW, nowVisible ? 1 : 0, 0);
        if (resize) {
            SetWindowPos(hwnd, nullptr, target.left, target.top, Width(target), Height(target),
                         SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        } else if (oldState != SW_SHOWMINIMIZED && command == SW_MINIMIZE) {
            // Minimising does not go through SetWindowPos, which otherwise sends WM_SIZE, so the
            // message is sent from here.
            Deliver(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
        }
        if (wasVisible != nowVisible) {
            if (child) InvalidateParentArea(hwnd);
            if (nowVisible) InvalidateInternal(hwnd, nullptr, true, true);
        }
        if (!nowVisible) {
            HWND focus = GetFocus();
            if (focus && (focus == hwnd || IsChild(hwnd, focus))) {
                // A hidden child, or one of its descendants, must not keep the keyboard, so the
                // parent takes the focus.
                if (child) SetFocus(GetParent(hwnd));
            }
            if (!child && GetActiveWindow() == hwnd) ActivateNext(hwnd);
        } else if (!child && activate && IsWindowEnabled(hwnd)) {
            SetActiveWindow(hwnd);
        }
        if (firstShow) OnFirstShow(hwnd);
    });
    return wasVisible;
}

bool GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement) {
    if (!placement) return false;
    Lock lock(G().m);
    RecordPtr rec = FindLocked(hwnd);
    if (!rec) return false;
    placement->length = sizeof(WINDOWPLACEMENT);
    placement->flags = 0;
    placement->showCmd = uint32_t(rec->showState);
    placement->ptMinPosition = POINT{-1, -1};
    placement->ptMaxPosition = POINT{-1, -1};
    placement->rcNormalPosition = rec->showState == SW_SHOWNORMAL ? rec->rect : rec->normalRect;
    return true;
}

bool SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement) {
    if (!placement) return false;
    RecordPtr rec = Find(hwnd);
    if (!rec) return false;
    RECT normal = placement->rcNormalPosition;
    int command = int(placement->showCmd);
    bool normalNow;
    {
        Lock lock(G().m);
        normalNow = rec->showState == SW_SHOWNORMAL;
        // A maximised or minimised window does not move now; the rectangle is used when it is
        // restored.
        if (!normalNow) rec->normalRect = normal;
    }
    if (normalNow)
        SetWindowPos(hwnd, nullptr, normal.left, normal.top, Width(normal), Height(normal),
                     SWP_NOZORDER | SWP_NOACTIVATE);
    {
        // Maximising from normal keeps the given normal rectangle for later.
        Lock lock(G().m);
        rec->normalRect = normal;
    }
    // Comes last, because a restoring command takes its target from the normal rectangle stored
    // above.
    ShowWindow(hwnd, command);
    return true;
}

HWND WindowFromPoint(POINT screen) {
    std::vector<HWND> tops;
    {
        Lock lock(G().m);
        tops = G().topLevels;
    }
    // Top-level windows are kept with the topmost last, so this runs backwards, while ChildAt
    // reads its children forwards.
    for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
        bool hit, enabled;
        {
            Lock lock(G().m);
            RecordPtr r = FindLocked(*it);
            // A minimised window still has its old rectangle and would otherwise catch points
            // there.
            if (!r || !(r->style & WS_VISIBLE) || r->showState == SW_SHOWMINIMIZED) continue;
            hit = PtInRect(WindowRectOnScreen(*r), screen);
            enabled = !(r->style & WS_DISABLED);
        }
        if (!hit) continue;
        if (!enabled) return nullptr;   // a window behind a modal dialog takes no clicks
        return ChildAt(*it, screen);
    }
    return nullptr;
}

// Looks at direct children only and by rectangle alone: hidden, disabled and transparent ones
// count too, unlike in WindowFromPoint. The point is in the parent's client coordinates, and the
// parent is the answer when no child contains it.
HWND ChildWindowFromPoint(HWND parent, POINT client) {
    POINT screen = client;
    if (!ClientToScreen(parent, &screen)) return nullptr;
    std::vector<HWND> children = GetChildren(parent);
    for (HWND c : children) {
        RECT r;
        if (GetWindowRect(c, &r) && PtInRect(r, screen)) return c;
    }
    return parent;
}

} // namespace pfui
