#pragma once
// Threads over std::thread. A thread is never killed from outside: stopping is
// a request the thread's own function checks, and a join that runs out of time
// only reports it.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace pfbase {

// A small non-zero number per thread of the process, stable for its lifetime.
uint64_t CurrentThreadId();

// Suspends the calling thread for at least `ms` milliseconds (real time).
void Sleep(uint32_t ms);

// Windows-era priority levels; applied best effort (see Thread::setPriority).
enum ThreadPriority : int {
    kPriorityIdle = -15,
    kPriorityLowest = -2,
    kPriorityBelowNormal = -1,
    kPriorityNormal = 0,
    kPriorityAboveNormal = 1,
    kPriorityHighest = 2,
    kPriorityTimeCritical = 15,
};

// One thread of work. start, join and requestStop may be called from any
// thread but the worker itself should only read stopRequested().
class Thread {
public:
    Thread() = default;
    // A thread still running is asked to stop and joined without limit: its
    // function may use this object, so it cannot be left behind.
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // false when a thread of this object is still running or not yet joined,
    // or when the platform cannot create one. Clears an earlier stop request.
    bool start(std::function<void()> fn);
    void requestStop();
    bool stopRequested() const;
    // true when the thread has ended (or none was started); false when it is
    // still running after `timeoutMs`. A later join may still succeed.
    bool join(uint32_t timeoutMs);
    bool isRunning() const;
    // Id of the running thread as CurrentThreadId() gives it there; 0 before
    // the thread has begun.
    uint64_t id() const;

    // Best effort: lowering a running thread's priority maps to its nice
    // value where the system allows it; raising usually needs privileges and
    // then has no effect. Returns true when something was applied. The
    // requested value is remembered either way.
    bool setPriority(int priority);
    int priority() const;

private:
    void body(std::function<void()> fn);

    mutable std::mutex m_;             // guards every field below
    std::condition_variable ended_;    // notified when running_ drops
    std::thread thread_;
    bool running_ = false;
    bool stop_ = false;
    uint64_t id_ = 0;
    long systemId_ = 0;                // kernel id for the priority call
    int priority_ = kPriorityNormal;
};

} // namespace pfbase
