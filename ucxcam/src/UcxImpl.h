#pragma once
// The one object behind the ucx exports: it owns the binding to the camera
// control core, the camera registry with the camera objects, the FPGA and
// firmware resources and the library's own version record. The operations
// here are those that work without an open camera (search, open, identity,
// version, firmware); the others look the camera up among the open objects
// and hand the call to it.
//
// Threads: no lock. The exports may run on any thread, but the client makes
// the calls that change the registry or the binding (init, exit, search,
// open, close) one at a time, while no other call runs. The event and
// firmware procedures are called on the control core's threads.
#include "CameraObject.h"
#include "CameraRegistry.h"
#include "ControlCore.h"
#include "FirmwareResources.h"
#include "TraceConfig.h"
#include "TraceWindow.h"
#include "UcxIF.h"
#include "base/Module.h"
#include "ucxcam/UcxRecords.h"

#include <cstdint>

namespace ucx {

class CamBase;

class UcxImpl final : public UcxIF {
public:
    // `moduleName` is the name this library is loaded under; the control
    // core is looked for beside it. `factory` makes the camera objects.
    explicit UcxImpl(const char* moduleName = "UcxVCam.dll", CameraObjectFactory factory = nullptr);
    ~UcxImpl() override;
    UcxImpl(const UcxImpl&) = delete;
    UcxImpl& operator=(const UcxImpl&) = delete;

    // The process's instance, built on the first call.
    static UcxImpl& Instance();

    // --- UcxIF, in slot order.
    void SetInstance(pfbase::ModuleHandle module) override { module_ = module; }
    int32_t GetTraceRecord(UcxTraceRecord* record) override { return trace_.GetTraceRecord(record); }
    int32_t GetLogManTitle(char* buffer, size_t size) override { return trace_.GetLogManTitle(buffer, size); }
    int32_t SetTraceRecord(const UcxTraceRecord* record) override { return trace_.SetTraceRecord(record); }
    void LoadSharedTrace() override { trace_.LoadSharedTrace(); }
    int32_t StoreSharedTrace(const UcxTraceRecord* record) override { return trace_.StoreSharedTrace(record); }
    // Writes the modules of the process the library works with to the
    // debugger output; bit 0 adds the control core, PixCore and BusLink.
    void TraceModules(uint32_t bits) override;
    bool IsTraceOut(int index) const override { return trace_.IsTraceOut(index); }
    bool IsTraceIn(int index) const override { return trace_.IsTraceIn(index); }

    int32_t FindCameras(int32_t* pNumber, CamGuid* list) override;
    int32_t FindCamerasEx(uint32_t maskLo, uint32_t maskHi, int32_t* pNumber, CamGuid* list) override;
    int32_t GetCameraType(CamGuid guid) override;
    int32_t Init(UcxEventProc procedure, uintptr_t user) override;
    void Exit() override;
    int32_t OpenCamera(CamGuid guid) override;
    int32_t CloseCamera(CamGuid guid) override;
    int32_t IsOpen(CamGuid guid) override;
    int32_t GetVersion(int32_t component, VersionRecord* record) override;
    int32_t GetInfo(CamGuid guid, ucxInfo* info) override;
    int32_t GetSerialNumberString(CamGuid guid, char* buffer) override;
    int32_t GetCameraInfo(CamGuid guid, UcxCameraInfo* info) override;
    int32_t GetCameraTypeInfo(int32_t type, int32_t subtype, UcxCameraTypeSummary* summary) override;
    int32_t GetCameraTypeSummary(CamGuid guid, UcxCameraTypeSummary* summary) override;

    int32_t GetAcquisitionInfo(CamGuid guid, const UcxAcquisParams* pars, UcxImageInfo* info) override;
    int32_t IsAcquisitionModeSupported(CamGuid guid, int32_t mode) override;
    int32_t Acquire(CamGuid guid, UcxAcquisParams* pars, UcxImage** list, uint32_t size) override;
    int32_t Grab(CamGuid guid, UcxAcquisParams* pars, UcxImage* image) override;
    int32_t ModifyLiveAcquisParams(CamGuid guid, const UcxAcquisParams* pars) override;
    int32_t AbortAcquisition(CamGuid guid) override;
    int32_t CloseImageTransfer(CamGuid guid) override;
    int32_t FreeInternalMemory(CamGuid guid, uint32_t parts) override;

