// The button control: push and default buttons, check boxes (automatic and
// three-state), radio buttons, group boxes, push-like and icon buttons, flat
// or not.
#include "controls/Control.h"

namespace pfui {
namespace detail {
namespace {

// Turns mouse, keyboard and BM_ messages into a pressed look, a check state and BN_ notifications
// to the parent, and draws the result. Handle is the entry for each message and reads the kind of
// button afresh from the style bits. Mouse, space bar and BM_CLICK meet in click(), which first
// updates the automatic kinds and then notifies. State changes only mark the window for
// repainting; paint() later picks the push, check or group drawing from the same style bits and
// from check_ and pushed_.
class ButtonControl : public Control {
protected:
    intptr_t Handle(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
        const uint32_t type = style() & BS_TYPEMASK;
        switch (message) {
        case WM_GETDLGCODE:
            switch (type) {
            case BS_PUSHBUTTON: return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
            case BS_DEFPUSHBUTTON: return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
            case BS_RADIOBUTTON:
            case BS_AUTORADIOBUTTON: return DLGC_BUTTON | DLGC_RADIOBUTTON;
            case BS_GROUPBOX: return DLGC_STATIC;
            default: return DLGC_BUTTON;
            }
        // A group box lets the mouse through, so the controls it surrounds get their clicks.
        case WM_NCHITTEST: return type == BS_GROUPBOX ? HTTRANSPARENT : HTCLIENT;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            if (type == BS_GROUPBOX) return 0;
            // The second press of a double click is reported and ends here: no capture, no
            // tracking_, so the release that follows does nothing. Other kinds go on and treat it
            // as a new press, so two fast clicks toggle a check box twice.
            if (message == WM_LBUTTONDBLCLK && ((style() & BS_NOTIFY) || type == BS_RADIOBUTTON ||
                                                 type == BS_AUTORADIOBUTTON)) {
                notifyCommand(BN_DOUBLECLICKED);
                return 0;
            }
            SetFocus(hwnd());
            SetCapture(hwnd());
            tracking_ = true;
            setPushed(true);
            return 0;
        case WM_MOUSEMOVE:
            if (tracking_) {
                POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
                setPushed(PtInRect(client(), pt));
            }
            return 0;
        case WM_LBUTTONUP:
            if (tracking_) {
                // tracking_ goes first, so a WM_CAPTURECHANGED brought on by ReleaseCapture does
                // not count as a cancelled press.
                tracking_ = false;
                ReleaseCapture();
                POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
                const bool inside = PtInRect(client(), pt);
                setPushed(false);
                // Comes last: the parent may destroy the button while it handles the notification,
                // so nothing of the object is touched afterwards.
                if (inside) click();
            }
            return 0;
        case WM_CAPTURECHANGED:
            if (tracking_ && reinterpret_cast<HWND>(lParam) != hwnd()) {
                tracking_ = false;
                setPushed(false);
            }
            return 0;
        case WM_KEYDOWN:
            if (wParam == VK_SPACE && type != BS_GROUPBOX) setPushed(true);
            return 0;
        case WM_KEYUP:
            if (wParam == VK_SPACE && pushed_) {
                setPushed(false);
                click();
            }
            return 0;
        case WM_CHAR: return 0;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            // A press begun with the space bar ends without a click when the focus goes, since the
            // key-up will go elsewhere. A mouse press is left to the capture messages.
            if (message == WM_KILLFOCUS && pushed_ && !tracking_) setPushed(false);
            if (style() & BS_NOTIFY) notifyCommand(message == WM_SETFOCUS ? BN_SETFOCUS : BN_KILLFOCUS);
            invalidate();
            return 0;
        case WM_ENABLE:
            if (!wParam) {
                tracking_ = false;
                pushed_ = false;
            }
            invalidate(true);
            return 0;
        case BM_CLICK:
            if (enabled() && type != BS_GROUPBOX) click();
            return 0;
        case BM_GETCHECK: return check_;
        case BM_SETCHECK: {
            uint32_t v = uint32_t(wParam);
            // Only the three-state kinds can hold BST_INDETERMINATE; for the rest 2 becomes 1.
            // Values beyond 2 become 0, so check_ stays within 0 to 2, which the cycle in click()
            // and the drawing rely on.
            if (type != BS_3STATE && type != BS_AUTO3STATE && v == BST_INDETERMINATE) v = BST_CHECKED;
            if (v > BST_INDETERMINATE) v = BST_UNCHECKED;
            if (v != check_) {
                check_ = v;
                invalidate();
            }
            return 0;
        }
        case BM_GETSTATE:
            // Check state in the low two bits, then the pushed and focus flags: checked, pushed
            // and focused gives 1 | 4 | 8 = 13.
            return intptr_t(check_ | (pushed_ ? uint32_t(BST_PUSHED) : 0u) | (focused() ? uint32_t(BST_FOCUS) : 0u));
        case BM_SETSTATE: setPushed(wParam != 0); return 0;
        case BM_SETSTYLE:
            SetWindowLongPtr(hwnd(), GWL_STYLE, intptr_t((style() & ~BS_TYPEMASK) | (uint32_t(wParam) & BS_TYPEMASK)));
            if (lParam) invalidate(true);
            return 0;
        case BM_SETIMAGE: {
            void* old = image_;
            // The control never frees the picture: the old handle goes back to the caller, who
            // still owns it.
            image_ = reinterpret_cast<void*>(lParam);
            imageIsIcon_ = wParam == IMAGE_ICON;
            invalidate(true);
            return reinterpret_cast<intptr_t>(old);
        }
        case BM_GETIMAGE: return reinterpret_cast<intptr_t>(image_);
        case WM_SETTEXT: {
            intptr_t r = Default(message, wParam, lParam);
            invalidate(true);
            return r;
        }
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: paint(); return 0;
        default: return Default(message, wParam, lParam);
        }
    }

private:
    void setPushed(bool on) {
        if (on == pushed_) return;
        pushed_ = on;
        invalidate();
    }

