// The automatic white-balance calibration of the camera object base: the
// bright and dark light calibrations, which search an exposure at which the
// brightest channel lies inside the control core's window, and the
// white-balance measurement. A run takes place on the AWB worker; each step
// grabs an image through the camera's own Grab and waits for its result,
// which arrives on the image worker or the control core's thread.
#include "CallTrace.h"
#include "CamBase.h"
#include "CameraTypes.h"
#include "NumericHelpers.h"
#include "TypeSummary.h"
#include "UcxImpl.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace ucx {
namespace {

// Numbers the white-balance measurements of the process for the debug image
// names.
std::atomic<int32_t> g_awbRun{1};

// The index is the kind of run: 0 bright, 1 dark, 2 values. AwbTriple and the kDone table in
// StartAwbGrab use the same numbering, so the three orders must stay in step.
const char* const kKindNames[3] = {"BrightCalib", "DarkCalib", "Values"};

// The trace index of the calibration's debug images and of its step reports.
constexpr int kTraceAwbImages = 125;
constexpr int kTraceAwbStep = 126;

// Results of the control core's light calibrations, and the API's answers.
constexpr int32_t kCoreTooDark = 51;
constexpr int32_t kCoreTooBright = 52;
// The two pairs run in opposite order: the core's 51 becomes 46 and its 52 becomes 45. OnAwbResult
// therefore translates each code by name, as a fixed offset would swap dark and bright.
constexpr int32_t kAwbTooBright = 45;
constexpr int32_t kAwbTooDark = 46;
// The status a step starts with: no result yet.
constexpr int32_t kAwbNoResult = UCX_ERR_NOT_STARTED;

constexpr int32_t kPhaseOfNoMask = 6;

} // namespace

const char* AwbTypeCode(int32_t type) { return TraitsOf(type).awbCode; }

bool CamBase::TraceOut(int index) const { return owner_ && owner_->Trace().TraceOut(index); }
bool CamBase::TraceIn(int index) const { return owner_ && owner_->Trace().TraceIn(index); }

// Returns the object's own storage, three doubles long, so writing through it changes the stored
// calibration. An index other than 0 or 1 selects the triple of the last measurement.
double* CamBase::AwbTriple(int32_t index) {
    return index == 0 ? awbBright_ : index == 1 ? awbDark_ : awbLast_;
}

int32_t CamBase::AWBCalibrationBright(double* values) { return RunLightCalibration(kAwbBright, 0, values); }
int32_t CamBase::AWBCalibrationDark(double* values) { return RunLightCalibration(kAwbDark, 1, values); }

// Runs a light calibration synchronously: the job goes to the worker, and status and triple are
// read only after Send has returned. A search that fails has zeroed the triple by then, so the
// caller receives zeros along with the error code.
int32_t CamBase::RunLightCalibration(int32_t code, int32_t index, double* values) {
    if (!values) return UCX_ERR_PARAMETER;
    if (acquisitionState_ != 0) return UCX_ERR_CAMERA_BUSY;
    // The send waits for the worker to run the job: without a worker it
    // would wait forever.
    if (!awbWorkerRunning_) return UCX_ERR_NO_CAMERA;
    // A callback left by an earlier StartAWB must not receive the steps of a light calibration. It
    // is cleared before the send because the steps read it on other threads.
    awbCallback_ = nullptr;
    awbContext_ = nullptr;
    awbMaxSteps_ = kAwbLightSteps;
    awbWorker_.Send(code);
    std::memcpy(values, AwbTriple(index), 3 * sizeof(double));
    return awbStatus_;
}

// Either pointer may be null, which leaves that triple and its present flag as they are. The
// stored values reach the control core at the start of the next measurement of kind 2.
int32_t CamBase::SetAWBCalibration(const double* bright, const double* dark) {
    if (bright) {
        std::memcpy(awbBright_, bright, sizeof awbBright_);
        awbBrightPresent_ = 1;
    }
    if (dark) {
        std::memcpy(awbDark_, dark, sizeof awbDark_);
        awbDarkPresent_ = 1;
    }
    return UCX_OK;
}

