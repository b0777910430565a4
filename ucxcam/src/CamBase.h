#pragma once
// The camera object's base: every camera the API opens is one object of a
// class derived from it. It answers every camera-level operation with a
// default (not open, not implemented or not supported), owns the
// progress timer of an acquisition, the image and white-balance workers
// and the message list between the control core's callback thread and the
// image worker. The concrete camera classes override what they support.
//
// Threads: the timer thread calls OnTimer (and through it AbortAcquisition)
// beside the client's threads, and a client may abort from another thread
// than the one its acquisition waits on (the progress state is atomic); the
// message list is only touched under its lock; everything else belongs to
// the client's calling thread.
#include "AcquisParamsOwner.h"
#include "CameraObject.h"
#include "ExposureTimeState.h"
#include "FeatureInterfaces.h"
#include "TKTimer.h"
#include "base/VersionRecord.h"
#include "devcore/DvcRecords.h"
#include "tk/TKCriticalSection.h"
#include "tk/TKEvent.h"
#include "tk/TKList.h"
#include "tk/TKThreadedMessageQueue.h"
#include "ucxcam/UcxRecords.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace ucx {

// The white-balance worker's jobs, four characters read as a little-endian
// word: bright and dark light calibration, white-balance measurement.
enum : int32_t {
    kAwbBright = 0x41776242,   // "AwbB"
    kAwbDark = 0x41776244,     // "AwbD"
    kAwbValues = 0x41776256,   // "AwbV"
};
// The calibration's exposure search: limits in seconds, and the rounds.
constexpr double kAwbShortestSeconds = 1e-6;
constexpr double kAwbLongestSeconds = 3.0;
constexpr int kAwbRounds = 3;
// The light calibrations' step limit.
constexpr uint32_t kAwbLightSteps = 25;
// The short name of a camera type in the calibration's debug image names.
const char* AwbTypeCode(int32_t type);

// Rows of the default colour matrix table.
constexpr int kDefaultMatrixRows = 14;

// The default colour matrix of a variant: row `variant` (0 to 13); 3 for
// another variant, 8 for a null output.
int32_t DefaultColorMatrixOfVariant(int32_t variant, double* out);
// By camera type: 0 -> row 0, 1 -> 1, 2 and 19 -> 5, 3 -> 2, 4 -> 9,
// 5 -> 10; 3 for another type or a null output.
int32_t DefaultColorMatrixOfType(int32_t type, double* out);

class CamBase : public CameraObject {
public:
    struct UtMessage {
        int32_t code;
        UcxImage* image;
    };

    // With an owner the mode-adjustment records are asked of its control
    // core at once (the camera is open there by then).
    CamBase(uint32_t guidLo, uint32_t guidHi, int32_t variant, UcxImpl* owner = nullptr);
    ~CamBase() override;

    // --- CameraObject
    uint64_t Guid() const override { return (uint64_t(guidHi_) << 32) | guidLo_; }
    bool IsOpen() const override { return opened_ != 0 && !removed_; }
    void SetIdentity(int32_t type, int32_t code, int32_t subtype, const char* serialText,
                     int32_t serialNumber) override;
    void SetOwner(UcxImpl* owner) override { owner_ = owner; }
    void SetOpenedState(bool opened) override { opened_ = opened ? 1 : 0; }
    void SetCameraType(int32_t type) override { type_ = uint32_t(type); }
    int32_t CameraType() const override { return int32_t(type_); }
    int32_t CameraCode() const override { return classification_; }
    void MarkRemoved() override;
    bool Removed() const override { return removed_; }
    int32_t VariantCode() const override { return variant_; }

