#pragma once
// CHardware: the data source's hardware layer, the one object that owns
// everything of the camera. Its data are the model's records, held
// privately as one (model/HardwareRecords.h), reached through the narrow
// accessors below. Its four parts keep their own state and locks: live
// acquisition (m_live), the capture (m_capture), the colour measurements
// (m_colour) and the calibrations (m_calibration), each built with a port of
// its own that this object wires (HardwareWiring.cpp), the current camera's
// facts (CCameraFacts, a read-only view of the slot record) and the records
// it uses; the parts that stop and start live acquisition call the live part
// directly. The live window sees it as ILiveHardware. Every camera
// API call of the data source goes through it or its parts (CameraApi.h);
// its entry points forward to the parts, so callers see one object.
//
// Locks: the parts' headers name theirs. The capabilities, the mode records
// and the camera slots take none: they change on the opening thread, the
// watch thread or the dialog's thread. The one capability a camera API
// thread writes, ICAP_EXPOSURETIME (the exposure reports, ReadExposure), is
// written there, without switching its notification off, and read by the
// live window under the live part's image lock; while an
// application's capability triplet runs, a report waits for its end.
//
// Threads: the camera API calls the static callbacks below on its own
// threads; everything else runs on the application's, the watch, the
// acquisition or the dialog's thread. The destructor returns only when the
// camera API can no longer call back with this object.
#include "hardware/parts/FocusMeasure.h"
#include "hardware/parts/HardwareCalibration.h"
#include "hardware/parts/HardwareCapturer.h"
#include "hardware/parts/HardwareColor.h"
#include "hardware/parts/HardwareLive.h"
#include "model/HardwareRecords.h"
#include "model/LiveHardware.h"
#include "model/ModeRecord.h"
#include "model/SourceHooks.h"
#include "model/SourceText.h"

#include <cstdint>
#include <string>

class CTWAINSource;

// The longest exposure the camera's automatic control may choose.
constexpr uint32_t kLongestAutomaticExposureUs = 1100000;

// "UcxVCam Lib " and "%d.%d" of the camera API's version.
std::string GetCameraLibVersionText();
bool IsBinningMode(int modeId);

class CHardware : public ILiveHardware, private CHardwareRecords {
public:
    using ImageFormat = CImageFormat;
    using SourceHooks = CSourceHooks;
    using AutoExposureHold = CHardwareCapturer::AutoExposureHold;

    explicit CHardware(CTWAINSource* source);
    virtual ~CHardware();
    // The camera went off the bus and this object goes next: a live restart
    // under way (the camera API ends a removed camera's run with a report)
    // is waited for and no later one starts, so the removal can read the
    // object's records without a live restart writing them meanwhile.
    void EndLiveRestarts();
    CHardware(const CHardware&) = delete;
    CHardware& operator=(const CHardware&) = delete;

    // The camera. Initialize finds the cameras, keeps the brand's VXC410s
    // in CAP_DEVICE, opens the chosen one and creates the hardware layer's
    // capabilities with the camera's ranges and the default definitions;
    // true when every step went without a recorded error (the records of
    // the last run stay in m_initErrors). ChangeCamera closes the current
    // camera, takes its capabilities away and initialises again; its
    // arguments are not used.
    bool Initialize();
    bool ChangeCamera(uintptr_t unused1, uintptr_t unused2);
    int Slot() const { return m_facts.Slot(); }
    const UcxCameraTypeSummary& Summary() const { return m_facts.Summary(); }
    uint32_t GuidLo() const { return m_facts.GuidLow(); }
    uint32_t GuidHi() const { return m_facts.GuidHigh(); }
    std::string GetCameraId();
    std::string GetCameraIdText() override;
    std::string GetCameraFileTag() override;
    std::string GetFirmwareText() override;
    std::string CameraLibVersionText() override { return GetCameraLibVersionText(); }
    int GetCameraTypeName(std::string* text);
    std::string GetApiErrorText(const std::string& function, int code) override;
    bool IsColorCamera() override;
    bool SummaryFlagAt(size_t offset) const;
    bool SummaryIsColor() const;
    bool SummaryHasSaturationControl() const;
    bool SummaryHasScanner() const override;
    bool SummaryHasCooling() const override;
    bool SummaryHasCameraGain() const;
    bool SummaryHasQvora() const;
    // The scanner positions file of the current camera into the camera; a
    // missing, unreadable or short file changes nothing.
    void LoadScannerPositions();
    // The common data folder ending in a separator: m_commonDataFolder when
    // set, else the platform's all-users folder with the product folder.
    std::string InitCommonDataFolder();
    // Steps of the initialisation that other parts of the data source carry
    // out (display tables, the three list refills, the black reference, the
    // colour processing, the configuration, the capture's abort); each is a
    // hook that does nothing until that part is wired to it.
    void InitHookDisplayTables();
    void InitHookShadingListAndBlackReference();
    void InitHookColorProcessingAndWhiteBalanceList();
    void InitHookConfigurationList();
    void InitHookReapplyConfiguration();
    void InitHookAbortCapture();

