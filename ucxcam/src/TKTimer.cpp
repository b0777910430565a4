#include "TKTimer.h"

#include "base/Clock.h"

#include <chrono>
#include <new>
#include <system_error>

namespace ucx {

namespace {
constexpr int kConfirmMs = 5000;
}

double TimerNowMs() { return double(pfbase::EpochMillis()); }

TKTimer::TKTimer() = default;

TKTimer::~TKTimer() { Shutdown(); }

void TKTimer::Shutdown() {
    std::lock_guard<std::mutex> api(apiLock_);
    if (!created_)
        return;
    PauseLocked();
    {
        std::lock_guard<std::mutex> g(m_);
        control_ |= kExit;
    }
    cv_.notify_all();
    // The thread leaves its loop at the next wake-up; it is never killed,
    // so a callback still running finishes before the join returns.
    if (thread_.joinable()) {
        if (OnTimerThread())
            thread_.detach();
        else
            thread_.join();
    }
    created_ = false;
    control_ = 0;
    running_ = false;
}

int TKTimer::PauseLocked() {
    {
        std::lock_guard<std::mutex> g(m_);
        control_ = (control_ | kPaused) & ~uint32_t(kStarted);
    }
    cv_.notify_all();
    if (OnTimerThread())
        return kTimerOk;
    for (int waited = 0;; waited += 100) {
        {
            std::lock_guard<std::mutex> g(m_);
            if (!running_)
                return kTimerOk;
        }
        if (waited >= kConfirmMs)
            return kTimerTimeout;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

int TKTimer::Stop() {
    std::lock_guard<std::mutex> api(apiLock_);
    if (!created_)
        return kTimerInvalid;
    return PauseLocked();
}

int TKTimer::Start(uint32_t intervalMs, bool periodic) {
    std::lock_guard<std::mutex> api(apiLock_);
    if (!created_) {
        {
            std::lock_guard<std::mutex> g(m_);
            interval_ = intervalMs;
            periodic_ = periodic;
            fired_ = false;
            control_ = kStarted;
            running_ = false;
        }
        try {
            thread_ = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
            control_ = 0;
            return kTimerFailed;
        } catch (const std::bad_alloc&) {
            control_ = 0;
            return kTimerFailed;
        }
        threadId_ = thread_.get_id();
        created_ = true;
        return kTimerOk;
    }
    bool wasRunning;
    {
        std::lock_guard<std::mutex> g(m_);
        wasRunning = running_ && (control_ & kStarted);
    }
    if (wasRunning && !OnTimerThread()) {
        int r = PauseLocked();
        if (r != kTimerOk)
            return r;
    }
    {
        std::lock_guard<std::mutex> g(m_);
        if (interval_ != intervalMs) {
            interval_ = intervalMs;
            if (running_)
                control_ |= kIntervalChanged;
        }
        periodic_ = periodic;
        deadlineBase_ = TimerNowMs();
        control_ = (control_ | kStarted) & ~uint32_t(kPaused);
        fired_ = false;
    }
    cv_.notify_all();
    if (OnTimerThread())
        return kTimerOk;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kConfirmMs);
    for (;;) {
        {
            std::lock_guard<std::mutex> g(m_);
            if (running_)
                return kTimerOk;
        }
        if (std::chrono::steady_clock::now() >= until)
            return kTimerTimeout;
        std::this_thread::yield();
    }
}

void TKTimer::Run() {
    std::unique_lock<std::mutex> g(m_);
    deadlineBase_ = TimerNowMs();
    running_ = true;
    while (!(control_ & kExit)) {
        if ((control_ & (kPaused | kExit)) || (!periodic_ && fired_)) {
            running_ = false;
            cv_.wait(g);
            running_ = true;
            continue;
        }
        double elapsed = TimerNowMs() - deadlineBase_;
        double remaining = double(interval_) - elapsed;
        if (remaining < 0)
            remaining = 0;
        uint32_t seen = control_;
        control_ &= ~uint32_t(kIntervalChanged);
        auto status = cv_.wait_for(g, std::chrono::microseconds(int64_t(remaining * 1000.0)));
        if (status == std::cv_status::no_timeout || control_ != (seen & ~uint32_t(kIntervalChanged)))
            continue;   // a Start, Stop or exit changed the state: look again
        if (TimerNowMs() - deadlineBase_ < double(interval_))
            continue;   // woken early without a signal
        fired_ = true;
        if (periodic_)
            deadlineBase_ += double(interval_);
        g.unlock();
        int answer = OnTimer();
        g.lock();
        if (answer != 0)
            control_ = (control_ | kPaused) & ~uint32_t(kStarted);
    }
    control_ = 0;
    running_ = false;
}

} // namespace ucx
