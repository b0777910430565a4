/*
 * Builds black and white shading reference blocks from averaged raw frames, and runs the handshake
 * that wakes the thread waiting for each frame. The acquire methods check the caller's block,
 * initialise it and let AcquireAveraged fill its samples in place, then add the exposure, level
 * and time words. A white run needs a finished black block of the same bit depth. The wait for a
 * frame runs in the order PrepareFrameWait, acquisition start, AwaitFrame, FinishFrame. pending_
 * leaves 1 by compare-and-exchange, so completion, abort and timeout cannot all claim the same
 * frame.
 */
#include "camera/ReferenceCalibration.h"

#include "camera/SyntheticCamera.h"
#include "engine/ShadingCalibration.h"
#include "steps/StepCodes.h"
#include "tk/tk_time.h"

#include <devcore/DvcReports.h>

#include <algorithm>
#include <cstring>

namespace devcore {

namespace {

constexpr int32_t kDualReadoutMode = 768;
constexpr std::size_t kDualReadoutWords = 250;
// The synthetic camera's special frames: dark for one and two exposures,
// lit for white.
constexpr int32_t kSyntheticBlack = 3;
constexpr int32_t kSyntheticBlackTwo = 4;
constexpr int32_t kSyntheticWhite = 0;

// The low 16 bits of the clock value are dropped and the rest is cut to the 32 bits a block's time
// word holds.
uint32_t NowSeconds() { return uint32_t(tk_time_now() >> 16); }

} // namespace

ReferenceFrameSize ReferenceFrame(const SensorGeometry& s) {
    // Calibration runs read the whole sensor: its alternative size where
    // that is the whole sensor.
    const bool alt = s.traits().wholeSensorIsAlternative;
    return ReferenceFrameSize{alt ? s.altWidth : s.width, alt ? s.altHeight : s.height};
}

void ReferenceFrameRecords(const SensorGeometry& sensor, bool dualReadout, const DvcShadingParams& shading,
                           bool linear, DvcAcquisParams& acq, DvcProcessParams& process) {
    const bool twoPhase = sensor.traits().wholeSensorIsAlternative;
    const ReferenceFrameSize g = ReferenceFrame(sensor);
    process = DvcProcessParams{};
    process.regionWidth = g.width;
    process.regionHeight = g.height;
    process.outputBinning = 1;
    for (double& f : process.rawFactors) f = 1.0;
    for (double& f : process.furtherFactors) f = 1.0;
    // Two, three or four frames per image select the two-field variant of the first step; 1, or 5
    // and more, take the plain one.
    const bool multiFrame = sensor.framesPerImage >= 2 && sensor.framesPerImage <= 4;
    int step = 0;
    if (linear)
        process.steps[step++] = multiFrame ? kStepLinearityTwoField : kStepLinearity;
    else
        process.steps[step++] = multiFrame ? kStepRawFactorsTwoField : kStepRawFactors;
    // The defect step is added only for a list that holds words, so the step list has one or two
    // entries.
    const auto* defects = static_cast<const DefectListDescriptor*>(shading.defectList);
    if (defects && defects->words && defects->lengthBytes > 0) {
        process.steps[step++] = kStepDefects509;
        process.stepData[kDataDefects] = shading.defectList;
    }

    // The caller's record is copied first, so its exposure and other settings survive wherever the
    // lines below do not override them.
    acq = shading.acquisition;
    acq.runKind = DVC_RUN_SINGLE;
    acq.modeClass = 0;
    acq.modeParam[0] = 0;
    acq.modeParam[1] = 0;
    acq.modeParam[2] = 1;
    acq.modeParam[3] = 1;
    acq.windowOption = twoPhase ? 1 : 0;
    acq.modeCode = dualReadout ? kDualReadoutMode : 0;
}

void MoveDualReadoutWords(void* frame, int32_t width, int32_t height, int32_t bits) {
    const std::size_t bytes = std::size_t((bits + 7) / 8);
    const std::size_t total = std::size_t(width) * std::size_t(height) * bytes;
    const std::size_t from = 4 * std::size_t(width);
    // The count is of 4-byte words, so 1000 bytes move; a frame that ends before the source range
    // does is left as it is.
    if (from + kDualReadoutWords * 4 <= total) {
        auto* d = static_cast<uint8_t*>(frame);
        std::memmove(d, d + from, kDualReadoutWords * 4);
    }
}

int32_t ReferenceBlockSize(const SensorGeometry& sensor, int32_t kind, uint32_t& size) {
    const bool alt = sensor.traits().wholeSensorIsAlternative;
    // Negative sizes are clamped before the cast, which would otherwise turn them into huge
    // unsigned values.
    const uint64_t w = uint64_t(std::max(alt ? sensor.altWidth : sensor.width, 0));
    const uint64_t h = uint64_t(std::max(alt ? sensor.altHeight : sensor.height, 0));
    const uint64_t bytes = uint64_t(std::max(sensor.bitDepth + 7, 0) / 8);
    // The 1536 x 232 sensor reads a taller window than it reports.
    const bool narrow = w == 1536 && h == 232;
    uint64_t s = 0;
    if (kind == 0)
        s = narrow ? bytes * 359424 + 608 : (w * h * bytes + 611) & ~uint64_t(3);
    else if (kind == 1)
        s = narrow ? bytes * 360960 + 64 : (w * (h + 1) * bytes + 67) & ~uint64_t(3);
    else
        return 2;
    // The sum is formed in 64 bits so that this test can see an overflow; size is written only on
    // success.
    if (s > UINT32_MAX) return 2;
    size = uint32_t(s);
    return 0;
}

int32_t CReferenceCalibration::AcquireBlackFrames(const DvcShadingParams& shading,
                                                  const int32_t* linearity, void* black) {
    const ReferenceFrameSize g = ReferenceFrame(camera_.sensor);
    const int32_t width = g.width, height = g.height;
    uint32_t required = 0;
    if (!black || ReferenceBlockSize(camera_.sensor, 1, required) != 0) return DVC_BAD_ARGUMENT;
    auto* words = static_cast<uint32_t*>(black);
    // The caller must have set the size word beforehand: it is the only statement of how much
    // memory may be written.
    if (words[kBkSize] < required) return DVC_BAD_ARGUMENT;
    // A block's samples are 16-bit: a depth of 8 bits or less has no block.
    if (camera_.sensor.bitDepth <= 8 || camera_.sensor.bitDepth > 16) return DVC_BAD_ARGUMENT;
    // A stop left from an earlier run must not end this one.
    abort_ = 0;
    if (InitBlackShadingBlock(width, height, camera_.sensor.bitDepth, camera_.idLo, camera_.idHi, black) != 0)
        return DVC_BAD_ARGUMENT;
    ShadingBlockView view;
    // The view gives the address of the samples inside the caller's block, so it can be taken only
    // after the block is initialised.
    if (CheckBlackBlock(black, view) != 0) return DVC_BAD_ARGUMENT;
    uint32_t exposure = 0;
    int32_t r = AcquireAveraged(shading, linearity, view.samples, width, height, exposure);
    // The exposure and time words are written even when a frame failed. The level is checked only
    // after a good run, so blackLevel_ otherwise keeps its former value.
    words[kBkExposure] = exposure;
    if (r == 0) {
        int level5 = 0;
        r = CheckBlackShadingBlock(black, level5);
        blackLevel_ = level5;
    }
    words[kBkTime] = NowSeconds();
    return r;
}

// Every raw frame lands in the same sample area and is added to the sum before the next one
// overwrites it. With averageFrames at 4, the first frame is taken ahead of the loop and i runs
// from 2 to 4 for the other three. The exposure word ends as that of the last frame requested.
int32_t CReferenceCalibration::AcquireAveraged(const DvcShadingParams& shading,
                                               const int32_t* linearity, uint16_t* samples, int32_t width,
                                               int32_t height, uint32_t& exposureWord) {
    int32_t ticks = 0;
    int32_t r = camera_.rawFrame(shading, linearity, samples, ticks);
    exposureWord = uint32_t(ticks);
    if (shading.averageFrames <= 1) return r;
    CFrameAccumulator sum;
    if (r == 0 && sum.Add(samples, width, height) != 0) r = DVC_BAD_ARGUMENT;
    for (int32_t i = 2; i <= shading.averageFrames && r == 0; ++i) {
        r = camera_.rawFrame(shading, linearity, samples, ticks);
        exposureWord = uint32_t(ticks);
        // A stop replaces even a successful result, so the frame that was under way is not added.
        if (abort_ != 0) r = DVC_SHADING_ABORTED;
        if (r == 0 && sum.Add(samples, width, height) != 0) r = DVC_BAD_ARGUMENT;
    }
    // A run cut short after two good frames still leaves their mean in the block, while the error
    // is returned; the count test keeps an empty sum from being averaged.
    if (sum.GetCount() > 0) sum.Average(samples);
    return r;
}

int32_t CReferenceCalibration::AcquireBlackShading(const DvcShadingParams& shading,
                                                   const int32_t* linearity, void* black) {
    if (camera_.synthetic) camera_.synthetic->SetSpecialFrame(kSyntheticBlack);
    const int32_t r = AcquireBlackFrames(shading, linearity, black);
    if (r != 0) return r;
    return BlackLevelStatus(blackLevel_, int(static_cast<const uint32_t*>(black)[kBkBits]));
}

// Both runs use the same block, first at firstTicks and then at the caller's exposure. The first
// run's exposure and level are held in locals because the second run writes those words again.
int32_t CReferenceCalibration::AcquireBlackShading2(const DvcShadingParams& shading,
                                                    const int32_t* linearity, int32_t firstTicks, void* black) {
    if (camera_.synthetic) camera_.synthetic->SetSpecialFrame(kSyntheticBlackTwo);
    DvcShadingParams first = shading;
    first.acquisition.exposureTicks = firstTicks;
    int32_t r = AcquireBlackFrames(first, linearity, black);
    if (r != 0) return r;
    ShadingBlockView view;
    if (CheckBlackBlock(black, view) != 0) return DVC_BAD_ARGUMENT;
    // The column means must be taken now, while the samples are still those of the first exposure.
    ComputeColumnMeans(view.samples, view.width, view.height, view.columnMeans);
    const uint32_t shortTicks = view.words[kBkExposure];
    const uint32_t shortLevel = view.words[kBkLevel];

    if (camera_.synthetic) camera_.synthetic->SetSpecialFrame(kSyntheticBlackTwo);
    r = AcquireBlackFrames(shading, linearity, black);
    if (r != 0) return r;
    // Written after the second run, which initialises the block anew; a failure in either run
    // returns before the two-exposure word is set.
    view.words[kBkShortExposure] = shortTicks;
    view.words[kBkShortLevel] = shortLevel;
    view.words[kBkTwoExposures] = 1;
    return BlackLevelStatus(blackLevel_, view.bits);
}

int32_t CReferenceCalibration::AcquireWhiteShading(int32_t interpolate,
                                                   const DvcShadingParams& shading, const int32_t* linearity,
                                                   const void* black, void* white) {
    const ReferenceFrameSize g = ReferenceFrame(camera_.sensor);
    const int32_t width = g.width, height = g.height;
    ShadingBlockView blackView;
    if (!black || CheckBlackBlock(black, blackView) != 0) return DVC_BAD_ARGUMENT;
    // The black block may be larger than the frame, but its bit depth must match exactly.
    if (blackView.width < width || blackView.height < height || blackView.bits != camera_.sensor.bitDepth)
        return DVC_BAD_ARGUMENT;
    uint32_t required = 0;
    if (!white || ReferenceBlockSize(camera_.sensor, 0, required) != 0) return DVC_BAD_ARGUMENT;
    auto* words = static_cast<uint32_t*>(white);
    if (words[kWtSize] < required) return DVC_BAD_ARGUMENT;
    abort_ = 0;
    if (InitWhiteShadingBlock(width, height, camera_.sensor.bitDepth, camera_.idLo, camera_.idHi, white) != 0)
        return DVC_BAD_ARGUMENT;
    if (camera_.synthetic) camera_.synthetic->SetSpecialFrame(kSyntheticWhite);
    ShadingBlockView view;
    if (CheckWhiteBlock(white, view) != 0) return DVC_BAD_ARGUMENT;
    uint32_t exposure = 0;
    int32_t r = AcquireAveraged(shading, linearity, view.samples, width, height, exposure);
    words[kWtExposure] = exposure;
    if (r == 0) {
        r = PrepareWhiteShadingBlock(interpolate != 0, black, white);
        if (r != 0) return r;
        // With interpolation the black level is worked out for the exposure of the last white
        // frame; without it the level stored in the black block is used.
        const int level = interpolate != 0 ? BlackLevelAtExposure(blackView, int(exposure))
                                           : int(blackView.words[kBkLevel]);
        int32_t levels[4];
        for (int k = 0; k < 4; ++k) levels[k] = int32_t(words[kWtLevels + k]);
        r = WhiteLevelStatus(levels, view.bits, level);
    }
    words[kWtTime] = NowSeconds();
    return r;
}

bool CReferenceCalibration::PrepareFrameWait() {
    // A wake-up left over from an earlier frame must not end this wait.
    int stale = 0;
    // A zero timeout only polls, so the loop ends as soon as the queue is empty. This must run
    // before the acquisition starts, or it could swallow the new frame's own wake-up.
    while (wait_.Get(&stale, 0) == 0) {
    }
    return abort_ != 0;
}

CReferenceCalibration::FrameWait CReferenceCalibration::AwaitFrame(bool abortedBefore, int32_t exposureTicks) {
    // A report may arrive before this line; its message then already lies in the queue and the
    // wait below returns at once.
    pending_ = 1;
    // An abort while the acquisition started found no waiter to wake: it
    // left only the abort word.
    int32_t waiting = 1;
    if (!abortedBefore && abort_ != 0 && pending_.compare_exchange_strong(waiting, 0))
        return FrameWait::kAbortedAtStart;
    // With the base of 10000 ms and 50000 ticks the limit is 10000 + 500 = 10500 ms. The sum is
    // 64-bit and capped afterwards, so a large base cannot wrap to a short wait.
    const uint64_t limit = uint64_t(waitMs_) + uint64_t(std::max(exposureTicks, 0)) / 100;
    int message = 0;
    if (wait_.Get(&message, uint32_t(std::min<uint64_t>(limit, UINT32_MAX))) != 0) {
        waiting = 1;
        // If the exchange succeeds, nobody has claimed the frame. If it fails, another thread has
        // changed pending_ and puts a message right after, which is consumed here so that it does
        // not linger.
        if (pending_.compare_exchange_strong(waiting, 0)) return FrameWait::kTimedOut;
        // A wake-up was on its way as the time ran out.
        wait_.Get(&message);
    }
    return FrameWait::kWoken;
}

int32_t CReferenceCalibration::FinishFrame(int32_t lastReport) {
    const bool delivered = lastReport == DVC_REPORT_FRAME_COMPLETE || lastReport == DVC_REPORT_IMAGE_DELIVERED;
    // An abort outranks a delivery. pending_ has to be read before it is cleared, as the value 2
    // is the only trace of the abort.
    const int32_t r = pending_ == 2 ? DVC_SHADING_ABORTED : delivered ? 0 : DVC_DATA_TRANSFER_FAILED;
    pending_ = 0;
    return r;
}

void CReferenceCalibration::OnInternalReport(int32_t code) {
    if (code == DVC_REPORT_FRAME_COMPLETE || code == DVC_REPORT_IMAGE_DELIVERED) {
        // An abort that came first keeps its word: the frame ends aborted.
        int32_t waiting = 1;
        pending_.compare_exchange_strong(waiting, 0);
        wait_.Put(0);
    } else if (code == DVC_REPORT_BUFFER_NOT_FOUND || code == DVC_REPORT_NO_USABLE_FRAME ||
               code == DVC_REPORT_NO_OUTPUT_IMAGE || code == DVC_REPORT_RETRIGGER_FAILED) {
        // Failure reports wake the waiter without touching pending_; FinishFrame then tells the
        // failure from the last report.
        wait_.Put(0);
    }
}

void CReferenceCalibration::Abort() {
    int32_t waiting = 1;
    // Only a waiting caller is marked and woken. The abort word is set in either case, so that an
    // averaging run without a waiter at this moment stops at its next check.
    if (pending_.compare_exchange_strong(waiting, 2)) wait_.Put(0);
    abort_ = 1;
}

} // namespace devcore
