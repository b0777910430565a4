#pragma once
// A UcxAcquisParams record held by its owner (the camera object's stored
// parameters and white-balance grab parameters) together with the flag that
// says the defaults still stand. While they do, the record takes the
// acquisition mode and transfer code that suit the camera type.
#include "ucxcam/UcxRecords.h"

namespace ucx {

class AcquisParamsOwner {
public:
    AcquisParamsOwner() { InitAcquisParams(); }

    // The default record: zero, tag and size set, white balance on; the
    // defaults are pending again.
    void InitAcquisParams();

    // With the defaults pending: mode 3 for types 0 and 1, 2 for type 5,
    // 1 for every other type, and transfer code 219. Otherwise nothing.
    // Never clears the flag: that is the owner's decision.
    void AdaptAcquisParamsToType(int32_t type);

    UcxAcquisParams params;
    uint8_t defaultsPending = 1;
};

} // namespace ucx
