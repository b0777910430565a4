#pragma once
// The protocol's long fixed pauses (a connection's settle time, the loader's
// reconnects, the watch thread's rounds) wait for a real camera; the
// simulated one is ready at once, so each costs a millisecond. The short ones
// (under 100 ms) space retries whose count bounds a wait (after a broken
// frame): they keep their length. Installed for the holder's lifetime: make
// it before the simulation's camera goes on the bus.
#include "base/Delay.h"

#include <chrono>
#include <cstdint>
#include <thread>

namespace simcamera {

class QuickPauses {
public:
    QuickPauses()
        : hook_([](uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms < 100 ? ms : 1)); }) {}

private:
    pfbase::ScopedDelayHook hook_;
};

} // namespace simcamera
