/*
 * Tests the toolkit's locks, events and semaphores at two levels: the C-style functions on plain
 * records, and the classes, whose failed construction raises an exception. Where the order of
 * threads matters, a test polls a visible state with Eventually, such as a waiter or entry count,
 * before it takes the next step. Result codes are compared exactly, since an expired lock attempt
 * gives TK_EXPIRED but an expired event wait gives TK_FAILED.
 */
#include "tk/TKCriticalSection.h"
#include "tk/TKEvent.h"
#include "tk/TKMessageQueue.h"
#include "tk/TKSemaphore.h"
#include "tk/tk_sync.h"

#include "base/Alloc.h"

#include "TKTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using tktest::Eventually;
using tktest::kShortMs;

// Runs fn on a fresh thread and joins it before returning, so the call comes from another thread
// yet in a fixed order. The join also makes the plain int result readable here.
template <class F>
int OnOtherThread(F fn) {
    int result = -1;
    std::thread t([&] { result = fn(); });
    t.join();
    return result;
}

// The base wait predicate: exactly one wake-up.
int OneWakeUp(void*, int pass) { return pass == 0 ? 1 : 0; }

// Reads the counts of an event record under its mutex.
struct Counts {
    int waiters, signals;
};
Counts Read(tk_event_t& ev) {
    // The mutex is taken with the semaphore wait, which accepts both kinds of handle, but it has
    // its own unlock. Copying both counts under it gives a pair that belongs together.
    tk_semaphore_wait(ev.mutex);
    Counts c{ev.waiters, ev.signals};
    tk_mutex_unlock(ev.mutex);
    return c;
}

// ---------------------------------------------------------------- locks

class TKLockForms : public ::testing::TestWithParam<int> {};

TEST_P(TKLockForms, RecursiveOwnerExcludesOthersUntilLeftTwice) {
    TKCriticalSection cs(GetParam());
    EXPECT_EQ(cs.TryLock(), TK_OK);
    EXPECT_EQ(cs.TryLock(), TK_OK);
    EXPECT_EQ(OnOtherThread([&] { return cs.TryLock(); }), TK_BUSY);
    EXPECT_EQ(OnOtherThread([&] { return cs.Unlock(); }), TK_INVALID);   // not the owner
    // Two entries need two exits: after the first the recursion count is still 1 and other threads
    // stay shut out. The refused unlock from the other thread must not have changed that count.
    EXPECT_EQ(cs.Unlock(), TK_OK);
    EXPECT_EQ(OnOtherThread([&] { return cs.TryLock(); }), TK_BUSY);
    EXPECT_EQ(cs.Unlock(), TK_OK);
    EXPECT_EQ(cs.Unlock(), TK_INVALID);   // left more often than entered
    // Lock and unlock share one lambda because the thread that took the lock has to be the one
    // that releases it.
    EXPECT_EQ(OnOtherThread([&] {
                  int r = cs.TryLock();
                  return r == TK_OK ? cs.Unlock() : r;
              }),
              TK_OK);
}

TEST_P(TKLockForms, GuardsCounterUnderContention) {
    TKCriticalSection cs(GetParam());
    long counter = 0;   // guarded by cs
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // Each pass enters twice, so nesting is tested under contention. counter is a plain
            // long: a lapse in exclusion can lose an increment and end below 4 * 1000. A failing
            // ASSERT leaves just this lambda, not the test.
            for (int i = 0; i < 1000; ++i) {
                ASSERT_EQ(cs.Lock(), TK_OK);
                ASSERT_EQ(cs.Lock(), TK_OK);
                ++counter;
                ASSERT_EQ(cs.Unlock(), TK_OK);
                ASSERT_EQ(cs.Unlock(), TK_OK);
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 4000);
}

// 0 builds the plain lock, 1 the form made by tk_criticalsection_create_timeout; both have to obey
// the same rules.
INSTANTIATE_TEST_SUITE_P(PlainAndTimed, TKLockForms, ::testing::Values(0, 1));