int32_t CamBase::StartAWB(int32_t maxSteps, ucxAwbCB callback, void* context) {
    if (!callback) return UCX_ERR_PARAMETER;
    if (acquisitionState_ != 0) return UCX_ERR_CAMERA_BUSY;
    // A job queued without a worker would run at some later open.
    if (!awbWorkerRunning_) return UCX_ERR_NO_CAMERA;
    // Callback, context and step limit are stored before the job is queued, since the worker may
    // start at once. UCX_OK means only that the job was queued; the steps report through the
    // callback.
    awbCallback_ = callback;
    awbContext_ = context;
    awbMaxSteps_ = uint32_t(maxSteps);
    awbWorker_.Put(kAwbValues);
    return UCX_OK;
}

int32_t CamBase::RunAwbCalibration(int32_t code) {
    int32_t kind;
    switch (code) {
    case kAwbBright: kind = 0; break;
    case kAwbDark: kind = 1; break;
    case kAwbValues: kind = 2; break;
    default: return code - kAwbValues;
    }
    // Storing the return value matters for runs refused before their first grab:
    // RunAwbCalibrationKind then returns an error without touching awbStatus_, and
    // RunLightCalibration reads its answer from there.
    awbStatus_ = RunAwbCalibrationKind(kind);
    return awbStatus_;
}

// Builds the parameters anew for a single grab of the full sensor, from 0,0 to SensorX,SensorY.
// White balance, references and colour correction are off, so that an earlier correction does not
// enter the values being measured.
void CamBase::ResetAwbGrabParams() {
    awbGrab_.AdaptAcquisParamsToType(int32_t(type_));
    UcxAcquisParams& p = awbGrab_.params;
    p.runas = UCX_RUNAS_SINGLE;
    p.stdTicks = 0;
    p.addTicks = 0;
    p.progressProc = nullptr;
    p.progressUser = 0;
    p.complProc = nullptr;
    p.completionUser = 0;
    p.notifymask = 0;
    p.bwhitebalance = 0;
    p.busewhiteref = 0;
    p.buseblackref = 0;
    p.ccdtransferCode = 0;
    p.correctColors = 0;
    p.ciCode = 0;
    p.rcsensorBounds[0] = 0;
    p.rcsensorBounds[1] = 0;
    p.rcsensorBounds[2] = int32_t(summary_.SensorX);
    p.rcsensorBounds[3] = int32_t(summary_.SensorY);
}

int32_t CamBase::StartAwbGrab(double seconds, int32_t kind) {
    static const ucxCompletionProc kDone[3] = {&CamBase::AwbBrightDone, &CamBase::AwbDarkDone,
                                               &CamBase::AwbValuesDone};
    ResetAwbGrabParams();
    {
        TKCriticalSectionAutoBlock hold(&exposureLock_);
        // The search counts in seconds and the exposure object takes whole microseconds: 0.25
        // becomes 250000, and a fraction of a microsecond is cut off.
        exposure_.SetMicroSeconds(uint32_t(seconds * 1e6));
    }
    // Gamma is switched off for each step, not once per run, because OnAwbResult puts the saved
    // setting back after each result.
    GetGammaIF()->SetGammaActive(0);
    awbGrab_.params.complProc = kDone[kind];
    awbGrab_.params.completionUser = reinterpret_cast<uintptr_t>(this);
    // Both must be reset before Grab: the completion runs on another thread and may deliver its
    // result before Grab returns, and a later reset would wipe that result out.
    awbStatusSet_ = 0;
    awbStatus_ = kAwbNoResult;
    return Grab(&awbGrab_.params, nullptr);
}

