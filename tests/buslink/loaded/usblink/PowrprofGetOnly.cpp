// A power-profile library that lacks "PowerSetActiveScheme", laid beside
// BusLink as "powrprof.so".
#include "power/Power.h"

extern "C" __attribute__((visibility("default"))) uint32_t PowerGetActiveScheme(void*, pfpower::SchemeGuid** active) {
    return pfpower::GetActiveScheme(active);
}
