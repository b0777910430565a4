#pragma once
// The camera object of the 1394 cameras: it opens the camera against the
// control core, turns every start into the control core's acquisition and
// processing records and image list, starts single, continuous, caller-list
// and live acquisitions, changes a live one, aborts, and hands each finished
// image to the client's completion procedure on its own image worker.
//
// The feature parts (gain, gamma, saturation, colour matrix, shading,
// trigger, DIB tables, automatic exposure, focus; CamFeatures.h) are its
// own: it hands each its port and wires what the part tells it; the record
// builder hands their matrix and references to the control core.
//
// Threads: client threads call the operations; the control core's thread
// calls EventEntry; the image worker runs OnMessage (and with it the
// completion procedure); the progress timer may call AbortAcquisition.
#include "CamBase.h"
#include "CamDIBLut.h"
#include "CoreLink.h"
#include "ImageLists.h"
#include "RecordBuilder.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace ucx {

class ControlCore;
class CamGain;
class CamGamma;
class CamSaturation;
class CamColorMatrix;
class CamShading;
class CamTrigger;
class CamAutoExposure;
class CamFocus;

// Bits of the end-of-acquisition behaviour word.
enum : int32_t {
    kEndAbortSingle = 1,     // abort and report after a failed single acquisition
    kEndRestartLive = 2,     // restart a failed live acquisition
    kEndQuietAbort = 4,      // no report of the bit-0 abort
    kEndSilent = 8,          // no report at all
    kEndDefault = kEndRestartLive | kEndSilent,
};

// Flags of the record builder.
enum : uint32_t {
    kBuildShadingInfoOnly = 1u << 6,
    kBuildNoExposure = 1u << 7,
    kBuildKeepCompletion = 1u << 8,
};

// The messages between the event entry and the image worker.
enum : int32_t {
    kMsgImage = 2,
    kMsgEnd = 3,
    kMsgEndOther = 4,
    kMsgImageTriggered = 6,
    kMsgNotify = 7,
    kMsgStatus5 = 8,
    kMsgApplyOnline = 9,
    kMsgRemoved = 10,   // the camera went off the bus
};

class Cam1394Basic : public CamBase {
    // The sensor-shift camera builds its scan records from this camera's.
    friend class Cam1394Scan;

public:
    using Gain = CamGain;
    using Gamma = CamGamma;
    using Saturation = CamSaturation;
    using ColorMatrix = CamColorMatrix;
    using Shading = CamShading;
    using Trigger = CamTrigger;
    using DIBLut = CamDIBLut;
    using AutoExposure = CamAutoExposure;
    using Focus = CamFocus;

    Cam1394Basic(uint32_t guidLo, uint32_t guidHi, int32_t variant, UcxImpl* owner);
    ~Cam1394Basic() override;

    // --- The features (CamFeatures*.cpp).
    GainIF* GetGainIF() override;
    GammaIF* GetGammaIF() override;
    SaturationIF* GetSaturationIF() override;
    ColorMatrixIF* GetColorMatrixIF() override;
    ShadingIF* GetShadingIF() override;
    TriggerIF* GetTriggerIF() override;
    LutIF* GetLutIF() override;
    AutoExposureIF* GetAutoExposureIF() override;
    FocusIF* GetFocusIF() override;
    AutoExposure& AutoExposureFeature() { return *autoExposureF_; }
    Focus& FocusFeature() { return *focusF_; }
    int32_t SetPeltier(int32_t value, int32_t on) override;
    int32_t ActivatePeltier(int32_t on) override;
    int32_t GetMeasuredValue(int32_t kind, int32_t value, double* out) override;
    Gain& GainFeature() { return *gainF_; }
    Gamma& GammaFeature() { return *gammaF_; }
    ColorMatrix& ColorMatrixFeature() { return *matrixF_; }
    Saturation& SaturationFeature() { return *saturationF_; }
    Shading& ShadingFeature() { return *shadingF_; }
    Trigger& TriggerFeature() { return *triggerF_; }
    // An operate command of `size` command bytes: 0 when the camera
    // answered with the echo of the first byte and status 0, else 1.
    int32_t Command(const uint8_t* bytes, size_t size, uint8_t* answer, uint32_t timeoutMs = 1000) const;
    // The camera control register: four 2-bit fields, field 0 trigger out,
    // 1 scanner, 2 cooler; 1 off, 2 on, and a written 0 keeps the field.
    bool ReadControl(uint8_t* value) const;
    bool WriteControl(uint8_t value) const;
    bool DescendingLut() const { return tables_.descending; }
    // The white-balance quadruple, one factor per Bayer position; set on the
    // client's thread, read on the control core's.
    void Quadruple(double out[4]) const;
    void SetQuadruple(const double in[4]);

