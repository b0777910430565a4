// Invalidation and the paint cycle. A window's update region is in its
// client coordinates; invalidating a window without WS_CLIPCHILDREN also
// invalidates the children it covers, so they paint after it, as the
// platform paints parents before children.
#include "core/State.h"
#include "core/Desktop.h"

#include "gdi/Objects.h"

#include <algorithm>

namespace pfui {

using namespace detail;

namespace detail {

// A null rectangle means the whole client area. The lock is taken again in each recursive call for
// the children, so the mutex behind it has to be recursive.
void InvalidateInternal(HWND hwnd, const RECT* clientRect, bool erase, bool children) {
    Global& g = G();
    Lock lock(g.m);
    RecordPtr rec = FindLocked(hwnd);
    if (!rec) return;
    RECT full{0, 0, Width(rec->client), Height(rec->client)};
    RECT r = full;
    // What lies outside the client area is cut off, and if nothing is left the window is not
    // touched or woken.
    if (clientRect && !IntersectRect(&r, *clientRect, full)) return;
    if (IsRectEmpty(r)) return;
    rec->update.add(r);
    // Only ever set here: a later call without erase does not cancel an earlier request.
    if (erase) rec->erase = true;
    WakeThread(rec->thread);
    if (!children || (rec->style & WS_CLIPCHILDREN)) return;
    for (HWND c : rec->children) {
        RecordPtr child = FindLocked(c);
        if (!child || !(child->style & WS_VISIBLE)) continue;
        RECT part;
        if (!IntersectRect(&part, r, child->rect)) continue;
        // The part of the child's frame inside the area repaints too.
        RECT childClient = child->client;
        // The client rectangle is relative to the child's own corner; this moves it to the
        // parent's client coordinates, where part lies. A child at (10,20) with its client at
        // (2,2) starts at (12,22).
        OffsetRect(&childClient, child->rect.left, child->rect.top);
        if (part.left < childClient.left || part.top < childClient.top || part.right > childClient.right ||
            part.bottom > childClient.bottom)
            child->ncPending = true;
        // Now in the child's client coordinates. With the client at (12,22), a part starting at
        // (10,20) becomes (-2,-2), and the recursive call cuts off the negative strip.
        OffsetRect(&part, -childClient.left, -childClient.top);
        InvalidateInternal(c, &part, erase, true);
    }
}

// The window's rectangle is already in its parent's client coordinates, so it can be passed on
// unchanged.
void InvalidateParentArea(HWND hwnd) {
    HWND parent;
    RECT r;
    {
        Lock lock(G().m);
        RecordPtr rec = FindLocked(hwnd);
        if (!rec || !rec->parent) return;
        parent = rec->parent;
        r = rec->rect;
        // Set directly because a parent with WS_CLIPCHILDREN does not pass the invalidation on to
        // its children.
        rec->ncPending = true;
    }
    InvalidateInternal(parent, &r, true, true);
}

namespace {

bool NeedsPaint(const WindowRecord& rec) { return (rec.ncPending || !rec.update.empty()) && IsVisibleChain(rec); }

// Parents before children; children bottom of the z-order first.
HWND FindInTree(HWND h) {
    RecordPtr rec = FindLocked(h);
    // A hidden window hides everything below it, so the whole branch is skipped.
    if (!rec || !(rec->style & WS_VISIBLE)) return nullptr;
    if (NeedsPaint(*rec)) return h;
    for (auto it = rec->children.rbegin(); it != rec->children.rend(); ++it)
        if (HWND found = FindInTree(*it)) return found;
    return nullptr;
}

// The window is looked up again for each step, because either message may destroy it.
void PaintOne(HWND h) {
    bool nc, client;
    {
        Lock lock(G().m);
        RecordPtr rec = FindLocked(h);
        if (!rec || !IsVisibleChain(*rec)) return;
        nc = rec->ncPending;
        client = !rec->update.empty();
    }
    if (nc) {
        {
            Lock lock(G().m);
            RecordPtr rec = FindLocked(h);
            // Cleared before the message goes out, so a frame request made while it is handled is
            // kept for the next round.
            if (rec) rec->ncPending = false;
        }
        Deliver(h, WM_NCPAINT, 1, 0);
    }
    if (client) {
        Deliver(h, WM_PAINT, 0, 0);
        // A procedure that answers WM_PAINT without painting would get it
        // again forever; what it left is taken as painted.
        Lock lock(G().m);
        RecordPtr rec = FindLocked(h);
        if (rec) {
            rec->update.clear();
            rec->erase = false;
        }
    }
}

} // namespace

// With a filter only that window's tree is searched, and only if it belongs to the thread. The
// lock must cover the whole walk, as FindInTree reads the child lists.
HWND FindWindowToPaint(uint64_t thread, HWND filter) {
    Global& g = G();
    Lock lock(g.m);
    if (filter) {
        RecordPtr rec = FindLocked(filter);
        if (!rec || rec->thread != thread) return nullptr;
        return FindInTree(filter);
    }
    for (HWND t : g.topLevels) {
        RecordPtr rec = FindLocked(t);
        if (!rec || rec->thread != thread) continue;
        if (HWND found = FindInTree(t)) return found;
    }
    return nullptr;
}

void PaintNow(HWND hwnd, bool children) {
    RecordPtr rec = Find(hwnd);
    if (!rec) return;
    RunOnOwner(rec, [&] {
        if (!children) {
            PaintOne(hwnd);
            return;
        }
        // Each window at most once per round, so one that invalidates itself
        // while painting cannot keep this going.
        std::vector<HWND> done;
        for (;;) {
            HWND next;
            {
                Lock lock(G().m);
                next = FindInTree(hwnd);
            }
            // The search returns the first window that needs paint. If that one has had its turn,
            // the round ends, and what is still pending stays marked for a later search.
            if (!next || std::find(done.begin(), done.end(), next) != done.end()) return;
            done.push_back(next);
            PaintOne(next);
        }
    });
}

} // namespace detail

bool InvalidateRect(HWND hwnd, const RECT* rect, bool erase) {
    if (!IsWindow(hwnd)) return false;
    InvalidateInternal(hwnd, rect, erase, true);
    return true;
}

// A null rectangle validates everything. The erase request is dropped only when no invalid area is
// left that would still need it.
bool ValidateRect(HWND hwnd, const RECT* rect) {
    Lock lock(G().m);
    RecordPtr rec = FindLocked(hwnd);
    if (!rec) return false;
    if (rect) rec->update.subtract(*rect);
    else rec->update.clear();
    if (rec->update.empty()) rec->erase = false;
    return true;
}

// The steps run in a fixed order, with painting last, so that it sees the region and frame state
// the other flags have produced.
bool RedrawWindow(HWND hwnd, const RECT* rect, uint32_t flags) {
    if (!IsWindow(hwnd)) return false;
    const bool children = !(flags & RDW_NOCHILDREN);
    if (flags & RDW_INVALIDATE) InvalidateInternal(hwnd, rect, (flags & RDW_ERASE) != 0, children);
    if (flags & RDW_VALIDATE) ValidateRect(hwnd, rect);
    if (flags & RDW_FRAME) {
        Lock lock(G().m);
        RecordPtr rec = FindLocked(hwnd);
        if (rec) rec->ncPending = true;
    }
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) PaintNow(hwnd, children);
    return true;
}