    // Modes. Resolutions builds the capture and live formats from the mode
    // definition file beside the module (ModeDefinitions.h): the records go
    // into m_modes, the eight format and resolution capabilities into
    // m_caps; the caller deletes the old ones first; false when the set-up
    // failed on the way. UpdateModeNames renames the current format lists'
    // records for CAP_LANGUAGE. LoadDefaultParameters: the built-in defaults
    // and the default-definitions file's into m_defaults, its colour matrix
    // file into m_colour's matrix (entries it does not give keep theirs).
    std::string GetModeName(int modeId);
    double GetModeValueA(int modeId);
    double GetModeValueB(int modeId);
    bool Resolutions();
    void UpdateModeNames();
    CMode* FindModeByPosition(int position);
    void LoadDefaultParameters();
    void LoadColorMatrix(const std::string& name);
    CMode* GetLiveMode();
    CMode* GetCaptureMode();
    bool LiveModeIsKindOne() override;
    bool IsBinnedMode() override;
    // The capture mode's exposure factor for view 2, else the live mode's;
    // the time factor of the capture mode's shot count; 1.0 without a record.
    double GetModeExposureFactor(int view);
    double GetShotFactor();
    // Makes the resolution entries of the mode on the current item of
    // `formatCap` current and sets the pixel sizes for it; ICAP_USE_QVORA is
    // saved in configurations only for a single-shot mode.
    bool ApplyModeToCaps(CTWAINCap* formatCap);
    void UpdateLivePixelType();
    void UpdateCaptBinned();
    void UpdateLiveBinned();
    bool UpdateLiveFormat(CTWAINCap* liveFormat);
    bool RebuildResolutions(bool force, bool restoreSelection);
    void SetLiveFormatFF(double value);
    ImageFormat GetLiveFormat();
    ImageFormat GetCaptureFormat();

    // Capabilities. RemoveCap during a capability-change reaction only
    // retires the capability: the one being notified (or one further up the
    // chain) may be among those a camera change replaces, and its caller
    // still uses it when the reaction returns. ReleaseRetiredCaps frees them
    // where no notification can run on this object's capabilities.
    // OnCapChanged: what a change of a current value asks of the camera and
    // the dependent capabilities, on the thread that changed it.
    CTWAINCap* GetCap(uint32_t id);
    CTWAINCap* LookupCap(uint32_t id) { return FindCap(id); }
    double GetCapNumber(uint32_t id, double defaultValue = 0.0);
    bool SetCapNumber(uint32_t id, double value);
    void RemoveCap(uint32_t id);
    void ReleaseRetiredCaps();
    void ReloadLabels(uint32_t languageOffset);
    void OnCapChanged(CTWAINCap* cap);
    void SetLanguageFromRegistry();

