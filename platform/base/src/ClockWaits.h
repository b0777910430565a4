#pragma once
// The limit of a timed wait, measured on the steady clock or, inside a
// ScopedClockWaits, on the installed clock. Private to the base layer: every
// timed wait of this layer goes through WaitWithLimit.
#include "base/Clock.h"
#include "base/Sync.h"   // kInfinite

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace pfbase {
namespace detail {

bool ClockWaitsActive();

// One wait blocked on the installed clock. ClockMoved takes `guard`, then the
// waiter's mutex, and wakes the waiter so it reads the clock again; the
// waiter itself never holds its mutex while taking `guard`.
struct ClockWaiter {
    ClockWaiter(std::mutex* m, std::condition_variable* c, int64_t limit) : mutex(m), cv(c), deadline(limit) {}
    std::mutex guard;              // guards alive
    bool alive = true;
    std::mutex* const mutex;
    std::condition_variable* const cv;
    const int64_t deadline;        // on the installed clock's monotonic reading
};

// Called with the waiter's mutex held.
void RegisterClockWaiter(const std::shared_ptr<ClockWaiter>& w);
// Called without the waiter's mutex.
void UnregisterClockWaiter(const std::shared_ptr<ClockWaiter>& w);

// Waits on `cv` (with `lock` held) until `pred` holds or the installed
// clock's monotonic reading has reached `deadline`, which the caller took on
// that clock. Returns with the lock held and the last value of `pred`.
template <class Pred>
bool WaitUntilTick(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, int64_t deadline, Pred pred) {
    if (!ClockWaitsActive()) {
        // The steady clock stands in for the installed one: what is left of
        // the limit now, capped so that a far deadline cannot overflow it.
        const int64_t left = std::min<int64_t>(std::max<int64_t>(deadline - Clock().monotonicMillis(), 0),
                                               int64_t(kInfinite) - 1);
        return cv.wait_until(lock, std::chrono::steady_clock::now() + std::chrono::milliseconds(left), pred);
    }
    // Over when the limit has passed, or when the scope ended: the limit was
    // taken on a clock that is gone.
    auto over = [deadline] { return !ClockWaitsActive() || Clock().monotonicMillis() >= deadline; };
    for (;;) {
        if (pred()) return true;
        if (over()) return false;
        auto w = std::make_shared<ClockWaiter>(lock.mutex(), &cv, deadline);
        RegisterClockWaiter(w);
        // The clock is read under the lock the mover takes before waking us,
        // so a move between the reading and the block cannot be missed.
        cv.wait(lock, [&] { return pred() || over(); });
        lock.unlock();
        UnregisterClockWaiter(w);
        lock.lock();
        // The lock was left for a moment: whatever the wait saw is read again.
    }
}

// Waits on `cv` (with `lock` held) until `pred` holds or `timeoutMs` passed.
// Returns with the lock held and the last value of `pred`.
template <class Pred>
bool WaitWithLimit(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint32_t timeoutMs, Pred pred) {
    if (timeoutMs == kInfinite) {
        cv.wait(lock, pred);
        return true;
    }
    if (!ClockWaitsActive())
        return cv.wait_until(lock, std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs), pred);
    return WaitUntilTick(lock, cv, Clock().monotonicMillis() + int64_t(timeoutMs), pred);
}

// The limit of one wait: a time-out from now or a deadline on the installed
// clock's monotonic reading.
struct WaitLimit {
    static WaitLimit For(uint32_t ms) { return WaitLimit{false, ms, 0}; }
    static WaitLimit Until(int64_t deadline) { return WaitLimit{true, 0, deadline}; }
    bool until;
    uint32_t timeoutMs;
    int64_t deadline;
};

template <class Pred>
bool WaitWithLimit(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, const WaitLimit& limit, Pred pred) {
    return limit.until ? WaitUntilTick(lock, cv, limit.deadline, pred) : WaitWithLimit(lock, cv, limit.timeoutMs, pred);
}

} // namespace detail
} // namespace pfbase
