// The up-down control with a buddy window: a range, a position written into
// the buddy as a number, arrow clicks and the buddy's arrow keys.
#include "controls/Control.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace pfui {
namespace detail {
namespace {

// The buddy's arrow keys reach the control through two messages of its own.
constexpr uint32_t kKeyStep = WM_USER + 0x7F0;   // wParam: 1 up, 0 down
// Sent when the arrow key is let go, so that holding a key ends with SB_ENDSCROLL just as holding
// the mouse button does.
constexpr uint32_t kKeyEnd = WM_USER + 0x7F1;

// The position lives in pos_, but with UDS_SETBUDDYINT the buddy's text may be edited by the user,
// so it is read back before a step or a query. Minimum and maximum may stand in either order; code
// that needs a lower and an upper bound sorts them first.
class UpDownControl : public Control {
public:
    ~UpDownControl() override { unhook(); }

protected:
    intptr_t Handle(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
        switch (message) {
        case WM_CREATE:
            // Takes the window just before this one in the order of siblings, so the buddy has to
            // exist by the time this control is created.
            if (style() & UDS_AUTOBUDDY) setBuddy(GetWindow(hwnd(), GW_HWNDPREV));
            return 0;
        // Once the window is gone the hook would send the buddy's keys to a dead handle. The
        // destructor calls unhook() too, which then finds nothing left to do.
        case WM_DESTROY: unhook(); return 0;
        case UDM_SETBUDDY: return reinterpret_cast<intptr_t>(setBuddy(reinterpret_cast<HWND>(wParam)));
        case UDM_GETBUDDY: return reinterpret_cast<intptr_t>(buddy_);
        case UDM_SETRANGE:
            // Low word the maximum, high word the minimum, both signed.
            max_ = int16_t(LOWORD(uintptr_t(lParam)));
            min_ = int16_t(HIWORD(uintptr_t(lParam)));
            clampToRange();
            return 0;
        case UDM_GETRANGE: return MAKELONG(max_, min_);
        case UDM_SETRANGE32:
            min_ = int32_t(wParam);
            max_ = int32_t(lParam);
            clampToRange();
            return 0;
        case UDM_GETRANGE32:
            if (wParam) *reinterpret_cast<int*>(wParam) = min_;
            if (lParam) *reinterpret_cast<int*>(lParam) = max_;
            return 0;
        // The low word is signed, so 0xFFFB means -5. Positions beyond 16 bits need UDM_SETPOS32.
        case UDM_SETPOS: return setPos(int16_t(LOWORD(uintptr_t(lParam))));
        case UDM_SETPOS32: return setPos(int32_t(lParam));
        case UDM_GETPOS: {
            // If the buddy holds no usable number, the high word of the answer is 1 and the low
            // word is the last good position.
            bool ok = readBuddy();
            return MAKELONG(int(int16_t(pos_)), ok ? 0 : 1);
        }
        case UDM_GETPOS32: {
            bool ok = readBuddy();
            if (lParam) *reinterpret_cast<bool*>(lParam) = !ok;
            return pos_;
        }
        case UDM_SETBASE: {
            int old = base_;
            // Other bases are ignored; the answer is the base before the call in either case.
            if (wParam == 10 || wParam == 16) base_ = int(wParam);
            return old;
        }
        case UDM_GETBASE: return base_;
        case WM_LBUTTONDOWN: {
            POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            RECT c = client();
            const bool up = (style() & UDS_HORZ) ? pt.x >= (c.left + c.right) / 2 : pt.y < (c.top + c.bottom) / 2;
            pressed_ = up ? 1 : 2;
            // The capture brings the button's release here even when the pointer has left the
            // control, so the half does not stay pressed.
            SetCapture(hwnd());
            invalidate();
            step(up);
            return 0;
        }
        case WM_LBUTTONUP:
            // A release without a press that began here is ignored, so SB_ENDSCROLL always follows
            // a press.
            if (pressed_) {
                pressed_ = 0;
                ReleaseCapture();
                invalidate();
                notifyScroll(SB_ENDSCROLL);
            }
            return 0;
        case kKeyStep: step(wParam != 0); return 0;
        case kKeyEnd: notifyScroll(SB_ENDSCROLL); return 0;
        case WM_ENABLE: invalidate(); return 0;
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: paint(); return 0;
        default: return Default(message, wParam, lParam);
        }
    }

private:
    HWND setBuddy(HWND buddy) {
        HWND old = buddy_;
        // Must run before buddy_ changes, because the hook is removed from the window buddy_ still
        // names.
        unhook();
        buddy_ = IsWindow(buddy) ? buddy : nullptr;
        if (!buddy_) return old;
        const uint32_t st = style();
        if (st & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT)) {
            // Beside the buddy, as tall as it; the buddy gives up the room.
            RECT b;
            GetWindowRect(buddy_, &b);
            HWND p = parent();
            // GetWindowRect answers in screen coordinates, while MoveWindow places a child window
            // in those of its parent.
            MapWindowRect(nullptr, p, &b);
            RECT self;
            GetWindowRect(hwnd(), &self);
            int32_t w = Width(self) > 0 ? Width(self) : 16;
            if (st & UDS_ALIGNRIGHT) {
                // The two overlap by 2 pixels. A buddy from 10 to 110 and a control 16 wide give a
                // buddy from 10 to 96 and the control from 94 to 110.
                MoveWindow(buddy_, b.left, b.top, std::max(0, Width(b) - w + 2), Height(b), true);
                MoveWindow(hwnd(), b.right - w, b.top, w, Height(b), true);
            } else {
                MoveWindow(buddy_, b.left + w - 2, b.top, std::max(0, Width(b) - w + 2), Height(b), true);
                MoveWindow(hwnd(), b.left, b.top, w, Height(b), true);
            }
        }
        if (st & UDS_ARROWKEYS) {
            HWND self = hwnd();
            // The hook holds the window handle, not the object, and reaches the control by
            // messages. Up and down are swallowed here, so the buddy does not act on them as well.
            hook_ = AddWindowHook(buddy_, [self](HWND, uint32_t m, uintptr_t w, intptr_t l,
                                                 const std::function<intptr_t(uint32_t, uintptr_t, intptr_t)>& next)
                                              -> intptr_t {
                if ((m == WM_KEYDOWN || m == WM_KEYUP) && (w == VK_UP || w == VK_DOWN)) {
                    if (m == WM_KEYDOWN) SendMessage(self, kKeyStep, w == VK_UP ? 1 : 0, 0);
                    else SendMessage(self, kKeyEnd, 0, 0);
                    return 0;
                }
                // Without this a dialog would use the arrows to move between its controls and the
                // buddy would not receive them.
                if (m == WM_GETDLGCODE) return next(m, w, l) | DLGC_WANTARROWS;
                return next(m, w, l);
            });
        }
        if (st & UDS_SETBUDDYINT) writeBuddy();
        return old;
    }