    // Exposure. ReadExposure: the camera's exposure into m_nCameraExposure
    // and ICAP_EXPOSURETIME, written under the live part's image lock (the reports
    // call it on the camera API's report thread; the camera is asked before
    // the lock is taken); while a host's change is under way the report is
    // held and written when it ends, unless the host sent an exposure of its
    // own meanwhile. TakeExposure does the same with a report's microseconds.
    // A host's capability change (a triplet that writes capabilities and
    // lets the hardware react) starts and ends; the changes may nest.
    void SetExposureUs(uint32_t us);
    void ReadExposure();
    void TakeExposure(uint32_t us);
    void BeginHostChange();
    void EndHostChange();
    double GetExposureSeconds() override;
    bool LiveExposureUnderWay(double* seconds, double* leftSeconds) override {
        return m_live.ExposureUnderWay(seconds, leftSeconds);
    }
    void SetExposureSeconds(double seconds);
    void OnExposureTime(CTWAINCap* cap);
    void OnFineExposure(CTWAINCap* cap);
    // The exposure factor between the live and the capture format.
    double GetExposureTimeFactor();
    void UpdateExposureFactor(CTWAINCap* factor);

    // The camera setters: each passes one capability's setting to the
    // camera; the camera API's answer only becomes a text, the capability
    // keeps its value. A null capability does nothing (SetExposureControl:
    // false).
    bool SetGain(CTWAINCap* gain);
    void SetColorSaturation(double saturation);
    void ApplySaturation(CTWAINCap* saturation);
    bool SetExposureControl(CTWAINCap* autoBright);
    void ActivatePeltier(bool on);
    void SetCooling(CTWAINCap* cap);
    bool SetFocusRect(CTWAINCap* cap);
    void ReadCameraParams();

    // Live images, views and buffers: m_live's.
    void SetLiveMode(bool on) override;
    pfbase::GlobalHandle GetLiveImage(TW_IMAGEINFO* info) override;
    void LockImage(bool lock);
    uint32_t GetImageNumber() override;
    void GetHistogram(uint32_t* buffer) override;
    bool CopyLiveFrame(std::vector<uint8_t>* out, int* width, int* height, int* rowBytes);
    bool BuildGradationTables();
    void ApplyAutomaticLevels();
    pfbase::CriticalSection& ImageLock() override { return m_live.LiveImageLock(); }
    pfui::SIZE GetImageSize(int view) override;
    pfui::RECT TransformRect(const pfui::RECT& from, int fromView, int toView, bool mirrorVertical,
                             bool mirrorHorizontal) override;
    bool EffectiveFlipHorizontal();
    bool EffectiveFlipVertical();
    uint8_t* AllocateLiveBuffer(pfbase::GlobalHandle* block);
    uint8_t* AllocateLiveBufferFor(const ImageFormat& format, pfbase::GlobalHandle* block);
    uint8_t* AllocateCaptureBuffer(pfbase::GlobalHandle* block);
    uint8_t* AllocateCaptureBufferFor(const ImageFormat& format, pfbase::GlobalHandle* block);
    void ShowMemoryError(bool capture);
    void MeasureFocus(pfbase::GlobalHandle bitmap);
    void GetFocusIndicator(uint32_t height, int32_t* current, int32_t* maximum) override;

    // The capture: m_capture's, on its threads.
    pfbase::GlobalHandle AcquireImage(TW_IMAGEINFO* info, pfbase::GlobalHandle reuse);
    AutoExposureHold HoldAutoExposure();
    void ReleaseAutoExposure(AutoExposureHold& hold);
    void AbortAcquisition(bool wakeWaiter) override;
    // Ends a capture's wait as a failure without asking the camera, for a
    // camera that is gone.
    void WakeCaptureAsAborted() { m_capture.WakeAsAborted(); }

