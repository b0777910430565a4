// One step of the sensor-shift calibration: a scan of n x n shifted frames
// delivered one by one into the object's own images, the frames levelled to
// the first one's channel means, and the engine's displacement measurement
// against the nominal grid. The caller's thread blocks on the piezo wait
// queue while the workers run the scan.
#include "camera/Kamera.h"

#include "engine/PiezoCalibration.h"
#include "steps/StepCodes.h"

#include <devcore/DvcCalibration.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <cmath>
#include <cstring>

namespace devcore {

namespace {

// The largest grid, 6 x 6, and also the number of images the object holds.
constexpr int32_t kMaxPiezoFrames = 36;

// Counts without a grid of their own also give 2. The caller's test against n * n catches them: 10
// frames give 2, and 4 is not 10.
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
    std::array<CImageBuffer, 36>& images;
    CKamera& camera;
    // The timeout and abort paths must call StopAcquisition before they return, since this frees
    // the images the scan writes into.
    ~PiezoCleanup() {
        for (auto& i : images) i.Free();
        camera.SetPiezoProgressCallback(nullptr, 0);
    }
};

} // namespace

void CKamera::PiezoReportThunk(int32_t code, uintptr_t, uintptr_t user) {
    auto* self = reinterpret_cast<CKamera*>(user);
    if (self) self->PiezoScanReport(code);
}

// Counts the delivered frames and wakes the waiting caller on the last one, or earlier when the
// progress callback asks to stop. Other report codes are not counted.
void CKamera::PiezoScanReport(int32_t code) {
    if (code != DVC_REPORT_FRAME_COMPLETE && code != DVC_REPORT_IMAGE_DELIVERED) return;
    // A caller that asked to stop hears nothing more of this scan: frames
    // already in the status list still arrive after its answer.
    if (piezoAbort_) return;
    const int32_t received = ++piezoReceived_;
    if (received >= piezoExpected_) {
        piezoWait_.Put(0);
        return;
    }
    // Announces the frame now due: of 9, the first arrival reports 2. The last arrival makes no
    // such call, because it has already returned above.
    if (piezoProgress_ && piezoProgress_(0, received + 1, piezoExpected_, piezoUser_) != 0) {
        // Set before the message is put, so that the woken caller sees the abort.
        piezoAbort_ = true;
        piezoWait_.Put(0);
    }
}