    // --- White balance (CamWhiteBalance.cpp).
    int32_t SetWhiteBalance(double red, double green, double blue) override;
    int32_t GetCurrentWhiteBalance(double* red, double* green, double* blue) override;
    int32_t SetImageWhiteBalance(double red, double green, double blue) override;
    int32_t SetWhiteBalanceFromRect(const int32_t* rect) override;
    int32_t ApplyWhiteBalanceOnline(const double quadruple[4]);
    // The rectangle a running acquisition measures on its next preview.
    bool PendingWhiteBalanceRect(int32_t rect[4]) const;
    bool ClientLutSet() const { return tables_.clientSet; }

    int32_t Open() override;
    int32_t Close() override;
    int32_t GetSubtype() override;
    int32_t IsConnected() override;
    int32_t GetCameraInfo(UcxCameraInfo* info) override;
    int32_t GetAcquisitionInfo(const UcxAcquisParams* pars, UcxImageInfo* info) override;
    int32_t HasShadingSupport(int32_t mode) override;
    int32_t Grab(UcxAcquisParams* pars, UcxImage* image) override;
    int32_t Acquire(UcxAcquisParams* pars, UcxImage** list, uint32_t size) override;
    int32_t ModifyLiveAcquisParams(const UcxAcquisParams* pars) override;
    int32_t AbortAcquisition() override;
    int32_t CloseImageTransfer() override;
    int32_t FreeInternalMemory(uint32_t parts) override;
    int32_t SetExposureTime(uint32_t us) override;
    int32_t SetExposureTime2(uint32_t us, uint32_t keepBrightness) override;
    int32_t GetExposureTime() override;
    int32_t IsLiveSupported(int32_t mode) override;
    int32_t GetFirmwareVersionFromCamera(VersionRecord* record) override;
    int32_t GetFirmwareVersionFromCamera2(VersionRecord* records, uint32_t* flags) override;
    int32_t GetFirmwareVersionFromData2(VersionRecord* records, uint32_t* flags) override;
    int32_t MSecToTicks(int32_t msec, int32_t am, int32_t speed) override;
    int32_t TicksToMSec(int32_t ticks, int32_t am, int32_t speed) override;
    Tt MSecToTt(int32_t msec, int32_t am, int32_t speed) override;
    int32_t TtToMSec(Tt t, int32_t am, int32_t speed) override;
    int32_t TtToMicroSeconds(Tt t, int32_t am, int32_t speed) override;
    Tt MicroSecondsToTt(int32_t us, int32_t am, int32_t speed, int32_t binningCorrection) override;
    Tt NanoSecondsToTt(uint64_t ns, int32_t am, int32_t speed, int32_t binningCorrection) override;
    uint64_t TtToNanoSeconds(Tt t, int32_t am, int32_t speed) override;
    int32_t MicroSecondsToTicks(int32_t us, int32_t am, int32_t speed) override;
    int32_t TicksToMicroSeconds(int32_t ticks, int32_t am, int32_t speed) override;
    int32_t LiveStatus() override { return int32_t(state_.load()); }
    int32_t Dispose(void* value, uint32_t code) override;
    int32_t OnMessage(int32_t code) override;
    void MarkRemoved() override;
    void FinishRemoval() override { EndRemovedRun(); }

