#pragma once
// DevCore's object for one connected camera: its id, the sensor geometry
// of its model and the run it started (CameraRun). It owns and wires its
// parts, each with its thread rules in its own header: the link to the
// camera (CCameraLink), the frame transfer with the frame buffers
// (CFrameTransfer), the status and frame workers (CCameraWorkers), the
// frame worker's work on a set (CFrameWorker), the client's callbacks
// (CClientCallbacks), the frame hand-over (CFrameHandOver), the report
// queue (CReportQueue), the output list (COutputImageList), the retrigger
// queued behind a pending image (CRetriggerQueue), the settings records the
// dispatch codes keep (CCameraSettings), a sensor-shift scan's run
// (CScanRun), the step of the sensor-shift calibration (CPiezoControl) and
// the shading references (CReferenceCalibration). A part announces upward
// only through the callback the object wires when it makes the part.
//
// Threads: the client thread makes every call but the worker handlers and
// OnFrame (the transport's thread); the status worker drains the report
// queue, the frame worker processes frames and ends acquisitions (how the
// workers stop, and what a stop waits for: CCameraWorkers).
#include "camera/Acquisition.h"
#include "camera/CameraLink.h"
#include "camera/CameraSettings.h"
#include "camera/CameraWorkers.h"
#include "camera/ClientCallbacks.h"
#include "camera/FeatureTable.h"
#include "camera/FrameHandOver.h"
#include "camera/FrameTransfer.h"
#include "camera/FrameWorker.h"
#include "camera/OutputImageList.h"
#include "camera/PiezoControl.h"
#include "camera/ReadoutGeometry.h"
#include "camera/ReferenceCalibration.h"
#include "camera/ReportQueue.h"
#include "camera/RetriggerQueue.h"
#include "camera/ScanRun.h"
#include "engine/ProcessingEngine.h"
#include "image/ImageBuffer.h"
#include "tk/TKCriticalSection.h"

#include <devcore/DvcRecords.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace devcore {

class CSyntheticCamera;

class CCamera final {
public:
    CCamera();
    ~CCamera();
    CCamera(const CCamera&) = delete;
    CCamera& operator=(const CCamera&) = delete;

    int32_t Attach(uint32_t lo, uint32_t hi);
    int32_t Detach();
    int32_t IsCamera(uint32_t lo, uint32_t hi) const { return workers_.started() && lo == idLo_ && hi == idHi_; }
    uint64_t GetCameraId() const { return (uint64_t(idHi_) << 32) | idLo_; }
    void SetSensorGeometry(const SensorGeometry& sensor);
    const SensorGeometry& sensor() const { return sensor_; }
    // The synthetic camera this object stands for, given before Attach
    // (null: a camera on the transport). Detach releases the binding.
    void SetSyntheticCamera(CSyntheticCamera* synthetic) { synthetic_ = synthetic; }
    CSyntheticCamera* syntheticCamera() const { return synthetic_; }

    // The parts a caller reaches directly.
    const CCameraSettings& settings() const { return settings_; }
    CCameraLink& link() { return link_; }
    CFrameTransfer& frameTransfer() { return transfer_; }
    CCameraWorkers& workers() { return workers_; }
    CClientCallbacks& callbacks() { return callbacks_; }
    CReferenceCalibration& calibration() { return calibration_; }
    CPiezoControl& piezo() { return piezo_; }
    const CScanRun& scanRun() const { return scanRun_; }
    const CFrameHandOver& handOver() const { return handOver_; }
    const COutputImageList& outputImages() const { return outputs_; }
    const CFrameWorker& frameWorker() const { return frames_; }
    const CRetriggerQueue& retrigger() const { return retrigger_; }
    CProcessingEngine& engine() { return engine_; }
    CFeatureTable& features() { return features_; }

    int32_t GetDataSize(int32_t kind, uint32_t& size) const;
    int32_t Dispatch(int32_t code, void* record);

    // Appends a report for the client and wakes the status worker.
    void AppendStatus(int32_t code, uintptr_t value);
    // The frame worker's end of a run (kind 2) or data transfer (kind 3):
    // 0, else kind - 3.
    int32_t ReportEnd(int32_t kind);

