/*
 * Runs real threads against the locks, events, semaphores and threads of pfbase and checks what
 * they report. The thread functions mostly capture the primitives and result variables of the test
 * body by reference, so a test joins its threads before it reads plain results or leaves the
 * scope. Handshake events fix the order of steps where the outcome depends on it; where no event
 * can show the moment, Eventually polls for it. Waits that should succeed use kInfinite, so a lost
 * wakeup shows up as a hang, while waits that should run out use kShortMs or zero.
 */
#include "base/Sync.h"
#include "base/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <vector>

namespace {

using pfbase::CriticalSection;
using pfbase::Event;
using pfbase::kInfinite;
using pfbase::Semaphore;
using pfbase::Thread;
using pfbase::WaitResult;

// Short limit for waits whose running out is the point of the test.
constexpr uint32_t kShortMs = 20;

// Spins (yielding) until `done` holds; the bound only keeps a broken build
// from hanging the run.
template <class F>
bool Eventually(F done) {
    // Rounds 0 to 1000 merely yield, so a quick condition is seen with little delay. From round
    // 1001 on there is also a sleep of 1 ms, which leaves the processor to the threads being
    // awaited and stretches the bound to some 199 seconds.
    for (int i = 0; i < 200000; ++i) {
        if (done()) return true;
        std::this_thread::yield();
        if (i > 1000) pfbase::Sleep(1);
    }
    // One last look, so a condition that came true during the final sleep still counts.
    return done();
}

// Runs `fn` on another thread and waits for it.
template <class F>
auto OnOtherThread(F fn) {
    // Built first and assigned later, so `fn` must return a type that can be default constructed
    // and assigned; void does not work. The join orders the write before the read, which is why no
    // atomic is needed.
    decltype(fn()) result{};
    std::thread t([&] { result = fn(); });
    t.join();
    return result;
}

// `n` threads that each wait once on `ev` without limit and count success.
std::vector<std::thread> StartWaiters(Event& ev, int n, std::atomic<int>& released) {
    // The threads keep references to `ev` and `released`, so the caller must keep both alive until
    // it has joined them. On return some threads may not have reached the wait yet; a test that
    // needs registered waiters has to use SignalAndWait instead.
    std::vector<std::thread> waiters;
    for (int i = 0; i < n; ++i)
        waiters.emplace_back([&] {
            if (ev.wait(kInfinite) == WaitResult::Signaled) ++released;
        });
    return waiters;
}

TEST(CriticalSection, RecursiveOwnerAndOthersExcluded) {
    CriticalSection cs;
    ASSERT_TRUE(cs.tryLock());
    ASSERT_TRUE(cs.tryLock());          // the owner may enter again
    EXPECT_TRUE(cs.heldByCaller());
    // Tried from another thread, because the owner's own try would succeed by recursion.
    EXPECT_FALSE(OnOtherThread([&] { return cs.tryLock(); }));
    EXPECT_FALSE(OnOtherThread([&] { return cs.unlock(); }));   // not the owner
    EXPECT_FALSE(OnOtherThread([&] { return cs.lockFor(kShortMs); }));
    EXPECT_TRUE(cs.unlock());
    // Two entries need two leaves: after the first unlock the count is still 1, so others stay
    // locked out.
    EXPECT_FALSE(OnOtherThread([&] { return cs.tryLock(); }));  // entered twice
    EXPECT_TRUE(cs.unlock());
    EXPECT_FALSE(cs.unlock());          // more leaves than entries change nothing
    EXPECT_FALSE(cs.heldByCaller());
    // Entry and leave share one lambda because the thread that entered is the one that has to
    // leave.
    EXPECT_TRUE(OnOtherThread([&] {
        bool ok = cs.tryLock();
        return ok && cs.unlock();
    }));
}

TEST(CriticalSection, WaiterGetsLockWhenOwnerLeaves) {
    CriticalSection cs;
    // The first argument selects manual reset, the second the initial state. With manual reset a
    // set that comes before the matching wait is not lost, so neither side has to arrive first.
    Event holding(true, false), release(true, false);
    std::thread owner([&] {
        CriticalSection::Guard g(cs);
        holding.set();
        release.wait(kInfinite);
    });
    // Makes sure the owner is inside the lock before the waiter exists; otherwise the waiter could
    // get it first and nothing would be tested.
    holding.wait(kInfinite);
    std::atomic<bool> entered{false};
    std::thread waiter([&] {
        // The release may come before or after this call. Both orders must end in true, since the
        // wait has no limit and the owner does leave.
        entered = cs.lockFor(kInfinite);
        cs.unlock();
    });
    release.set();
    owner.join();
    waiter.join();
    EXPECT_TRUE(entered);
}

TEST(CriticalSection, GuardsCounterUnderContention) {
    CriticalSection cs;
    long counter = 0;   // guarded by cs
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // The counter is a plain long, so an update lost to a gap in the exclusion would leave
            // the total below 4 * 2000 = 8000. The nested guards take the recursive path in each
            // round: the inner one leaves first and must not free the lock.
            for (int i = 0; i < 2000; ++i) {
                CriticalSection::Guard outer(cs);
                CriticalSection::Guard inner(cs);
                ++counter;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 8000);
}

TEST(Event, AutoResetSetWithoutWaiterStaysForOneWait) {
    Event ev(false, false);
    // With nobody waiting, the event just stays set. The second set finds it set already, so a
    // single wait uses up both.
    ev.set();
    ev.set();   // does not count twice
    EXPECT_TRUE(ev.isSet());
    EXPECT_EQ(ev.wait(0), WaitResult::Signaled);
    EXPECT_FALSE(ev.isSet());
    EXPECT_EQ(ev.wait(kShortMs), WaitResult::Timeout);
}

TEST(Event, InitialStateAndManualReset) {
    Event ev(true, true);
    EXPECT_EQ(ev.wait(0), WaitResult::Signaled);
    EXPECT_EQ(ev.wait(0), WaitResult::Signaled);   // manual: stays set
    ev.reset();
    EXPECT_EQ(ev.wait(kShortMs), WaitResult::Timeout);
}

TEST(Event, AutoResetReleasesExactlyOneWaiterPerSet) {
    Event ev(false, false);
    std::atomic<int> released{0};
    std::vector<std::thread> waiters = StartWaiters(ev, 3, released);
    // The next set comes after the previous one was taken, so no set falls on an event that is
    // still set and merges with it. The released count goes 1, 2, 3 in step with the sets.
    for (int expected = 1; expected <= 3; ++expected) {
        ev.set();
        // Polls with >= so that a count that is too high also ends the loop; the equality check
        // after the pause then reports it.
        ASSERT_TRUE(Eventually([&] { return released.load() >= expected; }));
        // Whenever the set came, exactly one waiter took it and reset it.
        pfbase::Sleep(5);
        EXPECT_EQ(released.load(), expected);
    }
    for (auto& t : waiters) t.join();
    EXPECT_FALSE(ev.isSet());
}

TEST(Event, ManualResetReleasesEveryWaiter) {
    Event ev(true, false);
    std::atomic<int> released{0};
    std::vector<std::thread> waiters = StartWaiters(ev, 3, released);
    // Some threads may not be waiting yet. A manual event stays set, so latecomers pass as well
    // and the joins end.
    ev.set();
    for (auto& t : waiters) t.join();
    EXPECT_EQ(released.load(), 3);
    EXPECT_TRUE(ev.isSet());
}

TEST(Event, PulseWithoutWaiterIsLost) {
    for (bool manual : {false, true}) {
        // Starts set, so the checks also show that a pulse clears an event that was set before it.
        Event ev(manual, true);
        ev.pulse();
        EXPECT_FALSE(ev.isSet());
        EXPECT_EQ(ev.wait(0), WaitResult::Timeout) << "manual " << manual;
    }
}

// SignalAndWait counts the caller as a waiter before it signals, so a pulse
// sent in answer to the signal always reaches it.
TEST(Event, PulseReachesWaiterRegisteredBySignalAndWait) {
    for (bool manual : {false, true}) {
        Event ready(false, false), ev(manual, false);
        WaitResult got = WaitResult::Failed;
        std::thread waiter([&] { got = pfbase::SignalAndWait(ready, ev, kInfinite); });
        // Once `ready` arrives the waiter is registered on `ev`, so the pulse cannot come too
        // early and get lost.
        ASSERT_EQ(ready.wait(kInfinite), WaitResult::Signaled);
        ev.pulse();
        // `got` is a plain variable written by the waiter; the join must come before the read.
        waiter.join();
        EXPECT_EQ(got, WaitResult::Signaled) << "manual " << manual;
        EXPECT_FALSE(ev.isSet());
        EXPECT_EQ(ev.wait(0), WaitResult::Timeout);   // the pulse left nothing behind
    }
}

TEST(Event, AutoPulseReleasesOnlyOneOfTwoWaiters) {
    Event ready(false, false), ev(false, false);
    std::atomic<int> released{0};
    auto waitOnce = [&] {
        if (pfbase::SignalAndWait(ready, ev, kInfinite) == WaitResult::Signaled) ++released;
    };
    // The second thread starts after the first signal has been taken. `ready` is auto-reset, so
    // two signals in a row could merge into one and the second wait on it would hang.
    std::thread a(waitOnce);
    ASSERT_EQ(ready.wait(kInfinite), WaitResult::Signaled);
    std::thread b(waitOnce);
    ASSERT_EQ(ready.wait(kInfinite), WaitResult::Signaled);
    ev.pulse();
    ASSERT_TRUE(Eventually([&] { return released.load() >= 1; }));
    // Gives a second waiter, woken by mistake, time to be counted before the check for exactly 1.
    pfbase::Sleep(5);
    EXPECT_EQ(released.load(), 1);
    ev.set();   // frees the other one
    a.join();
    b.join();
    EXPECT_EQ(released.load(), 2);
}

// Windows hands each set of an auto-reset event to a waiting thread at once,
// so sets in quick succession release as many waiters; none may be lost.
TEST(Event, BackToBackSetsReleaseAsManyWaiters) {
    Event ready(false, false), ev(false, false);
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.emplace_back([&] {
            if (pfbase::SignalAndWait(ready, ev, kInfinite) == WaitResult::Signaled) ++released;
        });
        // Taken once per thread, inside the loop, so all three waiters are registered before the
        // first set.
        ASSERT_EQ(ready.wait(kInfinite), WaitResult::Signaled);
    }
    // If a set did no more than raise a flag, these three could collapse into one, two waiters
    // would stay blocked and the joins would hang.
    ev.set();
    ev.set();
    ev.set();
    for (auto& t : waiters) t.join();
    EXPECT_EQ(released.load(), 3);
    EXPECT_FALSE(ev.isSet());   // each set went to a waiter
}

