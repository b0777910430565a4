/*
 * Keeps the first row shown within its limits and turns scroll codes, wheel notches and mouse
 * presses into moves of it. Those moves end in scrollTo, which clamps the row and tells whether it
 * changed. The bar and thumb are worked out afresh from the client rectangle on each call, so
 * press, drag and paint agree only when given the same one. A press on the thumb starts a drag
 * that lasts until release.
 */
#include "controls/RowScroller.h"

#include "controls/Control.h"

#include <algorithm>

namespace pfui {
namespace detail {

void RowScroller::setExtent(int32_t rows, int32_t page) {
    rows_ = std::max<int32_t>(0, rows);
    page_ = std::max<int32_t>(1, page);
    // Must come last, because limit() reads both values set above. With a page of 4 and top 6,
    // shrinking to 7 rows moves top to 3.
    top_ = std::clamp<int32_t>(top_, 0, limit());
}

RECT RowScroller::bar(const RECT& client) const {
    // A hidden bar has no width at the right edge, which leaves area() the full client width.
    if (!shown()) return RECT{client.right, client.top, client.right, client.top};
    return RECT{std::max(client.left, client.right - kWidth), client.top, client.right, client.bottom};
}

RECT RowScroller::area(const RECT& client) const {
    RECT r = client;
    r.right = bar(client).left;
    return r;
}

bool RowScroller::scrollTo(int32_t top) {
    top = std::clamp<int32_t>(top, 0, limit());
    if (top == top_) return false;
    top_ = top;
    return true;
}

bool RowScroller::scroll(uint32_t code, int32_t position) {
    switch (code) {
    case SB_LINEUP: return scrollTo(top_ - 1);
    case SB_LINEDOWN: return scrollTo(top_ + 1);
    case SB_PAGEUP: return scrollTo(top_ - page_);
    case SB_PAGEDOWN: return scrollTo(top_ + page_);
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: return scrollTo(position);
    case SB_TOP: return scrollTo(0);
    case SB_BOTTOM: return scrollTo(limit());
    default: return false;
    }
}

bool RowScroller::ensureVisible(int32_t row) {
    if (row < top_) return scrollTo(row);
    // Scrolls just far enough to make the row the last one shown: with a page of 4 at top 0, row 5
    // gives top 2.
    if (row >= top_ + page_) return scrollTo(row - page_ + 1);
    return false;
}

bool RowScroller::wheel(int32_t delta) {
    // Whole notches only; a finer wheel's parts are not summed up here.
    const int32_t notches = delta / WHEEL_DELTA;
    // One notch up, 120, goes back 3 rows; a delta of 60 divides to zero and moves nothing.
    return scrollTo(top_ - notches * kWheelRows);
}

RECT RowScroller::thumb(const RECT& client) const {
    const RECT b = bar(client);
    const int32_t trackTop = b.top + kWidth, trackBottom = b.bottom - kWidth;
    const int32_t track = std::max<int32_t>(0, trackBottom - trackTop);
    if (!shown() || track <= 0) return RECT{b.left, trackTop, b.right, trackTop};
    // The length is the page's share of the track, but at least 8 pixels where the track has them.
    // A track of 100 with 40 rows and a page of 10 gives 25, and top 15 of limit 30 puts it 37
    // pixels down.
    const int32_t length = std::min(track, std::max<int32_t>(8, int32_t(int64_t(track) * page_ / rows_)));
    const int32_t offset = int32_t(int64_t(track - length) * top_ / std::max(1, limit()));
    return RECT{b.left, trackTop + offset, b.right, trackTop + offset + length};
}

// True means the press hit the bar, even if nothing moved, as with the up arrow at the first row;
// only changed tells of a move.
bool RowScroller::press(POINT p, const RECT& client, bool* changed) {
    *changed = false;
    const RECT b = bar(client);
    if (!shown() || !PtInRect(b, p)) return false;
    const RECT t = thumb(client);
    if (p.y < b.top + kWidth) {
        *changed = scroll(SB_LINEUP, 0);
    } else if (p.y >= b.bottom - kWidth) {
        *changed = scroll(SB_LINEDOWN, 0);
    } else if (p.y < t.top) {
        *changed = scroll(SB_PAGEUP, 0);
    } else if (p.y >= t.bottom) {
        *changed = scroll(SB_PAGEDOWN, 0);
    } else {
        dragging_ = true;
        // Remembering where the thumb was taken keeps it from jumping to the pointer on the first
        // drag.
        grab_ = p.y - t.top;
    }
    return true;
}

bool RowScroller::drag(POINT p, const RECT& client) {
    if (!dragging_ || !shown()) return false;
    const RECT b = bar(client);
    const RECT t = thumb(client);
    // The pixels the thumb can travel. Zero would divide by zero below.
    const int32_t free = (b.bottom - kWidth) - (b.top + kWidth) - Height(t);
    if (free <= 0) return false;
    // May lie outside the track; scrollTo clamps the result. With 75 free pixels and limit 30,
    // offset 39 is 15.6 and rounds to row 16.
    const int32_t offset = p.y - grab_ - (b.top + kWidth);
    // The nearest first row for where the thumb's top is.
    return scrollTo(int32_t((int64_t(offset) * limit() * 2 + free) / (int64_t(free) * 2)));
}

void RowScroller::paint(HDC dc, const RECT& client) const {
    if (!shown()) return;
    const RECT b = bar(client);
    const COLORREF face = GetSysColor(COLOR_BTNFACE), shadow = GetSysColor(COLOR_BTNSHADOW);
    const COLORREF ink = GetSysColor(COLOR_BTNTEXT);
    FillSolid(dc, b, Mix(face, GetSysColor(COLOR_WINDOW), 128));
    // Both boxes are cut to the bar, so on a very short one they overlap instead of spilling out.
    const RECT up{b.left, b.top, b.right, std::min(b.bottom, b.top + kWidth)};
    const RECT down{b.left, std::max(b.top, b.bottom - kWidth), b.right, b.bottom};
    for (const RECT& box : {up, down}) {
        FillSolid(dc, box, face);
        FrameSolid(dc, box, shadow);
    }
    // The arrows: small triangles, one row of pixels at a time.
    const int32_t cx = (b.left + b.right) / 2;
    // Row i is 2i + 1 pixels wide, so the widths run 1, 3, 5, 7 from each arrow's tip inward.
    for (int32_t i = 0; i < 4; ++i) {
        FillSolid(dc, RECT{cx - i, up.top + 6 + i, cx + i + 1, up.top + 7 + i}, ink);
        FillSolid(dc, RECT{cx - i, down.bottom - 7 - i, cx + i + 1, down.bottom - 6 - i}, ink);
    }
    const RECT t = thumb(client);
    if (Height(t) > 0) {
        FillSolid(dc, t, face);
        FrameSolid(dc, t, shadow);
    }
}

} // namespace detail
} // namespace pfui
