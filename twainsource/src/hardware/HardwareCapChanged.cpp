// The hardware object's reactions to a changed capability: every change of
// a camera setting reaches the camera here, and dependent capabilities are
// kept consistent. Runs on the thread that changed the capability; the
// operations called take the locks they need, the image lock before the
// histogram lock.
#include "hardware/Hardware.h"

#include "base/Delay.h"
#include "twain/Constants.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// Byte offset of the summary's flag for a camera that applies gain itself.
constexpr size_t kSummaryCameraGain = 3548;

int CurrentIndexOf(CTWAINCap* cap) { return cap ? cap->GetCurrentIndex() : -1; }

// Makes current the first value entry whose record has `modeId`.
void MakeModeCurrent(CTWAINCap* cap, int32_t modeId) {
    if (!cap || modeId < 0) return;
    const int values = std::min(cap->GetCount(CAPITEM_VALUE), cap->GetItemCount());
    for (int i = 0; i < values; ++i) {
        const auto* mode = static_cast<const CMode*>(cap->GetItem(i)->GetUserData());
        if (!mode || mode->m_ModeId != modeId) continue;
        cap->SetCurrentIndex(i, CAPITEM_CURRENT);
        return;
    }
}

std::string CurrentText(CTWAINCap* cap) {
    std::string text;
    if (cap) cap->GetString(&text, CAPITEM_CURRENT, nullptr);
    return text;
}

std::string TabsAsCommas(std::string text) {
    for (size_t at = text.find('\t'); at != std::string::npos; at = text.find('\t', at + 2)) text.replace(at, 1, ", ");
    return text;
}

// All modes or the offered ones: the lists are built again and the modes of
// the current formats stay current.
void ShowAllResolutionsChanged(CHardware& hw) {
    hw.SetLiveMode(false);
    const CMode* live = hw.GetLiveMode();
    const CMode* capture = hw.GetCaptureMode();
    const int32_t liveId = live ? live->m_ModeId : -1;
    const int32_t captureId = capture ? capture->m_ModeId : -1;
    // Either way the lists change: all modes, or the ones offered.
    hw.RebuildResolutions(true, false);
    hw.ApplyModeToCaps(hw.Caps().Find(ICAP_CAPT_FORMAT_ID));
    MakeModeCurrent(hw.Caps().Find(ICAP_CAPT_FORMAT_ID), captureId);
    hw.UpdateLiveFormat(hw.Caps().Find(ICAP_LIVE_FORMAT_ID));
    MakeModeCurrent(hw.Caps().Find(ICAP_LIVE_FORMAT_ID), liveId);
    hw.SetLiveMode(true);
}

// The device source remembers the selection; another camera than the open
// one is opened, with its configuration saved first.
void DeviceChanged(CHardware& hw, CTWAINCap* cap) {
    if (hw.Hooks().rememberIndexes)
        hw.Hooks().rememberIndexes(cap->GetCurrentIndex(), CurrentIndexOf(hw.Caps().Find(ICAP_CAPT_FORMAT_ID)),
                                         CurrentIndexOf(hw.Caps().Find(ICAP_LIVE_FORMAT_ID)));
    if (TabsAsCommas(CurrentText(cap)) != hw.GetCameraIdText()) {
        hw.SetCapNumber(CAP_ZOOM_FOCUS, 0);
        if (hw.Hooks().saveLastUsedConfiguration) hw.Hooks().saveLastUsedConfiguration();
        hw.ChangeCamera(0, 0);
        hw.RebuildResolutions(true, true);
    }
}