    int32_t phaseCount() const { return phaseCount_; }
    int32_t readoutVariant() const { return readoutVariant_; }
    bool twoField() const { return twoField_; }
    void SetSingleState(int32_t state) { singleState_ = state; }

    // ---- service operations (CameraServices.cpp) ----
    // The transport's frame-transfer mode for `mode` 0..3: 12 while an
    // online acquisition runs, 11 when the open frame transfer does not
    // close, else the translated result of the mode change.
    int32_t SetTransferMode(int32_t mode);
    // A facade parameter of the object's engine. The counts go in as the
    // room of the arrays given and come back as the parameter's sizes; only
    // what fits is copied. 2 when the engine refuses.
    int32_t GetBVParameter(int32_t id, int32_t* ints, int32_t& intCount, double* doubles, int32_t& doubleCount);
    // Ids 1002 and 1003 go to the engine, every other id to the parameter
    // list of frame configuration `index`. 2 for an index outside 0..39 or
    // an id the engine does not know.
    int32_t SetBVParameter(int32_t id, int32_t index, int32_t* ints, double* doubles);
    // The engine's DIB tables: 0 when `length` is their length, else 2 (the
    // tables are filled all the same).
    int32_t SetDibTables(const uint8_t* grey, const uint8_t* red, const uint8_t* green, const uint8_t* blue,
                         int32_t length);
    int32_t GetFeatureList(DvcFeatureEntry* entries, int32_t capacity, int32_t& count) const;
    // The line settings of frame configuration `index`.
    int32_t GetAcqControl(int32_t index, LineSettingList& list);
    int32_t GetCameraImageInfoScan(const DvcScanParams& scan, const DvcProcessParams& process, DvcImageInfo& info);
    // The image a start with these records delivers, from the sensor's
    // readout geometry (or the synthetic camera's frames).
    int32_t GetCameraImageInfo(const DvcAcquisParams& acq, const DvcProcessParams& process, DvcImageInfo& info) const;
    // Loads the feature table of the camera; translated.
    int32_t LoadFeatures();

    // ---- acquisitions (CameraAcquisition.cpp) ----
    int32_t StartImageAcquisition(const DvcAcquisParams& acq, const DvcProcessParams& process, DvcImage** images,
                                  int32_t count, DvcReportCallback cb, uintptr_t user);
    int32_t SetOnlineParameter(const DvcAcquisParams& acq, const DvcProcessParams& process);
    int32_t ContinueOnline(DvcImage** images, int32_t count);
    int32_t AbortAcquisition();
    int32_t CloseFrameTransfer();
    int32_t StartDataTransfer(DataTransferRecord* record, DvcDataCallback cb, uintptr_t user);
    // A sensor-shift scan: n x n frames delivered one by one, or assembled
    // into one image (DvcScanParams::assemble). 2 while a single image is
    // pending, for a scan filter set above 4 or a step list the scan cannot
    // run; otherwise as StartImageAcquisition.
    int32_t StartImageAcquisitionScan(const DvcScanParams& scan, const DvcProcessParams& process, DvcImage** images,
                                      int32_t count, DvcReportCallback cb, uintptr_t user, DvcScanStepCallback step,
                                      uintptr_t stepUser);
    // The acquisition record a scan runs with.
    DvcAcquisParams BuildScanAcquisition(const DvcScanParams& scan) const;
    // The analogue gain of sensor type 10 from its two gain registers; 1.0
    // on every other sensor and when a register cannot be read.
    double GetGainFactor();
    // Ends a running acquisition: aborts the transport and waits for both
    // workers, except for the one it runs on. The translated abort status.
    int32_t StopAcquisition();
    int32_t singleState() const { return singleState_; }
    bool onlineRunning() const { return online_; }
    const Rect& outputWindow() const { return run_.outputWindow; }
    const ReadoutSetup& readoutSetup() const { return run_.setup; }
    int32_t currentBayerPhase() const { return run_.phase; }

