// The live window's context menus and their commands. Nearly every command
// sets a capability through the device source; the change comes back to the
// window as a capability change. A few run the white balance, the colour
// calibration or the defaults, or open a panel.
#include "live/SetupDlg3.h"

#include "live/ColorWheelDlg.h"
#include "live/LiveControls.h"
#include "live/MenuResources.h"
#include "model/DefaultDefinitions.h"
#include "model/LiveWindowHost.h"

#include "common/TWAINCap.h"
#include "twain/Constants.h"

#include "resources/Resources.h"
#include "ui/System.h"

#include <shared_mutex>

using namespace pfui;

namespace {

// The one-push white balance among the user-changeable ids.
constexpr double kWhiteBalanceUserId = 0x803F;
// The views of the hardware layer: live format, normalised.
constexpr int kViewLiveFormat = 0;
constexpr int kViewNormalised = 3;

// The enable capability that shows each rectangle capability over the
// live image.
class WaitCursor {
public:
    WaitCursor() : old_(SetCursor(LoadCursor(nullptr, IDC_WAIT))) {}
    ~WaitCursor() { SetCursor(old_); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    HCURSOR old_;
};

// The hardware object for as long as it is used; null without a camera.
class UsingHardware {
public:
    explicit UsingHardware(const CLiveWindowHost* source)
        : lock_(source->hardwareLock()), hardware_(source->liveHardware()) {}
    ILiveHardware* operator->() const { return hardware_; }
    explicit operator bool() const { return hardware_ != nullptr; }
    ILiveHardware* get() const { return hardware_; }

private:
    SharedHardwareLock lock_;
    ILiveHardware* hardware_;
};

} // namespace

// ------------------------------------------------------------ commands

namespace {

// 1 when the capability was 0, else 0, with the owner told; false (nothing
// done) when it is missing. `old` gets the value before.
bool Toggle(const CLiveWindowHost* source, uint32_t id, double* old = nullptr) {
    CTWAINCap* cap = source->twain->GetCap(id);
    if (!cap) return false;
    const double before = cap->GetCurrentValue();
    if (old) *old = before;
    cap->SetValue(before == 0 ? 1 : 0, CAPITEM_CURRENT, false, nullptr, true);
    return true;
}

bool Changeable(const CLiveWindowHost* source, uint32_t id) {
    CTWAINCap* cap = source->twain->GetCap(id);
    return cap && cap->IsChangeable();
}

bool Holds(const CLiveWindowHost* source, uint32_t listId, double value) {
    CTWAINCap* list = source->twain->GetCap(listId);
    if (!list) return false;
    double v = 0;
    for (int position = -1; list->GetValue(&v, CAPITEM_CURRENT, &position);)
        if (v == value) return true;
    return false;
}

} // namespace

bool CSetupDlg3::OnMenuCommand(uint32_t id) {
    using namespace live;
    const CLiveWindowHost* source = m_pSource;
    const int32_t* drawn = m_DrawnRect;
    auto setDrawn = [&](uint32_t capId) {
        source->twain->SetCapFrame(capId, drawn[0], drawn[1], drawn[2], drawn[3], CAPITEM_CURRENT);
    };
    auto set = [&](uint32_t capId, double value) { source->twain->SetCapValue(capId, value, CAPITEM_CURRENT, false); };
    double old = 0;
    switch (id) {
    case kCmdAutoWhite:
        if (Toggle(source, ICAP_AUTO_HIGHLIGHT, &old)) m_Histogram.EnableWhiteHandle(old != 0);
        break;
    case kCmdAutoBlack:
        if (Toggle(source, ICAP_AUTO_SHADOW, &old)) m_Histogram.EnableBlackHandle(old != 0);
        break;
    case kCmdAutoGamma:
        if (Toggle(source, ICAP_AUTO_GAMMA, &old)) m_Histogram.EnableGammaHandle(old != 0);
        break;
    case kCmdResetLevels:
        set(ICAP_SHADOW, 0);
        set(ICAP_HIGHLIGHT, 255);
        break;
    case kCmdResetGamma: {
        double gamma = 0;
        {
            UsingHardware hardware(source);
            if (!hardware) break;
            gamma = hardware->DefaultParameter(kDefaultGamma);
        }
        set(ICAP_GAMMA, gamma);
        break;
    }
    case kCmdLuminosity:
    case kCmdRed:
    case kCmdGreen:
    case kCmdBlue:
    case kCmdCombined: {
        const int mode = int(id - kCmdLuminosity) + 1;
        m_Histogram.SetMode(mode);
        set(ICAP_HISTOGRAM_MODE, mode);
        break;
    }
    case kCmdShowGammaCurve: Toggle(source, CAP_SHOW_GAMMA_CURVE); break;
    case kCmdShowValues: Toggle(source, CAP_SHOW_BWGAMMA_VALUES); break;
    case kCmdEditValues:
        ClosePanelForOpener();
        m_Histogram.EnableBlackHandle(false);
        m_Histogram.EnableGammaHandle(false);
        m_Histogram.EnableWhiteHandle(false);
        ShowEditValuesPanel();
        break;
    case kCmdSaveCurrent:
        m_pContextCap = source->twain->GetCap(CAP_CONFIGURATION);
        SaveNamedSet(live::LiveText(kTextCurrent));
        break;
    case kCmdSaveDelete: {
        std::string tag;
        {
            UsingHardware hardware(source);
            if (!hardware) break;
            tag = hardware->GetCameraFileTag();
        }
        if (!m_pContextCap) break;
        const uint32_t capId = m_pContextCap->GetId();
        if (capId == ICAP_SHADING_REFERENCE)
            ShowSaveDeletePanel(capId, tag + " Srf", live::LiveText(kTextSaveDeleteShading), std::string());
        else if (capId == CAP_CONFIGURATION)
            ShowSaveDeletePanel(capId, tag + " Cfg", live::LiveText(kTextSaveDeleteConfiguration), std::string());
        else if (capId == ICAP_WHITE_BALANCE)
            ShowSaveDeletePanel(capId, tag + " Cca", live::LiveText(kTextSaveDeleteWhiteBalance), std::string());
        break;
    }
    case kCmdResetConfiguration: {
        WaitCursor wait;
        UsingHardware hardware(source);
        if (hardware) hardware->SetDefaultParameters();
        break;
    }
    case kCmdSetRectangle: {
        ClosePanelForOpener();
        if (!m_pContextCap) break;
        for (const OverlayRect& row : OverlayRectTable) {
            if (row.rectCap != m_pContextCap->GetId()) continue;
            RequestWorkPanel(kSetFramePanel, row.rectCap, row.enableCap);
            break;
        }
        break;
    }
    case kCmdWhiteBalance: {
        int result = 0;
        {
            WaitCursor wait;
            UsingHardware hardware(source);
            if (!hardware) break;
            const RECT region = hardware->TransformRect(RECT{drawn[0], drawn[1], drawn[2], drawn[3]},
                                                        kViewNormalised, kViewLiveFormat, false, false);
            result = hardware->DoWhiteBalance(&region);
        }
        SetLiveDisplay(1, true);
        ShowWhiteBalanceResult(result);
        break;
    }
    // Spot exposure and find focus are on before their rectangle is
    // stored; check colour and the region of interest after.
    case kCmdSpotExposure:
        set(ICAP_USE_AE_RECT, 1);
        setDrawn(ICAP_AE_RECT);
        SetLiveDisplay(1, true);
        break;
    case kCmdFindFocus:
        set(CAP_FIND_FOCUS, 1);
        setDrawn(ICAP_FOCUS_RECT);
        SetLiveDisplay(1, true);
        break;
    case kCmdZoomFocus:
        if (source->twain->GetCapValue(CAP_ZOOM_FOCUS, 0, CAPITEM_CURRENT) != 0) set(CAP_ZOOM_FOCUS, 0);
        setDrawn(ICAP_FOCUS_RECT);
        set(CAP_USE_ZOOM_FOCUS, 1);
        SetLiveDisplay(1, true);
        break;
    case kCmdCheckColor:
        setDrawn(ICAP_COLOR_RECT);
        set(ICAP_CHECK_COLOR, 1);
        SetLiveDisplay(1, true);
        break;
    case kCmdRegionOfInterest:
        setDrawn(ICAP_ROI);
        set(ICAP_USE_ROI, 1);
        SetLiveDisplay(1, true);
        break;
    case kCmdBlackReference:
        ClosePanelForOpener();
        set(ICAP_AUTOBRIGHT, 0);
        RequestWorkPanel(kBlackReferencePanel);
        break;
    case kCmdWhiteReference:
        ClosePanelForOpener();
        RequestWorkPanel(kWhiteReferencePanel);
        break;
    case kCmdColorCalibration: {
        bool calibrated = false;
        std::string error;
        {
            WaitCursor wait;
            UsingHardware hardware(source);
            if (!hardware) break;
            const RECT region = hardware->TransformRect(RECT{drawn[0], drawn[1], drawn[2], drawn[3]},
                                                        kViewNormalised, kViewLiveFormat, false, false);
            hardware->ResetWhiteBalance();
            calibrated = hardware->CalibrateColors(&region, &error);
        }
        if (!calibrated) {
            // Closing the message brings the calibration panel back.
            ShowMessagePanel(live::LiveText(kTextColorCalibrationFailed), error, kColorCalibrationPanel);
            break;
        }
        // The new calibration goes straight to being saved under a name.
        m_pContextCap = source->twain->GetCap(ICAP_WHITE_BALANCE);
        OnMenuCommand(kCmdSaveDelete);
        break;
    }
    case kCmdResetWhiteBalance: {
        UsingHardware hardware(source);
        if (hardware) hardware->ResetWhiteBalance();
        break;
    }
    case kCmd2800K: set(ICAP_USE_COLOR_MATRIX, 2800); break;
    case kCmd3200K: set(ICAP_USE_COLOR_MATRIX, 3200); break;
    case kCmd5000K: set(ICAP_USE_COLOR_MATRIX, 5000); break;
    case kCmdUserMatrix: set(ICAP_USE_COLOR_MATRIX, 1.0); break;
    case kCmdColorCalibrationPanel: ShowColorCalibrationPanel(); break;
    case kCmdResetColorCalibration: {
        UsingHardware hardware(source);
        if (hardware) hardware->ApplyDefaultColorMatrix();
        break;
    }
    case kCmdPiezoCalibration: ShowScannerCalibrationPanel(); break;
    case kCmdBinning: Toggle(source, ICAP_SENSITIVITY_BINNING); break;
    case kCmdNegative: Toggle(source, ICAP_NEGATIVE_PATTERN); break;
    case kCmdShowAllResolutions:
        if (!source->twain->GetCap(CAP_SHOW_ALL_RESOLUTIONS)) break;
        SetLiveDisplay(1, true);
        Toggle(source, CAP_SHOW_ALL_RESOLUTIONS);
        FillCapabilityTree();
        break;
    case kCmdShowFrameRates: Toggle(source, CAP_SHOW_FPS_VALUES); break;
    case kCmdCrosshair: Toggle(source, ICAP_CROSSHAIR_INDICATOR); break;
    case kCmdChipSize: ShowChipSizePanel(); break;
    case kCmdCooling: Toggle(source, CAP_COOLING); break;
    default: return false;
    }
    return true;
}

// ------------------------------------------------------------ menus

namespace {

HMENU LoadPopup(uint32_t id, HMENU* bar) {
    *bar = LoadMenu(live::LiveModule(), id);
    HMENU popup = *bar ? GetSubMenu(*bar, 0) : nullptr;
    if (!popup && *bar) {
        DestroyMenu(*bar);
        *bar = nullptr;
    }
    return popup;
}

void Mark(HMENU menu, uint32_t id, bool checked) {
    CheckMenuItem(menu, id, MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}

} // namespace

HMENU CSetupDlg3::MakeExtraMenu(HMENU* bar) {
    using namespace live;
    HMENU popup = LoadPopup(kMenuExtra, bar);
    if (!popup) return nullptr;
    const CLiveWindowHost* source = m_pSource;
    auto on = [source](uint32_t id) { return source->twain->GetCapValue(id, 0, CAPITEM_CURRENT) != 0; };
    bool colour = false, scanner = false, binned = false, cooling = false;
    {
        UsingHardware hardware(source);
        if (hardware) {
            colour = hardware->IsColorCamera();
            scanner = hardware->SummaryHasScanner();
            binned = hardware->IsBinnedMode();
            cooling = hardware->SummaryHasCooling();
        }
    }
    // A grey camera has no matrix of its own to calibrate or choose; the
    // colour temperatures stay.
    if (!colour)
        for (uint32_t id : {kCmdColorCalibrationPanel, kCmdUserMatrix, kCmdResetColorCalibration})
            RemoveMenu(popup, id, MF_BYCOMMAND);
    if (CTWAINCap* matrix = source->twain->GetCap(ICAP_USE_COLOR_MATRIX)) {
        const double preset = matrix->GetCurrentValue();
        Mark(popup, kCmd2800K, preset == 2800);
        Mark(popup, kCmd3200K, preset == 3200);
        Mark(popup, kCmd5000K, preset == 5000);
        Mark(popup, kCmdUserMatrix, preset == 1.0);
    }
    EnableMenuCommand(popup, kCmdPiezoCalibration, scanner);
    Mark(popup, kCmdBinning, on(ICAP_SENSITIVITY_BINNING));
    EnableMenuCommand(popup, kCmdBinning, binned);
    Mark(popup, kCmdShowAllResolutions, on(CAP_SHOW_ALL_RESOLUTIONS));
    Mark(popup, kCmdShowFrameRates, on(CAP_SHOW_FPS_VALUES));
    Mark(popup, kCmdCooling, on(CAP_COOLING));
    EnableMenuCommand(popup, kCmdCooling, cooling);
    Mark(popup, kCmdCrosshair, on(ICAP_CROSSHAIR_INDICATOR));
    Mark(popup, kCmdNegative, on(ICAP_NEGATIVE_PATTERN));
    return popup;
}

HMENU CSetupDlg3::MakeGradationMenu(HMENU* bar) {
    using namespace live;
    HMENU popup = LoadPopup(kMenuGradation, bar);
    if (!popup) return nullptr;
    {
        UsingHardware hardware(m_pSource);
        if (!hardware) return popup;
    }
    const CLiveWindowHost* source = m_pSource;
    auto value = [source](uint32_t id) { return source->twain->GetCapValue(id, 0, CAPITEM_CURRENT); };
    auto changeable = [source](uint32_t id) { return Changeable(source, id); };
    Mark(popup, kCmdAutoWhite, value(ICAP_AUTO_HIGHLIGHT) != 0);
    EnableMenuCommand(popup, kCmdAutoWhite, changeable(ICAP_AUTO_HIGHLIGHT));
    Mark(popup, kCmdAutoBlack, value(ICAP_AUTO_SHADOW) != 0);
    EnableMenuCommand(popup, kCmdAutoBlack, changeable(ICAP_AUTO_SHADOW));
    Mark(popup, kCmdAutoGamma, value(ICAP_AUTO_GAMMA) != 0);
    EnableMenuCommand(popup, kCmdAutoGamma, changeable(ICAP_AUTO_GAMMA));
    EnableMenuCommand(popup, kCmdResetLevels, value(ICAP_AUTO_HIGHLIGHT) == 0 && value(ICAP_AUTO_SHADOW) == 0);
    EnableMenuCommand(popup, kCmdResetGamma, value(ICAP_AUTO_GAMMA) == 0);
    const double mode = value(ICAP_HISTOGRAM_MODE);
    const bool modeChangeable = changeable(ICAP_HISTOGRAM_MODE);
    const bool colour = IsColorImage();
    for (uint32_t id = kCmdLuminosity; id <= kCmdCombined; ++id) {
        Mark(popup, id, mode == double(id - kCmdLuminosity + 1));
        EnableMenuCommand(popup, id, modeChangeable && (id == kCmdLuminosity || colour));
    }
    Mark(popup, kCmdShowGammaCurve, value(CAP_SHOW_GAMMA_CURVE) != 0);
    EnableMenuCommand(popup, kCmdShowGammaCurve, changeable(CAP_SHOW_GAMMA_CURVE));
    Mark(popup, kCmdShowValues, value(CAP_SHOW_BWGAMMA_VALUES) != 0);
    EnableMenuCommand(popup, kCmdShowValues, changeable(CAP_SHOW_BWGAMMA_VALUES));
    EnableMenuCommand(popup, kCmdEditValues, true);
    return popup;
}

HMENU CSetupDlg3::MakeLiveMenu(HMENU* bar) {
    using namespace live;
    // While the chart template is drawn, the band is for the calibration.
    if (m_PanelId == kColorCalibrationPanel) return LoadPopup(kMenuColorCalibration, bar);
    HMENU popup = LoadPopup(kMenuLive, bar);
    if (!popup) return nullptr;
    const CLiveWindowHost* source = m_pSource;
    auto changeable = [source](uint32_t id) { return Changeable(source, id); };
    const bool zoomOff = m_Zoom == 0;
    const bool colour = IsColorImage();
    bool kindOne = false;
    {
        UsingHardware hardware(source);
        kindOne = hardware && hardware->LiveModeIsKindOne();
    }
    EnableMenuCommand(popup, kCmdWhiteBalance, Holds(source, CAP_USER_CHANGEABLE_CAPS, kWhiteBalanceUserId) &&
                                                   colour && zoomOff);
    EnableMenuCommand(popup, kCmdSpotExposure, changeable(ICAP_USE_AE_RECT) && zoomOff);
    EnableMenuCommand(popup, kCmdFindFocus, changeable(CAP_FIND_FOCUS) && changeable(ICAP_FOCUS_RECT));
    EnableMenuCommand(popup, kCmdZoomFocus,
                      changeable(CAP_ZOOM_FOCUS) && changeable(ICAP_FOCUS_RECT) && kindOne && zoomOff);
    EnableMenuCommand(popup, kCmdCheckColor,
                      changeable(ICAP_CHECK_COLOR) && changeable(ICAP_COLOR_RECT) && zoomOff && colour);
    EnableMenuCommand(popup, kCmdRegionOfInterest, changeable(ICAP_USE_ROI) && changeable(ICAP_ROI));
    return popup;
}

namespace {

void Track(HMENU bar, HMENU popup, POINT screen, HWND owner) {
    if (popup) TrackPopupMenu(popup, TPM_RIGHTBUTTON | TPM_LEFTALIGN, screen.x, screen.y, owner);
    if (bar) DestroyMenu(bar);
}

} // namespace

void CSetupDlg3::ShowExtraMenu(POINT screen) {
    HMENU bar = nullptr;
    HMENU popup = MakeExtraMenu(&bar);
    Track(bar, popup, screen, handle());
}

void CSetupDlg3::ShowGradationMenu(POINT screen) {
    HMENU bar = nullptr;
    HMENU popup = MakeGradationMenu(&bar);
    Track(bar, popup, screen, handle());
}

void CSetupDlg3::ShowLiveMenu(POINT screen) {
    HMENU bar = nullptr;
    HMENU popup = MakeLiveMenu(&bar);
    Track(bar, popup, screen, handle());
}
