// The preview processing of the 1394 camera object: what runs on the
// control core's thread for every processed frame before it is delivered
// (event 14), among it the white balance a client asked for over a
// rectangle while the acquisition runs.
#include "Cam1394Basic.h"

#include "RoiColorMeans.h"

#include <chrono>
#include <thread>

namespace ucx {

void Cam1394Basic::SetPendingWhiteBalanceRect(const int32_t* rect) {
    if (!rect) return;
    {
        std::lock_guard<std::mutex> hold(wbLock_);
        for (int i = 0; i < 4; ++i) wbRect_[i] = rect[i];
    }
    wbPending_ = true;
}

void Cam1394Basic::PreviewFrame(const DvcImage& image) {
    lastExposureTicks_ = uint32_t(image.exposureTicks);
    // Focus measure, gamma and the exposure control evaluate the frame here
    // once their feature objects exist; each step is skipped once an abort
    // has begun.
    if (!aborting_) ApplyPendingWhiteBalance(image);
    if (previewDelayMs_) std::this_thread::sleep_for(std::chrono::milliseconds(previewDelayMs_));
}

void Cam1394Basic::ApplyPendingWhiteBalance(const DvcImage& image) {
    if (!wbPending_.load()) return;
    int32_t rect[4];
    {
        std::lock_guard<std::mutex> hold(wbLock_);
        for (int i = 0; i < 4; ++i) rect[i] = wbRect_[i];
    }
    // A frame that is not in the image list cannot be measured; the request
    // is used up all the same, as by a rectangle outside the image.
    const int index = buffers_.FindDelivered(image);
    if (index < 0) {
        wbPending_ = false;
        return;
    }
    UcxImage& target = buffers_.at(index).image;
    CompleteImage(target, image);
    double red = 0, green = 0, blue = 0;
    const int32_t r = RoiColorMeans(rect[0], rect[1], rect[2], rect[3], &target, &red, &green, &blue);
    wbPending_ = false;
    if (r == UCX_OK) SetImageWhiteBalance(red, green, blue);
}

} // namespace ucx
