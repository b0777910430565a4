#include "base/Sync.h"

#include <algorithm>
#include <chrono>

namespace pfbase {

namespace {

using SteadyClock = std::chrono::steady_clock;

SteadyClock::time_point DeadlineAfter(uint32_t timeoutMs) {
    return SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
}

} // namespace

// ---------------------------------------------------------------- CriticalSection

void CriticalSection::lock() { lockFor(kInfinite); }

bool CriticalSection::tryLock() {
    std::lock_guard<std::mutex> g(m_);
    const auto self = std::this_thread::get_id();
    if (depth_ == 0) {
        owner_ = self;
        depth_ = 1;
        return true;
    }
    if (owner_ == self) {
        ++depth_;
        return true;
    }
    return false;
}

bool CriticalSection::lockFor(uint32_t timeoutMs) {
    std::unique_lock<std::mutex> g(m_);
    const auto self = std::this_thread::get_id();
    if (depth_ > 0 && owner_ == self) {
        ++depth_;
        return true;
    }
    if (timeoutMs == kInfinite) {
        freed_.wait(g, [this] { return depth_ == 0; });
    } else if (!freed_.wait_until(g, DeadlineAfter(timeoutMs), [this] { return depth_ == 0; })) {
        return false;
    }
    owner_ = self;
    depth_ = 1;
    return true;
}

bool CriticalSection::unlock() {
    std::lock_guard<std::mutex> g(m_);
    if (depth_ == 0 || owner_ != std::this_thread::get_id()) return false;
    if (--depth_ == 0) {
        owner_ = std::thread::id();
        freed_.notify_one();
    }
    return true;
}

bool CriticalSection::heldByCaller() const {
    std::lock_guard<std::mutex> g(m_);
    return depth_ > 0 && owner_ == std::this_thread::get_id();
}

// ---------------------------------------------------------------- Event

// One blocked thread. Events it waits on mark it woken under its own mutex;
// lock order is always event mutex, then waiter mutex.
struct EventWaiter {
    std::mutex m;
    std::condition_variable cv;
    bool woken = false;
};

Event::Event(bool manualReset, bool initialState) : manual_(manualReset), signaled_(initialState) {}

Event::~Event() = default;

uint64_t Event::addWaiter(EventWaiter* w) {
    std::lock_guard<std::mutex> g(m_);
    waiters_.push_back({w, generation_});
    return generation_;
}

void Event::removeWaiter(EventWaiter* w) {
    std::lock_guard<std::mutex> g(m_);
    auto it = std::find_if(waiters_.begin(), waiters_.end(),
                           [w](const Registration& r) { return r.waiter == w; });
    if (it != waiters_.end()) waiters_.erase(it);
    // An auto pulse belongs to the waiters that were there when it came; when
    // the last of them has gone it is lost, as a pulse with no waiter is.
    if (autoPulsePending_ &&
        std::none_of(waiters_.begin(), waiters_.end(),
                     [this](const Registration& r) { return r.generation <= autoPulse_; }))
        autoPulsePending_ = false;
}

// Called with m_ held.
bool Event::takeSignal(uint64_t arrivedAt) {
    if (signaled_) {
        if (!manual_) signaled_ = false;
        return true;
    }
    if (manual_) return manualPulse_ > arrivedAt;
    if (autoPulsePending_ && arrivedAt <= autoPulse_) {
        autoPulsePending_ = false;
        return true;
    }
    return false;
}

// Called with m_ held.
void Event::wakeWaiters() {
    for (const Registration& r : waiters_) {
        std::lock_guard<std::mutex> g(r.waiter->m);
        r.waiter->woken = true;
        r.waiter->cv.notify_one();
    }
}

void Event::set() {
    std::lock_guard<std::mutex> g(m_);
    signaled_ = true;
    wakeWaiters();
}

void Event::reset() {
    std::lock_guard<std::mutex> g(m_);
    signaled_ = false;
}

void Event::pulse() {
    std::lock_guard<std::mutex> g(m_);
    signaled_ = false;
    if (waiters_.empty()) return;
    if (manual_) {
        manualPulse_ = ++generation_;
    } else {
        autoPulse_ = generation_++;
        autoPulsePending_ = true;
    }
    wakeWaiters();
}

bool Event::isSet() const {
    std::lock_guard<std::mutex> g(m_);
    return signaled_;
}

WaitResult Event::wait(uint32_t timeoutMs) {
    Event* self = this;
    return WaitAny(&self, 1, timeoutMs, nullptr);
}

WaitResult WaitAnyImpl(Event* const* events, int n, uint32_t timeoutMs, int* signaledIndex,
                       Event* toSignal) {
    if (events == nullptr || n <= 0) return WaitResult::Failed;
    for (int i = 0; i < n; ++i)
        if (events[i] == nullptr) return WaitResult::Failed;

    EventWaiter waiter;
    std::vector<uint64_t> arrivedAt(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) arrivedAt[i] = events[i]->addWaiter(&waiter);
    if (toSignal) toSignal->set();

    const auto deadline = DeadlineAfter(timeoutMs == kInfinite ? 0 : timeoutMs);
    int found = -1;
    bool lastLook = false;
    for (;;) {
        for (int i = 0; i < n && found < 0; ++i) {
            std::lock_guard<std::mutex> g(events[i]->m_);
            if (events[i]->takeSignal(arrivedAt[i])) found = i;
        }
        if (found >= 0 || lastLook) break;
        // Registered before looking, so a set after the look marks us woken.
        std::unique_lock<std::mutex> g(waiter.m);
        if (timeoutMs == kInfinite) {
            waiter.cv.wait(g, [&] { return waiter.woken; });
        } else if (!waiter.cv.wait_until(g, deadline, [&] { return waiter.woken; })) {
            lastLook = true;
        }
        waiter.woken = false;
    }
    for (int i = 0; i < n; ++i) events[i]->removeWaiter(&waiter);
    if (found < 0) return WaitResult::Timeout;
    if (signaledIndex) *signaledIndex = found;
    return WaitResult::Signaled;
}

WaitResult WaitAny(Event* const* events, int n, uint32_t timeoutMs, int* signaledIndex) {
    return WaitAnyImpl(events, n, timeoutMs, signaledIndex, nullptr);
}

WaitResult SignalAndWait(Event& toSignal, Event& toWaitOn, uint32_t timeoutMs) {
    Event* target = &toWaitOn;
    return WaitAnyImpl(&target, 1, timeoutMs, nullptr, &toSignal);
}

// ---------------------------------------------------------------- Semaphore

Semaphore::Semaphore(int initial, int maximum)
    : max_(maximum < 1 ? 1 : maximum), count_(std::clamp(initial, 0, max_)) {}

bool Semaphore::release(int count, int* previous) {
    std::lock_guard<std::mutex> g(m_);
    if (count <= 0 || count > max_ - count_) return false;
    if (previous) *previous = count_;
    count_ += count;
    if (count == 1) cv_.notify_one(); else cv_.notify_all();
    return true;
}

WaitResult Semaphore::wait(uint32_t timeoutMs) {
    std::unique_lock<std::mutex> g(m_);
    if (timeoutMs == kInfinite) {
        cv_.wait(g, [this] { return count_ > 0; });
    } else if (!cv_.wait_until(g, DeadlineAfter(timeoutMs), [this] { return count_ > 0; })) {
        return WaitResult::Timeout;
    }
    --count_;
    return WaitResult::Signaled;
}

int Semaphore::available() const {
    std::lock_guard<std::mutex> g(m_);
    return count_;
}

} // namespace pfbase
