// A popup menu a person picks from: a window of the layer, drawn like any
// other and shown on the desktop, with a loop of its own that takes the
// mouse and the keys until an item is chosen or the menu is dismissed.
#include "present/Presenter.h"

#include "ui/Gdi.h"
#include "ui/Menu.h"
#include "ui/Loop.h"
#include "ui/System.h"
#include "ui/Window.h"

#include <algorithm>

namespace pfui {
namespace detail {
namespace {

// IsPopupMenu in Presenter.cpp compares a window's class name with this same text to give its
// desktop window the popup flags, so the two must change together.
constexpr char kPopupClass[] = "#32768";
constexpr int kBorder = 2;
constexpr int kPadX = 20;           // left of the text (room for a check mark) and right of it
constexpr int kSeparatorHeight = 7;

struct PopupState {
    std::vector<PopupItem> items;
    // Parallel to items: Layout appends one rectangle per item, separators included, and Paint and
    // ItemAt rely on the shared index.
    std::vector<RECT> rects;    // client coordinates
    // Index of the highlighted item, -1 for none; the mouse and the arrow keys set it only to
    // choosable items.
    int hot = -1;
    HFONT font = nullptr;
};

// The window procedure gets no pointer to the menu's state, so it finds it here. It points into
// TrackPopupOnScreen's stack frame and is valid only while that call runs.
thread_local PopupState* t_popup = nullptr;

// "&Open\tCtrl+O": the label and what follows the tab.
void SplitText(const std::string& text, std::string* label, std::string* accel) {
    const std::string::size_type tab = text.find('\t');
    *label = text.substr(0, tab);
    *accel = tab == std::string::npos ? std::string() : text.substr(tab + 1);
}

void Paint(HWND hwnd, const PopupState& s) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (!dc) return;
    RECT client;
    GetClientRect(hwnd, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_MENU));
    HGDIOBJ oldFont = SelectObject(dc, s.font);
    SetBkMode(dc, TRANSPARENT);
    for (size_t i = 0; i < s.items.size(); ++i) {
        const PopupItem& item = s.items[i];
        RECT r = s.rects[i];
        if (item.separator) {
            const int32_t y = (r.top + r.bottom) / 2;
            RECT line{r.left + 2, y, r.right - 2, y + 1};
            FillRect(dc, &line, GetSysColorBrush(COLOR_GRAYTEXT));
            continue;
        }
        // An int comparison, so that a hot of -1 matches no item.
        const bool hot = int(i) == s.hot && item.enabled;
        if (hot) FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(!item.enabled ? COLOR_GRAYTEXT : hot ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
        std::string label, accel;
        SplitText(item.text, &label, &accel);
        // Label and accelerator share this rectangle, one aligned left and the other right; the
        // width from Layout keeps them apart.
        RECT text{r.left + kPadX, r.top, r.right - kPadX, r.bottom};
        if (item.checked) {
            RECT mark{r.left + 6, (r.top + r.bottom) / 2 - 3, r.left + 12, (r.top + r.bottom) / 2 + 3};
            FillRect(dc, &mark, GetSysColorBrush(hot ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
        }
        DrawText(dc, label, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        // Without DT_NOPREFIX an ampersand in the accelerator would be taken as an underline mark,
        // as it is in the label.
        if (!accel.empty()) DrawText(dc, accel, &text, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        if (item.submenu) {
            RECT arrow{r.right - 12, (r.top + r.bottom) / 2 - 3, r.right - 9, (r.top + r.bottom) / 2 + 3};
            FillRect(dc, &arrow, GetSysColorBrush(COLOR_GRAYTEXT));
        }
    }
    SelectObject(dc, oldFont);
    EndPaint(hwnd, &ps);
}

intptr_t PopupProc(HWND hwnd, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    switch (message) {
    case WM_PAINT:
        if (t_popup) {
            Paint(hwnd, *t_popup);
            return 0;
        }
        break;
    // Paint fills the whole client area itself, so erasing first would only add flicker.
    case WM_ERASEBKGND: return 1;
    case WM_MOUSEACTIVATE: return 3;   // MA_NOACTIVATE: the menu never takes the activation
    default: break;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

bool RegisterPopupClass() {
    // Registration is tried once per process, and a failure is kept too: every later menu then
    // returns 0 at once.
    static const bool registered = [] {
        WNDCLASS wc{CS_SAVEBITS, PopupProc, nullptr, nullptr, kPopupClass};
        return RegisterClass(wc);
    }();
    return registered;
}

// Lays the items out below each other; the client size.
SIZE Layout(HDC dc, PopupState* s) {
    SIZE line{};
    GetTextExtentPoint32(dc, "Ag", &line);
    const int itemHeight = line.cy + 6;
    int32_t width = 0, y = 0;
    for (const PopupItem& item : s->items) {
        std::string label, accel;
        SplitText(item.text, &label, &accel);
        SIZE a{}, b{};
        GetTextExtentPoint32(dc, label, &a);
        if (!accel.empty()) GetTextExtentPoint32(dc, accel, &b);
        // The gap is added only when there is an accelerator: a label of 60 and an accelerator of
        // 40 need 60 + 40 + 20 = 120, and the outer padding makes that 160.
        width = std::max<int32_t>(width, a.cx + (b.cx ? b.cx + kPadX : 0));
        const int h = item.separator ? kSeparatorHeight : itemHeight;
        s->rects.push_back(RECT{0, y, 0, y + h});
        y += h;
    }
    width += 2 * kPadX;
    // The widest item is known only after the loop, so the right edges are filled in here.
    for (RECT& r : s->rects) r.right = width;
    return SIZE{width, y};
}

int ItemAt(const PopupState& s, POINT client) {
    for (size_t i = 0; i < s.rects.size(); ++i)
        if (PtInRect(s.rects[i], client)) return int(i);
    return -1;
}

bool Choosable(const PopupItem& item) { return !item.separator && item.enabled && !item.submenu; }

// The next choosable item from `from` in `step` direction, wrapping; -1 for none.
int NextItem(const PopupState& s, int from, int step) {
    const int n = int(s.items.size());
    for (int k = 1; k <= n; ++k) {
        // With nothing hot, a step down starts before the first item and a step up behind the
        // last. Adding n * k keeps the sum from going negative: with 4 items, up from 0 gives (0 -
        // 1 + 4) % 4 = 3. The last k comes back to `from`, so a lone choosable item finds itself.
        const int i = ((from < 0 ? (step > 0 ? -1 : 0) : from) + step * k + n * k) % n;
        if (Choosable(s.items[size_t(i)])) return i;
    }
    return -1;
}

bool IsMouse(uint32_t m) { return m >= WM_MOUSEMOVE && m <= WM_MBUTTONUP; }

} // namespace

// Blocks until the menu closes and returns the chosen item's id, or 0 when it was dismissed or
// could not be shown; an item with id 0 can't be told from a dismissal.
uint32_t TrackPopupOnScreen(const std::vector<PopupItem>& items, uint32_t flags, POINT at, HWND owner) {
    if (items.empty() || !RegisterPopupClass()) return 0;
    PopupState state;
    state.items = items;
    state.font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    {
        HDC dc = GetDC(nullptr);
        // Layout must measure with the font Paint draws with, or the texts would not fit their
        // rectangles.
        HGDIOBJ old = SelectObject(dc, state.font);
        SIZE client = Layout(dc, &state);
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
        const int32_t w = client.cx + 2 * kBorder, h = client.cy + 2 * kBorder;
        // Kept on the screen, opening left or up where there is no room.
        const int32_t sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
        // On a screen 1920 wide, a menu of 160 at x = 1850 would end at 2010, so it opens
        // leftwards from 1690.
        if ((flags & TPM_RIGHTALIGN) || at.x + w > sw) at.x -= w;
        if (at.y + h > sh) at.y -= h;
        at.x = std::max<int32_t>(at.x, 0);
        at.y = std::max<int32_t>(at.y, 0);
        HWND popup = CreateWindowEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kPopupClass, "", WS_POPUP | WS_BORDER,
                                    at.x, at.y, w, h, owner, 0);
        if (!popup) return 0;
        PopupState* outer = t_popup;
        // Set before the window is shown, because UpdateWindow paints through PopupProc, which
        // needs the state.
        t_popup = &state;
        ShowWindow(popup, SW_SHOWNA);
        UpdateWindow(popup);
        // With the capture, presses outside the menu arrive here too and can dismiss it; losing
        // the capture also ends the loop.
        SetCapture(popup);
        POINT start{};
        // A mouse move reported at this same point is no real movement and must not count as one.
        GetCursorPos(&start);
        bool moved = false, pressed = false, done = false;
        uint32_t chosen = 0;
        auto choose = [&](int i) {
            // Releasing on a separator, a disabled item or a submenu item leaves the menu open.
            if (i >= 0 && Choosable(state.items[size_t(i)])) {
                chosen = state.items[size_t(i)].id;
                done = true;
            }
        };
        auto setHot = [&](int i) {
            if (i == state.hot) return;
            state.hot = i;
            InvalidateRect(popup, nullptr, false);
        };
        while (!done) {
            MSG msg{};
            if (!GetMessage(&msg)) {
                // The quit message was consumed here, so it is posted again for the caller's own
                // loop to end as well.
                if (msg.message == WM_QUIT) PostQuitMessage(int(msg.wParam));
                break;
            }
            if (GetCapture() != popup) break;   // taken away: dismissed
            if (IsMouse(msg.message) && msg.hwnd == popup) {
                POINT pt{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
                RECT inside{0, 0, w, h};
                POINT item{pt.x - kBorder, pt.y - kBorder};
                const int i = PtInRect(inside, pt) ? ItemAt(state, item) : -1;
                switch (msg.message) {
                case WM_MOUSEMOVE:
                    if (msg.pt.x != start.x || msg.pt.y != start.y) moved = true;
                    setHot(i >= 0 && Choosable(state.items[size_t(i)]) ? i : -1);
                    break;
                case WM_LBUTTONDOWN:
                case WM_RBUTTONDOWN:
                case WM_MBUTTONDOWN:
                    if (!PtInRect(inside, pt)) done = true;   // a click elsewhere dismisses the menu
                    pressed = true;
                    break;
                case WM_LBUTTONUP:
                case WM_RBUTTONUP:
                    if (msg.message == WM_RBUTTONUP && !(flags & TPM_RIGHTBUTTON)) break;
                    // The release of the click that opened the menu picks nothing.
                    if (pressed || moved) choose(i);
                    break;
                default: break;
                }
                // Mouse messages for the menu are never dispatched, so the click that dismisses it
                // does not also act on what lies beneath.
                continue;
            }
            if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
                switch (msg.wParam) {
                case VK_ESCAPE:
                case VK_MENU: done = true; break;
                case VK_UP: setHot(NextItem(state, state.hot, -1)); break;
                case VK_DOWN: setHot(NextItem(state, state.hot, 1)); break;
                case VK_RETURN: choose(state.hot); break;
                default: break;
                }
                continue;
            }
            // Key releases and characters are dropped, so that typing during the menu does not
            // reach the focused window.
            if (msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP || msg.message == WM_CHAR) continue;
            // Everything else, the menu's own WM_PAINT included, is dispatched, which keeps the
            // thread's other windows working meanwhile.
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
        // If another window has taken the capture, it keeps it.
        if (GetCapture() == popup) ReleaseCapture();
        DestroyWindow(popup);
        // Restored before state goes out of scope; a menu opened from a message dispatched by
        // another menu's loop hands the pointer back to that one.
        t_popup = outer;
        return chosen;
    }
}

} // namespace detail
} // namespace pfui
