#pragma once
// The frame worker's work on one frame set: it takes the set the hand-over
// names, recognises each frame (camera header, JPEG or test image), runs the
// engine's intake and first step and the rest of the list, and delivers the
// image. It works for the run the owner set up (CameraRun) over the owner's
// parts; what the owner does around a set (an online change applied before
// it, a set without image, an image out, an assembled scan's frame, the
// retrigger after a delivery, the gain of an averaged run) it asks through
// the callbacks the owner wires.
//
// Threads: Process runs on the frame worker only, and so do the callbacks.
// The state the part keeps (the last frame's header and packing, the sets
// taken, the repeated-set mark) is the frame worker's; the client thread
// resets the mark only while no run goes, under the frame lock.
#include "camera/Acquisition.h"
#include "camera/CameraSettings.h"
#include "camera/CameraWorkers.h"
#include "camera/FrameHandOver.h"
#include "camera/FrameTransfer.h"
#include "camera/OutputImageList.h"
#include "camera/ScanRun.h"
#include "engine/ProcessingEngine.h"
#include "image/ImageBuffer.h"
#include "tk/TKCriticalSection.h"

#include <atomic>
#include <cstdint>
#include <functional>

namespace devcore {

class CFrameWorker {
public:
    // What the part works with, all the owner's.
    struct Inputs {
        const CameraRun& run;
        const SensorGeometry& sensor;
        const std::atomic<bool>& online;
        const int32_t& phaseCount;     // written under the frame lock
        CCameraSettings& settings;
        CProcessingEngine& engine;
        const CFrameTransfer& transfer;
        CFrameHandOver& handOver;
        TKCriticalSection& frameLock;
        COutputImageList& outputs;
        CScanRun& scanRun;
        CPlaneImageBuffer& dibIntermediate;
        CCameraWorkers& workers;
    };
    // What the part tells the owner, each on the frame worker.
    struct Announce {
        std::function<void()> setStarts;                // before a set: a pending online change
        std::function<void(int32_t code)> noImage;      // the set holds no image (9 or 10)
        // An image out: processed (with image ready when `report`) or as
        // the camera sent it.
        std::function<void(DvcImage& delivery, bool report, bool processed)> imageOut;
        std::function<void()> delivered;                // after the delivery
        std::function<void(DvcImage& target)> scanFrame;  // an assembled scan's frame after its steps
        std::function<double()> gainFactor;             // the analogue gain an averaged run divides by
    };

    CFrameWorker(const Inputs& in, Announce announce);
    CFrameWorker(const CFrameWorker&) = delete;
    CFrameWorker& operator=(const CFrameWorker&) = delete;

    // The set the hand-over names, through to its delivery.
    void Process();
    const FrameInfo& lastFrameInfo() const { return info_; }
    // The sample packing of the last frame.
    int32_t packing() const { return packing_; }
    // Frame sets taken since the part was made.
    uint32_t setsProcessed() const { return setsProcessed_; }
    // Before a run: no set seen, the next image reported (frame lock held).
    void Reset() { firstFrameIndex_ = -1; }
    void MarkNextDelivery() { deliveryMark_ = true; }

private:
    struct FrameTargets {
        Rect window;                 // the output window, as a test image may change it
        DvcImage* delivery = nullptr;
        DvcImage* target = nullptr;  // where processing writes: the delivery image or an intermediate
        int32_t conversion = 0;      // 0: none, else to 8 bits into the delivery image
        bool assembling = false;     // the frames of an assembled scan
    };
    struct FrameSet {
        int32_t frames = 1;
        void* addresses[CFrameHandOver::kSets] = {};
        uint32_t sizes[CFrameHandOver::kSets] = {};   // the bytes that came of each
        uint32_t run = 0;            // the start the frames belong to
    };
    enum class SetOutcome { kUnusable, kProcessed, kAsReceived, kIncomplete };

    // The delivery image and processing target; false once reported (10 or 9).
    bool SelectTargets(FrameTargets& t);
    // The frames the hand-over names, now the worker's; false when none.
    bool TakeFrameSet(FrameSet& set);
    // Each frame recognised and through the engine's first step.
    SetOutcome RunFrameSet(const FrameSet& set, FrameTargets& t);
    // The rest of the steps and the delivery; true when an image went out.
    bool DeliverProcessed(FrameTargets& t);
    bool DeliverAsReceived(DvcImage& delivery);
    // Readout kinds 1 to 3: the frame through the intake's substitute input
    // or smear correction, then the first step. The engine's result, 2 when
    // the intake has no input for it.
    int IntakeFrame(const uint8_t* samples, int32_t width, int32_t height, DvcImage& target);

    const CameraRun& run_;
    const SensorGeometry& sensor_;
    const std::atomic<bool>& online_;
    const int32_t& phaseCount_;
    CCameraSettings& settings_;
    CProcessingEngine& engine_;
    const CFrameTransfer& transfer_;
    CFrameHandOver& handOver_;
    TKCriticalSection& frameLock_;
    COutputImageList& outputs_;
    CScanRun& scanRun_;
    CPlaneImageBuffer& dibIntermediate_;
    CCameraWorkers& workers_;
    Announce announce_;

    FrameInfo info_{};
    int32_t packing_ = 0;
    bool deliveryMark_ = true;
    int32_t firstFrameIndex_ = -1;
    std::atomic<uint32_t> setsProcessed_{0};
    CPlaneImageBuffer testImageBuffer_;
};

} // namespace devcore
