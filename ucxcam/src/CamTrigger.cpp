// The trigger commands of the 1394 cameras: trigger in and out.
#include "CamTrigger.h"

namespace ucx {

// Conditions and trigger input are only stored, for the record builder, while the trigger output
// is switched directly in the camera's control register.
int32_t CamTrigger::ActivateTriggerOut(const UcxTriggerOut* conditions) {
    if (!conditions) return UCX_ERR_PARAMETER;
    if (!link_.opened()) return UCX_ERR_NO_CAMERA;
    for (int i = 0; i < 3; ++i) conditions_[i] = int32_t(conditions->condition[i]);
    return UCX_OK;
}

int32_t CamTrigger::SetTriggerOut(int32_t on) {
    if (!link_.opened()) return UCX_ERR_NO_CAMERA;
    uint8_t value = 0;
    if (!link_.ReadControl(&value)) return UCX_ERR_PARAMETER;
    // Only the low two bits change: 1 becomes field value 2, anything else 1.
    value = uint8_t((value & ~3u) | ControlField(0, on == 1 ? 2 : 1));
    return link_.WriteControl(value) ? UCX_OK : UCX_ERR_PARAMETER;
}

// Field values 2 and 1 read back as 1 and 0; a field of 0 gives -1.
int32_t CamTrigger::GetTriggerOut(int32_t* on) {
    if (!on) return UCX_ERR_PARAMETER;
    if (!link_.opened()) return UCX_ERR_NO_CAMERA;
    uint8_t value = 0;
    if (!link_.ReadControl(&value)) return UCX_ERR_PARAMETER;
    *on = int32_t(value & 3u) - 1;
    return UCX_OK;
}

int32_t CamTrigger::ActivateTriggerIn(int32_t value) {
    if (!link_.opened()) return UCX_ERR_NO_CAMERA;
    triggerIn_ = value;
    return UCX_OK;
}

} // namespace ucx
