// The white balance a client asks for over a rectangle while an acquisition
// runs: kept until the next preview frame (event 14, on the control core's
// thread), measured there and applied.
#include "Cam1394Basic.h"

#include "RoiColorMeans.h"

namespace ucx {

void Cam1394Basic::SetPendingWhiteBalanceRect(const int32_t* rect) {
    if (!rect) return;
    {
        TKCriticalSectionAutoBlock hold(&wbRectLock_);
        for (int i = 0; i < 4; ++i) wbPendingRect_[i] = rect[i];
        ++wbRectGeneration_;
        wbPending_ = true;
    }
}

// Runs after the frame's other preview steps (gamma among them, whose
// processing the measured colour then carries), unless an abort has begun.
void Cam1394Basic::ApplyPendingWhiteBalance(const DvcImage& image) {
    if (aborting_ || !wbPending_.load()) return;
    int32_t rect[4];
    uint32_t generation;
    {
        TKCriticalSectionAutoBlock hold(&wbRectLock_);
        for (int i = 0; i < 4; ++i) rect[i] = wbPendingRect_[i];
        generation = wbRectGeneration_;
    }
    // A frame that is not in the image list cannot be measured; the request
    // is used up all the same, as by a rectangle outside the image.
    int32_t r = UCX_ERR_PARAMETER;
    double red = 0, green = 0, blue = 0;
    const int index = buffers_.FindDelivered(image);
    if (index >= 0) {
        UcxImage& target = buffers_.at(index).image;
        CompleteImage(target, image);
        r = RoiColorMeans(rect[0], rect[1], rect[2], rect[3], &target, &red, &green, &blue);
    }
    {
        // A rectangle given meanwhile stays pending for the next frame.
        TKCriticalSectionAutoBlock hold(&wbRectLock_);
        if (wbRectGeneration_ == generation) wbPending_ = false;
    }
    if (r == UCX_OK) SetImageWhiteBalance(red, green, blue);
}

namespace {
// The camera whose image worker runs on this thread, if any.
thread_local const Cam1394Basic* t_imageWorkerOf = nullptr;
} // namespace

void Cam1394Basic::MarkImageWorker() const { t_imageWorkerOf = this; }

// The fence is a message the handler passes over; the worker answers it
// after everything queued before it.
void Cam1394Basic::AwaitDeliveries() {
    constexpr int32_t kMsgFence = 0;
    if (!workerRunning_ || t_imageWorkerOf == this) return;
    imageWorker_.Send(kMsgFence);
}

} // namespace ucx
