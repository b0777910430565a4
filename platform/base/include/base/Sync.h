#pragma once
// Windows-style synchronisation objects over the standard library: a
// recursive critical section, manual and auto reset events, counting
// semaphores with a maximum, waiting on several events and signal-and-wait.
//
// Every wait measures its limit on the steady clock, not on the replaceable
// base clock: a manual test clock must not freeze a thread that is blocked.
// A test that wants the limits on its own clock says so with a
// ScopedClockWaits (base/Clock.h).
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace pfbase {

enum class WaitResult { Signaled, Timeout, Failed };

// A time-out of this many milliseconds waits without limit.
constexpr uint32_t kInfinite = 0xFFFFFFFF;

// A recursive lock that knows its owner, so a thread that does not hold it
// cannot release it by mistake. All operations may be called from any thread.
class CriticalSection {
public:
    CriticalSection() = default;
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void lock();
    bool tryLock();
    // false when the lock was not entered within the limit.
    bool lockFor(uint32_t timeoutMs);
    // false, and nothing changes, when the calling thread does not hold it.
    bool unlock();
    bool heldByCaller() const;

    class Guard {
    public:
        explicit Guard(CriticalSection& cs) : cs_(cs) { cs_.lock(); }
        ~Guard() { cs_.unlock(); }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        CriticalSection& cs_;
    };

private:
    mutable std::mutex m_;             // guards owner_ and depth_
    std::condition_variable freed_;    // notified when depth_ drops to 0
    std::thread::id owner_;
    int depth_ = 0;
};

class Event;
struct EventWaiter;

// Waits until one of `n` events is signalled and takes that signal (an
// auto-reset event is reset by the waiter that is released). The lowest index
// wins when several are signalled. `signaledIndex` may be null.
WaitResult WaitAny(Event* const* events, int n, uint32_t timeoutMs, int* signaledIndex);

// Sets `toSignal` and waits on `toWaitOn` as one step: the caller counts as a
// waiter of `toWaitOn` before `toSignal` is set, so a pulse that answers the
// signal cannot be missed.
WaitResult SignalAndWait(Event& toSignal, Event& toWaitOn, uint32_t timeoutMs);

// Leaves `toLeave` once and waits on `toWaitOn` as one step (the mutex form
// of signal-and-wait). Failed, without waiting, when the caller does not hold
// the lock. The lock is not taken again.
WaitResult ReleaseAndWait(CriticalSection& toLeave, Event& toWaitOn, uint32_t timeoutMs);

// A manual or auto reset event. While threads wait, a set hands the signal to
// them at once: an auto-reset event releases exactly one waiter per set (so n
// sets release n waiters) and stays reset; a manual-reset event releases all
// and stays set. With no waiter an auto-reset event stays set for the next.
class Event {
public:
    Event(bool manualReset, bool initialState);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void set();
    void reset();
    // Releases the threads waiting right now (manual) or one of them (auto),
    // then leaves the event reset. Lost when nobody waits.
    void pulse();
    WaitResult wait(uint32_t timeoutMs);
    // Waits until the event is signalled or the base clock's tick count
    // (GetTickCount64) has reached `deadline`. For a wait up to a due time:
    // a limit counted from an earlier reading would end late by however
    // far the clock moved since, and on a test clock that stands still,
    // never.
    WaitResult waitUntil(int64_t deadline);
    bool isSet() const;
    bool manualReset() const { return manual_; }

private:
    struct Registration {
        EventWaiter* waiter;
        int index;            // this event's place in the waiter's list
    };
    friend struct EventWaitOp;
    bool registerOrTake(EventWaiter* w, int index);
    void unregister(EventWaiter* w);
    bool handTo(const Registration& r);

    const bool manual_;
    mutable std::mutex m_;                 // guards signaled_ and waiters_
    bool signaled_;
    std::vector<Registration> waiters_;    // in arrival order
};

// A counting semaphore with a maximum count.
class Semaphore {
public:
    Semaphore(int initial, int maximum);
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Adds `count` units. false, and no change, when count is not positive or
    // the result would exceed the maximum. `previous` gets the count before.
    bool release(int count = 1, int* previous = nullptr);
    WaitResult wait(uint32_t timeoutMs);
    int available() const;
    int maximum() const { return max_; }

private:
    const int max_;
    mutable std::mutex m_;          // guards count_
    std::condition_variable cv_;
    int count_;
};

} // namespace pfbase
