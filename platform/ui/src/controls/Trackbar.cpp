// The trackbar: a range, a position, line and page sizes, the keyboard, a
// click beside the thumb (a page) and the thumb drag with its track, final
// position and end-track notices.
#include "controls/Control.h"

#include <algorithm>

namespace pfui {
namespace detail {
namespace {

// Keeps a number within a range and shows it as a thumb along a channel. Keys, wheel, page clicks
// and dragging each work out a new position, store it through setPos, which clamps it, and then
// notify the parent, so a parent that asks for the position sees the new one. Two mappings do the
// geometry: thumbCentre turns a position into a coordinate and positionAt turns a coordinate back.
// They share the same channel ends and must be changed together.
constexpr int32_t kThumbWidth = 11;
constexpr int32_t kMargin = 3;

// Everything is computed along one axis, chosen by the TBS_VERT style, so both orientations share
// the position, drag and key code.
class TrackbarControl : public Control {
protected:
    intptr_t Handle(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
        switch (message) {
        case TBM_GETPOS: return pos_;
        case TBM_SETPOS: setPos(int32_t(lParam), wParam != 0); return 0;
        case TBM_GETRANGEMIN: return min_;
        case TBM_GETRANGEMAX: return max_;
        case TBM_SETRANGE:
            // Each end is a signed 16-bit word, so negative ends work. Wider ranges need
            // TBM_SETRANGEMIN and TBM_SETRANGEMAX.
            min_ = int16_t(LOWORD(uintptr_t(lParam)));
            max_ = int16_t(HIWORD(uintptr_t(lParam)));
            rangeChanged(wParam != 0);
            return 0;
        case TBM_SETRANGEMIN:
            min_ = int32_t(lParam);
            rangeChanged(wParam != 0);
            return 0;
        case TBM_SETRANGEMAX:
            max_ = int32_t(lParam);
            rangeChanged(wParam != 0);
            return 0;
        case TBM_SETLINESIZE: {
            int32_t old = line_;
            line_ = int32_t(lParam);
            return old;
        }
        case TBM_GETLINESIZE: return line_;
        case TBM_SETPAGESIZE: {
            int32_t old = page_;
            page_ = int32_t(lParam);
            return old;
        }
        case TBM_GETPAGESIZE: return page_;
        // At least 1, because paint steps from mark to mark by this value and a step of 0 would
        // never finish.
        case TBM_SETTICFREQ: ticFreq_ = std::max<int32_t>(1, int32_t(wParam)); invalidate(); return 0;
        case TBM_GETTHUMBRECT:
            if (lParam) *reinterpret_cast<RECT*>(lParam) = thumbRect();
            return 0;
        case TBM_GETCHANNELRECT:
            if (lParam) *reinterpret_cast<RECT*>(lParam) = channelRect();
            return 0;
        // Keeps a dialog from taking the arrow keys to move the focus.
        case WM_GETDLGCODE: return DLGC_WANTARROWS;
        case WM_MOUSEWHEEL: {
            // A line per notch, up towards the start of the range, as the
            // Up key moves it.
            const int32_t notches = int16_t(HIWORD(wParam)) / WHEEL_DELTA;
            // A turn of less than one whole notch divides to 0 and changes nothing.
            if (notches == 0) return 0;
            // A turn of 240 is two notches and moves two lines up in one go, with a single line
            // notice for both.
            setPos(pos_ - notches * line_, true);
            notifyScroll(notches > 0 ? TB_LINEUP : TB_LINEDOWN);
            notifyScroll(TB_ENDTRACK);
            return 0;
        }
        case WM_KEYDOWN: return keyDown(uint32_t(wParam));
        case WM_KEYUP:
            switch (wParam) {
            case VK_LEFT:
            case VK_RIGHT:
            case VK_UP:
            case VK_DOWN:
            case VK_PRIOR:
            case VK_NEXT:
            case VK_HOME:
            // Holding a key repeats the notices of keyDown; its release closes the series with one
            // end-track.
            case VK_END: notifyScroll(TB_ENDTRACK); break;
            default: break;
            }
            return 0;
        case WM_LBUTTONDOWN: {
            SetFocus(hwnd());
            POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            RECT thumb = thumbRect();
            SetCapture(hwnd());
            // tracking_ covers any press, dragging_ only one on the thumb. Both kinds finish with
            // an end-track notice.
            tracking_ = true;
            if (PtInRect(thumb, pt)) {
                dragging_ = true;
                // Remembers how far from the centre the thumb was caught, so it does not jump.
                // Caught at 102 with the centre at 99, the offset is 3, and a move to 112 asks for
                // the position at 109.
                grab_ = along(pt) - thumbCentre();
            } else {
                const bool before = along(pt) < thumbCentre();
                setPos(pos_ + (before ? -page_ : page_), true);
                notifyScroll(before ? TB_PAGEUP : TB_PAGEDOWN);
            }
            return 0;
        }
        case WM_MOUSEMOVE:
            if (dragging_) {
                POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
                int32_t p = positionAt(along(pt) - grab_);
                // Several pixels can share one position; the parent hears only of real changes.
                if (p != pos_) {
                    setPos(p, true);
                    notifyScroll(TB_THUMBTRACK);
                }
            }
            return 0;
        case WM_LBUTTONUP:
            if (tracking_) {
                // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once. That
                // handler would otherwise clear dragging_ too, and the final thumb position would
                // not be reported.
                tracking_ = false;
                ReleaseCapture();
                if (dragging_) {
                    dragging_ = false;
                    notifyScroll(TB_THUMBPOSITION);
                }
                notifyScroll(TB_ENDTRACK);
            }
            return 0;
        case WM_CAPTURECHANGED:
            // Another window has taken the capture, so the track stops here; the position stays
            // where the drag had brought it.
            if (tracking_ && reinterpret_cast<HWND>(lParam) != hwnd()) tracking_ = dragging_ = false;
            return 0;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case WM_ENABLE:
        // Focus, enabled state and size all change what paint draws.
        case WM_SIZE: invalidate(); return Default(message, wParam, lParam);
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: paint(); return 0;
        default: return Default(message, wParam, lParam);
        }
    }

private:
    bool vertical() const { return (style() & TBS_VERT) != 0; }
    int32_t along(POINT pt) const { return vertical() ? pt.y : pt.x; }