// Prepares a reduced step list, runs the scan, waits, then measures. The result's direction is
// written early, but its deviations, positions and means only on success.
int32_t CKamera::PiezoCalibrationStep(const DvcScanParams& scanIn, const DvcProcessParams& processIn, void* result,
                                      DvcPiezoPhaseCallback progress, uintptr_t user) {
    if (!result) return DVC_BAD_ARGUMENT;
    auto& out = *static_cast<DvcPiezoStepResult*>(result);
    CPiezoStepData step;
    step.Reset();
    SetPiezoProgressCallback(progress, user);
    PiezoCleanup cleanup{piezoImages_, *this};
    engine_.SetBinning(0, 1, 1, 1, 1);

    DvcProcessParams process = processIn;
    // With output binning the region is cut to even values, 101 becoming 100.
    if (process.outputBinning > 1) {
        process.regionLeft &= ~1;
        process.regionTop &= ~1;
        process.regionWidth &= ~1;
        process.regionHeight &= ~1;
    }
    // The caller's own list is searched, since the copy is overwritten below. The last defect step
    // found wins.
    int32_t defects = 0;
    bool rawStep = false;
    for (int i = 0; i < kMaxSteps && processIn.steps[i] != 0; ++i) {
        const int32_t s = processIn.steps[i];
        if (s == kStepDefects504 || s == kStepDefects509) defects = s;
        if (s == kStepRawFactors || s == kStepRawFactorsTwoField) rawStep = true;
    }
    std::fill(std::begin(process.steps), std::end(process.steps), 0);
    process.steps[0] = kStepRawFactors;
    // Without a defect step this is 0, which ends the list after the raw factors.
    process.steps[1] = defects;
    // The caller's factors count only if the caller asked for a raw factor step; otherwise they
    // are made neutral.
    if (!rawStep)
        for (double& f : process.rawFactors) f = 1.0;

    out.direction = scanIn.scanOrder;
    DvcScanParams scan = scanIn;
    // The frames must arrive separately, because each one is measured against its own grid
    // position.
    scan.assemble = 0;

    DvcImageInfo info{};
    int32_t r = GetCameraImageInfoScan(scan, process, info);
    if (r != 0) return r;
    const int32_t frames = info.framesPerImage;
    const int32_t n = GridOf(frames);
    // Only a scan that fills its grid can be measured, and the object holds
    // 36 images.
    if (frames < 1 || frames > kMaxPiezoFrames || frames != n * n) return DVC_BAD_ARGUMENT;
    if (step.Allocate(n, n) != 0) return DVC_FAILURE;
    const bool crossed = sensor_.traits().twoHalf;
    step.swapPlanes = crossed;
    step.lowLimit = step.highLimit = crossed ? 4095 : 255;

    piezoExpected_ = frames;
    DvcImage* images[kMaxPiezoFrames] = {};
    for (int32_t i = 0; i < frames; ++i) {
        // Returning on a failure here is enough, as the cleanup frees the images already created.
        if (piezoImages_[size_t(i)].Create(info.width, info.height, info.bitDepth) != kBufferOk)
            return DVC_BAD_ARGUMENT;
        images[i] = &piezoImages_[size_t(i)].image;
    }
    piezoReceived_ = 0;
    piezoAbort_ = false;
    int stale = 0;
    // Empties messages left by an earlier step, which would otherwise end the wait below before
    // this scan has delivered.
    while (piezoWait_.Get(&stale, 0) == 0) {
    }
    // StartScan gets the two position arrays with room for n * n entries; they are copied to the
    // result at the end.
    r = StartScan(scan, process, images, frames, &CKamera::PiezoReportThunk, reinterpret_cast<uintptr_t>(this),
                  step.ints[0].data(), step.ints[1].data(), n * n);
    if (r != 0) return r;

    piezoWaiting_ = 1;
    // Adds a hundredth of the exposure ticks per frame to the base wait: 5000 ticks and 9 frames
    // add 450 ms. Negative ticks count as 0, and the 64-bit sum is capped to the queue's 32-bit
    // timeout.
    const uint64_t perFrame = uint64_t(std::max(scan.exposureTicks, 0)) / 100;
    const uint64_t limit = uint64_t(calibrationWaitMs_) + uint64_t(frames) * perFrame;
    int message = 0;
    if (piezoWait_.Get(&message, uint32_t(std::min<uint64_t>(limit, UINT32_MAX))) != 0) {
        int32_t waiting = 1;
        // If the flag is still 1, the timeout stands and the scan is stopped. If it was already
        // cleared elsewhere, the message is waited for without a limit.
        if (piezoWaiting_.compare_exchange_strong(waiting, 0)) {
            StopAcquisition();
            return DVC_DATA_TRANSFER_FAILED;
        }
        piezoWait_.Get(&message);
    }
    piezoWaiting_ = 0;
    if (piezoAbort_) {
        StopAcquisition();
        return DVC_SCAN_STEP_ABORTED;
    }

    const DvcImage& first = piezoImages_[0].image;
    CChannelLevelLut levels;
    if (levels.Init(first.width, first.height, first.bitDepth) != 0) return DVC_FAILURE;
    for (int32_t i = 0; i < frames; ++i) levels.Apply(piezoImages_[size_t(i)].image.data);
    levels.Free();

    // The nominal grid spans 2 in each direction, so n = 4 gives steps of 0.5. The scan order sets
    // the signs, and a phase outside 1 to 4 halves the steps to 0.25.
    double stepX = 2.0 / n, stepY = 2.0 / n;
    const int32_t d = scanIn.scanOrder;
    if (d == 2 || d == 3 || d == 6 || d == 7) stepX = -stepX;
    if (d == 2 || d == 4 || d == 6 || d == 8) stepY = -stepY;
    if (currentPhase_ < 1 || currentPhase_ > 4) {
        stepX /= 2;
        stepY /= 2;
    }
    // Orders 5 to 8 advance Y first: for n = 3, frame 1 lies at (0, stepY) instead of (stepX, 0).
    const bool byColumns = d >= 5 && d <= 8;
    for (int32_t row = 0; row < n; ++row)
        for (int32_t col = 0; col < n; ++col) {
            const size_t k = size_t(row * n + col);
            step.doubles[0][k] = (byColumns ? row : col) * stepX;
            step.doubles[1][k] = (byColumns ? col : row) * stepY;
            // Only pointers are kept, and they are read as 16-bit samples, so the images must stay
            // allocated until the measurement has returned.
            step.frames[k] = static_cast<const uint16_t*>(piezoImages_[k].image.data);
        }
    step.phaseCode = currentPhase_;
    step.stride = first.width;
    step.firstColumn = 0;
    step.firstRow = 0;
    step.endColumn = first.width;
    step.endRow = first.height;
    step.statusReport = &CKamera::PiezoProgressThunk;
    step.statusContext = reinterpret_cast<uintptr_t>(this);
    r = devcore::PiezoCalibrationStep(engine_.Facade(), step);
    // 5 and 9 are the measurement's own codes for an abort and a failed measurement; other nonzero
    // results become a general failure.
    if (r == 5) return DVC_SCAN_STEP_ABORTED;
    if (r == 9) return DVC_SCAN_STEP_MEASURE_FAILED;
    if (r != 0) return DVC_FAILURE;

    double devX = 0, devY = 0;
    for (size_t k = 0; k < size_t(frames); ++k) {
        // Keeps the largest absolute distance from the nominal position: 0.53 measured against 0.5
        // counts as 0.03.
        devX = std::max(devX, std::fabs(step.doubles[2][k] - step.doubles[0][k]));
        devY = std::max(devY, std::fabs(step.doubles[3][k] - step.doubles[1][k]));
    }
    out.deviationX = devX;
    out.deviationY = devY;
    std::copy(step.ints[0].begin(), step.ints[0].end(), out.positionsX);
    std::copy(step.ints[1].begin(), step.ints[1].end(), out.positionsY);
    std::copy(step.channelMeans, step.channelMeans + 4, out.channelMeans);
    return DVC_SUCCESS;
}

} // namespace devcore
