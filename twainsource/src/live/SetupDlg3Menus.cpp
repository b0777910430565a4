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
    // SetCursor hands back the cursor it replaces. Keeping it lets the destructor restore it
    // however the scope ends, an early return included.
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
    // The pointer may be used only while this object lives, because the lock goes with it. Test
    // the object before using the arrow, which passes on a null pointer unchecked.
    explicit UsingHardware(const CLiveWindowHost* source)
        : lock_(source->hardwareLock()), hardware_(source->liveHardware()) {}
    ILiveHardware* operator->() const { return hardware_; }
    explicit operator bool() const { return hardware_ != nullptr; }
    ILiveHardware* get() const { return hardware_; }

private:
    // Members are initialised in the order of declaration, so the lock is held before the hardware
    // pointer is read. Swapping the two would read the pointer without the lock.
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
    // The value before is kept because the setting overwrites it and callers such as AutoWhite
    // choose the state of a handle from it. Any value other than 0 counts as on, so 2 becomes 0
    // and not 1.
    const double before = cap->GetCurrentValue();
    if (old) *old = before;
    cap->SetValue(before == 0 ? 1 : 0, CAPITEM_CURRENT, false, nullptr, true);
    return true;
}

// A missing capability counts as not changeable, so the menus grey its command out instead of
// failing.
bool Changeable(const CLiveWindowHost* source, uint32_t id) {
    CTWAINCap* cap = source->twain->GetCap(id);
    return cap && cap->IsChangeable();
}

bool Holds(const CLiveWindowHost* source, uint32_t listId, double value) {
    CTWAINCap* list = source->twain->GetCap(listId);
    if (!list) return false;
    double v = 0;
    // The position starts at -1, before the first entry, and is handed back in on each round; the
    // loop ends when GetValue returns false. Comparing doubles exactly works here because the
    // value looked for is a small whole number, which a double holds without rounding.
    for (int position = -1; list->GetValue(&v, CAPITEM_CURRENT, &position);)
        if (v == value) return true;
    return false;
}

} // namespace

// The commands by the area they work on; each gets the window and the
// command's id.
struct CSetupDlg3::Commands {
    using Handler = void (*)(CSetupDlg3& d, uint32_t id);
    struct Row {
        uint32_t id;
        Handler handler;
    };
    // The rows are defined after the struct. OnMenuCommand searches them by id and hands the same
    // id to the handler, so one handler can serve several commands.
    static const Row kTable[];

    static void Set(CSetupDlg3& d, uint32_t capId, double value) {
        d.m_pSource->twain->SetCapValue(capId, value, CAPITEM_CURRENT, false);
    }
    // The capability's frame set to the rectangle last drawn in the image.
    static void SetDrawn(CSetupDlg3& d, uint32_t capId) {
        // OnLButtonDown stores the rectangle as left, top, right, bottom on a scale of 0 to 10000
        // before it opens the live menu, so a command from that menu finds the rectangle of the
        // drag that has just ended.
        const int32_t* drawn = d.m_DrawnRect;
        d.m_pSource->twain->SetCapFrame(capId, drawn[0], drawn[1], drawn[2], drawn[3], CAPITEM_CURRENT);
    }
    // The drawn rectangle in the live format's pixels.
    static RECT DrawnRegion(CSetupDlg3& d, const UsingHardware& hardware) {
        // The caller must have checked that there is a camera. It passes its own UsingHardware so
        // that one lock covers both the conversion and the use of the resulting pixels.
        const int32_t* drawn = d.m_DrawnRect;
        return hardware->TransformRect(RECT{drawn[0], drawn[1], drawn[2], drawn[3]}, kViewNormalised,
                                       kViewLiveFormat, false, false);
    }
    // The command that only flips its capability.
    static void Flip(CSetupDlg3& d, uint32_t id);

