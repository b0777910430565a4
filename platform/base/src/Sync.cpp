/*
 * Provides a re-entrant lock, events and a counting semaphore with timed waits, built on a mutex
 * and condition variables. An event wait puts an EventWaiter on the caller's stack, registers it
 * with each event in turn, and sleeps until one of them writes its index there. The setter thus
 * passes the signal straight to a chosen thread, and an auto-reset event releases one waiter per
 * signal. The single, multiple and combined waits all go through EventWaitOp::Run.
 */
#include "base/Sync.h"

#include "ClockWaits.h"

#include <algorithm>

namespace pfbase {

using detail::WaitWithLimit;

// ---------------------------------------------------------------- CriticalSection

void CriticalSection::lock() { lockFor(kInfinite); }

// m_ guards only the bookkeeping and is held briefly; ownership itself is owner_ plus depth_. The
// owner may enter again, and each entry needs its own unlock.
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
    // The wait drops m_ while it sleeps, so the owner can get in to unlock. Depth is tested again
    // on waking, because another thread may have taken the section first.
    if (!WaitWithLimit(g, freed_, timeoutMs, [this] { return depth_ == 0; })) return false;
    owner_ = self;
    depth_ = 1;
    return true;
}

bool CriticalSection::unlock() {
    std::lock_guard<std::mutex> g(m_);
    if (depth_ == 0 || owner_ != std::this_thread::get_id()) return false;
    if (--depth_ == 0) {
        owner_ = std::thread::id();
        // Only one thread can take the freed section, so waking one is enough.
        freed_.notify_one();
    }
    return true;
}

bool CriticalSection::heldByCaller() const {
    std::lock_guard<std::mutex> g(m_);
    return depth_ > 0 && owner_ == std::this_thread::get_id();
}

// ---------------------------------------------------------------- Event

// One blocked thread. An event hands it a signal by writing its index under
// the waiter's mutex; the first hand-over wins, later ones pass to the next
// waiter. Lock order is always event mutex, then waiter mutex.
struct EventWaiter {
    std::mutex m;
    std::condition_variable cv;
    int granted = -1;   // index of the event that released this waiter
};

Event::Event(bool manualReset, bool initialState) : manual_(manualReset), signaled_(initialState) {}

Event::~Event() = default;

// Takes the signal at once when the event is set, else queues the waiter.
// Returns false when the waiter already holds a signal (stop registering).
bool Event::registerOrTake(EventWaiter* w, int index) {
    std::lock_guard<std::mutex> g(m_);
    std::lock_guard<std::mutex> wg(w->m);
    // An event registered earlier in the same wait may already have released this waiter. Stopping
    // here leaves this event's signal unspent for someone else.
    if (w->granted >= 0) return false;
    if (signaled_) {
        w->granted = index;
        if (!manual_) signaled_ = false;
        return false;
    }
    waiters_.push_back({w, index});
    return true;
}

// Needs m_, which set and pulse hold during their whole hand-over. Once this returns, the event no
// longer refers to the waiter, so its stack frame may go.
void Event::unregister(EventWaiter* w) {
    std::lock_guard<std::mutex> g(m_);
    waiters_.erase(std::remove_if(waiters_.begin(), waiters_.end(),
                                  [w](const Registration& r) { return r.waiter == w; }),
                   waiters_.end());
}

// Called with m_ held.
bool Event::handTo(const Registration& r) {
    std::lock_guard<std::mutex> wg(r.waiter->m);
    if (r.waiter->granted >= 0) return false;   // released by another event
    r.waiter->granted = r.index;
    r.waiter->cv.notify_one();
    return true;
}

void Event::set() {
    std::lock_guard<std::mutex> g(m_);
    if (manual_) {
        signaled_ = true;
        // Later waits find the event set and return at once, so the queue can be emptied whether
        // or not each waiter accepted.
        for (const Registration& r : waiters_) handTo(r);
        waiters_.clear();
        return;
    }
    // The first waiter to accept uses up the signal, and signaled_ stays false. Waiters that
    // refuse were released by another event and remove themselves when their wait ends.
    for (auto it = waiters_.begin(); it != waiters_.end(); ++it) {
        if (handTo(*it)) {
            waiters_.erase(it);
            return;
        }
    }
    signaled_ = true;
}

void Event::reset() {
    std::lock_guard<std::mutex> g(m_);
    signaled_ = false;
}

// Releases only threads queued right now: all of them for a manual-reset event, one for an
// auto-reset event. With nobody waiting the pulse leaves no trace, unlike set.
void Event::pulse() {
    std::lock_guard<std::mutex> g(m_);
    signaled_ = false;
    for (auto it = waiters_.begin(); it != waiters_.end(); ++it) {
        if (handTo(*it) && !manual_) {
            waiters_.erase(it);
            return;
        }
    }
    if (manual_) waiters_.clear();
}