TEST(Event, ReleaseAndWaitLeavesTheLockOnce) {
    CriticalSection cs;
    Event ev(false, false);
    EXPECT_EQ(pfbase::ReleaseAndWait(cs, ev, 0), WaitResult::Failed);   // not held
    // Two entries make the count 2. The first ReleaseAndWait brings it to 1 and the second to 0,
    // and neither enters the lock again after its wait; otherwise the caller would still hold it
    // at the end.
    cs.lock();
    cs.lock();
    EXPECT_EQ(pfbase::ReleaseAndWait(cs, ev, kShortMs), WaitResult::Timeout);
    EXPECT_TRUE(cs.heldByCaller());   // entered twice, left once
    EXPECT_EQ(pfbase::ReleaseAndWait(cs, ev, kShortMs), WaitResult::Timeout);
    EXPECT_FALSE(cs.heldByCaller());
    // A waiter blocked in the wait can be signalled by the next lock holder.
    cs.lock();
    WaitResult got = WaitResult::Failed;
    // The new thread cannot enter the lock until this one unlocks it below.
    std::thread waiter([&] {
        cs.lock();
        got = pfbase::ReleaseAndWait(cs, ev, kInfinite);
    });
    cs.unlock();
    ASSERT_TRUE(Eventually([&] {
        if (!cs.tryLock()) return false;
        cs.unlock();
        return true;   // the waiter has left the lock, so it is registered
    }) );
    // An auto-reset event keeps a set that finds no waiter, so the unlimited wait ends whether the
    // thread is already blocked or still on its way there.
    ev.set();
    waiter.join();
    EXPECT_EQ(got, WaitResult::Signaled);
}

