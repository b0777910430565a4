#pragma once
// Lower layer of TKThread: a thread record over the base layer's thread.
// Threads are never killed: a join that runs out of time, or a stop hook that
// fails, is returned as the error and the thread goes on until it ends.
#include <cstdint>

struct tk_thread_handle;   // the platform thread and its exit code

typedef uint32_t (*tk_thread_function)(void* arg);

struct tk_thread_t {
    tk_thread_function start = nullptr;
    void* arg = nullptr;
    tk_thread_handle* handle = nullptr;
    uint64_t id = 0;   // pfbase::CurrentThreadId() of the thread; 0 when none
};

// Calls the start function with its argument; its result is the thread's
// exit code.
uint32_t tk_thread_start_routine(tk_thread_function start, void* arg);

// Starts a thread running record->start(record->arg) and fills handle and
// id. A thread of the record that has ended is collected first. 22 for a null
// record or start function; 1 when the thread cannot be created (id 0).
int tk_thread_create(tk_thread_t* rec);

// 22 for a null record. A stop hook that answers non-zero: that value. The
// thread not ended within `ms`: 1 (it is not killed). With an output, the
// exit code is read into it (2 when there is none). Else 0.
int tk_thread_join(tk_thread_t* rec, uint32_t* exitCode, int (*stopHook)(void*), void* hookArg,
                   uint32_t ms);

// Releases the record's platform thread. A thread still running is waited
// for without limit, since it may still use what its owner is about to free;
// called from the thread itself it lets the thread end on its own.
void tk_thread_destroy(tk_thread_t* rec);

// true while the record's thread has not ended.
bool tk_thread_running(const tk_thread_t* rec);

// Priorities are best effort: 22 for a null output; 1 for a policy outside
// 0..3; else the highest value (2) and 0.
int tk_thread_priority_max(int policy, int* priority);
// 22 for a null record; 1 when no thread exists; else 0 (the value is kept
// and applied where the system allows).
int tk_thread_set_priority(tk_thread_t* rec, int priority);
// 22 for null arguments; 1 when no thread exists; else the kept value and 0.
int tk_thread_get_priority(tk_thread_t* rec, int* priority);
