#include "CameraTypes.h"

namespace ucx {

int32_t IsBrandCamera(uint32_t guidLo, uint32_t guidHi) {
    return (guidHi == kBrandGuidHigh && (guidLo >> 16) == 1) ? kTypeVXC410 : kTypeUnknown;
}

int32_t IsKnownType(int32_t type) {
    return ((type >= kTypeR4plus && type <= kTypeR1) || (type >= kTypeGorvane22R && type <= kTypeVXC410)) ? 1 : 0;
}

} // namespace ucx