    // The control core's image callback.
    static void DVC_CALL EventEntry(int32_t code, uintptr_t value, uintptr_t camera);

    // The first byte of the camera's sensor letter (4 bytes of the
    // information transfer at {26, 0}); 85 when the read fails. Needs no
    // camera object.
    static int32_t ReadVariantLetter(const ControlCore& core, uint64_t guid);

    // A white-balance rectangle {left, top, right, bottom} for the next
    // preview frame of a running acquisition (left and top inclusive).
    void SetPendingWhiteBalanceRect(const int32_t* rect);

    // The record builder: 0, or 8 for a multi-shot or unknown mode. When
    // the control core refuses the image information it stops there and
    // still answers 0 (the image information is then empty).
    int32_t BuildRecords(const UcxAcquisParams& pars, DvcAcquisParams& acq, DvcProcessParams& process,
                         uint32_t flags);

    const DvcAcquisParams& acquisitionRecord() const { return acq_; }
    const DvcProcessParams& processRecord() const { return process_; }
    const DvcImageInfo& imageInfo() const { return info_; }
    ImageBufferList& buffers() { return buffers_; }
    int32_t endBehaviour() const { return endBehaviour_.load(); }
    const DefectListRecord& defectList() const { return defects_; }

protected:
    // The camera's longest exposure in ticks, per transfer flag.
    uint32_t maxTicks_[2] = {0, 0};

private:
    struct Completion {
        ucxCompletionProc proc;
        uintptr_t user;
    };
    int32_t StartAcquisition(UcxAcquisParams* pars, UcxImage** list, uint32_t size, UcxImage* callerImage);
    // One start at a time (Grab, Acquire, the restart of a live run): two
    // at once would each set up the lists and records the other's run is
    // written into. A start while another is under way answers busy rather
    // than waits: a start that ends the last run waits for the image
    // worker, which may be restarting a live run here itself.
    TKCriticalSection startLock_;
    const UcxAcqProps* ModeRecord(int32_t mode) const;
    int32_t ReadParameterBlock();
    void ComputeExposureWords(const UcxAcquisParams& pars, DvcAcquisParams& acq);
    void CompleteImage(UcxImage& image, const DvcImage& delivered) const;
    void Post(int32_t code, UcxImage* image);
    void ClearMessages(bool endPosted);
    // Takes the oldest message of `code` off the list, for a handler that
    // carries no image: left there, the next delivery would take it in
    // place of its image.
    void DropMessage(int32_t code);
    void Deliver(int32_t status);
    void EndOfAcquisition(int32_t code);
    // The run of a removed camera ends, with the end report to its client
    // when one was under way: on the image worker, or on the client's thread
    // when it aborts first; removalLock_ lets it happen once.
    void EndRemovedRun();
    void CallCompletionNow(int32_t status);
    void OnEvent(int32_t code, DvcImage* image);
    int32_t Rearm();
    bool ExtendedExposure() const;
    // The Tt form's flag: the new sensor of types 2 and 3 (id bit 15), and
    // the type 19 camera.
    uint8_t TtFlag() const;
    int32_t GlobalMode(int32_t mode) const;
    // A changed saturation into the colour matrix and a running live run.
    void ApplySaturation();
    // The white balance of a pending rectangle, measured on a preview frame.
    void ApplyPendingWhiteBalance(const DvcImage& image);
    // The version requests the open makes for the call trace.
    void TraceVersionRequests();
    void TraceType5Conversions();
    void ReadType5Words();
    // Returns once a delivery the image worker may be running has ended, so
    // its image memory can go (not when called on the worker itself).
    void AwaitDeliveries() override;
    // Before the image lists change or go: ends a running acquisition (a
    // pending single one too) and waits for its deliveries, so neither the
    // control core nor the client still uses the memory.
    void EndRunBeforeNewLists();
    void MarkImageWorker() const;