    // --- Operations in slot order, with the base's answers.
    // The progress timer's expiry: the client's progress procedure, whose
    // nonzero answer aborts the acquisition.
    int OnTimer();
    int32_t Dispose(void* value, uint32_t code) override;
    int32_t ConfigureBehavior(uint32_t flags) override;
    virtual int32_t GetType() { return int32_t(type_); }
    virtual int32_t GetSubtype() { return -1; }
    virtual int32_t GetVariant() { return variant_; }
    int32_t IsConnected() override { return 0; }
    virtual int32_t GetCameraInfo(UcxCameraInfo*) { return UCX_ERR_NO_CAMERA; }
    virtual int32_t GetAcquisitionInfo(const UcxAcquisParams*, UcxImageInfo*) { return UCX_ERR_NO_CAMERA; }
    virtual int32_t IsAcquisitionModeSupported(int32_t mode);
    virtual int32_t HasShadingSupport(int32_t) { return 0; }
    virtual int32_t Grab(UcxAcquisParams*, UcxImage*) { return UCX_ERR_NO_CAMERA; }
    virtual int32_t Acquire(UcxAcquisParams*, UcxImage**, uint32_t) { return UCX_ERR_NO_CAMERA; }
    virtual int32_t ModifyLiveAcquisParams(const UcxAcquisParams*) { return UCX_ERR_NO_CAMERA; }
    virtual int32_t AbortAcquisition() { return UCX_ERR_NO_CAMERA; }
    // Returns once no completion procedure of this camera is still running
    // (on another thread than the caller's).
    virtual void AwaitDeliveries() {}
    virtual int32_t CloseImageTransfer() { return UCX_ERR_NO_CAMERA; }
    virtual int32_t FreeInternalMemory(uint32_t) { return UCX_ERR_NO_CAMERA; }
    virtual int32_t SetImageWhiteBalance(double, double, double) { return UCX_ERR_NO_CAMERA; }
    virtual int32_t SetWhiteBalance(double, double, double) { return UCX_ERR_NO_CAMERA; }
    virtual int32_t GetCurrentWhiteBalance(double*, double*, double*) { return UCX_ERR_NO_CAMERA; }
    virtual int32_t SetExposureTime(uint32_t) { return UCX_ERR_NO_CAMERA; }
    virtual int32_t SetExposureTime2(uint32_t, uint32_t) { return UCX_ERR_NO_CAMERA; }
    virtual int32_t GetExposureTime() { return UCX_ERR_NO_CAMERA; }
    virtual int32_t SetPeltier(int32_t, int32_t) { return UCX_ERR_NO_CAMERA; }
    virtual int32_t ActivatePeltier(int32_t) { return UCX_ERR_NO_CAMERA; }
    virtual int32_t IsLiveSupported(int32_t) { return 0; }
    virtual int32_t GetFirmwareVersionFromCamera(VersionRecord*) { return UCX_ERR_NO_CAMERA; }
    virtual int32_t MSecToTicks(int32_t, int32_t, int32_t) { return 0; }
    virtual int32_t TicksToMSec(int32_t, int32_t, int32_t) { return 0; }
    virtual Tt MSecToTt(int32_t, int32_t, int32_t) { return Tt{0, 0}; }
    virtual int32_t TtToMSec(Tt, int32_t, int32_t) { return 0; }
    virtual int32_t TtToMicroSeconds(Tt, int32_t, int32_t) { return 0; }
    virtual Tt MicroSecondsToTt(int32_t, int32_t, int32_t, int32_t) { return Tt{0, 0}; }
    virtual Tt NanoSecondsToTt(uint64_t, int32_t, int32_t, int32_t) { return Tt{0, 0}; }
    virtual uint64_t TtToNanoSeconds(Tt, int32_t, int32_t) { return 0; }
    virtual int32_t MicroSecondsToTicks(int32_t, int32_t, int32_t) { return 0; }
    virtual int32_t TicksToMicroSeconds(int32_t, int32_t, int32_t) { return 0; }
    virtual int32_t GetMeasuredValue(int32_t, int32_t, double*) { return UCX_ERR_NO_CAMERA; }
    virtual int32_t SetWhiteBalanceFromRect(const int32_t*) { return UCX_ERR_NOT_IMPLEMENTED; }
    virtual int32_t MSecToTicks4RX4(int32_t, int32_t, int32_t) { return 0; }
    virtual int32_t TicksToMSec4RX4(int32_t, int32_t, int32_t) { return 0; }
    virtual ScanIF* GetScanIF() { return &scan_; }
    virtual EqualizerIF* GetEqualizerIF() { return &equalizer_; }
    virtual ShadingIF* GetShadingIF() { return &shading_; }
    virtual GainIF* GetGainIF() { return &gain_; }
    virtual LutIF* GetLutIF() { return &lut_; }
    virtual TriggerIF* GetTriggerIF() { return &trigger_; }
    virtual ColorMatrixIF* GetColorMatrixIF() { return &colorMatrix_; }
    virtual SaturationIF* GetSaturationIF() { return &saturation_; }
    virtual GammaIF* GetGammaIF() { return &gamma_; }
    virtual ExposureExIF* GetExposureExIF() { return &exposureEx_; }
    virtual AutoExposureIF* GetAutoExposureIF() { return &autoExposure_; }
    virtual FocusIF* GetFocusIF() { return &focus_; }
    virtual MeasureIF* GetMeasureIF() { return &measure_; }
    virtual DVCofflineIF* GetDVCofflineIF() { return &offline_; }
    virtual int32_t NotSupportedOp(int32_t, int32_t, int32_t, int32_t, int32_t) { return UCX_ERR_NOT_SUPPORTED; }
    virtual void NoOp2(int32_t, int32_t) {}
    virtual int32_t GetFirmwareVersionFromCamera2(VersionRecord*, uint32_t*) { return UCX_ERR_NOT_IMPLEMENTED; }
    virtual int32_t GetFirmwareVersionFromData2(VersionRecord*, uint32_t*) { return UCX_ERR_NOT_IMPLEMENTED; }
    int32_t Open() override { return UCX_ERR_NOT_IMPLEMENTED; }
    int32_t Close() override { return UCX_ERR_NOT_IMPLEMENTED; }
    // The white-balance calibration. The light calibrations run on the AWB
    // worker and wait for its end; the measurement is queued and reports
    // each step to its callback. A camera without a running worker (not
    // open) answers 3 rather than waiting for a worker that never comes.
    virtual int32_t AWBCalibrationBright(double* values);
    virtual int32_t AWBCalibrationDark(double* values);
    virtual int32_t SetAWBCalibration(const double* bright, const double* dark);
    virtual int32_t StartAWB(int32_t maxSteps, ucxAwbCB callback, void* context);
    virtual int32_t GetDefaultColorMatrix(double* out) { return DefaultColorMatrixOfVariant(variant_, out); }
    virtual int32_t GetAcquisParams(UcxAcquisParams* out);
    virtual int32_t LiveStatus() { return 0; }
    // The steps of a calibration run: a result of the control core, an
    // image or the end of a grab, an abandoned step.
    virtual int32_t OnAwbResult(int32_t status, const double* values, int32_t quality, int32_t index);
    virtual int32_t SetAwbStatus(int32_t status);
    virtual int32_t EvaluateAwbImage(const UcxImage* image, int32_t index);
    virtual int32_t AbortAwbStep();
    virtual int32_t OnAwbImage(int32_t status, const UcxImage* image, int32_t index);
    virtual int32_t StartWorker();
    virtual int32_t StopWorker();
    // Runs one white-balance calibration job on the AWB worker.
    virtual int32_t RunAwbCalibration(int32_t code);
    virtual TKThreadedMessageQueue* GetWorkerQueue() { return &awbWorker_; }
    // The image worker's message handler (the 1394 camera's delivery).
    virtual int32_t OnMessage(int32_t) { return 0; }

