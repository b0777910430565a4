#pragma once
// Every DVC_ export runs its work through Guarded, so no thrown int or
// failed allocation leaves DevCore: a thrown int is the result (a thrown 0
// is no success: 1), a failed allocation gives 2, anything else 1.
#include "devcore/DvcRecords.h"

#include "base/Guarded.h"

namespace devcore {

template <class F>
int32_t Guarded(F&& f) {
    return pfbase::GuardedResult(f, DVC_BAD_ARGUMENT, DVC_FAILURE);
}

} // namespace devcore
