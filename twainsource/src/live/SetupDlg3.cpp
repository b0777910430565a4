// The live window's object and its message routing; each area's handlers
// are in their own file.
#include "live/SetupDlg3.h"

#include "live/LiveControls.h"
#include "model/LiveWindowHost.h"

#include "twain/Constants.h"
#include "ui/Controls.h"
#include "ui/Messages.h"
#include "ui/Types.h"

#include <mutex>
#include <shared_mutex>

using namespace pfui;

CSetupDlg3::CSetupDlg3(const CLiveWindowHost* source, HWND parent)
    : Dialog(live::LiveModule(), pfres::ResourceName(setupdlg::kTemplate), parent), m_pSource(source) {
    // The drawn rectangle starts as the focus rectangle in force.
    if (source) source->twain->GetCapFrame(ICAP_FOCUS_RECT, m_DrawnRect, CAPITEM_CURRENT);
    WirePanelHost();
}

CSetupDlg3::~CSetupDlg3() = default;

intptr_t CSetupDlg3::WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    // Every handler may reach the hardware object's capabilities: the watch
    // thread replaces or deletes it only while no message is handled here.
    SharedHardwareLock hardware;
    if (m_pSource) hardware = SharedHardwareLock(m_pSource->hardwareLock());
    switch (message) {
    case WM_CREATE: {
        const intptr_t result = Dialog::WindowProc(message, wParam, lParam);
        if (result == -1) return -1;
        return OnCreate();
    }
    case WM_DESTROY:
        OnDestroy();
        break;
    case WM_SIZE: {
        const intptr_t result = Dialog::WindowProc(message, wParam, lParam);
        OnSize(uint32_t(wParam), LOWORD(uintptr_t(lParam)), HIWORD(uintptr_t(lParam)));
        return result;
    }
    case WM_MOVE: OnMove(); return 0;
    case WM_ACTIVATE: {
        const intptr_t result = Dialog::WindowProc(message, wParam, lParam);
        OnActivate(LOWORD(wParam), reinterpret_cast<HWND>(lParam), HIWORD(wParam) != 0);
        return result;
    }
    case WM_CLOSE: OnClose(); return 0;
    case WM_SYSCOMMAND:
        if (OnSysCommand(wParam)) return 0;
        break;
    case WM_TIMER: OnTimer(wParam); break;
    case WM_ERASEBKGND: OnEraseBkgnd(); break;
    case WM_HSCROLL:
        OnHScroll(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
        return 0;
    case WM_LBUTTONDOWN:
        OnLButtonDown(uint32_t(wParam), POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    case WM_RBUTTONDOWN:
        OnRButtonDown(uint32_t(wParam), POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    case WM_MOUSEMOVE:
        OnMouseMove(uint32_t(wParam), POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    case setupdlg::kTrackerRectMessage: return OnTrackerRect(wParam, reinterpret_cast<RECT*>(lParam));
    case kWmForwardMsg: case kCameraChangedMessage: return OnSourceMessage(message, wParam, lParam);
    default: break;
    }
    return Dialog::WindowProc(message, wParam, lParam);
}

bool CSetupDlg3::OnCommand(uintptr_t wParam, intptr_t lParam) {
    const uint32_t id = LOWORD(wParam);
    switch (id) {
    case setupdlg::kAcquireButton: OnAcquire(); return true;
    case setupdlg::kAutoExposurePlace: OnAutoExposure(); return true;
    case setupdlg::kWhiteBalancePlace: OnAutoWhiteBalance(); return true;
    default: break;
    }
    if (id >= setupdlg::kFirstValueCommand && id <= setupdlg::kLastValueCommand) {
        OnValueCommand(id);
        return true;
    }
    if (OnMenuCommand(id)) return true;
    return Dialog::OnCommand(wParam, lParam);
}

bool CSetupDlg3::OnNotify(uintptr_t wParam, intptr_t lParam, intptr_t* result) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (!header) return Dialog::OnNotify(wParam, lParam, result);
    if (header->idFrom == uintptr_t(setupdlg::kTree) && OnTreeNotify(header, result)) return true;
    if (header->code == TTN_NEEDTEXTW && OnToolTipText(header, result)) return true;
    if (header->idFrom == uintptr_t(setupdlg::kHistogram) && header->code == setupdlg::kGradationChange) {
        *result = OnGradationChange(header);
        return true;
    }
    return Dialog::OnNotify(wParam, lParam, result);
}
