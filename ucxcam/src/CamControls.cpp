// The camera commands of the 1394 camera object: the operate command and
// the control register (through its link), the cooler and the measured
// values; and the feature getters.
#include "Cam1394Basic.h"

#include "CamFeatures.h"
#include "CameraTypes.h"

#include <algorithm>
#include <cstring>

namespace ucx {
namespace {

// Sends the cooler and measurement commands as short byte arrays that begin with the command code,
// and hands out the feature interfaces. Both kinds of command pass through Command to the link,
// where 0 means success, and their answer lands in a 128-byte buffer. The cooler needs only the
// success, while a measured value is computed from the words of the answer.
constexpr uint8_t kCommandCooler = 3;
constexpr uint8_t kCoolerOn = 0x11;
constexpr uint8_t kCoolerOff = 0xAA;
constexpr int32_t kPeltierNoAction = 63;

} // namespace

// The pointers are borrowed: the parts stay owned by the members of the camera object.
GainIF* Cam1394Basic::GetGainIF() { return gainF_.get(); }
GammaIF* Cam1394Basic::GetGammaIF() { return gammaF_.get(); }
SaturationIF* Cam1394Basic::GetSaturationIF() { return saturationF_.get(); }
ColorMatrixIF* Cam1394Basic::GetColorMatrixIF() { return matrixF_.get(); }
ShadingIF* Cam1394Basic::GetShadingIF() { return shadingF_.get(); }
TriggerIF* Cam1394Basic::GetTriggerIF() { return triggerF_.get(); }
LutIF* Cam1394Basic::GetLutIF() { return lutF_.get(); }
AutoExposureIF* Cam1394Basic::GetAutoExposureIF() { return autoExposureF_.get(); }
FocusIF* Cam1394Basic::GetFocusIF() { return focusF_.get(); }

int32_t Cam1394Basic::Command(const uint8_t* bytes, size_t size, uint8_t* answer, uint32_t timeoutMs) const {
    return link_.Command(bytes, size, answer, timeoutMs);
}

bool Cam1394Basic::ReadControl(uint8_t* value) const { return link_.ReadControl(value); }

bool Cam1394Basic::WriteControl(uint8_t value) const { return link_.WriteControl(value); }

// ---- cooler and measured values --------------------------------------------

int32_t Cam1394Basic::SetPeltier(int32_t value, int32_t on) {
    const uint8_t command[3] = {kCommandCooler, on ? kCoolerOn : kCoolerOff, uint8_t(value)};
    uint8_t answer[128] = {};
    return Command(command, sizeof command, answer) == 0 ? UCX_OK : UCX_ERR_PARAMETER;
}

int32_t Cam1394Basic::ActivatePeltier(int32_t on) {
    if (!opened_) return UCX_ERR_NO_CAMERA;
    if (variant_ == 4 || variant_ == 6) return UCX_ERR_NOT_SUPPORTED;
    // 63 leaves the cooler as it is and sends nothing. It must be tested before `on` is used as a
    // flag, where it would count as on.
    if (on == kPeltierNoAction) return UCX_OK;
    const int32_t r = SetPeltier(on ? 0 : 255, on);
    if (r != UCX_OK) return r;
    // Reached only after the command has succeeded, so a refused one leaves the control register
    // alone.
    if (TraitsOf(int32_t(type_)).coolerControl)
        WriteControl(ControlField(2, on ? 2 : 1));
    return UCX_OK;
}

int32_t Cam1394Basic::GetMeasuredValue(int32_t kind, int32_t value, double* out) {
    if (!out) return UCX_ERR_PARAMETER;
    if (kind != 0 && kind != 1) return UCX_ERR_NOT_SUPPORTED;
    *out = 0;
    const uint8_t command[4] = {uint8_t(kind == 0 ? 0x33 : 0x34), 0, uint8_t(value), uint8_t(kind)};
    uint8_t answer[128] = {};
    if (Command(command, sizeof command, answer) != 0) return UCX_ERR_PARAMETER;
    uint32_t a[6] = {};
    // Bytes 4 to 23 of the answer hold five 32-bit words, which become a[1] to a[5].
    for (int i = 1; i <= 5; ++i) std::memcpy(&a[i], answer + 4 * i, 4);
    // Kind 0 is a scaled product: 100, 5 and 2 in a[1] to a[3] give 250.
    if (kind == 0) {
        // A camera that answers a zero divisor has no value to give.
        if (a[3] == 0) return UCX_ERR_PARAMETER;
        *out = double(a[2]) * double(a[1]) / double(int32_t(a[3]));
    } else {
        if (int32_t(a[5]) == 0) return UCX_ERR_PARAMETER;
        // Kind 1 is a quadratic in a[1] with signed coefficients: x = 10 and 1, 2, 3, 4 in a[2] to
        // a[5] give (300 + 20 + 1) / 4 = 80.25.
        const double x = double(a[1]);
        *out = (double(int32_t(a[4])) * x * x + double(int32_t(a[3])) * x + double(int32_t(a[2]))) /
               double(int32_t(a[5]));
    }
    return UCX_OK;
}

} // namespace ucx
