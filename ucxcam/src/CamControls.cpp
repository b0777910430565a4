// The camera commands of the 1394 cameras' features: the control
// register, trigger in and out, the client's DIB tables, the cooler and
// the measured values; and the feature getters.
#include "CamFeatures.h"
#include "CameraTypes.h"
#include "ControlCore.h"
#include "UcxImpl.h"
#include "buslink/BusLink.h"

#include <algorithm>
#include <cstring>

namespace ucx {
namespace {

// The control register commands (0x01FF0C4F and 0x01FF054F).
constexpr uint8_t kControlRead[4] = {0x4F, 0x0C, 0xFF, 0x01};
constexpr uint8_t kControlWrite[4] = {0x4F, 0x05, 0xFF, 0x01};
constexpr uint8_t kCommandCooler = 3;
constexpr uint8_t kCoolerOn = 0x11;
constexpr uint8_t kCoolerOff = 0xAA;
constexpr int32_t kPeltierNoAction = 63;

uint8_t Field(int field, uint8_t value) { return uint8_t((value & 3u) << (2 * field)); }

} // namespace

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
    if (!owner_ || !bytes || !answer || size == 0) return 1;
    CameraCommand command{};
    std::memcpy(command.command, bytes, std::min(size, sizeof command.command));
    command.response = answer;
    command.timeoutMs = timeoutMs;
    if (owner_->Core().OperateCommand(guidLo_, guidHi_, &command) != 0) return 1;
    return answer[0] == bytes[0] && answer[1] == 0 ? 0 : 1;
}

bool Cam1394Basic::ReadControl(uint8_t* value) const {
    uint8_t answer[128] = {};
    if (Command(kControlRead, sizeof kControlRead, answer) != 0) return false;
    *value = answer[4];
    return true;
}

bool Cam1394Basic::WriteControl(uint8_t value) const {
    uint8_t command[5] = {kControlWrite[0], kControlWrite[1], kControlWrite[2], kControlWrite[3], value};
    uint8_t answer[128] = {};
    return Command(command, sizeof command, answer) == 0;
}

// ---- Trigger -----------------------------------------------------------------

int32_t Cam1394Basic::Trigger::ActivateTriggerOut(const UcxTriggerOut* conditions) {
    if (!conditions) return UCX_ERR_PARAMETER;
    if (!cam_.opened_) return UCX_ERR_NO_CAMERA;
    for (int i = 0; i < 3; ++i) conditions_[i] = int32_t(conditions->condition[i]);
    return UCX_OK;
}

int32_t Cam1394Basic::Trigger::SetTriggerOut(int32_t on) {
    if (!cam_.opened_) return UCX_ERR_NO_CAMERA;
    uint8_t value = 0;
    if (!cam_.ReadControl(&value)) return UCX_ERR_PARAMETER;
    value = uint8_t((value & ~3u) | Field(0, on == 1 ? 2 : 1));
    return cam_.WriteControl(value) ? UCX_OK : UCX_ERR_PARAMETER;
}

int32_t Cam1394Basic::Trigger::GetTriggerOut(int32_t* on) {
    if (!on) return UCX_ERR_PARAMETER;
    if (!cam_.opened_) return UCX_ERR_NO_CAMERA;
    uint8_t value = 0;
    if (!cam_.ReadControl(&value)) return UCX_ERR_PARAMETER;
    *on = int32_t(value & 3u) - 1;
    return UCX_OK;
}

int32_t Cam1394Basic::Trigger::ActivateTriggerIn(int32_t value) {
    if (!cam_.opened_) return UCX_ERR_NO_CAMERA;
    triggerIn_ = value;
    return UCX_OK;
}

// ---- DIBLut ------------------------------------------------------------------

int32_t Cam1394Basic::DIBLut::SetDIBLuts(const uint8_t* mono, const uint8_t* red, const uint8_t* green,
                                         const uint8_t* blue, int32_t length) {
    if (!cam_.owner_) return UCX_ERR_NO_CAMERA;
    const int32_t r = cam_.owner_->Core().Set_DIBLuts(cam_.guidLo_, cam_.guidHi_, mono, red, green, blue, length);
    if (r != 0) return r == 1 ? UCX_ERR_GENERAL : UCX_ERR_PARAMETER;
    if (cam_.gammaLoaded_) {
        cam_.gammaF_->SetGammaActive(0);
        cam_.gammaLoaded_ = false;
    }
    const uint8_t* table = mono ? mono : green;
    cam_.descendingLut_ = table && length > 0 && table[0] >= table[length - 1];
    cam_.clientLutSet_ = mono || red || green || blue;
    return UCX_OK;
}

// ---- cooler and measured values --------------------------------------------

int32_t Cam1394Basic::SetPeltier(int32_t value, int32_t on) {
    const uint8_t command[3] = {kCommandCooler, on ? kCoolerOn : kCoolerOff, uint8_t(value)};
    uint8_t answer[128] = {};
    return Command(command, sizeof command, answer) == 0 ? UCX_OK : UCX_ERR_PARAMETER;
}

int32_t Cam1394Basic::ActivatePeltier(int32_t on) {
    if (!opened_) return UCX_ERR_NO_CAMERA;
    if (variant_ == 4 || variant_ == 6) return UCX_ERR_NOT_SUPPORTED;
    if (on == kPeltierNoAction) return UCX_OK;
    const int32_t r = SetPeltier(on ? 0 : 255, on);
    if (r != UCX_OK) return r;
    if (TraitsOf(int32_t(type_)).coolerControl)
        WriteControl(Field(2, on ? 2 : 1));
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
    for (int i = 1; i <= 5; ++i) std::memcpy(&a[i], answer + 4 * i, 4);
    if (kind == 0) {
        // A camera that answers a zero divisor has no value to give.
        if (a[3] == 0) return UCX_ERR_PARAMETER;
        *out = double(a[2]) * double(a[1]) / double(int32_t(a[3]));
    } else {
        if (int32_t(a[5]) == 0) return UCX_ERR_PARAMETER;
        const double x = double(a[1]);
        *out = (double(int32_t(a[4])) * x * x + double(int32_t(a[3])) * x + double(int32_t(a[2]))) /
               double(int32_t(a[5]));
    }
    return UCX_OK;
}

} // namespace ucx