TEST(TKTimedLock, ExpiredAcquisitionLeavesCounterAsItWas) {
    tk_criticalsection_t body;
    ASSERT_EQ(tk_criticalsection_create_timeout(&body), TK_OK);
    ASSERT_EQ(tk_criticalsection_lock_timeout(&body, TK_INFINITE), TK_OK);
    EXPECT_EQ(OnOtherThread([&] { return tk_criticalsection_lock_timeout(&body, 0); }), TK_EXPIRED);
    EXPECT_EQ(OnOtherThread([&] { return tk_criticalsection_lock_timeout(&body, kShortMs); }),
              TK_EXPIRED);
    // entries counts the owner and those waiting. Both expired attempts have to take their entry
    // back, or it would read 3 here and stay above 0 after the unlock, and the compare-exchange
    // from 0 would fail on a free lock.
    EXPECT_EQ(body.entries.load(), 1);
    EXPECT_EQ(body.recursion.load(), 1);
    EXPECT_EQ(tk_criticalsection_unlock(&body), TK_OK);
    EXPECT_EQ(body.entries.load(), 0);
    EXPECT_EQ(OnOtherThread([&] {   // free again: compare-exchange from 0 succeeds
                  int r = tk_criticalsection_trylock(&body);
                  return r == TK_OK ? tk_criticalsection_unlock(&body) : r;
              }),
              TK_OK);
    tk_criticalsection_destroy_timeout(&body);
}

TEST(TKTimedLock, WaiterTakesOverWhenOwnerLeaves) {
    tk_criticalsection_t body;
    ASSERT_EQ(tk_criticalsection_create_timeout(&body), TK_OK);
    ASSERT_EQ(tk_criticalsection_lock_timeout(&body, TK_INFINITE), TK_OK);
    std::atomic<int> got{-1};
    std::thread waiter([&] {
        got = tk_criticalsection_lock_timeout(&body, TK_INFINITE);
        tk_criticalsection_unlock(&body);
    });
    // Owner plus waiter make 2. Unlocking before that could let the waiter find the lock free, and
    // no handover would be tested.
    ASSERT_TRUE(Eventually([&] { return body.entries.load() == 2; }));   // it is waiting
    EXPECT_EQ(tk_criticalsection_unlock(&body), TK_OK);
    waiter.join();
    EXPECT_EQ(got.load(), TK_OK);
    EXPECT_EQ(body.entries.load(), 0);
    tk_criticalsection_destroy_timeout(&body);
}

TEST(TKTimedLock, PlainBodyRefusesTimedCalls) {
    tk_criticalsection_t body;
    // body was not set up by the timed create function, so even timeout 0 is refused rather than
    // treated as a trylock.
    EXPECT_EQ(tk_criticalsection_lock_timeout(&body, 0), TK_INVALID);
    EXPECT_EQ(tk_criticalsection_lock_timeout(nullptr, 0), TK_INVALID);
    EXPECT_EQ(tk_criticalsection_trylock(nullptr), TK_INVALID);
    EXPECT_EQ(tk_criticalsection_unlock(nullptr), TK_INVALID);
}

// ---------------------------------------------------------------- event counting

class TKEventRecord : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp makes gtest skip the test body, so no test runs on a record that
    // was not created.
    void SetUp() override { ASSERT_EQ(tk_event_create(&ev), TK_OK); }
    void TearDown() override { EXPECT_EQ(tk_event_destroy(&ev), TK_OK); }
    // OneWakeUp answers 1 on pass 0 and 0 on pass 1, which ends the wait after a single wake-up.
    int Wait() { return tk_event_wait(&ev, &OneWakeUp, nullptr, nullptr); }
    int TimedWait(uint32_t ms) { return tk_event_timedwait(&ev, &OneWakeUp, nullptr, nullptr, ms); }
    tk_event_t ev;
};

