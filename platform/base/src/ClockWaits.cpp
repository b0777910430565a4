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
        waiters = r.waiters;
    }
    for (const auto& w : waiters) {
        std::lock_guard<std::mutex> g(w->guard);
        if (!w->alive) continue;
        std::lock_guard<std::mutex> wg(*w->mutex);
        w->cv->notify_all();
    }
}

int BlockedClockWaits(int64_t* earliestDeadline) {
    detail::Registry& r = detail::Waits();
    std::lock_guard<std::mutex> g(r.m);
    if (earliestDeadline && !r.waiters.empty()) {
        int64_t earliest = r.waiters.front()->deadline;
        for (const auto& w : r.waiters) earliest = std::min(earliest, w->deadline);
        *earliestDeadline = earliest;
    }
    return int(r.waiters.size());
}

bool WaitForBlockedClockWaits(int count, uint32_t realLimitMs) {
    detail::Registry& r = detail::Waits();
    std::unique_lock<std::mutex> g(r.m);
    return r.changed.wait_for(g, std::chrono::milliseconds(realLimitMs),
                              [&] { return int(r.waiters.size()) >= count; });
}

bool ManualClock::advanceToNextDeadline() {
    int64_t deadline = 0;
    if (BlockedClockWaits(&deadline) == 0) return false;
    int64_t now = us_.load();
    while (now < deadline * 1000 && !us_.compare_exchange_weak(now, deadline * 1000)) {
    }
    ClockMoved();
    return true;
}

void ManualClock::advanceMillis(int64_t ms) {
    us_ += ms * 1000;
    ClockMoved();
}

void ManualClock::advanceMicros(int64_t us) {
    us_ += us;
    ClockMoved();
}

} // namespace pfbase
