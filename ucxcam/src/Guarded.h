#pragma once
// Every ucx entry point runs its work through Guarded, so nothing thrown
// inside leaves the library: a thrown int is the result (a thrown 0 is no
// success: `onFailure`), a failed allocation gives UCX_ERR_NO_MEMORY,
// anything else `onFailure`.
#include "base/Guarded.h"
#include "ucxcam/UcxRecords.h"

namespace ucx {

template <class F>
int32_t Guarded(F f, int32_t onFailure = UCX_ERR_GENERAL) {
    return pfbase::GuardedResult(f, UCX_ERR_NO_MEMORY, onFailure);
}

} // namespace ucx
