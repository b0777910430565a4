#include "base/Clock.h"
#include "base/Delay.h"
#include "base/Sync.h"
#include "base/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace {

using pfbase::WaitResult;

// Real-time bound for "the waiter reached its wait": only a broken build
// ever gets near it.
constexpr uint32_t kGenerousMs = 60000;
constexpr int64_t kStart = 1000;

// One kind of timed wait, set up so that nothing but its limit can end it.
struct TimedWait {
    const char* name;
    // Runs the wait with a limit of `ms`; true when it ended by its limit.
    std::function<bool(uint32_t ms)> run;
};

class ClockWaits : public ::testing::Test {
protected:
    pfbase::ManualClock clock_{kStart};
};

// Objects the waits of the table wait on; held by another thread where the
// wait needs that (a lock, a running thread).
struct Targets {
    pfbase::Event autoEvent{false, false};
    pfbase::Event manualEvent{true, false};
    pfbase::Semaphore empty{0, 1};
    pfbase::CriticalSection held;
    pfbase::Thread busy;
    pfbase::Event release{true, false};
    Targets() {
        pfbase::Event entered{true, false};
        std::thread owner([&] { held.lock(); entered.set(); });
        owner.join();   // the lock stays with the ended thread: nobody can leave it
        busy.start([this] { release.wait(pfbase::kInfinite); });
    }
    ~Targets() { release.set(); }
};

std::vector<TimedWait> Waits(Targets& t) {
    return {
        {"auto event", [&t](uint32_t ms) { return t.autoEvent.wait(ms) == WaitResult::Timeout; }},
        {"manual event among two",
         [&t](uint32_t ms) {
             pfbase::Event* both[] = {&t.autoEvent, &t.manualEvent};
             return pfbase::WaitAny(both, 2, ms, nullptr) == WaitResult::Timeout;
         }},
        {"event until a due time",
         [&t](uint32_t ms) { return t.autoEvent.waitUntil(pfbase::GetTickCount64() + ms) == WaitResult::Timeout; }},
        {"semaphore", [&t](uint32_t ms) { return t.empty.wait(ms) == WaitResult::Timeout; }},
        {"lock held elsewhere", [&t](uint32_t ms) { return !t.held.lockFor(ms); }},
        {"join of a running thread", [&t](uint32_t ms) { return !t.busy.join(ms); }},
        {"delay", [](uint32_t ms) {
             pfbase::Delay(ms);
             return true;
         }},
        {"delay unless set", [&t](uint32_t ms) { return !pfbase::DelayUnlessSet(ms, t.manualEvent); }},
    };
}

// Each timed wait lasts exactly its limit on the test clock: a move short of
// it keeps the waiter blocked, the last millisecond ends the wait.
TEST_F(ClockWaits, EveryTimedWaitEndsWhenTheClockPassesItsLimit) {
    Targets targets;
    pfbase::ScopedClockWaits follow(clock_);
    for (const TimedWait& w : Waits(targets)) {
        SCOPED_TRACE(w.name);
        constexpr uint32_t kLimit = 250;
        const int64_t begin = pfbase::GetTickCount64();
        std::atomic<int> outcome{-1};
        std::thread waiter([&] { outcome = w.run(kLimit) ? 1 : 0; });
        ASSERT_TRUE(pfbase::WaitForBlockedClockWaits(1, kGenerousMs));
        int64_t deadline = 0;
        EXPECT_EQ(pfbase::BlockedClockWaits(&deadline), 1);
        EXPECT_EQ(deadline, begin + kLimit);
        clock_.advanceMillis(kLimit - 1);
        // Woken by the move, the waiter reads the clock and blocks again.
        EXPECT_EQ(outcome.load(), -1);
        EXPECT_EQ(pfbase::BlockedClockWaits(), 1);
        clock_.advanceMillis(1);
        waiter.join();
        EXPECT_EQ(outcome.load(), 1);
        EXPECT_EQ(pfbase::BlockedClockWaits(), 0);
    }
}

// A signal ends a wait on the test clock without any move of the clock.
TEST_F(ClockWaits, SignalEndsTheWaitWithoutTime) {
    pfbase::ScopedClockWaits follow(clock_);
    pfbase::Event ev(false, false);
    std::atomic<int> result{-1};
    std::thread waiter([&] { result = int(ev.wait(10)); });
    ASSERT_TRUE(pfbase::WaitForBlockedClockWaits(1, kGenerousMs));
    ev.set();
    waiter.join();
    EXPECT_EQ(result.load(), int(WaitResult::Signaled));
    EXPECT_EQ(pfbase::GetTickCount64(), kStart);
}