// Searches for a usable exposure on the worker's thread. Each step starts a grab, waits for
// awbStepEvent_ and reads the verdict: too dark lengthens the exposure, too bright shortens it,
// and other results end the round. Success ends the run.
int32_t CamBase::RunAwbCalibrationKind(int32_t kind) {
    if (running_ || acquisitionState_ != 0) return UCX_ERR_ACQ_RUNNING;
    if (!owner_) return UCX_ERR_PARAMETER;
    const ControlCore& core = owner_->Core();
    // The core needs the bit depth and matrix before it judges an image. A measurement of kind 2
    // also builds on the bright and dark triples, so it stops here if the core refuses them.
    if (core.SetAwbBitDepth(int32_t(summary_.BitDepth)) != 0 || core.SetAwbMatrix(defaultMatrix_) != 0 ||
        (kind == 2 && core.SetAwbCalibrationValues(awbBright_, awbDark_) != 0))
        return UCX_ERR_PARAMETER;
    awbStartExposureUs_ = uint32_t(GetExposureTime());
    awbGammaSaved_ = GetGammaIF()->IsGammaActive();

    double e = std::clamp(awbStartExposureUs_ / 1e6, kAwbShortestSeconds, kAwbLongestSeconds);
    double d = 2.0;
    int32_t previous = 0;
    ResetAwbGrabParams();
    UcxImageInfo info{};
    GetAcquisitionInfo(&awbGrab_.params, &info);

    // A round that ends without success is followed by another while rounds remain. Exposure, step
    // factor and last direction are declared outside the loop, so the next round continues from
    // the exposure reached; only the step counter starts again.
    for (int round = 0; round < kAwbRounds; ++round) {
        awbStepCounter_ = 0;
        while (awbStepCounter_ < awbMaxSteps_) {
            const int32_t started = StartAwbGrab(e, kind);
            if (started != UCX_OK) {
                if (TraceOut(kTraceAwbStep)) TraceLine("StartAWBCalibration: %ld\n", long(started));
                std::fill(AwbTriple(kind), AwbTriple(kind) + 3, 0.0);
                return started;
            }
            const uint32_t readout = FindAcqProps(&summary_, awbGrab_.params.mode)->CCDReadOutType;
            const uint32_t waitMs = EstimateAcquisitionTime(info.DimX, info.DimY, info.PlaneBytes,
                                                            int32_t(info.Channels), uint32_t(e) * 1000u, readout);
            awbStepEvent_.TimedWait(waitMs);
            // The flag decides, not the event: AbortAwbStep signals the event without setting the
            // flag, so a failed grab takes the same path as a wait that ran out.
            if (!awbStatusSet_) {
                // The image never came: give up the grab and this round.
                AbortAcquisition();
                break;
            }
            const int32_t status = awbStatus_;
            if (status != kAwbTooDark && status != kAwbTooBright) break;
            // The exposure already stands at its limit and the verdict asks to go further, so more
            // steps cannot help. The callback gets the maximum as its step number, which tells the
            // client that this was the last one.
            if ((status == kAwbTooBright && e <= kAwbShortestSeconds) ||
                (status == kAwbTooDark && e >= kAwbLongestSeconds)) {
                if (const ucxAwbCB callback = awbCallback_.load()) {
                    double ones[3] = {1.0, 1.0, 1.0};
                    const int32_t maximum = int32_t(awbMaxSteps_.load());
                    callback(maximum, maximum, ones, 0, UCX_ERR_GENERAL, awbContext_.load());
                }
                break;
            }
            // Each reversal of the direction halves the step factor's excess
            // over 1.
            if (status == kAwbTooDark) {
                // Starting at 0.01 s with factor 2, two dark verdicts give 0.02 and 0.04. A bright
                // one then halves the excess, so the factor is 1.5 and the exposure 0.0267;
                // another dark one gives 1.25 and 0.0333, as far as the limits allow.
                if (previous == kAwbTooBright) d = (d - 1.0) * 0.5 + 1.0;
                // The clamp puts the exposure exactly on the limit, which the limit test above
                // relies on when the next verdict points the same way.
                e = std::min(e * d, kAwbLongestSeconds);
            } else {
                if (previous == kAwbTooDark) d = (d - 1.0) * 0.5 + 1.0;
                e = std::max(e / d, kAwbShortestSeconds);
            }
            ++awbStepCounter_;
            previous = status;
        }
        if (awbStatus_ == UCX_OK) break;
    }
    // The number rises after a measurement, so images of the light calibrations made before it
    // carry the same number as the measurement they precede.
    if (kind == 2) ++g_awbRun;
    if (awbStatus_ != UCX_OK) std::fill(AwbTriple(kind), AwbTriple(kind) + 3, 0.0);
    return awbStatus_;
}

