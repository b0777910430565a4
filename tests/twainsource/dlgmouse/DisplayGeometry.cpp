// The window's core as the mouse tests need it while the core is not in
// this build: the display rectangle and its mapping to image pixels, the
// rest doing nothing. The build takes it only in place of the core's
// placeholder.
#include "live/SetupDlg3.h"

#include "KovixTwain.h"

#include "common/Dib.h"
#include "twain/Constants.h"
#include "ui/Window.h"

using namespace pfui;

bool CSetupDlg3::DestroyWindow() { return Dialog::DestroyWindow(); }
// Only the flag is kept here: on clears m_Paused, off sets it, and the first argument is ignored.
void CSetupDlg3::SetLiveDisplay(int, bool on) { m_Paused = !on; }
void CSetupDlg3::SetCameraTitle() {}

RECT CSetupDlg3::GetDisplayRect() {
    if (!m_pSource || !m_pSource->GetHardware()) return RECT{};
    HWND area = pfui::GetDlgItem(handle(), setupdlg::kImageArea);
    RECT frame{};
    if (!area || !GetWindowRect(area, &frame)) return RECT{};
    POINT corners[2] = {{frame.left, frame.top}, {frame.right, frame.bottom}};
    // GetWindowRect gives screen coordinates; both corners are turned into the window's client
    // coordinates, which the mapping below works in.
    MapWindowPoints(nullptr, handle(), corners, 2);
    // The inset is 2 pixels at the left and top and 3 at the right and bottom, so an area from 0
    // to 100 leaves 2 to 97.
    frame = RECT{corners[0].x + 2, corners[0].y + 2, corners[1].x - 3, corners[1].y - 3};
    const int32_t scale = m_pSource->GetCapValue(CAP_LARGE_DISPLAY, 0, CAPITEM_CURRENT) != 0 ? 2 : 1;
    RECT display{};
    FitRect(&display, m_LiveWidth * scale, m_LiveHeight * scale, frame, true, true);
    return display;
}

// With the display at left 10 and 500 wide for a live width of 1000, x = 60 maps to 50 * 1000 /
// 500 = 100 in the image, and back to 100 * 500 / 1000 + 10 = 60. Division drops the fraction, so
// other values can come back a pixel off.
RECT CSetupDlg3::MapDisplayRect(const RECT& rect, bool toImage) {
    if (!m_pSource || !m_pSource->GetHardware()) return rect;
    const RECT d = GetDisplayRect();
    // The 64-bit operands keep the products below from overflowing before they are divided.
    const int64_t dw = Width(d), dh = Height(d), lw = m_LiveWidth, lh = m_LiveHeight;
    // Each of the four sizes is a divisor in one direction; with an empty one the rectangle goes
    // back unmapped.
    if (dw <= 0 || dh <= 0 || lw <= 0 || lh <= 0) return rect;
    if (toImage)
        return RECT{int32_t((rect.left - d.left) * lw / dw), int32_t((rect.top - d.top) * lh / dh),
                    int32_t((rect.right - d.left) * lw / dw), int32_t((rect.bottom - d.top) * lh / dh)};
    return RECT{int32_t(rect.left * dw / lw + d.left), int32_t(rect.top * dh / lh + d.top),
                int32_t(rect.right * dw / lw + d.left), int32_t(rect.bottom * dh / lh + d.top)};
}

bool CSetupDlg3::IsColorImage() { return true; }
void CSetupDlg3::RestartZoomFocus() {}
void CSetupDlg3::OnAcquisitionDone() {}
void CSetupDlg3::DoDataExchange(DataExchange* dx) { Dialog::DoDataExchange(dx); }
bool CSetupDlg3::OnInitDialog() { return Dialog::OnInitDialog(); }
void CSetupDlg3::OnCancel() {}
int CSetupDlg3::OnCreate() { return 0; }
void CSetupDlg3::OnDestroy() {}
void CSetupDlg3::OnSize(uint32_t, int32_t, int32_t) {}
void CSetupDlg3::OnMove() {}
void CSetupDlg3::OnActivate(uint32_t, HWND, bool) {}
void CSetupDlg3::OnClose() {}
bool CSetupDlg3::OnSysCommand(uintptr_t) { return false; }
void CSetupDlg3::OnTimer(uintptr_t) {}
void CSetupDlg3::OnAcquire() {}
