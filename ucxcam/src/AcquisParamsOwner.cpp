#include "AcquisParamsOwner.h"

#include "CameraTypes.h"

namespace ucx {
namespace {

// The live transfer code, the default read-out of a fresh record.
constexpr int32_t kDefaultTransferCode = 219;

} // namespace

void AcquisParamsOwner::InitAcquisParams() {
    params = UcxAcquisParams{};
    params.Version = UCX_TAG_300V;
    params.Bytes = sizeof(UcxAcquisParams);
    params.bwhitebalance = 1;
    defaultsPending = 1;
}

void AcquisParamsOwner::AdaptAcquisParamsToType(int32_t type) {
    if (!defaultsPending) return;
    if (type == kTypeR4plus || type == kTypeR8plus)
        params.mode = 3;
    else if (type == kTypeR1)
        params.mode = 2;
    else
        params.mode = 1;
    params.ccdtransferCode = kDefaultTransferCode;
}

} // namespace ucx
