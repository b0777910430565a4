// The frame worker's work on a frame set: recognising each frame, running
// the engine over it and delivering the image.
#include "camera/FrameWorker.h"

#include "camera/FrameRecognition.h"
#include "image/ImageRecord.h"
#include "kernels/PlaneTools.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace devcore {

namespace {

constexpr int32_t kMaxPhases = CFrameHandOver::kSets;

bool ListHasStep46(const DvcProcessParams& p) {
    for (int i = 0; i < kMaxSteps; ++i)
        if (p.steps[i] == kStepEndAlt) return true;
    return false;
}

} // namespace

CFrameWorker::CFrameWorker(const Inputs& in, Announce announce)
    : run_(in.run), sensor_(in.sensor), online_(in.online), phaseCount_(in.phaseCount), settings_(in.settings),
      engine_(in.engine), transfer_(in.transfer), handOver_(in.handOver), frameLock_(in.frameLock),
      outputs_(in.outputs), scanRun_(in.scanRun), dibIntermediate_(in.dibIntermediate), workers_(in.workers),
      announce_(std::move(announce)) {}

void CFrameWorker::Process() {
    const CWorkerBusy::Scope busy(workers_.frameBusy());
    // A stop that came after the message was taken. A message of a run
    // that stopped reads nothing of the run being set up meanwhile: a start
    // resumes the workers once its settings are written.
    if (workers_.halted()) return;
    info_ = FrameInfo{};
    engine_.SetForce8BitWhiteLevel(run_.dibPreview);
    std::atomic<int32_t>& flag = handOver_.busyFlag(handOver_.lastBusy());
    int32_t expected = 0;
    if (!flag.compare_exchange_strong(expected, 1)) return;
    struct Release {
        std::atomic<int32_t>& flag;
        std::atomic<uint32_t>& sets;
        ~Release() {
            flag = 0;
            ++sets;
        }
    } release{flag, setsProcessed_};
    announce_.setStarts();

    FrameTargets targets;
    if (!SelectTargets(targets)) return;
    FrameSet set;
    if (!TakeFrameSet(set)) return;
    // Given back on every way out, before the set counts as processed.
    struct HandBack {
        CFrameHandOver& handOver;
        CCameraWorkers& workers;
        uint32_t run;
        // A frame queued behind this one is the worker's next.
        ~HandBack() {
            if (handOver.Release(run)) workers.WakeFrames();
        }
    } handBack{handOver_, workers_, set.run};

    const SetOutcome outcome = RunFrameSet(set, targets);
    if (outcome == SetOutcome::kIncomplete) return;
    if (outcome == SetOutcome::kUnusable) {
        announce_.noImage(DVC_REPORT_NO_USABLE_FRAME);
        return;
    }
    if (!targets.assembling) outputs_.Advance();
    const bool delivered =
        outcome == SetOutcome::kProcessed ? DeliverProcessed(targets) : DeliverAsReceived(*targets.delivery);
    if (delivered) announce_.delivered();
}

bool CFrameWorker::SelectTargets(FrameTargets& t) {
    t.window = run_.outputWindow;
    if (run_.specialWidth > 0 && run_.specialHeight > 0) {
        t.window.width = run_.specialWidth;
        t.window.height = run_.specialHeight;
    }
    t.delivery = outputs_.Current();
    if (!t.delivery) {
        announce_.noImage(DVC_REPORT_NO_OUTPUT_IMAGE);
        return false;
    }
    t.assembling = transfer_.kind() == DVC_TRANSFER_SCAN_ASSEMBLY;
    t.conversion = run_.dibPreview ? 1 : 0;
    if (t.delivery->bitDepth == 8 && t.delivery->format != DVC_FORMAT_DIB) t.conversion = 1;
    t.target = t.delivery;
    if (t.assembling) {
        // The frames of an assembled scan stay in the object until the last.
        t.delivery = t.target = &scanRun_.frameRecord();
        t.conversion = 0;
    } else if (t.conversion != 0) {
        if (dibIntermediate_.Create(t.delivery->width, t.delivery->height, sensor_.bitDepth, t.delivery->format) !=
            kBufferOk) {
            announce_.noImage(DVC_REPORT_NO_USABLE_FRAME);
            return false;
        }
        CopyImageAttributes(*t.delivery, dibIntermediate_.image);
        t.target = &dibIntermediate_.image;
    }
    return true;
}