TEST_F(TKEventRecord, SignalWithoutWaiterIsKeptOnceForTheNextWait) {
    EXPECT_EQ(tk_event_signal(&ev, nullptr, nullptr), TK_OK);
    EXPECT_EQ(tk_event_signal(&ev, nullptr, nullptr), TK_OK);
    EXPECT_EQ(Read(ev).signals, 1);   // not counted up
    EXPECT_EQ(Wait(), TK_OK);         // returns at once
    EXPECT_EQ(Read(ev).signals, 0);
    // Nothing is left for a further wait: it runs out.
    EXPECT_EQ(TimedWait(kShortMs), TK_FAILED);
    EXPECT_EQ(Read(ev).signals, 0);
    EXPECT_EQ(Read(ev).waiters, 0);
}

TEST_F(TKEventRecord, TimedWaitWithoutSignalRunsOutAndRestoresCounts) {
    EXPECT_EQ(TimedWait(kShortMs), TK_FAILED);
    Counts c = Read(ev);
    EXPECT_EQ(c.waiters, 0);
    EXPECT_EQ(c.signals, 0);
}

TEST_F(TKEventRecord, SignalWakesOneBlockedWaiter) {
    int got = -1;
    std::thread waiter([&] { got = Wait(); });
    // Without this the signal might come first and be kept, and the blocked path would go
    // untested.
    ASSERT_TRUE(Eventually([&] { return Read(ev).waiters == 1; }));
    EXPECT_EQ(tk_event_signal(&ev, nullptr, nullptr), TK_OK);
    waiter.join();
    EXPECT_EQ(got, TK_OK);
    EXPECT_EQ(Read(ev).signals, 0);   // taken by the waiter
}

// Seen by the phase hook after each wake-up, under the event's mutex.
struct WakeLog {
    tk_event_t* ev;
    std::atomic<int> maxSignals{0};
};
int RecordSignals(void* data, int phase) {
    auto* log = static_cast<WakeLog*>(data);
    // Load, compare and store are separate steps on the atomic; they do not interleave because the
    // hook runs under the event's mutex.
    if (phase == 1) log->maxSignals = std::max(log->maxSignals.load(), log->ev->signals);
    return 0;
}

TEST_F(TKEventRecord, BroadcastReleasesEveryRegisteredWaiter) {
    WakeLog log{&ev};
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            if (tk_event_wait(&ev, &OneWakeUp, &RecordSignals, &log) == TK_OK) ++released;
        });
    // A broadcast grants one count per registered waiter, so a thread that came late would find
    // none left and block for good.
    ASSERT_TRUE(Eventually([&] { return Read(ev).waiters == 3; }));
    EXPECT_EQ(tk_event_broadcast(&ev, nullptr, nullptr), TK_OK);
    for (auto& t : waiters) t.join();
    EXPECT_EQ(released.load(), 3);
    // The hook runs before the woken thread takes its count: the first sees 3, the next ones 2 and
    // 1, so the maximum is 3.
    EXPECT_EQ(log.maxSignals.load(), 3);   // one count per waiter
    Counts c = Read(ev);
    EXPECT_EQ(c.waiters, 0);
    EXPECT_EQ(c.signals, 0);               // each waiter took one
}

TEST_F(TKEventRecord, BroadcastWithoutWaiterChangesNothing) {
    // Unlike a signal, a broadcast with nobody waiting is not kept, so the timed wait below runs
    // out.
    EXPECT_EQ(tk_event_broadcast(&ev, nullptr, nullptr), TK_OK);
    EXPECT_EQ(Read(ev).signals, 0);
    EXPECT_EQ(TimedWait(kShortMs), TK_FAILED);
}

TEST(TKEventRecordErrors, UncreatedRecordFails) {
    tk_event_t ev;
    EXPECT_EQ(tk_event_signal(&ev, nullptr, nullptr), TK_FAILED);
    EXPECT_EQ(tk_event_wait(&ev, nullptr, nullptr, nullptr), TK_FAILED);
    EXPECT_EQ(tk_event_timedwait(nullptr, nullptr, nullptr, nullptr, 0), TK_FAILED);
}

// ---------------------------------------------------------------- event class and hooks