    // Inset at each end by the margin and half a thumb, so the thumb stays 3 pixels clear of the
    // client edges. A width of 200 gives a channel from 8 to 192.
    RECT channelRect() const {
        RECT c = client();
        const int32_t half = kThumbWidth / 2;
        if (vertical()) {
            int32_t x = (c.left + c.right) / 2;
            return RECT{x - 2, c.top + kMargin + half, x + 2, c.bottom - kMargin - half};
        }
        int32_t y = (c.top + c.bottom) / 2;
        return RECT{c.left + kMargin + half, y - 2, c.right - kMargin - half, y + 2};
    }

    int32_t thumbCentre() const {
        RECT ch = channelRect();
        const int32_t a = vertical() ? ch.top : ch.left;
        const int32_t b = vertical() ? ch.bottom - 1 : ch.right - 1;
        // An empty or inverted range puts the thumb at the start and avoids dividing by zero.
        if (max_ <= min_) return a;
        // With the channel from 8 to 191 and a range of 0 to 100, position 50 lies at 8 + 183 * 50
        // / 100 = 99. The product is 64-bit because a wide range would overflow 32 bits.
        return a + int32_t(int64_t(b - a) * (pos_ - min_) / (max_ - min_));
    }

    RECT thumbRect() const {
        RECT c = client();
        const int32_t centre = thumbCentre(), half = kThumbWidth / 2;
        if (vertical()) return RECT{c.left + 2, centre - half, c.right - 2, centre - half + kThumbWidth};
        return RECT{centre - half, c.top + 2, centre - half + kThumbWidth, c.bottom - 2};
    }

    int32_t positionAt(int32_t coordinate) const {
        RECT ch = channelRect();
        const int32_t a = vertical() ? ch.top : ch.left;
        const int32_t b = vertical() ? ch.bottom - 1 : ch.right - 1;
        if (b <= a || max_ <= min_) return min_;
        // Half the length is added to round to the nearest position: coordinate 99 gives (9100 +
        // 91) / 183 = 50, the position it was drawn for.
        int64_t v = min_ + (int64_t(coordinate - a) * (max_ - min_) + (b - a) / 2) / (b - a);
        // The mouse can be beyond the channel during a drag, so the result is held to the range.
        return int32_t(std::max<int64_t>(min_, std::min<int64_t>(max_, v)));
    }

    void setPos(int32_t p, bool redraw) {
        // If max_ is below min_, the inner max makes the result min_.
        p = std::max(min_, std::min(p, std::max(min_, max_)));
        if (p == pos_) return;
        pos_ = p;
        if (redraw) invalidate();
    }