bool CFrameWorker::TakeFrameSet(FrameSet& set) {
    const int32_t n = run_.extraInUse;
    set.frames = n == 0 ? 1 : n + 1;
    if (sensor_.traits().phaseReadout && online_) set.frames = phaseCount_;
    set.frames = std::clamp(set.frames, 1, kMaxPhases);
    return handOver_.Take(set.frames, set.addresses, set.run, set.sizes);
}

CFrameWorker::SetOutcome CFrameWorker::RunFrameSet(const FrameSet& set, FrameTargets& t) {
    const int32_t n = run_.extraInUse;
    SetOutcome outcome = SetOutcome::kProcessed;
    packing_ = 0;
    info_.bitsPerSample = sensor_.modelBitDepth;
    const FrameRecognitionState state{info_, packing_, settings_.headerExtension, settings_.testImageFlag,
                                      testImageBuffer_};
    Rect& w = t.window;
    for (int32_t s = 0; s < set.frames; ++s) {
        const auto* frame = static_cast<const uint8_t*>(set.addresses[s]);
        // What came of the frame, not its buffer: a kept buffer may be
        // larger than the frame, and the frame may have come short.
        const std::size_t bytes = std::min<std::size_t>(transfer_.SizeOf(frame), set.sizes[s]);
        const RecognisedFrame raw = RecogniseFrame(frame, bytes, w, *t.delivery, *t.target, state);
        if (raw.testImage) engine_.ClampImageSizes(raw.testWidth, raw.testHeight);
        if (raw.use == FrameUse::kAsReceived) {
            outcome = SetOutcome::kAsReceived;
            continue;
        }
        if (raw.use == FrameUse::kUnusable) return SetOutcome::kUnusable;
        int r = 0;
        if (n > 0) {
            CsGuard g(frameLock_);
            if (info_.flagB == 5 && info_.flagA == 1) {
                engine_.SetPhaseIndex(n - info_.flagC + 1);
            } else if (firstFrameIndex_ >= 0 && firstFrameIndex_ == info_.flagC) {
                // The set repeats the previous one.
                deliveryMark_ = false;
                firstFrameIndex_ = -1;
                break;
            }
            const int32_t field = n - (set.frames == 2 ? info_.flagC : s);
            r = engine_.ProcessFrame(field, raw.samples, w.x, w.y, w.width, w.height, info_.bitsPerSample,
                                     sensor_.bitDepth, run_.setup.reductionH, run_.setup.reductionV, *t.target,
                                     packing_, sensor_.mono);
            firstFrameIndex_ = info_.flagC;
        } else if (run_.readoutKind != DVC_READOUT_DIRECT) {
            r = IntakeFrame(raw.samples, w.width, w.height, *t.target);
        } else {
            r = engine_.ProcessFrame(2, raw.samples, w.x, w.y, w.width, w.height, info_.bitsPerSample,
                                     sensor_.bitDepth, run_.setup.reductionH, run_.setup.reductionV, *t.target,
                                     packing_, sensor_.mono);
        }
        if (r == 1) return SetOutcome::kIncomplete;   // a phase frame of a set still incomplete
        if (r != 0) return SetOutcome::kUnusable;
    }
    return outcome;
}

