#pragma once
// Every BusL_ entry point runs its work through Guarded, so nothing thrown
// inside leaves the library: a thrown int is the result (a thrown 0 is no
// success: BUSL_ERR_FAILED), a failed allocation gives BUSL_ERR_NO_MEMORY,
// anything else BUSL_ERR_FAILED.
#include "base/Guarded.h"
#include "buslink/BusLink.h"

namespace buslink {

template <class F>
BusLResult Guarded(F f) {
    return pfbase::GuardedResult(f, BUSL_ERR_NO_MEMORY, BUSL_ERR_FAILED);
}

} // namespace buslink
