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

// One capability change as the handlers see it.
struct CSetupDlg3::Refresh {
    CSetupDlg3& dlg;
    CTWAINCap* cap;
    uint32_t id;
    double value;
    const CLiveWindowHost* source;
    ILiveHardware* hardware;

    using Handler = void (*)(const Refresh&);
    struct Row {
        uint32_t id;
        Handler handler;
    };
    static const Row kTable[];

    // A restart of the zoom focus switches CAP_USE_ZOOM_FOCUS off and on,
    // which comes back here: without a live image, or in a live format that
    // cannot zoom, nothing ever ends that chain. One restart at a time.
    void RestartZoom() const {
        if (dlg.m_ZoomRestartRunning) return;
        dlg.m_ZoomRestartRunning = true;
        try {
            dlg.RestartZoomFocus();
        } catch (...) {
            dlg.m_ZoomRestartRunning = false;
            throw;
        }
        dlg.m_ZoomRestartRunning = false;
    }
    double Number(uint32_t capId) const {
        return source ? source->twain->GetCapValue(capId, 0, CAPITEM_CURRENT) : 0.0;
    }
    void ShowItem(int itemId, bool show) const {
        if (HWND item = dlg.GetDlgItem(itemId)) ShowWindow(item, show ? SW_SHOW : SW_HIDE);
    }
    void EnableItem(int itemId, bool enable) const {
        if (HWND item = dlg.GetDlgItem(itemId)) EnableWindow(item, enable);
    }
    // The image area drawn anew from the ground.
    void ReshowImageArea() const {
        ShowItem(setupdlg::kImageArea, false);
        ShowItem(setupdlg::kImageArea, true);
    }
    HWND WheelWindow() const { return dlg.m_pColorWheel ? dlg.m_pColorWheel->handle() : nullptr; }
    CColorWheelImage* WheelImage() const {
        return dlg.m_pColorWheel && dlg.m_pColorWheel->handle() ? &dlg.m_pColorWheel->Image() : nullptr;
    }

    // ---- live display: focus, zoom, flips, region, live mode and format
    static void UseZoomFocus(const Refresh& r) {
        CSetupDlg3& d = r.dlg;
        if (r.value != 0) {
            int32_t frame[4] = {d.m_DrawnRect[0], d.m_DrawnRect[1], d.m_DrawnRect[2], d.m_DrawnRect[3]};
            if (r.source) {
                r.source->twain->GetCapFrame(ICAP_FOCUS_RECT, frame, CAPITEM_CURRENT);
                for (int i = 0; i < 4; ++i) d.m_DrawnRect[i] = frame[i];
                r.source->twain->SetCapFrame(ICAP_FOCUS_RECT, frame[0], frame[1], frame[2], frame[3],
                                             CAPITEM_CURRENT);
            }
            if (Trunc(r.Number(CAP_ZOOM_FOCUS)) != 2) r.RestartZoom();
            d.ShowFocusBar(true);
        } else {
            d.ShowFocusBar(r.Number(CAP_FIND_FOCUS) != 0);
        }
    }
    static void FindFocus(const Refresh& r) { r.dlg.ShowFocusBar(r.value != 0); }
    // The zoom window follows the new geometry.
    static void Flip(const Refresh& r) {
        if (r.dlg.m_Zoom != 0) r.RestartZoom();
    }
    static void UseRoi(const Refresh& r) {
        if (r.dlg.m_Zoom != 0) r.RestartZoom();
        r.ReshowImageArea();
    }
    static void LiveMode(const Refresh& r) {
        const int mode = Trunc(r.value);
        if (mode == 3) r.dlg.ShowFullScreen(r.cap);
        if (r.hardware && (mode == 1 || mode == 6 || mode == 7 || mode == 8)) {
            r.hardware->SetLiveMode(false);
            r.hardware->SetLiveMode(true);
        }
        r.ReshowImageArea();
    }
    static void LiveFormat(const Refresh& r) { r.ReshowImageArea(); }
    static void LargeDisplay(const Refresh& r) {
        if (r.Number(CAP_ZOOM_FOCUS) == 1.0) r.RestartZoom();
        if (HWND image = r.dlg.GetDlgItem(setupdlg::kImageArea)) InvalidateRect(image, nullptr, true);
    }