    // --- The calibration run, on the AWB worker.
    int32_t RunAwbCalibrationKind(int32_t kind);
    int32_t StartAwbGrab(double seconds, int32_t kind);
    void ResetAwbGrabParams();
    const UcxAcquisParams& AwbGrabParams() const { return awbGrab_.params; }
    ExposureTimeState& Exposure() { return exposure_; }
    // The completion procedures of the calibration's grabs, one per kind,
    // and the procedure of the control core's white-balance result.
    static int32_t UCX_CALL AwbBrightDone(int32_t status, UcxImage* image, uintptr_t camera);
    static int32_t UCX_CALL AwbDarkDone(int32_t status, UcxImage* image, uintptr_t camera);
    static int32_t UCX_CALL AwbValuesDone(int32_t status, UcxImage* image, uintptr_t camera);
    static void DVC_CALL AwbResult(int32_t status, const double* values, int32_t quality, uintptr_t camera);

    // --- Type summary and progress.
    int32_t GetTypeSummary(UcxCameraTypeSummary* summary) override;
    void SetExpectedDuration(uint32_t ms);
    void StartProgress();
    void StopProgress();
    void SetProgressProc(UcxPercentProc procedure, uintptr_t user) {
        progressProc_ = procedure;
        progressUser_ = user;
    }
    uint32_t TickInterval() const { return tickInterval_; }
    // While set (the exposure search's test grabs), starts of single
    // acquisitions take no progress procedure and run no progress timer.
    void SetNoProgress(bool on) { noProgress_ = on ? 1 : 0; }
    bool NoProgress() const { return noProgress_ != 0; }
    bool AbortedByProgress() const { return abortedByProgress_ != 0; }
    const double* CurrentDefaultMatrix() const { return defaultMatrix_; }
    uint32_t BehaviorFlags() const { return uint32_t(behavior_); }
    const uint32_t* ModeAdjustRecord(int index) const { return modeAdjust_[index]; }
    // Asks the control core for the eight mode-adjustment records; a record
    // the core refuses keeps what it held.
    void ReadModeAdjustRecords();