// Common completion of the three kinds. An image is evaluated and an end without an image aborts
// the step; other notifications return 0 and leave the worker waiting.
int32_t CamBase::OnAwbImage(int32_t status, const UcxImage* image, int32_t index) {
    if (status == UCX_COMPLETION_IMAGE) {
        running_ = 0;
        return EvaluateAwbImage(image, index);
    }
    if (status == UCX_COMPLETION_END || status == UCX_COMPLETION_END_OTHER) {
        running_ = 0;
        if (awbCallback_ && index == 2) {
            double ones[3] = {1.0, 1.0, 1.0};
            ReportAwbStep(ones, 0, UCX_ERR_GENERAL);
        }
        return AbortAwbStep();
    }
    return 0;
}

int32_t CamBase::AbortAwbStep() {
    awbStatus_ = UCX_ERR_GENERAL;
    awbStepEvent_.Signal();
    return 1;
}

// Describes the image to the control core and asks for a verdict. The light calibrations answer in
// the call itself and go straight to OnAwbResult; a measurement answers later through AwbResult,
// so its step is still open when this returns.
int32_t CamBase::EvaluateAwbImage(const UcxImage* image, int32_t index) {
    // A completion without its image ends the step like a grab that failed.
    if (!image) return AbortAwbStep();
    DvcImage frame{};
    // The frame borrows the image's buffers; no pixels are copied here.
    frame.data = image->pBw;
    frame.plane[0] = image->pRed;
    frame.plane[1] = image->pGreen;
    frame.plane[2] = image->pBlue;
    frame.format = image->channels;
    frame.width = image->dimX;
    frame.height = image->dimY;
    frame.bitDepth = int32_t(summary_.BitDepth);
    frame.bayerPhase = image->colorMask == 0x7FFFFFFF ? kPhaseOfNoMask : image->colorMask;
    frame.rawState = 0;
    frame.defectsCorrected = 1;
    frame.interpolated = 1;
    frame.exposureTicks = int32_t(image->stdTicks);
    frame.fineExposure = int32_t(image->addTicks);
    frame.whiteLevel = int32_t(image->bitmask);

    if (TraceOut(kTraceAwbImages) && image->channels == 3 && index >= 0 && index <= 2) {
        char name[128];
        // The first step of a bright calibration in run 1 gives the type code followed by
        // _AWBImg_1BrightCalib_1.bia.
        std::snprintf(name, sizeof name, "%s_AWBImg_%d%s_%d.bia", AwbTypeCode(int32_t(type_)), int(g_awbRun.load()),
                      kKindNames[index], int(awbStepCounter_.load() + 1));
        WriteAwbImage(name, image->pRed, image->pGreen, image->pBlue, uint32_t(image->dimX), uint32_t(image->dimY), 2,
                      image->exposuretime, image->orientation, image->bitmask);
    }
    if (!owner_) return OnAwbResult(DVC_FAILURE, nullptr, 100, index);
    const ControlCore& core = owner_->Core();
    if (index == 0 || index == 1) {
        double values[3] = {0.0, 0.0, 0.0};
        const int32_t status = index == 0 ? core.GetAwbLightCalibrationBright(&frame, values)
                                          : core.GetAwbLightCalibrationDark(&frame, values);
        return OnAwbResult(status, values, 100, index);
    }
    return core.GetAwbFromImage(&frame, &CamBase::AwbResult, reinterpret_cast<uintptr_t>(this)) != 0 ? 1 : 0;
}