TEST(Event, SignalAndWaitTimesOutAfterSignalling) {
    Event toSignal(false, false), toWaitOn(false, false);
    // The timeout concerns the second event alone. The signal to the first has gone out by then
    // and, with nobody to take it, stays set.
    EXPECT_EQ(pfbase::SignalAndWait(toSignal, toWaitOn, kShortMs), WaitResult::Timeout);
    EXPECT_TRUE(toSignal.isSet());
}

TEST(WaitAny, TakesTheLowestSignalledEventOnly) {
    Event a(false, false), b(false, false), c(true, false);
    Event* events[] = {&a, &b, &c};
    int index = -1;
    // After a timeout the index keeps its old value, so callers must look at the result before
    // they use it.
    EXPECT_EQ(pfbase::WaitAny(events, 3, kShortMs, &index), WaitResult::Timeout);
    EXPECT_EQ(index, -1);
    b.set();
    c.set();
    // Entries 1 and 2 are both set and the lower one wins. That wait resets `b`, so the same call
    // made again finds entry 2.
    EXPECT_EQ(pfbase::WaitAny(events, 3, 0, &index), WaitResult::Signaled);
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(b.isSet());   // auto reset by the wait
    EXPECT_TRUE(c.isSet());    // not touched
    EXPECT_EQ(pfbase::WaitAny(events, 3, 0, &index), WaitResult::Signaled);
    EXPECT_EQ(index, 2);
    EXPECT_TRUE(c.isSet());    // manual stays set
}