    // ---- controls: the gradation menu
    static void AutoWhite(CSetupDlg3& d, uint32_t) {
        double old = 0;
        // The handle gets the opposite of the new state. If the automatic was on (old is 1), it is
        // now off and the handle can be used; if it was 0, the automatic has taken over and the
        // handle is disabled. When the capability is missing the handle stays as it is.
        if (Toggle(d.m_pSource, ICAP_AUTO_HIGHLIGHT, &old)) d.m_Histogram.EnableWhiteHandle(old != 0);
    }
    static void AutoBlack(CSetupDlg3& d, uint32_t) {
        double old = 0;
        if (Toggle(d.m_pSource, ICAP_AUTO_SHADOW, &old)) d.m_Histogram.EnableBlackHandle(old != 0);
    }
    static void AutoGamma(CSetupDlg3& d, uint32_t) {
        double old = 0;
        if (Toggle(d.m_pSource, ICAP_AUTO_GAMMA, &old)) d.m_Histogram.EnableGammaHandle(old != 0);
    }
    static void ResetLevels(CSetupDlg3& d, uint32_t) {
        // The handler does not look at the automatics itself; MakeGradationMenu offers the command
        // only while both automatic levels are off.
        Set(d, ICAP_SHADOW, 0);
        Set(d, ICAP_HIGHLIGHT, 255);
    }
    static void ResetGamma(CSetupDlg3& d, uint32_t) {
        double gamma = 0;
        {
            // The inner block gives the lock back before the capability is set, so the change that
            // comes back to the window does not run under this lock. Without a camera there is no
            // default to read and gamma stays unchanged.
            UsingHardware hardware(d.m_pSource);
            if (!hardware) return;
            gamma = hardware->DefaultParameter(kDefaultGamma);
        }
        Set(d, ICAP_GAMMA, gamma);
    }
    static void HistogramMode(CSetupDlg3& d, uint32_t id) {
        // This relies on the histogram commands having consecutive ids: kCmdLuminosity gives mode
        // 1, the next id mode 2. MakeGradationMenu uses the same formula to place the check mark,
        // so the two must change together.
        const int mode = int(id - live::kCmdLuminosity) + 1;
        d.m_Histogram.SetMode(mode);
        Set(d, ICAP_HISTOGRAM_MODE, mode);
    }

    // ---- panels
    static void EditValues(CSetupDlg3& d, uint32_t) {
        // Closing a message panel can bring up a follow-up panel. This call makes that one give
        // way too, before the new panel is shown.
        d.ClosePanelForOpener();
        // All three handles are disabled whatever their automatics say, and before the panel
        // appears.
        d.m_Histogram.EnableBlackHandle(false);
        d.m_Histogram.EnableGammaHandle(false);
        d.m_Histogram.EnableWhiteHandle(false);
        d.ShowEditValuesPanel();
    }
    static void SaveCurrent(CSetupDlg3& d, uint32_t) {
        // SaveNamedSet is given just the name, so the capability has to be chosen through
        // m_pContextCap first.
        d.m_pContextCap = d.m_pSource->twain->GetCap(CAP_CONFIGURATION);
        d.SaveNamedSet(live::LiveText(live::kTextCurrent));
    }
    static void SaveDelete(CSetupDlg3& d, uint32_t) {
        using namespace live;
        std::string tag;
        {
            UsingHardware hardware(d.m_pSource);
            if (!hardware) return;
            // The tag is copied into a string of its own, so it can still be used after the lock
            // is released at the end of the block.
            tag = hardware->GetCameraFileTag();
        }
        // The context capability decides what is saved or deleted. With none set, or with one not
        // handled below, no panel opens.
        if (!d.m_pContextCap) return;
        const uint32_t capId = d.m_pContextCap->GetId();
        if (capId == ICAP_SHADING_REFERENCE)
            d.ShowSaveDeletePanel(capId, tag + " Srf", LiveText(kTextSaveDeleteShading), std::string());
        else if (capId == CAP_CONFIGURATION)
            d.ShowSaveDeletePanel(capId, tag + " Cfg", LiveText(kTextSaveDeleteConfiguration), std::string());
        else if (capId == ICAP_WHITE_BALANCE)
            d.ShowSaveDeletePanel(capId, tag + " Cca", LiveText(kTextSaveDeleteWhiteBalance), std::string());
    }
    static void SetRectangle(CSetupDlg3& d, uint32_t) {
        d.ClosePanelForOpener();
        if (!d.m_pContextCap) return;
        // The table pairs each rectangle capability with the one that switches it on, and the
        // panel needs both. A context capability that is not a rectangle in the table ends the
        // loop without a request; the panel open before is closed by then.
        for (const OverlayRect& row : OverlayRectTable) {
            if (row.rectCap != d.m_pContextCap->GetId()) continue;
            d.RequestWorkPanel(kSetFramePanel, row.rectCap, row.enableCap);
            return;
        }
    }
    static void BlackReference(CSetupDlg3& d, uint32_t) {
        d.ClosePanelForOpener();
        // The automatic goes off before the panel is requested, and this handler does not turn it
        // on again. WhiteReference leaves it alone.
        Set(d, ICAP_AUTOBRIGHT, 0);
        d.RequestWorkPanel(kBlackReferencePanel);
    }
    static void WhiteReference(CSetupDlg3& d, uint32_t) {
        d.ClosePanelForOpener();
        d.RequestWorkPanel(kWhiteReferencePanel);
    }
    static void ColorCalibrationPanel(CSetupDlg3& d, uint32_t) { d.ShowColorCalibrationPanel(); }
    static void PiezoCalibration(CSetupDlg3& d, uint32_t) { d.ShowScannerCalibrationPanel(); }
    static void ChipSize(CSetupDlg3& d, uint32_t) { d.ShowChipSizePanel(); }