// An event whose hooks answer what the test sets.
class HookedEvent : public TKEvent {
public:
    int onSignal = 0, beforeWait = 0, afterWait = 0, waitDone = 0;
    // Set under the event's mutex just before the waiter blocks; a signal
    // sent after it is seen reaches the blocked waiter.
    std::atomic<bool> blocking{false};
    int OnSignal(void*) override { return onSignal; }
    int OnBeforeWait(void*) override {
        blocking = true;
        return beforeWait;
    }
    int OnAfterWait(void*) override { return afterWait; }
    int OnWaitDone(void*) override { return waitDone; }
};

TEST(TKEvent, SignalAndWaitAcrossThreads) {
    TKEvent ev;
    EXPECT_EQ(ev.TimedWait(kShortMs), TK_FAILED);
    int got = -1;
    std::thread waiter([&] { got = ev.Wait(); });
    EXPECT_EQ(ev.Signal(), TK_OK);   // before or after the wait began: kept
    waiter.join();
    EXPECT_EQ(got, TK_OK);
    EXPECT_EQ(ev.Signal(), TK_OK);
    EXPECT_EQ(ev.TimedWait(kShortMs), TK_OK);
}

TEST(TKEvent, HookResultAbortsTheOperation) {
    HookedEvent ev;
    ev.onSignal = 7;
    EXPECT_EQ(ev.Signal(), 7);
    EXPECT_EQ(ev.Broadcast(), 7);
    EXPECT_EQ(ev.TimedWait(kShortMs), TK_FAILED);   // the aborted signal was not sent
    ev.onSignal = 0;
    ev.beforeWait = 5;
    // No signal is pending, so this would block for good if the hook's 5 did not end the call
    // first.
    EXPECT_EQ(ev.Wait(), 5);                         // before any wait
    ev.beforeWait = 0;
    // Kept for the next Wait, which therefore returns and reaches OnWaitDone, whose 9 replaces the
    // normal result.
    ev.Signal();
    ev.waitDone = 9;
    EXPECT_EQ(ev.Wait(), 9);
    ev.waitDone = 0;
    EXPECT_EQ(ev.OnWaitPhase(nullptr, 3), TK_INVALID);
    EXPECT_EQ(ev.KeepWaiting(nullptr, 0), 1);
    EXPECT_EQ(ev.KeepWaiting(nullptr, 1), 0);
}

TEST(TKEvent, AfterWaitHookAbortsAfterWakeUp) {
    HookedEvent ev;
    ev.afterWait = 4;
    std::atomic<int> got{-1};
    std::thread waiter([&] { got = ev.TimedWait(TK_INFINITE); });
    // The signal has to find the waiter blocked. Sent earlier, it would be kept, and the wait
    // could end without the wake-up that this test is about.
    ASSERT_TRUE(Eventually([&] { return ev.blocking.load(); }));
    EXPECT_EQ(ev.Signal(), TK_OK);
    waiter.join();
    EXPECT_EQ(got, 4);
}

// ---------------------------------------------------------------- semaphores

TEST(TKSemaphore, CountsPostsAcrossThreads) {
    TKSemaphore sem(2);
    EXPECT_EQ(sem.Wait(), TK_OK);
    EXPECT_EQ(sem.Wait(), TK_OK);
    std::atomic<int> taken{0};
    std::vector<std::thread> consumers;
    for (int t = 0; t < 3; ++t)
        consumers.emplace_back([&] {
            for (int i = 0; i < 100; ++i)
                if (sem.Wait() == TK_OK) ++taken;
        });
    // 300 posts match 3 * 100 waits exactly; one lost post would leave a consumer blocked and the
    // join below would hang.
    for (int i = 0; i < 300; ++i) EXPECT_EQ(sem.Post(), TK_OK);
    for (auto& t : consumers) t.join();
    EXPECT_EQ(taken.load(), 300);
}

