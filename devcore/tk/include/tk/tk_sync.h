#pragma once
// Lower layer of the toolkit's locks, events, semaphores and mutexes: free
// functions over small plain records. Each returns an int and never throws.
#include "base/Sync.h"

#include <atomic>
#include <cstdint>

// Results of the lower layer; 11, 16 and 22 are the values of EAGAIN, EBUSY
// and EINVAL.
enum : int {
    TK_OK = 0,
    TK_FAILED = 1,       // a platform call failed or timed out
    TK_EXPIRED = 11,     // a timed acquisition expired
    TK_BUSY = 16,        // the lock is held by another thread
    TK_INVALID = 22,     // invalid argument or wrong caller
};

// A wait without limit.
constexpr uint32_t TK_INFINITE = pfbase::kInfinite;

// A platform wait object: an event, a mutex or a semaphore. Any of them can
// be waited on with tk_semaphore_wait / tk_semaphore_timedwait.
struct tk_object;
typedef tk_object* tk_handle;

// Lock body of a TKCriticalSection. A plain body is a platform critical
// section; a timed body is an entry counter with owner, recursion count and
// an auto-reset event to wait on.
struct tk_criticalsection_t {
    int timed = 0;
    pfbase::CriticalSection plain;
    std::atomic<int32_t> entries{0};      // entries and waiters; interlocked only
    std::atomic<uint64_t> owner{0};       // pfbase::CurrentThreadId() of the owner
    std::atomic<int32_t> recursion{0};
    tk_handle event = nullptr;
};

int tk_criticalsection_trylock(tk_criticalsection_t* cs);
int tk_criticalsection_lock_timeout(tk_criticalsection_t* cs, uint32_t ms);
int tk_criticalsection_unlock(tk_criticalsection_t* cs);
int tk_criticalsection_create_timeout(tk_criticalsection_t* cs);
// Closes the event of a timed body; 0 also when there is none.
int tk_criticalsection_destroy_timeout(tk_criticalsection_t* cs);

// Condition event: an auto-reset event, a mutex guarding the two counts.
struct tk_event_t {
    tk_handle event = nullptr;
    tk_handle mutex = nullptr;
    int waiters = 0;   // guarded by mutex
    int signals = 0;   // guarded by mutex
};

// Hooks run with the event's mutex held; a non-zero result aborts the
// operation with that value.
typedef int (*tk_event_hook)(void* data);
typedef int (*tk_event_predicate)(void* data, int pass);   // non-zero: wait (again)
typedef int (*tk_event_phase)(void* data, int phase);      // 0 before, 1 after a wake-up, 2 done

int tk_event_create(tk_event_t* ev);
int tk_event_destroy(tk_event_t* ev);
int tk_event_signal(tk_event_t* ev, tk_event_hook hook, void* data);
int tk_event_broadcast(tk_event_t* ev, tk_event_hook hook, void* data);
int tk_event_wait(tk_event_t* ev, tk_event_predicate keepWaiting, tk_event_phase phase, void* data);
int tk_event_timedwait(tk_event_t* ev, tk_event_predicate keepWaiting, tk_event_phase phase,
                       void* data, uint32_t ms);

// Semaphores with the maximum count 0x7FFFFFFF.
int tk_semaphore_create(tk_handle* slot, int initial);
int tk_semaphore_destroy(tk_handle* slot);
int tk_semaphore_post(tk_handle h);
// Waits on any wait object (a mutex is taken by it); 0 or 1.
int tk_semaphore_wait(tk_handle h);
int tk_semaphore_timedwait(tk_handle h, uint32_t ms);

// Unnamed mutexes, initially free; taken with tk_semaphore_wait.
int tk_mutex_create(tk_handle* slot);
int tk_mutex_destroy(tk_handle* slot);
int tk_mutex_unlock(tk_handle h);

// A toolkit constructor whose lower-layer creation failed: writes `text` to
// standard error and throws std::logic_error carrying the same text.
[[noreturn]] void tk_raise(const char* text);
// The same report where throwing is not possible (a destructor).
void tk_report(const char* text);