    // ---- the sensor-shift calibration (CameraPiezo.cpp) ----
    // One step, blocking the calling thread until its frames arrived;
    // `result` is the caller's result record. 2 for a scan of more than 36
    // frames.
    int32_t PiezoCalibrationStep(const DvcScanParams& scan, const DvcProcessParams& process, void* result,
                                 DvcPiezoPhaseCallback progress, uintptr_t user);

private:
    void OnStatusMessage(int message);
    void OnFrameMessage(int message);
    // StopAcquisition without waking the object's own blocking calls.
    int32_t HaltRun();
    // Aborts what still stands of the last run (a running one, or a single
    // or data run that finished and was not yet ended).
    void AbortStandingRun() {
        if (singleState_ != 0 || online_ || dataState_ != 0) AbortAcquisition();
    }
    // The same for one of the object's own blocking calls about to start
    // its run: the stop wakes none of them. On the client's thread.
    void HaltStandingRun() {
        if (singleState_ == 0 && !online_ && dataState_ == 0) return;
        CsGuard g(startLock_);
        HaltRun();
    }
    // A run that delivered nothing into its caller's image ends, workers
    // included, before the caller's call returns.
    void EndUndeliveredRun();
    // Linearity values of dispatch code 6 or a calibration run.
    void StoreLinearity(const int32_t* values);
    // A shading reference's raw frame (CameraCalibration.cpp), blocking the
    // calling thread until it arrived. The wait ends after the wait base
    // plus the exposure (a tick counted as at most 10 microseconds): a
    // camera that delivers nothing ends the run with 25. `linearity` is null
    // or three 32-bit values.
    int32_t AcquireRawFrame(const DvcShadingParams& shading, const int32_t* linearity, void* destination,
                            int32_t& exposureTicks);

    int32_t StartAcquisition(const DvcAcquisParams& acq, const DvcProcessParams& process, DvcImage** images,
                             int32_t count, DvcReportCallback cb, uintptr_t user, bool keepStatusList);
    // The start's steps: the acquisition and process records as the sensor
    // runs them and the readout geometry; the records held, the transfer
    // opened for them; the output list, the processing, the callbacks and
    // the hand-over for the run; the engine's readout reorder.
    int32_t PlanAcquisition(DvcAcquisParams& acq, DvcProcessParams& process, ReadoutSetup& setup);
    int32_t OpenAcquisition(const DvcAcquisParams& acq, const DvcProcessParams& process, const ReadoutSetup& setup);
    int32_t ArmAcquisition(const DvcAcquisParams& acq, DvcImage** images, int32_t count, DvcReportCallback cb,
                           uintptr_t user, bool keepStatusList);
    void SetUpReadoutReorder(int32_t modeCode);
    void StartQueuedRetrigger();
    int32_t OpenFrameTransfer(const DvcAcquisParams& acq);
    int32_t WriteFrameConfigurations(const DvcAcquisParams& acq);
    // Decodes frame configuration `i` and builds it for `acq`.
    int32_t BuildConfiguration(int32_t i, const DvcAcquisParams& acq, FrameConfigRecord& record);
    int32_t CommitWithRetry();
    int32_t ApplyOnlineParameter();
    void ComputeOutputGeometry();
    bool SameReadout(const DvcAcquisParams& acq, const DvcProcessParams& process, int32_t oldX, int32_t oldY) const;
    int32_t PrepareProcessing(const DvcAcquisParams& acq);
    // The output list of a run: `images` without the null entries.
    void FillOutputList(DvcImage* const* images, std::size_t count, bool cyclic);
    void ReportNoImage(int32_t code);
    // ---- frame arrival (CameraFrames.cpp) ----
    // The transport's frame callback; runs on the transport's thread.
    void OnFrame(int32_t status, FrameBufferEntry* entry);
    void OnDataTransfer(int32_t status, FrameBufferEntry* entry);
    void DeliverData(int message);
    // The transport keeps reported frames from the driver for this object.
    void HoldTransportFrames();
    // Gives a frame's buffer back to the transport (not to the synthetic
    // camera, which writes no ring).
    void HandBackFrame(const void* address);
    void ApplyPendingOnlineChange();
    // The frame worker's image out: image ready for it (when `report`), the
    // single image marked out, then its report queued.
    void ImageOut(DvcImage& delivery, bool report, bool processed);
    // A pending single run is over (state 1 to 2), with its image or without.
    void EndPendingSingle();
    // ---- sensor-shift scans (CameraScan.cpp) ----
    int32_t StartScan(const DvcScanParams& scan, const DvcProcessParams& process, DvcImage** images, int32_t count,
                      DvcReportCallback cb, uintptr_t user, int32_t* first, int32_t* second, int32_t length);
    int32_t OpenScanFrameTransfer(const DvcScanParams& scan, DvcAcquisParams& acq, int32_t* first, int32_t* second,
                                  int32_t length);
    // Frame configuration `i` of a scan: the acquisition with the scan's
    // line settings for the frame, encoded into the feature table.
    int32_t WriteScanConfiguration(const DvcScanParams& scan, const DvcAcquisParams& acq, int32_t i,
                                   FrameConfigRecord& record);
    // The start's steps: the records the scan runs with (the acquisition,
    // the raw steps and those after assembly, the readout geometry); the
    // frames' region, the assembler, the image records and the engine; the
    // callbacks, output list and hand-over; the transport's start.
    int32_t PlanScan(const DvcScanParams& scan, const DvcProcessParams& processIn, DvcAcquisParams& acq,
                     DvcProcessParams& process);
    int32_t PrepareScanFrames(const DvcScanParams& scan, const DvcProcessParams& process, const DvcAcquisParams& acq);
    void ArmScan(DvcReportCallback cb, uintptr_t user);
    int32_t LaunchScan(const DvcScanParams& scan, int32_t modeCode);
    // The frame worker's part of an assembled scan after a frame's steps.
    void AddScanFrame(DvcImage& target);
    static void FrameForward(int32_t status, uintptr_t user, FrameBufferEntry* entry);
    static void DataForward(int32_t status, uintptr_t user, FrameBufferEntry* entry);
    // Dispatch codes beyond the settings the object only stores
    // (CameraDispatch.cpp).
    int32_t DispatchCamera(int32_t code, void* record);
    // Writes one field of frame configuration
    // `index` through the feature table; translated status.
    template <class Field, class Value>
    int32_t WriteConfigField(int32_t index, Field FrameConfigRecord::*field, Value value);
    void ReadSensorType20();

