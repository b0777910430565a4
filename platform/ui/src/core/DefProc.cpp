// The default window procedure and the frame of a window: caption, border,
// system buttons, and where a point lies on them.
#include "core/State.h"
#include "core/Desktop.h"

#include "ui/Gdi.h"

#include "base/Text.h"

#include <algorithm>
#include <cstring>

namespace pfui {

using namespace detail;

namespace {

// The frame of one window, worked out afresh from its record each time, so that drawing and hit
// testing use the same rectangles. Drawing has to shift them back to the window's own coordinates.
struct FrameParts {
    RECT window;    // screen
    RECT client;    // screen
    RECT caption;   // screen, empty without a caption
    RECT close, maximize, minimize, help;   // screen, empty when absent
};

// Reads a live record, so call it with G().m held.
FrameParts PartsOf(const WindowRecord& rec) {
    FrameParts f{};
    f.window = WindowRectOnScreen(rec);
    f.client = rec.client;
    OffsetRect(&f.client, f.window.left, f.window.top);
    int ch = CaptionHeight(rec.style, rec.exStyle);
    // Without a caption the caption and button rectangles stay zero. Callers test them with
    // IsRectEmpty rather than looking at the styles again.
    if (!ch) return f;
    RECT in = FrameInsets(rec.style, rec.exStyle);
    int border = in.left;
    // For a 200 wide window at 0, 0 with border 3 and ch 19 the caption is {3, 3, 197, 21}. The
    // buttons are then 14 square: close spans 181 to 195, and the next one to the left 165 to 179,
    // two pixels apart.
    f.caption = RECT{f.window.left + border, f.window.top + border, f.window.right - border,
                     f.window.top + border + ch - 1};
    const int bw = ch - 5, bh = ch - 5;
    int right = f.caption.right - 2;
    auto box = [&](RECT* r) {
        *r = RECT{right - bw, f.caption.top + 2, right, f.caption.top + 2 + bh};
        right -= bw + 2;
    };
    if (rec.style & WS_SYSMENU) box(&f.close);
    if ((rec.style & WS_SYSMENU) && (rec.style & (WS_MAXIMIZEBOX | WS_MINIMIZEBOX))) {
        // Both places are taken even if only one box is wanted, and the unwanted one is emptied
        // afterwards. A lone minimise button so keeps its usual place, with a gap beside the close
        // button. The help button appears only when neither box is there.
        box(&f.maximize);
        box(&f.minimize);
        if (!(rec.style & WS_MAXIMIZEBOX)) SetRectEmpty(&f.maximize);
        if (!(rec.style & WS_MINIMIZEBOX)) SetRectEmpty(&f.minimize);
    } else if ((rec.style & WS_SYSMENU) && (rec.exStyle & WS_EX_CONTEXTHELP)) {
        box(&f.help);
    }
    return f;
}

// kind is 0 for close, 1 for maximise and 2 for minimise; anything else draws the help mark. The
// calls at the end of DrawNonClient depend on these numbers.
void DrawCaptionButton(HDC dc, RECT r, int kind) {
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    RECT edge = r;
    DrawEdge(dc, &edge, EDGE_RAISED, BF_RECT);
    GdiObject<HPEN> pen(CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNTEXT)));
    // Declared after the pen and so destroyed before it: the old pen is back in the DC by the time
    // this one is deleted. Keep the two in this order.
    SelectGuard<HPEN> keep(dc, pen);
    const int32_t cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    switch (kind) {
    case 0:   // close: an x, two pixels thick
        // LineTo stops short of its end point, so each stroke covers the seven rows cy - 3 to cy +
        // 3. The second pass, one pixel to the right, gives the thickness.
        for (int d = 0; d < 2; ++d) {
            MoveToEx(dc, cx - 4 + d, cy - 3, nullptr);
            LineTo(dc, cx + 3 + d, cy + 4);
            MoveToEx(dc, cx + 2 + d, cy - 3, nullptr);
            LineTo(dc, cx - 5 + d, cy + 4);
        }
        break;
    case 1: {   // maximise: a window
        RECT w{cx - 4, cy - 4, cx + 5, cy + 4};
        FrameRect(dc, &w, GetSysColorBrush(COLOR_BTNTEXT));
        RECT bar{w.left, w.top + 1, w.right, w.top + 2};
        FillRect(dc, &bar, GetSysColorBrush(COLOR_BTNTEXT));
        break;
    }
    case 2: {   // minimise: a bar
        RECT bar{cx - 4, cy + 2, cx + 3, cy + 4};
        FillRect(dc, &bar, GetSysColorBrush(COLOR_BTNTEXT));
        break;
    }
    default: {   // help
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        DrawText(dc, "?", &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        break;
    }
    }
}

} // namespace

