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
#include "base/Module.h"
#include "ucxcam/UcxRecords.h"

#include <cstdint>

namespace ucx {

class CamBase;

// A camera id: the two 32-bit halves, the low one in the low bits.
using CamGuid = uint64_t;

class UcxImpl {
public:
    // `moduleName` is the name this library is loaded under; the control
    // core is looked for beside it. `factory` makes the camera objects.
    explicit UcxImpl(const char* moduleName = "UcxVCam.dll", CameraObjectFactory factory = nullptr);
    virtual ~UcxImpl();
    UcxImpl(const UcxImpl&) = delete;
    UcxImpl& operator=(const UcxImpl&) = delete;

    // The process's instance, built on the first call.
    static UcxImpl& Instance();

    void SetInstance(pfbase::ModuleHandle module) { module_ = module; }
    pfbase::ModuleHandle Module() const { return module_; }

    int32_t Init(UcxEventProc procedure, uintptr_t user);
    int32_t Init2(UcxEventProc procedure, uintptr_t user, uint32_t flags, uint32_t* resultFlags);
    void Exit();

    int32_t FindCameras(int32_t* pNumber, CamGuid* list);
    int32_t FindCamerasEx(uint32_t maskLo, uint32_t maskHi, int32_t* pNumber, CamGuid* list);
    // FindCamerasEx with an all-ones mask and the id as its pattern: 1 when
    // exactly that one camera answers, else 0.
    int32_t FindByGUID(CamGuid guid);
    int32_t GetCameraType(CamGuid guid);
    int32_t GetCameraTypeFull(CamGuid guid);

    int32_t OpenCamera(CamGuid guid);
    int32_t CloseCamera(CamGuid guid);
    int32_t IsOpen(CamGuid guid);

    int32_t GetVersion(int32_t component, VersionRecord* record);
    int32_t GetInfo(CamGuid guid, ucxInfo* info);
    int32_t GetSerialNumberString(CamGuid guid, char* buffer);
    int32_t GetCameraTypeInfo(int32_t type, int32_t subtype, UcxCameraTypeSummary* summary);
    int32_t GetCameraTypeSummary(CamGuid guid, UcxCameraTypeSummary* summary);
    int32_t Dispose(CamGuid guid, void* value, uint32_t code);
    int32_t ConfigureBehavior(CamGuid guid, uint32_t flags);
    int32_t LookupRegistered(CameraRecord* record);
    // The open camera object of an id as a camera object base, or null.
    CamBase* OpenCameraObject(CamGuid guid);

    int32_t UpdateFirmware(CamGuid guid, UcxFirmwareProc procedure, uintptr_t user);
    int32_t UpdateFirmware2(CamGuid guid, UcxFirmwareProc procedure, uintptr_t user, uint32_t* flags);
    int32_t GetFirmwareVersionFromData(CamGuid guid, VersionRecord* record);

    // The FPGA image of a camera for its camera object.
    bool LoadFpgaForCamera(CamGuid guid);
    int32_t GetFpgaImage(const uint8_t** data, uint32_t* size, int slot);
    int32_t GetFpgaImageForCamera(const uint8_t** data, uint32_t* size, CamGuid guid);

    // Trace sets, shared trace block and log-manager title.
    TraceConfig& Trace() { return trace_; }
    bool IsTraceOut(int index) const { return trace_.IsTraceOut(index); }
    bool IsTraceIn(int index) const { return trace_.IsTraceIn(index); }
    TraceWindow& Window() { return window_; }
    // Writes the modules of the process the library works with to the
    // debugger output; bit 0 adds the control core, PixCore and BusLink.
    void TraceModules(uint32_t bits);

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
