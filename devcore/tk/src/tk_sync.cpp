#include "tk/tk_sync.h"

#include "base/Alloc.h"
#include "base/Thread.h"

#include <cstdio>
#include <new>
#include <stdexcept>
#include <utility>

using pfbase::WaitResult;

// Base of every wait object the lower layer hands out as a handle.
struct tk_object {
    virtual ~tk_object() = default;
    virtual WaitResult wait(uint32_t ms) = 0;
};

namespace {

struct TkEvent : tk_object {
    pfbase::Event event{false, false};   // auto-reset, initially not signalled
    WaitResult wait(uint32_t ms) override { return event.wait(ms); }
};

struct TkMutex : tk_object {
    pfbase::CriticalSection lock;
    WaitResult wait(uint32_t ms) override {
        return lock.lockFor(ms) ? WaitResult::Signaled : WaitResult::Timeout;
    }
};

struct TkSemaphore : tk_object {
    explicit TkSemaphore(int initial) : sem(initial, 0x7FFFFFFF) {}
    pfbase::Semaphore sem;
    WaitResult wait(uint32_t ms) override { return sem.wait(ms); }
};

// Platform objects are allocated behind the allocation-failure hook, so a
// test can make any creation fail.
template <class T, class... A>
T* MakeObject(A&&... args) {
    if (pfbase::AllocationShouldFail()) return nullptr;
    return new (std::nothrow) T(std::forward<A>(args)...);
}

void CloseHandle(tk_handle* slot) {
    delete *slot;
    *slot = nullptr;
}

TkEvent* AsEvent(tk_handle h) { return dynamic_cast<TkEvent*>(h); }
TkMutex* AsMutex(tk_handle h) { return dynamic_cast<TkMutex*>(h); }

} // namespace

// ---------------------------------------------------------------- critical section

namespace {

// Takes a timed lock whose recursion count is 0. A set of the event can be
// left behind with nobody waiting (a waiter whose time ran out was still
// counted by the release), so a thread may wake while another one takes the
// lock by the free path: only one of them may win.
bool Claim(tk_criticalsection_t* cs, uint64_t self) {
    int32_t free = 0;
    if (!cs->recursion.compare_exchange_strong(free, 1)) return false;
    cs->owner = self;
    return true;
}

} // namespace

int tk_criticalsection_create_timeout(tk_criticalsection_t* cs) {
    if (cs == nullptr) return TK_INVALID;
    TkEvent* ev = MakeObject<TkEvent>();
    if (ev == nullptr) return TK_FAILED;
    cs->event = ev;
    cs->timed = 1;
    return TK_OK;
}

int tk_criticalsection_destroy_timeout(tk_criticalsection_t* cs) {
    if (cs == nullptr) return TK_INVALID;
    CloseHandle(&cs->event);
    return TK_OK;
}

int tk_criticalsection_trylock(tk_criticalsection_t* cs) {
    if (cs == nullptr) return TK_INVALID;
    if (!cs->timed) return cs->plain.tryLock() ? TK_OK : TK_BUSY;
    const uint64_t self = pfbase::CurrentThreadId();
    int32_t expected = 0;
    if (cs->entries.compare_exchange_strong(expected, 1)) {
        if (Claim(cs, self)) return TK_OK;
        --cs->entries;
        return TK_BUSY;
    }
    if (cs->owner == self) {
        ++cs->entries;
        ++cs->recursion;
        return TK_OK;
    }
    return TK_BUSY;
}

int tk_criticalsection_lock_timeout(tk_criticalsection_t* cs, uint32_t ms) {
    if (cs == nullptr || !cs->timed || cs->event == nullptr) return TK_INVALID;
    const uint64_t self = pfbase::CurrentThreadId();
    if (++cs->entries == 1 && Claim(cs, self)) return TK_OK;
    if (cs->owner == self) {   // the counter keeps the extra entry
        ++cs->recursion;
        return TK_OK;
    }
    // The event is set by a release that leaves waiters behind; a wake-up
    // that finds the lock taken again waits once more.
    do {
        if (cs->event->wait(ms) != WaitResult::Signaled) {
            --cs->entries;
            return TK_EXPIRED;
        }
    } while (!Claim(cs, self));
    return TK_OK;
}