TEST(WaitAny, WakesOnAnEventSetLater) {
    Event a(false, false), b(false, false);
    Event* events[] = {&a, &b};
    int index = -1;
    WaitResult got = WaitResult::Failed;
    // No handshake is needed: a set that comes before the wait stays until the wait takes it.
    std::thread waiter([&] { got = pfbase::WaitAny(events, 2, kInfinite, &index); });
    b.set();
    waiter.join();
    EXPECT_EQ(got, WaitResult::Signaled);
    EXPECT_EQ(index, 1);
}

TEST(WaitAny, RejectsEmptyOrNullLists) {
    Event a(false, true);
    Event* withNull[] = {&a, nullptr};
    EXPECT_EQ(pfbase::WaitAny(nullptr, 1, 0, nullptr), WaitResult::Failed);
    EXPECT_EQ(pfbase::WaitAny(withNull, 0, 0, nullptr), WaitResult::Failed);
    // Entry 0 is set and could satisfy the wait, but the null at entry 1 makes the whole list
    // invalid, and that has to be found before an event is consumed.
    EXPECT_EQ(pfbase::WaitAny(withNull, 2, 0, nullptr), WaitResult::Failed);
    EXPECT_TRUE(a.isSet());   // a failed wait takes nothing
}

TEST(Semaphore, ReleaseNeverExceedsMaximum) {
    Semaphore sem(1, 3);
    int previous = -1;
    // The count goes from 1 to 3, the maximum, and `previous` receives the 1 from before.
    EXPECT_TRUE(sem.release(2, &previous));
    EXPECT_EQ(previous, 1);
    // Put back to -1 to show that a refused release leaves the output untouched.
    previous = -1;
    EXPECT_FALSE(sem.release(1, &previous));   // would be 4
    EXPECT_EQ(previous, -1);
    EXPECT_EQ(sem.available(), 3);
    EXPECT_FALSE(sem.release(0));
    EXPECT_FALSE(sem.release(-1));
    // Three waits drain the three units, so the next one has nothing to take and runs out.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(sem.wait(0), WaitResult::Signaled);
    EXPECT_EQ(sem.wait(kShortMs), WaitResult::Timeout);
    EXPECT_EQ(sem.available(), 0);
}

TEST(Semaphore, HugeMaximumDoesNotOverflow) {
    // One below the largest 32-bit int. The first release reaches it exactly; after that, testing
    // count + n against the maximum in int would overflow, so the limit has to be checked another
    // way.
    Semaphore sem(0x7FFFFFFE, 0x7FFFFFFF);
    EXPECT_TRUE(sem.release());
    EXPECT_FALSE(sem.release());
    EXPECT_FALSE(sem.release(0x7FFFFFFF));
    EXPECT_EQ(sem.available(), 0x7FFFFFFF);
}

TEST(Semaphore, EveryUnitReachesExactlyOneConsumer) {
    Semaphore sem(0, 1000);
    std::atomic<int> taken{0};
    std::vector<std::thread> consumers;
    for (int t = 0; t < 4; ++t)
        consumers.emplace_back([&] {
            // 4 * 250 waits match the 1000 units released. A lost unit would leave a consumer
            // blocked, and a unit handed out twice would leave one over in available().
            for (int i = 0; i < 250; ++i)
                if (sem.wait(kInfinite) == WaitResult::Signaled) ++taken;
        });
    std::thread producer([&] {
        // The maximum equals the total, so no release is refused even if the producer finishes
        // before a consumer has run.
        for (int i = 0; i < 1000; ++i) sem.release();
    });
    producer.join();
    for (auto& t : consumers) t.join();
    EXPECT_EQ(taken.load(), 1000);
    EXPECT_EQ(sem.available(), 0);
}

TEST(Thread, IdsAreNonZeroAndDistinct) {
    std::set<uint64_t> ids{pfbase::CurrentThreadId()};
    EXPECT_EQ(pfbase::CurrentThreadId(), *ids.begin());   // stable
    // Each helper thread has ended before the next one starts, so an id used again after its
    // thread's end would leave fewer than 4 entries in the set.
    for (int i = 0; i < 3; ++i) ids.insert(OnOtherThread([] { return pfbase::CurrentThreadId(); }));
    EXPECT_EQ(ids.size(), 4u);
    EXPECT_EQ(ids.count(0), 0u);
}