namespace detail {

bool CloseBoxRect(HWND hwnd, RECT* screen) {
    Lock lock(G().m);
    RecordPtr rec = FindLocked(hwnd);
    // For an unknown window *screen is left as it was; for a window without a close box it is set
    // empty. Both return false.
    if (!rec || !screen) return false;
    *screen = PartsOf(*rec).close;
    return !IsRectEmpty(*screen);
}

namespace {

// How far from a corner along the sizing border the corner still counts.
constexpr int32_t kCornerReach = 16;
// A window is never sized smaller than this.
constexpr int32_t kSmallestWidth = 160, kSmallestHeight = 100;

// Relies on the eight side and corner codes being consecutive, as they are on the platform.
// HTCAPTION and HTBORDER lie outside the range.
bool IsSizingHit(intptr_t hit) { return hit >= HTLEFT && hit <= HTBOTTOMRIGHT; }

// The side or corner of a sizable window's border at the point (screen),
// HTBORDER for the rest of its frame.
intptr_t SizingHitOf(const FrameParts& f, POINT pt) {
    const bool left = pt.x < f.client.left, right = pt.x >= f.client.right;
    // With a caption, the top border ends where the caption begins. Measuring from the client
    // instead would count the whole caption height as a sizing edge.
    const bool top = pt.y < (IsRectEmpty(f.caption) ? f.client.top : f.caption.top);
    const bool bottom = pt.y >= f.client.bottom;
    const bool nearLeft = pt.x < f.window.left + kCornerReach, nearRight = pt.x >= f.window.right - kCornerReach;
    const bool nearTop = pt.y < f.window.top + kCornerReach, nearBottom = pt.y >= f.window.bottom - kCornerReach;
    // Corners come before sides, as a point near a corner meets both tests. On the top border of a
    // window whose left is 100, x = 110 is below 116 and gives HTTOPLEFT, while x = 130 gives
    // HTTOP.
    if ((top && nearLeft) || (left && nearTop)) return HTTOPLEFT;
    if ((top && nearRight) || (right && nearTop)) return HTTOPRIGHT;
    if ((bottom && nearLeft) || (left && nearBottom)) return HTBOTTOMLEFT;
    if ((bottom && nearRight) || (right && nearBottom)) return HTBOTTOMRIGHT;
    if (left) return HTLEFT;
    if (right) return HTRIGHT;
    if (top) return HTTOP;
    if (bottom) return HTBOTTOM;
    return HTBORDER;
}

// How often the loop asks the desktop whether the button is still down.
constexpr uint32_t kButtonLookMs = 30;

// Gives the move loop's timer a procedure to name. The loop picks its ticks out by id, and one
// dispatched from elsewhere does nothing.
void NoTimerProc(HWND, uint32_t, uintptr_t, uint32_t) {}

// The window's own move and size loop, for its caption (HTCAPTION) or a
// side or corner of its border: the mouse is the window's until the button
// is let go; Escape puts the window back. A desktop with a window manager
// moves and sizes its windows itself and sends no such press.
//
// On a desktop the release may never come as input (the press was let go
// before the loop began, or the desktop's events lost the rest of the
// drag): the loop asks the desktop for the button when it begins and then
// every kButtonLookMs, and once it is up takes what input is already
// queued and ends where the pointer is.
void MoveSizeLoop(HWND hwnd, intptr_t hit, POINT start) {
    // Every step of the drag is worked out from this rectangle and the starting point, not from
    // the last position, so limits met on the way leave no drift. Escape goes back to it.
    const RECT from = [&] {
        RECT r{};
        GetWindowRect(hwnd, &r);
        return r;
    }();
    // The window may ask for a larger smallest size, one that keeps its
    // controls whole.
    MINMAXINFO limits{};
    limits.ptMinTrackSize = POINT{kSmallestWidth, kSmallestHeight};
    SendMessage(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<intptr_t>(&limits));
    // The window may raise the limit but not lower it: an answer of 300 gives 300, an answer of 50
    // gives 160.
    const int32_t smallestWidth = std::max(limits.ptMinTrackSize.x, kSmallestWidth);
    const int32_t smallestHeight = std::max(limits.ptMinTrackSize.y, kSmallestHeight);
    // The capture is also the sign that the drag is still on: the loop compares it for the
    // messages it fetches and ends when another window has it or nobody does.
    SetCapture(hwnd);
    auto place = [&](POINT at) {
        const int32_t dx = at.x - start.x, dy = at.y - start.y;
        RECT r = from;
        if (hit == HTCAPTION) {
            OffsetRect(&r, dx, dy);
        } else {
            // Only the dragged side moves, and it stops at the smallest size with the opposite
            // side fixed. With left 100, right 400 and smallest 160, a drag of 200 to the right
            // gives min(300, 240) = 240.
            if (hit == HTLEFT || hit == HTTOPLEFT || hit == HTBOTTOMLEFT) r.left = std::min(r.left + dx, r.right - smallestWidth);
            if (hit == HTRIGHT || hit == HTTOPRIGHT || hit == HTBOTTOMRIGHT) r.right = std::max(r.right + dx, r.left + smallestWidth);
            if (hit == HTTOP || hit == HTTOPLEFT || hit == HTTOPRIGHT) r.top = std::min(r.top + dy, r.bottom - smallestHeight);
            if (hit == HTBOTTOM || hit == HTBOTTOMLEFT || hit == HTBOTTOMRIGHT) r.bottom = std::max(r.bottom + dy, r.top + smallestHeight);
        }
        SetWindowPos(hwnd, nullptr, r.left, r.top, Width(r), Height(r), SWP_NOZORDER | SWP_NOACTIVATE);
    };
    bool up = false;
    POINT upAt{};
    auto lookAtButton = [&] {
        POINT at{};
        bool down = true;
        // The first look that finds the button up settles the end point; later ones change
        // nothing. If the desktop cannot tell, the button counts as still down, so a failed look
        // does not end the drag.
        if (!up && PointerOnDesktop(&at, &down) && !down) {
            up = true;
            upAt = at;
        }
    };
    lookAtButton();
    // The timer wakes GetMessage when no input comes, as the button could not be asked about
    // otherwise. Without a desktop look stays 0, and the tests on it below are skipped.
    const uintptr_t look = DesktopActive() ? SetTimer(nullptr, 0, kButtonLookMs, NoTimerProc) : 0;
    for (;;) {
        MSG msg;
        if (up) {
            // Once the button is known to be up, the loop must not wait for input that may never
            // come. It takes what is queued and, when nothing is left, puts the window at upAt. A
            // queued WM_LBUTTONUP ends the drag earlier, at its own point.
            if (!PeekMessage(&msg, nullptr, PM_REMOVE)) {
                if (GetCapture() == hwnd) place(upAt);
                break;
            }
            if (msg.message == WM_QUIT) {
                // The quit message has been taken from the queue here, so it is posted again with
                // its exit code for the program's outer loop.
                PostQuitMessage(int(msg.wParam));
                break;
            }
        } else if (!GetMessage(&msg)) {
            if (msg.message == WM_QUIT) PostQuitMessage(int(msg.wParam));
            break;
        }
        if (look && msg.message == WM_TIMER && !msg.hwnd && msg.wParam == look) {
            lookAtButton();
            continue;
        }
        // The capture has gone, for instance through WM_CANCELMODE. The message already fetched is
        // passed on so that it is not lost, and the window stays where it was last placed.
        if (GetCapture() != hwnd) {
            DispatchMessage(&msg);
            break;
        }
        if (msg.message == WM_MOUSEMOVE || msg.message == WM_LBUTTONUP) {
            place(msg.pt);
            if (msg.message == WM_LBUTTONUP) break;
            continue;
        }
        if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
            SetWindowPos(hwnd, nullptr, from.left, from.top, Width(from), Height(from), SWP_NOZORDER | SWP_NOACTIVATE);
            break;
        }
        // Other keys are dropped during the drag, so that typing does not reach the control with
        // the focus.
        if (msg.message == WM_KEYDOWN || msg.message == WM_KEYUP || msg.message == WM_CHAR) continue;
        DispatchMessage(&msg);
    }
    if (look) KillTimer(nullptr, look);
    // Released only if it is still this window's: another window may have taken the capture
    // meanwhile and must keep it.
    if (GetCapture() == hwnd) ReleaseCapture();
}

} // namespace

