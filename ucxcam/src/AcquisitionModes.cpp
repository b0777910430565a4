#include "AcquisitionModes.h"

#include "CameraTypes.h"

namespace ucx {

int32_t ToGlobalAcquisitionMode(int32_t type, int32_t index) {
    const int32_t offset = TraitsOf(type).modeOffset;
    if (index <= 0 || offset < 0) return index;
    // Wraps like the 32-bit id it is; ids that large name no mode anyway.
    return int32_t(uint32_t(index) + uint32_t(offset));
}

int32_t ToLocalAcquisitionMode(int32_t type, int32_t id) {
    if (id < 0) return kNoLocalMode;
    const int32_t offset = TraitsOf(type).modeOffset;
    if (offset < 0) return kNoLocalMode;
    if (id == 0) return 0;
    return id - offset < 0 ? kNoLocalMode : id - offset;
}

} // namespace ucx
