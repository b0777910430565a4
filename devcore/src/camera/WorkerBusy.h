#pragma once
// A worker's busy flag that another thread can wait on: the worker raises
// it around one piece of work; a thread that stops the worker waits until
// it is down, on the toolkit's event rather than by polling, so the wait
// ends when the worker does and depends on no clock.
//
// Threads: the worker raises and lowers it; any other thread reads it or
// waits (never the worker itself, which would wait for ever). The flag is
// tested under the event's mutex before each wait and every lowering
// broadcasts under it, so no lowering is missed.
#include "tk/TKEvent.h"

#include <atomic>

namespace devcore {

class CWorkerBusy : private TKEvent {
public:
    // Raised for its lifetime.
    class Scope {
    public:
        explicit Scope(CWorkerBusy& flag) : flag_(flag) { flag_.Raise(); }
        ~Scope() { flag_.Lower(); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        CWorkerBusy& flag_;
    };

    void Raise() { busy_ = true; }
    void Lower() {
        busy_ = false;
        Broadcast();
    }
    bool busy() const { return busy_; }
    // Returns once the flag is down.
    void WaitLowered() { Wait(); }

private:
    int KeepWaiting(void*, int) override { return busy_ ? 1 : 0; }

    std::atomic<bool> busy_{false};
};

} // namespace devcore
