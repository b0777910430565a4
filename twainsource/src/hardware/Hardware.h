#pragma once
// CHardware: the data source's hardware layer, the one object that owns
// everything of the camera: the camera slots found by the camera API, the
// hardware layer's capabilities and mode records, the exposure and the
// default parameters, and four parts with their own state and locks:
// live acquisition (m_live, HardwareLive.h), the capture (m_capture,
// HardwareCapturer.h), the colour measurements (m_colour, HardwareColor.h)
// and the calibrations (m_calibration, HardwareCalibration.h). Every camera
// API call of the data source goes through it or its parts (CameraApi.h);
// its entry points forward to the parts, so callers see one object.
//
// Locks: the parts' headers name theirs. The capabilities, the mode records
// and the camera slots take none: they change on the opening thread, the
// watch thread or the dialog's thread. The one capability a camera API
// thread writes, ICAP_EXPOSURETIME (the exposure reports, ReadExposure), is
// written there, without switching its notification off, and read by the
// live window under the image lock (m_live.m_csImage); while an
// application's capability triplet runs, a report waits for its end.
//
// Threads: the camera API calls ImgFinalProc, ImgAutoProc, ImgCaptureProc,
// ScannerProgressProc and ExposureReportProc on its own threads; everything
// else runs on the application's thread, the watch thread, the acquisition
// thread or the dialog's thread. The destructor returns only when the
// camera API can no longer call back with this object.
#include "hardware/parts/CameraApi.h"
#include "hardware/parts/FocusMeasure.h"
#include "hardware/parts/HardwareCalibration.h"
#include "hardware/parts/HardwareCapturer.h"
#include "hardware/parts/HardwareColor.h"
#include "hardware/parts/HardwareLive.h"
#include "hardware/parts/HardwarePort.h"
#include "model/CameraSettings.h"
#include "model/CameraSlots.h"
#include "model/CancelRequest.h"
#include "model/ImageFormat.h"
#include "model/LiveHardware.h"
#include "model/ReferenceState.h"
#include "model/ExposureReports.h"
#include "model/ModeRecord.h"
#include "model/SourceHooks.h"
#include "model/SourceText.h"
#include "model/XmlNodeHolder.h"

#include "common/KbException.h"
#include "common/TWAINCap.h"

#include "base/GlobalMemory.h"
#include "base/Sync.h"
#include "twain/Records.h"
#include "ui/Types.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CTWAINSource;

// The longest exposure the camera's automatic control may choose.
constexpr uint32_t kLongestAutomaticExposureUs = 1100000;

// "UcxVCam Lib " and "%d.%d" of the camera API's version.
std::string GetCameraLibVersionText();
bool IsBinningMode(int modeId);

