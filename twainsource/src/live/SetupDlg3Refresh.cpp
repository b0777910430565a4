// The live window's one way of following the capabilities: every changed
// capability, whoever changed it (the window, a panel, a loaded
// configuration, the application), comes through OnChangeCapability, which
// brings tree icons, sliders, histogram, colour wheel, focus bar, zoom, full
// screen and live display in step with it.
#include "live/SetupDlg3.h"

#include "live/ColorWheelDlg.h"
#include "model/LiveWindowHost.h"

#include "common/KbException.h"
#include "common/TWAINCap.h"

#include "twain/Constants.h"
#include "ui/Controls.h"
#include "ui/Loop.h"
#include "ui/Messages.h"

#include <cstdio>
#include <string>

using namespace pfui;

namespace {

constexpr uintptr_t kLiveTimer = 1;
constexpr uintptr_t kResumeTimer = 2;
constexpr uintptr_t kProgressTimer = 4;
// Where the log says the refresh failed.
constexpr char kLogSource[] = "SetupDlg3";
constexpr int32_t kLogLine = 1403;

// Truncation of a capability value that may be out of any int's reach: NaN
// and values beyond the range count as 0 (no mode, no range).
int Trunc(double value) {
    if (!(value > -2147483648.0 && value < 2147483648.0)) return 0;
    return int(value);
}

} // namespace

