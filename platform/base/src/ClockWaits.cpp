/*
 * Tracks the waits blocked on the installed clock, so that moving that clock can wake them. A wait
 * stays in one shared registry from registration to removal. ClockMoved notifies the registered
 * waits after the time has changed, and the counting functions let another thread find out in real
 * time that a wait has begun before it moves the clock.
 */
#include "ClockWaits.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace pfbase {
namespace detail {
namespace {

std::atomic<int> g_active{0};

// The waits blocked on the installed clock. A leaf lock: nothing else is
// taken while it is held.
struct Registry {
    std::mutex m;                                    // guards waiters
    std::condition_variable changed;                 // a wait came or went
    std::vector<std::shared_ptr<ClockWaiter>> waiters;
};

Registry& Waits() {
    static Registry r;
    return r;
}

} // namespace

bool ClockWaitsActive() { return g_active.load() > 0; }

void RegisterClockWaiter(const std::shared_ptr<ClockWaiter>& w) {
    Registry& r = Waits();
    std::lock_guard<std::mutex> g(r.m);
    r.waiters.push_back(w);
    r.changed.notify_all();
}

// ClockMoved holds guard while it uses the wait's mutex and condition variable, so once alive is
// cleared here no notifier touches them again. The caller must not hold the wait's own mutex, or
// the two could block each other.
void UnregisterClockWaiter(const std::shared_ptr<ClockWaiter>& w) {
    {
        std::lock_guard<std::mutex> g(w->guard);
        w->alive = false;
    }
    Registry& r = Waits();
    std::lock_guard<std::mutex> g(r.m);
    r.waiters.erase(std::remove(r.waiters.begin(), r.waiters.end(), w), r.waiters.end());
    r.changed.notify_all();
}

} // namespace detail

ScopedClockWaits::ScopedClockWaits(ClockSource& clock) {
    // The clock goes in before the count rises, so a thread that sees clock waits active finds it
    // installed.
    SetClockSource(&clock);
    ++detail::g_active;
}

ScopedClockWaits::~ScopedClockWaits() {
    --detail::g_active;
    SetClockSource(nullptr);
    // Waits still blocked end at once, as run out.
    ClockMoved();
}

void ClockMoved() {
    std::vector<std::shared_ptr<detail::ClockWaiter>> waiters;
    {
        detail::Registry& r = detail::Waits();
        std::lock_guard<std::mutex> g(r.m);
        // Copying the list frees the registry lock before the other locks are taken; the shared
        // pointers keep entries valid if they are unregistered meanwhile.
        waiters = r.waiters;
    }
    for (const auto& w : waiters) {
        std::lock_guard<std::mutex> g(w->guard);
        if (!w->alive) continue;
        // Taking the wait's mutex keeps the notification from falling between a waiter's check of
        // the time and its going to sleep.
        std::lock_guard<std::mutex> wg(*w->mutex);
        w->cv->notify_all();
    }
}

namespace {

// Called with the registry's lock held. A wait whose limit has passed is on
// its way out and no longer counts.
int CountAhead(const detail::Registry& r, int64_t* earliestDeadline, int64_t only = -1) {
    const int64_t now = Clock().monotonicMillis();
    int n = 0;
    for (const auto& w : r.waiters) {
        if (w->deadline <= now || (only >= 0 && w->deadline != only)) continue;
        if (earliestDeadline && (n == 0 || w->deadline < *earliestDeadline)) *earliestDeadline = w->deadline;
        ++n;
    }
    return n;
}

} // namespace

int BlockedClockWaits(int64_t* earliestDeadline) {
    detail::Registry& r = detail::Waits();
    std::lock_guard<std::mutex> g(r.m);
    return CountAhead(r, earliestDeadline);
}

bool WaitForBlockedClockWaits(int count, uint32_t realLimitMs) {
    detail::Registry& r = detail::Waits();
    std::unique_lock<std::mutex> g(r.m);
    return r.changed.wait_for(g, std::chrono::milliseconds(realLimitMs),
                              [&] { return CountAhead(r, nullptr) >= count; });
}

bool WaitForClockWaitEndingAt(int64_t deadline, uint32_t realLimitMs) {
    detail::Registry& r = detail::Waits();
    std::unique_lock<std::mutex> g(r.m);
    return r.changed.wait_for(g, std::chrono::milliseconds(realLimitMs),
                              [&] { return CountAhead(r, nullptr, deadline) > 0; });
}

bool ManualClock::advanceToNextDeadline() {
    int64_t deadline = 0;
    if (BlockedClockWaits(&deadline) == 0) return false;
    int64_t now = us_.load();
    // Moves the clock forward only: a deadline of 180 ms makes us_ 180000, unless another thread
    // has already taken it that far. A failed exchange reloads now.
    while (now < deadline * 1000 && !us_.compare_exchange_weak(now, deadline * 1000)) {
    }
    ClockMoved();
    return true;
}

void ManualClock::advanceMillis(int64_t ms) {
    // The time changes before the wake-up, so woken waits read the new value.
    us_ += ms * 1000;
    ClockMoved();
}

void ManualClock::advanceMicros(int64_t us) {
    us_ += us;
    ClockMoved();
}

} // namespace pfbase
