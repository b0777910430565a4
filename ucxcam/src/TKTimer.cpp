/*
 * Calls an expiry function from a dedicated thread. Start and Stop write their request under
 * state_ and signal wake_; Run acts on it, updates running_ and signals changed_, which Confirm
 * waits for. Start creates the thread when there is none and otherwise reuses it until Shutdown.
 * Where both locks are needed, apiLock_ is taken before state_.
 */
#include "TKTimer.h"

#include "base/Clock.h"

#include <cmath>
#include <utility>

namespace ucx {

namespace {
// The running flag changes only between callbacks, so a callback that outlasts this limit makes
// Stop return kTimerTimeout. The pause request stays set and takes effect once the callback
// returns.
constexpr int64_t kConfirmMs = 5000;

using Guard = pfbase::CriticalSection::Guard;
} // namespace

double TimerNowMs() { return double(pfbase::EpochMillis()); }

TKTimer::TKTimer() = default;

TKTimer::TKTimer(Expiry expiry) : expiry_(std::move(expiry)) {}

TKTimer::~TKTimer() { Shutdown(); }

void TKTimer::Shutdown() {
    Guard api(apiLock_);
    // An owner may call Shutdown before the destructor does; the second call finds created_ false
    // and returns.
    if (!created_)
        return;
    PauseLocked();
    {
        Guard g(state_);
        control_ |= kExit;
    }
    wake_.set();
    // The thread leaves its loop at the next wake-up; it is never killed,
    // so a callback still running finishes before the join returns. Called
    // from the callback itself, the thread ends on its own after it.
    if (!OnTimerThread())
        thread_.join(pfbase::kInfinite);
    created_ = false;
    control_ = 0;
    running_ = false;
}

// The caller must not hold state_, since the thread needs it to change the flag. The event only
// prompts another look: the flag decides, so a signal left from an earlier change confirms
// nothing.
int TKTimer::Confirm(bool running) {
    const int64_t until = pfbase::GetTickCount64() + kConfirmMs;
    for (;;) {
        {
            Guard g(state_);
            if (running_ == running)
                return kTimerOk;
        }
        const int64_t left = until - pfbase::GetTickCount64();
        // A wait that runs out ends it too: a manual clock that nobody
        // moves must not hold the caller for ever.
        if (left <= 0 || changed_.wait(uint32_t(left)) == pfbase::WaitResult::Timeout) {
            Guard g(state_);
            return running_ == running ? kTimerOk : kTimerTimeout;
        }
    }
}

int TKTimer::PauseLocked() {
    {
        Guard g(state_);
        control_ = (control_ | kPaused) & ~uint32_t(kStarted);
    }
    wake_.set();
    // The timer thread cannot wait for itself; it sees the request when the callback returns.
    if (OnTimerThread())
        return kTimerOk;
    return Confirm(false);
}

int TKTimer::Stop() {
    Guard api(apiLock_);
    if (!created_)
        return kTimerInvalid;
    return PauseLocked();
}

int TKTimer::Start(uint32_t intervalMs, bool periodic) {
    Guard api(apiLock_);
    if (!created_) {
        {
            Guard g(state_);
            interval_ = intervalMs;
            periodic_ = periodic;
            fired_ = false;
            control_ = kStarted;
            running_ = false;
        }
        if (!thread_.start([this] { Run(); })) {
            control_ = 0;
            return kTimerFailed;
        }
        created_ = true;
        return kTimerOk;
    }
    bool wasRunning;
    {
        Guard g(state_);
        wasRunning = running_ && (control_ & kStarted);
    }
    // A running timer is paused first, because Confirm(true) would otherwise accept the flag left
    // from the old run.
    if (wasRunning && !OnTimerThread()) {
        int r = PauseLocked();
        if (r != kTimerOk)
            return r;
    }
    {
        Guard g(state_);
        interval_ = intervalMs;
        periodic_ = periodic;
        deadlineBase_ = TimerNowMs();
        control_ = (control_ | kStarted) & ~uint32_t(kPaused);
        fired_ = false;
    }
    wake_.set();
    if (OnTimerThread())
        return kTimerOk;
    return Confirm(true);
}

void TKTimer::Run() {
    {
        Guard g(state_);
        deadlineBase_ = TimerNowMs();
        running_ = true;
    }
    changed_.set();
    for (;;) {
        uint32_t waitMs = 0;
        {
            Guard g(state_);
            if (control_ & kExit)
                break;
            const bool idle = (control_ & kPaused) || (!periodic_ && fired_);
            // Equal values mean the flag is out of date, so it is flipped and the waiting caller
            // is told.
            if (running_ == idle) {
                running_ = !idle;
                changed_.set();
            }
            if (idle) {
                waitMs = pfbase::kInfinite;
            } else {
                // With base 1000, interval 100 and the clock at 1030, the wait is 70 ms. Rounding
                // up keeps any positive remainder at 1 or more, so a waitMs of 0 always means
                // expired.
                const double remaining = double(interval_) - (TimerNowMs() - deadlineBase_);
                if (remaining > 0)
                    waitMs = uint32_t(std::ceil(remaining));
            }
            if (waitMs == 0) {
                // Set before the callback runs, so a Start made inside it can clear the mark and
                // arm the timer again.
                fired_ = true;
                if (periodic_)
                    deadlineBase_ += double(interval_);
            }
        }
        if (waitMs != 0) {
            // A Start, Stop or exit wakes the thread early; it looks again.
            wake_.wait(waitMs);
            continue;
        }
        // Called without state_ held, because Start and Stop take that lock. A nonzero answer also
        // overrides a Start made inside the callback.
        if (OnTimer() != 0) {
            Guard g(state_);
            control_ = (control_ | kPaused) & ~uint32_t(kStarted);
        }
    }
    {
        Guard g(state_);
        control_ = 0;
        running_ = false;
    }
    changed_.set();
}

} // namespace ucx