// The zoom window of the focus rectangle on (single-shot live modes only)
// or off, with the capabilities that depend on the whole display.
void UseZoomFocusChanged(CHardware& hw, double value) {
    static constexpr uint32_t kZoomDependent[] = {ICAP_USE_AE_RECT, ICAP_USE_WB_RECT, ICAP_CHECK_COLOR};
    if (value != 0 && hw.LiveModeIsKindOne()) {
        hw.SetFocusRect(hw.LookupCap(ICAP_FOCUS_RECT));
        hw.SetCapNumber(CAP_FIND_FOCUS, 0);
        if (hw.GetImageNumber() != 0) {
            hw.SetCapNumber(CAP_ZOOM_FOCUS, 2);
            if (!(hw.Hooks().zoomFlag && hw.Hooks().zoomFlag())) {
                hw.SetLiveMode(false);
                hw.SetCapNumber(CAP_ZOOM_FOCUS, 1);
                hw.SetLiveMode(true);
            }
        }
        for (uint32_t id : kZoomDependent)
            if (CTWAINCap* dependent = hw.LookupCap(id)) dependent->SetSaved(false);
        // The automatic exposure follows the zoomed display.
        if (CTWAINCap* autoBright = hw.LookupCap(ICAP_AUTOBRIGHT); autoBright && autoBright->GetCurrentValue() != 0)
            hw.SetExposureControl(autoBright);
    } else {
        hw.SetLiveMode(false);
        hw.SetCapNumber(CAP_ZOOM_FOCUS, 0);
        for (uint32_t id : kZoomDependent)
            if (CTWAINCap* dependent = hw.LookupCap(id)) dependent->SetSaved(true);
        hw.SetLiveMode(true);
    }
}

// A new live format: live mode restarts with it, the automatic exposure
// held off meanwhile.
void LiveFormatChanged(CHardware& hw, CTWAINCap* cap) {
    hw.SetLiveMode(false);
    const double autoBright = hw.GetCapNumber(ICAP_AUTOBRIGHT);
    hw.SetCapNumber(ICAP_AUTOBRIGHT, 0);
    hw.UpdateLiveFormat(cap);
    hw.SetCapNumber(CAP_USE_ZOOM_FOCUS, 0);
    hw.OnExposureTime(hw.LookupCap(ICAP_EXPOSURETIME));
    hw.SetFocusRect(hw.LookupCap(ICAP_FOCUS_RECT));
    hw.UpdateLiveBinned();
    hw.UpdateExposureFactor(hw.LookupCap(ICAP_EXPOSURE_FACTOR));
    hw.SetLiveMode(true);
    hw.SetCapNumber(ICAP_AUTOBRIGHT, autoBright);
}

} // namespace

void CHardware::SetCooling(CTWAINCap* cap) {
    if (cap) ActivatePeltier(std::trunc(cap->GetCurrentValue()) != 0);
}

