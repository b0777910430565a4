#include "AcquisitionModes.h"

#include "CameraTypes.h"

namespace ucx {
namespace {

// Offset of a type's positive mode indexes in the global numbering; -1 for
// types that keep their indexes (0, 1 and the types without a range).
int32_t GlobalOffset(int32_t type) {
    switch (type) {
    case kTypeR26plus:
    case kTypeVXC410: return 27;
    case kTypeNJ: return 12;
    case kTypeRX4: return 38;
    case kTypeR1: return 41;
    case kTypeGorvane22R: return 49;
    case kTypeGorvane22N: return 54;
    default: return -1;
    }
}

} // namespace

int32_t ToGlobalAcquisitionMode(int32_t type, int32_t index) {
    int32_t offset = GlobalOffset(type);
    if (index <= 0 || offset < 0) return index;
    // Wraps like the 32-bit id it is; ids that large name no mode anyway.
    return int32_t(uint32_t(index) + uint32_t(offset));
}

int32_t ToLocalAcquisitionMode(int32_t type, int32_t id) {
    if (id < 0) return kNoLocalMode;
    if (type == kTypeR4plus || type == kTypeR8plus) return id;
    int32_t offset = GlobalOffset(type);
    if (offset < 0) return kNoLocalMode;
    if (id == 0) return 0;
    return id - offset < 0 ? kNoLocalMode : id - offset;
}

} // namespace ucx