    TKCriticalSection parameterLock_;
    CProcessingEngine engine_;
    CFeatureTable features_;
    std::atomic<int32_t> lastReportCode_{0};
    CReportQueue reports_;
    TKCriticalSection frameLock_;

    SensorGeometry sensor_;
    bool dualReadout_ = false;
    int32_t readoutVariant_ = 1;
    int32_t phaseCount_ = 1;
    uint32_t idLo_ = 0;
    uint32_t idHi_ = 0;
    CSyntheticCamera* synthetic_ = nullptr;   // owned by the camera manager
    CCameraLink link_{sensor_, idLo_, idHi_, synthetic_};

    CCameraSettings settings_;
    std::atomic<int32_t> singleState_{0};   // read by the client, moved on by the frame worker
    bool twoField_ = false;
    CPiezoControl piezo_;
    CClientCallbacks callbacks_;
    CFrameTransfer transfer_{settings_, [this] { handOver_.FreeFlags(); }};
    // ---- acquisition state (CameraAcquisition.cpp, CameraScan.cpp) ----
    TKCriticalSection startLock_;
    std::atomic<bool> startInProgress_{false};
    CameraRun run_;
    HeldAcquisition pendingAcq_;
    HeldProcess pendingProcess_;
    bool onlineChangePending_ = false;
    CRetriggerQueue retrigger_;
    std::atomic<int32_t> dataState_{0};   // 0 none, 2 starting, 1 running
    std::atomic<bool> online_{false};
    COutputImageList outputs_;
    DvcImage rawFrame_{};
    CPlaneImageBuffer dibIntermediate_;
    CFrameHandOver handOver_{[this](const void* address) { HandBackFrame(address); }};
    DataTransferRecord* clientData_ = nullptr;
    FrameBufferEntry transportData_{};

    CScanRun scanRun_;
    CReferenceCalibration calibration_;   // wired by the constructor, as is the frame worker
    CFrameWorker frames_;

    // Last: destroyed first, so no worker outlives what it calls. Wired by
    // the constructor.
    CCameraWorkers workers_;
};

} // namespace devcore
