#pragma once
// Time sources of the whole system. Everything that stamps or waits on time
// asks this layer, so a test can install a clock it advances by hand.
#include <atomic>
#include <cstdint>

namespace pfbase {

// A source of time. The real one reads the monotonic clock.
class ClockSource {
public:
    virtual ~ClockSource() = default;
    // Performance counter: ticks and ticks per second. false = not available.
    virtual bool performanceFrequency(int64_t* ticksPerSecond) = 0;
    virtual bool performanceCounter(int64_t* ticks) = 0;
    // Run-time library clock: milliseconds since the epoch.
    virtual int64_t epochMillis() = 0;
    // Milliseconds since an arbitrary origin (the tick count).
    virtual int64_t monotonicMillis() = 0;
};

// Replaces the process clock; nullptr restores the real one. Not thread-safe
// against concurrent readers: install before the code under test runs.
void SetClockSource(ClockSource* source);
ClockSource& Clock();

bool QueryPerformanceFrequency(int64_t* ticksPerSecond);
bool QueryPerformanceCounter(int64_t* ticks);
uint32_t GetTickCount();   // wraps after 49.7 days, as callers expect
int64_t GetTickCount64();
int64_t EpochMillis();

// A clock that only moves when told to. Counter frequency 1 MHz. It may be
// read and moved from any thread; each move wakes the waits that follow it.
class ManualClock : public ClockSource {
public:
    explicit ManualClock(int64_t startMillis = 0, bool hasCounter = true)
        : us_(startMillis * 1000), hasCounter_(hasCounter) {}
    void advanceMillis(int64_t ms);
    void advanceMicros(int64_t us);
    // Moves the clock to the earliest limit of the waits blocked on it.
    // false, and no move, when no wait is blocked on it with a limit ahead.
    bool advanceToNextDeadline();
    void setHasCounter(bool v) { hasCounter_ = v; }
    bool performanceFrequency(int64_t* f) override;
    bool performanceCounter(int64_t* t) override;
    int64_t epochMillis() override { return us_.load() / 1000; }
    int64_t monotonicMillis() override { return us_.load() / 1000; }

private:
    std::atomic<int64_t> us_;
    std::atomic<bool> hasCounter_;
};

// Installs a clock for the lifetime of a scope.
class ScopedClock {
public:
    explicit ScopedClock(ClockSource& c) { SetClockSource(&c); }
    ~ScopedClock() { SetClockSource(nullptr); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;
};

// The timed waits of this layer (events, semaphores, timed locks, thread
// joins, Delay without a hook) measure their limits on the steady clock, so
// an installed manual clock never freezes a blocked thread. For the lifetime
// of this scope they measure them on `clock` instead, which it installs as
// the process clock: a wait ends when it is signalled or when the clock has
// been moved past its limit, however long the machine takes meanwhile.
// Waits without limit are not affected. Install before the code under test
// runs; waits still blocked at the end of the scope end at once, as run out.
class ScopedClockWaits {
public:
    explicit ScopedClockWaits(ClockSource& clock);
    ~ScopedClockWaits();
    ScopedClockWaits(const ScopedClockWaits&) = delete;
    ScopedClockWaits& operator=(const ScopedClockWaits&) = delete;
};

// Wakes every wait blocked on the installed clock so that it reads the clock
// again. A clock source that moves by hand calls it after each move.
void ClockMoved();
// The number of waits blocked on the installed clock right now whose limits
// lie ahead of it, and the earliest of those limits (in the clock's
// monotonic milliseconds; left unchanged when there is none).
int BlockedClockWaits(int64_t* earliestDeadline = nullptr);
// Waits until at least `count` waits are blocked on the installed clock:
// how a test learns that the code under test reached its timed wait. Bounded
// by `realLimitMs` of real time, only so that a broken build cannot hang.
bool WaitForBlockedClockWaits(int count, uint32_t realLimitMs);
// The same for one wait whose limit is `deadline`: how a test tells the wait
// it means from the short waits around it.
bool WaitForClockWaitEndingAt(int64_t deadline, uint32_t realLimitMs);

} // namespace pfbase
