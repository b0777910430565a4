// The static control: aligned text, a bitmap or an icon, frames and
// rectangles, etched and sunken lines, and clicks when it notifies.
#include "controls/Control.h"

namespace pfui {
namespace detail {
namespace {

// The style's type bits choose what is drawn, and owned_ decides who frees the image. Images
// loaded at creation are freed by the control, when replaced or at its end; those set by message
// are never freed here.
class StaticControl : public Control {
public:
    ~StaticControl() override { freeOwned(); }

protected:
    intptr_t Handle(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
        switch (message) {
        case WM_CREATE: {
            auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
            const uint32_t type = style() & SS_TYPEMASK;
            // The order of these tests matters: a resource given by number is not a real pointer,
            // so it must be ruled out before the name's first character is read.
            if ((type == SS_BITMAP || type == SS_ICON) && cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName) &&
                *cs->lpszName) {
                pfres::ResourceName name(cs->lpszName);
                if (type == SS_BITMAP) bitmap_ = LoadBitmap(cs->hInstance, name);
                else icon_ = LoadIcon(cs->hInstance, name);
                // Set even if the load failed; freeOwned tests each handle for null before freeing
                // it.
                owned_ = true;
                fitToImage();
            }
            return 0;
        }
        // Without SS_NOTIFY the mouse falls through to the window underneath, so the click cases
        // below matter only with that style.
        case WM_NCHITTEST: return (style() & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
        case WM_LBUTTONDOWN:
            if (style() & SS_NOTIFY) notifyCommand(STN_CLICKED);
            return 0;
        case WM_LBUTTONDBLCLK:
            if (style() & SS_NOTIFY) notifyCommand(STN_DBLCLK);
            return 0;
        case WM_ENABLE:
            if (style() & SS_NOTIFY) notifyCommand(wParam ? STN_ENABLE : STN_DISABLE);
            // Needed whatever the style, because disabled text is drawn in gray.
            invalidate(true);
            return 0;
        case WM_GETDLGCODE: return DLGC_STATIC;
        case WM_SETTEXT: {
            // Default handles the new text before the repaint is asked for, as paint reads it back
            // through GetWindowText.
            intptr_t r = Default(message, wParam, lParam);
            invalidate(true);
            return r;
        }
        case STM_SETIMAGE: return setImage(uint32_t(wParam), reinterpret_cast<void*>(lParam));
        case STM_GETIMAGE:
            // Any type other than IMAGE_BITMAP is answered with the icon.
            return wParam == IMAGE_BITMAP ? reinterpret_cast<intptr_t>(bitmap_) : reinterpret_cast<intptr_t>(icon_);
        case STM_SETICON: return setImage(IMAGE_ICON, reinterpret_cast<void*>(wParam));
        case STM_GETICON: return reinterpret_cast<intptr_t>(icon_);
        // Pictures and text fill their own background in paint; the frame and etched styles draw
        // only their lines.
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: paint(); return 0;
        // Frees the image while the window goes away. The flag is cleared with it, so the
        // destructor's later call does nothing.
        case WM_NCDESTROY: freeOwned(); return Default(message, wParam, lParam);
        default: return Default(message, wParam, lParam);
        }
    }

private:
    // Returns the previous image only if it came from a caller, who then has to free it.
    intptr_t setImage(uint32_t type, void* image) {
        void* old = type == IMAGE_BITMAP ? static_cast<void*>(bitmap_) : static_cast<void*>(icon_);
        if (owned_) {
            // An image loaded from the template is the control's own; one
            // given later stays the caller's.
            freeOwned();
            // The handle was just destroyed, so returning it would hand the caller a dead one.
            old = nullptr;
        }
        if (type == IMAGE_BITMAP) bitmap_ = static_cast<HBITMAP>(image);
        else icon_ = static_cast<HICON>(image);
        // Comes after the new handle is stored, since the size is read from it.
        fitToImage();
        invalidate(true);
        return reinterpret_cast<intptr_t>(old);
    }

    void freeOwned() {
        if (!owned_) return;
        if (bitmap_) DeleteObject(bitmap_);
        if (icon_) DestroyIcon(icon_);
        bitmap_ = nullptr;
        icon_ = nullptr;
        owned_ = false;
    }

    // Zero by zero stands for no image, or one whose size could not be read.
    SIZE imageSize() const {
        SIZE s{0, 0};
        if ((style() & SS_TYPEMASK) == SS_BITMAP && bitmap_) {
            BITMAP bm;
            if (GetObject(bitmap_, sizeof bm, &bm)) s = SIZE{bm.bmWidth, bm.bmHeight};
        } else if (icon_) {
            GetIconSize(icon_, &s);
        }
        return s;
    }