    // ---- controls: sliders, texts, toolbars, the exposure's progress
    static void Controls(const Refresh& r) { r.dlg.UpdateControls(r.cap); }
    static void ExposureTime(const Refresh& r) {
        CSetupDlg3& d = r.dlg;
        d.UpdateControls(r.cap);
        // Long exposures show their progress; the live display paces the
        // bar through a third of the range.
        const HWND bar = d.GetDlgItem(setupdlg::kProgressBar);
        if (r.value >= 1.0) {
            d.m_ProgressTicks = 0;
            SetTimer(d.handle(), kProgressTimer, 100);
            if (bar) SendMessage(bar, PBM_SETRANGE32, 0, Trunc(r.value * 10));
        } else {
            KillTimer(d.handle(), kProgressTimer);
        }
        if (bar) SendMessage(bar, PBM_SETPOS, 0, 0);
    }
    static void PixelType(const Refresh& r) {
        CSetupDlg3& d = r.dlg;
        const bool grey = r.value == TWPT_GRAY;
        if (grey && r.source) {
            r.source->twain->SetCapValue(ICAP_CHECK_COLOR, 0, CAPITEM_CURRENT, false);
            r.source->twain->SetCapValue(CAP_SHOW_COLOR_WHEEL, 0, CAPITEM_CURRENT, false);
            d.m_Histogram.SetMode(1);
            r.source->twain->SetCapValue(ICAP_HISTOGRAM_MODE, 1, CAPITEM_CURRENT, false);
            if (HWND wheel = r.WheelWindow()) ShowWindow(wheel, SW_HIDE);
        }
        for (int itemId : {setupdlg::kSaturationLabel, setupdlg::kSaturationText, setupdlg::kSaturationSlider})
            r.EnableItem(itemId, !grey);
        d.FillCapabilityTree();
    }

    // ---- controls: the histogram and gradation
    static void Shadow(const Refresh& r) { r.dlg.m_Histogram.SetBlack(Trunc(r.value + 0.5)); }
    static void Highlight(const Refresh& r) { r.dlg.m_Histogram.SetWhite(Trunc(r.value + 0.5)); }
    static void Gamma(const Refresh& r) { r.dlg.m_Histogram.SetGamma(r.value); }
    // A handle can be dragged exactly while its automatic is off.
    static void AutoShadow(const Refresh& r) { r.dlg.m_Histogram.EnableBlackHandle(r.value == 0); }
    static void AutoHighlight(const Refresh& r) { r.dlg.m_Histogram.EnableWhiteHandle(r.value == 0); }
    static void AutoGamma(const Refresh& r) { r.dlg.m_Histogram.EnableGammaHandle(r.value == 0); }
    static void ShowValues(const Refresh& r) { r.dlg.m_Histogram.ShowValues(r.value != 0); }
    static void ShowGammaCurve(const Refresh& r) { r.dlg.m_Histogram.ShowGammaCurve(r.value != 0); }
    static void ShowExposureZones(const Refresh& r) { r.dlg.m_Histogram.ShowExposureZones(r.value != 0); }
    static void HistogramMode(const Refresh& r) {
        const int mode = Trunc(r.value);
        if (mode >= 1 && mode <= 5) r.dlg.m_Histogram.SetMode(mode);
    }

    // ---- panels: the colour wheel and the set-frame panel
    static void CheckColor(const Refresh& r) {
        const bool check = r.Number(ICAP_CHECK_COLOR) != 0;
        const bool wheel = r.Number(CAP_SHOW_COLOR_WHEEL) != 0;
        if (CColorWheelImage* image = r.WheelImage()) image->ShowMarker(check);
        if (HWND window = r.WheelWindow()) ShowWindow(window, check || wheel ? SW_SHOW : SW_HIDE);
    }
    static void HueSat(const Refresh& r) {
        if (CColorWheelImage* image = r.WheelImage())
            image->SetHueSat(Trunc(r.Number(ICAP_COLOR_CORR_HUE)), Trunc(r.Number(ICAP_COLOR_CORR_SAT)));
    }
    // The open set-frame panel shows the new frame.
    static void Frame(const Refresh& r) {
        CSetupDlg3& d = r.dlg;
        if (d.m_PanelId == kSetFramePanel && d.m_pPanel && d.m_pPanel->handle())
            SendMessage(d.m_pPanel->handle(), WM_INITDIALOG, 0, 0);
    }

