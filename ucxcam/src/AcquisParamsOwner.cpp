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
    params.mode = TraitsOf(type).defaultMode;
    params.ccdtransferCode = kDefaultTransferCode;
}

} // namespace ucx
