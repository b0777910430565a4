#include "CameraTypes.h"

namespace ucx {

int32_t IsBrandCamera(uint32_t guidLo, uint32_t guidHi) {
    return (guidHi == kBrandGuidHigh && (guidLo >> 16) == 1) ? kTypeVXC410 : kTypeUnknown;
}

int32_t ClassifyCamera(uint32_t guidLo, uint32_t guidHi) {
    const uint32_t model = ((guidHi & 0xFFu) << 16) | (guidLo >> 16);
    if ((guidHi >> 8) == kMakerCompanyId) {
        switch (model) {
        case 0x14: return kTypeR4plus;
        case 0x15: return kTypeR8plus;
        case 0x18: return kTypeR26plus;
        case 0x17: return kTypeNJ;
        case 0x29: return kTypeRX4;
        case 0x2C: return kTypeR1;
        case 0x10:
        case 0x31: return kTypeGorvane22R;
        case 0x30: return kTypeGorvane22N;
        default: return kTypeUnknown;
        }
    }
    if ((guidHi >> 8) == kBrandCompanyId) return model == 1 ? kTypeVXC410 : kTypeUnknown;
    if (guidHi >= 6 && guidHi <= 19) return int32_t(guidHi);
    return kTypeUnknown;
}

int32_t IsKnownType(int32_t type) {
    return ((type >= kTypeR4plus && type <= kTypeR1) || (type >= kTypeGorvane22R && type <= kTypeVXC410)) ? 1 : 0;
}

} // namespace ucx
