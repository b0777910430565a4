#pragma once
// Time sources of the whole system. Everything that stamps or waits on time
// asks this layer, so a test can install a clock it advances by hand.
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

// A clock that only moves when told to. Counter frequency 1 MHz.
class ManualClock : public ClockSource {
public:
    explicit ManualClock(int64_t startMillis = 0, bool hasCounter = true)
        : us_(startMillis * 1000), hasCounter_(hasCounter) {}
    void advanceMillis(int64_t ms) { us_ += ms * 1000; }
    void advanceMicros(int64_t us) { us_ += us; }
    void setHasCounter(bool v) { hasCounter_ = v; }
    bool performanceFrequency(int64_t* f) override;
    bool performanceCounter(int64_t* t) override;
    int64_t epochMillis() override { return us_ / 1000; }
    int64_t monotonicMillis() override { return us_ / 1000; }

private:
    int64_t us_;
    bool hasCounter_;
};

// Installs a clock for the lifetime of a scope.
class ScopedClock {
public:
    explicit ScopedClock(ClockSource& c) { SetClockSource(&c); }
    ~ScopedClock() { SetClockSource(nullptr); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;
};

} // namespace pfbase