class CHardware : public CReferenceState,
                  public CCancelRequest,
                  public CCameraSettings,
                  public ILiveHardware,
                  private IHardwarePort {
public:
    using ImageFormat = CImageFormat;

    explicit CHardware(CTWAINSource* source);
    virtual ~CHardware();
    CHardware(const CHardware&) = delete;
    CHardware& operator=(const CHardware&) = delete;

    // Identity and version texts.
    int GetCameraTypeName(std::string* text) override;
    std::string GetCameraId();
    std::string GetCameraIdText() override;
    std::string GetCameraFileTag() override;
    std::string GetFirmwareText() override;
    std::string CameraLibVersionText() override { return GetCameraLibVersionText(); }

    // Modes of the current camera's summary.
    std::string GetModeName(int modeId);
    double GetModeValueA(int modeId);
    double GetModeValueB(int modeId);

    // The acquisition modes as capture and live formats, from the mode
    // definition file beside the module (ModeDefinitions.h): the records go
    // into m_modes, the eight format and resolution capabilities into
    // m_caps. The caller deletes the old records and removes the eight
    // capabilities first. false when the set-up failed on the way.
    bool Resolutions();
    // Renames the records of the current format lists for the current
    // CAP_LANGUAGE.
    void UpdateModeNames();
    CMode* FindModeByPosition(int position);
    // The built-in default parameters and those the default-definitions file
    // gives, into m_defaults; the colour matrix file of that name into
    // m_colour.m_colorMatrix (entries it does not give keep their values).
    void LoadDefaultParameters();
    void LoadColorMatrix(const std::string& name);

    // The records hung on the first current item of ICAP_LIVE_FORMAT_ID /
    // ICAP_CAPT_FORMAT_ID, or null.
    CMode* GetLiveMode() override;
    CMode* GetCaptureMode() override;
    // The live mode is the single-shot full frame (mode id 1).
    bool LiveModeIsKindOne() override;
    // The live or the capture mode is a colour-binning mode.
    bool IsBinnedMode() override;
    // The capture mode's exposure factor for view 2, else the live mode's;
    // 1.0 without a record.
    double GetModeExposureFactor(int view);
    // The time factor of the capture mode's shot count; 1.0 without a record.
    double GetShotFactor();
    // Makes the resolution entries of the mode on the current item of
    // `formatCap` current and sets the pixel sizes for it; ICAP_USE_QVORA is
    // saved in configurations only for a single-shot mode.
    bool ApplyModeToCaps(CTWAINCap* formatCap);
    void UpdateLivePixelType();
    void UpdateCaptBinned();
    void UpdateLiveBinned();

    // Capabilities.
    CTWAINCap* GetCap(uint32_t id);
    // Takes a capability away. During a capability-change reaction it is
    // only retired: the capability being notified (or one further up the
    // notification chain) may be among those a camera change replaces, and
    // its caller still uses it when the reaction returns.
    void RemoveCap(uint32_t id);
    // Frees the capabilities retired by reactions; called where no
    // notification can be running on this object's capabilities.
    void ReleaseRetiredCaps();
    void ReloadLabels(uint32_t languageOffset);
    void SetLiveFormatFF(double value);
    int GetColorMatrixPreset() override;

    // Live format of the current live mode; without a mode record the
    // defaults (0 x 0, 3 channels, 14 bits, 2 bytes). The capture format
    // without a record is 0 x 0.
    ImageFormat GetLiveFormat() override;
    ImageFormat GetCaptureFormat() override;

    // Exposure.
    void SetExposureUs(uint32_t us);
    // The camera's exposure into m_nCameraExposure and ICAP_EXPOSURETIME,
    // written under m_live.m_csImage: the exposure reports call it on the
    // camera API's report thread. The camera is asked before the lock is
    // taken. While a host's change is under way (BeginHostChange) the
    // capability is left to it and the report is written when it ends,
    // unless the host sent an exposure of its own meanwhile.
    void ReadExposure();
    // The same with the camera's exposure in microseconds as a report
    // brings it.
    void TakeExposure(uint32_t us);
    // A host's capability change (a triplet that writes capabilities and
    // lets the hardware react) starts and ends; the changes may nest.
    void BeginHostChange();
    void EndHostChange();
    // ICAP_EXPOSURETIME's current value (seconds; 0 without it), or the
    // report a host's change holds back, read under m_live.m_csImage, for a
    // thread that reads it while live reports may write it.
    double GetExposureSeconds() override;
    // Seconds to the camera: as they are while ICAP_SENSITIVITY_BINNING is
    // 0; otherwise scaled by the live mode's exposure factor, and nothing
    // without a live mode record.
    void SetExposureSeconds(double seconds) override;
    void OnExposureTime(CTWAINCap* cap);
    void OnFineExposure(CTWAINCap* cap);

    // Settings.
    void SetLanguageFromRegistry();
    void ResetWhiteBalance() override;

    // Images, histograms and buffers; the live ones are m_live's
    // (HardwareLive.h).
    void LockImage(bool lock);
    uint32_t GetImageNumber() override;
    void GetHistogram(uint32_t* buffer) override;
    // An 8-bit grey bitmap of (width x channels) x height for the live
    // format; the pixels of the locked block. The memory exception when it
    // cannot be had.
    uint8_t* AllocateLiveBuffer(pfbase::GlobalHandle* block) override;
    uint8_t* AllocateLiveBufferFor(const ImageFormat& format, pfbase::GlobalHandle* block);
    // For the capture format: a 24-bit bitmap of (2 x width) x height for
    // three channels and pixel type RGB, else an 8-bit grey bitmap of
    // (width x channels x 2) x height; a large enough block is reused.
    uint8_t* AllocateCaptureBuffer(pfbase::GlobalHandle* block) override;
    uint8_t* AllocateCaptureBufferFor(const ImageFormat& format, pfbase::GlobalHandle* block);
    void GetScannerCalibrationStep(int index, std::string* name, bool* isCurrent, int* status) override;
    void SetDefaultColorMatrix();
    void ReadCameraParams() override;

    bool CopyLiveFrame(std::vector<uint8_t>* out, int* width, int* height, int* rowBytes);

    // The camera API's text of a result: function + ": " + the code's text.
    std::string GetApiErrorText(const std::string& function, int code) override;
    // Reports an image buffer that could not be had: CAP_ERROR_INFO 300 for
    // a capture, 301 otherwise.
    void ShowMemoryError(bool capture) override;

    // The camera API's callbacks; `hardware` is the CHardware.
    static int32_t ImgFinalProc(int32_t status, UcxImage* image, uintptr_t hardware);
    static int32_t ImgAutoProc(int32_t status, UcxImage* image, uintptr_t hardware);
    // The exposure the camera's automatic control chose, in microseconds.
    static void ExposureReportProc(uint32_t us, uintptr_t hardware);

    uint32_t GuidLo() const override { return uint32_t(CameraList().guids[Slot()]); }
    uint32_t GuidHi() const override { return uint32_t(CameraList().guids[Slot()] >> 32); }
    int Slot() const { return m_nCamera >= 0 && m_nCamera < kHardwareCameraSlots ? m_nCamera : 0; }
    const UcxCameraTypeSummary& Summary() const { return m_summaries[Slot()]; }

    // Capture: m_capture's (HardwareCapturer.h), on its threads.
    pfbase::GlobalHandle AcquireImage(TW_IMAGEINFO* info, pfbase::GlobalHandle reuse);
    using AutoExposureHold = CHardwareCapturer::AutoExposureHold;
    AutoExposureHold HoldAutoExposure();
    void ReleaseAutoExposure(AutoExposureHold& hold);
    // The camera API's completion procedure of a capture; `hardware` is the
    // CHardware.
    static int32_t ImgCaptureProc(int32_t status, UcxImage* image, uintptr_t hardware);
    void AbortAcquisition(bool wakeWaiter) override;
    // The 16-bit and 8-bit gradation tables from shadow, highlight, gamma,
    // gain and negative, for the live format's bit depth, under
    // m_live.m_csImage.
    // false, tables untouched, without ICAP_GAIN or ICAP_GAMMA or for a live
    // bit depth beyond 16.
    bool BuildGradationTables();
    // Progress callback of the sharpening filter: the source's progress
    // (row, rows, 103). `source` is the CTWAINSource.
    static void ReportProgress(int row, int rows, void* source);
    // Colour: m_colour's (HardwareColor.h).
    int DoWhiteBalance(const pfui::RECT* region) override;
    bool CalibrateColors(const pfui::RECT* region, std::string* message) override;
    bool ApplyColorProcessing();
    void ApplyDefaultColorMatrix() override;
    // Resets every image parameter to its default; missing capabilities
    // are skipped.
    void SetDefaultParameters() override;
    // The scanner calibration: m_calibration's (HardwareCalibration.h).
    bool CalibrateScanner(std::string* message) override;
    // The camera API's progress procedure of a calibration step; `user` is
    // the hardware object.
    static int32_t ScannerProgressProc(int32_t count, int32_t total, double errorX, double errorY, uintptr_t user);
    // Live image (m_live's), views, focus and capability reactions.
    void SetLiveMode(bool on) override;
    pfbase::GlobalHandle GetLiveImage(TW_IMAGEINFO* info) override;
    // Sizes of the views: 0 live format, 1 live display, 2 capture format;
    // 0 x 0 for any other view.
    pfui::SIZE GetImageSize(int view) override;
    // A rectangle from one view to another (view 3: normalised 10000 x
    // 10000), rounded, then mirrored in the target view as asked.
    pfui::RECT TransformRect(const pfui::RECT& from, int fromView, int toView, bool mirrorVertical,
                             bool mirrorHorizontal) override;
    bool UpdateLiveFormat(CTWAINCap* liveFormat);
    bool RebuildResolutions(bool force, bool restoreSelection);
    // The live display's focus measure into CAP_FOCUS_VALUE.
    void MeasureFocus(pfbase::GlobalHandle bitmap) override;
    // What a change of a capability's current value asks of the camera and
    // of the dependent capabilities; runs on the thread that changed it.
    void OnCapChanged(CTWAINCap* cap);
    void SetCooling(CTWAINCap* cap);
    bool SetFocusRect(CTWAINCap* cap);
    // Effective flips of the live image: the flip capabilities against the
    // orientation the camera delivered the newest frame in.
    bool EffectiveFlipHorizontal() override;
    bool EffectiveFlipVertical() override;
    void ApplyAutomaticLevels();
    // Current value of a capability of the hardware layer, else of the
    // device source; `defaultValue` when there is none.
    double GetCapNumber(uint32_t id, double defaultValue = 0.0) override;
    // Sets a current value with the owner hearing of the change; false
    // when the capability is missing or refuses the value.
    bool SetCapNumber(uint32_t id, double value) override;
    // The 32-bit flag word at a byte offset of the current camera's type
    // summary is not 0.
    bool SummaryFlagAt(size_t offset) const override;
    using SourceHooks = CSourceHooks;
    // Camera initialisation and the camera parameter setters.
    //
    // Initialize finds the cameras, keeps the brand's VXC410s in CAP_DEVICE,
    // opens the chosen one and creates the hardware layer's capabilities
    // with the camera's ranges and the default definitions; true when every
    // step went without a recorded error. The records of the last run stay
    // in m_initErrors. ChangeCamera closes the current camera, takes the
    // camera's capabilities away and initialises again; its arguments are
    // not used.
    bool Initialize();
    bool ChangeCamera(uintptr_t unused1, uintptr_t unused2);
    // Feature flags of the current camera's type summary.
    bool SummaryIsColor() const override;
    bool SummaryHasSaturationControl() const override;
    bool SummaryHasScanner() const override;
    bool SummaryHasCooling() const override;
    bool SummaryHasCameraGain() const override;
    bool SummaryHasQvora() const;
    // The scanner positions file of the current camera into the camera; a
    // missing, unreadable or short file changes nothing.
    void LoadScannerPositions();
    // The setters: each passes one capability's setting to the camera; the
    // camera API's answer only becomes a text, the capability keeps its
    // value. A null capability does nothing (SetExposureControl: false).
    bool SetGain(CTWAINCap* gain);
    void SetColorSaturation(double saturation) override;
    void ApplySaturation(CTWAINCap* saturation);
    bool SetExposureControl(CTWAINCap* autoBright) override;
    void ActivatePeltier(bool on);
    // The exposure factor between the live and the capture format.
    double GetExposureTimeFactor();
    void UpdateExposureFactor(CTWAINCap* factor);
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
    // A capability of the hardware layer, else of the device source.
    CTWAINCap* LookupCap(uint32_t id) override { return FindCap(id); }
    // The common data folder ending in a separator: m_commonDataFolder when
    // set, else the platform's all-users folder with the product folder.
    std::string InitCommonDataFolder();
    // Shading references: m_calibration's (HardwareCalibration.h).
    int TakeBlackReference() override;
    bool GetWhiteReference() override;
    void SaveShadingReference(const std::string& name, bool isPath, bool overwrite) override;
    // Loads the references of the capability's current entry.
    void LoadShadingReference(CTWAINCap* shadingReference);
    void LoadShadingReference(const std::string& name, bool isPath, CTWAINCap* shadingReference);
    void LoadBlackReference();
    std::string BlackReferencePath();
    std::string OlderBlackReferencePath();
    std::string WhiteReferencePath(const std::string& name);
    // The camera type summary marks a colour camera.
    bool IsColorCamera() override;
    // The live window's view of the records and the focus measure.
    pfbase::CriticalSection& ImageLock() override { return m_live.m_csImage; }
    void GetFocusIndicator(uint32_t height, int32_t* current, int32_t* maximum) override;
    int PixelRefX() const override { return m_nPixelRefX; }
    int PixelRefY() const override { return m_nPixelRefY; }
    double DefaultParameter(int index) const override { return index >= 0 && index < 10 ? m_defaults[index] : 0.0; }
    const CReferenceState& References() const override { return *this; }
    CCancelRequest& CancelRequest() override { return *this; }

    // The data model. Public, as the data source's operations on the camera
    // (initialisation, capture, live, references, calibrations) and its user
    // interface read and change them.
    //
    // Live acquisition, with the image and histogram locks and the newest
    // live frame; declared first, so that its locks outlive everything
    // else of this object.
    CHardwareLive m_live{Port(), *this, *this};
    int m_nCamera = 0;
    // Written by the exposure reports on the camera API's thread too.
    std::atomic<uint32_t> m_nCameraExposure{0};
    // Under m_live.m_csImage: the reports and the host's changes under way.
    CExposureReports m_exposureReports;
    // The records outlive the capabilities whose items they hang on.
    CModeList m_modes;
    CTWAINCapArray m_caps;
    // Capabilities removed while a reaction ran (see RemoveCap), and how
    // deep reactions are nested now.
    std::mutex m_retiredLock;
    std::vector<std::unique_ptr<CTWAINCap>> m_retiredCaps;
    std::atomic<int> m_reactionDepth{0};
    CXmlDocument m_xmlDriver;
    // Where the definition files are looked for: the folder of the module
    // this code is in.
    std::string m_moduleFolder;
    CTWAINSource* m_pSource;
    std::unique_ptr<CTWAINCap> m_pSupportedCaps;
    ucxInfo m_info{};
    int m_types[kHardwareCameraSlots] = {};
    std::vector<UcxCameraTypeSummary> m_summaries;
    int m_nPixelRefX = 100;
    int m_nPixelRefY = 100;
    double m_dPixelWidth = 0;
    double m_dPixelHeight = 0;
    std::string m_cameraIds[kHardwareCameraSlots];
    std::vector<uint32_t> m_exposuresMs;
    bool m_bColorControls = true;
    bool m_bBinningModes = false;
    pfui::RECT m_focusRect{0, 0, 0, 0};
    int m_nExposureStep = -1;
    int m_nExposureStepMax = -1;
    double m_dExposureRange = 0.03;
    // Written by the exposure reports on the camera API's thread too.
    std::atomic<uint32_t> m_nExposureUs{30000};
    // The colour measurements with the saved white balance and the default
    // colour matrix.
    CHardwareColor m_colour{Port(), m_live, *this, *this};
    // The capture, with its buffer, event and flags.
    CHardwareCapturer m_capture{Port(), m_live, *this, *this, *this};
    // The scanner calibration and the shading references.
    CHardwareCalibration m_calibration{Port(), m_live, *this, *this, *this};
    // Live image and focus.
    CFindFocus m_findFocus;
    SourceHooks m_sourceHooks;
    // Camera initialisation: the camera index the device source remembered
    // (-1 none), the common data folder the scanner positions are read from
    // (empty: the platform's), and the error records of the last
    // initialisation.
    int m_nRememberedCamera = -1;
    bool m_bCameraOpen = false;
    std::string m_commonDataFolder;
    std::vector<KbErrorInfo> m_initErrors;

private:
    IHardwarePort& Port() { return *this; }
    // The port's own entries (HardwareCallbacks.cpp).
    CTWAINSource* Source() override { return m_pSource; }
    CSourceHooks& Hooks() override { return m_sourceHooks; }
    UcxCameraTypeSummary& CurrentSummary() override { return m_summaries[size_t(Slot())]; }
    ucxCompletionProc LiveCompletion(bool autoProcessing) override;
    ucxCompletionProc CaptureCompletion() override;
    uintptr_t CompletionUser() override { return reinterpret_cast<uintptr_t>(this); }
    UcxScanCalibProc ScannerProgressCallback() override;
    // Sets a capability's current value with owner notification off.
    void SetQuiet(uint32_t id, double value);
    // A capability of the hardware layer, else of the device source.
    CTWAINCap* FindCap(uint32_t id);
};
