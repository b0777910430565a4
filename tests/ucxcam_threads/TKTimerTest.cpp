/*
 * Runs a timer against the real clock and checks when its callback fires: once, periodically,
 * after a slow callback, restarted from inside, or paused by a nonzero answer. CountingTimer's
 * callback stamps the time and then counts itself. The tests set its fields before Start, poll the
 * count with WaitFor and take stamps_mutex to read the stamps.
 */
#include "TKTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Polls every millisecond. The condition is tested before the limit, so one that already holds
// succeeds even with a limit of zero.
template <class Pred>
bool WaitFor(Pred p, std::chrono::milliseconds limit = 60000ms) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (!p()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

class CountingTimer : public ucx::TKTimer {
public:
    // Shutdown belongs here, not only in the base: once this destructor has finished, the members
    // and the OnTimer override that a running callback uses are gone.
    ~CountingTimer() override { Shutdown(); }
    int OnTimer() override {
        stamps_mutex.lock();
        stamps.push_back(ucx::TimerNowMs());
        stamps_mutex.unlock();
        // count is still 0 throughout the first callback, so slowFirstOnly delays that one alone.
        if (sleepMs && (!slowFirstOnly || count == 0))
            std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs.load()));
        // The exchange clears the flag, so the timer restarts itself once and not on every expiry.
        if (restartFromInside.exchange(false)) restartResult = Start(10, false);
        // Counted last: whoever sees n here also finds n stamps and the result of a restart.
        ++count;
        return answer;
    }
    std::atomic<int> count{0};
    std::atomic<int> sleepMs{0};
    bool slowFirstOnly = false;
    std::atomic<bool> restartFromInside{false};
    std::atomic<int> restartResult{-1};
    int answer = 0;
    std::mutex stamps_mutex;
    std::vector<double> stamps;
};

TEST(TKTimer, StopOnTimerNeverStartedIs22) {
    CountingTimer t;
    EXPECT_EQ(t.Stop(), ucx::kTimerInvalid);
}

TEST(TKTimer, OneShotFiresOnceUntilStartedAgain) {
    CountingTimer t;
    ASSERT_EQ(t.Start(10, false), ucx::kTimerOk);
    ASSERT_TRUE(WaitFor([&] { return t.count >= 1; }));
    // Six times the 10 ms delay, enough for an unwanted second expiry to show.
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(t.count, 1);
    ASSERT_EQ(t.Start(10, false), ucx::kTimerOk);
    ASSERT_TRUE(WaitFor([&] { return t.count >= 2; }));
    std::this_thread::sleep_for(40ms);
    EXPECT_EQ(t.count, 2);
}

// A callback slower than the period: the deadline advances by whole periods
// from the previous one, so the following expiries come at once.
TEST(TKTimer, PeriodicCatchesUpAfterSlowCallback) {
    CountingTimer t;
    t.sleepMs = 60;
    t.slowFirstOnly = true;
    ASSERT_EQ(t.Start(20, true), ucx::kTimerOk);
    ASSERT_TRUE(WaitFor([&] { return t.count >= 3; }));
    ASSERT_EQ(t.Stop(), ucx::kTimerOk);
    std::lock_guard<std::mutex> g(t.stamps_mutex);
    ASSERT_GE(t.stamps.size(), 3u);
    // The second expiry was due 20 ms after the first, long past when the
    // first callback ended 60 ms later: it follows the first callback's end
    // without a fresh 20 ms wait.
    EXPECT_LT(t.stamps[2] - t.stamps[1], 20.0 + 5.0);
    // Started at 0, the stamps are ideally 20, 80 and 80: a first gap of 60 and a second of 0,
    // each limit leaving 5 ms of slack.
    EXPECT_GE(t.stamps[1] - t.stamps[0], 55.0);
}

TEST(TKTimer, StartFromInsideOnTimerDoesNotWaitForItself) {
    CountingTimer t;
    t.restartFromInside = true;
    ASSERT_EQ(t.Start(10, false), ucx::kTimerOk);
    ASSERT_TRUE(WaitFor([&] { return t.count >= 2; }));
    EXPECT_EQ(t.restartResult, ucx::kTimerOk);
}

TEST(TKTimer, NonzeroAnswerPausesTimer) {
    CountingTimer t;
    t.answer = 1;
    ASSERT_EQ(t.Start(5, true), ucx::kTimerOk);
    ASSERT_TRUE(WaitFor([&] { return t.count >= 1; }));
    std::this_thread::sleep_for(40ms);
    EXPECT_EQ(t.count, 1);
}

TEST(TKTimer, DestructionWhileRunningJoinsThread) {
    std::atomic<int> seen{0};
    {
        CountingTimer t;
        t.sleepMs = 30;
        ASSERT_EQ(t.Start(1, true), ucx::kTimerOk);
        ASSERT_TRUE(WaitFor([&] { return t.count >= 1; }));
        seen = t.count.load();
    }
    EXPECT_GE(seen, 1);
}

} // namespace