int tk_criticalsection_unlock(tk_criticalsection_t* cs) {
    if (cs == nullptr) return TK_INVALID;
    // Leaving a lock the caller does not hold is refused, in both forms.
    if (!cs->timed) return cs->plain.unlock() ? TK_OK : TK_INVALID;
    if (cs->owner != pfbase::CurrentThreadId() || cs->recursion == 0) return TK_INVALID;
    // Only the owner changes the recursion count while it is non-zero. The
    // owner is cleared before the count reaches 0, since the next owner may
    // claim the lock at once and write its own id.
    const int32_t left = cs->recursion - 1;
    if (left == 0) cs->owner = 0;
    cs->recursion = left;
    if (--cs->entries != 0 && left == 0) AsEvent(cs->event)->event.set();
    return TK_OK;
}

// ---------------------------------------------------------------- condition event

int tk_event_create(tk_event_t* ev) {
    if (ev == nullptr) return TK_INVALID;
    ev->waiters = 0;
    ev->signals = 0;
    ev->mutex = MakeObject<TkMutex>();
    if (ev->mutex == nullptr) return TK_FAILED;
    ev->event = MakeObject<TkEvent>();
    if (ev->event == nullptr) {
        CloseHandle(&ev->mutex);
        return TK_FAILED;
    }
    return TK_OK;
}

int tk_event_destroy(tk_event_t* ev) {
    if (ev == nullptr) return TK_INVALID;
    CloseHandle(&ev->mutex);
    CloseHandle(&ev->event);
    return TK_OK;
}

namespace {

// The pieces of a created event record, or nulls.
struct EventParts {
    pfbase::CriticalSection* mutex;
    pfbase::Event* event;
    explicit EventParts(tk_event_t* ev) : mutex(nullptr), event(nullptr) {
        if (ev == nullptr) return;
        TkMutex* m = AsMutex(ev->mutex);
        TkEvent* e = AsEvent(ev->event);
        if (m == nullptr || e == nullptr) return;
        mutex = &m->lock;
        event = &e->event;
    }
    bool valid() const { return mutex != nullptr; }
};

int SignalOrBroadcast(tk_event_t* ev, tk_event_hook hook, void* data, bool broadcast) {
    EventParts p(ev);
    if (!p.valid()) return TK_FAILED;
    pfbase::CriticalSection::Guard g(*p.mutex);
    if (hook) {
        const int r = hook(data);
        if (r != 0) return r;
    }
    if (!broadcast) {
        p.event->set();
        ev->signals = 1;   // not counted up: one pending signal at most
        return TK_OK;
    }
    // Every registered waiter is blocked on the event (it registered before
    // leaving the mutex), so each set releases exactly one of them.
    for (int i = 0; i < ev->waiters; ++i) {
        p.event->set();
        ++ev->signals;
    }
    return TK_OK;
}

// One wait, timed or not. The caller holds the event mutex on entry; it is
// not held on return.
int WaitLoop(tk_event_t* ev, const EventParts& p, tk_event_predicate keepWaiting,
             tk_event_phase phase, void* data, uint32_t ms, bool timed) {
    bool waited = false;
    if (ev->signals == 0 && (!keepWaiting || keepWaiting(data, 0))) {
        for (int pass = 1;; ++pass) {
            if (phase) {
                const int r = phase(data, 0);
                if (r != 0) {
                    p.mutex->unlock();
                    return r;
                }
            }
            ++ev->waiters;
            const WaitResult w = pfbase::ReleaseAndWait(*p.mutex, *p.event, ms);
            p.mutex->lock();
            --ev->waiters;   // changed under the mutex, also after a failed wait
            if (w != WaitResult::Signaled) {
                if (phase) phase(data, 1);
                p.mutex->unlock();
                return TK_FAILED;
            }
            waited = true;
            bool signalled = ev->signals != 0;
            if (timed) ev->signals = 0;   // pending signals are consumed at once
            if (phase) {
                const int r = phase(data, 1);
                if (r != 0) {
                    p.mutex->unlock();
                    return r;
                }
            }
            if (timed && phase && signalled) break;
            if (!(ev->signals == 0 && keepWaiting && keepWaiting(data, pass))) break;
        }
    }
    if (ev->signals > 0) {
        --ev->signals;
        // A signal taken without waiting leaves its set behind on the event;
        // clear it, or the next wait would wake without any signal.
        if (!waited && ev->signals == 0) p.event->reset();
    }
    if (phase) {
        const int r = phase(data, 2);
        if (r != 0) {
            p.mutex->unlock();
            return r;
        }
    }
    p.mutex->unlock();
    return TK_OK;
}

} // namespace