    // ---- the camera through the hardware object
    static void ResetConfiguration(CSetupDlg3& d, uint32_t) {
        // The cursor is declared before the lock, so it already shows while the lock is waited for
        // and changes back after the lock is released.
        WaitCursor wait;
        UsingHardware hardware(d.m_pSource);
        if (hardware) hardware->SetDefaultParameters();
    }
    static void WhiteBalance(CSetupDlg3& d, uint32_t) {
        // The result lives outside the block so that the lock and the wait cursor are gone before
        // the display is restarted and the result panel appears.
        int result = 0;
        {
            WaitCursor wait;
            UsingHardware hardware(d.m_pSource);
            if (!hardware) return;
            const RECT region = DrawnRegion(d, hardware);
            result = hardware->DoWhiteBalance(&region);
        }
        d.SetLiveDisplay(1, true);
        d.ShowWhiteBalanceResult(result);
    }
    static void ColorCalibration(CSetupDlg3& d, uint32_t) {
        bool calibrated = false;
        std::string error;
        {
            WaitCursor wait;
            UsingHardware hardware(d.m_pSource);
            if (!hardware) return;
            const RECT region = DrawnRegion(d, hardware);
            // The white balance is reset before the measurement; otherwise an earlier balance
            // would still be in effect while the colours are calibrated.
            hardware->ResetWhiteBalance();
            calibrated = hardware->CalibrateColors(&region, &error);
        }
        if (!calibrated) {
            // Closing the message brings the calibration panel back.
            d.ShowMessagePanel(live::LiveText(live::kTextColorCalibrationFailed), error, kColorCalibrationPanel);
            return;
        }
        // The new calibration goes straight to being saved under a name.
        d.m_pContextCap = d.m_pSource->twain->GetCap(ICAP_WHITE_BALANCE);
        // SaveDelete picks its panel by m_pContextCap, which now points to ICAP_WHITE_BALANCE, so
        // the one with the " Cca" suffix opens. It takes the hardware lock itself, which is why
        // the block above must have ended.
        d.OnMenuCommand(live::kCmdSaveDelete);
    }
    static void ResetWhiteBalance(CSetupDlg3& d, uint32_t) {
        UsingHardware hardware(d.m_pSource);
        if (hardware) hardware->ResetWhiteBalance();
    }
    static void ResetColorCalibration(CSetupDlg3& d, uint32_t) {
        UsingHardware hardware(d.m_pSource);
        if (hardware) hardware->ApplyDefaultColorMatrix();
    }
    static void ColorMatrix(CSetupDlg3& d, uint32_t id) {
        using namespace live;
        // The value is the colour temperature itself, and 1.0 stands for the user's matrix:
        // kCmd3200K sets 3200, kCmdUserMatrix falls through to 1.0. MakeExtraMenu compares with
        // the same values to check the current entry.
        const double preset = id == kCmd2800K ? 2800 : id == kCmd3200K ? 3200 : id == kCmd5000K ? 5000 : 1.0;
        Set(d, ICAP_USE_COLOR_MATRIX, preset);
    }