void CHardware::OnCapChanged(CTWAINCap* cap) {
    if (!cap) return;
    // Capabilities a reaction removes are retired, not freed (RemoveCap).
    struct Depth {
        std::atomic<int>& depth;
        explicit Depth(std::atomic<int>& d) : depth(d) { ++depth; }
        ~Depth() { --depth; }
    } depth(m_reactionDepth);
    const double value = cap->GetCurrentValue();
    switch (cap->GetId()) {
    case CAP_LANGUAGE:
        ReloadLabels(0);
        if (m_sourceHooks.refillLists) m_sourceHooks.refillLists();
        UpdateModeNames();
        break;
    case ICAP_PIXELTYPE:
        UpdateLivePixelType();
        ApplySaturation(FindCap(ICAP_COLOR_SATURATION));
        break;
    case ICAP_AUTOBRIGHT:
        if (value == 0) {
            const bool spot = GetCapNumber(ICAP_USE_AE_RECT) != 0;
            SetCapNumber(ICAP_USE_AE_RECT, 0);
            if (spot) m_bSpotExposureHeld = true;
        } else if (m_bSpotExposureHeld) {
            SetCapNumber(ICAP_USE_AE_RECT, 1);
        }
        SetExposureControl(cap);
        break;
    case ICAP_EXPOSURETIME: OnExposureTime(cap); break;
    case ICAP_FINE_EXPOSURE_VALUE: OnFineExposure(cap); break;
    case ICAP_BRIGHTNESS:
    case ICAP_AE_RECT: SetExposureControl(FindCap(ICAP_AUTOBRIGHT)); break;
    case ICAP_GAMMA:
    case ICAP_HIGHLIGHT:
    case ICAP_SHADOW:
    case ICAP_NEGATIVE_PATTERN: BuildGradationTables(); break;
    case ICAP_GAIN:
        if (SummaryFlagAt(kSummaryCameraGain)) SetGain(cap);
        else BuildGradationTables();
        break;
    case ICAP_COLOR_CORR_HUE:
    case ICAP_COLOR_CORR_SAT:
        ApplyColorProcessing();
        ApplySaturation(FindCap(ICAP_COLOR_SATURATION));
        break;
    case ICAP_USE_COLOR_MATRIX:
        ApplyColorProcessing();
        pfbase::Delay(200);
        ApplyColorProcessing();
        break;
    case ICAP_WHITE_BAL_RED:
    case ICAP_WHITE_BAL_GREEN:
    case ICAP_WHITE_BAL_BLUE:
    case ICAP_COLOR_MATRIX00:
    case ICAP_COLOR_MATRIX01:
    case ICAP_COLOR_MATRIX02:
    case ICAP_COLOR_MATRIX10:
    case ICAP_COLOR_MATRIX11:
    case ICAP_COLOR_MATRIX12:
    case ICAP_COLOR_MATRIX20:
    case ICAP_COLOR_MATRIX21:
    case ICAP_COLOR_MATRIX22: ApplyColorProcessing(); break;
    case CAP_SHOW_ALL_RESOLUTIONS: ShowAllResolutionsChanged(*this); break;
    case CAP_DEVICE: DeviceChanged(*this, cap); break;
    case CAP_USE_ZOOM_FOCUS: UseZoomFocusChanged(*this, value); break;
    case CAP_FIND_FOCUS:
        if (value != 0) {
            SetFocusRect(FindCap(ICAP_FOCUS_RECT));
            if (GetCapNumber(CAP_USE_ZOOM_FOCUS) != 0) SetCapNumber(CAP_USE_ZOOM_FOCUS, 0);
        }
        break;
    case ICAP_CHECK_COLOR:
        if (value != 0 && GetCapNumber(CAP_USE_ZOOM_FOCUS) != 0) SetCapNumber(CAP_USE_ZOOM_FOCUS, 0);
        break;
    case ICAP_LIVE_FORMAT_ID: LiveFormatChanged(*this, cap); break;
    case ICAP_CAPT_FORMAT_ID:
        ApplyModeToCaps(cap);
        UpdateCaptBinned();
        UpdateExposureFactor(FindCap(ICAP_EXPOSURE_FACTOR));
        break;
    case ICAP_WHITE_BALANCE:
        if (m_sourceHooks.loadColorCalibration) m_sourceHooks.loadColorCalibration(CurrentText(cap));
        break;
    case ICAP_SHADING_REFERENCE:
        m_nShadingRefs[0] = 0;
        LoadShadingReference(cap);
        break;
    case ICAP_USE_AE_RECT:
        m_bSpotExposureHeld = false;
        SetCapNumber(ICAP_AUTOBRIGHT, std::trunc(value));
        break;
    case ICAP_FOCUS_RECT: SetFocusRect(cap); break;
    case ICAP_COLOR_SATURATION: ApplySaturation(cap); break;
    case CAP_COOLING: SetCooling(cap); break;
    case ICAP_SENSITIVITY_BINNING:
        OnExposureTime(FindCap(ICAP_EXPOSURETIME));
        UpdateExposureFactor(FindCap(ICAP_EXPOSURE_FACTOR));
        break;
    case CAP_PARAMETER_RESTORE: break;   // read only
    case CAP_LIVE_THREAD_ACTIVE: {
        const bool active = std::trunc(value) != 0;
        m_live.LiveState().m_bLiveThreadActive = active;
        SetLiveMode(active);
        if (!active) ApplySaturation(FindCap(ICAP_COLOR_SATURATION));
        break;
    }
    case ICAP_LIVE_SHADING:
        SetLiveMode(false);
        SetLiveMode(true);
        break;
    default: break;
    }
}
