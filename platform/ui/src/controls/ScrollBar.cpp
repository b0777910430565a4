// The scroll bar control (vertical): a range, a page and a position, its
// arrows, page areas and thumb under the mouse and the wheel, each change
// told to the parent as WM_VSCROLL with the new position.
#include "controls/Control.h"
#include "controls/RowScroller.h"

#include <algorithm>

namespace pfui {
namespace detail {
namespace {

class ScrollBarControl : public Control {
protected:
    intptr_t Handle(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
        switch (message) {
        case SBM_SETRANGE:
            max_ = std::max<int32_t>(0, int32_t(lParam));
            sync();
            return 0;
        case SBM_SETPAGE:
            page_ = std::max<int32_t>(1, int32_t(wParam));
            sync();
            return 0;
        case SBM_SETPOS:
            sync();
            if (rows_.scrollTo(int32_t(wParam))) invalidate();
            return rows_.top();
        case SBM_GETPOS: return rows_.top();
        case WM_MOUSEWHEEL:
            if (rows_.wheel(int16_t(HIWORD(wParam)))) changed(SB_THUMBPOSITION);
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            bool moved = false;
            const uint32_t code = codeAt(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            if (rows_.press(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, client(), &moved)) {
                if (rows_.dragging()) SetCapture(hwnd());
                if (moved) changed(code);
            }
            return 0;
        }
        case WM_MOUSEMOVE:
            if (rows_.dragging() && rows_.drag(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, client()))
                changed(SB_THUMBTRACK);
            return 0;
        case WM_LBUTTONUP:
            if (rows_.dragging()) {
                rows_.release();
                ReleaseCapture();
                changed(SB_THUMBPOSITION);
            }
            return 0;
        case WM_CAPTURECHANGED:
            if (reinterpret_cast<HWND>(lParam) != hwnd()) rows_.release();
            return 0;
        case WM_SIZE: sync(); invalidate(); return Default(message, wParam, lParam);
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: {
            PaintScope paint(hwnd(), nullptr);
            if (paint.dc()) rows_.paint(paint.dc(), client());
            return 0;
        }
        default: return Default(message, wParam, lParam);
        }
    }

private:
    // The bar runs over the control's whole width: its rows are the range.
    void sync() { rows_.setExtent(max_ + 1, std::min(page_, max_ + 1)); }
    uint32_t codeAt(POINT p) const {
        const RECT c = client();
        if (p.y < c.top + RowScroller::kWidth) return SB_LINEUP;
        if (p.y >= c.bottom - RowScroller::kWidth) return SB_LINEDOWN;
        return SB_PAGEDOWN;   // a page either way: the parent reads the position
    }
    void changed(uint32_t code) {
        invalidate();
        notifyScroll(false, code, rows_.top());
    }

    RowScroller rows_;
    int32_t max_ = 0;
    int32_t page_ = 1;
};

} // namespace

std::shared_ptr<ClassState> MakeScrollBar() { return std::make_shared<ScrollBarControl>(); }

} // namespace detail
} // namespace pfui
