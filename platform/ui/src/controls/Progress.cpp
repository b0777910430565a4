// The progress bar.
#include "controls/Control.h"

namespace pfui {
namespace detail {
namespace {

// A range change passes through setRange and a position change through setPos, so clamping sits in
// one place. The colours touch only the next paint.
class ProgressControl : public Control {
protected:
    intptr_t Handle(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
        switch (message) {
        case PBM_SETRANGE: {
            // The old ends are cut to 16 bits each, so an old maximum of 70000 comes back as 4464.
            // PBM_GETRANGE gives them whole.
            intptr_t old = MAKELONG(int(uint16_t(min_)), int(uint16_t(max_)));
            // The 16-bit form takes both ends as unsigned words.
            setRange(LOWORD(uintptr_t(lParam)), HIWORD(uintptr_t(lParam)));
            return old;
        }
        case PBM_SETRANGE32: {
            intptr_t old = MAKELONG(int(uint16_t(min_)), int(uint16_t(max_)));
            setRange(int32_t(wParam), int32_t(lParam));
            return old;
        }
        case PBM_GETRANGE:
            if (lParam) *reinterpret_cast<PBRANGE*>(lParam) = PBRANGE{min_, max_};
            return wParam ? min_ : max_;
        case PBM_SETPOS: return setPos(int32_t(wParam));
        case PBM_DELTAPOS: return setPos(pos_ + int32_t(wParam));
        case PBM_GETPOS: return pos_;
        case PBM_SETSTEP: {
            int32_t old = step_;
            step_ = int32_t(wParam);
            return old;
        }
        case PBM_GETSTEP: return step_;
        case PBM_STEPIT: {
            int32_t old = pos_;
            // With a range of 0 to 100 and a step of 10, position 95 gives 105 and wraps to 5.
            // Landing exactly on the maximum stays there. A step of -10 from 3 gives -7 and wraps
            // to 93. The max_ > min_ tests also keep the remainder from dividing by zero.
            int32_t next = pos_ + step_;
            // Past the end the bar starts over from the beginning.
            if (max_ > min_ && next > max_) next = min_ + (next - min_) % (max_ - min_);
            if (max_ > min_ && next < min_) next = max_ - (min_ - next) % (max_ - min_);
            setPos(next);
            return old;
        }
        case PBM_SETBARCOLOR: {
            COLORREF old = bar_;
            bar_ = COLORREF(lParam);
            invalidate();
            return intptr_t(old);
        }
        case PBM_SETBKCOLOR: {
            COLORREF old = back_;
            back_ = COLORREF(lParam);
            invalidate();
            return intptr_t(old);
        }
        // Paint fills the whole client area itself, so erasing first would only add flicker.
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: paint(); return 0;
        default: return Default(message, wParam, lParam);
        }
    }

private:
    void setRange(int32_t lo, int32_t hi) {
        min_ = lo;
        max_ = hi;
        // Pulls the old position into the new range. The repaint below is still needed, as an
        // unchanged position fills a different share of the bar.
        setPos(pos_);
        invalidate();
    }

    intptr_t setPos(int32_t p) {
        int32_t old = pos_;
        // A reversed range skips the clamp, and paint then draws no bar.
        if (max_ >= min_) p = std::max(min_, std::min(p, max_));
        if (p != pos_) {
            pos_ = p;
            invalidate();
        }
        return old;
    }

    void paint() {
        PaintScope paint(hwnd(), nullptr);
        HDC dc = paint.dc();
        if (!dc) return;
        RECT r = client();
        FillSolid(dc, r, back_ == CLR_DEFAULT ? GetSysColor(COLOR_BTNFACE) : back_);
        FrameSolid(dc, r, GetSysColor(COLOR_BTNSHADOW));
        InflateRect(&r, -2, -2);
        // An empty or reversed range stops here, before the division by its length.
        if (max_ <= min_ || IsRectEmpty(r)) return;
        const COLORREF bar = bar_ == CLR_DEFAULT ? GetSysColor(COLOR_HIGHLIGHT) : bar_;
        const bool vertical = (style() & PBS_VERTICAL) != 0;
        const int64_t span = vertical ? Height(r) : Width(r);
        // The product is taken in 64 bits, since a wide range times the pixel span can pass 32. A
        // span of 196 at position 50 of 0 to 100 fills 98 pixels.
        const int32_t filled = int32_t(span * (pos_ - min_) / (max_ - min_));
        RECT f = r;
        if (vertical) f.top = r.bottom - filled;
        else f.right = r.left + filled;
        if (style() & PBS_SMOOTH) {
            FillSolid(dc, f, bar);
            return;
        }
        // Blocks two-thirds as wide as the bar is high, two pixels apart.
        const int32_t block = std::max(2, (vertical ? Width(r) : Height(r)) * 2 / 3);
        // The last block is cut at the filled edge: a bar 12 high has blocks of 8, and 25 filled
        // pixels show 0-8, 10-18 and 20-25.
        for (int32_t at = 0; at < filled; at += block + 2) {
            RECT b = f;
            if (vertical) {
                b.bottom = r.bottom - at;
                b.top = std::max(f.top, b.bottom - block);
            } else {
                b.left = r.left + at;
                b.right = std::min(f.right, b.left + block);
            }
            FillSolid(dc, b, bar);
        }
    }

    int32_t min_ = 0, max_ = 100, pos_ = 0, step_ = 10;
    COLORREF bar_ = CLR_DEFAULT, back_ = CLR_DEFAULT;
};

} // namespace

std::shared_ptr<ClassState> MakeProgress() { return std::make_shared<ProgressControl>(); }

} // namespace detail
} // namespace pfui