bool CFrameWorker::DeliverProcessed(FrameTargets& t) {
    DvcImage& target = *t.target;
    DvcImage& delivery = *t.delivery;
    target.bitDepth = sensor_.bitDepth;
    target.bayerPhase = run_.phase;
    target.exposureTicks = info_.exposureTicks;
    target.fineExposure = info_.exposureRemainder;
    const bool mark = deliveryMark_;
    deliveryMark_ = true;
    AveragingRecord averaging{};
    const AveragingRecord* average = nullptr;
    if (run_.runKind == DVC_RUN_AVERAGED || run_.runKind == DVC_RUN_ONLINE_AVERAGED) {
        averaging = settings_.PrepareWorkingAveraging(run_.runKind, announce_.gainFactor());
        average = &averaging;
    }
    // The camera's test-image settings decide whether anything is dumped.
    const DumpRequest dump{&settings_.testImage, &settings_.dumpCounter};
    const int status = engine_.ProcessSteps(target, target, run_.colourMode, run_.setup.colourOption1, average, &dump);
    if (status == DVC_AVERAGING_INCOMPLETE) return false;
    if (status != 0) {
        // A set whose processing failed holds no image.
        announce_.noImage(DVC_REPORT_NO_USABLE_FRAME);
        return false;
    }
    if (t.assembling) {
        announce_.scanFrame(target);
        return false;
    }
    if (ListHasStep46(run_.workerProcess.record)) {
        const DvcProcessParams& p = run_.workerProcess.record;
        const int32_t* crop = p.engineWords;
        const int32_t bx =
            run_.acq.record.modeParam[0] > 1 ? run_.acq.record.modeParam[0] : std::max(run_.setup.skipH, 1);
        const int32_t by =
            run_.acq.record.modeParam[1] > 1 ? run_.acq.record.modeParam[1] : std::max(run_.setup.skipV, 1);
        CropImageInPlace(target, crop[0], crop[1], crop[2], crop[3], crop[4], bx, by);
    }
    if (t.conversion != 0) ConvertImageTo8Bit(target, delivery);
    delivery.exposureTicks = info_.exposureTicks;
    delivery.fineExposure = info_.exposureRemainder;
    // Read before the image is out: once the client has it, its next start
    // may open the transfer again.
    const bool scanFrame = transfer_.kind() == DVC_TRANSFER_SCAN_FRAMES;
    // The single image is out before its report is queued.
    announce_.imageOut(delivery, mark, true);
    if (scanFrame && scanRun_.DeliveredOne()) settings_.CallSequenceProgress();
    return true;
}

bool CFrameWorker::DeliverAsReceived(DvcImage& delivery) {
    delivery.exposureTicks = info_.exposureTicks;
    delivery.fineExposure = info_.exposureRemainder;
    announce_.imageOut(delivery, true, false);
    return true;
}

int CFrameWorker::IntakeFrame(const uint8_t* samples, int32_t width, int32_t height, DvcImage& target) {
    CRawIntake& intake = engine_.Intake();
    const int32_t bits = sensor_.bitDepth;
    const DvcImage* substitute = nullptr;
    if (run_.readoutKind == DVC_READOUT_SMEAR_CORRECTED) {
        // The smear correction grows with the exposure. Widened so a long
        // exposure does not wrap to a weak correction.
        const double strength = double(uint64_t(uint32_t(info_.exposureTicks)) * 250u);
        // The frame is the object's own buffer: the correction works in place.
        void* frame = const_cast<uint8_t*>(samples);
        if (packing_ == 0) {
            if (!intake.PrepareRawInput(engine_.Facade(), frame, width, height, bits, 1, 0, strength)) return 2;
            return engine_.ProcessFrame(2, samples, 0, 0, width, height, info_.bitsPerSample, bits,
                                        run_.setup.reductionH, run_.setup.reductionV, target, 0, sensor_.mono);
        }
        if (!intake.PrepareRawInput(engine_.Facade(), frame, width, height, bits, std::max(run_.setup.skipV, 1),
                                    packing_, strength))
            return 2;
        substitute = &intake.SubstituteInput();
    } else {
        // Kind 1 keeps the sensor's margins around the image, kind 2 has none.
        const bool margins = run_.readoutKind == DVC_READOUT_WITH_MARGINS;
        const int32_t marginX = margins ? 32 : 0, marginY = margins ? 22 : 0;
        substitute = intake.LoadSubstituteImage(samples, width, height, bits, marginX, marginY, target, bits,
                                                packing_, &settings_.readoutChannels);
    }
    if (!substitute || !substitute->data) return 2;
    // The intermediates were made for the readout window; the image cut from
    // it is smaller, and the demosaic must meet its edges, not the window's.
    engine_.ClampImageSizes(substitute->width, substitute->height);
    return engine_.ProcessFrame(2, substitute->data, 0, 0, substitute->width, substitute->height,
                                substitute->bitDepth, bits, run_.setup.reductionH, run_.setup.reductionV, target, 0,
                                sensor_.mono);
}

} // namespace devcore
