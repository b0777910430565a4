#pragma once
// The camera API's entry points a host program binds by name after loading
// UcxVCam.so, with their types.
#include "base/VersionRecord.h"
#include "ucxcam/UcxRecords.h"

#include <dlfcn.h>

#include <type_traits>

namespace ucx {

struct UcxEntryPoints {
    int32_t (*Init)(UcxEventProc, uintptr_t) = nullptr;
    void (*Exit)() = nullptr;
    int32_t (*FindCameras)(int32_t*, uint64_t*) = nullptr;
    int32_t (*OpenCamera)(uint32_t, uint32_t) = nullptr;
    int32_t (*CloseCamera)(uint32_t, uint32_t) = nullptr;
    int32_t (*GetCameraType)(uint32_t, uint32_t) = nullptr;
    int32_t (*GetCameraInfo)(uint32_t, uint32_t, UcxCameraInfo*) = nullptr;
    int32_t (*GetCameraTypeSummary)(uint32_t, uint32_t, UcxCameraTypeSummary*) = nullptr;
    int32_t (*GetAcquisParams)(uint32_t, uint32_t, UcxAcquisParams*) = nullptr;
    int32_t (*GetAcquisitionInfo)(uint32_t, uint32_t, UcxAcquisParams*, UcxImageInfo*) = nullptr;
    int32_t (*Grab)(uint32_t, uint32_t, UcxAcquisParams*, UcxImage*) = nullptr;
    int32_t (*Acquire)(uint32_t, uint32_t, UcxAcquisParams*, UcxImage**, uint32_t) = nullptr;
    int32_t (*ModifyLiveAcquisParams)(uint32_t, uint32_t, UcxAcquisParams*) = nullptr;
    int32_t (*AbortAcquisition)(uint32_t, uint32_t) = nullptr;
    int32_t (*CloseImageTransfer)(uint32_t, uint32_t) = nullptr;
    int32_t (*FreeInternalMemory)(uint32_t, uint32_t, uint32_t) = nullptr;
    int32_t (*LiveStatus)(uint32_t, uint32_t) = nullptr;
    int32_t (*SetExposureTime)(uint32_t, uint32_t, uint32_t) = nullptr;
    int32_t (*GetExposureTime)(uint32_t, uint32_t) = nullptr;
    int32_t (*GetFirmwareVersionFromCamera)(uint32_t, uint32_t, VersionRecord*) = nullptr;

    // Binds every entry from a loaded library; false when one is missing.
    bool Bind(void* library) {
        bool all = true;
        auto get = [&](auto& slot, const char* name) {
            slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(library, name));
            all = all && slot != nullptr;
        };
        get(Init, "ucxInit");
        get(Exit, "ucxExit");
        get(FindCameras, "ucxFindCameras");
        get(OpenCamera, "ucxOpenCamera");
        get(CloseCamera, "ucxCloseCamera");
        get(GetCameraType, "ucxGetCameraType");
        get(GetCameraInfo, "ucxGetCameraInfo");
        get(GetCameraTypeSummary, "ucxGetCameraTypeSummary");
        get(GetAcquisParams, "ucxGetAcquisParams");
        get(GetAcquisitionInfo, "ucxGetAcquisitionInfo");
        get(Grab, "ucxGrab");
        get(Acquire, "ucxAcquire");
        get(ModifyLiveAcquisParams, "ucxModifyLiveAcquisParams");
        get(AbortAcquisition, "ucxAbortAcquisition");
        get(CloseImageTransfer, "ucxCloseImageTransfer");
        get(FreeInternalMemory, "ucxFreeInternalMemory");
        get(LiveStatus, "ucxLiveStatus");
        get(SetExposureTime, "ucxSetExposureTime");
        get(GetExposureTime, "ucxGetExposureTime");
        get(GetFirmwareVersionFromCamera, "ucxGetFirmwareVersionFromCamera");
        return all;
    }
};

} // namespace ucx
