#pragma once
// Fixed pauses that a protocol prescribes (settle times, retry spacing).
// They go through here so a test can take them off the wall clock: an
// installed hook sees each pause and decides what it costs.
#include <cstdint>
#include <functional>

namespace pfbase {

class Event;

// Pauses for `ms` milliseconds, or hands the pause to the installed hook.
// Without a hook, inside a ScopedClockWaits, it lasts until the installed
// clock has moved by `ms`.
void Delay(uint32_t ms);

// The same pause, for a thread that must be able to end at once: without a
// hook it ends early when `stop` (a manual-reset event) is set, so whoever
// sets it does not sit out the rest of the pause. true when `stop` is set at
// the pause's end. A hook still sees, and decides, the whole pause.
bool DelayUnlessSet(uint32_t ms, Event& stop);

using DelayHook = std::function<void(uint32_t ms)>;

// Installs a hook for the lifetime of the scope (not nestable across threads:
// install before the code under test runs).
class ScopedDelayHook {
public:
    explicit ScopedDelayHook(DelayHook hook);
    ~ScopedDelayHook();
    ScopedDelayHook(const ScopedDelayHook&) = delete;
    ScopedDelayHook& operator=(const ScopedDelayHook&) = delete;

private:
    DelayHook previous_;
};

} // namespace pfbase
