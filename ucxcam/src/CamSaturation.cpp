// The colour saturation of the 1394 cameras.
#include "CamSaturation.h"

namespace ucx {

// Stores switch and value before notifying the owner; an active value outside -1 to 3, or NaN, is
// refused with nothing changed.
int32_t CamSaturation::ActivateSaturationControl(const UcxSaturation* record) {
    if (!record) return UCX_ERR_PARAMETER;
    if (record->bActive && !(record->saturation >= -1.0 && record->saturation <= 3.0)) return UCX_ERR_PARAMETER;
    active_ = record->bActive;
    value_ = record->saturation;
    if (changed_) changed_();
    return UCX_OK;
}

} // namespace ucx
