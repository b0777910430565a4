// DevCore.so exports the DVC_ names the camera API binds, except those the
// calibration work brings.
#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

// Loads the library at run time and looks up each listed name as a plain string, so an export that
// is renamed, hidden or given a C++ mangled name fails here.
const char* const kExported[] = {
    "DVC_GetVersion", "DVC_GetCameraVersion", "DVC_Init", "DVC_Exit", "DVC_FindCameras", "DVC_ConnectCamera",
    "DVC_OpenCamera", "DVC_GetCameraInfo", "DVC_GetFeatureList", "DVC_CloseCamera", "DVC_OperateCommand",
    "DVC_SendCommands", "DVC_GetDataSize", "DVC_GetCameraImageInfo", "DVC_GetCameraImageInfoScan",
    "DVC_GetImageInfo", "DVC_StartImageAcquisition", "DVC_StartImageAcquisitionScan", "DVC_AbortAcquisition",
    "DVC_SetOnlineParameter", "DVC_ContinueOnline", "DVC_StartDataTransfer", "DVC_ProcessImage",
    "DVC_Update_Firmware", "DVC_BlemishSuche", "DVC_BlemishSucheNLP", "DVC_WriteBlemishTextfile",
    "DVC_ReadBlemishTextfile", "DVC_WriteDataToCamera", "DVC_ReadDataFromCamera", "DVC_ConnectLoader",
    "DVC_IsConnected", "DVC_CloseFrameTransfer", "DVC_SetTransferMode", "DVC_GetAcqControl", "DVC_GetAcqControlEx",
    "DVC_Dispatch", "DVC_GetBVParameter", "DVC_SetBVParameter", "DVC_BlemishSucheEx", "DVC_Get_StandardXYZMatrix",
    "DVC_Set_DIBLuts", "DVC_ScanAssembleStep", "DVC_ScanAssembleEnd", "DVC_GetImageInfoScanAssemble",
    "DVC_SetApiVersion", "DVC_IsUniversalCamera", "DVC_GetUniversalMappingCameras", "DVC_SetUniversalMappingIndex",
    "DVC_GetUniversalMappingIndex", "DVC_Update_FirmwareEx", "DVC_ReadFirmwareID",
    "DVC_GetUniversalMappingCamerasEx",
};

TEST(DevCoreExports, ManagerNamesAreExported) {
    // The path is relative, so the test must run in the directory that holds the library. RTLD_NOW
    // resolves undefined functions during the load, which makes a missing one fail here and not at
    // a later call. The assertion must stop the test on null, because glibc's dlsym takes a null
    // handle as RTLD_DEFAULT and would search the whole process.
    void* lib = dlopen("./DevCore.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char* name : kExported) EXPECT_NE(dlsym(lib, name), nullptr) << name;
    EXPECT_EQ(dlsym(lib, "DllMain"), nullptr);
    dlclose(lib);
}

} // namespace
