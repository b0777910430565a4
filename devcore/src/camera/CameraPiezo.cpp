// One step of the sensor-shift calibration: a scan of n x n shifted frames
// delivered one by one into the object's own images, the frames levelled to
// the first one's channel means, and the engine's displacement measurement
// against the nominal grid (CPiezoControl). The caller's thread blocks on
// the piezo wait queue while the workers run the scan.
#include "camera/Camera.h"

#include "engine/PiezoCalibration.h"
#include "steps/StepCodes.h"

#include <devcore/DvcCalibration.h>

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace devcore {

namespace {

int32_t GridOf(int32_t frames) {
    switch (frames) {
    case 9: return 3;
    case 16: return 4;
    case 25: return 5;
    case 36: return 6;
    default: return 2;
    }
}

// Frees the step's images and forgets the progress callback however the
// step ends.
struct PiezoCleanup {
    CPiezoControl& piezo;
    ~PiezoCleanup() { piezo.Finish(); }
};

// The step's frames go through the raw factors (ones unless the caller's
// list has them) and the caller's defect correction only.
DvcProcessParams PiezoProcess(const DvcProcessParams& caller) {
    DvcProcessParams process = caller;
    if (process.outputBinning > 1) {
        process.regionLeft &= ~1;
        process.regionTop &= ~1;
        process.regionWidth &= ~1;
        process.regionHeight &= ~1;
    }
    int32_t defects = 0;
    bool rawStep = false;
    for (int i = 0; i < kMaxSteps && caller.steps[i] != 0; ++i) {
        const int32_t s = caller.steps[i];
        if (s == kStepDefects504 || s == kStepDefects509) defects = s;
        if (s == kStepRawFactors || s == kStepRawFactorsTwoField) rawStep = true;
    }
    std::fill(std::begin(process.steps), std::end(process.steps), 0);
    process.steps[0] = kStepRawFactors;
    process.steps[1] = defects;
    if (!rawStep)
        for (double& f : process.rawFactors) f = 1.0;
    return process;
}

} // namespace

int32_t CCamera::PiezoCalibrationStep(const DvcScanParams& scanIn, const DvcProcessParams& processIn, void* result,
                                      DvcPiezoPhaseCallback progress, uintptr_t user) {
    if (!result) return DVC_BAD_ARGUMENT;
    auto& out = *static_cast<DvcPiezoStepResult*>(result);
    CPiezoStepData step;
    step.Reset();
    piezo_.SetProgressCallback(progress, user);
    PiezoCleanup cleanup{piezo_};
    engine_.SetBinning(0, 1, 1, 1, 1);

    const DvcProcessParams process = PiezoProcess(processIn);
    out.direction = scanIn.scanOrder;
    DvcScanParams scan = scanIn;
    scan.assemble = 0;

    DvcImageInfo info{};
    int32_t r = GetCameraImageInfoScan(scan, process, info);
    if (r != 0) return r;
    const int32_t frames = info.framesPerImage;
    const int32_t n = GridOf(frames);
    // Only a scan that fills its grid can be measured, and the object holds
    // 36 images.
    if (frames < 1 || frames > CPiezoControl::kMaxFrames || frames != n * n) return DVC_BAD_ARGUMENT;
    if (step.Allocate(n, n) != 0) return DVC_FAILURE;
    const bool crossed = sensor_.traits().twoHalf;
    step.swapPlanes = crossed;
    step.lowLimit = step.highLimit = crossed ? 4095 : 255;

    DvcImage* images[CPiezoControl::kMaxFrames] = {};
    if (!piezo_.CreateImages(frames, info, images)) return DVC_BAD_ARGUMENT;
    // What still stands of the last run (a grab's finished single run among
    // them) ends before the step arms its wait: ended on the scan's way in,
    // its abort would wake the armed wait as aborted, and the step would
    // ignore its own frames.
    AbortStandingRun();
    piezo_.Arm(frames);
    r = StartScan(scan, process, images, frames, &CPiezoControl::ReportThunk, reinterpret_cast<uintptr_t>(&piezo_),
                  step.ints[0].data(), step.ints[1].data(), n * n);
    if (r != 0) return r;

    const uint64_t perFrame = uint64_t(std::max(scan.exposureTicks, 0)) / 100;
    const uint64_t limit = uint64_t(calibration_.waitBaseMs()) + uint64_t(frames) * perFrame;
    if (!piezo_.Wait(uint32_t(std::min<uint64_t>(limit, UINT32_MAX)))) {
        StopAcquisition();
        return DVC_DATA_TRANSFER_FAILED;
    }
    if (piezo_.aborted()) {
        StopAcquisition();
        return DVC_SCAN_STEP_ABORTED;
    }
    step.statusReport = &CPiezoControl::MeasureProgressThunk;
    step.statusContext = reinterpret_cast<uintptr_t>(&piezo_);
    return piezo_.Measure(engine_.Facade(), step, n, scanIn.scanOrder, run_.phase, out);
}

} // namespace devcore
