// A message box a person answers: a window of the layer with the text and
// the style's buttons, shown on the desktop, with a loop of its own on the
// thread that shows it; the owner is disabled meanwhile.
#include "present/Presenter.h"

#include "core/State.h"

#include "ui/Controls.h"
#include "ui/Gdi.h"
#include "ui/Loop.h"
#include "ui/System.h"
#include "ui/Window.h"

#include "base/Interaction.h"

#include <algorithm>

namespace pfui {
namespace detail {
namespace {

// Shows a modal message box and returns the id of the chosen button. ShowBox measures the text,
// builds the window with its label and buttons, disables the owner and runs its own message loop
// until an answer is there. BoxProc and the loop's key handling both write that answer into a
// BoxState on ShowBox's stack, which BoxProc reaches through a thread-local pointer.
// ShowMessageBoxesOnScreen hands ShowBox to the base library.
constexpr char kBoxClass[] = "VxcMessageBox";
constexpr int kMargin = 12;
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 24;
constexpr int kGap = 8;

struct BoxState {
    // 0 means not answered yet and keeps the loop in ShowBox running.
    int answer = 0;
    int cancel = 0;   // what the close box and Escape answer; 0: they cannot close it
};

// The innermost box of this thread. ShowBox saves the outer pointer and puts it back, so a box
// opened while another is up does not take its answer.
thread_local BoxState* t_box = nullptr;

const char* ButtonText(int answer) {
    switch (answer) {
    case pfbase::kIdOk: return "OK";
    case pfbase::kIdCancel: return "Cancel";
    case pfbase::kIdAbort: return "&Abort";
    case pfbase::kIdRetry: return "&Retry";
    case pfbase::kIdIgnore: return "&Ignore";
    case pfbase::kIdYes: return "&Yes";
    case pfbase::kIdNo: return "&No";
    case pfbase::kIdTryAgain: return "&Try Again";
    case pfbase::kIdContinue: return "&Continue";
    default: return "?";
    }
}

intptr_t BoxProc(HWND hwnd, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    switch (message) {
    case WM_COMMAND:
        if (t_box && HIWORD(wParam) == BN_CLICKED && LOWORD(wParam)) t_box->answer = LOWORD(wParam);
        return 0;
    case WM_CLOSE:
        // Just notes the answer and does not pass the message on, since DefWindowProc would
        // destroy the window; ShowBox does that after its loop.
        if (t_box && t_box->cancel) t_box->answer = t_box->cancel;
        return 0;
    default: break;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

bool RegisterBoxClass() {
    // Runs once per process; a failure is remembered too, and each box then returns its default
    // answer.
    static const bool registered = [] {
        WNDCLASS wc{0, BoxProc, nullptr, GetSysColorBrush(COLOR_BTNFACE), kBoxClass};
        return RegisterClass(wc);
    }();
    return registered;
}

int ShowBox(pfbase::WindowHandle owner, const std::string& text, const std::string& caption, uint32_t style) {
    const std::vector<int> buttons = pfbase::MessageBoxButtons(style);
    const int byDefault = pfbase::MessageBoxDefaultAnswer(style);
    if (!RegisterBoxClass()) return byDefault;
    BoxState state;
    // The close box and Escape mean Cancel if there is such a button, or the one button of a box
    // that has no other. With a choice like Yes and No, cancel stays 0 and the user has to pick.
    if (std::find(buttons.begin(), buttons.end(), int(pfbase::kIdCancel)) != buttons.end())
        state.cancel = pfbase::kIdCancel;
    else if (buttons.size() == 1)
        state.cancel = buttons.front();
    HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    RECT textRect{0, 0, 420, 0};
    {
        HDC dc = GetDC(nullptr);
        HGDIOBJ old = SelectObject(dc, font);
        // Wraps at 420 pixels, then shrinks textRect to the widest line and the full height.
        DrawText(dc, text, &textRect, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
    }
    // The last button has no gap after it: three take 3 * 88 - 8 = 256.
    const int32_t buttonsWidth = int32_t(buttons.size()) * (kButtonWidth + kGap) - kGap;
    const int32_t clientW = std::max<int32_t>(textRect.right, buttonsWidth) + 2 * kMargin;
    // Three margins: above the text, between text and buttons, and below. A text height of 38
    // gives 98, with the buttons starting at 62.
    const int32_t clientH = textRect.bottom + kButtonHeight + 3 * kMargin;
    const uint32_t boxStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    RECT in;
    {
        Lock lock(G().m);
        in = FrameInsets(boxStyle, 0);
    }
    const int32_t w = clientW + in.left + in.right, h = clientH + in.top + in.bottom;
    // Over the middle of the owner, or of the screen.
    RECT around{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (owner && IsWindow(owner)) GetWindowRect(owner, &around);
    // An owner from 200 to 600 and a box 300 wide give (800 - 300) / 2 = 250. Never below 0, so
    // the caption stays reachable.
    const int32_t x = std::max<int32_t>(0, (around.left + around.right - w) / 2);
    const int32_t y = std::max<int32_t>(0, (around.top + around.bottom - h) / 2);
    HWND box = CreateWindowEx(WS_EX_TOPMOST, kBoxClass, caption.c_str(), boxStyle, x, y, w, h, owner, 0);
    if (!box) return byDefault;
    HWND label = CreateWindowEx(0, WC_STATIC, text.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, kMargin,
                                kMargin, textRect.right, textRect.bottom, box, 0xFFFF);
    SendMessage(label, WM_SETFONT, reinterpret_cast<uintptr_t>(font), 0);
    int32_t bx = clientW - kMargin - buttonsWidth;
    HWND defaultButton = nullptr;
    for (int answer : buttons) {
        const bool isDefault = answer == byDefault;
        // The answer is also the control's id, which is how WM_COMMAND and the Enter key find it
        // again.
        HWND b = CreateWindowEx(0, WC_BUTTON, ButtonText(answer),
                                WS_CHILD | WS_VISIBLE | WS_TABSTOP | (isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), bx,
                                clientH - kMargin - kButtonHeight, kButtonWidth, kButtonHeight, box, answer);
        SendMessage(b, WM_SETFONT, reinterpret_cast<uintptr_t>(font), 0);
        if (isDefault) defaultButton = b;
        bx += kButtonWidth + kGap;
    }
    // Remembered so that an owner that was disabled before is not enabled afterwards.
    const bool ownerWasEnabled = owner && IsWindow(owner) && IsWindowEnabled(owner);
    if (ownerWasEnabled) EnableWindow(owner, false);
    BoxState* outer = t_box;
    t_box = &state;
    ShowWindow(box, SW_SHOW);
    if (defaultButton) SetFocus(defaultButton);
    while (!state.answer && IsWindow(box)) {
        MSG msg{};
        if (!GetMessage(&msg)) {
            // The quit message was taken out of the queue here; it is posted again so that the
            // loop around this one ends too.
            if (msg.message == WM_QUIT) PostQuitMessage(int(msg.wParam));
            break;
        }
        // Keys are looked at before dispatch because the focus is normally on a button, so BoxProc
        // would not get them.
        if (msg.message == WM_KEYDOWN && (msg.hwnd == box || IsChild(box, msg.hwnd))) {
            if (msg.wParam == VK_RETURN) {
                HWND focus = GetFocus();
                // Enter answers with the focused button. Focus on the label, whose id is 0xFFFF,
                // or outside the box gives the default.
                const int id = focus && IsChild(box, focus) ? int(GetDlgCtrlID(focus)) : byDefault;
                state.answer = std::find(buttons.begin(), buttons.end(), id) != buttons.end() ? id : byDefault;
                continue;
            }
            if (msg.wParam == VK_ESCAPE) {
                if (state.cancel) state.answer = state.cancel;
                continue;
            }
        }
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    t_box = outer;
    // Enabled before the box is destroyed, so that activation can return to the owner and not to
    // some other window.
    if (ownerWasEnabled) EnableWindow(owner, true);
    if (IsWindow(box)) DestroyWindow(box);
    if (owner && IsWindow(owner)) SetActiveWindow(owner);
    // Without an answer, after a quit or when the box was destroyed from elsewhere, the style's
    // default is returned.
    return state.answer ? state.answer : byDefault;
}

} // namespace

void ShowMessageBoxesOnScreen() { pfbase::SetMessageBoxShower(ShowBox); }

} // namespace detail
} // namespace pfui
