// Calibration runs of the camera object: raw frames for black ("KCLB") and
// white ("ETHW") shading blocks, averaged over frames and checked against
// the brightness limits. Each run blocks the caller's thread on the wait
// queue while the workers run an ordinary single acquisition with the
// object's own report callback.
#include "camera/Kamera.h"

#include "steps/StepCodes.h"
#include "camera/SyntheticCamera.h"
#include "engine/ShadingCalibration.h"
#include "image/ImageRecord.h"
#include "tk/tk_time.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <cstring>

namespace devcore {

namespace {

constexpr int32_t kSensorTypeTwoPhase = 20;
constexpr int32_t kDualReadoutMode = 768;
constexpr std::size_t kDualReadoutWords = 250;
// The synthetic camera's special frames: dark for one and two exposures,
// lit for white.
constexpr int32_t kSyntheticBlack = 3;
constexpr int32_t kSyntheticBlackTwo = 4;
constexpr int32_t kSyntheticWhite = 0;

uint32_t NowSeconds() { return uint32_t(tk_time_now() >> 16); }

// Calibration runs read the whole sensor: its alternative size on the
// two-phase sensor.
struct Geometry {
    int32_t width;
    int32_t height;
};
Geometry CalibrationGeometry(const SensorGeometry& s) {
    const bool twoPhase = s.sensorType == kSensorTypeTwoPhase;
    return Geometry{twoPhase ? s.altWidth : s.width, twoPhase ? s.altHeight : s.height};
}

bool AllNonZero(const int32_t* v) { return v && v[0] != 0 && v[1] != 0 && v[2] != 0; }

} // namespace

void CKamera::InternalReportThunk(int32_t code, uintptr_t value, uintptr_t user) {
    auto* self = reinterpret_cast<CKamera*>(user);
    if (self) self->OnInternalReport(code, value);
}

int32_t CKamera::AcquireRawFrame(const DvcShadingParams& shading, const int32_t* linearity, void* destination,
                                 int32_t& exposureTicks) {
    if (!destination) return DVC_BAD_ARGUMENT;
    const bool twoPhase = sensor_.sensorType == kSensorTypeTwoPhase;
    const Geometry g = CalibrationGeometry(sensor_);
    const int32_t width = g.width, height = g.height;
    if (width <= 0 || height <= 0) return DVC_BAD_ARGUMENT;

    DvcProcessParams process{};
    process.regionWidth = width;
    process.regionHeight = height;
    process.outputBinning = 1;
    for (double& f : process.rawFactors) f = 1.0;
    for (double& f : process.furtherFactors) f = 1.0;
    const bool multiFrame = sensor_.framesPerImage >= 2 && sensor_.framesPerImage <= 4;
    int step = 0;
    if (AllNonZero(linearity)) {
        process.steps[step++] = multiFrame ? kStepLinearityTwoField : kStepLinearity;
        StoreLinearity(linearity);
    } else {
        process.steps[step++] = multiFrame ? kStepRawFactorsTwoField : kStepRawFactors;
    }
    const auto* defects = static_cast<const DefectListDescriptor*>(shading.defectList);
    if (defects && defects->words && defects->lengthBytes > 0) {
        process.steps[step++] = kStepDefects509;
        process.stepData[kDataDefects] = shading.defectList;
    }

    DvcAcquisParams acq = shading.acquisition;
    acq.runKind = DVC_RUN_SINGLE;
    acq.modeClass = 0;
    acq.modeParam[0] = 0;
    acq.modeParam[1] = 0;
    acq.modeParam[2] = 1;
    acq.modeParam[3] = 1;
    acq.windowOption = twoPhase ? 1 : 0;
    acq.modeCode = dualReadout_ ? kDualReadoutMode : 0;

    DvcImage image{};
    SetSinglePlaneImage(destination, width, height, sensor_.bitDepth, image);
    image.bayerPhase = currentPhase_;
    DvcImage* images[] = {&image};

    // A wake-up left over from an earlier run must not end this wait.
    int stale = 0;
    while (wait_.Get(&stale, 0) == 0) {
    }
    const bool abortedBefore = calibrationAbort_ != 0;
    int32_t r = StartAcquisition(acq, process, images, 1, &CKamera::InternalReportThunk,
                                 reinterpret_cast<uintptr_t>(this), false);
    if (r != 0) return r;

    pendingCommand_ = 1;
    // An abort while the acquisition started found no waiter to wake: it
    // left only the calibration abort word.
    int32_t waiting = 1;
    if (!abortedBefore && calibrationAbort_ != 0 && pendingCommand_.compare_exchange_strong(waiting, 0))
        return DVC_SHADING_ABORTED;
    const uint64_t limit = uint64_t(calibrationWaitMs_) + uint64_t(std::max(acq.exposureTicks, 0)) / 100;
    int message = 0;
    if (wait_.Get(&message, uint32_t(std::min<uint64_t>(limit, UINT32_MAX))) != 0) {
        waiting = 1;
        if (pendingCommand_.compare_exchange_strong(waiting, 0)) {
            // Nothing came: the transport must not write into the caller's
            // buffer after this call returned.
            StopAcquisition();
            pendingCommand_ = 0;
            return DVC_DATA_TRANSFER_FAILED;
        }
        // A wake-up was on its way as the time ran out.
        wait_.Get(&message);
    }
    exposureTicks = image.exposureTicks;
    const int32_t last = lastReportCode_;
    const bool delivered = last == DVC_REPORT_FRAME_COMPLETE || last == DVC_REPORT_IMAGE_DELIVERED;
    r = pendingCommand_ == 2 ? DVC_SHADING_ABORTED : delivered ? 0 : DVC_DATA_TRANSFER_FAILED;
    pendingCommand_ = 0;

    if (dualReadout_ && r == 0) {
        const std::size_t bytes = std::size_t((sensor_.bitDepth + 7) / 8);
        const std::size_t total = std::size_t(width) * std::size_t(height) * bytes;
        const std::size_t from = 4 * std::size_t(width);
        if (from + kDualReadoutWords * 4 <= total) {
            auto* d = static_cast<uint8_t*>(destination);
            std::memmove(d, d + from, kDualReadoutWords * 4);
        }
    }
    return r;
}

int32_t CKamera::AcquireAveraged(const DvcShadingParams& shading, const int32_t* linearity, uint16_t* samples,
                                 int32_t width, int32_t height, uint32_t& exposureWord) {
    int32_t ticks = 0;
    int32_t r = AcquireRawFrame(shading, linearity, samples, ticks);
    exposureWord = uint32_t(ticks);
    if (shading.averageFrames <= 1) return r;
    CFrameAccumulator sum;
    if (r == 0 && sum.Add(samples, width, height) != 0) r = DVC_BAD_ARGUMENT;
    for (int32_t i = 2; i <= shading.averageFrames && r == 0; ++i) {
        r = AcquireRawFrame(shading, linearity, samples, ticks);
        exposureWord = uint32_t(ticks);
        if (calibrationAbort_ != 0) r = DVC_SHADING_ABORTED;
        if (r == 0 && sum.Add(samples, width, height) != 0) r = DVC_BAD_ARGUMENT;
    }
    if (sum.GetCount() > 0) sum.Average(samples);
    return r;
}

int32_t CKamera::AcquireBlackFrames(const DvcShadingParams& shading, const int32_t* linearity, void* black) {
    const Geometry g = CalibrationGeometry(sensor_);
    const int32_t width = g.width, height = g.height;
    uint32_t required = 0;
    if (!black || GetDataSize(1, required) != 0) return DVC_BAD_ARGUMENT;
    auto* words = static_cast<uint32_t*>(black);
    if (words[kBkSize] < required) return DVC_BAD_ARGUMENT;
    // A block's samples are 16-bit: a depth of 8 bits or less has no block.
    if (sensor_.bitDepth <= 8 || sensor_.bitDepth > 16) return DVC_BAD_ARGUMENT;
    calibrationAbort_ = 0;
    if (InitBlackShadingBlock(width, height, sensor_.bitDepth, idLo_, idHi_, black) != 0) return DVC_BAD_ARGUMENT;
    ShadingBlockView view;
    if (CheckBlackBlock(black, view) != 0) return DVC_BAD_ARGUMENT;
    uint32_t exposure = 0;
    int32_t r = AcquireAveraged(shading, linearity, view.samples, width, height, exposure);
    words[kBkExposure] = exposure;
    if (r == 0) {
        int level5 = 0;
        r = CheckBlackShadingBlock(black, level5);
        blackLevel_ = level5;
    }
    words[kBkTime] = NowSeconds();
    return r;
}

int32_t CKamera::AcquireBlackShading(const DvcShadingParams& shading, const int32_t* linearity, void* black) {
    if (synthetic_) synthetic_->SetSpecialFrame(kSyntheticBlack);
    const int32_t r = AcquireBlackFrames(shading, linearity, black);
    if (r != 0) return r;
    return BlackLevelStatus(blackLevel_, int(static_cast<const uint32_t*>(black)[kBkBits]));
}

int32_t CKamera::AcquireBlackShading2(const DvcShadingParams& shading, const int32_t* linearity, int32_t firstTicks,
                                      void* black) {
    if (synthetic_) synthetic_->SetSpecialFrame(kSyntheticBlackTwo);
    DvcShadingParams first = shading;
    first.acquisition.exposureTicks = firstTicks;
    int32_t r = AcquireBlackFrames(first, linearity, black);
    if (r != 0) return r;
    ShadingBlockView view;
    if (CheckBlackBlock(black, view) != 0) return DVC_BAD_ARGUMENT;
    ComputeColumnMeans(view.samples, view.width, view.height, view.columnMeans);
    const uint32_t shortTicks = view.words[kBkExposure];
    const uint32_t shortLevel = view.words[kBkLevel];

    if (synthetic_) synthetic_->SetSpecialFrame(kSyntheticBlackTwo);
    r = AcquireBlackFrames(shading, linearity, black);
    if (r != 0) return r;
    view.words[kBkShortExposure] = shortTicks;
    view.words[kBkShortLevel] = shortLevel;
    view.words[kBkTwoExposures] = 1;
    return BlackLevelStatus(blackLevel_, view.bits);
}

int32_t CKamera::AcquireWhiteShading(int32_t interpolate, const DvcShadingParams& shading,
                                     const int32_t* linearity, const void* black, void* white) {
    const Geometry g = CalibrationGeometry(sensor_);
    const int32_t width = g.width, height = g.height;
    ShadingBlockView blackView;
    if (!black || CheckBlackBlock(black, blackView) != 0) return DVC_BAD_ARGUMENT;
    if (blackView.width < width || blackView.height < height || blackView.bits != sensor_.bitDepth)
        return DVC_BAD_ARGUMENT;
    uint32_t required = 0;
    if (!white || GetDataSize(0, required) != 0) return DVC_BAD_ARGUMENT;
    auto* words = static_cast<uint32_t*>(white);
    if (words[kWtSize] < required) return DVC_BAD_ARGUMENT;
    calibrationAbort_ = 0;
    if (InitWhiteShadingBlock(width, height, sensor_.bitDepth, idLo_, idHi_, white) != 0) return DVC_BAD_ARGUMENT;
    if (synthetic_) synthetic_->SetSpecialFrame(kSyntheticWhite);
    ShadingBlockView view;
    if (CheckWhiteBlock(white, view) != 0) return DVC_BAD_ARGUMENT;
    uint32_t exposure = 0;
    int32_t r = AcquireAveraged(shading, linearity, view.samples, width, height, exposure);
    words[kWtExposure] = exposure;
    if (r == 0) {
        r = PrepareWhiteShadingBlock(interpolate != 0, black, white);
        if (r != 0) return r;
        const int level = interpolate != 0 ? BlackLevelAtExposure(blackView, int(exposure))
                                           : int(blackView.words[kBkLevel]);
        int32_t levels[4];
        for (int k = 0; k < 4; ++k) levels[k] = int32_t(words[kWtLevels + k]);
        r = WhiteLevelStatus(levels, view.bits, level);
    }
    words[kWtTime] = NowSeconds();
    return r;
}

} // namespace devcore
