#pragma once
// A timer with a thread of its own: Start arms it (one-shot or periodic),
// the thread calls OnTimer at each expiry (the expiry callback it was made
// with, unless a derived class answers itself), and a nonzero answer
// pauses it.
// Periods are measured from the previous deadline, so a slow callback does
// not make the timer drift; it fires again at once to catch up.
//
// Threads: Start, Stop and destruction are serialised by the timer's own
// lock; the record shared with the thread is only changed under the state
// lock. OnTimer runs on the timer thread and may call Start or Stop.
// Thread, waits and time are the base layer's, so a test that moves the base
// clock moves the timer.
#include "base/Sync.h"
#include "base/Thread.h"
#include "tk/TKCriticalSection.h"

#include <cstdint>
#include <functional>

namespace ucx {

// Results of Start and Stop.
enum : int {
    kTimerOk = 0,
    kTimerFailed = 1,      // the thread could not be created
    kTimerTimeout = 16,    // the thread did not confirm a pause or restart in time
    kTimerInvalid = 22,    // never started
};

class TKTimer {
public:
    // Runs on the timer thread at each expiry; nonzero pauses the timer.
    using Expiry = std::function<int()>;

    TKTimer();
    explicit TKTimer(Expiry expiry);
    virtual ~TKTimer();
    TKTimer(const TKTimer&) = delete;
    TKTimer& operator=(const TKTimer&) = delete;

    int Start(uint32_t intervalMs, bool periodic);
    int Stop();
    // Called on the timer thread; nonzero pauses the timer.
    virtual int OnTimer() { return expiry_ ? expiry_() : 0; }
    // Joins the thread; an owner whose expiry uses its own members (or a
    // class whose OnTimer does) calls it first in its destructor, so the
    // thread never runs into a half-destroyed object.
    void Shutdown();

private:
    enum : uint32_t {
        kStarted = 2,
        kPaused = 4,
        kExit = 8,
    };
    void Run();
    int PauseLocked();
    // Waits until the thread's running flag is `running`, at most the
    // confirmation limit.
    int Confirm(bool running);
    bool OnTimerThread() const { return pfbase::CurrentThreadId() == thread_.id(); }

    pfbase::CriticalSection apiLock_;   // serialises Start, Stop and destruction
    pfbase::CriticalSection state_;     // guards the fields below
    pfbase::Event wake_{false, false};  // the record changed: the thread looks again
    pfbase::Event changed_{false, false};   // the thread changed its running flag
    pfbase::Thread thread_;
    uint32_t interval_ = 0;
    bool periodic_ = false;
    bool running_ = false;
    bool fired_ = false;
    uint32_t control_ = 0;
    double deadlineBase_ = 0;
    bool created_ = false;
    Expiry expiry_;
};

// The wall clock of the toolkit in milliseconds.
double TimerNowMs();

// Holds a toolkit lock for a scope.
class TKCriticalSectionAutoBlock {
public:
    explicit TKCriticalSectionAutoBlock(TKCriticalSectionIF* lock) : lock_(lock) { lock_->Lock(); }
    virtual ~TKCriticalSectionAutoBlock() { lock_->Unlock(); }
    TKCriticalSectionAutoBlock(const TKCriticalSectionAutoBlock&) = delete;
    TKCriticalSectionAutoBlock& operator=(const TKCriticalSectionAutoBlock&) = delete;

private:
    TKCriticalSectionIF* lock_;
};

} // namespace ucx
