// The live image's rectangle tracker.
#include "live/RectTracker2.h"

#include "live/LiveControls.h"

#include "ui/Gdi.h"
#include "ui/Window.h"

#include <algorithm>
#include <cmath>

using namespace pfui;

namespace {

// Expects low <= high; if they are crossed, low wins.
int32_t Clamp(int32_t v, int32_t low, int32_t high) { return std::max(low, std::min(high, v)); }

// One edge against the opposite one: the rectangle may not grow beyond
// `most`, whichever way round it lies; then inside [low, high].
int32_t LimitLow(int32_t edge, int32_t opposite, int32_t most, int32_t low, int32_t high) {
    // With the opposite edge at 100 and most at 30, an edge at 50 is pulled to 70. Dragged past it
    // to 150, the edge stops at 130.
    edge = edge < opposite ? std::max(edge, opposite - most) : std::min(edge, opposite + most);
    return Clamp(edge, low, high);
}
// The mirror of LimitLow; the two differ only in which side an edge equal to its opposite falls
// on.
int32_t LimitHigh(int32_t edge, int32_t opposite, int32_t most, int32_t low, int32_t high) {
    edge = edge > opposite ? std::min(edge, opposite + most) : std::max(edge, opposite - most);
    return Clamp(edge, low, high);
}

// Halves go up for values from 0: 2.5 becomes 3.
int32_t Rounded(double v) { return int32_t(std::trunc(v + 0.5)); }

} // namespace

CRectTracker2::CRectTracker2(HWND host) : m_Host(host) {
    m_nStyle = resizeOutside | hatchedBorder;
    m_nHandleSize = 5;
}

// Keeps the rectangle over the same part of the image when the image's place or size changes. It
// is made relative to the old bounds, scaled, then moved to the new ones: 50 to 100 in bounds 0 to
// 200 becomes 110 to 210 in bounds 10 to 410.
void CRectTracker2::SetBounds(int32_t l, int32_t t, int32_t r, int32_t b) {
    if (IsRectEmpty(m_rect)) OffsetRect(&m_rect, l, t);
    OffsetRect(&m_rect, -m_Bounds.left, -m_Bounds.top);
    const int32_t oldWidth = Width(m_Bounds), oldHeight = Height(m_Bounds);
    // Old bounds without size cannot be scaled from: the rectangle only moves.
    if (oldWidth != 0) {
        const double sx = double(r - l) / oldWidth;
        m_rect.left = Rounded(m_rect.left * sx);
        m_rect.right = Rounded(m_rect.right * sx);
    }
    if (oldHeight != 0) {
        const double sy = double(b - t) / oldHeight;
        m_rect.top = Rounded(m_rect.top * sy);
        m_rect.bottom = Rounded(m_rect.bottom * sy);
    }
    OffsetRect(&m_rect, l, t);
    m_Bounds = RECT{l, t, r, b};
}

// The limits are cut to the bounds of this moment and SetBounds does not renew them, so call this
// after the bounds are set and again when they change.
void CRectTracker2::SetMaxSize(int32_t width, int32_t height) {
    m_MaxWidth = std::min(width, Width(m_Bounds));
    m_MaxHeight = std::min(height, Height(m_Bounds));
}

void CRectTracker2::AdjustRect(int handle, RECT* rect) {
    if (!rect) return;
    RECT& r = *rect;
    if (handle == hitMiddle) {
        // Taken before any edge moves, because a move has to keep the size. In bounds 0 to 100, a
        // rectangle from 80 to 120 ends up at 60 to 100.
        const int32_t w = Width(r), h = Height(r);
        r.left = std::max(r.left, m_Bounds.left);
        r.right = r.left + w;
        r.top = std::max(r.top, m_Bounds.top);
        r.bottom = r.top + h;
        if (r.right > m_Bounds.right) {
            r.right = m_Bounds.right;
            r.left = r.right - w;
        }
        if (r.bottom > m_Bounds.bottom) {
            r.bottom = m_Bounds.bottom;
            r.top = r.bottom - h;
        }
    } else {
        // Only edges that differ from the last result are limited, so the edge that is not being
        // dragged stays put. The low edges go first, and the high ones are then measured against
        // their corrected values.
        if (r.left != m_LastAdjusted.left)
            r.left = LimitLow(r.left, r.right, m_MaxWidth, m_Bounds.left, m_Bounds.right);
        if (r.top != m_LastAdjusted.top)
            r.top = LimitLow(r.top, r.bottom, m_MaxHeight, m_Bounds.top, m_Bounds.bottom);
        if (r.right != m_LastAdjusted.right)
            r.right = LimitHigh(r.right, r.left, m_MaxWidth, m_Bounds.left, m_Bounds.right);
        if (r.bottom != m_LastAdjusted.bottom)
            r.bottom = LimitHigh(r.bottom, r.top, m_MaxHeight, m_Bounds.top, m_Bounds.bottom);
    }
    // The next call compares against this to find out which edges have moved.
    m_LastAdjusted = r;
    m_rect = r;
    if (m_Host) {
        // The array lives on the stack, which works because SendMessage returns only after the
        // host has handled it. The host must copy the numbers, and the message must not be posted.
        int32_t report[4] = {r.left, r.top, r.right, r.bottom};
        SendMessage(m_Host, live::kMsgTrackerRect, 0, reinterpret_cast<intptr_t>(report));
    }
}

// Splits the rectangle into 6 by 4 cells and centres a circle half as wide as the cell's shorter
// side. In a 600 by 400 rectangle at the origin, column 2 of row 1 gives 225 to 275 across and 125
// to 175 down.
RECT CRectTracker2::PatchCircle(const RECT& rect, int column, int row) {
    const int32_t cw = Width(rect) / 6, ch = Height(rect) / 4;
    const int32_t d = int32_t(std::trunc(std::min(cw, ch) * 0.5 + 0.5));
    const int32_t rho = d / 2;
    const int32_t x = int32_t(std::trunc(cw * 0.5 - rho)), y = int32_t(std::trunc(ch * 0.5 - rho));
    RECT box{x, y, x + d, y + d};
    OffsetRect(&box, int32_t(std::trunc(rect.left + column * cw + 0.5)), int32_t(std::trunc(rect.top + row * ch + 0.5)));
    return box;
}

void CRectTracker2::DrawTrackerRect(const RECT* rect, HWND clipTo, HDC dc, HWND wnd) {
    if (m_ShowPatches && rect && dc) {
        // Outlines only, drawn and erased alike by XOR.
        GdiObject<HPEN> pen(CreatePen(PS_DASH, 1, RGB(255, 255, 255)));
        // Drawing the same circles a second time restores the picture, so the rectangle passed for
        // erasing must equal the one drawn.
        const int oldRop = SetROP2(dc, R2_XORPEN);
        HPEN oldPen = SelectObject(dc, pen.get());
        // Black is zero and XOR with zero changes nothing, so the inside of each ellipse keeps its
        // pixels.
        HBRUSH oldBrush = SelectObject(dc, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        for (int row = 0; row < 4; ++row) {
            for (int column = 0; column < 6; ++column) {
                const RECT c = PatchCircle(*rect, column, row);
                Ellipse(dc, c.left, c.top, c.right, c.bottom);
            }
        }
        SetROP2(dc, oldRop);
        // The pen has to leave the device context before its GdiObject goes out of scope, as a
        // selected pen must not be deleted.
        if (oldPen) SelectObject(dc, oldPen);
        if (oldBrush) SelectObject(dc, oldBrush);
    }
    // The base class draws the tracker itself, with or without the circles.
    RectTracker::DrawTrackerRect(rect, clipTo, dc, wnd);
}
