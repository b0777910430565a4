// DevCore.so is bound by the names of its DVC_ entry points: it exports
// those 82 and nothing else. The names come from its dynamic symbol table,
// read from the file.
#include "modules/ExportedNames.h"

#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>

namespace {

// The list is in ASCII order, so an underscore sorts after capital letters:
// DVC_Get_StandardXYZMatrix comes after DVC_GetVersion, and DVC_Set_DIBLuts after
// DVC_SetUniversalMappingIndex. A client that binds by name breaks when a name here changes, so a
// renamed entry point is a change of interface, not a tidy-up. A new export needs its name here
// and a higher count in the test below.
const char* const kEntryPoints[] = {
    "DVC_AbortAcquisition", "DVC_AcquireBlackShading", "DVC_AcquireBlackShading2", "DVC_AcquireBlackShading2Ex",
    "DVC_AcquireBlackShadingEx", "DVC_AcquireWhiteShading", "DVC_AcquireWhiteShading2",
    "DVC_AcquireWhiteShading2Ex", "DVC_AcquireWhiteShadingEx", "DVC_BlackShading2FromRawImages", "DVC_BlemishSuche",
    "DVC_BlemishSucheEx", "DVC_BlemishSucheNLP", "DVC_CloseCamera", "DVC_CloseFrameTransfer",
    "DVC_ComputeColorMatrix9", "DVC_ComputeShadingData", "DVC_ComputeShadingDataEx", "DVC_ComputeShadingDataEx2",
    "DVC_ComputeShadingDataEx3", "DVC_ComputeShadingDataEx4", "DVC_ConnectCamera", "DVC_ConnectLoader",
    "DVC_ContinueOnline", "DVC_Dispatch", "DVC_Exit", "DVC_FindCameras", "DVC_GetAcqControl", "DVC_GetAcqControlEx",
    "DVC_GetAwbFromImage", "DVC_GetAwbLightCalibrationBright", "DVC_GetAwbLightCalibrationDark",
    "DVC_GetBVParameter", "DVC_GetCameraImageInfo", "DVC_GetCameraImageInfoScan", "DVC_GetCameraInfo",
    "DVC_GetCameraVersion", "DVC_GetDataSize", "DVC_GetDataSizeOffline", "DVC_GetFeatureList", "DVC_GetImageInfo",
    "DVC_GetImageInfoScanAssemble", "DVC_GetShadingDataSize", "DVC_GetShadingDataSizeEx2",
    "DVC_GetShadingDataSizeEx3", "DVC_GetShadingDataSizeEx4", "DVC_GetUniversalMappingCameras",
    "DVC_GetUniversalMappingCamerasEx", "DVC_GetUniversalMappingIndex", "DVC_GetVersion",
    "DVC_Get_StandardXYZMatrix", "DVC_Init", "DVC_IsConnected", "DVC_IsUniversalCamera", "DVC_OpenCamera",
    "DVC_OperateCommand", "DVC_PiezoCalibrationStep", "DVC_ProcessImage", "DVC_ReadBlemishTextfile",
    "DVC_ReadDataFromCamera", "DVC_ReadFirmwareID", "DVC_ScanAssembleEnd", "DVC_ScanAssembleStep",
    "DVC_SendCommands", "DVC_SetApiVersion", "DVC_SetAwbBitDepth", "DVC_SetAwbBlackOffset",
    "DVC_SetAwbCalibrationValues", "DVC_SetAwbMatrix", "DVC_SetBVParameter", "DVC_SetOnlineParameter",
    "DVC_SetTransferMode", "DVC_SetUniversalMappingIndex", "DVC_Set_DIBLuts", "DVC_StartDataTransfer",
    "DVC_StartImageAcquisition", "DVC_StartImageAcquisitionScan", "DVC_Update_Firmware", "DVC_Update_FirmwareEx",
    "DVC_WhiteShading2FromRawImage", "DVC_WriteBlemishTextfile", "DVC_WriteDataToCamera",
};

// Compares two sets of names, so the order of the list above has no effect on the result.
TEST(DevCoreModule, ExportsItsEntryPointsOnly) {
    const std::set<std::string> expected(std::begin(kEntryPoints), std::end(kEntryPoints));
    // A set folds equal strings into one. A name entered twice, or one dropped by accident,
    // therefore shows up here as a size other than 82, before the module itself is looked at.
    EXPECT_EQ(expected.size(), 82u);
    // The module is looked up beside the test program, so DevCore.so has to be built into the same
    // directory.
    EXPECT_TRUE(testmodules::ExportsExactly(testmodules::BesideTestProgram("DevCore.so"), expected));
}

} // namespace