// A wait until a due time ends when the clock is there, also when the clock
// got there between the reading the due time came from and the wait: a
// limit counted from that reading would wait on past it, on a test clock
// that stands still for good. On the real clock it is the time left.
TEST_F(ClockWaits, AWaitUntilADueTimeEndsThereThoughTheClockMovedBeforeTheWait) {
    pfbase::Event ev(false, false);
    {
        std::future<WaitResult> late;   // ended by the scope's end, should it hang
        pfbase::ScopedClockWaits follow(clock_);
        const int64_t due = pfbase::GetTickCount64() + 100;
        clock_.advanceMillis(100);
        late = std::async(std::launch::async, [&] { return ev.waitUntil(due); });
        ASSERT_EQ(late.wait_for(std::chrono::milliseconds(kGenerousMs)), std::future_status::ready);
        EXPECT_EQ(late.get(), WaitResult::Timeout);
        clock_.advanceMillis(1);
        EXPECT_EQ(ev.waitUntil(due), WaitResult::Timeout);
        ev.set();
        EXPECT_EQ(ev.waitUntil(due), WaitResult::Signaled);
    }
    // The tick count is whole milliseconds, read up to one late: the wait
    // ends at the due tick, which may come a fraction under 20 ms later.
    const int64_t realDue = pfbase::GetTickCount64() + 20;
    EXPECT_EQ(ev.waitUntil(realDue), WaitResult::Timeout);
    EXPECT_GE(pfbase::GetTickCount64(), realDue);
    EXPECT_EQ(ev.waitUntil(pfbase::GetTickCount64() - 1000), WaitResult::Timeout);
}

// A pause that a stop may cut short: the stop ends it without time, a stop
// set before it makes it no pause at all, and a hook still takes the whole
// pause (the hook decides what it costs) and the stop is reported after it.
TEST_F(ClockWaits, AStopEndsAPauseAtOnceAndAHookStillTakesItWhole) {
    pfbase::ScopedClockWaits follow(clock_);
    pfbase::Event stop(true, false);
    std::atomic<int> result{-1};
    std::thread waiter([&] { result = pfbase::DelayUnlessSet(3000, stop) ? 1 : 0; });
    ASSERT_TRUE(pfbase::WaitForBlockedClockWaits(1, kGenerousMs));
    stop.set();
    waiter.join();
    EXPECT_EQ(result.load(), 1);
    EXPECT_EQ(pfbase::GetTickCount64(), kStart);
    EXPECT_TRUE(pfbase::DelayUnlessSet(3000, stop));
    EXPECT_EQ(pfbase::GetTickCount64(), kStart);

    std::vector<uint32_t> pauses;
    pfbase::ScopedDelayHook hook([&](uint32_t ms) { pauses.push_back(ms); });
    EXPECT_TRUE(pfbase::DelayUnlessSet(500, stop));
    stop.reset();
    EXPECT_FALSE(pfbase::DelayUnlessSet(700, stop));
    EXPECT_EQ(pauses, (std::vector<uint32_t>{500, 700}));
    EXPECT_EQ(pfbase::GetTickCount64(), kStart);
}

// The clock moves to the earliest limit only; the later wait stays.
TEST_F(ClockWaits, AdvanceToNextDeadlineEndsTheEarliestWait) {
    pfbase::ScopedClockWaits follow(clock_);
    EXPECT_FALSE(clock_.advanceToNextDeadline());
    EXPECT_EQ(pfbase::GetTickCount64(), kStart);
    pfbase::Semaphore none(0, 2);
    std::atomic<int> shortDone{0}, longDone{0};
    std::thread longer([&] { longDone = none.wait(500) == WaitResult::Timeout ? 1 : 2; });
    std::thread shorter([&] { shortDone = none.wait(40) == WaitResult::Timeout ? 1 : 2; });
    ASSERT_TRUE(pfbase::WaitForBlockedClockWaits(2, kGenerousMs));
    ASSERT_TRUE(clock_.advanceToNextDeadline());
    shorter.join();
    EXPECT_EQ(shortDone.load(), 1);
    EXPECT_EQ(pfbase::GetTickCount64(), kStart + 40);
    EXPECT_EQ(longDone.load(), 0);
    ASSERT_TRUE(clock_.advanceToNextDeadline());
    longer.join();
    EXPECT_EQ(longDone.load(), 1);
    EXPECT_EQ(pfbase::GetTickCount64(), kStart + 500);
}

// Leaving the scope sets blocked waits free; afterwards a manual clock no
// longer holds a timed wait, as before the scope.
TEST_F(ClockWaits, EndOfScopeReleasesBlockedWaits) {
    pfbase::Event ev(false, false);
    std::atomic<int> result{-1};
    std::thread waiter;
    {
        pfbase::ScopedClockWaits follow(clock_);
        waiter = std::thread([&] { result = int(ev.wait(pfbase::kInfinite - 1)); });
        ASSERT_TRUE(pfbase::WaitForBlockedClockWaits(1, kGenerousMs));
    }
    waiter.join();
    EXPECT_EQ(result.load(), int(WaitResult::Timeout));
    pfbase::ScopedClock stopped(clock_);
    EXPECT_EQ(ev.wait(5), WaitResult::Timeout);
}

} // namespace
