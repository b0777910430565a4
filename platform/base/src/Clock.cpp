/*
 * Answers time queries through one replaceable source. The free functions fetch it from an atomic
 * pointer on each call, so a switch takes effect with the next query. By default it reads steady
 * time for intervals and system time for dates.
 */
#include "base/Clock.h"

#include <atomic>
#include <chrono>

namespace pfbase {
namespace {

class SystemClock : public ClockSource {
public:
    bool performanceFrequency(int64_t* f) override {
        *f = 1000000000LL;
        return true;
    }
    bool performanceCounter(int64_t* t) override {
        *t = std::chrono::duration_cast<std::chrono::nanoseconds>(
                 std::chrono::steady_clock::now().time_since_epoch()).count();
        return true;
    }
    int64_t epochMillis() override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch()).count();
    }
    int64_t monotonicMillis() override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch()).count();
    }
};

SystemClock g_system;
std::atomic<ClockSource*> g_current{&g_system};

} // namespace

// Null puts the system clock back. Only the pointer is kept, so a source must live for as long as
// it is the current one.
void SetClockSource(ClockSource* source) { g_current.store(source ? source : &g_system); }
ClockSource& Clock() { return *g_current.load(); }

bool QueryPerformanceFrequency(int64_t* f) { return Clock().performanceFrequency(f); }
bool QueryPerformanceCounter(int64_t* t) { return Clock().performanceCounter(t); }
// Keeps the low 32 bits, so the value wraps after 4294967296 ms, about 49.7 days.
uint32_t GetTickCount() { return static_cast<uint32_t>(Clock().monotonicMillis()); }
int64_t GetTickCount64() { return Clock().monotonicMillis(); }
int64_t EpochMillis() { return Clock().epochMillis(); }

// us_ holds microseconds, hence 1000000 ticks a second. Without a counter, both calls return false
// and leave the output unwritten.
bool ManualClock::performanceFrequency(int64_t* f) {
    if (!hasCounter_) return false;
    *f = 1000000;
    return true;
}
bool ManualClock::performanceCounter(int64_t* t) {
    if (!hasCounter_) return false;
    *t = us_;
    return true;
}

} // namespace pfbase