    static int ImageWorkerHandler(int value, void* camera);
    static int AwbWorkerHandler(int value, void* camera);

protected:
    // Progress state. The run's own thread starts the progress, the timer
    // thread moves it and an abort from any thread stops it: what more than
    // one of them writes is atomic.
    uint32_t expectedMs_ = 0;
    uint32_t tickInterval_ = 20;
    std::atomic<double> startMs_{0};
    std::atomic<double> elapsedMs_{0};
    std::atomic<uint32_t> percent_{0};
    std::atomic<uint32_t> maxPercent_{100};
    std::atomic<uint8_t> abortedByProgress_{0};
    std::atomic<uint8_t> noProgress_{0};

    int32_t behavior_ = 0;
    UcxImpl* owner_ = nullptr;
    uint32_t type_ = 20;
    int32_t classification_ = 25;
    int32_t variant_;
    uint32_t guidLo_;
    uint32_t guidHi_;
    int32_t subtype_ = 0;
    UcxCameraTypeSummary summary_;
    VersionRecord version_{};
    char name_[32] = {};
    uint8_t opened_ = 0;
    std::atomic<bool> removed_{false};
    int32_t acquisitionState_ = 0;
    int32_t pendingCode_ = 0;
    AcquisParamsOwner awbGrab_;   // the parameters of the white-balance grabs
    ucxCompletionProc completionProc_ = nullptr;
    uintptr_t completionUser_ = 0;
    UcxPercentProc progressProc_ = nullptr;
    uintptr_t progressUser_ = 0;
    TKThreadedMessageQueue imageWorker_;
    TKList<UtMessage> messages_;
    TKCriticalSection messageLock_;
    TKThreadedMessageQueue awbWorker_;
    double defaultMatrix_[9];
    double awbBright_[3] = {1.0, 1.0, 1.0};
    double awbDark_[3] = {1.0, 1.0, 1.0};
    double awbLast_[3] = {1.0, 1.0, 1.0};
    uint8_t awbBrightPresent_ = 0;
    uint8_t awbDarkPresent_ = 0;
    // Set while a calibration grab runs; cleared by its completion, which
    // arrives on another thread.
    std::atomic<uint8_t> running_{0};
    ExposureTimeState exposure_;
    // Held for every use of the exposure state: the client sets it, the
    // image worker applies it online and the continuous exposure control
    // moves it on the control core's thread; also the live record (acq_,
    // process_) between the client's changes and the worker's online writes.
    // Never held across a call into the control core.
    TKCriticalSection exposureLock_;
    // Held by the client's change of a running live record and by the image
    // worker's online write, each for its whole call into the control core:
    // both build from the feature table the control core's record points into.
    TKCriticalSection onlineLock_;
    // The hand-over between the AWB worker and the threads that deliver a
    // step's result: status, its flag and the step event. The step
    // counter is read by those threads for their reports.
    TKEvent awbStepEvent_;
    std::atomic<uint8_t> awbStatusSet_{0};
    std::atomic<int32_t> awbStatus_{0};
    // The step callback, its context and the maximum step count are shared
    // by every queued run and may change while one runs (a light
    // calibration clears the callback): set on the client's thread, read on
    // the worker's and the delivering threads.
    std::atomic<ucxAwbCB> awbCallback_{nullptr};
    std::atomic<void*> awbContext_{nullptr};
    std::atomic<uint32_t> awbStepCounter_{0};
    std::atomic<uint32_t> awbMaxSteps_{1000};
    uint32_t awbStartExposureUs_ = 0;
    int32_t awbGammaSaved_ = 0;
    bool awbWorkerRunning_ = false;

    AcquisParamsOwner stored_;
    // Two sets of four mode-adjustment records, exchanged with the control
    // core (dispatch codes 35 to 38 and 39 to 42 read them).
    uint32_t modeAdjust_[8][8];

    ScanIF scan_;
    EqualizerIF equalizer_;
    ShadingIF shading_;
    GainIF gain_;
    LutIF lut_;
    TriggerIF trigger_;
    ColorMatrixIF colorMatrix_;
    SaturationIF saturation_;
    GammaIF gamma_;
    ExposureExIF exposureEx_;
    AutoExposureIF autoExposure_;
    FocusIF focus_;
    MeasureIF measure_;
    DVCofflineIF offline_;

private:
    int32_t RunLightCalibration(int32_t code, int32_t index, double* values);
    double* AwbTriple(int32_t index);
    // Reports a step to the client's callback with its traces; the
    // callback's answer, 0 without one.
    int32_t ReportAwbStep(double* values, int32_t quality, int32_t result);
    bool TraceOut(int index) const;
    bool TraceIn(int index) const;

protected:
    // The progress timer (its own thread runs OnTimer). Last: destroyed
    // first, though every destructor that OnTimer reaches stops it before.
    TKTimer timer_{[this] { return OnTimer(); }};
};

} // namespace ucx
