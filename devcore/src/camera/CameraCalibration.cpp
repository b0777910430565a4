// Calibration runs of the camera object: the raw frames of the black and
// white shading references (CReferenceCalibration builds and checks the
// blocks). Each frame is an ordinary single acquisition with the object's
// own report callback, the caller's thread blocked until it arrived.
#include "camera/Camera.h"

#include "image/ImageRecord.h"

#include <cstdint>

namespace devcore {

namespace {

bool AllNonZero(const int32_t* v) { return v && v[0] != 0 && v[1] != 0 && v[2] != 0; }

// The report callback of a calibration's own acquisition.
void InternalReport(int32_t code, uintptr_t, uintptr_t calibration) {
    if (auto* c = reinterpret_cast<CReferenceCalibration*>(calibration)) c->OnInternalReport(code);
}

} // namespace

int32_t CCamera::AcquireRawFrame(const DvcShadingParams& shading, const int32_t* linearity, void* destination,
                                 int32_t& exposureTicks) {
    if (!destination) return DVC_BAD_ARGUMENT;
    const ReferenceFrameSize g = ReferenceFrame(sensor_);
    const int32_t width = g.width, height = g.height;
    if (width <= 0 || height <= 0) return DVC_BAD_ARGUMENT;
    const bool linear = AllNonZero(linearity);
    if (linear) StoreLinearity(linearity);
    DvcAcquisParams acq{};
    DvcProcessParams process{};
    ReferenceFrameRecords(sensor_, dualReadout_, shading, linear, acq, process);

    DvcImage image{};
    SetSinglePlaneImage(destination, width, height, sensor_.bitDepth, image);
    image.bayerPhase = run_.phase;
    DvcImage* images[] = {&image};

    // What still stands of the last run (a live run among them) ends before
    // the frame's wait is armed, and without telling the reference: stopped
    // on the way into the frame's own start, its stop would end this
    // reference as aborted.
    HaltStandingRun();
    const bool abortedBefore = calibration_.PrepareFrameWait();
    int32_t r = StartAcquisition(acq, process, images, 1, &InternalReport,
                                 reinterpret_cast<uintptr_t>(&calibration_), false);
    if (r != 0) return r;
    // `image` lives on this call's stack: a run that ends without a delivery
    // is halted here, so that no frame worker still writes into it when an
    // abort's reports woke this wait before the abort had stopped the run.
    switch (calibration_.AwaitFrame(abortedBefore, acq.exposureTicks)) {
    case CReferenceCalibration::FrameWait::kAbortedAtStart:
        EndUndeliveredRun();
        return DVC_SHADING_ABORTED;
    case CReferenceCalibration::FrameWait::kTimedOut:
        // Nothing came: the transport must not write into the caller's
        // buffer after this call returned.
        StopAcquisition();
        calibration_.ClearPending();
        return DVC_DATA_TRANSFER_FAILED;
    case CReferenceCalibration::FrameWait::kWoken: break;
    }
    exposureTicks = image.exposureTicks;
    r = calibration_.FinishFrame(lastReportCode_);
    if (r != 0) EndUndeliveredRun();
    if (dualReadout_ && r == 0) MoveDualReadoutWords(destination, width, height, sensor_.bitDepth);
    return r;
}

} // namespace devcore