    // ---- live display: the rectangle drawn in the image. Spot exposure
    // and find focus are on before their rectangle is stored; check colour
    // and the region of interest after.
    static void SpotExposure(CSetupDlg3& d, uint32_t) {
        Set(d, ICAP_USE_AE_RECT, 1);
        SetDrawn(d, ICAP_AE_RECT);
        d.SetLiveDisplay(1, true);
    }
    static void FindFocus(CSetupDlg3& d, uint32_t) {
        Set(d, CAP_FIND_FOCUS, 1);
        SetDrawn(d, ICAP_FOCUS_RECT);
        d.SetLiveDisplay(1, true);
    }
    static void ZoomFocus(CSetupDlg3& d, uint32_t) {
        // A zoom still in effect is ended before the focus rectangle changes, and the new zoom is
        // requested once the rectangle is stored. A missing capability reads as 0 here and is left
        // alone.
        if (d.m_pSource->twain->GetCapValue(CAP_ZOOM_FOCUS, 0, CAPITEM_CURRENT) != 0) Set(d, CAP_ZOOM_FOCUS, 0);
        SetDrawn(d, ICAP_FOCUS_RECT);
        Set(d, CAP_USE_ZOOM_FOCUS, 1);
        d.SetLiveDisplay(1, true);
    }
    static void CheckColor(CSetupDlg3& d, uint32_t) {
        SetDrawn(d, ICAP_COLOR_RECT);
        Set(d, ICAP_CHECK_COLOR, 1);
        d.SetLiveDisplay(1, true);
    }
    static void RegionOfInterest(CSetupDlg3& d, uint32_t) {
        SetDrawn(d, ICAP_ROI);
        Set(d, ICAP_USE_ROI, 1);
        d.SetLiveDisplay(1, true);
    }

    // ---- tree
    static void ShowAllResolutions(CSetupDlg3& d, uint32_t) {
        // Toggle would notice a missing capability as well, but only after the live display had
        // been touched. Testing first leaves everything as it was.
        if (!d.m_pSource->twain->GetCap(CAP_SHOW_ALL_RESOLUTIONS)) return;
        d.SetLiveDisplay(1, true);
        Toggle(d.m_pSource, CAP_SHOW_ALL_RESOLUTIONS);
        // The tree is filled after the flip so that it is built with the new setting.
        d.FillCapabilityTree();
    }
};

namespace {

// The commands that only flip one capability.
struct FlipRow {
    uint32_t command;
    uint32_t capId;
};
// Each command here also needs a row in kTable with Flip as its handler, and each Flip row there
// needs its entry here; with one of the two missing the command has no effect.
constexpr FlipRow kFlips[] = {
    {live::kCmdShowGammaCurve, CAP_SHOW_GAMMA_CURVE},  {live::kCmdShowValues, CAP_SHOW_BWGAMMA_VALUES},
    {live::kCmdBinning, ICAP_SENSITIVITY_BINNING},     {live::kCmdNegative, ICAP_NEGATIVE_PATTERN},
    {live::kCmdShowFrameRates, CAP_SHOW_FPS_VALUES},   {live::kCmdCrosshair, ICAP_CROSSHAIR_INDICATOR},
    {live::kCmdCooling, CAP_COOLING},
};

} // namespace