    // A picture control takes its picture's size unless it centres it.
    void fitToImage() {
        if (style() & (SS_CENTERIMAGE | SS_REALSIZEIMAGE)) return;
        SIZE s = imageSize();
        // Without a usable size the control keeps its own, so clearing the image does not collapse
        // it.
        if (s.cx > 0 && s.cy > 0)
            SetWindowPos(hwnd(), nullptr, 0, 0, s.cx, s.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    void paint() {
        PaintScope paint(hwnd(), font());
        HDC dc = paint.dc();
        if (!dc) return;
        const uint32_t st = style();
        const uint32_t type = st & SS_TYPEMASK;
        RECT r = client();
        switch (type) {
        // These brushes belong to the system and must not be deleted after use.
        case SS_BLACKRECT: FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME)); break;
        case SS_GRAYRECT: FillRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW)); break;
        case SS_WHITERECT: FillRect(dc, &r, GetSysColorBrush(COLOR_BTNHIGHLIGHT)); break;
        case SS_BLACKFRAME: FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME)); break;
        case SS_GRAYFRAME: FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW)); break;
        case SS_WHITEFRAME: FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNHIGHLIGHT)); break;
        case SS_ETCHEDHORZ: DrawEdge(dc, &r, EDGE_ETCHED, BF_TOP); break;
        case SS_ETCHEDVERT: DrawEdge(dc, &r, EDGE_ETCHED, BF_LEFT); break;
        case SS_ETCHEDFRAME: DrawEdge(dc, &r, EDGE_ETCHED, BF_RECT); break;
        case SS_BITMAP:
        case SS_ICON: {
            HBRUSH brush = colours(dc, WM_CTLCOLORSTATIC);
            FillRect(dc, &r, brush);
            SIZE s = imageSize();
            int32_t x = 0, y = 0;
            if (st & SS_CENTERIMAGE) {
                // An image larger than the control gets a negative offset and shows its middle:
                // 100 pixels in a width of 40 start at -30.
                x = (Width(r) - s.cx) / 2;
                y = (Height(r) - s.cy) / 2;
            }
            if (type == SS_BITMAP && bitmap_) {
                HDC mem = CreateCompatibleDC(dc);
                HBITMAP old = SelectObject(mem, bitmap_);
                BitBlt(dc, x, y, s.cx, s.cy, mem, 0, 0, SRCCOPY);
                // The bitmap has to be out of the memory DC before anyone can delete it or select
                // it into another one.
                SelectObject(mem, old);
                DeleteDC(mem);
            } else if (type == SS_ICON && icon_) {
                DrawIcon(dc, x, y, icon_);
            }
            break;
        }
        default: {
            HBRUSH brush = colours(dc, WM_CTLCOLORSTATIC);
            FillRect(dc, &r, brush);
            uint32_t format = DT_EXPANDTABS;
            if (type == SS_CENTER) format |= DT_CENTER;
            else if (type == SS_RIGHT) format |= DT_RIGHT;
            // DT_VCENTER works only together with DT_SINGLELINE, so SS_CENTERIMAGE sets both and
            // gives up word wrapping. SS_CENTER with it centres one line both ways.
            if (type == SS_LEFTNOWORDWRAP || type == SS_SIMPLE) format |= DT_SINGLELINE;
            else if (st & SS_CENTERIMAGE) format |= DT_SINGLELINE | DT_VCENTER;
            else format |= DT_WORDBREAK;
            if (st & SS_NOPREFIX) format |= DT_NOPREFIX;
            // Each ellipsis style adds DT_SINGLELINE, even where DT_WORDBREAK was chosen above.
            switch (st & SS_ELLIPSISMASK) {
            case SS_ENDELLIPSIS: format |= DT_END_ELLIPSIS | DT_SINGLELINE; break;
            case SS_PATHELLIPSIS: format |= DT_PATH_ELLIPSIS | DT_SINGLELINE; break;
            case SS_WORDELLIPSIS: format |= DT_WORD_ELLIPSIS | DT_SINGLELINE; break;
            default: break;
            }
            // Set after colours(), so gray wins over a text colour chosen there.
            if (!enabled()) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
            DrawText(dc, GetWindowText(hwnd()), &r, format);
            break;
        }
        }
        // Drawn last, or the fills above would cover the edge.
        if (st & SS_SUNKEN) DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
    }

    HBITMAP bitmap_ = nullptr;
    HICON icon_ = nullptr;
    // One flag for both handles: freeOwned clears the two together.
    bool owned_ = false;
};

} // namespace

std::shared_ptr<ClassState> MakeStatic() { return std::make_shared<StaticControl>(); }

} // namespace detail
} // namespace pfui