    void unhook() {
        if (hook_ && buddy_) RemoveWindowHook(buddy_, hook_);
        hook_ = 0;
    }

    void clampToRange() {
        const int32_t lo = std::min(min_, max_), hi = std::max(min_, max_);
        pos_ = std::max(lo, std::min(pos_, hi));
        invalidate();
    }

    intptr_t setPos(int32_t p) {
        int32_t old = pos_;
        const int32_t lo = std::min(min_, max_), hi = std::max(min_, max_);
        pos_ = std::max(lo, std::min(p, hi));
        if (style() & UDS_SETBUDDYINT) writeBuddy();
        return old;
    }

    // The buddy's number becomes the position when it is one within range.
    bool readBuddy() {
        // Without a number in the buddy to consult, pos_ is the position as it stands, and that
        // counts as success.
        if (!buddy_ || !(style() & UDS_SETBUDDYINT)) return true;
        std::string text = GetWindowText(buddy_);
        std::string digits;
        for (char c : text)
            if (c != ',' && c != ' ') digits.push_back(c);
        if (digits.empty()) return false;
        try {
            size_t used = 0;
            long v = std::stol(digits, &used, base_);
            // The whole text has to be a number: "12a" uses 2 of 3 characters and is refused. In
            // base 16 the prefix is accepted, so "0x001F" gives 31.
            if (used != digits.size()) return false;
            const int32_t lo = std::min(min_, max_), hi = std::max(min_, max_);
            if (v < lo || v > hi) return false;
            pos_ = int32_t(v);
            return true;
        } catch (...) {
            return false;
        }
    }

    void writeBuddy() {
        if (!buddy_) return;
        std::string text;
        if (base_ == 16) {
            char buffer[16];
            std::snprintf(buffer, sizeof buffer, "0x%04X", uint32_t(pos_));
            text = buffer;
        } else {
            // Widened to 64 bits because the lowest 32 bit value has no positive counterpart. The
            // sign is added last so that the commas count digits only: -1234567 becomes 1234,567,
            // then 1,234,567, then -1,234,567.
            text = std::to_string(pos_ < 0 ? -int64_t(pos_) : int64_t(pos_));
            if (!(style() & UDS_NOTHOUSANDS))
                for (int i = int(text.size()) - 3; i > 0; i -= 3) text.insert(size_t(i), ",");
            if (pos_ < 0) text.insert(0, "-");
        }
        SetWindowText(buddy_, text);
    }

