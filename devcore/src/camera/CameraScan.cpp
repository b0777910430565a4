// Sensor-shift scans of the camera object: the camera takes n x n frames at
// sub-pixel shifts of its sensor; the object delivers them one by one or
// assembles them into one image on the frame worker (CScanRun keeps the
// scan's state and its image steps). Also the gain factor the acquisitions
// share.
#include "camera/Camera.h"

#include "engine/StepPlanning.h"
#include "image/DibLuts.h"
#include "image/ImageRecord.h"
#include "image/TestImageDump.h"
#include "transport/StatusMaps.h"
#include "transport/Transport.h"

#include <algorithm>
#include <cmath>

namespace devcore {

namespace {

constexpr int32_t kMaxScanLines = 21;

// A type outside the table counts as a single frame.
int32_t FramesOfScanType(int32_t type) {
    static const int32_t kFrames[5] = {1, 4, 9, 16, 36};
    return type >= 0 && type <= 4 ? kFrames[type] : 1;
}

// The shift positions frame configuration `i` gives the calibration: its
// own (pair 50) and, before the last frame, the next frame's (pair 46).
void CopyScanPositions(const FrameConfigRecord& record, int32_t i, int32_t frames, int32_t* first, int32_t* second,
                       int32_t length) {
    // An entry is written when its pair's bit is set. In a scan of four, configuration 1 gives
    // entry 2 from pair 46 and entry 1 from pair 50, so a frame's own pair replaces what the frame
    // before it announced. The caller guarantees that i itself is within length; i + 1 is tested
    // here.
    int32_t a = 0, b = 0, bit = 0;
    if (i + 1 < frames) {
        record.GetPair46(a, b, bit);
        if (bit && i + 1 < length) {
            first[i + 1] = a;
            second[i + 1] = b;
        }
    }
    record.GetPair50(a, b, bit);
    if (bit) {
        first[i] = a;
        second[i] = b;
    }
}

} // namespace

// Compares two sensor registers, r1 over r2. A sensor without them, or a failed read, gives the
// neutral factor 1.0, so callers get no error from here.
double CCamera::GetGainFactor() {
    if (!sensor_.traits().gainFromRegisters) return 1.0;
    int32_t r2 = 0, r1 = 0, second = 0;
    if (link_.ReadSensorRegister(r2, second, 2, 0) != 0 || link_.ReadSensorRegister(r1, second, 1, 0) != 0) return 1.0;
    // With this id bit set, the difference of the low ten bits alone decides: a difference of 100
    // gives 10^0.179, about 1.51.
    if (idLo_ & 0x8000u) return std::pow(10.0, double((r1 & 0x3FF) - (r2 & 0x3FF)) * 0.00179);
    // Here the register values are gains in decibels, hence the division by 20. Bits 10 to 15 of
    // r1 add a second stage: with equal low bits, 31 there adds 6 dB and the factor is about 2.
    // The 3.5 offset is in both terms and cancels out.
    const double numerator =
        std::pow(10.0, (((r1 >> 10) & 0x3F) * 0.1935483870967742 + (r1 & 0x3FF) * 0.036637931034482756 + 3.5) / 20);
    const double denominator = std::pow(10.0, ((r2 & 0x3FF) * 0.036637931034482756 + 3.5) / 20);
    return numerator / denominator;
}

// Expresses the scan as an ordinary acquisition so that it can share the geometry and
// configuration code. It is a single run, which is why EndPendingSingle and the single-run state
// also apply to scans.
DvcAcquisParams CCamera::BuildScanAcquisition(const DvcScanParams& scan) const {
    DvcAcquisParams acq{};
    acq.modeCode = scan.scanType;
    acq.exposureTicks = scan.exposureTicks;
    acq.fineExposure = scan.fineExposure;
    acq.outputKind =
        sensor_.traits().scanSecondKindSixteen && scan.outputKind == 1 && scan.secondKind == 2 ? 16 : scan.outputKind;
    acq.runKind = DVC_RUN_SINGLE;
    acq.modeClass = 0;
    acq.windowOption = 0;
    acq.modeParam[0] = acq.modeParam[1] = 0;
    acq.modeParam[2] = acq.modeParam[3] = 1;
    return acq;
}

int32_t CCamera::StartImageAcquisitionScan(const DvcScanParams& scan, const DvcProcessParams& process,
                                           DvcImage** images, int32_t count, DvcReportCallback cb, uintptr_t user,
                                           DvcScanStepCallback step, uintptr_t stepUser) {
    if (!images || count < 1 || !images[0]) return DVC_BAD_ARGUMENT;
    DvcProcessParams p = process;
    if (p.outputBinning > 1) EvenRegion(p);
    // State 1 means a single run still waits for its image; a scan is refused then instead of
    // replacing it.
    if (singleState_ == 1) return DVC_BAD_ARGUMENT;
    callbacks_.SetScanStepCallback(step, stepUser);
    CsGuard start(startLock_);
    // Passes no position arrays. The piezo calibration calls StartScan directly to have them
    // filled.
    return StartScan(scan, p, images, count, cb, user, nullptr, nullptr, 0);
}

// Encodes configuration i but does not commit it; OpenScanFrameTransfer does that after taking the
// shift positions from the record.
int32_t CCamera::WriteScanConfiguration(const DvcScanParams& scan, const DvcAcquisParams& acq, int32_t i,
                                        FrameConfigRecord& record) {
    HeldAcquisition held;
    // Works on a copy, so one frame's line settings do not carry over into the next frame's
    // configuration.
    DvcAcquisParams frame = acq;
    frame.features.lines = LineSettingList{0, 0, nullptr};
    if (scan.lineSettings) {
        LineSettingList list = scan.lineSettings[i];
        // Bounds the count to 0 to 21: 30 becomes 21 and a negative count becomes 0.
        list.count = std::clamp(list.count, 0, kMaxScanLines);
        frame.features.lines = list;
    }
    if (held.Assign(frame) != 0) return DVC_FAILURE;
    const int32_t r = BuildConfiguration(i, held.record, record);
    if (r != 0) return r;
    return features_.EncodeConfig(i, record);
}

int32_t CCamera::OpenScanFrameTransfer(const DvcScanParams& scan, DvcAcquisParams& acq, int32_t* first,
                                       int32_t* second, int32_t length) {
    const int32_t n = scan.scanType >= 1 && scan.scanType <= 4 ? FramesOfScanType(scan.scanType) : 1;
    // A list of line settings can shorten the scan but not lengthen it: type 3 has 16 frames, and
    // 9 settings reduce it to 9, while 20 leave it at 16.
    const int32_t frames = std::max(1, std::min(n, std::max(scan.lineSettingCount, 0) > 0 && scan.lineSettings
                                                        ? std::min(n, scan.lineSettingCount)
                                                        : n));
    // An open transfer that suits this frame count is kept; another one is closed before the
    // configurations are rewritten.
    if (transfer_.open() && !transfer_.ServesScan(frames)) CloseFrameTransfer();
    for (int32_t i = 0; i < frames; ++i) {
        FrameConfigRecord record{};
        int32_t r = WriteScanConfiguration(scan, acq, i, record);
        if (r != 0) return r;
        if (first && second && i < length) CopyScanPositions(record, i, frames, first, second, length);
        // Commits this configuration before the next one is built, and a failure ends the loop
        // with the earlier ones already committed.
        r = CommitWithRetry();
        if (r != 0) return r;
    }
    TransferPlan plan;
    plan.kind = DVC_TRANSFER_SCAN_FRAMES;
    plan.types = frames;
    plan.extraFrames = run_.setup.extraFrames;
    plan.layout = BufferLayout::kScanRotation;
    return transfer_.Open(idLo_, idHi_, plan);
}

// The order matters. PlanScan fills the held acquisition that the transfer is opened with,
// PrepareScanFrames needs the address of the opened transfer's first buffer, and ArmScan clears
// the last run's state before LaunchScan lets frames arrive. An error in any step returns before
// the camera is started.
int32_t CCamera::StartScan(const DvcScanParams& scan, const DvcProcessParams& processIn, DvcImage** images,
                           int32_t count, DvcReportCallback cb, uintptr_t user, int32_t* first, int32_t* second,
                           int32_t length) {
    int32_t r = scanRun_.Begin(scan, images, count);
    if (r != 0) return r;
    DvcAcquisParams acq{};
    DvcProcessParams process{};
    r = PlanScan(scan, processIn, acq, process);
    if (r != 0) return r;
    const int32_t m = acq.modeCode;
    // Uses the mode code as PlanScan left it after translation, not the scan type the caller gave.
    run_.phase = m == 277 || m == 278 ? sensor_.altBayerPhase : sensor_.bayerPhase;
    settings_.frameSetting1 = 0;
    r = OpenScanFrameTransfer(scan, run_.acq.record, first, second, length);
    if (r != 0) return r;
    run_.runKind = DVC_RUN_SINGLE;
    r = PrepareScanFrames(scan, process, acq);
    if (r != 0) return r;
    ArmScan(cb, user);
    return LaunchScan(scan, m);
}

int32_t CCamera::PlanScan(const DvcScanParams& scan, const DvcProcessParams& processIn, DvcAcquisParams& acq,
                          DvcProcessParams& process) {
    acq = BuildScanAcquisition(scan);
    int32_t variant = readoutVariant_;
    TranslateModeCode(sensor_, dualReadout_, acq.modeCode, variant);
    readoutVariant_ = variant;
    run_.readoutKind = DVC_READOUT_DIRECT;
    process = processIn;
    // Output kind 4 and a DIB output step in the list exclude each other.
    if (acq.outputKind == 4 && FindDibOutputStep(process) != 0) return DVC_BAD_ARGUMENT;
    if (process.outputBinning > 1) EvenRegion(process);
    // A colour sensor needs an even region whatever the binning, so that the region starts at the
    // same place in the Bayer pattern.
    if (!sensor_.mono) EvenRegion(process);

    // A running online acquisition is stopped before its run state is replaced below.
    if (online_ || (singleState_ != 0 && acq.runKind != DVC_RUN_SINGLE && acq.runKind != DVC_RUN_AVERAGED))
        StopAcquisition();
    CScanAssembly& assembly = scanRun_.assembly();
    DvcProcessParams raw{}, after{};
    // The phase and the geometry given here are provisional; PrepareScanFrames sets both again
    // once the frame size is known.
    assembly.SetBayerPhase(sensor_.bayerPhase);
    // Which steps run after assembly depends on whether the scan is packed:
    // the assembler learns the scan type first, the frame geometry later.
    assembly.Configure(scan.scanType, sensor_.width, sensor_.height, sensor_.bitDepth, 0, 0, sensor_.width,
                       sensor_.height);
    // Divides the caller's steps into those run on each frame and those left for the assembled
    // image. The geometry below is planned with the first group.
    if (assembly.SplitProcessingSteps(process, raw, after) != 0) return DVC_BAD_ARGUMENT;
    // As announced: the assembler fills planes of its own size, which no
    // output binning reduces.
    if (scan.assemble && assembly.GetResultKind() == kScanThreePlanes && process.outputBinning > 1)
        return DVC_BAD_ARGUMENT;
    ReadoutSetup setup;
    const int32_t r = ConfigureGeometry(sensor_, acq, 0, FeatureTableBinning(features_), raw, setup);
    if (r != 0) return r;
    run_.setup = setup;

    bool held;
    {
        // ApplyPendingOnlineChange takes the same lock, so it cannot act on half-replaced
        // parameters. A change still pending belongs to the previous run and is dropped with it.
        CsGuard g(parameterLock_);
        held = run_.acq.Assign(acq) == 0;
        if (held) {
            run_.process.Assign(raw);
            // The worker gets its own copy because PrepareScanFrames reduces the region in it,
            // while run_.process keeps the unreduced one.
            run_.workerProcess = run_.process;
            scanRun_.afterSteps().Assign(after);
        }
        onlineChangePending_ = false;
    }
    return held ? 0 : DVC_FAILURE;
}

int32_t CCamera::PrepareScanFrames(const DvcScanParams& scan, const DvcProcessParams& process,
                                   const DvcAcquisParams& acq) {
    // The region within the frame, reduced as the frames are.
    DvcProcessParams& p = run_.workerProcess.record;
    ReduceRegion(p, run_.setup, sensor_.mono);
    Rect frame = run_.setup.window;
    // The window shrinks by the reduction, so a width of 1392 with reduction 2 becomes 696. The
    // lower bound of 1 keeps a reduction of 0 from dividing by zero.
    frame.width /= std::max(run_.setup.reductionH, 1);
    frame.height /= std::max(run_.setup.reductionV, 1);
    CScanAssembly& assembly = scanRun_.assembly();
    assembly.SetBayerPhase(run_.phase);
    // Orders outside 1 to 8 are moved to the nearest end, so 0 acts as 1.
    assembly.SetCombineMode(std::clamp(scan.scanOrder, 1, 8));
    assembly.SetNormalisation(scan.normalise, scan.normaliseGain);
    // A geometry the assembler rejects matters only when it is to assemble; frames delivered one
    // by one do not need it.
    if (assembly.Configure(scan.scanType, frame.width, frame.height, sensor_.bitDepth, p.regionLeft, p.regionTop,
                           p.regionWidth, p.regionHeight) != kScanConfigured &&
        scan.assemble)
        return DVC_BAD_ARGUMENT;

    // The caller's first image, before an assembled scan's preview record
    // takes its place in the output list.
    DvcImage& firstImage = scanRun_.firstImage();
    firstImage.bayerPhase = run_.phase;
    firstImage.exposureTicks = acq.exposureTicks;
    firstImage.fineExposure = acq.fineExposure;
    // Takes the address of the first transfer buffer, so the transfer has to be open by now.
    SetSinglePlaneImage(transfer_.descriptor(0).address, frame.width, frame.height, sensor_.modelBitDepth, rawFrame_);
    rawFrame_.bayerPhase = run_.phase;

    run_.outputFormat = acq.outputKind;
    run_.dibPreview = false;
    if (!scan.assemble) {
        // Frames delivered one by one do not use format 4; they go out in format 3 instead.
        if (acq.outputKind == 4) run_.outputFormat = 3;
    } else {
        int32_t r = scanRun_.SetUpAssembledOutput(scan, FindDibOutputStep(process) != 0, sensor_.bitDepth,
                                                  dibIntermediate_);
        // The frames go through the raw steps into the scan's frame record.
        if (r == 0) r = scanRun_.PrepareFrameRecord(rawFrame_, sensor_.bitDepth, settings_.keepBuffers);
        if (r != 0) return r;
    }

    // May change the step list, so it has to precede the preparation of the intermediate images,
    // which is given the same list.
    if (InsertDefaultRawStep(p, run_.setup.extraFrames) != 0) return DVC_BAD_ARGUMENT;
    // An assembled scan processes its frames into the scan's own frame record; otherwise they go
    // straight to the caller's images, of which the first stands for the rest here.
    DvcImage& destination = scan.assemble ? scanRun_.frameRecord() : firstImage;
    if (engine_.PrepareIntermediateImages(rawFrame_, p, nullptr, destination, run_.setup.window.x, run_.setup.window.y,
                                          false) != 0)
        return DVC_BAD_ARGUMENT;
    engine_.ResetFrameCount();
    // Bits are rounded up to whole bytes per pixel: 12 bits give (12 + 7) / 8 = 2.
    engine_.SetReadoutReorder(kReorderNone, frame.width, frame.height, (sensor_.modelBitDepth + 7) / 8, 0);
    engine_.SetPhaseStatistics(false);
    return 0;
}

// Runs before the transport is started, so that no report, output slot or frame count of the last
// run is taken for one of this scan.
void CCamera::ArmScan(DvcReportCallback cb, uintptr_t user) {
    callbacks_.ArmReports(cb, user);
    reports_.Clear();
    FillOutputList(scanRun_.images().data(), scanRun_.images().size(), false);
    {
        // OnFrame offers buffers to the hand-over under this lock, so a late callback cannot meet
        // a half-finished reset.
        CsGuard g(frameLock_);
        handOver_.Reset();
        frames_.Reset();
    }
    ComputeOutputGeometry();
    run_.colourMode = run_.setup.colourMode;
    frames_.MarkNextDelivery();
}

int32_t CCamera::LaunchScan(const DvcScanParams& scan, int32_t modeCode) {
    const int32_t buffers = transfer_.bufferCount();
    // With one extra frame per image, two buffers belong to each type: 8 buffers give 4 types.
    const int32_t types = run_.setup.extraFrames == 1 ? buffers / 2 : buffers;
    ACQPARA* para =
        transfer_.FillTransportRecord(1, types, &CCamera::FrameForward, reinterpret_cast<uintptr_t>(this));
    // Without assembly the scan counts the frames it still has to deliver; with it, the assembler
    // counts those it has added.
    if (!scan.assemble) {
        transfer_.SetKind(DVC_TRANSFER_SCAN_FRAMES);
        scanRun_.ExpectFrames(types);
    } else {
        transfer_.SetKind(DVC_TRANSFER_SCAN_ASSEMBLY);
        scanRun_.assembly().ResetFrameCount();
    }
    // The workers have to be running before the start below, as frames can arrive from then on.
    workers_.Resume();
    settings_.dumpCounter = ParseTrailingNumber(settings_.testImage.fileName);
    settings_.CallSequenceProgress();
    HoldTransportFrames();
    const int32_t r = TransportStatus(transport::BusL_StartAcquisition(idLo_, idHi_, para));
    // A failed start returns here, before the object records a scan as running.
    if (r != 0) return r;
    online_ = false;
    // Marks the scan as waiting for its image. EndPendingSingle moves 1 to 2, and AddScanFrame
    // sets 0 when the assembled scan is over.
    singleState_ = 1;
    run_.mode = modeCode;
    return 0;
}

// Adds one processed frame to the assembly and, with the last one, makes and delivers the image.
// Earlier frames end at the first return below, having put a step report in the status list.
void CCamera::AddScanFrame(DvcImage& target) {
    int added = 0, expected = 0;
    scanRun_.assembly().GetFrameCounts(added, expected);
    // With 4 frames expected, counts 0, 1 and 2 report progress and 3 does not. LaunchScan has
    // already made one call, so there are four in all.
    if (added < expected - 1) settings_.CallSequenceProgress();
    const bool complete = scanRun_.AddFrame(target, added, expected);
    // In the status list, so the step is out before any later report (the
    // scan's own image among them) reaches the client.
    reports_.Append(UtFrameStatus{kScanStepStatus, 0, added, expected});
    workers_.PostStatus(kStatusDrain);
    // The error test needs a run without extra frames: with 4 expected, taking frame 4 while the
    // assembly is incomplete ends the scan. In other cases the run goes on waiting.
    if (!complete) {
        // The camera's last shot is in but an earlier one never reached the
        // worker (its buffer was written again first): no more come, so
        // the scan ends with its error report instead of waiting.
        if (run_.extraInUse == 0 && expected > 0 && handOver_.takenFrame() >= uint32_t(expected))
            ReportNoImage(DVC_REPORT_NO_USABLE_FRAME);
        return;
    }

    scanRun_.CompleteAssembly(target, run_.phase, frames_.lastFrameInfo());
    // Without an output slot there is nowhere to put the image, so the scan ends with its own
    // report code.
    DvcImage* delivery = outputs_.Current();
    if (!delivery) {
        ReportNoImage(DVC_REPORT_NO_OUTPUT_IMAGE);
        return;
    }
    // A scan whose image could not be made holds no image.
    auto noImage = [this] {
        // ReportNoImage moves a waiting run from 1 to 2; the 0 set afterwards marks the scan as
        // fully over.
        ReportNoImage(DVC_REPORT_NO_USABLE_FRAME);
        singleState_ = 0;
    };
    const int32_t r = scanRun_.MakeImage(engine_, *delivery, dibIntermediate_, sensor_.bitDepth);
    // Advances before the result is examined, so a failed image uses up its output slot too.
    outputs_.Advance();
    if (r != 0) return noImage();
    delivery->exposureTicks = frames_.lastFrameInfo().exposureTicks;
    delivery->fineExposure = frames_.lastFrameInfo().exposureRemainder;
    delivery->whiteLevel = scanRun_.assembled().whiteLevel;
    // The client gets the last frame's status code, unless normalising returns nonzero and its own
    // code takes over.
    int32_t code = lastReportCode_;
    if (scanRun_.assembly().Normalise() != 0) code = DVC_REPORT_SCAN_NORMALISED;
    scanRun_.FinishImage(engine_, *delivery, settings_.scanFilters);
    // With a preview target, the image made so far is just the source: the caller's DIB takes its
    // place as the delivery, so the exposure values are copied across to it.
    if (DvcImage* dib = scanRun_.TakePreviewTarget()) {
        // The caller's DIB receives the preview; its size was checked at
        // the start.
        if (MakeDibPreview(engine_.DibTables(), delivery, dib) != 0) return noImage();
        dib->exposureTicks = delivery->exposureTicks;
        dib->fineExposure = delivery->fineExposure;
        delivery = dib;
    }
    // The scan is over before its reports go out: a client may start the
    // next acquisition from them.
    singleState_ = 0;
    callbacks_.ReportImageReady(delivery);
    // The same image is announced twice, directly through the callback above and then as an entry
    // in the status list, which carries the code.
    reports_.Append(UtFrameStatus{code, reinterpret_cast<uintptr_t>(delivery)});
    workers_.PostStatus(kStatusDrain);
}

} // namespace devcore
