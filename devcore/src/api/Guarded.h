#pragma once
// Every DVC_ export runs its work through Guarded, so no thrown int or
// failed allocation leaves DevCore: a thrown int is the result, a failed
// allocation gives 2, anything else 1.
#include "devcore/DvcRecords.h"

#include <new>

namespace devcore {

template <class F>
int32_t Guarded(F&& f) {
    try {
        return f();
    } catch (int code) {
        return code;
    } catch (const std::bad_alloc&) {
        return DVC_BAD_ARGUMENT;
    } catch (...) {
        return DVC_FAILURE;
    }
}

} // namespace devcore