    // State changes of the automatic kinds come before the notification.
    void click() {
        const uint32_t type = style() & BS_TYPEMASK;
        // Kept in a local because each message below may run code that destroys the window;
        // IsWindow checks it before the notification.
        HWND self = hwnd();
        switch (type) {
        case BS_AUTOCHECKBOX: SendMessage(self, BM_SETCHECK, check_ ? BST_UNCHECKED : BST_CHECKED, 0); break;
        case BS_AUTO3STATE: SendMessage(self, BM_SETCHECK, (check_ + 1) % 3, 0); break;
        case BS_AUTORADIOBUTTON: {
            HWND dialog = parent();
            // Walks the group until it comes round to this button. With A, B and C in a group and
            // B clicked, C and A are cleared, then B is checked.
            for (HWND h = self;;) {
                HWND next = GetNextDlgGroupItem(dialog, h, false);
                if (!next || next == self) break;
                // The same low style bits mean other things in other classes, so the class name is
                // checked as well.
                if ((GetWindowLongPtr(next, GWL_STYLE) & BS_TYPEMASK) == BS_AUTORADIOBUTTON &&
                    Lower(GetClassName(next)) == "button")
                    SendMessage(next, BM_SETCHECK, BST_UNCHECKED, 0);
                h = next;
            }
            SendMessage(self, BM_SETCHECK, BST_CHECKED, 0);
            break;
        }
        // Push buttons and the manual check and radio kinds only notify; the parent sets a new
        // check itself with BM_SETCHECK.
        default: break;
        }
        if (IsWindow(self)) notifyCommand(BN_CLICKED);
    }

    void paint() {
        PaintScope paint(hwnd(), font());
        HDC dc = paint.dc();
        if (!dc) return;
        const uint32_t st = style();
        const uint32_t type = st & BS_TYPEMASK;
        RECT r = client();
        // A check box or radio button with BS_PUSHLIKE is drawn as a push button, and paintPush
        // keeps it down while it is checked.
        const bool pushLike = type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || (st & BS_PUSHLIKE);
        if (type == BS_GROUPBOX) paintGroup(dc, r);
        else if (pushLike) paintPush(dc, r, st);
        else paintCheck(dc, r, st, type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON);
    }