void CSetupDlg3::Commands::Flip(CSetupDlg3& d, uint32_t id) {
    // The loop does not stop at a match, so a command must appear once. A second identical row
    // would flip the capability straight back.
    for (const FlipRow& row : kFlips)
        if (row.command == id) Toggle(d.m_pSource, row.capId);
}

const CSetupDlg3::Commands::Row CSetupDlg3::Commands::kTable[] = {
    {live::kCmdAutoWhite, AutoWhite},
    {live::kCmdAutoBlack, AutoBlack},
    {live::kCmdAutoGamma, AutoGamma},
    {live::kCmdResetLevels, ResetLevels},
    {live::kCmdResetGamma, ResetGamma},
    {live::kCmdLuminosity, HistogramMode},
    {live::kCmdRed, HistogramMode},
    {live::kCmdGreen, HistogramMode},
    {live::kCmdBlue, HistogramMode},
    {live::kCmdCombined, HistogramMode},
    {live::kCmdShowGammaCurve, Flip},
    {live::kCmdShowValues, Flip},
    {live::kCmdEditValues, EditValues},
    {live::kCmdSaveCurrent, SaveCurrent},
    {live::kCmdSaveDelete, SaveDelete},
    {live::kCmdResetConfiguration, ResetConfiguration},
    {live::kCmdSetRectangle, SetRectangle},
    {live::kCmdWhiteBalance, WhiteBalance},
    {live::kCmdSpotExposure, SpotExposure},
    {live::kCmdFindFocus, FindFocus},
    {live::kCmdZoomFocus, ZoomFocus},
    {live::kCmdCheckColor, CheckColor},
    {live::kCmdRegionOfInterest, RegionOfInterest},
    {live::kCmdBlackReference, BlackReference},
    {live::kCmdWhiteReference, WhiteReference},
    {live::kCmdColorCalibration, ColorCalibration},
    {live::kCmdResetWhiteBalance, ResetWhiteBalance},
    {live::kCmd2800K, ColorMatrix},
    {live::kCmd3200K, ColorMatrix},
    {live::kCmd5000K, ColorMatrix},
    {live::kCmdUserMatrix, ColorMatrix},
    {live::kCmdColorCalibrationPanel, ColorCalibrationPanel},
    {live::kCmdResetColorCalibration, ResetColorCalibration},
    {live::kCmdPiezoCalibration, PiezoCalibration},
    {live::kCmdBinning, Flip},
    {live::kCmdNegative, Flip},
    {live::kCmdShowAllResolutions, ShowAllResolutions},
    {live::kCmdShowFrameRates, Flip},
    {live::kCmdCrosshair, Flip},
    {live::kCmdChipSize, ChipSize},
    {live::kCmdCooling, Flip},
};

// True means that the id belongs to this table, not that the command had an effect: a handler may
// return early, for example without a camera. The first row with the id wins.
bool CSetupDlg3::OnMenuCommand(uint32_t id) {
    for (const Commands::Row& row : Commands::kTable) {
        if (row.id != id) continue;
        row.handler(*this, id);
        return true;
    }
    return false;
}

// ------------------------------------------------------------ menus