    int32_t GetBlackRef(CamGuid guid, UcxPercentProc procedure, uintptr_t user) override;
    int32_t GetBlackRefLength(CamGuid guid, uint32_t* length) override;
    int32_t SaveBlackRef(CamGuid guid, void* ref) override;
    int32_t RestoreBlackRef(CamGuid guid, const void* ref) override;
    int32_t GetWhiteRef(CamGuid guid, int32_t exposureTicks, UcxPercentProc procedure, uintptr_t user) override;
    int32_t GetWhiteRefLength(CamGuid guid, uint32_t* length) override;
    int32_t GetWhiteTable(CamGuid guid, void* table) override;
    int32_t SetWhiteTable(CamGuid guid, const void* table) override;

    int32_t SetImageWhiteBalance(CamGuid guid, double red, double green, double blue) override;
    int32_t SetWhiteBalance(CamGuid guid, double red, double green, double blue) override;
    int32_t GetCurrentWhiteBalance(CamGuid guid, double* red, double* green, double* blue) override;
    int32_t Dispose(CamGuid guid, void* value, uint32_t code) override;
    int32_t SetPeltier(CamGuid guid, int32_t value, int32_t on) override;
    int32_t ActivatePeltier(CamGuid guid, int32_t on) override;

    int32_t MSecToTicks(CamGuid guid, int32_t msec, int32_t am, int32_t speed) override;
    int32_t TicksToMSec(CamGuid guid, int32_t ticks, int32_t am, int32_t speed) override;
    Tt MSecToTt(CamGuid guid, int32_t msec, int32_t am, int32_t speed) override;
    int32_t TtToMSec(CamGuid guid, Tt t, int32_t am, int32_t speed) override;
    int32_t TtToMicroSeconds(CamGuid guid, Tt t, int32_t am, int32_t speed) override;
    Tt MicroSecondsToTt(CamGuid guid, int32_t us, int32_t am, int32_t speed, int32_t binningCorrection) override;
    Tt NanoSecondsToTt(CamGuid guid, uint64_t ns, int32_t am, int32_t speed, int32_t binningCorrection) override;
    uint64_t TtToNanoSeconds(CamGuid guid, Tt t, int32_t am, int32_t speed) override;
    int32_t MicroSecondsToTicks(CamGuid guid, int32_t us, int32_t am, int32_t speed) override;
    int32_t TicksToMicroSeconds(CamGuid guid, int32_t ticks, int32_t am, int32_t speed) override;

    int32_t SetExposureTime(CamGuid guid, uint32_t us) override;
    int32_t SetExposureTime2(CamGuid guid, uint32_t us, uint32_t keepBrightness) override;
    int32_t GetExposureTime(CamGuid guid) override;
    int32_t SetDIBLuts(CamGuid guid, const uint8_t* bw, const uint8_t* red, const uint8_t* green,
                       const uint8_t* blue, int32_t length) override;

    int32_t SetScannerPositions(CamGuid guid, const UcxScannerPositions* positions) override;
    int32_t GetScannerPositions(CamGuid guid, UcxScannerPositions* positions) override;
    int32_t ResetScannerPositions(CamGuid guid) override;
    int32_t CalibrateScanner(CamGuid guid, UcxAcquisParams* pars, UcxScannerCalibSet* set,
                             UcxScanCalibProc procedure, uintptr_t user) override;

    int32_t SetEqualizer(CamGuid guid, const UcxEqualizer* eq) override;
    int32_t GetEqualizer(CamGuid guid, UcxEqualizer* eq) override;
    int32_t ActivateTriggerOut(CamGuid guid, const UcxTriggerOut* out) override;
    int32_t SetTriggerOut(CamGuid guid, int32_t mode) override;
    int32_t GetTriggerOut(CamGuid guid, int32_t* mode) override;
    int32_t ActivateTriggerIn(CamGuid guid, int32_t active) override;
    int32_t SetGain(CamGuid guid, double gain) override;
    int32_t GetGain(CamGuid guid, double* gain) override;
    int32_t ActivateGammaProcessing(CamGuid guid, const UcxGamma* gamma) override;
    int32_t SetFocusCallback(CamGuid guid, const UcxFocusSetup* setup, uintptr_t user) override;
    int32_t GetOptimalExposureTime(CamGuid guid, const UcxExpCtrl* control, UcxAcquisParams* pars,
                                   uintptr_t user) override;
    int32_t ActivateExposureControl(CamGuid guid, const UcxExpCtrl* control, uintptr_t user) override;
    int32_t EnableExposureReports(CamGuid guid, int32_t enable, uintptr_t user) override;
    int32_t ActivateSaturationControl(CamGuid guid, const UcxSaturation* saturation) override;
    int32_t CalibrateColors(CamGuid guid, int32_t a, const void* patches, UcxColorMatrix* matrix,
                            int32_t b) override;
    int32_t SetColorMatrix(CamGuid guid, const UcxColorMatrix* matrix) override;
    int32_t ResetColorMatrix(CamGuid guid) override;

