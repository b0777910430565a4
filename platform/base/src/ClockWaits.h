#pragma once
// The limit of a timed wait, measured on the steady clock or, inside a
// ScopedClockWaits, on the installed clock. Private to the base layer: every
// timed wait of this layer goes through WaitWithLimit.
#include "base/Clock.h"
#include "base/Sync.h"   // kInfinite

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
    const int64_t deadline = Clock().monotonicMillis() + int64_t(timeoutMs);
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

} // namespace detail
} // namespace pfbase
