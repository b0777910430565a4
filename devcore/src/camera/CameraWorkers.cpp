/*
 * Runs the status and frame workers and passes their queued messages to the owner's handlers. A
 * static thunk drops the toolkit's own messages, then the member behind it records the thread id
 * and hands the rest on unless the part is halted. Wake calls merge through a pending flag, so
 * repeated wakes do not fill a queue.
 */
#include "camera/CameraWorkers.h"

#include "base/DebugOutput.h"
#include "tk/tk_thread.h"

#include <utility>

namespace devcore {

CCameraWorkers::CCameraWorkers(Handler status, Handler frame) : status_(std::move(status)), frame_(std::move(frame)) {}

int CCameraWorkers::StatusThunk(int value, void* context) {
    auto* self = static_cast<CCameraWorkers*>(context);
    if (self && value != TK_MESSAGE_WAKE && value != TK_MESSAGE_STOP) self->OnStatus(value);
    return 0;
}

int CCameraWorkers::FrameThunk(int value, void* context) {
    auto* self = static_cast<CCameraWorkers*>(context);
    if (self && value != TK_MESSAGE_WAKE && value != TK_MESSAGE_STOP) self->OnFrame(value);
    return 0;
}

void CCameraWorkers::Start() {
    // Cleared before the threads start, or their first messages would be dropped.
    halted_ = false;
    statusWorker_.Start(&CCameraWorkers::StatusThunk, this);
    frameWorker_.Start(&CCameraWorkers::FrameThunk, this);
    int current = 0, maximum = 0;
    // A current priority of 10 with a maximum of 20 becomes 15. If either query fails, the
    // priority stays as it is.
    if (statusWorker_.GetPriority(&current) == 0 && tk_thread_priority_max(2, &maximum) == 0)
        statusWorker_.SetPriority(current + (maximum - current) / 2);
    started_ = true;
}

void CCameraWorkers::Stop() {
    if (!started_) return;
    started_ = false;
    // Set before the queues are stopped, so messages still waiting are discarded instead of
    // reaching the handlers.
    halted_ = true;
    if (statusWorker_.Stop() != 0) pfbase::DebugPrintf("CCamera::Detach: the status worker did not stop\n");
    if (frameWorker_.Stop() != 0) pfbase::DebugPrintf("CCamera::Detach: the frame worker did not stop\n");
}

bool CCameraWorkers::running() const {
    return statusWorker_.Status() == TK_THREAD_RUNNING && frameWorker_.Status() == TK_THREAD_RUNNING;
}

int32_t CCameraWorkers::PostStatus(int message) {
    if (!started_) return 2;
    return statusWorker_.Put(message) == 0 ? 0 : 2;
}

int32_t CCameraWorkers::PostFrame(int message) {
    if (!started_) return 2;
    return frameWorker_.Put(message) == 0 ? 0 : 2;
}

void CCameraWorkers::WakeStatus() {
    // A failed post takes the flag back; left set, it would suppress later wakes.
    if (!statusPostPending_.exchange(true) && PostStatus(kStatusDrain) != 0) statusPostPending_ = false;
}

void CCameraWorkers::WakeFrames() {
    if (!framePostPending_.exchange(true) && PostFrame(kFrameProcess) != 0) framePostPending_ = false;
}

void CCameraWorkers::OnStatus(int message) {
    statusThread_ = std::this_thread::get_id();
    // Lowered before the handler runs, so a wake during the handler posts again and its work is
    // not missed.
    statusPostPending_ = false;
    if (halted_) return;
    status_(message);
}

void CCameraWorkers::OnFrame(int message) {
    frameThread_ = std::this_thread::get_id();
    if (message == kFrameProcess) framePostPending_ = false;
    if (halted_) return;
    frame_(message);
}

void CCameraWorkers::WaitIdle() {
    for (;;) {
        // A worker leaves itself out, since waiting for its own flag would never end. Both flags
        // are read again after each wait because the other may have risen meanwhile.
        const bool frame = frameBusy_.busy() && !OnFrameWorker();
        const bool status = statusBusy_.busy() && !OnStatusWorker();
        if (!frame && !status) break;
        if (frame) frameBusy_.WaitLowered();
        else statusBusy_.WaitLowered();
    }
}

} // namespace devcore
