// The status bar: parts by their right edges, a text per part with or
// without a border, the simple mode, and the size grip.
#include "controls/Control.h"

#include "base/Text.h"

#include <algorithm>
#include <cstring>

namespace pfui {
namespace detail {
namespace {

// Draws and answers for a strip of text parts along an edge of its parent. Messages arrive in
// Handle, which changes the stored edges, texts and flags and asks for a repaint; painting later
// turns that state into rectangles and text. A size message makes the bar measure its font and
// place itself from the parent's client area, whatever size the message carried. One test decides
// whether the grip shows, and hit testing, part widths and drawing go by it.
constexpr int kGrip = 14;
constexpr int kGap = 2;   // between parts

// The text keeps its leading tabs, since they are read as alignment only when the part is drawn.
// The flags are the drawing bits exactly as they came in the message.
struct Part {
    std::string text;
    uint32_t flags = 0;
};

// edges_ and parts_ have the same length, at least one, so an index checked against either is good
// for both and parts_[0] can be used unchecked.
class StatusBarControl : public Control {
protected:
    intptr_t Handle(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
        switch (message) {
        case WM_CREATE: {
            auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
            // A name that is really a resource number is no pointer and must not be read as text.
            if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) parts_[0].text = cs->lpszName;
            return 0;
        }
        case WM_SIZE:
            layout();
            invalidate();
            return 0;
        case SB_SETPARTS: {
            const int count = int(wParam);
            const int32_t* edges = reinterpret_cast<const int32_t*>(lParam);
            // Refusing a count below 1 keeps parts_[0] in being for the window text messages.
            if (count < 1 || count > 256 || !edges) return 0;
            edges_.assign(edges, edges + count);
            // Parts that remain keep their text and flags; added ones start empty with a sunken
            // border.
            parts_.resize(size_t(count));
            invalidate();
            return 1;
        }
        case SB_GETPARTS: {
            int32_t* out = reinterpret_cast<int32_t*>(lParam);
            if (out)
                for (size_t i = 0; i < std::min<size_t>(wParam, edges_.size()); ++i) out[i] = edges_[i];
            // The full number of parts is returned even when the buffer is null or shorter, so a
            // caller can ask for the count first.
            return intptr_t(edges_.size());
        }
        case SB_SETTEXT: {
            // The low byte of wParam is the part and the next byte its drawing flags: 0x0101 is
            // part 1 with flag 0x0100.
            Part* part = partOf(uint32_t(wParam) & 0xFF);
            if (!part) return 0;
            const char* text = reinterpret_cast<const char*>(lParam);
            part->text = text ? text : "";
            part->flags = uint32_t(wParam) & 0xFF00;
            invalidate();
            return 1;
        }
        case SB_GETTEXT:
        case SB_GETTEXTLENGTH: {
            Part* part = partOf(uint32_t(wParam) & 0xFF);
            if (!part) return 0;
            if (message == SB_GETTEXT && lParam) std::strcpy(reinterpret_cast<char*>(lParam), part->text.c_str());
            // Length in the low word, flags in the high word: five characters with flag 0x0100
            // give 0x01000005.
            return MAKELONG(int(part->text.size()), int(part->flags));
        }
        case WM_SETTEXT: {
            const char* text = reinterpret_cast<const char*>(lParam);
            // The window text is the text of part 0, in simple mode too; the flags of that part
            // are left alone.
            parts_[0].text = text ? text : "";
            invalidate();
            return 1;
        }
        case WM_GETTEXT: return CopyTextOut(parts_[0].text, wParam, lParam);
        case WM_GETTEXTLENGTH: return intptr_t(parts_[0].text.size());
        case SB_SIMPLE:
            simple_ = wParam != 0;
            invalidate();
            return 0;
        case SB_ISSIMPLE: return simple_ ? 1 : 0;
        case SB_SETMINHEIGHT:
            minHeight_ = int32_t(wParam);
            return 0;
        case SB_GETBORDERS: {
            int32_t* out = reinterpret_cast<int32_t*>(lParam);
            if (!out) return 0;
            out[0] = 0;
            out[1] = 2;
            out[2] = kGap;
            return 1;
        }
        case SB_GETRECT: {
            RECT* out = reinterpret_cast<RECT*>(lParam);
            if (!out || wParam >= edges_.size()) return 0;
            *out = partRect(size_t(wParam));
            return 1;
        }
        case WM_NCHITTEST: {
            // The grip sizes the window the bar is in, where that can be sized.
            POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            ScreenToClient(hwnd(), &p);
            const RECT c = client();
            HWND top = GetAncestorRoot(hwnd());
            if (showsGrip() && (GetWindowLongPtr(top, GWL_STYLE) & WS_THICKFRAME) &&
                PtInRect(RECT{c.right - kGrip, c.top, c.right, c.bottom}, p))
                return HTBOTTOMRIGHT;
            return Default(message, wParam, lParam);
        }
        // paint fills the whole client area itself, so a separate erase would only add flicker.
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: paint(); return 0;
        default: return Default(message, wParam, lParam);
        }
    }

private:
    Part* partOf(uint32_t index) {
        // The simple text is stored apart from the parts, so switching modes loses neither.
        if (index == SB_SIMPLEID) return &simpleText_;
        return index < parts_.size() ? &parts_[index] : nullptr;
    }