TEST(Thread, CooperativeStopAndJoin) {
    Thread th;
    EXPECT_TRUE(th.join(0));   // nothing started
    std::atomic<int> loops{0};
    std::atomic<uint64_t> seenId{0};
    ASSERT_TRUE(th.start([&] {
        seenId = pfbase::CurrentThreadId();
        while (!th.stopRequested()) {
            ++loops;
            pfbase::Sleep(1);
        }
    }));
    EXPECT_TRUE(th.isRunning());
    EXPECT_FALSE(th.start([] {}));   // still running
    // A loop count above 0 also means `seenId` is stored, since the function writes it before it
    // enters the loop.
    ASSERT_TRUE(Eventually([&] { return loops.load() > 0; }));
    EXPECT_EQ(th.id(), seenId.load());
    th.requestStop();
    EXPECT_TRUE(th.join(kInfinite));
    EXPECT_FALSE(th.isRunning());
    // The request outlasts the thread it stopped; the next start is what clears it.
    EXPECT_TRUE(th.stopRequested());
    // Restartable, with the stop request cleared.
    std::atomic<bool> stopSeen{true};
    // `stopSeen` begins as true, so reading false proves that the request was cleared before the
    // function ran.
    ASSERT_TRUE(th.start([&] { stopSeen = th.stopRequested(); }));
    EXPECT_TRUE(th.join(kInfinite));
    EXPECT_FALSE(stopSeen.load());
}

TEST(Thread, JoinRunsOutWithoutKilling) {
    Thread th;
    Event release(true, false);
    std::atomic<bool> finished{false};
    ASSERT_TRUE(th.start([&] {
        release.wait(kInfinite);   // ignores stop requests on purpose
        finished = true;
    }));
    th.requestStop();
    // A join that runs out returns false and leaves the thread running and joinable, which lets
    // the second join below succeed.
    EXPECT_FALSE(th.join(kShortMs));
    EXPECT_TRUE(th.isRunning());
    EXPECT_FALSE(finished.load());
    release.set();
    EXPECT_TRUE(th.join(kInfinite));
    EXPECT_TRUE(finished.load());
}

TEST(Thread, JoinFromItsOwnThreadFails) {
    Thread th;
    std::atomic<int> selfJoin{-1};
    // Waiting for itself could not end, so join must notice its own thread and return false even
    // without a limit. The starting -1 would show that the function did not run.
    ASSERT_TRUE(th.start([&] { selfJoin = th.join(kInfinite) ? 1 : 0; }));
    EXPECT_TRUE(th.join(kInfinite));
    EXPECT_EQ(selfJoin.load(), 0);
}

TEST(Thread, DestructorStopsAndJoins) {
    std::atomic<bool> finished{false};
    {
        // The inner scope ends the Thread while its function still loops. `finished` lives outside
        // and is written after the loop, so finding it true right after the scope shows that the
        // destructor both asked for the stop and waited.
        Thread th;
        ASSERT_TRUE(th.start([&] {
            while (!th.stopRequested()) pfbase::Sleep(1);
            finished = true;
        }));
    }
    EXPECT_TRUE(finished.load());
}

TEST(Thread, ObjectMayDeleteItselfOnItsThread) {
    auto* th = new Thread;
    // Shared: the detached thread may still be leaving set() after the wait.
    auto done = std::make_shared<Event>(true, false);
    // The function owns the object and deletes it. It still uses its captured `done` afterwards,
    // so the running callable must not be stored in the object, and the destructor must not join
    // the thread it is running on.
    ASSERT_TRUE(th->start([th, done] {
        delete th;
        done->set();
    }));
    EXPECT_EQ(done->wait(kInfinite), WaitResult::Signaled);
}

TEST(Thread, PriorityIsRememberedBestEffort) {
    Thread th;
    // False says that no thread took the priority, yet the value is kept for priority() to return.
    EXPECT_FALSE(th.setPriority(pfbase::kPriorityLowest));   // nothing runs yet
    EXPECT_EQ(th.priority(), pfbase::kPriorityLowest);
    Event release(true, false);
    ASSERT_TRUE(th.start([&] { release.wait(kInfinite); }));
    // Waits until the thread has an id, so that the next call meets a running thread.
    ASSERT_TRUE(Eventually([&] { return th.id() != 0; }));
    th.setPriority(pfbase::kPriorityHighest);   // may need privileges
    EXPECT_EQ(th.priority(), pfbase::kPriorityHighest);
    release.set();
    EXPECT_TRUE(th.join(kInfinite));
}

} // namespace
