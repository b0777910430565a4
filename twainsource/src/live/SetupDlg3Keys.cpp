// The live window's keyboard: F3 acquires, F4 saves one image straight
// into the direct-save folder, F5 switches the full-screen view, Alt with a
// digit picks a configuration, Ctrl+R switches the frame-rate text, and
// the arrow and page keys move the three sliders the way their values go.
#include "live/SetupDlg3.h"

#include "live/DlgFullScreen.h"
#include "model/LiveWindowHost.h"

#include "common/TWAINCap.h"
#include "twain/Constants.h"

#include "ui/Messages.h"
#include "ui/System.h"
#include "ui/Window.h"

#include <mutex>
#include <shared_mutex>

using namespace pfui;

namespace {

// Ctrl+R as a character.
constexpr uintptr_t kCtrlR = 18;

bool IsSlider(HWND dialog, HWND window) {
    if (!window) return false;
    for (int id : {setupdlg::kExposureSlider, setupdlg::kGainSlider, setupdlg::kSaturationSlider})
        if (pfui::GetDlgItem(dialog, id) == window) return true;
    return false;
}

// Up and Page Up towards higher values on a horizontal slider.
uintptr_t ExchangedSliderKey(uintptr_t key) {
    switch (key) {
    case VK_PRIOR: return VK_NEXT;
    case VK_NEXT: return VK_PRIOR;
    case VK_UP: return VK_DOWN;
    case VK_DOWN: return VK_UP;
    default: return key;
    }
}

} // namespace

bool CSetupDlg3::PreTranslateMessage(MSG* msg) {
    // Keys reach the hardware object as the handlers do: under the lock.
    SharedHardwareLock hardware;
    if (m_pSource) hardware = SharedHardwareLock(m_pSource->hardwareLock());
    if (!msg || !m_pSource || !m_pSource->liveHardware()) return Dialog::PreTranslateMessage(msg);
    switch (msg->message) {
    case WM_KEYDOWN: {
        HWND acquire = pfui::GetDlgItem(handle(), setupdlg::kAcquireButton);
        const bool canAcquire = acquire && IsWindowEnabled(acquire);
        const bool fullScreen = m_hFullScreen && IsWindow(m_hFullScreen);
        if (msg->wParam == VK_F3 && canAcquire) {
            OnAcquire();
            return true;
        }
        if (msg->wParam == VK_F4 && canAcquire) {
            AcquireQuick();
            return true;
        }
        if (msg->wParam == VK_F5 && !fullScreen) {
            // The refresh opens the view for live mode 3.
            m_pSource->twain->SetCapValue(ICAP_LIVE_MODE, 3, CAPITEM_CURRENT, false);
            return true;
        }
        if ((msg->wParam == VK_ESCAPE || msg->wParam == VK_F5) && fullScreen) {
            // The view ends itself (and deletes its object) on Cancel.
            SendMessage(m_hFullScreen, WM_COMMAND, IDCANCEL, 0);
            m_hFullScreen = nullptr;
            m_pFullScreen = nullptr;
            m_pSource->twain->SetCapValue(ICAP_LIVE_MODE, 1, CAPITEM_CURRENT, false);
            return true;
        }
        if (IsSlider(handle(), GetFocus())) msg->wParam = ExchangedSliderKey(msg->wParam);
        break;
    }
    case WM_MOUSEWHEEL:
        // Turned away from the person, the wheel moves a slider as Up does
        // here: towards higher values.
        if (IsSlider(handle(), msg->hwnd))
            msg->wParam = MAKEWPARAM(LOWORD(msg->wParam), uint16_t(-int16_t(HIWORD(msg->wParam))));
        break;
    case WM_SYSKEYDOWN:
        if (msg->wParam >= '0' && msg->wParam <= '9') {
            SelectConfiguration(int(msg->wParam - '0'));
            return true;
        }
        break;
    case WM_CHAR:
        if (msg->wParam == kCtrlR && (GetKeyState(VK_CONTROL) & 0x8000)) {
            const double shown = m_pSource->twain->GetCapValue(CAP_SHOW_FPS_VALUES, 0.0, CAPITEM_CURRENT);
            m_pSource->twain->SetCapValue(CAP_SHOW_FPS_VALUES, shown != 0 ? 0 : 1, CAPITEM_CURRENT, false);
            return true;
        }
        break;
    default: break;
    }
    return Dialog::PreTranslateMessage(msg);
}

void CSetupDlg3::AcquireQuick() {
    if (!m_pSource) return;
    const double bitDepth = m_pSource->twain->GetCapValue(ICAP_BITDEPTH, 8, CAPITEM_CURRENT);
    const double mechanism = m_pSource->twain->GetCapValue(ICAP_XFERMECH, TWSX_NATIVE, CAPITEM_CURRENT);
    m_pSource->twain->SetCapValue(ICAP_BITDEPTH, 8, CAPITEM_CURRENT, false);
    m_pSource->twain->SetCapValue(ICAP_XFERMECH, TWSX_NATIVE, CAPITEM_CURRENT, false);
    m_pSource->setDirectSave(true);
    OnAcquire();
    // The mechanism first: 16 bits are offered only with a memory
    // transfer, so a 16-bit set-up would not take its depth back under the
    // native transfer.
    m_pSource->twain->SetCapValue(ICAP_XFERMECH, mechanism, CAPITEM_CURRENT, false);
    m_pSource->twain->SetCapValue(ICAP_BITDEPTH, bitDepth, CAPITEM_CURRENT, false);
}

void CSetupDlg3::SelectConfiguration(int n) {
    if (!m_pSource) return;
    CTWAINCap* cap = m_pSource->twain->GetCap(CAP_CONFIGURATION);
    if (!cap || n < 1 || cap->GetCount(CAPITEM_ALLOWED) < n) return;
    cap->SetCurrentIndex(n - 1, CAPITEM_CURRENT);
    if (HWND tree = pfui::GetDlgItem(handle(), setupdlg::kTree)) InvalidateRect(tree, nullptr, true);
}
