#pragma once
// The vertical scroll bar of a control whose rows can be taller than its
// client area (the tree, the list view): the first row shown, a bar drawn
// at the right edge while the rows do not fit, its arrows, its page areas
// and its thumb under the mouse, and the wheel. The control keeps one and
// tells it the rows and the page before it asks it anything.
#include "ui/Types.h"

#include <cstdint>

namespace pfui {
namespace detail {

class RowScroller {
public:
    static constexpr int32_t kWidth = 16;
    // Rows a notch of the wheel moves, as the platform's default.
    static constexpr int32_t kWheelRows = 3;

    // `rows` in all, `page` of them fit the client area; the first row
    // shown is kept within them.
    void setExtent(int32_t rows, int32_t page);
    int32_t top() const { return top_; }
    bool shown() const { return rows_ > page_; }
    // The bar's rectangle (empty while it is not shown) and what is left
    // of the client area for the rows.
    RECT bar(const RECT& client) const;
    RECT area(const RECT& client) const;

    // Each true when the first row shown changed.
    bool scrollTo(int32_t top);
    // A WM_VSCROLL code (SB_LINEUP ... SB_BOTTOM) with its position.
    bool scroll(uint32_t code, int32_t position);
    bool ensureVisible(int32_t row);
    // A WM_MOUSEWHEEL distance: up (positive) shows earlier rows.
    bool wheel(int32_t delta);

    // A button press at a client point: false when it is not on the bar;
    // otherwise it scrolled a line or a page, or took the thumb (the
    // caller captures the mouse while dragging()).
    bool press(POINT p, const RECT& client, bool* changed);
    bool dragging() const { return dragging_; }
    // The thumb follows the mouse; true when the first row changed.
    bool drag(POINT p, const RECT& client);
    void release() { dragging_ = false; }

    void paint(HDC dc, const RECT& client) const;

private:
    RECT thumb(const RECT& client) const;
    int32_t limit() const { return rows_ > page_ ? rows_ - page_ : 0; }

    int32_t rows_ = 0;
    int32_t page_ = 0;
    int32_t top_ = 0;
    bool dragging_ = false;
    int32_t grab_ = 0;   // the mouse's distance below the thumb's top when taken
};

} // namespace detail
} // namespace pfui