    // Colour, defaults, calibrations and shading references: m_colour's and
    // m_calibration's.
    int DoWhiteBalance(const pfui::RECT* region) override;
    bool CalibrateColors(const pfui::RECT* region, std::string* message) override;
    bool ApplyColorProcessing();
    void ApplyDefaultColorMatrix() override;
    void SetDefaultColorMatrix();
    void ResetWhiteBalance() override;
    void SetDefaultParameters() override;
    int GetColorMatrixPreset();
    bool CalibrateScanner(std::string* message) override;
    void GetScannerCalibrationStep(int index, std::string* name, bool* isCurrent, int* status) override;
    int TakeBlackReference() override;
    bool GetWhiteReference() override;
    void SaveShadingReference(const std::string& name, bool isPath, bool overwrite) override;
    // The references of the capability's current entry, or of a name.
    void LoadShadingReference(CTWAINCap* shadingReference);
    void LoadShadingReference(const std::string& name, bool isPath, CTWAINCap* shadingReference);
    void LoadBlackReference();
    std::string BlackReferencePath();
    std::string OlderBlackReferencePath();
    std::string WhiteReferencePath(const std::string& name);

    // The device source's view of the records (the capabilities, the module's
    // folder, the camera opened among several, the references' counts).
    CTWAINCapArray& Caps() { return m_caps; }
    const std::string& ModuleFolder() const { return m_moduleFolder; }
    void RememberCamera(int device) { m_nRememberedCamera = device; }
    void SetShadingReferenceFlag(int index, int value) { m_nShadingRefs[index] = value; }
    CHardwareRecords& Records() { return *this; }   // initialisation helpers, white-box tests

    // The live window's view of the records.
    int PixelRefX() const override { return m_nPixelRefX; }
    int PixelRefY() const override { return m_nPixelRefY; }
    double DefaultParameter(int index) const override { return index >= 0 && index < 10 ? m_defaults[index] : 0.0; }
    const CReferenceState& References() const override { return *this; }
    CCancelRequest& CancelRequest() override { return *this; }

    // The camera API's callbacks; `hardware` / `user` is the CHardware. The
    // exposure report brings the automatic control's choice in
    // microseconds. ReportProgress is the sharpening filter's progress of
    // the CTWAINSource `source`.
    static int32_t ImgFinalProc(int32_t status, UcxImage* image, uintptr_t hardware);
    static int32_t ImgAutoProc(int32_t status, UcxImage* image, uintptr_t hardware);
    static int32_t ImgCaptureProc(int32_t status, UcxImage* image, uintptr_t hardware);
    static void ExposureReportProc(uint32_t us, uintptr_t hardware);
    static int32_t ScannerProgressProc(int32_t count, int32_t total, double errorX, double errorY, uintptr_t user);
    static void ReportProgress(int row, int rows, void* source);

    // The parts, for the live window and the white-box tests.
    CHardwareLive& Live() { return m_live; }
    CHardwareColor& Colour() { return m_colour; }
    CHardwareCapturer& Capturer() { return m_capture; }
    CFindFocus& FocusFinder() { return m_findFocus; }
    // The source the capabilities belong to, and its hooks.
    CTWAINSource* Source() { return m_pSource; }
    CSourceHooks& Hooks() { return m_sourceHooks; }

private:
    // The facts of the current camera the parts read; then live acquisition,
    // so that its locks outlive the other parts. Each part gets its port
    // wired to this object (HardwareWiring.cpp).
    const CCameraFacts m_facts{static_cast<const CCameraSlotState&>(*this)};
    CHardwareLive m_live{WireLivePort(), m_facts, *this, *this};
    CHardwareColor m_colour{WireColourPort(), m_facts, m_live, *this, *this};
    CHardwareCapturer m_capture{WireCapturePort(), m_facts, m_live, *this, *this, *this};
    CFindFocus m_findFocus;

    CTWAINSource* m_pSource;
    SourceHooks m_sourceHooks;
    CHardwareCalibration m_calibration{WireCalibrationPort(), m_facts, m_live, *this, *this, *this};
    CHardwareLive::Port WireLivePort();
    CHardwareColor::Port WireColourPort();
    CHardwareCapturer::Port WireCapturePort();
    CHardwareCalibration::Port WireCalibrationPort();
    // Sets a capability's current value with owner notification off.
    void SetQuiet(uint32_t id, double value);
    CTWAINCap* FindCap(uint32_t id);
};
