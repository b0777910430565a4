// The DVC_ exports of the camera model table. None of them needs an open
// camera; they read the table and the manager's mapping index, and tell the
// table whether the manager has the camera open (only then is it asked).
#include "camera/ModelTable.h"
#include "devcore/DvcRecords.h"
#include "manager/CameraManager.h"

namespace {

int32_t MappingIndex() { return devcore::CameraManager::Instance().universalMappingIndex(); }

} // namespace

DVC_EXPORT int32_t DVC_CALL DVC_GetCameraInfo(uint32_t lo, uint32_t hi, DvcCameraInfo* info) {
    if (!info) return DVC_BAD_ARGUMENT;
    const bool open = devcore::CameraManager::Instance().IsOpen(lo, hi);
    return devcore::GetCameraInfo(lo, hi, MappingIndex(), open, info);
}

DVC_EXPORT int32_t DVC_CALL DVC_IsUniversalCamera(uint32_t lo, uint32_t hi, int32_t* flag) {
    if (!flag) return DVC_BAD_ARGUMENT;
    devcore::CameraManager::Instance();
    return devcore::IsUniversalAndKnown(lo, hi, flag);
}

DVC_EXPORT int32_t DVC_CALL DVC_GetUniversalMappingCameras(uint32_t lo, uint32_t hi, int32_t* count, uint32_t* ids,
                                                           char** makers, char** models) {
    if (!count) return DVC_BAD_ARGUMENT;
    devcore::CameraManager::Instance();
    return devcore::ListUniversalMappings(lo, hi, count, ids, makers, models);
}

DVC_EXPORT int32_t DVC_CALL DVC_GetUniversalMappingCamerasEx(uint32_t lo, uint32_t hi, int32_t firmwareId,
                                                             int32_t* count, uint32_t* ids, char** makers,
                                                             char** models, int32_t* allowed) {
    if (!count) return DVC_BAD_ARGUMENT;
    devcore::CameraManager::Instance();
    return devcore::ListUniversalMappingsEx(lo, hi, firmwareId, count, ids, makers, models, allowed);
}

DVC_EXPORT int32_t DVC_CALL DVC_SetUniversalMappingIndex(int32_t index) {
    devcore::CameraManager::Instance().setUniversalMappingIndex(index);
    return DVC_SUCCESS;
}

DVC_EXPORT int32_t DVC_CALL DVC_GetUniversalMappingIndex(int32_t* index) {
    if (!index) return DVC_BAD_ARGUMENT;
    *index = MappingIndex();
    return DVC_SUCCESS;
}