namespace {

// On return either both handles are set or both are null. The popup belongs to the bar, so the
// caller must keep the bar until the menu has been used and then destroy just the bar, which takes
// the popup with it.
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
    // A missing capability reads as 0, so its entry simply appears unchecked.
    auto on = [source](uint32_t id) { return source->twain->GetCapValue(id, 0, CAPITEM_CURRENT) != 0; };
    bool colour = false, scanner = false, binned = false, cooling = false;
    {
        // The answers are copied into flags so that the lock is free again before the capabilities
        // are asked. Without a camera all flags stay false: the entries for the user's matrix go,
        // and scanner, binning and cooling are greyed out.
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
        // Exact comparison is enough because ColorMatrix stores these same numbers. Any other
        // value leaves all four entries unchecked.
        const double preset = matrix->GetCurrentValue();
        Mark(popup, kCmd2800K, preset == 2800);
        Mark(popup, kCmd3200K, preset == 3200);
        Mark(popup, kCmd5000K, preset == 5000);
        // For a grey camera this entry has been removed above; CheckMenuItem then finds no such id
        // and changes nothing.
        Mark(popup, kCmdUserMatrix, preset == 1.0);
    }
    EnableMenuCommand(popup, kCmdPiezoCalibration, scanner);
    Mark(popup, kCmdBinning, on(ICAP_SENSITIVITY_BINNING));
    // The check mark comes from the capability while the enabling comes from the camera, so an
    // entry can be checked and greyed at once. Cooling below works the same way.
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
        // The lock is held just long enough to learn whether there is a camera. Without one the
        // menu is returned as loaded, with no marks or enabling applied.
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
    // One active automatic is enough to block the reset, since the command sets both ends: with
    // automatic white on and automatic black off the entry is grey.
    EnableMenuCommand(popup, kCmdResetLevels, value(ICAP_AUTO_HIGHLIGHT) == 0 && value(ICAP_AUTO_SHADOW) == 0);
    EnableMenuCommand(popup, kCmdResetGamma, value(ICAP_AUTO_GAMMA) == 0);
    const double mode = value(ICAP_HISTOGRAM_MODE);
    const bool modeChangeable = changeable(ICAP_HISTOGRAM_MODE);
    const bool colour = IsColorImage();
    for (uint32_t id = kCmdLuminosity; id <= kCmdCombined; ++id) {
        // This reverses the calculation in HistogramMode: mode 1 checks kCmdLuminosity, mode 2 the
        // id after it.
        Mark(popup, id, mode == double(id - kCmdLuminosity + 1));
        // An image without colour has no separate channels to show, so luminosity is the one mode
        // left to choose.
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
        // The test for a camera comes first, so the hardware is not called through a null pointer;
        // without a camera kindOne is false and zoom focus is greyed.
        kindOne = hardware && hardware->LiveModeIsKindOne();
    }
    // White balance is looked up in the list of user-changeable ids because its command calls the
    // hardware directly and sets no capability whose IsChangeable could be asked.
    EnableMenuCommand(popup, kCmdWhiteBalance, Holds(source, CAP_USER_CHANGEABLE_CAPS, kWhiteBalanceUserId) &&
                                                   colour && zoomOff);
    EnableMenuCommand(popup, kCmdSpotExposure, changeable(ICAP_USE_AE_RECT) && zoomOff);
    // Unlike the entries around it, finding the focus does not depend on the zoom being off; the
    // region of interest does not either.
    EnableMenuCommand(popup, kCmdFindFocus, changeable(CAP_FIND_FOCUS) && changeable(ICAP_FOCUS_RECT));
    EnableMenuCommand(popup, kCmdZoomFocus,
                      changeable(CAP_ZOOM_FOCUS) && changeable(ICAP_FOCUS_RECT) && kindOne && zoomOff);
    EnableMenuCommand(popup, kCmdCheckColor,
                      changeable(ICAP_CHECK_COLOR) && changeable(ICAP_COLOR_RECT) && zoomOff && colour);
    EnableMenuCommand(popup, kCmdRegionOfInterest, changeable(ICAP_USE_ROI) && changeable(ICAP_ROI));
    return popup;
}

namespace {

// TrackPopupMenu returns when the menu has closed, and the choice reaches the owner as a
// WM_COMMAND message carrying the id. The bar can therefore be destroyed right afterwards. Null
// handles, as left by a failed load, show nothing.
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

// The point must be in screen coordinates; OnRButtonDown converts its client point before calling.
void CSetupDlg3::ShowGradationMenu(POINT screen) {
    HMENU bar = nullptr;
    HMENU popup = MakeGradationMenu(&bar);
    Track(bar, popup, screen, handle());
}

// OnLButtonDown calls this after a new rectangle has been drawn and stored in m_DrawnRect. Opening
// the menu earlier would let its commands work on the previous rectangle.
void CSetupDlg3::ShowLiveMenu(POINT screen) {
    HMENU bar = nullptr;
    HMENU popup = MakeLiveMenu(&bar);
    Track(bar, popup, screen, handle());
}
