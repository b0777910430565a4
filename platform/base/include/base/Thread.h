#pragma once
// Threads over std::thread. A thread is never killed from outside: stopping is
// a request the thread's own function checks, and a join that runs out of time
// only reports it.
#include "base/Sync.h"   // kInfinite

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace pfbase {

// A small non-zero number per thread of the process, stable for its lifetime.
uint64_t CurrentThreadId();

// Suspends the calling thread for at least `ms` milliseconds of real time.
// Pauses a test may want to take off the wall clock go through Delay().
void Sleep(uint32_t ms);

// The priority levels callers pass (their values travel in settings and
// parameters); applied best effort (see Thread::setPriority).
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
    // function may use this object, so it cannot be left behind. Destroyed
    // from its own thread (an object that deletes itself at the end of its
    // work), the thread is detached and ends on its own.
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
    // Id of the thread as CurrentThreadId() gives it there, known as soon as
    // start() has returned true; 0 before the first start.
    uint64_t id() const;

    // Best effort: lowering a running thread's priority maps to its nice
    // value where the system allows it; raising usually needs privileges and
    // then has no effect. Returns true when something was applied. The
    // requested value is remembered either way.
    bool setPriority(int priority);
    int priority() const;

private:
    // Shared with the running thread, which may outlive this object when it
    // deleted it itself.
    struct State {
        std::mutex m;                  // guards every field below
        std::condition_variable ended; // notified when running drops
        bool running = false;
        bool stop = false;
        uint64_t id = 0;
        long systemId = 0;             // kernel id for the priority call
        int priority = kPriorityNormal;
    };

    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::mutex joinMutex_;             // guards thread_
    std::thread thread_;
};

} // namespace pfbase
