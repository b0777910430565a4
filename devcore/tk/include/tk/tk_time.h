#pragma once
// The toolkit clock. Readings come from the base clock, so a test that
// installs its own clock source moves the toolkit's time-outs too.
#include <cstdint>

// Suspends the calling thread (through the base layer's hookable delay).
void tk_sleep(uint32_t ms);
// Wall-clock time in milliseconds: seconds since the epoch x 1000 plus the
// millisecond part.
double tk_time_ms();
// Wall-clock time as 48.16 fixed point seconds.
uint64_t tk_time_now();
double tk_time_to_seconds(uint64_t time4816);