bool UpdateWindow(HWND hwnd) {
    if (!IsWindow(hwnd)) return false;
    PaintNow(hwnd, true);
    return true;
}

// Reports the bounding box of the region, which may cover more than the invalid area itself, and
// leaves the region as it is.
bool GetUpdateRect(HWND hwnd, RECT* rect, bool) {
    Lock lock(G().m);
    RecordPtr rec = FindLocked(hwnd);
    if (!rec) return false;
    RECT b = rec->update.bounds();
    if (rect) *rect = b;
    return !IsRectEmpty(b);
}

namespace {

// Windows draw on the surface of their top-level window, so a context is that surface plus an
// origin and a clip region. restrictTo must be in surface coordinates like the clip. No surface
// means no context.
HDC WindowDc(const RecordPtr& rec, bool client, const Region* restrictTo) {
    Lock lock(G().m);
    HWND top = TopLevelOf(rec->handle);
    RecordPtr topRec = FindLocked(top);
    if (!topRec || !topRec->surface) return nullptr;
    POINT o = WindowOriginInSurface(*rec);
    if (client) {
        o.x += rec->client.left;
        o.y += rec->client.top;
    }
    Region clip = VisibleRegion(*rec, client);
    if (restrictTo) clip.intersect(*restrictTo);
    // The shared pointer keeps the surface alive after the lock is released, even if the window
    // goes.
    std::shared_ptr<Surface> surface = topRec->surface;
    HWND h = rec->handle;
    lock.unlock();
    return MakeWindowDc(h, surface, o, clip);
}

} // namespace

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
    RecordPtr rec = Find(hwnd);
    if (!rec || !ps) return nullptr;
    bool nc;
    {
        Lock lock(G().m);
        nc = rec->ncPending;
        rec->ncPending = false;
    }
    // The frame is painted before the client area. When PaintOne has sent WM_NCPAINT already, the
    // flag is clear and this is skipped.
    if (nc) Deliver(hwnd, WM_NCPAINT, 1, 0);
    Region update;
    bool erase;
    POINT o;
    {
        Lock lock(G().m);
        update = rec->update;
        erase = rec->erase;
        // The region moves into the local copy, so the window counts as valid while its procedure
        // draws.
        rec->update.clear();
        rec->erase = false;
        o = WindowOriginInSurface(*rec);
        o.x += rec->client.left;
        o.y += rec->client.top;
    }
    // Taken before the shift, because rcPaint is in client coordinates and the clip in surface
    // coordinates. With the client at (12,30), an update of (0,0,50,20) keeps that rcPaint and
    // clips to (12,30,62,50).
    ps->rcPaint = update.bounds();
    update.offset(o.x, o.y);
    ps->hdc = WindowDc(rec, true, &update);
    ps->fErase = false;
    // A result of 0 means the procedure did not erase the background, so fErase tells the caller
    // to do it.
    if (ps->hdc && erase) ps->fErase = Deliver(hwnd, WM_ERASEBKGND, reinterpret_cast<uintptr_t>(ps->hdc), 0) == 0;
    return ps->hdc;
}

bool EndPaint(HWND, const PAINTSTRUCT* ps) {
    if (!ps) return false;
    DcPtr dc = FindDc(ps->hdc);
    if (!dc) return false;
    NoteDrawnOnDesktop(*dc);
    RemoveDc(ps->hdc);
    return true;
}

HDC GetDC(HWND hwnd) {
    if (!hwnd) {
        // The screen: a context that draws nowhere, for compatible objects.
        auto dc = std::make_shared<DcData>();
        dc->surface = std::make_shared<Surface>();
        return AddDc(dc);
    }
    RecordPtr rec = Find(hwnd);
    return rec ? WindowDc(rec, true, nullptr) : nullptr;
}

HDC GetWindowDC(HWND hwnd) {
    RecordPtr rec = Find(hwnd);
    return rec ? WindowDc(rec, false, nullptr) : nullptr;
}

int ReleaseDC(HWND, HDC hdc) {
    DcPtr dc = FindDc(hdc);
    // A memory context does not come from GetDC, so it is refused and stays alive.
    if (!dc || dc->memory) return 0;
    NoteDrawnOnDesktop(*dc);
    RemoveDc(hdc);
    return 1;
}

} // namespace pfui
