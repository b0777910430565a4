/*
 * Loads the built camera API library at run time and looks symbols up by name, so it sees what a
 * program loading the library would see. One test expects two internal C++ functions to be absent,
 * the other expects the 87 ucx names to be present. Each test loads the library for itself and
 * frees it after its last lookup, and neither calls an entry point.
 */
#include "base/Module.h"

#include <gtest/gtest.h>

namespace {

// The data source loads the camera API by name from the folder of the
// modules it knows; inside, everything but the ucx entry points is hidden.
TEST(UcxVCamLibrary, LoadsByNameAndHidesItsHelpers) {
    // The first name supplies the folder and the second the library, so the test needs no path of
    // its own.
    pfbase::ModuleHandle m = pfbase::LoadModuleBeside("libplatform_base.so", "UcxVCam.dll", false);
    ASSERT_NE(m, nullptr) << pfbase::LastModuleError();
    // The lookup takes the raw symbol, hence the mangled name, here of ucx::InvertMatrix with its
    // two matrix pointers. The parameter types are part of that name: if the signature changes,
    // this string must change too, or the null no longer says anything about the function.
    EXPECT_EQ(pfbase::ModuleSymbol(m, "_ZN3ucx12InvertMatrixEPNS_12DoubleMatrixEPKS0_"), nullptr);
    EXPECT_EQ(pfbase::ModuleSymbol(m, "_ZN3ucx17ExposureTimeState12ComputeTicksEii"), nullptr);
    pfbase::FreeModule(m);
}

// Every ucx entry point is exported under its plain name.
TEST(UcxVCamLibrary, ExportsTheEightySevenEntryPoints) {
    // These names are found only if the functions have C linkage; with C++ linkage they would
    // carry mangled names like those above.
    static const char* const kNames[] = {
        "ucxAWBCalibrationBright",
        "ucxAWBCalibrationDark",
        "ucxAbortAcquisition",
        "ucxAcquire",
        "ucxActivateExposureControl",
        "ucxActivateGammaProcessing",
        "ucxActivatePeltier",
        "ucxActivateSaturationControl",
        "ucxActivateTriggerIn",
        "ucxActivateTriggerOut",
        "ucxCalibrateColors",
        "ucxCalibrateScanner",
        "ucxCloseCamera",
        "ucxCloseImageTransfer",
        "ucxConfigureBehavior",
        "ucxDispose",
        "ucxEnableExposureReports",
        "ucxExit",
        "ucxFindCameras",
        "ucxFindCamerasEx",
        "ucxFreeInternalMemory",
        "ucxGetAcquisParams",
        "ucxGetAcquisitionInfo",
        "ucxGetBlackRef",
        "ucxGetBlackRefLength",
        "ucxGetCameraInfo",
        "ucxGetCameraType",
        "ucxGetCameraTypeInfo",
        "ucxGetCameraTypeSummary",
        "ucxGetColorMatrix",
        "ucxGetCurrentWhiteBalance",
        "ucxGetEqualizer",
        "ucxGetExposureTime",
        "ucxGetFirmwareVersionFromCamera",
        "ucxGetFirmwareVersionFromCamera2",
        "ucxGetFirmwareVersionFromData",
        "ucxGetFirmwareVersionFromData2",
        "ucxGetGain",
        "ucxGetInfo",
        "ucxGetMeasuredValue",
        "ucxGetOptimalExposureTime",
        "ucxGetScannerPositions",
        "ucxGetSerialNumberString",
        "ucxGetTriggerOut",
        "ucxGetVersion",
        "ucxGetWhiteRef",
        "ucxGetWhiteRefLength",
        "ucxGetWhiteTable",
        "ucxGrab",
        "ucxInit",
        "ucxIsAcquisitionModeSupported",
        "ucxIsLiveSupported",
        "ucxIsOpen",
        "ucxLiveStatus",
        "ucxMSecToTicks",
        "ucxMSecToTt",
        "ucxMicroSecondsToTicks",
        "ucxMicroSecondsToTt",
        "ucxModifyLiveAcquisParams",
        "ucxNanoSecondsToTt",
        "ucxOpenCamera",
        "ucxResetColorMatrix",
        "ucxResetScannerPositions",
        "ucxRestoreBlackRef",
        "ucxSaveBlackRef",
        "ucxSetAWBCalibration",
        "ucxSetColorMatrix",
        "ucxSetDIBLuts",
        "ucxSetEqualizer",
        "ucxSetExposureTime",
        "ucxSetExposureTime2",
        "ucxSetFocusCallback",
        "ucxSetGain",
        "ucxSetImageWhiteBalance",
        "ucxSetScannerPositions",
        "ucxSetTriggerOut",
        "ucxSetWhiteBalance",
        "ucxSetWhiteBalanceFromRect",
        "ucxSetWhiteTable",
        "ucxStartAWB",
        "ucxTicksToMSec",
        "ucxTicksToMicroSeconds",
        "ucxTtToMSec",
        "ucxTtToMicroSeconds",
        "ucxTtToNanoSeconds",
        "ucxUpdateFirmware",
        "ucxUpdateFirmware2",
    };
    // Counts the table at compile time, so a name added or dropped without changing the number
    // stops the build. It does not count what the library exports.
    static_assert(sizeof kNames / sizeof kNames[0] == 87, "87 entry points");
    pfbase::ModuleHandle m = pfbase::LoadModuleBeside("libplatform_base.so", "UcxVCam.dll", false);
    ASSERT_NE(m, nullptr) << pfbase::LastModuleError();
    // An EXPECT lets the loop go on, so one run lists all the missing names.
    for (const char* name : kNames) EXPECT_NE(pfbase::ModuleSymbol(m, name), nullptr) << name;
    pfbase::FreeModule(m);
}

} // namespace
