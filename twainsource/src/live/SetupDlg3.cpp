// The live window's object and its message routing, on top of its areas:
// the start-up, the timers and the source's messages, which hand on to the
// areas; each area's own handlers are in their own file.
#include "live/SetupDlg3.h"

#include "live/LiveControls.h"
#include "model/LiveWindowHost.h"
#include "model/SourceText.h"

#include "classlib/App.h"

#include "twain/Constants.h"
#include "ui/Controls.h"
#include "ui/Gdi.h"
#include "ui/Loop.h"
#include "ui/Messages.h"
#include "ui/Types.h"

#include <mutex>
#include <shared_mutex>

using namespace pfui;

namespace {

// The camera's languages whose labels a missing font shows as "???".
constexpr double kLanguageChinese = 41, kLanguageJapanese = 68, kLanguageEnglish = 2;

} // namespace

CSetupDlg3::CSetupDlg3(const CLiveWindowHost* source, HWND parent)
    : Dialog(live::LiveModule(), pfres::ResourceName(setupdlg::kTemplate), parent), m_pSource(source) {
    // The drawn rectangle starts as the focus rectangle in force.
    if (source) source->twain->GetCapFrame(ICAP_FOCUS_RECT, m_DrawnRect, CAPITEM_CURRENT);
    WirePanelHost();
    WireAreaHooks();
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
    case WM_GETMINMAXINFO: OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam)); return 0;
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

// ---------------------------------------------------------------- start-up

void CSetupDlg3::TakeLiveFrames() {
    if (m_pSource->twain->GetCapValue(CAP_LIVE_THREAD_ACTIVE, 0, CAPITEM_CURRENT) == 0)
        m_pSource->twain->SetCapValue(CAP_LIVE_THREAD_ACTIVE, 1, CAPITEM_CURRENT, false);
}

bool CSetupDlg3::OnInitDialog() {
    Dialog::OnInitDialog();
    SetUpFrame();
    FillCapabilityTree();

    ShowWindow(GetDlgItem(setupdlg::kSliderGroup), SW_HIDE);
    SetLiveDisplay(1, true);

    if (m_pSource->liveHardware()) {
        TakeLiveFrames();
        SetCameraTitle();
    } else {
        ShowMessagePanel(SourceText(2403, "No camera activated"),
                         SourceText(2056, "Please connect camera and restart application!"), 0);
        SetWindowText(handle(), "");
        // Nothing to acquire from: the live display, which enables the
        // button, never runs.
        EnableWindow(GetDlgItem(setupdlg::kAcquireButton), false);
    }

    SetTimer(handle(), setupdlg::kTimerSlow, 200);
    if (m_ExposureUpdateInterval != 0)
        SetTimer(handle(), setupdlg::kTimerExposureUpdate, uint32_t(m_ExposureUpdateInterval));
    return true;
}

// ---------------------------------------------------------------- timers

void CSetupDlg3::OnTimer(uintptr_t id) {
    // The hardware object stays alive while a timer uses it: the watch
    // thread replaces it only under the lock held exclusively.
    SharedHardwareLock lock(m_pSource->hardwareLock());
    ILiveHardware* hardware = m_pSource->liveHardware();
    if (!hardware) return;
    switch (id) {
    case setupdlg::kTimerLive: OnLiveTick(); break;
    case setupdlg::kTimerResume:
        if (!m_pSource->queueEmpty()) break;
        KillTimer(handle(), setupdlg::kTimerResume);
        SetLiveDisplay(1, true);
        if (m_Zoom == 1.0) RestartZoomFocus();
        break;
    case setupdlg::kTimerAfterAcquire:
        if (!m_pSource->queueEmpty()) break;
        KillTimer(handle(), setupdlg::kTimerAfterAcquire);
        SetLiveDisplay(1, true);
        SetCameraTitle();
        break;
    case setupdlg::kTimerProgress: OnProgressTimer(); break;
    case setupdlg::kTimerSlow:
        ++m_SlowTicks;
        ShowExposureUnderWay();
        if (m_TreeReady) {
            UpdateTreeStates();
            if (m_hWhiteBalanceToolbar) ShowWindow(m_hWhiteBalanceToolbar, IsColorImage() ? SW_SHOW : SW_HIDE);
        }
        break;
    case setupdlg::kTimerExposureUpdate: m_ExposureUpdate = true; break;
    case setupdlg::kTimerLanguage: {
        KillTimer(handle(), setupdlg::kTimerLanguage);
        const double language = m_pSource->twain->GetCapValue(CAP_LANGUAGE, 0, CAPITEM_CURRENT);
        const std::string label = GetDlgItemText(handle(), setupdlg::kExposureLabel);
        if ((language == kLanguageChinese || language == kLanguageJapanese) && label.find("???") != std::string::npos) {
            m_pSource->twain->SetCapValue(CAP_LANGUAGE, kLanguageEnglish, CAPITEM_CURRENT, false);
            m_pSource->twain->SetCapValue(CAP_LANGUAGE, language, CAPITEM_CURRENT, false);
        }
        break;
    }
    default: break;
    }
}

// ---------------------------------------------------------------- messages of the source

intptr_t CSetupDlg3::OnSourceMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (message == kWmForwardMsg) {
        auto* msg = reinterpret_cast<MSG*>(lParam);
        return msg && PreTranslateMessage(msg) ? 1 : 0;
    }
    // The watch thread rebuilt or dropped the hardware object; the window
    // follows here, on its own thread.
    SharedHardwareLock lock(m_pSource->hardwareLock());
    switch (wParam) {
    case kCameraRemoved:
        // An open panel may hold capabilities of the hardware object that went.
        ClosePanel();
        FillCapabilityTree();
        SetWindowText(handle(), SourceText(804, "No Camera"));
        InvalidateRect(GetDlgItem(setupdlg::kImageArea), nullptr, true);
        break;
    case kCameraBack:
        ClosePanel();
        // The removal took the display's frames away (the watch thread
        // cleared CAP_LIVE_THREAD_ACTIVE) and the rebuilt object starts
        // without them: its live run would publish nothing to the window.
        // The window asks for them again, as when it opened.
        if (m_pSource->liveHardware()) TakeLiveFrames();
        FillCapabilityTree();
        // The values the rebuilt object brought reached only the source (the
        // watch thread never calls into the window): the controls catch up.
        for (uint32_t id : {uint32_t(CAP_USER_CHANGEABLE_CAPS), uint32_t(ICAP_AUTOBRIGHT), uint32_t(ICAP_EXPOSURETIME),
                            uint32_t(ICAP_GAIN), uint32_t(ICAP_COLOR_SATURATION)})
            if (CTWAINCap* cap = m_pSource->twain->GetCap(id)) UpdateControls(cap);
        SetCameraTitle();
        SetTimer(handle(), setupdlg::kTimerResume, 100);
        break;
    case kCameraFailed:
        AfxMessageBox(SourceText(2075, "Camera reconnected\n\nbut failed!"), pfbase::kMbOk | pfbase::kMbTopmost);
        break;
    default: break;
    }
    return 0;
}