bool Event::isSet() const {
    std::lock_guard<std::mutex> g(m_);
    return signaled_;
}

WaitResult Event::wait(uint32_t timeoutMs) {
    Event* self = this;
    return WaitAny(&self, 1, timeoutMs, nullptr);
}

// One wait on a list of events, with an optional step taken once the caller
// counts as a waiter of every event.
struct EventWaitOp {
    template <class AfterRegistered>
    static WaitResult Run(Event* const* events, int n, const detail::WaitLimit& limit, int* signaledIndex,
                          AfterRegistered afterRegistered) {
        if (events == nullptr || n <= 0) return WaitResult::Failed;
        for (int i = 0; i < n; ++i)
            if (events[i] == nullptr) return WaitResult::Failed;

        EventWaiter waiter;
        // Registration follows the list order, so if events 0 and 1 are both set, 0 is reported
        // and 1 keeps its signal.
        for (int i = 0; i < n; ++i)
            if (!events[i]->registerOrTake(&waiter, i)) break;
        if (!afterRegistered()) {
            for (int i = 0; i < n; ++i) events[i]->unregister(&waiter);
            return WaitResult::Failed;
        }
        {
            std::unique_lock<std::mutex> g(waiter.m);
            WaitWithLimit(g, waiter.cv, limit, [&waiter] { return waiter.granted >= 0; });
        }
        // Runs over the whole list, even when registration stopped early; removing a waiter that
        // was not queued does nothing. It must come before waiter is destroyed.
        for (int i = 0; i < n; ++i) events[i]->unregister(&waiter);
        // No event can reach the waiter any more; a signal handed over right
        // at the deadline still counts.
        std::lock_guard<std::mutex> g(waiter.m);
        if (waiter.granted < 0) return WaitResult::Timeout;
        if (signaledIndex) *signaledIndex = waiter.granted;
        return WaitResult::Signaled;
    }
};

WaitResult WaitAny(Event* const* events, int n, uint32_t timeoutMs, int* signaledIndex) {
    return EventWaitOp::Run(events, n, detail::WaitLimit::For(timeoutMs), signaledIndex, [] { return true; });
}

WaitResult Event::waitUntil(int64_t deadline) {
    Event* self = this;
    return EventWaitOp::Run(&self, 1, detail::WaitLimit::Until(deadline), nullptr, [] { return true; });
}

// The caller is registered on toWaitOn before toSignal is set, so an answer sent at once, even by
// pulse, still reaches it. toSignal is set even when toWaitOn was already signaled.
WaitResult SignalAndWait(Event& toSignal, Event& toWaitOn, uint32_t timeoutMs) {
    Event* target = &toWaitOn;
    return EventWaitOp::Run(&target, 1, detail::WaitLimit::For(timeoutMs), nullptr, [&toSignal] {
        toSignal.set();
        return true;
    });
}

// The section is left only after registration, so a signal sent by the next owner is not missed.
// One level is given up: a caller that entered twice still holds it while waiting. It is not taken
// again afterwards.
WaitResult ReleaseAndWait(CriticalSection& toLeave, Event& toWaitOn, uint32_t timeoutMs) {
    if (!toLeave.heldByCaller()) return WaitResult::Failed;
    Event* target = &toWaitOn;
    return EventWaitOp::Run(&target, 1, detail::WaitLimit::For(timeoutMs), nullptr,
                            [&toLeave] { return toLeave.unlock(); });
}

// ---------------------------------------------------------------- Semaphore

Semaphore::Semaphore(int initial, int maximum)
    : max_(maximum < 1 ? 1 : maximum), count_(std::clamp(initial, 0, max_)) {}

bool Semaphore::release(int count, int* previous) {
    std::lock_guard<std::mutex> g(m_);
    // All or nothing: with a maximum of 5 and a count of 4, releasing 2 fails and changes nothing.
    // Subtracting, rather than adding, keeps a huge count from overflowing.
    if (count <= 0 || count > max_ - count_) return false;
    if (previous) *previous = count_;
    count_ += count;
    if (count == 1) cv_.notify_one(); else cv_.notify_all();
    return true;
}

WaitResult Semaphore::wait(uint32_t timeoutMs) {
    std::unique_lock<std::mutex> g(m_);
    if (!WaitWithLimit(g, cv_, timeoutMs, [this] { return count_ > 0; })) return WaitResult::Timeout;
    // Still under the mutex, so two woken threads cannot both take the last unit.
    --count_;
    return WaitResult::Signaled;
}

int Semaphore::available() const {
    std::lock_guard<std::mutex> g(m_);
    return count_;
}

} // namespace pfbase