    void rangeChanged(bool redraw) {
        // The position is pulled into the new range at once. Setting a minimum of 200 while the
        // maximum is still 100 moves it to 200.
        int32_t p = std::max(min_, std::min(pos_, std::max(min_, max_)));
        pos_ = p;
        // Redraws even when the position is unchanged, because the thumb's place and the tick
        // marks depend on the range.
        if (redraw) invalidate();
    }

    // Works out the target and leaves the clamping to setPos. The notice is sent even when the
    // position is already at its end; other keys do nothing.
    intptr_t keyDown(uint32_t vk) {
        uint32_t code;
        int32_t target = pos_;
        switch (vk) {
        case VK_LEFT:
        case VK_UP:
            code = TB_LINEUP;
            target -= line_;
            break;
        case VK_RIGHT:
        case VK_DOWN:
            code = TB_LINEDOWN;
            target += line_;
            break;
        case VK_PRIOR:
            code = TB_PAGEUP;
            target -= page_;
            break;
        case VK_NEXT:
            code = TB_PAGEDOWN;
            target += page_;
            break;
        case VK_HOME:
            code = TB_TOP;
            target = min_;
            break;
        case VK_END:
            code = TB_BOTTOM;
            target = max_;
            break;
        default: return 0;
        }
        setPos(target, true);
        notifyScroll(code);
        return 0;
    }

    // The position travels only with the thumb's own notices.
    void notifyScroll(uint32_t code) {
        const bool withPos = code == TB_THUMBTRACK || code == TB_THUMBPOSITION;
        // The base class takes true for a horizontal bar. For other codes the 0 is no position,
        // and the parent has to ask with TBM_GETPOS.
        Control::notifyScroll(!vertical(), code, withPos ? pos_ : 0);
    }

    void paint() {
        PaintScope paint(hwnd(), nullptr);
        HDC dc = paint.dc();
        if (!dc) return;
        RECT c = client();
        HBRUSH brush = colours(dc, WM_CTLCOLORSTATIC);
        FillRect(dc, &c, brush);
        RECT ch = channelRect();
        DrawEdge(dc, &ch, EDGE_SUNKEN, BF_RECT);
        const uint32_t st = style();
        if (!(st & TBS_NOTICKS) && max_ > min_) {
            // Tick marks below (or right of) the channel, or on both sides.
            GdiObject<HPEN> pen(CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNTEXT)));
            // Declared after the pen and so destroyed before it, which takes the pen out of the DC
            // before it is deleted.
            SelectGuard<HPEN> keep(dc, pen);
            const int32_t a = vertical() ? ch.top : ch.left, b = vertical() ? ch.bottom - 1 : ch.right - 1;
            // A 64-bit counter, so stepping past a maximum near the 32-bit limit cannot wrap round
            // and loop forever.
            for (int64_t v = min_; v <= max_; v += ticFreq_) {
                // The same mapping as thumbCentre, so the thumb's centre lines up with the mark of
                // its position.
                int32_t at = a + int32_t(int64_t(b - a) * (v - min_) / (max_ - min_));
                if (vertical()) {
                    MoveToEx(dc, c.right - 4, at, nullptr);
                    LineTo(dc, c.right - 1, at);
                } else {
                    MoveToEx(dc, at, c.bottom - 4, nullptr);
                    LineTo(dc, at, c.bottom - 1);
                }
            }
        }
        // Drawn after the channel so that it covers it.
        RECT t = thumbRect();
        const COLORREF face = enabled() ? GetSysColor(COLOR_BTNFACE) : Mix(GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNHIGHLIGHT), 160);
        FillSolid(dc, t, dragging_ ? Mix(GetSysColor(COLOR_BTNSHADOW), face, 64) : face);
        FrameSolid(dc, t, GetSysColor(enabled() ? COLOR_3DDKSHADOW : COLOR_BTNSHADOW));
        if (focused()) DrawFocusRect(dc, &c);
    }

    int32_t min_ = 0, max_ = 100, pos_ = 0, line_ = 1, page_ = 20, ticFreq_ = 1;
    bool tracking_ = false, dragging_ = false;
    // Set when a thumb drag begins and meaningful only while dragging_ is true.
    int32_t grab_ = 0;
};

} // namespace

std::shared_ptr<ClassState> MakeTrackbar() { return std::make_shared<TrackbarControl>(); }

} // namespace detail
} // namespace pfui
