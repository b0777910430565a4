#pragma once
// The class library's worker thread: a function that returns an exit code,
// which can be read while it runs ("still active") and after it ended.
// Callers poll it, so the code is final once it reads as anything else.
#include "base/Thread.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace pfbase {

// What ExitCode reports while the thread runs. A function that returns this
// value itself looks as if it were still running, as on the old platform.
constexpr uint32_t kStillActive = 259;

class WorkerThread {
public:
    WorkerThread() = default;
    // Joins a thread still running (see Thread::~Thread); the function must
    // therefore end on its own or through stopRequested().
    ~WorkerThread() = default;
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // false when a thread of this object still runs or none can be made.
    bool start(std::function<uint32_t()> fn, int priority = kPriorityNormal);
    // false when no thread was ever started; otherwise kStillActive while the
    // function runs, then its result.
    bool exitCode(uint32_t* code) const;
    bool join(uint32_t timeoutMs) { return thread_.join(timeoutMs); }
    void requestStop() { thread_.requestStop(); }
    bool stopRequested() const { return thread_.stopRequested(); }

private:
    // Shared with the running function, which may outlive this object.
    struct Result {
        std::mutex m;   // guards both fields
        bool started = false;
        uint32_t code = kStillActive;
    };
    std::shared_ptr<Result> result_ = std::make_shared<Result>();
    Thread thread_;
};

} // namespace pfbase