    std::atomic<int32_t> endBehaviour_{kEndDefault};
    std::vector<uint8_t> parameterBlock_;
    DefectListRecord defects_{0, nullptr};
    CameraFeatureTable features_;
    std::atomic<uint32_t> notifyBits_{0};
    // The mode and read-out of the running acquisition, for the control
    // core's thread.
    std::atomic<int32_t> deliveryMode_{0};
    std::atomic<int32_t> deliveryTransfer_{0};
    std::atomic<int32_t> deliveryCode_{0};   // the ccdtransferCode
    int32_t type5Words_[2] = {0, 0};
    uint32_t previewDelayMs_ = 0;
    std::atomic<uint32_t> lastExposureTicks_{0};
    ImageBufferList buffers_;
    DvcImageList dvcImages_;
    double q_[4] = {1.0, 1.0, 1.0, 1.0};   // under wbLock_
    mutable TKCriticalSection wbLock_;
    // Guards removalEnded_ and is held while the removed run's last report
    // goes out, so that an abort on another thread waits for it (recursive:
    // the client may abort from inside that report).
    TKCriticalSection removalLock_;
    bool removalEnded_ = false;
    UcxCameraInfo cameraInfo_{};
    DvcImageInfo info_{};
    DvcAcquisParams acq_{};
    DvcProcessParams process_{};
    UcxAcquisParams previous_{};
    // The re-arm of a live restart: the start that made the acquisition.
    bool rearmAcquire_ = false;
    std::vector<UcxImage*> rearmList_;
    // The features, what they reach the camera through and what the camera
    // holds in its DIB tables.
    CoreLink link_;
    DibTables tables_;
    std::unique_ptr<Gain> gainF_;
    std::unique_ptr<Gamma> gammaF_;
    std::unique_ptr<Saturation> saturationF_;
    std::unique_ptr<ColorMatrix> matrixF_;
    std::unique_ptr<Shading> shadingF_;
    std::unique_ptr<Trigger> triggerF_;
    std::unique_ptr<DIBLut> lutF_;
    std::unique_ptr<AutoExposure> autoExposureF_;
    std::unique_ptr<Focus> focusF_;
    // Set while the exposure search runs: its test grabs run without the
    // progress timer.
    // Set while a multi-shot scan runs: every frame parks the scanner.
    std::atomic<bool> scanRun_{false};

    std::atomic<ucxCompletionProc> completion_{nullptr};
    std::atomic<uintptr_t> user_{0};
    std::atomic<AcquisitionState> state_{AcquisitionState::kIdleOrSingle};
    std::atomic<bool> aborting_{false};
    std::atomic<bool> running_{false};
    bool endPosted_ = false;     // under messageLock_
    // A grab starts on the client's thread or on the AWB worker's; the
    // close reads them on the client's.
    std::atomic<bool> started_{false};
    std::atomic<bool> continuous_{false};
    bool workerRunning_ = false;
    // The pending white-balance rectangle: written by the client's thread,
    // taken by the control core's thread at the next preview frame.
    mutable TKCriticalSection wbRectLock_;
    int32_t wbPendingRect_[4] = {0, 0, 0, 0};   // under wbRectLock_
    uint32_t wbRectGeneration_ = 0;             // under wbRectLock_
    std::atomic<bool> wbPending_{false};
};

// What the end of an acquisition does under a behaviour word: abort before
// reporting (and, live, restart), how many end reports reach the completion
// procedure, abort afterwards.
struct EndPlan {
    bool abortFirst;
    bool restart;
    int reports;
    bool abortLast;
};
// `live`: the acquisition state is a live one (a restarted run that fails
// before its first image is restarted again).
EndPlan PlanEndOfAcquisition(int32_t behaviour, bool live);

} // namespace ucx