int tk_event_signal(tk_event_t* ev, tk_event_hook hook, void* data) {
    return SignalOrBroadcast(ev, hook, data, false);
}

int tk_event_broadcast(tk_event_t* ev, tk_event_hook hook, void* data) {
    return SignalOrBroadcast(ev, hook, data, true);
}

int tk_event_wait(tk_event_t* ev, tk_event_predicate keepWaiting, tk_event_phase phase, void* data) {
    EventParts p(ev);
    if (!p.valid()) return TK_FAILED;
    p.mutex->lock();
    return WaitLoop(ev, p, keepWaiting, phase, data, TK_INFINITE, false);
}

int tk_event_timedwait(tk_event_t* ev, tk_event_predicate keepWaiting, tk_event_phase phase,
                       void* data, uint32_t ms) {
    EventParts p(ev);
    if (!p.valid()) return TK_FAILED;
    p.mutex->lock();
    return WaitLoop(ev, p, keepWaiting, phase, data, ms, true);
}

// ---------------------------------------------------------------- semaphores and mutexes

int tk_semaphore_create(tk_handle* slot, int initial) {
    if (slot == nullptr) return TK_INVALID;
    *slot = nullptr;
    if (initial < 0) return TK_FAILED;
    *slot = MakeObject<TkSemaphore>(initial);
    return *slot ? TK_OK : TK_FAILED;
}

int tk_semaphore_destroy(tk_handle* slot) {
    if (slot == nullptr) return TK_INVALID;
    CloseHandle(slot);
    return TK_OK;
}

int tk_semaphore_post(tk_handle h) {
    auto* s = dynamic_cast<TkSemaphore*>(h);
    return s && s->sem.release() ? TK_OK : TK_FAILED;
}

int tk_semaphore_wait(tk_handle h) {
    return h && h->wait(TK_INFINITE) == WaitResult::Signaled ? TK_OK : TK_FAILED;
}

int tk_semaphore_timedwait(tk_handle h, uint32_t ms) {
    return h && h->wait(ms) == WaitResult::Signaled ? TK_OK : TK_FAILED;
}

int tk_mutex_create(tk_handle* slot) {
    if (slot == nullptr) return TK_INVALID;
    *slot = MakeObject<TkMutex>();
    return *slot ? TK_OK : TK_FAILED;
}

int tk_mutex_destroy(tk_handle* slot) {
    if (slot == nullptr) return TK_INVALID;
    CloseHandle(slot);
    return TK_OK;
}

int tk_mutex_unlock(tk_handle h) {
    if (TkMutex* m = AsMutex(h)) m->lock.unlock();
    return TK_OK;
}

void tk_report(const char* text) { std::fprintf(stderr, "%s\n", text); }

void tk_raise(const char* text) {
    tk_report(text);
    throw std::logic_error(text);
}