    int32_t naturalHeight() const {
        HDC dc = CreateCompatibleDC(nullptr);
        HFONT old = SelectObject(dc, font());
        TEXTMETRIC tm;
        GetTextMetrics(dc, &tm);
        // The font must be out of the DC before the DC is deleted.
        SelectObject(dc, old);
        DeleteDC(dc);
        // A font 13 pixels high gives 20, unless the minimum height is larger.
        return std::max(minHeight_, tm.tmHeight + 7);
    }

    // Places the bar at its parent's edge and gives it its height, as its
    // common-control styles ask.
    void layout() {
        // SetWindowPos below sends WM_SIZE back to this window before it returns; without the flag
        // that would start another layout inside this one.
        if (inLayout_) return;
        const uint32_t st = style();
        if (st & CCS_NORESIZE) return;
        inLayout_ = true;
        RECT self;
        GetWindowRect(hwnd(), &self);
        MapWindowRect(nullptr, parent(), &self);
        const int32_t h = naturalHeight();
        if (st & CCS_NOPARENTALIGN) {
            if (Height(self) != h) SetWindowPos(hwnd(), nullptr, 0, 0, Width(self), h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        } else {
            RECT pc;
            GetClientRect(parent(), &pc);
            // CCS_BOTTOM contains the CCS_TOP bit, so the two are told apart by masking and
            // comparing. A bar with neither style goes to the bottom.
            const bool top = (st & CCS_BOTTOM) == CCS_TOP;
            SetWindowPos(hwnd(), nullptr, 0, top ? 0 : pc.bottom - h, Width(pc), h, SWP_NOZORDER | SWP_NOACTIVATE);
        }
        inLayout_ = false;
    }

    bool showsGrip() const {
        if (!(style() & SBARS_SIZEGRIP)) return false;
        HWND top = GetAncestorRoot(hwnd());
        // A maximized window cannot be dragged by its corner, so the grip goes away and the last
        // part gets its room back.
        return !IsZoomed(top);
    }

    RECT partRect(size_t i) const {
        RECT c = client();
        // With edges 100, 200, -1 and a client width of 300, part 1 spans 102 to 200 and part 2
        // spans 202 to 300, or to 286 with the grip.
        int32_t left = i == 0 ? 0 : std::min(edges_[i - 1], c.right) + kGap;
        int32_t right = edges_[i] < 0 ? c.right : std::min(edges_[i], c.right);
        if (i + 1 == edges_.size() && showsGrip()) right = std::min(right, c.right - kGrip);
        // In a window narrower than the edges, left can pass right; the part then becomes empty
        // instead of inverted.
        return RECT{left, c.top + 2, std::max(left, right), c.bottom};
    }

    void drawPart(HDC dc, RECT r, const Part& part) {
        if (!(part.flags & SBT_NOBORDERS)) {
            RECT edge = r;
            DrawEdge(dc, &edge, (part.flags & SBT_POPOUT) ? BDR_RAISEDINNER : BDR_SUNKENOUTER, BF_RECT);
        }
        // Done with or without a border, so the text starts at the same place in both cases.
        InflateRect(&r, -3, -1);
        // A leading tab centres the text, two right-align it.
        std::string text = part.text;
        uint32_t align = DT_LEFT;
        // Two tabs are tested first, because such a text also begins with one tab.
        if (text.rfind("\t\t", 0) == 0) {
            align = DT_RIGHT;
            text.erase(0, 2);
        } else if (text.rfind("\t", 0) == 0) {
            align = DT_CENTER;
            text.erase(0, 1);
        }
        DrawText(dc, text, &r, align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    }

    void paint() {
        PaintScope paint(hwnd(), font());
        HDC dc = paint.dc();
        if (!dc) return;
        RECT c = client();
        FillRect(dc, &c, GetSysColorBrush(COLOR_BTNFACE));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        if (simple_) {
            RECT r{c.left, c.top + 2, showsGrip() ? c.right - kGrip : c.right, c.bottom};
            drawPart(dc, r, simpleText_);
        } else {
            for (size_t i = 0; i < edges_.size(); ++i) drawPart(dc, partRect(i), parts_[i]);
        }
        if (showsGrip()) {
            GdiObject<HPEN> light(CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT)));
            GdiObject<HPEN> dark(CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW)));
            for (int k = 0; k < 3; ++k) {
                // The offsets are 2, 6 and 10. Each step draws two dark diagonals and a light one,
                // the outermost at 12, which stays inside kGrip.
                const int32_t off = 4 * k + 2;
                SelectObject(dc, static_cast<HPEN>(dark));
                MoveToEx(dc, c.right - off, c.bottom - 1, nullptr);
                LineTo(dc, c.right, c.bottom - 1 - off);
                MoveToEx(dc, c.right - off - 1, c.bottom - 1, nullptr);
                LineTo(dc, c.right, c.bottom - 2 - off);
                SelectObject(dc, static_cast<HPEN>(light));
                MoveToEx(dc, c.right - off - 2, c.bottom - 1, nullptr);
                LineTo(dc, c.right, c.bottom - 3 - off);
            }
            // Puts a stock pen in the DC so that neither pen is still selected when its wrapper
            // goes out of scope.
            SelectObject(dc, static_cast<HPEN>(GetStockObject(BLACK_PEN)));
        }
    }

    // A negative edge means the right end of the bar, so a new bar is one part across its full
    // width.
    std::vector<int32_t> edges_{-1};
    std::vector<Part> parts_{Part{}};
    Part simpleText_;
    bool simple_ = false;
    int32_t minHeight_ = 0;
    bool inLayout_ = false;
};

} // namespace

std::shared_ptr<ClassState> MakeStatusBar() { return std::make_shared<StatusBarControl>(); }

} // namespace detail
} // namespace pfui