    void step(bool up) {
        // A number typed into the buddy becomes the starting point; if it cannot be used, the step
        // starts from the last good position.
        readBuddy();
        const int32_t direction = max_ >= min_ ? 1 : -1;   // up moves towards the maximum
        const int32_t delta = up ? direction : -direction;
        const int32_t lo = std::min(min_, max_), hi = std::max(min_, max_);
        int32_t next = pos_ + delta;
        // Past an end the position stays there, or with UDS_WRAP goes to the other end. In the
        // default range up means -1, so 50 becomes 49, and up from 0 wraps to 100.
        if (next > hi) next = (style() & UDS_WRAP) ? lo : hi;
        if (next < lo) next = (style() & UDS_WRAP) ? hi : lo;
        NMUPDOWN nm{};
        nm.iPos = pos_;
        nm.iDelta = delta;
        if (notify(&nm.hdr, UDN_DELTAPOS)) return;   // the parent refused the change
        // At an end without wrapping the parent has been asked, but nothing moves and no scroll
        // message follows.
        if (next == pos_) return;
        // The position is stored before the scroll message, which carries pos_ and must show the
        // new value.
        setPos(next);
        notifyScroll(SB_THUMBPOSITION);
    }

    void notifyScroll(uint32_t code) { Control::notifyScroll((style() & UDS_HORZ) != 0, code, pos_); }

    void paint() {
        PaintScope paint(hwnd(), nullptr);
        HDC dc = paint.dc();
        if (!dc) return;
        RECT c = client();
        const bool horizontal = (style() & UDS_HORZ) != 0;
        RECT first = c, second = c;
        if (horizontal) first.right = second.left = (c.left + c.right) / 2;
        else first.bottom = second.top = (c.top + c.bottom) / 2;
        // first: down (or left), second: up (or right) when horizontal;
        // vertically the upper half is up.
        RECT upRect = horizontal ? second : first, downRect = horizontal ? first : second;
        // The parts are numbered like pressed_, 1 for up and 2 for down, so one comparison finds
        // the half to draw as pressed.
        for (int part = 1; part <= 2; ++part) {
            RECT r = part == 1 ? upRect : downRect;
            const bool down = pressed_ == part;
            FillSolid(dc, r, down ? Mix(GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNFACE), 80)
                                  : GetSysColor(COLOR_BTNFACE));
            FrameSolid(dc, r, GetSysColor(COLOR_BTNSHADOW));
            const COLORREF ink = GetSysColor(enabled() ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
            GdiObject<HPEN> pen(CreatePen(PS_SOLID, 1, ink));
            GdiObject<HBRUSH> brush(CreateSolidBrush(ink));
            // Declared after the pen and the brush, the guards are destroyed before them, as GDI
            // does not delete an object that is still selected.
            SelectGuard<HPEN> keepPen(dc, pen);
            SelectGuard<HBRUSH> keepBrush(dc, brush);
            const int32_t cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
            POINT tri[3];
            if (horizontal) {
                const int32_t s = part == 1 ? 1 : -1;
                tri[0] = POINT{cx - s * 2, cy - 3};
                tri[1] = POINT{cx - s * 2, cy + 3};
                tri[2] = POINT{cx + s * 1, cy};
            } else {
                // Up has s = -1: the base lies at cy + 1 and the tip at cy - 2, so the arrow
                // points upwards, as y grows downwards.
                const int32_t s = part == 1 ? -1 : 1;
                tri[0] = POINT{cx - 3, cy - s * 1};
                tri[1] = POINT{cx + 3, cy - s * 1};
                tri[2] = POINT{cx, cy + s * 2};
            }
            Polygon(dc, tri, 3);
        }
    }

    HWND buddy_ = nullptr;
    // Identifies the hook on the buddy; 0 means there is none.
    uint64_t hook_ = 0;
    int32_t min_ = 100, max_ = 0, pos_ = 0;   // the platform's default range runs backwards
    int base_ = 10;
    int pressed_ = 0;   // 1 up, 2 down
};

} // namespace

std::shared_ptr<ClassState> MakeUpDown() { return std::make_shared<UpDownControl>(); }

} // namespace detail
} // namespace pfui
