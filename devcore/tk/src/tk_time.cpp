/*
 * Delays, and epoch time as milliseconds or 48.16 fixed-point seconds.
 */
#include "tk/tk_time.h"

#include "base/Clock.h"
#include "base/Delay.h"

void tk_sleep(uint32_t ms) { pfbase::Delay(ms); }

double tk_time_ms() { return static_cast<double>(pfbase::EpochMillis()); }

uint64_t tk_time_now() {
    const int64_t ms = pfbase::EpochMillis();
    const uint64_t seconds = static_cast<uint64_t>(ms / 1000);
    const uint64_t millis = static_cast<uint64_t>(ms % 1000);
    // Adding 500 rounds to nearest: 500 ms gives 32768, and 999 ms gives 65470, below a full
    // second.
    return (seconds << 16) + (millis * 65536 + 500) / 1000;
}

double tk_time_to_seconds(uint64_t time4816) { return static_cast<double>(time4816) / 65536.0; }
