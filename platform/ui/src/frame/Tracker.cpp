// The rectangle tracker and its drag loop.
#include "ui/Tracker.h"

#include "ui/Gdi.h"
#include "ui/Loop.h"
#include "ui/System.h"
#include "ui/Window.h"

#include <cstdlib>

namespace pfui {

namespace {

// Where each handle sits on the rectangle: the corner it starts from, how
// far it is moved in handle sizes, and whether it is centred on a side.
struct HandleInfo {
    // These choose the edge of the rectangle that the handle's own left or top coordinate is
    // measured from.
    bool right, bottom;    // x from right / y from bottom
    // With a size of 6, -1 on a right edge at 110 puts the handle at 104, so it ends flush with
    // that edge.
    int handleX, handleY;  // moved back by this many handle sizes
    int centreX, centreY;  // centred along the side
};
// HitTestHandles returns an index into this table and TrackHandler compares it with the hit codes,
// so the order here must stay in step with those codes and with the bits of GetHandleMask.
constexpr HandleInfo kHandles[8] = {
    {false, false, 0, 0, 0, 0},  // top left
    {true, false, -1, 0, 0, 0},  // top right
    {true, true, -1, -1, 0, 0},  // bottom right
    {false, true, 0, -1, 0, 0},  // bottom left
    {false, false, 0, 0, 1, 0},  // top
    {true, false, -1, 0, 0, 1},  // right
    {false, true, 0, -1, 1, 0},  // bottom
    {false, false, 0, 0, 0, 1},  // left
};

// Works on a copy, so m_rect itself can stay inverted while a drag is going on.
RECT Normalized(RECT r) {
    NormalizeRect(&r);
    return r;
}

} // namespace

// Gives the outer bounds of what the tracker draws: the normalized rectangle plus the room its
// style takes outside. HitTestHandles rejects points by these bounds first, so they must enclose
// what GetHandleRect returns.
void RectTracker::GetTrueRect(RECT* rect) const {
    if (!rect) return;
    RECT r = Normalized(m_rect);
    int32_t by = 0;
    // Outside handles and the hatched border reach size - 1 beyond the rectangle and a line adds
    // one more: size 6 with both gives 5 + 1 = 6 pixels a side.
    if (m_nStyle & (resizeOutside | hatchedBorder)) by += m_nHandleSize - 1;
    if (m_nStyle & (solidLine | dottedLine)) ++by;
    InflateRect(&r, by, by);
    *rect = r;
}

// Leaves the output untouched for a null pointer or a handle outside 0 to 7.
void RectTracker::GetHandleRect(int handle, RECT* rect) const {
    if (!rect || handle < 0 || handle > 7) return;
    RECT t = Normalized(m_rect);
    if (m_nStyle & (solidLine | dottedLine)) InflateRect(&t, 1, 1);
    // Growing by size - 1 rather than size makes an outside handle overlap the edge by one pixel.
    // For left = 10 and size 6, the handle covers 5 to 10.
    if (m_nStyle & resizeOutside) InflateRect(&t, m_nHandleSize - 1, m_nHandleSize - 1);
    const HandleInfo& h = kHandles[handle];
    const int32_t size = m_nHandleSize;
    // For a rectangle from 10 to 110 and size 6, the top handle (centreX 1) starts at 10 + (100 -
    // 6) / 2 = 57.
    int32_t x = (h.right ? t.right : t.left) + size * h.handleX + h.centreX * (Width(t) - size) / 2;
    int32_t y = (h.bottom ? t.bottom : t.top) + size * h.handleY + h.centreY * (Height(t) - size) / 2;
    *rect = RECT{x, y, x + size, y + size};
}

// Bit i stands for handle i. Drawing and hit testing both ask this mask, so a handle that is left
// out cannot be hit either.
uint32_t RectTracker::GetHandleMask() const {
    uint32_t mask = 0x0F;
    const int32_t size = m_nHandleSize * 3;
    // 0x50 is bits 4 and 6, the top and bottom handles, which need width to sit between the
    // corners. With size 6 they appear from a width of 23, since 22 - 18 is not above 4. The
    // absolute value allows for an inverted rectangle.
    if (std::abs(Width(m_rect)) - size > 4) mask |= 0x50;
    // 0xA0 is bits 5 and 7, the right and left handles, which depend on the height in the same
    // way.
    if (std::abs(Height(m_rect)) - size > 4) mask |= 0xA0;
    return mask;
}

int RectTracker::HitTestHandles(POINT point) const {
    RECT r;
    GetTrueRect(&r);
    if (!PtInRect(r, point)) return hitNothing;
    const uint32_t mask = GetHandleMask();
    // Corners come first, so a corner wins where it overlaps a side handle.
    for (int i = 0; i < 8; ++i) {
        if (!(mask & (1u << i))) continue;
        GetHandleRect(i, &r);
        if (PtInRect(r, point)) return i;
    }
    // Between the handles of a plain border only the rectangle is the middle.
    if (!(m_nStyle & hatchedBorder)) {
        // With outside handles the true rectangle also holds the gaps between them, so the point
        // is tested again against the rectangle and its line alone. A hatched border skips this,
        // and its whole band counts as the middle.
        r = Normalized(m_rect);
        if (m_nStyle & (dottedLine | solidLine)) InflateRect(&r, 1, 1);
        if (!PtInRect(r, point)) return hitNothing;
    }
    return hitMiddle;
}

int RectTracker::HitTest(POINT point) const {
    // Handles show only with a resize style.
    if (!(m_nStyle & (resizeInside | resizeOutside))) {
        RECT r;
        GetTrueRect(&r);
        return PtInRect(r, point) ? hitMiddle : hitNothing;
    }
    return HitTestHandles(point);
}

// Goes from the line to the hatch to the handles, so that the handles end up on top.
void RectTracker::Draw(HDC dc) const {
    if (!dc) return;
    const RECT r = Normalized(m_rect);
    if (m_nStyle & (dottedLine | solidLine)) {
        RECT line = r;
        InflateRect(&line, 1, 1);
        GdiObject<HBRUSH> black(CreateSolidBrush(RGB(0, 0, 0)));
        // Dotted wins if both line styles are set. DrawFocusRect inverts pixels, so a second Draw
        // over the same picture takes the dots away again.
        if (m_nStyle & dottedLine) DrawFocusRect(dc, &line);
        else FrameRect(dc, &line, black);
    }
    if (m_nStyle & (hatchInside | hatchedBorder)) {
        // A hatch: every fourth diagonal of the band, in black.
        RECT band;
        GetTrueRect(&band);
        for (int32_t y = band.top; y < band.bottom; ++y)
            for (int32_t x = band.left; x < band.right; ++x) {
                const bool inside = PtInRect(r, POINT{x, y});
                // Pixels within the rectangle need hatchInside and those around it need
                // hatchedBorder; with both styles the pattern runs on unbroken.
                if (inside ? !(m_nStyle & hatchInside) : !(m_nStyle & hatchedBorder)) continue;
                // The sum is constant along a diagonal: (1,3), (2,2) and (3,1) all give 4 and are
                // set. It uses the context's coordinates, so the pattern does not move with the
                // rectangle.
                if (((x + y) & 3) == 0) SetPixel(dc, x, y, RGB(0, 0, 0));
            }
    }
    if (m_nStyle & (resizeInside | resizeOutside)) {
        const uint32_t mask = GetHandleMask();
        GdiObject<HBRUSH> black(CreateSolidBrush(RGB(0, 0, 0)));
        for (int i = 0; i < 8; ++i) {
            if (!(mask & (1u << i))) continue;
            RECT h;
            GetHandleRect(i, &h);
            FillRect(dc, &h, black);
        }
    }
}

// TrackHandler calls this after each mouse step, with m_rect already moved and limited, so a
// change made here has the last word before drawing.
void RectTracker::AdjustRect(int, RECT*) {}
// Gets the rectangle from before the step, while m_rect already holds the new one. It is also
// called on button release, even if nothing changed.
void RectTracker::OnChangedRect(const RECT&) {}

void RectTracker::DrawTrackerRect(const RECT* rect, HWND, HDC dc, HWND) {
    if (!rect || !dc) return;
    RECT r = Normalized(*rect);
    if (IsRectEmpty(r)) r.right = r.left + 1, r.bottom = std::max(r.bottom, r.top + 1);
    // An inverted one-pixel outline: drawn twice it is gone.
    RECT edges[4] = {{r.left, r.top, r.right, r.top + 1},
                     {r.left, r.bottom - 1, r.right, r.bottom},
                     {r.left, r.top + 1, r.left + 1, r.bottom - 1},
                     {r.right - 1, r.top + 1, r.right, r.bottom - 1}};
    // The side strips leave out the top and bottom rows, because a corner inverted twice would
    // disappear.
    for (const RECT& e : edges)
        if (!IsRectEmpty(e)) InvertRect(dc, &e);
}

bool RectTracker::Track(HWND wnd, POINT point, bool allowInvert) {
    // This goes straight to HitTestHandles, so the handle positions count here whatever the resize
    // style is.
    const int handle = HitTestHandles(point);
    if (handle < 0) return false;
    m_bAllowInvert = allowInvert;
    return TrackHandler(handle, wnd, point);
}

bool RectTracker::TrackRubberBand(HWND wnd, POINT point, bool allowInvert) {
    m_bAllowInvert = allowInvert;
    // The band starts empty at the point and is pulled by its bottom right corner. The former
    // m_rect is lost: a cancelled drag goes back to this empty rectangle.
    m_rect = RECT{point.x, point.y, point.x, point.y};
    return TrackHandler(hitBottomRight, wnd, point);
}

// Runs its own message loop until release, cancel or loss of capture. Returns true only if m_rect
// ends up different from what it was on entry.
bool RectTracker::TrackHandler(int handle, HWND wnd, POINT point) {
    // A capture held by anyone, this window included, refuses the drag.
    if (!IsWindow(wnd) || GetCapture() != nullptr) return false;
    // Pending painting is done before the first outline, since painting over an inverted outline
    // would break the draw-twice-to-erase pairing.
    UpdateWindow(wnd);
    const RECT save = m_rect;
    // The coordinates the handle moves: x of a left or right edge, y of a
    // top or bottom edge; the middle moves left and top and keeps the size.
    int32_t* px = nullptr;
    // A null pointer means that the drag leaves that axis alone. Both pointers go into m_rect, so
    // writing through them moves the edge directly.
    int32_t* py = nullptr;
    switch (handle) {
    case hitTopLeft: px = &m_rect.left; py = &m_rect.top; break;
    case hitTopRight: px = &m_rect.right; py = &m_rect.top; break;
    case hitBottomRight: px = &m_rect.right; py = &m_rect.bottom; break;
    case hitBottomLeft: px = &m_rect.left; py = &m_rect.bottom; break;
    case hitTop: py = &m_rect.top; break;
    case hitRight: px = &m_rect.right; break;
    case hitBottom: py = &m_rect.bottom; break;
    case hitLeft: px = &m_rect.left; break;
    case hitMiddle: px = &m_rect.left; py = &m_rect.top; break;
    default: return false;
    }
    const int32_t width = Width(m_rect), height = Height(m_rect);
    // Keeps the distance between grab point and edge, so the edge does not jump. Grabbing at 107
    // with the edge at 110 gives -3, and a mouse at 120 then puts the edge at 123.
    const int32_t xDiff = px ? point.x - *px : 0;
    const int32_t yDiff = py ? point.y - *py : 0;

    SetCapture(wnd);
    HDC dc = GetDC(wnd);
    bool moved = false;
    bool cancelled = false;
    for (;;) {
        MSG msg;
        if (!GetMessage(&msg)) {
            // The loop ended: a quit goes on to the outer loop.
            if (msg.message == WM_QUIT) PostQuitMessage(int(msg.wParam));
            cancelled = true;
            break;
        }
        // Another window has taken the capture. The message just fetched is still delivered before
        // the drag is given up.
        if (GetCapture() != wnd) {
            DispatchMessage(&msg);
            cancelled = true;
            break;
        }
        if (msg.message == WM_LBUTTONUP || msg.message == WM_MOUSEMOVE) {
            const RECT old = m_rect;
            POINT p{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
            // A message for another window carries that window's client coordinates, which are
            // brought into those of wnd by way of the screen.
            if (msg.hwnd != wnd) {
                ClientToScreen(msg.hwnd, &p);
                ScreenToClient(wnd, &p);
            }
            if (px) *px = p.x - xDiff;
            if (py) *py = p.y - yDiff;
            if (handle == hitMiddle) {
                // Only left and top follow the mouse, so the far edges are rebuilt from the size
                // taken at the start.
                m_rect.right = m_rect.left + width;
                m_rect.bottom = m_rect.top + height;
            }
            if (!m_bAllowInvert) {
                // The moving edge stops at the fixed one.
                if (px && handle != hitMiddle) {
                    if (px == &m_rect.left && m_rect.left > m_rect.right) m_rect.left = m_rect.right;
                    if (px == &m_rect.right && m_rect.right < m_rect.left) m_rect.right = m_rect.left;
                }
                if (py && handle != hitMiddle) {
                    if (py == &m_rect.top && m_rect.top > m_rect.bottom) m_rect.top = m_rect.bottom;
                    if (py == &m_rect.bottom && m_rect.bottom < m_rect.top) m_rect.bottom = m_rect.top;
                }
            }
            AdjustRect(handle, &m_rect);
            m_bFinalErase = msg.message == WM_LBUTTONUP;
            // A release passes even without a change, so that the last outline is erased and
            // OnChangedRect gets its final call.
            if (old != m_rect || m_bFinalErase) {
                // An outline is on screen only after an earlier step drew one; erasing before that
                // would draw it instead. It goes before OnChangedRect, so the hook finds the
                // window without it.
                if (moved) {
                    m_bErase = true;
                    DrawTrackerRect(&old, nullptr, dc, wnd);
                }
                OnChangedRect(old);
                if (msg.message != WM_LBUTTONUP) moved = true;
            }
            if (m_bFinalErase) break;
            if (old != m_rect) {
                m_bErase = false;
                DrawTrackerRect(&m_rect, nullptr, dc, wnd);
            }
            continue;
        }
        if ((msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) || msg.message == WM_RBUTTONDOWN) {
            cancelled = true;
            break;
        }
        // Other keys are swallowed during the drag; what is left, such as painting, is dispatched.
        if (msg.message == WM_KEYDOWN || msg.message == WM_KEYUP || msg.message == WM_CHAR) continue;
        DispatchMessage(&msg);
    }
    // On a normal release the outline is already gone, so only a cancelled drag still has one to
    // remove.
    if (cancelled && moved) {
        m_bErase = m_bFinalErase = true;
        DrawTrackerRect(&m_rect, nullptr, dc, wnd);
    }
    // A release with no effective move before it counts as a plain click and leaves the rectangle
    // as it was.
    if (cancelled || !moved) m_rect = save;
    m_bErase = m_bFinalErase = false;
    ReleaseDC(wnd, dc);
    // After a lost capture the new owner must keep it.
    if (GetCapture() == wnd) ReleaseCapture();
    return m_rect != save;
}

} // namespace pfui