void CSetupDlg3::OnChangeCapability(CTWAINCap* cap) {
    if (!cap) return;
    m_TreeReady = false;
    try {
        const CLiveWindowHost* source = m_pSource;
        const uint32_t id = cap->GetId();
        const double value = cap->GetCurrentValue();
        ILiveHardware* hardware = source ? source->liveHardware() : nullptr;
        // A restart of the zoom focus switches CAP_USE_ZOOM_FOCUS off and on,
        // which comes back here: without a live image, or in a live format
        // that cannot zoom, nothing ever ends that chain. One restart at a
        // time.
        auto restartZoom = [this]() {
            if (m_ZoomRestartRunning) return;
            m_ZoomRestartRunning = true;
            try {
                RestartZoomFocus();
            } catch (...) {
                m_ZoomRestartRunning = false;
                throw;
            }
            m_ZoomRestartRunning = false;
        };
        auto number = [source](uint32_t capId) {
            return source ? source->twain->GetCapValue(capId, 0, CAPITEM_CURRENT) : 0.0;
        };
        auto showItem = [this](int itemId, bool show) {
            if (HWND item = GetDlgItem(itemId)) ShowWindow(item, show ? SW_SHOW : SW_HIDE);
        };
        auto enableItem = [this](int itemId, bool enable) {
            if (HWND item = GetDlgItem(itemId)) EnableWindow(item, enable);
        };
        auto wheelWindow = [this]() -> HWND { return m_pColorWheel ? m_pColorWheel->handle() : nullptr; };
        auto wheelImage = [this]() -> CColorWheelImage* {
            return m_pColorWheel && m_pColorWheel->handle() ? &m_pColorWheel->Image() : nullptr;
        };

        // Tree icon of a boolean.
        UpdateTreeIcon(cap);

        // Another camera, or parameters restored.
        if (id == CAP_DEVICE && hardware) {
            SetLiveDisplay(1, false);
            SetCameraTitle();
            FillCapabilityTree();
            SetTimer(handle(), kResumeTimer, 100);
            m_EraseRequest = true;
        } else if (id == CAP_PARAMETER_RESTORE) {
            SetCameraTitle();
        }

        if (m_hWhiteBalanceToolbar) ShowWindow(m_hWhiteBalanceToolbar, IsColorImage() ? SW_SHOW : SW_HIDE);

        switch (id) {
        case CAP_USER_CHANGEABLE_CAPS: UpdateControls(cap); break;
        case CAP_USE_ZOOM_FOCUS:
            if (value != 0) {
                int32_t frame[4] = {m_DrawnRect[0], m_DrawnRect[1], m_DrawnRect[2], m_DrawnRect[3]};
                if (source) {
                    source->twain->GetCapFrame(ICAP_FOCUS_RECT, frame, CAPITEM_CURRENT);
                    for (int i = 0; i < 4; ++i) m_DrawnRect[i] = frame[i];
                    source->twain->SetCapFrame(ICAP_FOCUS_RECT, frame[0], frame[1], frame[2], frame[3],
                                               CAPITEM_CURRENT);
                }
                if (Trunc(number(CAP_ZOOM_FOCUS)) != 2) restartZoom();
                ShowFocusBar(true);
            } else {
                ShowFocusBar(number(CAP_FIND_FOCUS) != 0);
            }
            break;
        case CAP_FIND_FOCUS: ShowFocusBar(value != 0); break;
        case ICAP_FLIP_HORIZONTAL:
        case ICAP_FLIP_VERTICAL:
            // The zoom window follows the new geometry.
            if (m_Zoom != 0) restartZoom();
            break;
        case ICAP_USE_ROI:
            if (m_Zoom != 0) restartZoom();
            showItem(setupdlg::kImageArea, false);
            showItem(setupdlg::kImageArea, true);
            break;
        case ICAP_AUTOBRIGHT:
        case ICAP_FINE_EXPOSURE_VALUE:
        case ICAP_BRIGHTNESS:
        case ICAP_GAIN:
        case ICAP_COLOR_SATURATION: UpdateControls(cap); break;
        case ICAP_EXPOSURETIME: {
            UpdateControls(cap);
            // Long exposures show their progress; the live display paces
            // the bar through a third of the range.
            const HWND bar = GetDlgItem(setupdlg::kProgressBar);
            if (value >= 1.0) {
                m_ProgressTicks = 0;
                SetTimer(handle(), kProgressTimer, 100);
                if (bar) SendMessage(bar, PBM_SETRANGE32, 0, Trunc(value * 10));
            } else {
                KillTimer(handle(), kProgressTimer);
            }
            if (bar) SendMessage(bar, PBM_SETPOS, 0, 0);
            break;
        }
        case CAP_LANGUAGE: FillCapabilityTree(); break;
        case ICAP_PIXELTYPE: {
            const bool grey = value == TWPT_GRAY;
            if (grey && source) {
                source->twain->SetCapValue(ICAP_CHECK_COLOR, 0, CAPITEM_CURRENT, false);
                source->twain->SetCapValue(CAP_SHOW_COLOR_WHEEL, 0, CAPITEM_CURRENT, false);
                m_Histogram.SetMode(1);
                source->twain->SetCapValue(ICAP_HISTOGRAM_MODE, 1, CAPITEM_CURRENT, false);
                if (HWND wheel = wheelWindow()) ShowWindow(wheel, SW_HIDE);
            }
            for (int itemId : {setupdlg::kSaturationLabel, setupdlg::kSaturationText, setupdlg::kSaturationSlider})
                enableItem(itemId, !grey);
            FillCapabilityTree();
            break;
        }
        case ICAP_SHADOW: m_Histogram.SetBlack(Trunc(value + 0.5)); break;
        case ICAP_HIGHLIGHT: m_Histogram.SetWhite(Trunc(value + 0.5)); break;
        case ICAP_GAMMA: m_Histogram.SetGamma(value); break;
        // A handle can be dragged exactly while its automatic is off.
        case ICAP_AUTO_SHADOW: m_Histogram.EnableBlackHandle(value == 0); break;
        case ICAP_AUTO_HIGHLIGHT: m_Histogram.EnableWhiteHandle(value == 0); break;
        case ICAP_AUTO_GAMMA: m_Histogram.EnableGammaHandle(value == 0); break;
        case CAP_SHOW_BWGAMMA_VALUES: m_Histogram.ShowValues(value != 0); break;
        case CAP_SHOW_GAMMA_CURVE: m_Histogram.ShowGammaCurve(value != 0); break;
        case ICAP_SHOW_UO_EXPOSURE: m_Histogram.ShowExposureZones(value != 0); break;
        case ICAP_HISTOGRAM_MODE: {
            const int mode = Trunc(value);
            if (mode >= 1 && mode <= 5) m_Histogram.SetMode(mode);
            break;
        }
        case ICAP_CHECK_COLOR:
        case CAP_SHOW_COLOR_WHEEL: {
            const bool check = number(ICAP_CHECK_COLOR) != 0;
            const bool wheel = number(CAP_SHOW_COLOR_WHEEL) != 0;
            if (CColorWheelImage* image = wheelImage()) image->ShowMarker(check);
            if (HWND window = wheelWindow()) ShowWindow(window, check || wheel ? SW_SHOW : SW_HIDE);
            break;
        }
        case ICAP_COLOR_CORR_HUE:
        case ICAP_COLOR_CORR_SAT:
            if (CColorWheelImage* image = wheelImage())
                image->SetHueSat(Trunc(number(ICAP_COLOR_CORR_HUE)), Trunc(number(ICAP_COLOR_CORR_SAT)));
            break;
        case ICAP_FOCUS_RECT:
        case ICAP_COLOR_RECT:
        case ICAP_ROI:
            // The open set-frame panel shows the new frame.
            if (m_PanelId == kSetFramePanel && m_pPanel && m_pPanel->handle())
                SendMessage(m_pPanel->handle(), WM_INITDIALOG, 0, 0);
            break;
        case ICAP_LIVE_MODE: {
            const int mode = Trunc(value);
            if (mode == 3) ShowFullScreen(cap);
            if (hardware && (mode == 1 || mode == 6 || mode == 7 || mode == 8)) {
                hardware->SetLiveMode(false);
                hardware->SetLiveMode(true);
            }
            showItem(setupdlg::kImageArea, false);
            showItem(setupdlg::kImageArea, true);
            break;
        }
        case ICAP_LIVE_FORMAT_ID:
            showItem(setupdlg::kImageArea, false);
            showItem(setupdlg::kImageArea, true);
            break;
        case CAP_LARGE_DISPLAY:
            if (number(CAP_ZOOM_FOCUS) == 1.0) restartZoom();
            if (HWND image = GetDlgItem(setupdlg::kImageArea)) InvalidateRect(image, nullptr, true);
            break;
        default: break;
        }

        // The next live tick comes after the camera has taken the change.
        SetTimer(handle(), kLiveTimer, 200);
    } catch (...) {
        try {
            if (KbModuleLog().enabled(1)) {
                const std::string device =
                    m_pSource ? m_pSource->twain->GetCapString(CAP_DEVICE, "", CAPITEM_CURRENT) : "";
                const std::string name = cap->GetName();
                std::vector<char> text(name.size() + device.size() + 80);
                std::snprintf(text.data(), text.size(), "Catched exception in CSetupDlg3::OnChangeCapability(%s), %s",
                              name.c_str(), device.c_str());
                KbModuleLog().write(1, text.data(), kLogSource, kLogLine);
            }
        } catch (...) {
            // The log line is worth no failure of its own.
        }
    }
    m_TreeReady = true;
}
