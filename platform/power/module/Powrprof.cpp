// The scheme entry points of the power-profile library. Callers look them up
// by name, since older systems do not have them.
#include "power/Power.h"

#define POWRPROF_EXPORT extern "C" __attribute__((visibility("default")))

// The root key is reserved: callers pass null and it is not looked at.
POWRPROF_EXPORT uint32_t PowerGetActiveScheme(void* /*userRootPowerKey*/, pfpower::SchemeGuid** active) {
    return pfpower::GetActiveScheme(active);
}

POWRPROF_EXPORT uint32_t PowerSetActiveScheme(void* /*userRootPowerKey*/, const pfpower::SchemeGuid* scheme) {
    return pfpower::SetActiveScheme(scheme);
}
