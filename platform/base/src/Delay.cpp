#include "base/Delay.h"

#include "ClockWaits.h"
#include "base/Sync.h"
#include "base/Thread.h"

#include <mutex>

namespace pfbase {
namespace {
std::mutex g_hookMutex;   // guards g_hook
DelayHook g_hook;

DelayHook InstalledHook() {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    return g_hook;
}
} // namespace

void Delay(uint32_t ms) {
    const DelayHook hook = InstalledHook();
    if (hook) {
        hook(ms);
    } else if (detail::ClockWaitsActive()) {
        // A pause on the test clock lasts until the clock has moved by it.
        std::mutex m;
        std::condition_variable never;
        std::unique_lock<std::mutex> lock(m);
        detail::WaitWithLimit(lock, never, ms, [] { return false; });
    } else {
        Sleep(ms);
    }
}

bool DelayUnlessSet(uint32_t ms, Event& stop) {
    if (const DelayHook hook = InstalledHook()) {
        hook(ms);
        return stop.isSet();
    }
    // The event's wait measures its limit on the installed clock as Delay does.
    return stop.wait(ms) == WaitResult::Signaled;
}

ScopedDelayHook::ScopedDelayHook(DelayHook hook) {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    previous_ = std::move(g_hook);
    g_hook = std::move(hook);
}

ScopedDelayHook::~ScopedDelayHook() {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_hook = std::move(previous_);
}

} // namespace pfbase
