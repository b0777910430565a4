#pragma once
// The camera object's two worker threads: the status worker, which hands
// the report queue to the client, and the frame worker, which processes
// frames and ends acquisitions. Each has its message queue, its busy flag
// (what a stop waits for) and the thread id it runs on; the part posts to
// them and hands every message up to the handler the owner wired.
//
// Threads: Start and Stop come from the client thread. Posts come from any
// thread; the Wake calls post only when no post of their own still waits
// there, so a worker held in a client callback never makes the transport's
// thread wait on a full queue. A handler runs on its worker. The queues are
// the part's last members: a worker that did not stop is still waited for
// before anything it calls goes away.
#include "camera/WorkerBusy.h"
#include "tk/TKThreadedMessageQueue.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

namespace devcore {

// Status worker messages.
enum StatusMessage : int {
    kStatusDrain = 0,
    kStatusData = 1,
    kStatusEnd = 2,
    kStatusDataEnd = 3,
    kStatusDrainAgain = 5,
};

// Frame worker messages.
enum FrameMessage : int {
    kFrameProcess = 0,
    kFrameData = 1,
    kFrameEnd = 2,
    kFrameDataEnd = 3,
};

class CCameraWorkers {
public:
    // Runs on the worker for every message but the toolkit's own.
    using Handler = std::function<void(int message)>;

    CCameraWorkers(Handler status, Handler frame);
    CCameraWorkers(const CCameraWorkers&) = delete;
    CCameraWorkers& operator=(const CCameraWorkers&) = delete;

    // Starts both workers, the status worker halfway to the highest
    // priority: its reports go ahead of frame work.
    void Start();
    // Cooperative stop; a worker that stays is only reported.
    void Stop();
    // Between Start and Stop.
    bool started() const { return started_; }
    bool running() const;

    // 2 while not started.
    int32_t PostStatus(int message);
    int32_t PostFrame(int message);
    // Post a drain (a frame) unless a post of their own still waits.
    void WakeStatus();
    void WakeFrames();

    // A halted part hands no message up (Resume before a start).
    void Halt() { halted_ = true; }
    void Resume() { halted_ = false; }
    bool halted() const { return halted_; }

    CWorkerBusy& statusBusy() { return statusBusy_; }
    CWorkerBusy& frameBusy() { return frameBusy_; }
    bool OnStatusWorker() const { return statusThread_.load() == std::this_thread::get_id(); }
    bool OnFrameWorker() const { return frameThread_.load() == std::this_thread::get_id(); }
    bool OnWorker() const { return OnFrameWorker() || OnStatusWorker(); }
    // Returns once neither worker is busy, not waiting for the one it runs
    // on (a report callback that stops runs there).
    void WaitIdle();

private:
    static int StatusThunk(int value, void* context);
    static int FrameThunk(int value, void* context);
    void OnStatus(int message);
    void OnFrame(int message);

    Handler status_;
    Handler frame_;
    std::atomic<bool> started_{false};
    std::atomic<bool> halted_{false};
    CWorkerBusy statusBusy_;
    CWorkerBusy frameBusy_;
    std::atomic<bool> statusPostPending_{false};
    std::atomic<bool> framePostPending_{false};
    std::atomic<std::thread::id> statusThread_{};
    std::atomic<std::thread::id> frameThread_{};
    // Last: destroyed first, so no worker outlives what it calls.
    TKThreadedMessageQueue statusWorker_;
    TKThreadedMessageQueue frameWorker_;
};

} // namespace devcore
