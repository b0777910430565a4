/*
 * Runs a function on a thread that can be restarted, asked to stop, joined with a time limit and
 * given a Windows-style priority. Bookkeeping lives in a shared State that the running thread also
 * holds, so it outlasts a Thread object destroyed from inside its own function. State's mutex
 * guards those fields and joinMutex_ guards the std::thread handle; start takes joinMutex_ first.
 */
#include "base/Thread.h"

#include "ClockWaits.h"

#include <atomic>
#include <chrono>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <system_error>
#include <unistd.h>

namespace pfbase {

namespace {

long KernelThreadId() { return static_cast<long>(syscall(SYS_gettid)); }

// Windows levels to nice values; the levels between keep their order.
int NiceFor(int priority) {
    if (priority <= kPriorityIdle) return 19;
    if (priority <= kPriorityLowest) return 10;
    if (priority == kPriorityBelowNormal) return 5;
    if (priority == kPriorityNormal) return 0;
    if (priority == kPriorityAboveNormal) return -5;
    if (priority < kPriorityTimeCritical) return -10;
    return -20;
}

bool ApplyPriority(long systemId, int priority) {
    // Zero means the kernel id is not known yet. Passed on, it would make setpriority act on the
    // calling thread.
    if (systemId == 0) return false;
    return setpriority(PRIO_PROCESS, static_cast<id_t>(systemId), NiceFor(priority)) == 0;
}

} // namespace

namespace {
std::atomic<uint64_t> g_nextId{1};
thread_local uint64_t t_id = 0;
} // namespace

uint64_t CurrentThreadId() {
    // Numbering starts at 1, leaving 0 to mean none given yet. Threads begun by Thread::start
    // receive their number there instead.
    if (t_id == 0) t_id = g_nextId.fetch_add(1);
    return t_id;
}

void Sleep(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

Thread::~Thread() {
    {
        std::lock_guard<std::mutex> g(joinMutex_);
        if (thread_.joinable() && thread_.get_id() == std::this_thread::get_id()) {
            // A thread cannot join itself, and destroying a joinable std::thread ends the program.
            thread_.detach();
            return;
        }
    }
    requestStop();
    join(kInfinite);
}

bool Thread::start(std::function<void()> fn) {
    std::lock_guard<std::mutex> jg(joinMutex_);
    std::shared_ptr<State> s = state_;
    {
        std::lock_guard<std::mutex> g(s->m);
        // running is set under the lock before the thread exists, so of two competing starts only
        // one goes on.
        if (s->running) return false;
        s->running = true;
        s->stop = false;
        // Chosen here so that id() is known as soon as start returns.
        s->id = g_nextId.fetch_add(1);
        s->systemId = 0;
    }
    // The previous thread has ended; collect it before reusing the slot.
    if (thread_.joinable()) thread_.join();
    try {
        thread_ = std::thread([s, fn = std::move(fn)] {
            int priority;
            long systemId = KernelThreadId();
            {
                std::lock_guard<std::mutex> g(s->m);
                t_id = s->id;
                // Published together with reading the priority, so a level stored before the start
                // is picked up here.
                s->systemId = systemId;
                priority = s->priority;
            }
            if (priority != kPriorityNormal) ApplyPriority(systemId, priority);
            if (fn) fn();
            std::lock_guard<std::mutex> g(s->m);
            s->running = false;
            s->ended.notify_all();
        });
    } catch (const std::system_error&) {
        std::lock_guard<std::mutex> g(s->m);
        // Without this, a failed start would leave join waiting for a thread that never ran.
        s->running = false;
        return false;
    }
    return true;
}

// Only raises a flag; the function has to poll stopRequested and return by itself.
void Thread::requestStop() {
    std::lock_guard<std::mutex> g(state_->m);
    state_->stop = true;
}

bool Thread::stopRequested() const {
    std::lock_guard<std::mutex> g(state_->m);
    return state_->stop;
}

bool Thread::join(uint32_t timeoutMs) {
    State& s = *state_;
    {
        std::unique_lock<std::mutex> g(s.m);
        // A thread cannot wait for its own end.
        if (s.running && s.id == CurrentThreadId()) return false;
        // The time limit applies to this wait. The real join below then has only the thread's last
        // few steps to wait for.
        if (!detail::WaitWithLimit(g, s.ended, timeoutMs, [&s] { return !s.running; })) return false;
    }
    std::lock_guard<std::mutex> jg(joinMutex_);
    // With several callers, the first collects the thread and the others find nothing left to
    // join.
    if (thread_.joinable()) thread_.join();
    return true;
}

bool Thread::isRunning() const {
    std::lock_guard<std::mutex> g(state_->m);
    return state_->running;
}

uint64_t Thread::id() const {
    std::lock_guard<std::mutex> g(state_->m);
    return state_->id;
}

bool Thread::setPriority(int priority) {
    // Applied under the lock: a thread that still counts as running has not
    // ended, so its kernel id cannot belong to another thread yet.
    std::lock_guard<std::mutex> g(state_->m);
    // Kept even when no thread is running, so the next start uses it; the result is false in that
    // case.
    state_->priority = priority;
    return state_->running && ApplyPriority(state_->systemId, priority);
}

int Thread::priority() const {
    std::lock_guard<std::mutex> g(state_->m);
    return state_->priority;
}

} // namespace pfbase
