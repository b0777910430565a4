// The camera parameter setters of the hardware object: gain, colour
// saturation, automatic exposure with its measuring rectangle and sensor
// cooling, each passed from its capability to the camera API, and the
// exposure factor between the live and the capture format. The camera API's
// answers only become texts: the capability keeps its value whatever the
// camera said.
#include "hardware/Hardware.h"

#include "common/TwainSourceDD.h"

#include "base/Delay.h"
#include "base/DebugOutput.h"
#include "twain/Constants.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr double kSaturationNeutralLow = 0.96;
constexpr double kSaturationNeutralHigh = 1.04;
constexpr uint32_t kLiveRestartPauseMs = 100;
constexpr double kNormalisedExtent = 10000.0;

double CurrentOf(CHardware& hw, uint32_t id, double missing) {
    CTWAINCap* cap = hw.LookupCap(id);
    return cap ? cap->GetCurrentValue() : missing;
}

// Stand-ins of the live part's view sizes and rectangle conversion until it
// is wired in: the live display (view 1) is taken as the live format
// (view 0), without the zoom rectangle.
pfui::SIZE SetterLiveSize(CHardware& hw) { return hw.GetLiveFormat().size; }

// A frame of normalised coordinates (view 3) in live-format pixels
// (view 0), mirrored as asked.
pfui::RECT SetterNormalisedToLive(CHardware& hw, const int32_t frame[4], bool mirrorVertical,
                                  bool mirrorHorizontal) {
    const pfui::SIZE size = SetterLiveSize(hw);
    const double wt = size.cx;
    const double ht = size.cy;
    auto scale = [](double v, double to) { return int32_t(std::trunc(v * to / kNormalisedExtent + 0.5)); };
    pfui::RECT r{scale(frame[0], wt), scale(frame[1], ht), scale(frame[2], wt), scale(frame[3], ht)};
    if (mirrorVertical) {
        const int32_t top = int32_t(ht) - r.bottom;
        r.bottom = int32_t(ht) - r.top;
        r.top = top;
    }
    if (mirrorHorizontal) {
        const int32_t left = int32_t(wt) - r.right;
        r.right = int32_t(wt) - r.left;
        r.left = left;
    }
    return r;
}

// An exposure factor as the divisor of another: a mode record without a
// factor (0) counts as 1, never as a division by zero.
double Divisor(double factor) { return factor != 0 ? factor : 1.0; }

} // namespace

bool CHardware::SetGain(CTWAINCap* gain) {
    if (!gain) return false;
    const int32_t result = camapi::ucxSetGain(GuidLo(), GuidHi(), gain->GetCurrentValue());
    (void)GetApiErrorText("ucxSetGain", result);
    return true;
}

void CHardware::SetColorSaturation(double saturation) {
    if (!SummaryHasSaturationControl()) return;
    char text[64];
    std::snprintf(text, sizeof text, "Color Saturation = %2.2f\n", saturation);
    pfbase::OutputDebugString(text);
    UcxSaturation control{};
    control.bActive = saturation < kSaturationNeutralLow || saturation > kSaturationNeutralHigh ? 1 : 0;
    control.saturation = saturation - 1.0;
    const int32_t result = camapi::ucxActivateSaturationControl(GuidLo(), GuidHi(), &control);
    (void)GetApiErrorText("ucxActivateSaturationControl", result);
}

void CHardware::ApplySaturation(CTWAINCap* saturation) {
    if (saturation) SetColorSaturation(saturation->GetCurrentValue());
}

bool CHardware::SetExposureControl(CTWAINCap* autoBright) {
    if (!autoBright) return false;
    UcxExpCtrl control{};
    control.targetbrightness = (CurrentOf(*this, ICAP_BRIGHTNESS, 0) + 1000) / 2000;
    const bool flipHorizontal = CurrentOf(*this, ICAP_FLIP_HORIZONTAL, 0) != 0;
    const bool flipVertical = CurrentOf(*this, ICAP_FLIP_VERTICAL, 0) != 0;
    const pfui::SIZE display = SetterLiveSize(*this);
    control.roi[0] = 0;
    control.roi[1] = 0;
    control.roi[2] = display.cx;
    control.roi[3] = display.cy;
    const double active = std::trunc(autoBright->GetCurrentValue());
    // The camera keeps the exposure it chooses itself within 1.1 s.
    control.bActive = active != 0 ? UcxExpCtrlActiveUpTo(kLongestAutomaticExposureUs) : 0;
    if (control.bActive) {
        control.pExpCallback = &CHardware::ExposureReportProc;
    } else {
        control.pExpCallback = nullptr;
        // A report still under way writes the same capability, under the
        // same lock.
        pfbase::CriticalSection::Guard guard(m_live.LiveImageLock());
        if (CTWAINCap* exposure = LookupCap(ICAP_EXPOSURETIME))
            exposure->SetValue(exposure->GetCurrentValue(), CAPITEM_CURRENT, false, nullptr, false);
    }
    if (CurrentOf(*this, ICAP_USE_AE_RECT, 0) == 1) {
        int32_t frame[4] = {};
        if (CTWAINCap* rect = LookupCap(ICAP_AE_RECT); rect && rect->GetFrame(frame, CAPITEM_CURRENT)) {
            const pfui::RECT r = SetterNormalisedToLive(*this, frame, flipVertical, flipHorizontal);
            control.roi[0] = r.left;
            control.roi[1] = r.top;
            control.roi[2] = r.right;
            control.roi[3] = r.bottom;
        }
    }
    int32_t result;
    {
        // The report procedure installed here runs on the camera API's
        // threads and works on this object.
        pfbase::CriticalSection::Guard guard(m_live.LiveImageLock());
        result = camapi::ucxActivateExposureControl(GuidLo(), GuidHi(), &control, reinterpret_cast<uintptr_t>(this));
    }
    (void)GetApiErrorText("ucxActivateExposureControl", result);
    return true;
}

void CHardware::ActivatePeltier(bool on) {
    if (!SummaryHasCooling()) return;
    const int32_t result = camapi::ucxActivatePeltier(GuidLo(), GuidHi(), on ? 1 : 0);
    (void)GetApiErrorText("ucxActivatePeltier", result);
    if (!m_live.LiveState().m_bLiveThreadActive) return;
    SetLiveMode(false);
    pfbase::Delay(kLiveRestartPauseMs);
    SetLiveMode(true);
}

double CHardware::GetExposureTimeFactor() {
    if (std::trunc(CurrentOf(*this, ICAP_SENSITIVITY_BINNING, 0)) != 0)
        return GetModeExposureFactor(0) / Divisor(GetModeExposureFactor(2));
    if (IsBinnedMode()) return 1.0 / Divisor(GetModeExposureFactor(2));
    return 1.0;
}

void CHardware::UpdateExposureFactor(CTWAINCap* factor) {
    if (factor) factor->SetValue(GetExposureTimeFactor(), CAPITEM_CURRENT | CAPITEM_DEFAULT, false, nullptr, true);
}

void CHardware::ReportProgress(int row, int rows, void* source) {
    CHardwareCapturer::SharpenProgress(row, rows, source);
}