    // ---- tree
    static void Language(const Refresh& r) { r.dlg.FillCapabilityTree(); }
};

// Each capability with the area handler that follows it; a capability that
// is not here changes nothing beyond the tree icon and the toolbars.
const CSetupDlg3::Refresh::Row CSetupDlg3::Refresh::kTable[] = {
    {CAP_USER_CHANGEABLE_CAPS, Controls},
    {CAP_USE_ZOOM_FOCUS, UseZoomFocus},
    {CAP_FIND_FOCUS, FindFocus},
    {ICAP_FLIP_HORIZONTAL, Flip},
    {ICAP_FLIP_VERTICAL, Flip},
    {ICAP_USE_ROI, UseRoi},
    {ICAP_AUTOBRIGHT, Controls},
    {ICAP_FINE_EXPOSURE_VALUE, Controls},
    {ICAP_BRIGHTNESS, Controls},
    {ICAP_GAIN, Controls},
    {ICAP_COLOR_SATURATION, Controls},
    {ICAP_EXPOSURETIME, ExposureTime},
    {CAP_LANGUAGE, Language},
    {ICAP_PIXELTYPE, PixelType},
    {ICAP_SHADOW, Shadow},
    {ICAP_HIGHLIGHT, Highlight},
    {ICAP_GAMMA, Gamma},
    {ICAP_AUTO_SHADOW, AutoShadow},
    {ICAP_AUTO_HIGHLIGHT, AutoHighlight},
    {ICAP_AUTO_GAMMA, AutoGamma},
    {CAP_SHOW_BWGAMMA_VALUES, ShowValues},
    {CAP_SHOW_GAMMA_CURVE, ShowGammaCurve},
    {ICAP_SHOW_UO_EXPOSURE, ShowExposureZones},
    {ICAP_HISTOGRAM_MODE, HistogramMode},
    {ICAP_CHECK_COLOR, CheckColor},
    {CAP_SHOW_COLOR_WHEEL, CheckColor},
    {ICAP_COLOR_CORR_HUE, HueSat},
    {ICAP_COLOR_CORR_SAT, HueSat},
    {ICAP_FOCUS_RECT, Frame},
    {ICAP_COLOR_RECT, Frame},
    {ICAP_ROI, Frame},
    {ICAP_LIVE_MODE, LiveMode},
    {ICAP_LIVE_FORMAT_ID, LiveFormat},
    {CAP_LARGE_DISPLAY, LargeDisplay},
};

void CSetupDlg3::OnChangeCapability(CTWAINCap* cap) {
    if (!cap) return;
    m_TreeReady = false;
    try {
        const CLiveWindowHost* source = m_pSource;
        const uint32_t id = cap->GetId();
        const Refresh change{*this, cap, id, cap->GetCurrentValue(), source,
                             source ? source->liveHardware() : nullptr};

        // Tree icon of a boolean.
        UpdateTreeIcon(cap);

        // Another camera, or parameters restored.
        if (id == CAP_DEVICE && change.hardware) {
            SetLiveDisplay(1, false);
            SetCameraTitle();
            FillCapabilityTree();
            SetTimer(handle(), kResumeTimer, 100);
            m_EraseRequest = true;
        } else if (id == CAP_PARAMETER_RESTORE) {
            SetCameraTitle();
        }

        if (m_hWhiteBalanceToolbar) ShowWindow(m_hWhiteBalanceToolbar, IsColorImage() ? SW_SHOW : SW_HIDE);

        for (const Refresh::Row& row : Refresh::kTable) {
            if (row.id != id) continue;
            row.handler(change);
            break;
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
