#include "base/WorkerThread.h"

namespace pfbase {

bool WorkerThread::start(std::function<uint32_t()> fn, int priority) {
    if (!fn) return false;
    std::shared_ptr<Result> result = result_;
    // Reset before the thread exists, so a poll right after start already
    // reads "still active"; put back when no thread could be started (one
    // of this object still runs, or the system has none to give).
    std::lock_guard<std::mutex> lock(result->m);
    bool wasStarted = result->started;
    uint32_t oldCode = result->code;
    result->started = true;
    result->code = kStillActive;
    bool ok = thread_.start([result, fn = std::move(fn)] {
        uint32_t code = fn();
        std::lock_guard<std::mutex> g(result->m);
        result->code = code;
    });
    if (!ok) {
        result->started = wasStarted;
        result->code = oldCode;
        return false;
    }
    thread_.setPriority(priority);
    return true;
}

bool WorkerThread::exitCode(uint32_t* code) const {
    std::lock_guard<std::mutex> lock(result_->m);
    if (!result_->started || !code) return false;
    *code = result_->code;
    return true;
}

} // namespace pfbase