int32_t CamBase::OnAwbResult(int32_t status, const double* values, int32_t quality, int32_t index) {
    if (index < 0 || index > 2) index = 2;
    if (status == 0) {
        if (values) std::memcpy(AwbTriple(index), values, 3 * sizeof(double));
        if (index == 0) awbBrightPresent_ = 1;
        if (index == 1) awbDarkPresent_ = 1;
        SetAwbStatus(UCX_OK);
    } else if (status == kCoreTooDark) {
        SetAwbStatus(kAwbTooDark);
    } else if (status == kCoreTooBright) {
        SetAwbStatus(kAwbTooBright);
    }
    // Only a measurement returns to the exposure the run began with. Bright and dark calibrations
    // keep the exposure of their last step.
    if (index == 2) SetExposureTime(awbStartExposureUs_);
    GetGammaIF()->SetGammaActive(awbGammaSaved_);
    int32_t answer = 0;
    if (awbCallback_) {
        // The callback receives a copy through a writable pointer, so its changes do not reach the
        // core's values. Without values it sees zeros.
        double shown[3] = {0.0, 0.0, 0.0};
        if (values) std::memcpy(shown, values, sizeof shown);
        answer = ReportAwbStep(shown, quality, awbStatus_);
    }
    const bool known = status == 0 || status == kCoreTooDark || status == kCoreTooBright;
    const int32_t result = answer == 0 && known ? 0 : 1;
    // Signalled last: the worker then reads the status and may start the next step, which switches
    // gamma off again. An earlier signal would let the gamma restore above collide with that step.
    awbStepEvent_.Signal();
    return result;
}

int32_t CamBase::ReportAwbStep(double* values, int32_t quality, int32_t result) {
    // Read once: a light calibration may clear the callback meanwhile.
    const ucxAwbCB callback = awbCallback_.load();
    if (!callback) return 0;
    void* const context = awbContext_.load();
    const uint32_t maximum = awbMaxSteps_.load();
    // The counter rises only after the verdict has been handled, so the step in progress is the
    // counter plus one.
    const uint32_t step = awbStepCounter_ + 1;
    if (TraceIn(kTraceAwbStep)) {
        TraceLine("ucxAwbCB(step,maxsteps,awbValues[3],quality,result, pContext)\n");
        TraceLine("step=%u,maxsteps=%u\n", unsigned(step), unsigned(maximum));
        TraceLine("awbValues: %6.3f,%6.3f,%6.3f\n", values[0], values[1], values[2]);
        TraceLine("quality=%u,result=%ld,pContext=%p\n", unsigned(quality), long(result), context);
        TraceEnd();
    }
    const int32_t answer = callback(int32_t(step), int32_t(maximum), values, quality, result, context);
    if (TraceOut(kTraceAwbStep)) TraceLine("ucxCompletionProc(step=%ld,...) : %d\n", long(step), int(answer));
    return answer;
}

int32_t CamBase::SetAwbStatus(int32_t status) {
    awbStatus_ = status;
    awbStatusSet_ = 1;
    return UCX_OK;
}

// The three completions differ only in the kind they pass on. The camera pointer is the
// completionUser set in StartAwbGrab.
int32_t UCX_CALL CamBase::AwbBrightDone(int32_t status, UcxImage* image, uintptr_t camera) {
    return camera ? reinterpret_cast<CamBase*>(camera)->OnAwbImage(status, image, 0) : 1;
}

int32_t UCX_CALL CamBase::AwbDarkDone(int32_t status, UcxImage* image, uintptr_t camera) {
    return camera ? reinterpret_cast<CamBase*>(camera)->OnAwbImage(status, image, 1) : 1;
}

int32_t UCX_CALL CamBase::AwbValuesDone(int32_t status, UcxImage* image, uintptr_t camera) {
    return camera ? reinterpret_cast<CamBase*>(camera)->OnAwbImage(status, image, 2) : 1;
}

// The answer of OnAwbResult is dropped here, so a client's nonzero reply to a measurement step
// does not travel back to the core.
void DVC_CALL CamBase::AwbResult(int32_t status, const double* values, int32_t quality, uintptr_t camera) {
    if (camera) reinterpret_cast<CamBase*>(camera)->OnAwbResult(status, values, quality, 2);
}

} // namespace ucx