TEST(TKSemaphore, LowerLayerMaximumAndBadHandles) {
    tk_handle h = nullptr;
    ASSERT_EQ(tk_semaphore_create(&h, 0x7FFFFFFF), TK_OK);
    EXPECT_EQ(tk_semaphore_post(h), TK_FAILED);   // at the maximum
    // Taking one makes room below the maximum, so the post that failed before now succeeds.
    EXPECT_EQ(tk_semaphore_timedwait(h, 0), TK_OK);
    EXPECT_EQ(tk_semaphore_post(h), TK_OK);
    EXPECT_EQ(tk_semaphore_destroy(&h), TK_OK);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(tk_semaphore_destroy(&h), TK_OK);   // nothing to close
    EXPECT_EQ(tk_semaphore_create(nullptr, 0), TK_INVALID);
    EXPECT_EQ(tk_semaphore_create(&h, -1), TK_FAILED);
    EXPECT_EQ(tk_semaphore_wait(nullptr), TK_FAILED);
    EXPECT_EQ(tk_semaphore_timedwait(nullptr, 0), TK_FAILED);

    tk_handle m = nullptr;
    ASSERT_EQ(tk_mutex_create(&m), TK_OK);
    EXPECT_EQ(tk_semaphore_post(m), TK_FAILED);   // not a semaphore
    EXPECT_EQ(tk_semaphore_wait(m), TK_OK);       // takes the mutex
    EXPECT_EQ(OnOtherThread([&] { return tk_semaphore_timedwait(m, 0); }), TK_FAILED);
    EXPECT_EQ(tk_mutex_unlock(m), TK_OK);
    EXPECT_EQ(OnOtherThread([&] {
                  int r = tk_semaphore_timedwait(m, 0);
                  tk_mutex_unlock(m);
                  return r;
              }),
              TK_OK);
    EXPECT_EQ(tk_mutex_destroy(&m), TK_OK);
}

// ---------------------------------------------------------------- failing constructors

TEST(TKConstructors, FailedCreationRaisesWithFixedText) {
    struct Case {
        // Which allocation inside the constructor fails, counted from 1. The event is tried at two
        // points and the message queue at three, with the same text whichever of them fails.
        int failingAllocation;
        std::function<void()> make;
        const char* text;
    } cases[] = {
        {1, [] { TKEvent e; }, "TKEvent::TKEvent() tk_event_create()"},
        {2, [] { TKEvent e; }, "TKEvent::TKEvent() tk_event_create()"},   // event after mutex
        {1, [] { TKSemaphore s(0); }, "TKSemaphore::TKSemaphore() tk_semaphore_create()"},
        {1, [] { TKCriticalSection cs(1); },
         "TKCriticalSection::TKCriticalSection() tk_criticalsection_create_timeout()"},
        {1, [] { TKMessageQueue q; }, "TKMessageQueue::TKMessageQueue() tk_messagequeue_create()"},
        {2, [] { TKMessageQueue q; }, "TKMessageQueue::TKMessageQueue() tk_messagequeue_create()"},
        {3, [] { TKMessageQueue q; }, "TKMessageQueue::TKMessageQueue() tk_messagequeue_create()"},
    };
    for (const Case& c : cases) {
        // Stays empty if nothing is thrown, so a constructor that wrongly succeeds fails the
        // comparison.
        std::string what;
        {
            // The braces end this scope before the captured text is fetched, so that step runs
            // without a planned failure.
            pfbase::AllocationFailureScope fail(c.failingAllocation);
            testing::internal::CaptureStderr();
            try {
                c.make();
            } catch (const std::logic_error& e) {
                what = e.what();
            }
        }
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(what, c.text) << "allocation " << c.failingAllocation;
        EXPECT_NE(err.find(c.text), std::string::npos);
    }
    TKCriticalSection plain(0);   // a plain lock creates nothing that can fail
    pfbase::AllocationFailureScope fail(1);
    // Built while the next allocation is set to fail, so its success shows that a plain lock makes
    // none.
    TKCriticalSection alsoPlain(0);
    EXPECT_EQ(alsoPlain.TryLock(), TK_OK);
    EXPECT_EQ(alsoPlain.Unlock(), TK_OK);
}

} // namespace