    void paintPush(HDC dc, RECT r, uint32_t st) {
        // The parent's brush shows only round the corners of the face.
        colours(dc, WM_CTLCOLORBTN);
        const bool down = pushed_ || ((st & BS_PUSHLIKE) && check_ == BST_CHECKED);
        const COLORREF face = GetSysColor(COLOR_BTNFACE);
        COLORREF fill = down ? Mix(GetSysColor(COLOR_BTNSHADOW), face, 80)
                             : (check_ == BST_INDETERMINATE ? Mix(GetSysColor(COLOR_BTNHIGHLIGHT), face, 128) : face);
        FillSolid(dc, r, fill);
        const bool isDefault = (st & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
        FrameSolid(dc, r, isDefault ? GetSysColor(COLOR_WINDOWFRAME) : GetSysColor(COLOR_BTNSHADOW));
        if (isDefault) {
            RECT inner = r;
            InflateRect(&inner, -1, -1);
            FrameSolid(dc, inner, GetSysColor(COLOR_BTNSHADOW));
        }
        RECT content = r;
        InflateRect(&content, -3, -3);
        if (down) OffsetRect(&content, 1, 1);
        if ((st & (BS_ICON | BS_BITMAP)) && image_) {
            drawImage(dc, content);
        } else {
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, GetSysColor(enabled() ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
            uint32_t format = (st & BS_MULTILINE) ? DT_WORDBREAK : (DT_SINGLELINE | DT_VCENTER);
            // BS_CENTER is BS_LEFT and BS_RIGHT together, so the mask yields both bits. Neither or
            // both set means centred.
            uint32_t h = st & BS_CENTER;
            format |= h == BS_LEFT ? DT_LEFT : h == BS_RIGHT ? DT_RIGHT : DT_CENTER;
            DrawText(dc, GetWindowText(hwnd()), &content, format);
        }
        if (focused()) {
            // Measured from r, not content, so the focus frame stays put when the press shifts the
            // label by a pixel.
            RECT f = r;
            InflateRect(&f, -3, -3);
            DrawFocusRect(dc, &f);
        }
    }

    void drawImage(HDC dc, const RECT& area) {
        SIZE s{16, 16};
        if (imageIsIcon_) {
            GetIconSize(static_cast<HICON>(image_), &s);
        } else {
            BITMAP bm;
            if (GetObject(image_, sizeof bm, &bm)) s = SIZE{bm.bmWidth, bm.bmHeight};
        }
        int32_t x = area.left + (Width(area) - s.cx) / 2, y = area.top + (Height(area) - s.cy) / 2;
        if (imageIsIcon_) {
            DrawIcon(dc, x, y, static_cast<HICON>(image_));
        } else {
            HDC mem = CreateCompatibleDC(dc);
            HBITMAP old = SelectObject(mem, static_cast<HBITMAP>(image_));
            BitBlt(dc, x, y, s.cx, s.cy, mem, 0, 0, SRCCOPY);
            SelectObject(mem, old);
            DeleteDC(mem);
        }
        if (!enabled()) {
            // A disabled picture shows faded into the face.
            RECT img{x, y, x + s.cx, y + s.cy};
            for (int32_t yy = img.top; yy < img.bottom; ++yy)
                for (int32_t xx = img.left; xx < img.right; ++xx) {
                    COLORREF c = GetPixel(dc, xx, yy);
                    if (c != CLR_INVALID) SetPixel(dc, xx, yy, Mix(c, GetSysColor(COLOR_BTNFACE), 96));
                }
        }
    }

    void paintCheck(HDC dc, RECT r, uint32_t st, bool radio) {
        HBRUSH brush = colours(dc, WM_CTLCOLORSTATIC);
        FillRect(dc, &r, brush);
        const int box = 13;
        const bool leftText = (st & BS_LEFTTEXT) != 0;
        RECT b{leftText ? r.right - box : r.left, r.top + (Height(r) - box) / 2, 0, 0};
        b.right = b.left + box;
        b.bottom = b.top + box;
        const COLORREF inside = enabled() && !pushed_ ? GetSysColor(COLOR_WINDOW) : GetSysColor(COLOR_BTNFACE);
        const COLORREF mark = GetSysColor(enabled() ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
        if (radio) {
            GdiObject<HBRUSH> fill(CreateSolidBrush(inside));
            GdiObject<HPEN> pen(CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW)));
            // Declared after the brush and pen, so destroyed before them: a GDI object should be
            // out of the DC when it is deleted.
            SelectGuard<HBRUSH> keepBrush(dc, fill);
            SelectGuard<HPEN> keepPen(dc, pen);
            // The circle spans 0 to 12 within the box and the dot 4 to 8, so both centre on 6.
            Ellipse(dc, b.left, b.top, b.right - 1, b.bottom - 1);
            if (check_) {
                GdiObject<HBRUSH> dot(CreateSolidBrush(mark));
                GdiObject<HPEN> dotPen(CreatePen(PS_SOLID, 1, mark));
                SelectGuard<HBRUSH> keepDot(dc, dot);
                SelectGuard<HPEN> keepDotPen(dc, dotPen);
                Ellipse(dc, b.left + 4, b.top + 4, b.left + 8, b.top + 8);
            }
        } else {
            FillSolid(dc, b, inside);
            FrameSolid(dc, b, GetSysColor(COLOR_BTNSHADOW));
            if (check_ == BST_CHECKED) {
                // A tick, three pixels thick.
                GdiObject<HPEN> pen(CreatePen(PS_SOLID, 1, mark));
                SelectGuard<HPEN> keep(dc, pen);
                // Three copies of one stroke, each a pixel lower: (3,5) to (5,7) to (10,2) within
                // the box. LineTo leaves out its end point, so the tick stops at x = 9.
                for (int d = 0; d < 3; ++d) {
                    MoveToEx(dc, b.left + 3, b.top + 5 + d, nullptr);
                    LineTo(dc, b.left + 5, b.top + 7 + d);
                    LineTo(dc, b.left + 10, b.top + 2 + d);
                }
            } else if (check_ == BST_INDETERMINATE) {
                RECT in = b;
                InflateRect(&in, -3, -3);
                FillSolid(dc, in, GetSysColor(COLOR_GRAYTEXT));
            }
        }
        RECT text = r;
        if (leftText) text.right = b.left - 4;
        else text.left = b.right + 4;
        if (!enabled()) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
        uint32_t format = (st & BS_MULTILINE) ? DT_WORDBREAK : (DT_SINGLELINE | DT_VCENTER);
        DrawText(dc, GetWindowText(hwnd()), &text, format);
        if (focused()) {
            RECT measure = text;
            DrawText(dc, GetWindowText(hwnd()), &measure, format | DT_CALCRECT);
            // For text 14 high in an area 20 high, the frame runs from (20 - 14) / 2 - 1 = 2 to 2
            // + 14 + 2 = 18, one pixel clear above and below.
            RECT f{text.left - 1, text.top + (Height(text) - Height(measure)) / 2 - 1, measure.right + 1, 0};
            f.bottom = f.top + Height(measure) + 2;
            if (st & BS_MULTILINE) f.top = text.top;
            DrawFocusRect(dc, &f);
        }
    }

    void paintGroup(HDC dc, RECT r) {
        HBRUSH brush = colours(dc, WM_CTLCOLORSTATIC);
        TEXTMETRIC tm;
        GetTextMetrics(dc, &tm);
        std::string text = GetWindowText(hwnd());
        RECT frame{r.left, r.top + tm.tmHeight / 2, r.right, r.bottom};
        DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
        if (text.empty()) return;
        RECT label{r.left + 8, r.top, r.right - 8, r.top + tm.tmHeight};
        RECT measure = label;
        DrawText(dc, text, &measure, DT_SINGLELINE | DT_CALCRECT);
        // For text 40 wide in a box 100 wide, measure.right is 48 and the label ends at 50. With
        // left moved to 6, the fill wipes the edge from 6 to 50, and the text starts at 8. Long
        // captions stop 8 short of the right edge.
        label.right = std::min(label.right, measure.right + 2);
        label.left -= 2;
        FillRect(dc, &label, brush);
        label.left += 2;
        if (!enabled()) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
        DrawText(dc, text, &label, DT_SINGLELINE | DT_LEFT | DT_TOP);
    }

    uint32_t check_ = BST_UNCHECKED;
    bool pushed_ = false;
    // True while a mouse press is in progress, even with the pointer dragged off the button, when
    // pushed_ is false.
    bool tracking_ = false;
    // An HICON or an HBITMAP, as imageIsIcon_ tells; not owned.
    void* image_ = nullptr;
    bool imageIsIcon_ = false;
};

} // namespace

std::shared_ptr<ClassState> MakeButton() { return std::make_shared<ButtonControl>(); }

} // namespace detail
} // namespace pfui
