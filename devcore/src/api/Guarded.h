#pragma once
// Every DVC_ export runs its work through Guarded, so no thrown int or
// failed allocation leaves DevCore: a thrown int is the result (a thrown 0
// is no success: 1), a failed allocation gives 2, anything else 1.
#include "devcore/DvcRecords.h"

#include <new>

namespace devcore {

template <class F>
int32_t Guarded(F&& f) {
    try {
        return f();
    } catch (int code) {
        return code != 0 ? code : DVC_FAILURE;
    } catch (const std::bad_alloc&) {
        return DVC_BAD_ARGUMENT;
    } catch (...) {
        return DVC_FAILURE;
    }
}

} // namespace devcore
