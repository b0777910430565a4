#pragma once
// The camera object's part in one step of the sensor-shift calibration: the
// images the step's scan delivers into, the count of frames it delivered,
// the caller's progress callback, the wait the caller's thread blocks in
// until the last frame, and the measurement over the frames once they are in.
// The camera object starts and stops the scan itself.
//
// Threads: the client thread prepares a step (CreateImages, Arm), waits
// (Wait) and measures (Measure); the status worker counts the scan's frame
// reports (OnScanReport); a stop on any thread aborts (Abort). What crosses
// threads is the wait queue and the two atomic words; the received count is
// the status worker's while a step runs and the client's before.
#include "image/ImageBuffer.h"
#include "tk/TKMessageQueue.h"

#include <devcore/DvcCalibration.h>
#include <devcore/DvcRecords.h>

#include <array>
#include <atomic>
#include <cstdint>

class PavetInterpolationsInterface;

namespace devcore {

class CPiezoStepData;

class CPiezoControl {
public:
    static constexpr int32_t kMaxFrames = 36;

    void SetProgressCallback(DvcPiezoPhaseCallback cb, uintptr_t user);
    // The measurement's progress (phase 1) to the caller's callback: its
    // answer, 0 without a callback.
    int32_t MeasureProgress(int32_t a, int32_t b) const;
    // The measurement's status report: MeasureProgress of the part `context`
    // names (0 for none).
    static int32_t MeasureProgressThunk(int32_t a, int32_t b, uintptr_t context);

    // The step's images, one per frame of `info`'s size; false when memory
    // is refused. `images` receives `frames` pointers (at most kMaxFrames).
    bool CreateImages(int32_t frames, const DvcImageInfo& info, DvcImage** images);
    const DvcImage& image(int32_t i) const { return images_[size_t(i)].image; }
    // Before the step's scan starts: nothing received, no abort, no
    // wake-up left over from an earlier step.
    void Arm(int32_t frames);
    // The report callback the step's scan runs with (status worker).
    static void ReportThunk(int32_t code, uintptr_t value, uintptr_t user);
    // Blocks until the last frame is in, the caller stopped the step or a
    // stop came; false when `limitMs` passed first (the caller must stop
    // the scan then).
    bool Wait(uint32_t limitMs);
    // Whether the caller's callback or a stop ended the step.
    bool aborted() const { return abort_; }
    // A stop: the step hears nothing more and its waiter is told and woken.
    void Abort();
    // Levels the frames to the first one's channel means, lays them on the
    // nominal grid of a scan in `scanOrder` and measures their displacement
    // into `out`, with the corrected commands that would put each shot on
    // its nominal position. `step` holds the grid and the positions the
    // scan's start wrote. 0, or DVC_SCAN_STEP_ABORTED,
    // DVC_SCAN_STEP_MEASURE_FAILED, 1.
    int32_t Measure(PavetInterpolationsInterface* facade, CPiezoStepData& step, int32_t n, int32_t scanOrder,
                    int32_t phase, DvcPiezoStepResult& out);
    // Frees the images and forgets the callback, however the step ended.
    void Finish();

    TKMessageQueue& waitQueue() { return wait_; }
    int32_t waiting() const { return waiting_; }
    void SetWaiting(int32_t v) { waiting_ = v; }

private:
    void OnScanReport(int32_t code);

    DvcPiezoPhaseCallback progress_ = nullptr;
    uintptr_t progressUser_ = 0;
    std::array<CImageBuffer, kMaxFrames> images_;
    int32_t expected_ = 0;
    int32_t received_ = 0;
    TKMessageQueue wait_;
    std::atomic<int32_t> waiting_{0};   // 0 none, 1 a caller waits, 2 aborted while waiting
    std::atomic<bool> abort_{false};
};

} // namespace devcore
