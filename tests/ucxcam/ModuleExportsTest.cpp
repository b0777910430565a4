// UcxVCam.so is bound by the names of its ucx entry points: it exports those
// 87 and nothing else, not even the standard library's templates it
// instantiates. The names come from its dynamic symbol table, read from the
// file.
#include "modules/ExportedNames.h"

#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>

namespace {

// Order plays no part here, since the test turns the table into a set. Adding or dropping an entry
// point means changing this table and the count in the test together; a change to the module alone
// makes the comparison fail.
const char* const kEntryPoints[] = {
    "ucxFindCameras", "ucxFindCamerasEx", "ucxGetCameraType", "ucxInit", "ucxExit", "ucxOpenCamera",
    "ucxCloseCamera", "ucxIsOpen", "ucxGetVersion", "ucxGetInfo", "ucxGetSerialNumberString", "ucxGetCameraInfo",
    "ucxGetCameraTypeInfo", "ucxGetCameraTypeSummary", "ucxGetAcquisitionInfo", "ucxIsAcquisitionModeSupported",
    "ucxAcquire", "ucxGrab", "ucxModifyLiveAcquisParams", "ucxAbortAcquisition", "ucxCloseImageTransfer",
    "ucxFreeInternalMemory", "ucxGetBlackRef", "ucxGetBlackRefLength", "ucxSaveBlackRef", "ucxRestoreBlackRef",
    "ucxGetWhiteRef", "ucxGetWhiteRefLength", "ucxGetWhiteTable", "ucxSetWhiteTable", "ucxSetImageWhiteBalance",
    "ucxSetWhiteBalance", "ucxGetCurrentWhiteBalance", "ucxDispose", "ucxActivatePeltier", "ucxMSecToTicks",
    "ucxTicksToMSec", "ucxMSecToTt", "ucxTtToMSec", "ucxTtToMicroSeconds", "ucxMicroSecondsToTt",
    "ucxNanoSecondsToTt", "ucxTtToNanoSeconds", "ucxMicroSecondsToTicks", "ucxTicksToMicroSeconds",
    "ucxSetExposureTime", "ucxSetExposureTime2", "ucxGetExposureTime", "ucxSetDIBLuts", "ucxSetScannerPositions",
    "ucxGetScannerPositions", "ucxResetScannerPositions", "ucxCalibrateScanner", "ucxSetEqualizer",
    "ucxGetEqualizer", "ucxActivateTriggerOut", "ucxSetTriggerOut", "ucxGetTriggerOut", "ucxActivateTriggerIn",
    "ucxSetGain", "ucxGetGain", "ucxActivateGammaProcessing", "ucxSetFocusCallback", "ucxGetOptimalExposureTime",
    "ucxActivateExposureControl", "ucxEnableExposureReports", "ucxActivateSaturationControl", "ucxCalibrateColors",
    "ucxSetColorMatrix", "ucxResetColorMatrix", "ucxGetColorMatrix", "ucxUpdateFirmware",
    "ucxGetFirmwareVersionFromData", "ucxGetFirmwareVersionFromCamera", "ucxUpdateFirmware2",
    "ucxGetFirmwareVersionFromData2", "ucxGetFirmwareVersionFromCamera2", "ucxIsLiveSupported",
    "ucxGetMeasuredValue", "ucxSetWhiteBalanceFromRect", "ucxAWBCalibrationBright", "ucxAWBCalibrationDark",
    "ucxSetAWBCalibration", "ucxStartAWB", "ucxGetAcquisParams", "ucxLiveStatus", "ucxConfigureBehavior",
};

// The comparison has to catch both directions: an entry point that lost its export would break
// callers that bind by name, and an extra symbol widens what the module offers.
TEST(UcxModule, ExportsItsEntryPointsOnly) {
    const std::set<std::string> expected(std::begin(kEntryPoints), std::end(kEntryPoints));
    // A set drops duplicates, so a name typed twice in place of another leaves 86 here and fails,
    // instead of quietly shortening the expected list.
    EXPECT_EQ(expected.size(), 87u);
    // The module is given as a file and judged by its symbol table, so this test calls none of the
    // entry points and needs no camera.
    EXPECT_TRUE(testmodules::ExportsExactly(testmodules::BesideTestProgram("UcxVCam.so"), expected));
}

} // namespace
