#pragma once
// What the built-in controls share: their window, their parent's colours
// and font, notifications, and painting through one device context.
#include "core/State.h"

#include "ui/Controls.h"
#include "ui/Gdi.h"

#include <memory>
#include <string>

namespace pfui {
namespace detail {

class Control : public ClassState {
public:
    intptr_t Proc(HWND hwnd, uint32_t message, uintptr_t wParam, intptr_t lParam) final {
        hwnd_ = hwnd;
        return Handle(message, wParam, lParam);
    }

protected:
    virtual intptr_t Handle(uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
    intptr_t Default(uint32_t message, uintptr_t wParam, intptr_t lParam) {
        return DefWindowProc(hwnd_, message, wParam, lParam);
    }

    HWND hwnd() const { return hwnd_; }
    uint32_t style() const { return uint32_t(GetWindowLongPtr(hwnd_, GWL_STYLE)); }
    HWND parent() const { return GetParent(hwnd_); }
    int id() const { return GetDlgCtrlID(hwnd_); }
    bool enabled() const { return IsWindowEnabled(hwnd_); }
    bool focused() const { return GetFocus() == hwnd_; }
    RECT client() const {
        RECT r;
        GetClientRect(hwnd_, &r);
        return r;
    }
    void invalidate(bool erase = false) { InvalidateRect(hwnd_, nullptr, erase); }

    // WM_COMMAND with a notification code to the parent.
    void notifyCommand(uint32_t code) {
        if (HWND p = parent())
            SendMessage(p, WM_COMMAND, MAKEWPARAM(id(), int(code)), reinterpret_cast<intptr_t>(hwnd_));
    }
    // WM_HSCROLL or WM_VSCROLL to the parent with a scroll code and a
    // position, from this control.
    void notifyScroll(bool horizontal, uint32_t code, int32_t position) {
        if (HWND p = parent())
            SendMessage(p, horizontal ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(int(code), position),
                        reinterpret_cast<intptr_t>(hwnd_));
    }
    // WM_NOTIFY to `target` (the parent when null), header filled in.
    intptr_t notify(NMHDR* hdr, uint32_t code, HWND target = nullptr) {
        hdr->hwndFrom = hwnd_;
        hdr->idFrom = uintptr_t(id());
        hdr->code = code;
        HWND to = target ? target : parent();
        return to ? SendMessage(to, WM_NOTIFY, uintptr_t(id()), reinterpret_cast<intptr_t>(hdr)) : 0;
    }
    // The brush and colours the parent chooses (WM_CTLCOLOR*), set into dc.
    HBRUSH colours(HDC dc, uint32_t message) {
        HWND p = parent();
        HBRUSH brush = p ? reinterpret_cast<HBRUSH>(SendMessage(p, message, reinterpret_cast<uintptr_t>(dc),
                                                                 reinterpret_cast<intptr_t>(hwnd_)))
                         : nullptr;
        if (!brush)
            brush = reinterpret_cast<HBRUSH>(
                DefWindowProc(hwnd_, message, reinterpret_cast<uintptr_t>(dc), reinterpret_cast<intptr_t>(hwnd_)));
        return brush;
    }
    HFONT font() const {
        HFONT f = reinterpret_cast<HFONT>(SendMessage(hwnd_, WM_GETFONT, 0, 0));
        return f ? f : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    }

private:
    HWND hwnd_ = nullptr;
};

// A paint of one control: BeginPaint, the control's font selected, EndPaint.
class PaintScope {
public:
    PaintScope(HWND hwnd, HFONT font) : hwnd_(hwnd) {
        dc_ = BeginPaint(hwnd, &ps_);
        if (dc_ && font) old_ = SelectObject(dc_, font);
    }
    ~PaintScope() {
        if (dc_ && old_) SelectObject(dc_, old_);
        EndPaint(hwnd_, &ps_);
    }
    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;
    HDC dc() const { return dc_; }

private:
    HWND hwnd_;
    PAINTSTRUCT ps_{};
    HDC dc_ = nullptr;
    HFONT old_ = nullptr;
};

// A colour between two others: `weight` parts of a in 256.
inline COLORREF Mix(COLORREF a, COLORREF b, int weight) {
    auto ch = [&](uint8_t x, uint8_t y) { return uint8_t((x * weight + y * (256 - weight)) / 256); };
    return RGB(ch(GetRValue(a), GetRValue(b)), ch(GetGValue(a), GetGValue(b)), ch(GetBValue(a), GetBValue(b)));
}

void FillSolid(HDC dc, const RECT& r, COLORREF colour);
void FrameSolid(HDC dc, const RECT& r, COLORREF colour);
// The last tool tip text a control asked for (the test driver reads it).
void SetLastToolTip(const std::string& text);

std::shared_ptr<ClassState> MakeDialogClass();
std::shared_ptr<ClassState> MakeStatic();
std::shared_ptr<ClassState> MakeButton();
std::shared_ptr<ClassState> MakeEdit();
std::shared_ptr<ClassState> MakeProgress();
std::shared_ptr<ClassState> MakeTrackbar();
std::shared_ptr<ClassState> MakeUpDown();
std::shared_ptr<ClassState> MakeStatusBar();
std::shared_ptr<ClassState> MakeToolbar();
std::shared_ptr<ClassState> MakeCombo();
std::shared_ptr<ClassState> MakeTree();
std::shared_ptr<ClassState> MakeListView();
std::shared_ptr<ClassState> MakeScrollBar();

} // namespace detail
} // namespace pfui
