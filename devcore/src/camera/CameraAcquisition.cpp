// Acquisition control of the camera object: starting single, averaged and
// online acquisitions, changing a running one, the retrigger of a pending
// single image, the one-frame data transfer, abort and close.
#include "camera/Camera.h"

#include "base/Thread.h"
#include "camera/SyntheticCamera.h"
#include "engine/StepPlanning.h"
#include "image/ImageRecord.h"
#include "image/TestImageDump.h"
#include "transport/StatusMaps.h"
#include "transport/Transport.h"

#include <algorithm>
#include <cstring>

namespace devcore {

namespace {

// Scans up to the first zero entry, which ends the list; a code standing behind that zero is not
// found. A completely filled list has no zero, so kMaxSteps bounds the loop as well.
bool ListHasStep(const DvcProcessParams& p, int32_t code) {
    for (int i = 0; i < kMaxSteps && p.steps[i] != 0; ++i)
        if (p.steps[i] == code) return true;
    return false;
}

// Clears the lowest bit, so an odd size loses one line: 515 becomes 514 and 514 stays.
int32_t Even(int32_t v) { return v & ~1; }

// The frame the camera sends for a read-out: the window with its skipped
// rows and columns left out.
Rect FrameOf(const ReadoutSetup& setup) {
    Rect frame = setup.window;
    // A skip factor of 0 or 1 leaves the size alone, which also keeps a zero away from the
    // division. The quotient is cut: 1030 rows with skipV 4 give a frame of 257 rows.
    if (setup.skipV > 1) frame.height /= setup.skipV;
    if (setup.skipH > 1) frame.width /= setup.skipH;
    return frame;
}

} // namespace

// The plain function the transport can call. `user` is the camera pointer that StartAcquisition
// put into the transport record, so the object has to outlive the run.
void CCamera::FrameForward(int32_t status, uintptr_t user, FrameBufferEntry* entry) {
    auto* self = reinterpret_cast<CCamera*>(user);
    if (self) self->OnFrame(status, entry);
}

// Counterpart of FrameForward for the one-frame data transfer; StartDataTransfer hands it over
// with `this` as the user value.
void CCamera::DataForward(int32_t status, uintptr_t user, FrameBufferEntry* entry) {
    auto* self = reinterpret_cast<CCamera*>(user);
    if (self) self->OnDataTransfer(status, entry);
}

int32_t CCamera::StartImageAcquisition(const DvcAcquisParams& acq, const DvcProcessParams& process,
                                       DvcImage** images, int32_t count, DvcReportCallback cb, uintptr_t user) {
    bool expected = false;
    // A second call while one is still inside returns at once instead of waiting on the start
    // lock. The flag is taken before the guard below exists, so the refused call does not clear
    // the flag of the one that holds it.
    if (!startInProgress_.compare_exchange_strong(expected, true)) return DVC_START_RUNNING;
    struct Clear {
        std::atomic<bool>& flag;
        ~Clear() { flag = false; }
    } clear{startInProgress_};
    if (!images || count < 1 || !images[0]) return DVC_BAD_ARGUMENT;
    // Whether a single image is pending is decided under the start lock: a
    // queued start that the frame worker makes meanwhile has its run
    // pending too, and a start beside it would set up the buffers anew
    // that its frame is being processed into.
    CsGuard start(startLock_);
    int32_t mode = acq.modeCode;
    // PlanAcquisition makes the same replacement. It is needed here too because the code is
    // compared with run_.mode, which holds the code after replacement and translation.
    if (sensor_.traits().phaseReadout && mode == 0) mode = 312;
    if (singleState_ == 1) {
        // A local copy: the translation may change the variant, and a request that is merely
        // queued must not alter readoutVariant_ for the run still pending.
        int32_t variant = readoutVariant_;
        TranslateModeCode(sensor_, dualReadout_, mode, variant);
        ComputeReadoutKind(sensor_, mode, acq.windowOption, process);
        if (mode == 513) mode = 0;
        // A queued image has to use the mode of the pending run. Both sides are translated codes,
        // with 513 already turned into 0.
        if (mode != run_.mode) return DVC_BAD_ARGUMENT;
        const int32_t r = retrigger_.Queue(acq, process, images, count, cb, user);
        if (r == 0) run_.outputFormat = acq.outputKind;
        // A request that cannot be kept (its line list unreadable) is the
        // caller's record at fault.
        return r == 0 || r == DVC_START_RUNNING ? r : DVC_BAD_ARGUMENT;
    }
    // StartAcquisition takes startLock_ again on this thread, so the lock has to stay re-entrant.
    // The final `false` lets the new run begin with an empty status list.
    return StartAcquisition(acq, process, images, count, cb, user, false);
}

void CCamera::StartQueuedRetrigger() {
    // A start or stop under way on another thread may be waiting for this
    // worker: the queued start is left to it (a stop cancels it, a start
    // runs before it). A start that began a single run since this image
    // went out leaves it queued behind that run's image.
    if (startLock_.TryLock() != 0) return;
    struct Unlock {
        TKCriticalSection& lock;
        ~Unlock() { lock.Unlock(); }
    } unlock{startLock_};
    // Checked under the lock, since the state may have changed between the delivery of the image
    // and this point. The request has not been taken yet, so it stays in the queue.
    if (singleState_ == 1) return;
    CRetriggerQueue::Request request;
    if (!retrigger_.Take(request, settings_.linearity)) return;
    std::vector<DvcImage*> images = request.images;
    // `true` keeps the status list: reports of the image just finished may still be waiting in it,
    // and a normal start would clear them.
    const int32_t r = StartAcquisition(request.acq.record, request.process.record, images.data(),
                                       int32_t(images.size()), request.cb, request.user, true);
    // No caller is left to receive a return value, so the failure is appended as a report and a
    // worker is woken to drain the list.
    if (r != 0) {
        reports_.Append(UtFrameStatus{DVC_REPORT_RETRIGGER_FAILED, 0});
        workers_.PostStatus(kStatusDrain);
    }
}

// Commits the feature settings. If the first attempt is refused, the frame transfer is closed and
// the commit made once more; the second result is final. A caller must therefore expect the
// transfer to be closed afterwards, even on success.
int32_t CCamera::CommitWithRetry() {
    int32_t r = features_.Commit();
    if (r != 0) {
        transport::BusL_CloseFrameTransfer(idLo_, idHi_);
        // Keeps the bookkeeping in step with the transport, so that a following transfer_.Open
        // does not take the transfer for still open.
        transfer_.MarkClosed();
        r = features_.Commit();
    }
    return r;
}

// Builds configuration i on top of what the feature table holds for it: decode, overlay the
// acquisition's values, then put back the unused windows. Nothing is written to the camera here;
// WriteFrameConfigurations encodes and commits the record.
int32_t CCamera::BuildConfiguration(int32_t i, const DvcAcquisParams& acq, FrameConfigRecord& record) {
    const int32_t r = features_.DecodeConfig(i, record);
    if (r != 0) return r;
    const FrameConfigSettings& c = settings_.config[size_t(i)];
    FrameBuildInputs in{};
    in.acquisition = &acq;
    in.sensorType = sensor_.sensorType;
    in.transferFlag = 0;
    // The window comes from run_.setup, not from `acq`, so the new set-up must be stored in run_
    // before this is called. OpenAcquisition and ApplyOnlineParameter both do so.
    in.left = run_.setup.window.x;
    in.top = run_.setup.window.y;
    in.width = run_.setup.window.width;
    in.height = run_.setup.window.height;
    in.timingCode = c.gain;
    in.P = c.flag1;
    in.V5 = c.value16;
    in.V7 = c.second16;
    in.Q = c.flag2;
    in.S = c.flag3;
    in.T = c.byteValue;
    in.triggerMode = 0;
    in.modeSelector = readoutVariant_;
    in.G9 = settings_.frameSetting1;
    in.G12 = settings_.frameSetting2;
    in.G13 = 0;
    in.G14 = 1;
    in.G4 = 0;
    in.G15 = 0;
    in.configuration = i;
    BuildFrameConfig(in, features_.capability(), features_.twoField(), record);
    FrameConfigRecord opened{};
    // If the configuration as opened cannot be decoded, the record is used as built; this is not
    // treated as an error.
    if (features_.DecodeOpenedConfig(i, opened) == 0) RestoreUnusedWindows(opened, record);
    return 0;
}

int32_t CCamera::WriteFrameConfigurations(const DvcAcquisParams& acq) {
    const int32_t mode = acq.modeCode;
    // The phase read-outs 311 and 312 use one configuration per frame of a set: with extraFrames
    // 4, configurations 0 to 4 are written. Other modes write configuration 0 alone.
    const int32_t configs =
        sensor_.traits().phaseReadout && (mode == 311 || mode == 312) ? run_.setup.extraFrames + 1 : 1;
    for (int32_t i = 0; i < configs && i < kConfigurations; ++i) {
        FrameConfigRecord record{};
        int32_t r = BuildConfiguration(i, acq, record);
        if (r != 0) return r;
        if (sensor_.traits().phaseReadout)
            ApplySensorLineSettings(mode, i, settings_.sensorCalibration, record);
        r = features_.EncodeConfig(i, record);
        if (r != 0) return r;
        // Each configuration is committed before the next is built. An error at configuration 2
        // thus returns with 0 and 1 already in effect.
        r = CommitWithRetry();
        if (r != 0) return r;
    }
    return 0;
}

int32_t CCamera::OpenFrameTransfer(const DvcAcquisParams& acq) {
    // The one-frame data transfer and the image transfer share transfer_, so one of the other kind
    // has to be closed before its plan is replaced.
    if (transfer_.open() && transfer_.kind() != DVC_TRANSFER_FRAMES) CloseFrameTransfer();
    const int32_t mode = acq.modeCode;
    // The configurations are written before the transfer is opened, because CommitWithRetry may
    // close an open one. The synthetic camera has no feature settings to write.
    const int32_t r = synthetic_ ? 0 : WriteFrameConfigurations(acq);
    if (r != 0) return r;
    TransferPlan plan;
    plan.kind = DVC_TRANSFER_FRAMES;
    // Must agree with the number of configurations written by WriteFrameConfigurations: one type
    // for each, so 5 with extraFrames 4 in modes 311 and 312.
    plan.types = sensor_.traits().phaseReadout && (mode == 311 || mode == 312) ? run_.setup.extraFrames + 1 : 1;
    plan.extraFrames = run_.setup.extraFrames;
    plan.layout = BufferLayout::kPerRunKind;
    plan.runKind = acq.runKind;
    // The synthetic camera sizes the frames it writes itself.
    return transfer_.Open(idLo_, idHi_, plan, [this, &acq](int32_t status, FRAME_SEQUENCE& sequence) {
        // For a real camera the transport's own status is passed through unchanged.
        return synthetic_ ? synthetic_->OpenFrameTransfer(sequence, acq) : status;
    });
}

void CCamera::ComputeOutputGeometry() {
    Rect w = FrameOf(run_.setup);
    {
        // The transport's thread reads it for each frame it offers, under
        // the frame lock; a change of the online parameters writes it while
        // frames arrive.
        CsGuard g(frameLock_);
        run_.extraInUse = run_.setup.extraFrames;
    }
    // On a colour sensor, rows pair up in the Bayer pattern, so the output keeps whole pairs: 1030
    // rows with skipV 2 give 515, reduced to 514. A mono sensor keeps the odd row. Width is
    // treated alike, but only for split binning.
    if (run_.setup.skipV > 1 && !sensor_.mono) w.height = Even(w.height);
    if (run_.setup.skipH > 1 && sensor_.traits().binning == BinningFamily::kSplit && !sensor_.mono)
        w.width = Even(w.width);
    run_.outputWindow = w;
    run_.specialWidth = run_.setup.specialWidth;
    run_.specialHeight = run_.setup.specialHeight;
}

// Prepares the engine for the run from run_.workerProcess, which it modifies. The transfer must be
// open (descriptor 0 supplies the raw address), run_.setup and run_.phase set and the output list
// filled. Callers hold parameterLock_, as the worker's parameters are rewritten here.
int32_t CCamera::PrepareProcessing(const DvcAcquisParams& acq) {
    DvcProcessParams& p = run_.workerProcess.record;
    ReduceRegion(p, run_.setup, sensor_.mono);
    const Rect frame = FrameOf(run_.setup);
    SetSinglePlaneImage(transfer_.descriptor(0).address, frame.width, frame.height, sensor_.modelBitDepth, rawFrame_);
    rawFrame_.bayerPhase = run_.phase;
    // The first output image serves as the pattern for the intermediate images, so an empty output
    // list cannot be prepared.
    DvcImage* first = outputs_.Current();
    if (!first) return DVC_BAD_ARGUMENT;
    first->bayerPhase = run_.phase;
    first->exposureTicks = acq.exposureTicks;
    first->fineExposure = acq.fineExposure;
    if (InsertDefaultRawStep(p, run_.setup.extraFrames) != 0) return DVC_BAD_ARGUMENT;
    const int32_t bits = std::clamp(sensor_.bitDepth, 1, 16);
    // The tables are initialised once and kept for later runs. The depth is clamped first, so the
    // table length is asked for 1 to 16 bits whatever the sensor reports.
    if (engine_.DibTables().Length() == 0 && engine_.DibTables().Init(GetLutLength(bits)) != 0)
        return DVC_BAD_ARGUMENT;
    const int32_t m = acq.modeCode;
    const bool doubled =
        sensor_.mono && (m == 258 || m == 274 || m == 278 || m == 291 || m == 293 || m == 295);
    return engine_.PrepareIntermediateImages(rawFrame_, p, nullptr, *first, run_.setup.window.x, run_.setup.window.y,
                                             doubled) == 0
               ? 0
               : DVC_BAD_ARGUMENT;
}

// Runs a start in fixed stages: plan, open the transfer, arm the lists and the engine, fill the
// transport record, resume the workers, start. Each stage relies on what the one before left in
// run_ or transfer_, and the first error ends the start. Used by client starts, queued retriggers
// and calibration frames alike.
int32_t CCamera::StartAcquisition(const DvcAcquisParams& acqIn, const DvcProcessParams& processIn,
                                  DvcImage** images, int32_t count, DvcReportCallback cb, uintptr_t user,
                                  bool keepStatusList) {
    if (!images || count < 1 || !images[0]) return DVC_BAD_ARGUMENT;
    CsGuard start(startLock_);
    // Working copies, because planning rewrites the mode code and adjusts the processing record;
    // the caller's records stay as they were.
    DvcAcquisParams acq = acqIn;
    DvcProcessParams process = processIn;
    ReadoutSetup setup;
    int32_t r = PlanAcquisition(acq, process, setup);
    if (r != 0) return r;
    r = OpenAcquisition(acq, process, setup);
    if (r != 0) return r;
    r = ArmAcquisition(acq, images, count, cb, user, keepStatusList);
    if (r != 0) return r;
    const int32_t m = acq.modeCode;
    // Reads run_.outputWindow, so it has to follow ArmAcquisition, which computes that window.
    SetUpReadoutReorder(m);

    // One frame for a single image, as many as there are buffers for an average, and -1 for the
    // online kinds, which run until stopped.
    const int32_t frames =
        acq.runKind == DVC_RUN_SINGLE ? 1 : acq.runKind == DVC_RUN_AVERAGED ? transfer_.bufferCount() : -1;
    ACQPARA* para = transfer_.FillTransportRecord(frames, run_.setup.extraFrames + 1, &CCamera::FrameForward,
                                                  reinterpret_cast<uintptr_t>(this));

    run_.colourMode = run_.setup.colourMode;
    run_.outputFormat = acq.outputKind;
    run_.dibPreview = acq.outputKind == 4;
    // The intermediate bitmap is needed for output kind 4 alone; other kinds give its memory back.
    if (!run_.dibPreview) dibIntermediate_.Free();
    settings_.CallSequenceProgress();
    settings_.dumpCounter = ParseTrailingNumber(settings_.testImage.fileName);
    // After the settings the frame worker reads: a message of the stopped
    // run still queued returns on the halt until they are written.
    workers_.Resume();

    // The worker reads each frame after the transport's callback returned.
    HoldTransportFrames();
    r = synthetic_ ? synthetic_->StartAcquisition(para, acq)
                   : TransportStatus(transport::BusL_StartAcquisition(idLo_, idHi_, para));
    if (r != 0) return r;
    // Reached only after an accepted start. An averaged run counts as single here: it ends by
    // itself, and a further single request during it is queued by StartImageAcquisition.
    if (acq.runKind == DVC_RUN_SINGLE || acq.runKind == DVC_RUN_AVERAGED) {
        singleState_ = 1;
        online_ = false;
    } else {
        online_ = true;
        singleState_ = 0;
    }
    // Keeps the translated code, the form in which later requests and online changes are compared
    // with it.
    run_.mode = m;
    return 0;
}

// Turns the request into a read-out set-up, rewriting `acq` and `process` on the way, and decides
// whether the open transfer can be used again. It may stop the running acquisition, so a geometry
// error found afterwards does not leave the old run going.
int32_t CCamera::PlanAcquisition(DvcAcquisParams& acq, DvcProcessParams& process, ReadoutSetup& setup) {
    const bool single = acq.runKind == DVC_RUN_SINGLE || acq.runKind == DVC_RUN_AVERAGED;
    if (sensor_.traits().phaseReadout && single) {
        phaseCount_ = 5;
        engine_.SetPhaseCount(5);
    }
    engine_.ResetFrameCount();
    engine_.SetBinning(acq.modeClass, acq.modeParam[2], acq.modeParam[3], acq.modeParam[0], acq.modeParam[1]);
    // Repeated here because queued retriggers and calibration frames reach this point without
    // passing StartImageAcquisition.
    if (sensor_.traits().phaseReadout && acq.modeCode == 0) acq.modeCode = 312;
    // Output kind 4 already makes the bitmap preview, so a step list with its own bitmap output is
    // refused beside it.
    if (acq.outputKind == 4 && ListHasStep(process, kStepDibOutput)) return DVC_BAD_ARGUMENT;
    int32_t variant = readoutVariant_;
    TranslateModeCode(sensor_, dualReadout_, acq.modeCode, variant);
    // Unlike in the comparisons elsewhere, the translated variant is kept: BuildConfiguration
    // writes it as the mode selector.
    readoutVariant_ = variant;
    if (acq.modeCode == 513) {
        acq.modeCode = 0;
        settings_.frameSetting2 = 1;
    }
    run_.readoutKind = ComputeReadoutKind(sensor_, acq.modeCode, acq.windowOption, process);
    // An online run is stopped before any new start. A single or averaged run is stopped here only
    // when an online kind replaces it.
    if (online_ || (singleState_ != 0 && !single)) StopAcquisition();
    const int32_t r = ConfigureGeometry(sensor_, acq, run_.readoutKind, FeatureTableBinning(features_), process, setup);
    if (r != 0) return r;
    // A layout the open transfer was not made for opens it again. So does a
    // read-out of another shape: the buffers and the frames the camera was
    // opened for are the old read-out's, and a frame too short for the new
    // window would pass in a buffer long enough for the old one.
    const Rect frame = FrameOf(setup), opened = FrameOf(run_.setup);
    if (acq.runKind != run_.runKind || frame.width != opened.width || frame.height != opened.height)
        transfer_.MarkClosed();
    if (acq.runKind == DVC_RUN_AVERAGED || acq.runKind == DVC_RUN_ONLINE_AVERAGED) {
        // The averaged kinds fix their number of frames when the transfer is opened. If the preset
        // went from 8 to 16 since then, the transfer must be opened again although the frame size
        // is the same.
        if (transfer_.transportRecord()->frames != settings_.RunPreset(acq.runKind).values[kPresetFrameLimit])
            transfer_.MarkClosed();
    }
    return 0;
}

// Makes the planned request the current one in run_ and opens the transfer for it. The caller's
// shape comparison against the old run_.setup must be finished by now, as that set-up is
// overwritten here.
int32_t CCamera::OpenAcquisition(const DvcAcquisParams& acq, const DvcProcessParams& process,
                                 const ReadoutSetup& setup) {
    bool held;
    {
        CsGuard g(parameterLock_);
        // Assign can fail to keep the request. The processing record is then left alone too, so
        // the two do not get mixed from different requests.
        held = run_.acq.Assign(acq) == 0;
        if (held) run_.process.Assign(process);
    }
    if (!held) return DVC_FAILURE;
    run_.setup = setup;
    const int32_t m = acq.modeCode;
    const bool alternative = m == 277 || m == 278 || (m >= 290 && m <= 293) || m == 308 || m == 310;
    run_.phase = alternative ? sensor_.altBayerPhase : sensor_.bayerPhase;
    // Changed in run_.setup, not in the planned copy, and before the transfer is opened, so the
    // plan and the transport record both count one frame per image.
    if (m == 313 || m == 320) run_.setup.extraFrames = 0;
    settings_.frameSetting1 = sensor_.traits().twoHalf && acq.modeClass != 0 ? 1 : 0;
    // A delivery still running reads the record rewritten below.
    if (synthetic_) synthetic_->Stop();
    const int32_t r = OpenFrameTransfer(run_.acq.record);
    if (r != 0) return r;
    // Recorded once the transfer is open, since PlanAcquisition compares the next request's kind
    // with it.
    run_.runKind = acq.runKind;
    return 0;
}

int32_t CCamera::ArmAcquisition(const DvcAcquisParams& acq, DvcImage** images, int32_t count, DvcReportCallback cb,
                                uintptr_t user, bool keepStatusList) {
    if (!keepStatusList) {
        reports_.Clear();
    }
    // Online and averaged runs go round the given images again and again; a single run uses each
    // entry once.
    FillOutputList(images, std::size_t(count),
                   acq.runKind == DVC_RUN_ONLINE || acq.runKind == DVC_RUN_AVERAGED ||
                       acq.runKind == DVC_RUN_ONLINE_AVERAGED);
    int32_t r;
    {
        CsGuard g(parameterLock_);
        // The worker gets its own copy, because PrepareProcessing reduces the region and may
        // insert a step. run_.process keeps the request without these changes, and SameReadout
        // compares against that.
        run_.workerProcess = run_.process;
        // A change queued for the previous run must not be applied to this one.
        onlineChangePending_ = false;
        r = PrepareProcessing(run_.acq.record);
    }
    if (r != 0) return r;
    callbacks_.ArmReports(cb, user);
    {
        CsGuard g(frameLock_);
        handOver_.Reset();
    }
    ComputeOutputGeometry();
    return 0;
}

void CCamera::SetUpReadoutReorder(int32_t m) {
    engine_.SetPhaseStatistics(false);
    // Rounds up to whole bytes per pixel: 8 bits give 1, 12 bits give (12 + 7) / 8 = 2.
    const int32_t bytes = (sensor_.modelBitDepth + 7) / 8;
    const int32_t width = run_.outputWindow.width, height = run_.outputWindow.height;
    const int32_t packing = frames_.packing();
    if ((m >= 290 && m <= 293) || m == 308 || m == 310) {
        engine_.SetReadoutReorder(kReorderTwoRows, width, height, bytes, packing);
    } else if (m == 311 || m == 312) {
        // The five-phase order works on the rows before decimation: an output height of 400 with
        // decimationV 5 is set up as 2000 rows.
        engine_.SetReadoutReorder(kReorderFivePhases, width, height * run_.setup.decimationV, bytes, packing);
        if (!online_) engine_.SetPhaseStatistics(true);
    } else if (m == 313 || m == 320) {
        engine_.SetReadoutReorder(kReorderFiveBlocks, width, height, bytes, packing);
    } else {
        engine_.SetReadoutReorder(kReorderNone, width, height, bytes, packing);
    }
}

// Tells whether a request differs from the current run merely in values that the frame
// configurations carry, exposure for example, so that no processing has to be prepared anew. Both
// records must have been through mode translation and ConfigureGeometry. Descriptors are compared
// by content, since a caller may pass the same data at another address.
bool CCamera::SameReadout(const DvcAcquisParams& a, const DvcProcessParams& p, int32_t oldX, int32_t oldY) const {
    const DvcAcquisParams& o = run_.acq.record;
    const LineSettingList& la = o.features.lines;
    const LineSettingList& lb = a.features.lines;
    if (la.count != lb.count || la.flag != lb.flag) return false;
    for (int32_t i = 0; i < lb.count; ++i) {
        // A missing entry cannot be compared and counts as a difference.
        if (!la.entries || !lb.entries || !la.entries[i] || !lb.entries[i]) return false;
        if (la.entries[i]->maskB != lb.entries[i]->maskB) return false;
    }
    if (o.modeCode != a.modeCode || o.runKind != a.runKind || o.modeClass != a.modeClass ||
        !std::equal(o.modeParam, o.modeParam + 4, a.modeParam) || o.readoutOption != a.readoutOption ||
        o.optionFlag != a.optionFlag || o.windowOption != a.windowOption || o.outputKind != a.outputKind)
        return false;
    const DvcProcessParams& q = run_.process.record;
    if (!std::equal(q.steps, q.steps + kMaxSteps, p.steps)) return false;
    const auto* sa = static_cast<const ShadingDescriptor*>(q.stepData[kDataShading]);
    const auto* sb = static_cast<const ShadingDescriptor*>(p.stepData[kDataShading]);
    if ((sa == nullptr) != (sb == nullptr)) return false;
    // Shading blocks are compared by mode alone; other contents do not make the read-out a
    // different one.
    if (sa && sa->shadingMode != sb->shadingMode) return false;
    if (!std::equal(q.furtherFactors, q.furtherFactors + 3, p.furtherFactors) ||
        !std::equal(q.rawFactors, q.rawFactors + 4, p.rawFactors) ||
        !std::equal(q.engineWords, q.engineWords + 5, p.engineWords) || q.regionLeft != p.regionLeft ||
        q.regionTop != p.regionTop || q.regionWidth != p.regionWidth || q.regionHeight != p.regionHeight ||
        q.outputBinning != p.outputBinning)
        return false;
    if (oldX != run_.setup.window.x || oldY != run_.setup.window.y) return false;
    if (p.stepData[kDataColourMatrix]) {
        if (!q.stepData[kDataColourMatrix] ||
            std::memcmp(q.stepData[kDataColourMatrix], p.stepData[kDataColourMatrix], sizeof(ColourMatrixBlock)))
            return false;
    }
    const auto* da = static_cast<const DefectListDescriptor*>(q.stepData[kDataDefects]);
    const auto* db = static_cast<const DefectListDescriptor*>(p.stepData[kDataDefects]);
    if (da && db) {
        if (da->lengthBytes != db->lengthBytes) return false;
        // The length is known to be equal here. With a length above zero both word arrays must
        // exist before they are compared; an empty list needs none.
        if (da->lengthBytes > 0 && (!da->words || !db->words ||
                                    std::memcmp(da->words, db->words, std::size_t(da->lengthBytes))))
            return false;
    }
    return true;
}

// Changes a run in one of two ways. If the read-out stays the same, the new configurations are
// written at once, which also works without an online run. Otherwise the request is checked
// against the online run and left pending for the frame worker, which applies it through
// ApplyOnlineParameter.
int32_t CCamera::SetOnlineParameter(const DvcAcquisParams& acqIn, const DvcProcessParams& processIn) {
    DvcAcquisParams acq = acqIn;
    DvcProcessParams process = processIn;
    // The frame worker applies a pending change under this lock and writes
    // the run's setup as it does: the window is read under it too.
    CsGuard g(parameterLock_);
    const Rect old = run_.setup.window;
    int32_t variant = readoutVariant_;
    TranslateModeCode(sensor_, dualReadout_, acq.modeCode, variant);
    if (acq.modeCode == 513) acq.modeCode = 0;
    const int32_t kind = ComputeReadoutKind(sensor_, acq.modeCode, acq.windowOption, process);
    ReadoutSetup setup;
    const int32_t geometry = ConfigureGeometry(sensor_, acq, kind, FeatureTableBinning(features_), process, setup);
    if (geometry == 0 && run_.mode >= 0 && SameReadout(acq, process, old.x, old.y) &&
        setup.window.x == old.x && setup.window.y == old.y) {
        if (run_.acq.Assign(acq) != 0) return DVC_FAILURE;
        return WriteFrameConfigurations(run_.acq.record);
    }
    if (!online_) return DVC_NO_ONLINE_RUNNING;
    if (acq.modeCode != run_.mode || geometry != 0) return DVC_BAD_ARGUMENT;
    if (acq.modeCode == 0 && process.outputBinning != run_.workerProcess.record.outputBinning) return DVC_BAD_ARGUMENT;
    // The worker's list is the reference, as the engine was prepared from that one, including a
    // raw step inserted by default.
    if (CompareProcessingSteps(run_.workerProcess.record, process) != 0) return DVC_BAD_ARGUMENT;
    if (pendingAcq_.Assign(acq) != 0) return DVC_FAILURE;
    // The unadjusted record is stored, because ApplyOnlineParameter runs ConfigureGeometry on it
    // again.
    pendingProcess_.Assign(processIn);
    onlineChangePending_ = true;
    return 0;
}

// Applies the pending request in the frame worker, with parameterLock_ held by the caller. The
// geometry is worked out again, and an error there leaves run_ as it was. After that the order
// matters: set-up first, then the configurations that read it, then the worker's processing.
int32_t CCamera::ApplyOnlineParameter() {
    DvcAcquisParams acq = pendingAcq_.record;
    DvcProcessParams process = pendingProcess_.record;
    int32_t variant = readoutVariant_;
    TranslateModeCode(sensor_, dualReadout_, acq.modeCode, variant);
    if (acq.modeCode == 513) acq.modeCode = 0;
    const int32_t kind = ComputeReadoutKind(sensor_, acq.modeCode, acq.windowOption, process);
    ReadoutSetup setup;
    int32_t r = ConfigureGeometry(sensor_, acq, kind, FeatureTableBinning(features_), process, setup);
    if (r != 0) return r;
    // The transport keeps the frame size it opened with: the window stays.
    setup.window = run_.setup.window;
    run_.setup = setup;
    run_.acq.Assign(acq);
    r = WriteFrameConfigurations(run_.acq.record);
    if (r != 0) return r;
    run_.dibPreview = acq.outputKind == 4;
    if (!run_.dibPreview) dibIntermediate_.Free();
    run_.outputFormat = acq.outputKind;
    run_.process.Assign(process);
    run_.workerProcess = run_.process;
    r = PrepareProcessing(acq);
    // A failed preparation keeps the old mode code, but the output geometry is still brought in
    // line with the set-up already stored.
    if (r == 0) run_.mode = acq.modeCode;
    ComputeOutputGeometry();
    return r;
}

// Hands further images to an online run. A cyclic list reuses its images and needs none, so the
// call succeeds without looking at the arguments. Null entries are skipped.
int32_t CCamera::ContinueOnline(DvcImage** images, int32_t count) {
    if (!online_) return DVC_NO_ONLINE_RUNNING;
    if (outputs_.Cyclic()) return 0;
    if (!images || count < 0) return DVC_BAD_ARGUMENT;
    for (int32_t i = 0; i < count; ++i)
        if (images[i]) outputs_.Append(&images[i], 1);
    return 0;
}

// Replaces the whole list. Null entries are left out, so it may end up shorter than `count`.
void CCamera::FillOutputList(DvcImage* const* images, std::size_t count, bool cyclic) {
    outputs_.Clear();
    outputs_.SetCyclic(cyclic);
    for (std::size_t i = 0; i < count; ++i)
        if (images[i]) outputs_.Append(&images[i], 1);
}

// Halts the run and also ends a waiting calibration or piezo call. Use HaltRun where such a call
// has to go on.
int32_t CCamera::StopAcquisition() {
    const int32_t r = HaltRun();
    // A blocking call of the object's own waits for an internal acquisition
    // that will not end now: it is told so and woken.
    calibration_.Abort();
    piezo_.Abort();
    return r;
}

void CCamera::EndUndeliveredRun() {
    // Serialised with an abort still under way on another thread, which
    // holds the start lock; on a worker that abort would wait for us.
    if (workers_.OnWorker()) {
        HaltRun();
        return;
    }
    CsGuard g(startLock_);
    HaltRun();
}

// Takes a run down without telling the calibration or piezo objects. The teardown is completed
// even if the transport reports an error; that result is returned at the end.
int32_t CCamera::HaltRun() {
    if (synthetic_) synthetic_->Stop();
    // Dropped before the run ends, so that a worker finishing an image finds no queued request to
    // start.
    retrigger_.Cancel();
    if (singleState_ != 0 || online_) {
        if (const uint32_t ms = sensor_.traits().abortDelayMs) pfbase::Sleep(ms);
    }
    const int32_t r = TransportStatus(transport::BusL_AbortAcquisition(idLo_, idHi_));
    singleState_ = 0;
    online_ = false;
    workers_.Halt();
    // A report callback that stops runs on one of the workers: that one is
    // busy with the callback and is not waited for.
    workers_.WaitIdle();
    // The workers use these images and reports, so the lists are emptied after the wait, not
    // before it.
    outputs_.Clear();
    reports_.Clear();
    {
        CsGuard g(frameLock_);
        handOver_.Reset();
        frames_.Reset();
    }
    // The next start opens the transfer again instead of relying on buffers the abort interrupted.
    transfer_.MarkClosed();
    scanRun_.RestorePlanes();
    return r;
}

int32_t CCamera::AbortAcquisition() {
    // From a report callback the worker must not wait for a start that may
    // itself be waiting for this worker.
    if (workers_.OnWorker()) return StopAcquisition();
    CsGuard g(startLock_);
    if (synthetic_) {
        synthetic_->Stop();
        StopAcquisition();
        // The transport's result of the abort says nothing about a synthetic run and is not passed
        // on.
        return DVC_SUCCESS;
    }
    return StopAcquisition();
}

// Ends the standing run, then tries to close the transfer up to three times, with an abort and a
// pause of 100 ms after each refusal. The last transport status is returned.
int32_t CCamera::CloseFrameTransfer() {
    AbortStandingRun();
    BusLResult last = BUSL_OK;
    for (int attempt = 0; attempt < 3; ++attempt) {
        // The synthetic camera has no transfer to close; its delivery ends.
        if (synthetic_) synthetic_->Stop();
        last = synthetic_ ? BUSL_OK : transport::BusL_CloseFrameTransfer(idLo_, idHi_);
        if (last == BUSL_OK) {
            singleState_ = 0;
            online_ = false;
            transfer_.MarkClosed();
            dataState_ = 0;
            // Freed only after the transport confirmed the close, as until then it may still write
            // into the buffers.
            transfer_.ReleaseFrameBuffers();
            break;
        }
        AbortAcquisition();
        pfbase::Sleep(100);
    }
    transfer_.Forget();
    return TransportStatus(last);
}

// Fetches one frame of data with configuration 1. A call without a buffer just asks for the size;
// with a buffer the transfer is started and the result arrives through the callback. A frame
// transfer still open is closed first.
int32_t CCamera::StartDataTransfer(DataTransferRecord* record, DvcDataCallback cb, uintptr_t user) {
    if (!record) return DVC_BAD_ARGUMENT;
    if (transfer_.open() && transfer_.kind() != DVC_TRANSFER_DATA) {
        const int32_t r = CloseFrameTransfer();
        if (r != 0) return r;
    }
    if (singleState_ == 1 || dataState_ != 0 || online_) return DVC_BAD_ARGUMENT;
    clientData_ = record;
    callbacks_.SetDataCallback(cb, record, user);
    FrameConfigRecord config{};
    int32_t r = features_.DecodeConfig(1, config);
    if (r != 0) return r;
    SetTransferWindow(record->first, record->second, 0, config);
    r = features_.EncodeConfig(1, config);
    if (r == 0) r = CommitWithRetry();
    if (r != 0) return r;
    TransferPlan plan;
    plan.kind = DVC_TRANSFER_DATA;
    plan.firstType = 1;
    r = transfer_.Open(idLo_, idHi_, plan);
    if (r != 0) return r;
    const uint32_t bytes = transfer_.dataFrameBytes();
    // Size query: the needed number of bytes is stored in the record and no acquisition is
    // started.
    if (!record->buffer) {
        record->size = bytes;
        return 0;
    }
    FrameBufferEntry entry{record->buffer, record->size};
    // A client buffer that is too small, say 1000 bytes for a frame of 4096, is not given to the
    // transport; an internal buffer of the full size receives the frame instead.
    if (record->size < bytes) {
        transfer_.SetExtraFrames(0);
        r = transfer_.AllocateFrameBuffers(0, bytes);
        if (r != 0) return r;
        entry = FrameBufferEntry{transfer_.descriptor(0).address, uint32_t(transfer_.descriptor(0).size)};
    }
    ACQPARA* para = transfer_.FillDataRecord(entry, &CCamera::DataForward, reinterpret_cast<uintptr_t>(this));
    // Set before the start, so that a frame arriving during the call already meets the state
    // "starting".
    dataState_ = 2;
    workers_.Resume();
    r = TransportStatus(transport::BusL_StartAcquisition(idLo_, idHi_, para));
    // The frame may be delivered before the start returns: only a transfer
    // still starting becomes running.
    int32_t starting = 2;
    dataState_.compare_exchange_strong(starting, r == 0 ? 1 : 0);
    return r;
}

} // namespace devcore