    int32_t UpdateFirmware(CamGuid guid, UcxFirmwareProc procedure, uintptr_t user) override;
    int32_t GetFirmwareVersionFromData(CamGuid guid, VersionRecord* record) override;
    int32_t GetFirmwareVersionFromCamera(CamGuid guid, VersionRecord* record) override;
    int32_t UpdateFirmware2(CamGuid guid, UcxFirmwareProc procedure, uintptr_t user, uint32_t* flags) override;
    int32_t GetFirmwareVersionFromData2(CamGuid guid, VersionRecord* record, uint32_t* flags) override;
    int32_t GetFirmwareVersionFromCamera2(CamGuid guid, VersionRecord* record, uint32_t* flags) override;

    int32_t IsLiveSupported(CamGuid guid, int32_t mode) override;
    int32_t Init2(UcxEventProc procedure, uintptr_t user, uint32_t flags, uint32_t* resultFlags) override;
    int32_t GetMeasuredValue(CamGuid guid, int32_t what, int32_t value, double* result) override;
    int32_t SetWhiteBalanceFromRect(CamGuid guid, const int32_t* rect) override;
    // No camera searches its defects through this library: 19.
    int32_t SearchBlemishes(CamGuid guid, void* parameters) override;
    int32_t GetColorMatrix(CamGuid guid, UcxColorMatrix* matrix) override;
    int32_t AWBCalibrationBright(CamGuid guid, double* values) override;
    int32_t AWBCalibrationDark(CamGuid guid, double* values) override;
    int32_t SetAWBCalibration(CamGuid guid, const double* bright, const double* dark) override;
    int32_t StartAWB(CamGuid guid, int32_t maxSteps, ucxAwbCB callback, void* context) override;
    int32_t GetAcquisParams(CamGuid guid, UcxAcquisParams* pars) override;
    int32_t LiveStatus(CamGuid guid) override;
    int32_t ConfigureBehavior(CamGuid guid, uint32_t flags) override;
    // FindCamerasEx with an all-ones mask and the id as its pattern: 1 when
    // exactly that one camera answers, else 0.
    int32_t FindByGUID(CamGuid guid) override;
    int32_t LookupRegistered(CameraRecord* record) override;

    // --- Beyond the interface.
    pfbase::ModuleHandle Module() const { return module_; }
    int32_t GetCameraTypeFull(CamGuid guid);
    // The open camera object of an id as a camera object base, or null.
    CamBase* OpenCameraObject(CamGuid guid);

    // The FPGA image of a camera for its camera object.
    bool LoadFpgaForCamera(CamGuid guid);
    int32_t GetFpgaImage(const uint8_t** data, uint32_t* size, int slot);
    int32_t GetFpgaImageForCamera(const uint8_t** data, uint32_t* size, CamGuid guid);

    // Trace sets, shared trace block and log-manager title.
    TraceConfig& Trace() { return trace_; }
    TraceWindow& Window() { return window_; }

    const ControlCore& Core() const { return core_; }
    CameraRegistry& Registry() { return registry_; }
    bool IsBound() const { return bound_ != 0; }
    uint32_t BehaviorBit() const { return behavior_; }

    // The control core's callbacks.
    static void ForwardEvent(int32_t code, uintptr_t context, uint32_t a, uint32_t b, uint32_t c, uint32_t d);
    static void ForwardFirmwareProgress(int32_t done, int32_t total, int32_t failedStep, uintptr_t context);

private:
    int32_t ReadLibraryVersion();
    int32_t Bind();
    void FindAtInit();
    int32_t ReadIdentity(CamGuid guid, uint8_t* bytes);
    int FpgaSlotForCamera(CamGuid guid, int32_t type) const;
    bool EnsureFirmware(int slot);

    TraceConfig trace_;
    TraceWindow window_{trace_};
    pfbase::ModuleHandle module_;
    const char* moduleName_;
    ControlCore core_;
    CameraRegistry registry_;
    UcxEventProc eventProc_ = nullptr;
    uintptr_t eventUser_ = 0;
    int32_t versionState_ = 2;
    VersionRecord version_{};
    uint8_t fixedVersion_[52] = {};
    FirmwareData firmware_[kResourceSlots];
    CamGuid searchBuffer_[32] = {};
    CamGuid initBuffer_[16] = {};
    CameraRecord found_[32] = {};
    uint32_t bound_ = 0;
    uint32_t behavior_ = 0;
    UcxFirmwareProc firmwareProc_ = nullptr;
    uintptr_t firmwareUser_ = 0;
};

} // namespace ucx
