#pragma once
// The black ("KCLB") and white ("ETHW") shading references of one camera:
// their blocks built from raw frames of the whole sensor, averaged over
// frames and checked against the brightness limits, and the state a
// reference run keeps (the wait for each raw frame, its abort word, the wait
// base, the black level of the last black run). The camera object takes
// each raw frame through an ordinary single acquisition, asked through the
// callback it wires when it makes the part; this class waits for it.
//
// Threads: the client thread runs a reference and blocks in the wait for
// each frame; the status worker wakes it (OnInternalReport, through the
// report callback of the frame's acquisition); a stop on any thread tells
// the waiter and wakes it (Abort). The wait queue and the two atomic words
// are what cross threads; the wait base and the black level are the
// client's.
#include "camera/ReadoutGeometry.h"
#include "tk/TKMessageQueue.h"

#include <devcore/DvcCalibration.h>
#include <devcore/DvcRecords.h>

#include <atomic>
#include <cstdint>
#include <functional>

namespace devcore {

class CSyntheticCamera;

// The bytes of a white (kind 0) or black (kind 1) reference block of the
// sensor: 0, or 2 for another kind or a size beyond 32 bits.
int32_t ReferenceBlockSize(const SensorGeometry& sensor, int32_t kind, uint32_t& size);

// What a reference reads of the sensor: the whole of it, in its alternative
// size on the two-phase sensor.
struct ReferenceFrameSize {
    int32_t width;
    int32_t height;
};
ReferenceFrameSize ReferenceFrame(const SensorGeometry& sensor);

// The records of one raw frame of a reference: a single acquisition of the
// whole sensor (the dual-readout mode where the sensor has one) through the
// raw factors, or the linearity correction when `linear`, and the caller's
// defect list.
void ReferenceFrameRecords(const SensorGeometry& sensor, bool dualReadout, const DvcShadingParams& shading,
                           bool linear, DvcAcquisParams& acq, DvcProcessParams& process);
// A dual-readout frame's 250 words of the readout's own data move from its
// fifth row to its start.
void MoveDualReadoutWords(void* frame, int32_t width, int32_t height, int32_t bits);

// One raw frame of the whole sensor into `destination`, the frame's
// exposure in `exposureTicks`: what a reference asks of the camera object.
using RawFrameRequest = std::function<int32_t(const DvcShadingParams& shading, const int32_t* linearity,
                                              void* destination, int32_t& exposureTicks)>;

class CReferenceCalibration {
public:
    // The camera a reference is taken of, as its owner keeps it: its
    // sensor, its id (written into the block), the synthetic camera standing
    // for it (or null) and where its raw frames come from.
    struct Camera {
        const SensorGeometry& sensor;
        const uint32_t& idLo;
        const uint32_t& idHi;
        CSyntheticCamera* const& synthetic;
        RawFrameRequest rawFrame;
    };

    explicit CReferenceCalibration(const Camera& camera) : camera_(camera) {}
    CReferenceCalibration(const CReferenceCalibration&) = delete;
    CReferenceCalibration& operator=(const CReferenceCalibration&) = delete;

    // Each blocks the calling thread until its frames arrived; the status
    // of the block check, or of the first raw frame that failed.
    int32_t AcquireBlackShading(const DvcShadingParams& shading, const int32_t* linearity, void* black);
    int32_t AcquireBlackShading2(const DvcShadingParams& shading, const int32_t* linearity,
                                 int32_t firstTicks, void* black);
    int32_t AcquireWhiteShading(int32_t interpolate, const DvcShadingParams& shading,
                                const int32_t* linearity, const void* black, void* white);
    int32_t AcquireBlackFrames(const DvcShadingParams& shading, const int32_t* linearity, void* black);

    // ---- the wait for one raw frame (the camera object's acquisition) ----
    // Before the frame's acquisition starts: no wake-up left from an earlier
    // frame. Whether an abort had come before.
    bool PrepareFrameWait();
    enum class FrameWait { kWoken, kAbortedAtStart, kTimedOut };
    // After the start: waits up to the wait base plus `exposureTicks` (a
    // tick counted as at most 10 microseconds). kTimedOut: nothing came and
    // no wake-up is on its way; the caller must stop the acquisition.
    FrameWait AwaitFrame(bool abortedBefore, int32_t exposureTicks);
    // The frame's result once woken: aborted, or 0 when its last report
    // says the frame was delivered, else DVC_DATA_TRANSFER_FAILED.
    int32_t FinishFrame(int32_t lastReport);
    // Ends the frame's wait after a stop.
    void ClearPending() { pending_ = 0; }
    // Status worker: a report of the frame's acquisition.
    void OnInternalReport(int32_t code);
    // A stop: a waiter is told and woken, and the run's further frames end.
    void Abort();

    void SetWaitBase(uint32_t ms) { waitMs_ = ms; }
    uint32_t waitBaseMs() const { return waitMs_; }
    int32_t lastBlackLevel() const { return blackLevel_; }
    TKMessageQueue& waitQueue() { return wait_; }
    int32_t pendingCommand() const { return pending_; }
    void SetPendingCommand(int32_t v) { pending_ = v; }
    int32_t abortWord() const { return abort_; }
    void SetAbortWord(int32_t v) { abort_ = v; }

private:
    int32_t AcquireAveraged(const DvcShadingParams& shading, const int32_t* linearity,
                            uint16_t* samples, int32_t width, int32_t height, uint32_t& exposureWord);

    Camera camera_;
    TKMessageQueue wait_;
    std::atomic<int32_t> pending_{0};   // 0 none, 1 a caller waits, 2 aborted while waiting
    std::atomic<int32_t> abort_{0};
    uint32_t waitMs_ = 10000;
    int32_t blackLevel_ = 0;            // level exceeded by 5 % in the last black run
};

} // namespace devcore
