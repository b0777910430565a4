#include "TKTimer.h"

#include "base/Clock.h"
#include "wait/RealTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Real-time bound of a wait for something the test is sure to see: only a
// broken build gets near it.
constexpr uint32_t kGenerousMs = 60000;
constexpr int64_t kStart = 1000;

// The timer's waits follow a test clock that only the test moves, so every
// expiry happens exactly when the test says and never on the machine's pace.
class TKTimer : public ::testing::Test {
protected:
    pfbase::ManualClock clock_{kStart};
    pfbase::ScopedClockWaits follow_{clock_};

    // Moves the clock to `at` once the timer thread waits for that deadline.
    bool ReachDeadline(int64_t at) {
        if (!pfbase::WaitForClockWaitEndingAt(at, kGenerousMs)) return false;
        clock_.advanceMillis(at - pfbase::GetTickCount64());
        return true;
    }
};

class CountingTimer : public ucx::TKTimer {
public:
    ~CountingTimer() override { Shutdown(); }
    int OnTimer() override {
        {
            std::lock_guard<std::mutex> g(m);
            stamps.push_back(ucx::TimerNowMs());
        }
        // A slow callback: it costs this much of the test clock.
        if (slowMs && (!slowFirstOnly || count == 0)) clock->advanceMillis(slowMs);
        if (restartFromInside.exchange(false)) restartResult = Start(10, false);
        {
            std::lock_guard<std::mutex> g(m);
            ++count;
        }
        counted.notify_all();
        return answer;
    }
    // Waits (in real time, bounded) until the callback ran `n` times.
    bool WaitCount(int n) {
        std::unique_lock<std::mutex> g(m);
        return counted.wait_for(g, std::chrono::milliseconds(kGenerousMs), [&] { return count >= n; });
    }
    int Count() {
        std::lock_guard<std::mutex> g(m);
        return count;
    }
    pfbase::ManualClock* clock = nullptr;
    int64_t slowMs = 0;
    bool slowFirstOnly = false;
    std::atomic<bool> restartFromInside{false};
    std::atomic<int> restartResult{-1};
    int answer = 0;
    std::mutex m;   // guards count and stamps
    std::condition_variable counted;
    int count = 0;
    std::vector<double> stamps;
};

TEST_F(TKTimer, StopOnTimerNeverStartedIs22) {
    CountingTimer t;
    EXPECT_EQ(t.Stop(), ucx::kTimerInvalid);
}

TEST_F(TKTimer, OneShotFiresOnceUntilStartedAgain) {
    CountingTimer t;
    ASSERT_EQ(t.Start(10, false), ucx::kTimerOk);
    ASSERT_TRUE(pfbase::WaitForClockWaitEndingAt(kStart + 10, kGenerousMs));
    clock_.advanceMillis(9);
    EXPECT_EQ(t.Count(), 0);
    clock_.advanceMillis(1);
    ASSERT_TRUE(t.WaitCount(1));
    clock_.advanceMillis(60);
    // Stop returns once the thread is idle: no second expiry is pending.
    ASSERT_EQ(t.Stop(), ucx::kTimerOk);
    EXPECT_EQ(t.Count(), 1);
    ASSERT_EQ(t.Start(10, false), ucx::kTimerOk);
    ASSERT_TRUE(ReachDeadline(kStart + 80));
    ASSERT_TRUE(t.WaitCount(2));
    clock_.advanceMillis(40);
    ASSERT_EQ(t.Stop(), ucx::kTimerOk);
    EXPECT_EQ(t.Count(), 2);
}

// A callback slower than the period: the deadline advances by whole periods
// from the previous one, so the following expiries come at once.
TEST_F(TKTimer, PeriodicCatchesUpAfterSlowCallback) {
    CountingTimer t;
    t.clock = &clock_;
    t.slowMs = 60;
    t.slowFirstOnly = true;
    ASSERT_EQ(t.Start(20, true), ucx::kTimerOk);
    ASSERT_TRUE(ReachDeadline(kStart + 20));
    // Expiries due at 1040 and 1060 come at once when the first callback
    // ends at 1080; the one due at 1080 too. The next waits for 1100.
    ASSERT_TRUE(pfbase::WaitForClockWaitEndingAt(kStart + 100, kGenerousMs));
    ASSERT_EQ(t.Stop(), ucx::kTimerOk);
    std::lock_guard<std::mutex> g(t.m);
    const std::vector<double> expected = {kStart + 20, kStart + 80, kStart + 80, kStart + 80};
    EXPECT_EQ(t.stamps, expected);
}

TEST_F(TKTimer, StartFromInsideOnTimerDoesNotWaitForItself) {
    CountingTimer t;
    t.restartFromInside = true;
    ASSERT_EQ(t.Start(10, false), ucx::kTimerOk);
    ASSERT_TRUE(ReachDeadline(kStart + 10));
    // Restarted inside its callback at 1010: due again 10 ms later.
    ASSERT_TRUE(ReachDeadline(kStart + 20));
    ASSERT_TRUE(t.WaitCount(2));
    EXPECT_EQ(t.restartResult, ucx::kTimerOk);
}

TEST_F(TKTimer, NonzeroAnswerPausesTimer) {
    CountingTimer t;
    t.answer = 1;
    ASSERT_EQ(t.Start(5, true), ucx::kTimerOk);
    ASSERT_TRUE(ReachDeadline(kStart + 5));
    ASSERT_TRUE(t.WaitCount(1));
    clock_.advanceMillis(40);
    ASSERT_EQ(t.Stop(), ucx::kTimerOk);
    EXPECT_EQ(t.Count(), 1);
}

// The destructor waits for a callback under way: the callback runs to its
// end before the timer's members go.
TEST_F(TKTimer, DestructionWhileRunningJoinsThread) {
    testwait::Signal entered, release;
    std::atomic<bool> finished{false};
    class HeldTimer : public ucx::TKTimer {
    public:
        HeldTimer(testwait::Signal& e, testwait::Signal& r, std::atomic<bool>& f)
            : entered_(e), release_(r), finished_(f) {}
        ~HeldTimer() override { Shutdown(); }
        int OnTimer() override {
            entered_.set();
            release_.wait("the test to let the callback end");
            finished_ = true;
            return 0;
        }

    private:
        testwait::Signal& entered_;
        testwait::Signal& release_;
        std::atomic<bool>& finished_;
    };
    auto t = std::make_unique<HeldTimer>(entered, release, finished);
    ASSERT_EQ(t->Start(1, true), ucx::kTimerOk);
    ASSERT_TRUE(ReachDeadline(kStart + 1));
    ASSERT_TRUE(entered.wait("the timer's callback"));
    // Released whenever the other thread gets to it, before or during the
    // destruction: either way the destructor returns after the callback.
    std::thread releaser([&] { release.set(); });
    t.reset();
    EXPECT_TRUE(finished.load());
    releaser.join();
}

} // namespace
