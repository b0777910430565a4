// Stand-ins for operations that come with other areas of the data source:
// the capture (abort, gradation tables) and the sharpening filter, the
// camera parameter setters, the colour processing, the shading references
// and the camera change. Each does the least the live image and the
// capability reactions need to run; the whole file goes when those areas
// are in place.
#include "Hardware.h"

#include "twain/Constants.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr size_t kSummarySaturation = 3496;
constexpr size_t kSummaryCooling = 3524;

} // namespace

// Stand-in: the gain to the camera.
bool CHardware::SetGain(CTWAINCap* gain) {
    if (gain) (void)GetApiErrorText("ucxSetGain", camapi::ucxSetGain(GuidLo(), GuidHi(), gain->GetCurrentValue()));
    return true;
}

// Stand-in: the saturation record to a camera that has the control.
void CHardware::SetColorSaturation(double saturation) {
    if (!SummaryFlagAt(kSummarySaturation)) return;
    UcxSaturation record{};
    record.bActive = saturation < 0.96 || saturation > 1.04;
    record.saturation = saturation - 1.0;
    (void)GetApiErrorText("ucxActivateSaturationControl",
                          camapi::ucxActivateSaturationControl(GuidLo(), GuidHi(), &record));
}

void CHardware::ApplySaturation(CTWAINCap* saturation) {
    if (saturation) SetColorSaturation(saturation->GetCurrentValue());
}

// Stand-in: the automatic exposure switched over the live display.
bool CHardware::SetExposureControl(CTWAINCap* autoBright) {
    if (!autoBright) return false;
    const pfui::SIZE display = GetImageSize(1);
    UcxExpCtrl control{};
    control.bActive = int32_t(std::trunc(autoBright->GetCurrentValue()));
    control.targetbrightness = (GetCapNumber(ICAP_BRIGHTNESS) + 1000) / 2000;
    control.roi[2] = display.cx;
    control.roi[3] = display.cy;
    control.pExpCallback = control.bActive ? &CHardware::ExposureReportProc : nullptr;
    pfbase::CriticalSection::Guard guard(m_csImage);
    (void)GetApiErrorText("ucxActivateExposureControl",
                          camapi::ucxActivateExposureControl(GuidLo(), GuidHi(), &control,
                                                             reinterpret_cast<uintptr_t>(this)));
    return true;
}

// Stand-in: the cooling switch of a camera that has cooling.
void CHardware::ActivatePeltier(bool on) {
    if (SummaryFlagAt(kSummaryCooling))
        (void)GetApiErrorText("ucxActivatePeltier", camapi::ucxActivatePeltier(GuidLo(), GuidHi(), on ? 1 : 0));
}

// Stand-in: no factor between the formats.
double CHardware::GetExposureTimeFactor() { return 1.0; }

void CHardware::UpdateExposureFactor(CTWAINCap* factor) {
    if (factor) factor->SetValue(GetExposureTimeFactor(), CAPITEM_CURRENT | CAPITEM_DEFAULT, false, nullptr, true);
}


// Stand-in: nothing is loaded.
void CHardware::LoadShadingReference(CTWAINCap*) {}

// Stand-in: the camera stays.
bool CHardware::ChangeCamera(int, int) { return false; }
