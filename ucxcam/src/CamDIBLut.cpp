// The client's DIB tables of the 1394 cameras.
#include "CamDIBLut.h"

namespace ucx {

// Sends the client's tables through the control core and updates the shared table state only once
// the core has accepted them.
int32_t CamDIBLut::SetDIBLuts(const uint8_t* mono, const uint8_t* red, const uint8_t* green, const uint8_t* blue,
                              int32_t length) {
    const ControlCore* core = link_.core();
    if (!core) return UCX_ERR_NO_CAMERA;
    const int32_t r = core->Set_DIBLuts(link_.lo(), link_.hi(), mono, red, green, blue, length);
    if (r != 0) return r == 1 ? UCX_ERR_GENERAL : UCX_ERR_PARAMETER;
    if (tables_.gammaLoaded) {
        if (replaced_) replaced_();
        tables_.gammaLoaded = false;
    }
    const uint8_t* table = mono ? mono : green;
    // Only the end entries are compared, so a constant table counts as descending too; mono goes
    // before green.
    tables_.descending = table && length > 0 && table[0] >= table[length - 1];
    tables_.clientSet = mono || red || green || blue;
    return UCX_OK;
}

} // namespace ucx
