/*
 * Runs a caller's start function on a pfbase::Thread and reports through integer codes, with 22
 * for a null argument. The first create makes the handle, and later creates on the same record
 * reuse it until destroy deletes it. The running thread leaves its result in two shared atomics,
 * which join reads once the thread has ended.
 */
#include "tk/tk_thread.h"

#include "base/Alloc.h"
#include "base/Thread.h"

#include <atomic>
#include <memory>
#include <new>

struct tk_thread_handle {
    pfbase::Thread thread;
    // Shared with the running thread, which may outlive the record when its
    // owner deletes itself on that thread.
    std::shared_ptr<std::atomic<uint32_t>> exitCode;
    std::shared_ptr<std::atomic<bool>> ended;
};

uint32_t tk_thread_start_routine(tk_thread_function start, void* arg) { return start(arg); }

int tk_thread_create(tk_thread_t* rec) {
    if (rec == nullptr || rec->start == nullptr) return 22;
    if (rec->handle == nullptr) {
        if (pfbase::AllocationShouldFail() ||
            (rec->handle = new (std::nothrow) tk_thread_handle) == nullptr) {
            rec->id = 0;
            return 1;
        }
    }
    tk_thread_handle* h = rec->handle;
    // The previous thread has ended its work and is only returning.
    if (h->thread.isRunning() && !h->thread.join(5000)) {
        rec->id = 0;
        return 1;
    }
    // Each run gets new atomics, so a late store by the previous thread cannot reach the result of
    // this one.
    auto exitCode = std::make_shared<std::atomic<uint32_t>>(0);
    auto ended = std::make_shared<std::atomic<bool>>(false);
    tk_thread_function start = rec->start;
    void* arg = rec->arg;
    if (!h->thread.start([start, arg, exitCode, ended] {
            // The exit code is stored before the flag, so a reader that sees ended as true also
            // sees the final code.
            exitCode->store(tk_thread_start_routine(start, arg));
            ended->store(true);
        })) {
        rec->id = 0;
        return 1;
    }
    h->exitCode = exitCode;
    h->ended = ended;
    rec->id = h->thread.id();
    return 0;
}

int tk_thread_join(tk_thread_t* rec, uint32_t* exitCode, int (*stopHook)(void*), void* hookArg,
                   uint32_t ms) {
    if (rec == nullptr) return 22;
    // A non-zero hook result is returned as it is, before any waiting, and the thread is not
    // joined.
    if (stopHook) {
        const int r = stopHook(hookArg);
        if (r != 0) return r;
    }
    tk_thread_handle* h = rec->handle;
    if (h && !h->thread.join(ms)) return 1;
    if (exitCode) {
        // Without a handle or a finished run there is no code to give, so *exitCode stays
        // unwritten.
        if (h == nullptr || !h->ended || !h->ended->load()) return 2;
        *exitCode = h->exitCode->load();
    }
    return 0;
}

void tk_thread_destroy(tk_thread_t* rec) {
    if (rec == nullptr) return;
    delete rec->handle;   // joins without limit, or detaches on its own thread
    rec->handle = nullptr;
    rec->id = 0;
}

bool tk_thread_running(const tk_thread_t* rec) {
    return rec && rec->handle && rec->handle->thread.isRunning();
}

int tk_thread_priority_max(int policy, int* priority) {
    if (priority == nullptr) return 22;
    // Policies 0 to 3 share one maximum.
    if (policy < 0 || policy > 3) return 1;
    *priority = pfbase::kPriorityHighest;
    return 0;
}

int tk_thread_set_priority(tk_thread_t* rec, int priority) {
    if (rec == nullptr) return 22;
    if (rec->handle == nullptr) return 1;
    rec->handle->thread.setPriority(priority);
    return 0;
}

int tk_thread_get_priority(tk_thread_t* rec, int* priority) {
    if (rec == nullptr || priority == nullptr) return 22;
    if (rec->handle == nullptr) return 1;
    *priority = rec->handle->thread.priority();
    return 0;
}