// The part of the caption left of all its buttons, relative to the window's corner. With a caption
// from 3 to 197 and buttons starting at 181, 165 and 149 it runs from 3 to 149. Empty when there
// is no caption.
RECT CaptionDragArea(const WindowRecord& rec) {
    FrameParts f = PartsOf(rec);
    if (IsRectEmpty(f.caption)) return RECT{0, 0, 0, 0};
    RECT area = f.caption;
    for (const RECT* button : {&f.close, &f.maximize, &f.minimize, &f.help})
        if (!IsRectEmpty(*button)) area.right = std::min(area.right, button->left);
    OffsetRect(&area, -f.window.left, -f.window.top);
    return area;
}

void DrawNonClient(HWND hwnd) {
    std::string text;
    uint32_t style, exStyle;
    bool active;
    RECT window, client;
    FrameParts parts;
    {
        // Everything the drawing needs is copied in one hold of the lock. The painting then runs
        // without it and is not disturbed by changes to the record.
        Lock lock(G().m);
        RecordPtr rec = FindLocked(hwnd);
        if (!rec) return;
        text = rec->text;
        style = rec->style;
        exStyle = rec->exStyle;
        active = !rec->parent && G().active == hwnd;
        window = RECT{0, 0, Width(rec->rect), Height(rec->rect)};
        client = rec->client;
        parts = PartsOf(*rec);
    }
    // The client area fills the whole window, so there is no frame to draw.
    if (client == window) return;
    HDC dc = GetWindowDC(hwnd);
    if (!dc) return;
    // The frame: everything outside the client area.
    RECT r = window;
    if (style & WS_CHILD) {
        // A child has at most a thin line here, and not even that with a client edge, which is
        // drawn further down and takes its place.
        if ((style & WS_BORDER) && !(exStyle & WS_EX_CLIENTEDGE)) {
            FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
            InflateRect(&r, -1, -1);
        }
    } else {
        RECT band = r;
        SaveDC(dc);
        // Keeps the fill off the client area, whose contents would otherwise be painted over.
        // RestoreDC lifts the clip again before the edge is drawn.
        ExcludeClipRect(dc, client.left, client.top, client.right, client.bottom);
        FillRect(dc, &band, GetSysColorBrush(COLOR_BTNFACE));
        RestoreDC(dc, -1);
        if (style & (WS_THICKFRAME | WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
            DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
        else if (style & WS_BORDER)
            FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
    }
    if (exStyle & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE)) {
        RECT e = client;
        int edge = (exStyle & WS_EX_CLIENTEDGE) ? 2 : 1;
        // The edge lies just outside the client area, in the space the frame leaves for it: two
        // pixels wide for a client edge, one for a static edge. A client starting at 5 so has its
        // client edge drawn from 3.
        InflateRect(&e, edge, edge);
        DrawEdge(dc, &e, (exStyle & WS_EX_CLIENTEDGE) ? EDGE_SUNKEN : BDR_SUNKENOUTER, BF_RECT);
    }
    if (!IsRectEmpty(parts.caption)) {
        // Screen coordinates back to the window's own.
        auto local = [&](RECT s) {
            OffsetRect(&s, -parts.window.left, -parts.window.top);
            return s;
        };
        RECT cap = local(parts.caption);
        FillRect(dc, &cap, GetSysColorBrush(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
        LOGFONT lf{};
        // A negative height asks for characters 11 pixels high, rather than a line cell of that
        // height.
        lf.lfHeight = -11;
        lf.lfWeight = FW_BOLD;
        std::strcpy(lf.lfFaceName, "MS Shell Dlg");
        GdiObject<HFONT> font(CreateFontIndirect(&lf));
        SelectGuard<HFONT> keep(dc, font);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
        RECT textRect = cap;
        textRect.left += 4;
        // The text ends two pixels before the leftmost button present. What does not fit is cut
        // with an ellipsis.
        for (const RECT* b : {&parts.close, &parts.maximize, &parts.minimize, &parts.help})
            if (!IsRectEmpty(*b)) textRect.right = std::min(textRect.right, local(*b).left - 2);
        DrawText(dc, text, &textRect, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
        if (!IsRectEmpty(parts.close)) DrawCaptionButton(dc, local(parts.close), 0);
        if (!IsRectEmpty(parts.maximize)) DrawCaptionButton(dc, local(parts.maximize), 1);
        if (!IsRectEmpty(parts.minimize)) DrawCaptionButton(dc, local(parts.minimize), 2);
        if (!IsRectEmpty(parts.help)) DrawCaptionButton(dc, local(parts.help), 3);
    }
    ReleaseDC(hwnd, dc);
}

} // namespace detail

intptr_t DefWindowProc(HWND hwnd, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    // Holding the record lets the cases below read it even after a message they send has destroyed
    // the window. The lock is taken only around the record itself and let go before messages are
    // sent or anything is drawn.
    RecordPtr rec = Find(hwnd);
    if (!rec) return 0;
    if (IsControlColourMessage(message)) {
        // Edits and lists on the window colour, everything else on the face.
        HDC dc = reinterpret_cast<HDC>(wParam);
        const bool window = message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX;
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(dc, GetSysColor(window ? COLOR_WINDOW : COLOR_BTNFACE));
        // This is a system colour brush, which the control uses but must not delete.
        return reinterpret_cast<intptr_t>(GetSysColorBrush(window ? COLOR_WINDOW : COLOR_BTNFACE));
    }
    switch (message) {
    // CreateWindowEx takes 0 as a refusal, so a window that leaves this message to the default
    // must get 1.
    case WM_NCCREATE: return 1;
    case WM_SETTEXT: {
        Lock lock(G().m);
        const char* text = reinterpret_cast<const char*>(lParam);
        rec->text = text ? text : "";
        // Only a top-level window is marked for a new frame here. The caption is not drawn now:
        // ncPending records the need, and the window's thread is woken to see to it.
        if (!rec->parent) {
            rec->ncPending = true;
            WakeThread(rec->thread);
        }
        return 1;
    }
    case WM_GETTEXT: {
        std::string text;
        {
            Lock lock(G().m);
            text = rec->text;
        }
        intptr_t n = CopyTextOut(text, wParam, lParam);
        // The text may be something the user typed in confidence, so the local copy is wiped
        // instead of being left in freed memory.
        SecureWipe(text);
        return n;
    }
    case WM_GETTEXTLENGTH: {
        Lock lock(G().m);
        return intptr_t(rec->text.size());
    }
    case WM_SETFONT: {
        {
            Lock lock(G().m);
            rec->font = reinterpret_cast<HFONT>(wParam);
        }
        // The low word of lParam is the sender's redraw flag. With 0 the new font shows only at
        // the next painting.
        if (LOWORD(uintptr_t(lParam))) InvalidateRect(hwnd, nullptr, true);
        return 0;
    }
    case WM_GETFONT: {
        Lock lock(G().m);
        return reinterpret_cast<intptr_t>(rec->font);
    }
    case WM_ERASEBKGND: {
        HBRUSH brush;
        {
            Lock lock(G().m);
            brush = rec->cls->background;
        }
        // 0 tells the sender that nothing was erased.
        if (!brush) return 0;
        // A class may name a system colour as index + 1, as the platform
        // lets it.
        uintptr_t v = reinterpret_cast<uintptr_t>(brush);
        // COLOR_BTNFACE + 1 is stored as 16 and read back as index 15. Values from 1 to
        // COLOR_COUNT are taken as such indexes, larger ones as real brush handles.
        if (v > 0 && v <= COLOR_COUNT) brush = GetSysColorBrush(int(v - 1));
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(reinterpret_cast<HDC>(wParam), &r, brush);
        return 1;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // Nothing is drawn, but the pair marks the area as painted. Without it the window would be
        // asked to paint again and again.
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_NCPAINT: DrawNonClient(hwnd); return 0;
    case WM_NCHITTEST: {
        // These macros keep the sign, which matters on a desktop with a monitor left of or above
        // the main one, where screen coordinates are negative.
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        Lock lock(G().m);
        FrameParts f = PartsOf(*rec);
        if (!PtInRect(f.window, pt)) return HTNOWHERE;
        if (PtInRect(f.client, pt)) return HTCLIENT;
        // The buttons lie inside the caption and so must be tested before it, or a press on one
        // would start a move.
        if (PtInRect(f.close, pt)) return HTCLOSE;
        if (PtInRect(f.maximize, pt)) return HTMAXBUTTON;
        if (PtInRect(f.minimize, pt)) return HTMINBUTTON;
        if (PtInRect(f.caption, pt)) return HTCAPTION;
        if ((rec->style & WS_THICKFRAME) && !(rec->style & WS_CHILD) && rec->showState != SW_SHOWMAXIMIZED)
            return SizingHitOf(f, pt);
        return HTBORDER;
    }
    case WM_NCLBUTTONDOWN: {
        const intptr_t hit = intptr_t(wParam);
        const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // Presses on the caption buttons end here without effect: they act on release, in
        // WM_NCLBUTTONUP.
        if (!IsSizingHit(hit) && hit != HTCAPTION) return 0;
        uint32_t style;
        {
            Lock lock(G().m);
            style = rec->style;
        }
        // A child's grip sizes the window it is in.
        if (style & WS_CHILD) {
            HWND top = GetAncestorRoot(hwnd);
            // Only a sizing hit goes up, with its code and point unchanged, and the top-level
            // window then runs the loop on itself. A press on a child's own caption does nothing.
            if (IsSizingHit(hit) && top && top != hwnd) SendMessage(top, WM_NCLBUTTONDOWN, wParam, lParam);
            return 0;
        }
        // A maximised window is neither moved nor sized. Sizing also needs WS_THICKFRAME, checked
        // again here because the hit may come from a child's grip and not from this window's own
        // hit test.
        if (IsZoomed(hwnd) || (IsSizingHit(hit) && !(style & WS_THICKFRAME))) return 0;
        // Does not return until the drag is over, and the window may have been destroyed by then.
        MoveSizeLoop(hwnd, hit, pt);
        return 0;
    }
    case WM_NCACTIVATE: {
        Lock lock(G().m);
        // The caption colour depends on which window is active, so the frame is marked to be drawn
        // again by its own thread.
        rec->ncPending = true;
        WakeThread(rec->thread);
        return 1;
    }
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam)) {
            HWND focus = GetFocus();
            // Focus already on this window or inside it is left alone, so a control chosen earlier
            // keeps it. Otherwise the window itself takes it.
            if (focus != hwnd && !IsChild(hwnd, focus)) SetFocus(hwnd);
        }
        return 0;
    case WM_MOUSEACTIVATE: return 1;
    case WM_MOUSEWHEEL:
        // A window that does not scroll hands the wheel to its parent.
        if ((GetWindowLongPtr(hwnd, GWL_STYLE) & WS_CHILD) && GetParent(hwnd))
            return SendMessage(GetParent(hwnd), message, wParam, lParam);
        return 0;
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_SYSCOMMAND:
        // The low four bits of the command are for the system's own use and must be masked off
        // before comparing.
        switch (wParam & 0xFFF0) {
        case SC_CLOSE: SendMessage(hwnd, WM_CLOSE, 0, 0); break;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); break;
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); break;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); break;
        default: break;
        }
        return 0;
    case WM_NCLBUTTONUP:
        // A release on the close button goes through WM_SYSCOMMAND, then WM_CLOSE, then
        // DestroyWindow. Each step is a message of its own, so a program can step in at either
        // one, for example to ask before closing.
        if (wParam == uintptr_t(HTCLOSE)) SendMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, lParam);
        else if (wParam == uintptr_t(HTMAXBUTTON))
            SendMessage(hwnd, WM_SYSCOMMAND, IsZoomed(hwnd) ? SC_RESTORE : SC_MAXIMIZE, lParam);
        else if (wParam == uintptr_t(HTMINBUTTON)) SendMessage(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, lParam);
        return 0;
    case WM_NCLBUTTONDBLCLK:
        // A double click on the caption switches between maximised and restored, but only for a
        // window that has a maximise box.
        if (wParam == uintptr_t(HTCAPTION) && (GetWindowLongPtr(hwnd, GWL_STYLE) & WS_MAXIMIZEBOX))
            SendMessage(hwnd, WM_SYSCOMMAND, IsZoomed(hwnd) ? SC_RESTORE : SC_MAXIMIZE, lParam);
        return 0;
    case WM_SYSKEYDOWN:
        if (wParam == VK_F4) {
            // The keyboard is nearly always on a control: the key closes the
            // window the control is in. Posted, as the close destroys the
            // control whose procedure runs here.
            HWND top = (GetWindowLongPtr(hwnd, GWL_STYLE) & WS_CHILD) ? GetAncestorRoot(hwnd) : hwnd;
            if (top) PostMessage(top, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
        return 0;
    case WM_RBUTTONUP: {
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // The mouse message carries client coordinates, while WM_CONTEXTMENU expects screen ones.
        ClientToScreen(hwnd, &pt);
        SendMessage(hwnd, WM_CONTEXTMENU, reinterpret_cast<uintptr_t>(hwnd), MAKELPARAM(pt.x, pt.y));
        return 0;
    }
    case WM_CONTEXTMENU: {
        HWND parent;
        {
            Lock lock(G().m);
            parent = rec->parent;
        }
        // The request climbs from parent to parent until a window handles it. wParam goes along
        // unchanged, so the handler can still tell which window was clicked. A top-level window
        // has no parent here, and its owner is not asked.
        if (parent) SendMessage(parent, WM_CONTEXTMENU, wParam, lParam);
        return 0;
    }
    case WM_SETREDRAW: {
        Lock lock(G().m);
        // Only the flag is changed. Turning drawing back on repaints nothing here, so the sender
        // must invalidate what it changed in between.
        rec->redraw = wParam != 0;
        return 0;
    }
    case WM_CANCELMODE:
        // Giving up the capture also ends a running MoveSizeLoop, which checks for it.
        if (GetCapture() == hwnd) ReleaseCapture();
        return 0;
    default: return 0;
    }
}

} // namespace pfui
