#pragma once
// The data source's binding of the camera API. The data source never links
// UcxVCam.so: it loads the library at run time from its own folder and binds
// its functions by name into one table of 96 rows. Every row starts at a
// default that takes the same arguments and answers a fixed result, so a
// missing library or a missing name fails each call in a defined way instead
// of crashing. Every camera API call of the data source goes through one of
// the call entries at the end, which call through the row of the same name.
//
// The order of the rows matters: library 0 ("UcxCam.dll") binds all 96,
// library 1 ("UcxVCam.dll") only the first 87.
//
// Thread rules: loading and unloading run on the thread that opens and
// destroys the data source; the table is complete before the first call and
// reset only after ucxExit, so the call entries take no lock and may be used
// from any thread, the camera API's callback threads included. Nothing here
// logs or reports.
#include "base/VersionRecord.h"
#include "ucxcam/UcxRecords.h"

#include <cstddef>
#include <cstdint>
#include <string>

// X(name, result, (argument types), default answer) for rows 0 to 95. The
// three Tt conversions answer their 64-bit pair word: 0 is the zero Tt.
#define CAMERA_API_ROWS(X) \
    X(ucxFindCameras, int32_t, (int32_t*, uint64_t*), 31) \
    X(ucxFindCamerasEx, int32_t, (uint32_t, uint32_t, int32_t*, uint64_t*), 31) \
    X(ucxGetCameraType, int32_t, (uint32_t, uint32_t), 20) \
    X(ucxInit, int32_t, (UcxEventProc, uintptr_t), 31) \
    X(ucxExit, void, (), 0) \
    X(ucxOpenCamera, int32_t, (uint32_t, uint32_t), 31) \
    X(ucxCloseCamera, int32_t, (uint32_t, uint32_t), 31) \
    X(ucxIsOpen, int32_t, (uint32_t, uint32_t), 31) \
    X(ucxGetVersion, int32_t, (int32_t, VersionRecord*), 31) \
    X(ucxGetInfo, int32_t, (uint32_t, uint32_t, ucxInfo*), 31) \
    X(ucxGetSerialNumberString, int32_t, (uint32_t, uint32_t, char*), 31) \
    X(ucxGetCameraInfo, int32_t, (uint32_t, uint32_t, UcxCameraInfo*), 31) \
    X(ucxGetCameraTypeInfo, int32_t, (int32_t, int32_t, UcxCameraTypeSummary*), 31) \
    X(ucxGetCameraTypeSummary, int32_t, (uint32_t, uint32_t, UcxCameraTypeSummary*), 31) \
    X(ucxGetAcquisitionInfo, int32_t, (uint32_t, uint32_t, UcxAcquisParams*, UcxImageInfo*), 31) \
    X(ucxIsAcquisitionModeSupported, int32_t, (uint32_t, uint32_t, int32_t), 31) \
    X(ucxAcquire, int32_t, (uint32_t, uint32_t, UcxAcquisParams*, UcxImage**, uint32_t), 31) \
    X(ucxGrab, int32_t, (uint32_t, uint32_t, UcxAcquisParams*, UcxImage*), 31) \
    X(ucxModifyLiveAcquisParams, int32_t, (uint32_t, uint32_t, UcxAcquisParams*), 31) \
    X(ucxAbortAcquisition, int32_t, (uint32_t, uint32_t), 31) \
    X(ucxCloseImageTransfer, int32_t, (uint32_t, uint32_t), 31) \
    X(ucxFreeInternalMemory, int32_t, (uint32_t, uint32_t, uint32_t), 31) \
    X(ucxGetBlackRef, int32_t, (uint32_t, uint32_t, UcxPercentProc, uintptr_t), 31) \
    X(ucxGetBlackRefLength, int32_t, (uint32_t, uint32_t, uint32_t*), 31) \
    X(ucxSaveBlackRef, int32_t, (uint32_t, uint32_t, void*), 31) \
    X(ucxRestoreBlackRef, int32_t, (uint32_t, uint32_t, const void*), 31) \
    X(ucxGetWhiteRef, int32_t, (uint32_t, uint32_t, int32_t, UcxPercentProc, uintptr_t), 31) \
    X(ucxGetWhiteRefLength, int32_t, (uint32_t, uint32_t, uint32_t*), 31) \
    X(ucxGetWhiteTable, int32_t, (uint32_t, uint32_t, void*), 31) \
    X(ucxSetWhiteTable, int32_t, (uint32_t, uint32_t, const void*), 31) \
    X(ucxSetImageWhiteBalance, int32_t, (uint32_t, uint32_t, double, double, double), 31) \
    X(ucxSetWhiteBalance, int32_t, (uint32_t, uint32_t, double, double, double), 31) \
    X(ucxGetCurrentWhiteBalance, int32_t, (uint32_t, uint32_t, double*, double*, double*), 31) \
    X(ucxDispose, int32_t, (uint32_t, uint32_t, void*, uint32_t), 31) \
    X(ucxActivatePeltier, int32_t, (uint32_t, uint32_t, int32_t), 31) \
    X(ucxMSecToTicks, int32_t, (uint32_t, uint32_t, int32_t, int32_t, int32_t), 0) \
    X(ucxTicksToMSec, int32_t, (uint32_t, uint32_t, int32_t, int32_t, int32_t), 0) \
    X(ucxMSecToTt, uint64_t, (uint32_t, uint32_t, int32_t, int32_t, int32_t), 0) \
    X(ucxTtToMSec, int32_t, (uint32_t, uint32_t, uint32_t, uint32_t, int32_t, int32_t), 0) \
    X(ucxTtToMicroSeconds, int32_t, (uint32_t, uint32_t, uint32_t, uint32_t, int32_t, int32_t), 0) \
    X(ucxMicroSecondsToTt, uint64_t, (uint32_t, uint32_t, int32_t, int32_t, int32_t, int32_t), 0) \
    X(ucxNanoSecondsToTt, uint64_t, (uint32_t, uint32_t, uint64_t, int32_t, int32_t, int32_t), 0) \
    X(ucxTtToNanoSeconds, uint64_t, (uint32_t, uint32_t, uint32_t, uint32_t, int32_t, int32_t), 0) \
    X(ucxMicroSecondsToTicks, int32_t, (uint32_t, uint32_t, int32_t, int32_t, int32_t), 0) \
    X(ucxTicksToMicroSeconds, int32_t, (uint32_t, uint32_t, int32_t, int32_t, int32_t), 0) \
    X(ucxSetExposureTime, int32_t, (uint32_t, uint32_t, uint32_t), 0) \
    X(ucxSetExposureTime2, int32_t, (uint32_t, uint32_t, uint32_t, uint32_t), 0) \
    X(ucxGetExposureTime, int32_t, (uint32_t, uint32_t), 0) \
    X(ucxSetDIBLuts, int32_t, (uint32_t, uint32_t, const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, int32_t), 31) \
    X(ucxSetScannerPositions, int32_t, (uint32_t, uint32_t, const UcxScannerPositions*), 31) \
    X(ucxGetScannerPositions, int32_t, (uint32_t, uint32_t, UcxScannerPositions*), 31) \
    X(ucxResetScannerPositions, int32_t, (uint32_t, uint32_t), 31) \
    X(ucxCalibrateScanner, int32_t, (uint32_t, uint32_t, UcxAcquisParams*, UcxScannerCalibSet*, UcxScanCalibProc, uintptr_t), 31) \
    X(ucxSetEqualizer, int32_t, (uint32_t, uint32_t, const UcxEqualizer*), 31) \
    X(ucxGetEqualizer, int32_t, (uint32_t, uint32_t, UcxEqualizer*), 31) \
    X(ucxActivateTriggerOut, int32_t, (uint32_t, uint32_t, const UcxTriggerOut*), 31) \
    X(ucxSetTriggerOut, int32_t, (uint32_t, uint32_t, int32_t), 31) \
    X(ucxGetTriggerOut, int32_t, (uint32_t, uint32_t, int32_t*), 31) \
    X(ucxActivateTriggerIn, int32_t, (uint32_t, uint32_t, int32_t), 31) \
    X(ucxSetGain, int32_t, (uint32_t, uint32_t, double), 31) \
    X(ucxGetGain, int32_t, (uint32_t, uint32_t, double*), 31) \
    X(ucxActivateGammaProcessing, int32_t, (uint32_t, uint32_t, const UcxGamma*), 31) \
    X(ucxSetFocusCallback, int32_t, (uint32_t, uint32_t, const UcxFocusSetup*, uintptr_t), 31) \
    X(ucxGetOptimalExposureTime, int32_t, (uint32_t, uint32_t, const UcxExpCtrl*, UcxAcquisParams*, uintptr_t), 31) \
    X(ucxActivateExposureControl, int32_t, (uint32_t, uint32_t, const UcxExpCtrl*, uintptr_t), 31) \
    X(ucxEnableExposureReports, int32_t, (uint32_t, uint32_t, int32_t, uintptr_t), 31) \
    X(ucxActivateSaturationControl, int32_t, (uint32_t, uint32_t, const UcxSaturation*), 31) \
    X(ucxCalibrateColors, int32_t, (uint32_t, uint32_t, int32_t, const void*, UcxColorMatrix*, int32_t), 31) \
    X(ucxSetColorMatrix, int32_t, (uint32_t, uint32_t, const UcxColorMatrix*), 31) \
    X(ucxResetColorMatrix, int32_t, (uint32_t, uint32_t), 31) \
    X(ucxGetColorMatrix, int32_t, (uint32_t, uint32_t, UcxColorMatrix*), 31) \
    X(ucxUpdateFirmware, int32_t, (uint32_t, uint32_t, UcxFirmwareProc, uintptr_t), 31) \
    X(ucxGetFirmwareVersionFromData, int32_t, (uint32_t, uint32_t, VersionRecord*), 31) \
    X(ucxGetFirmwareVersionFromCamera, int32_t, (uint32_t, uint32_t, VersionRecord*), 31) \
    X(ucxUpdateFirmware2, int32_t, (uint32_t, uint32_t, UcxFirmwareProc, uintptr_t, uint32_t*), 31) \
    X(ucxGetFirmwareVersionFromData2, int32_t, (uint32_t, uint32_t, VersionRecord*, uint32_t*), 31) \
    X(ucxGetFirmwareVersionFromCamera2, int32_t, (uint32_t, uint32_t, VersionRecord*, uint32_t*), 31) \
    X(ucxIsLiveSupported, int32_t, (uint32_t, uint32_t, int32_t), 31) \
    X(ucxGetMeasuredValue, int32_t, (uint32_t, uint32_t, int32_t, int32_t, double*), 31) \
    X(ucxSetWhiteBalanceFromRect, int32_t, (uint32_t, uint32_t, const int32_t*), 31) \
    X(ucxAWBCalibrationBright, int32_t, (uint32_t, uint32_t, double*), 31) \
    X(ucxAWBCalibrationDark, int32_t, (uint32_t, uint32_t, double*), 31) \
    X(ucxSetAWBCalibration, int32_t, (uint32_t, uint32_t, const double*, const double*), 31) \
    X(ucxStartAWB, int32_t, (uint32_t, uint32_t, int32_t, ucxAwbCB, void*), 31) \
    X(ucxGetAcquisParams, int32_t, (uint32_t, uint32_t, UcxAcquisParams*), 31) \
    X(ucxLiveStatus, int32_t, (uint32_t, uint32_t), 0) \
    X(ucxConfigureBehavior, int32_t, (uint32_t, uint32_t, uint32_t), 31) \
    X(ucxSetPeltier, int32_t, (uint32_t, uint32_t, int32_t, int32_t), 31) \
    X(ucxInit2, int32_t, (UcxEventProc, uintptr_t, uint32_t, uint32_t*), 31) \
    X(ucxMSecToTicks4RX4, int32_t, (uint32_t, uint32_t, int32_t, int32_t, int32_t, int32_t), 0) \
    X(ucxTicksToMSec4RX4, int32_t, (uint32_t, uint32_t, int32_t, int32_t, int32_t, int32_t), 0) \
    X(ucxSearchBlemishes, int32_t, (uint32_t, uint32_t, void*), 31) \
    X(ucxinternalUSBUpdateFirmware, int32_t, (uint32_t, uint32_t, UcxFirmwareProc, uintptr_t, const void*, uint32_t, uint32_t), 31) \
    X(ucxUSBVersionFromCamera, int32_t, (uint32_t, uint32_t, VersionRecord*), 31) \
    X(ucxUSBVersionFromData, int32_t, (uint32_t, uint32_t, VersionRecord*), 31) \
    X(ucxGetCameraNameRef, int32_t, (int32_t), 31)

namespace camapi {

#define CAMERA_API_ROW_ENUM(name, R, P, answer) kRow_##name,
enum CameraApiRow : int { CAMERA_API_ROWS(CAMERA_API_ROW_ENUM) kCameraApiRows };
#undef CAMERA_API_ROW_ENUM
static_assert(kCameraApiRows == 96, "the table has 96 rows");
static_assert(kRow_ucxConfigureBehavior == 86, "library 1 binds rows 0 to 86");

#define CAMERA_API_ROW_TYPE(name, R, P, answer) using name##_fn = R(*) P;
CAMERA_API_ROWS(CAMERA_API_ROW_TYPE)
#undef CAMERA_API_ROW_TYPE

// The two library files, by library index.
constexpr int kCameraApiLibraryCount = 2;
const char* CameraApiLibraryName(int libraryIndex);   // null outside 0..1
int CameraApiLibraryRows(int libraryIndex);            // 96, 87; 0 outside

// Loads library `libraryIndex` and binds its rows, unless a library is loaded
// already: then only counts the loaded library's rows in state 2, whatever
// index this call names. The path: `baseFolder` (a folder, or the library's
// own path) when given; else the folder of the loaded module `moduleName`
// (a module that is not loaded gives a plain-name load); else the program's
// folder. `tryPlainName` adds a plain-name load when the path fails.
// Returns the rows bound to the library (0 when nothing was loaded, or for
// an index other than 0 and 1).
int LoadCameraApiLibrary(int libraryIndex, const char* baseFolder, const char* moduleName, bool tryPlainName);
// Every row back to its default with bound flag 0, then the library is freed.
void UnloadCameraApiLibrary();
// 2 the row calls the library, 1 a bind was tried and the name is missing,
// 0 no bind was tried or the row is outside 0..95. With a buffer of nonzero
// size the row's name is copied, cut to the buffer and terminated.
int GetCameraApiEntryState(int row, char* name, std::size_t size);
// Full path of the loaded library; false when none is loaded.
bool GetCameraApiLibraryPath(std::string* path);
// File-name part of the loaded library's path, cut to the buffer and
// terminated; false when none is loaded (or no buffer).
bool GetCameraApiLibraryFileName(char* buffer, std::size_t size);
// The row's entry back to its default (the bound flag stays); rows outside
// 0..95 are ignored.
void ResetCameraApiEntry(int row);
void ResetCameraApiEntries();
// Index of the loaded library, -1 while none is loaded.
int LoadedCameraApiLibrary();
// The function a row calls now (the library's or the default), to be cast
// to the row's type; null outside 0..95.
using CameraApiFunction = void (*)();
CameraApiFunction CameraApiEntry(int row);

// The device source's choice between the two libraries when the data source
// is opened: library 0 with all 96 rows gives mode 0, else library 1 with
// its 87 rows (or the loaded library counted again) mode 1, else -1. Only
// the folder of `moduleName` is searched.
int ChooseCameraApiLibrary(const char* moduleName);

// The call entries: the 45 camera API functions the data source calls, each
// through its row. What each does is the camera API's.
int32_t ucxFindCameras(int32_t* count, uint64_t* guids);
int32_t ucxGetCameraType(uint32_t lo, uint32_t hi);
int32_t ucxInit(UcxEventProc proc, uintptr_t user);
void ucxExit();
int32_t ucxOpenCamera(uint32_t lo, uint32_t hi);
int32_t ucxCloseCamera(uint32_t lo, uint32_t hi);
int32_t ucxIsOpen(uint32_t lo, uint32_t hi);
int32_t ucxGetVersion(int32_t component, VersionRecord* version);
int32_t ucxGetInfo(uint32_t lo, uint32_t hi, ucxInfo* info);
int32_t ucxGetCameraInfo(uint32_t lo, uint32_t hi, UcxCameraInfo* info);
int32_t ucxGetCameraTypeSummary(uint32_t lo, uint32_t hi, UcxCameraTypeSummary* summary);
int32_t ucxGetAcquisitionInfo(uint32_t lo, uint32_t hi, UcxAcquisParams* params, UcxImageInfo* info);
int32_t ucxIsAcquisitionModeSupported(uint32_t lo, uint32_t hi, int32_t mode);
int32_t ucxGrab(uint32_t lo, uint32_t hi, UcxAcquisParams* params, UcxImage* image);
int32_t ucxModifyLiveAcquisParams(uint32_t lo, uint32_t hi, UcxAcquisParams* params);
int32_t ucxAbortAcquisition(uint32_t lo, uint32_t hi);
int32_t ucxFreeInternalMemory(uint32_t lo, uint32_t hi, uint32_t parts);
int32_t ucxGetBlackRef(uint32_t lo, uint32_t hi, UcxPercentProc proc, uintptr_t user);
int32_t ucxGetBlackRefLength(uint32_t lo, uint32_t hi, uint32_t* length);
int32_t ucxSaveBlackRef(uint32_t lo, uint32_t hi, void* buffer);
int32_t ucxRestoreBlackRef(uint32_t lo, uint32_t hi, const void* buffer);
int32_t ucxGetWhiteRef(uint32_t lo, uint32_t hi, int32_t ticks, UcxPercentProc proc, uintptr_t user);
int32_t ucxGetWhiteRefLength(uint32_t lo, uint32_t hi, uint32_t* length);
int32_t ucxGetWhiteTable(uint32_t lo, uint32_t hi, void* buffer);
int32_t ucxSetWhiteTable(uint32_t lo, uint32_t hi, const void* buffer);
int32_t ucxSetImageWhiteBalance(uint32_t lo, uint32_t hi, double red, double green, double blue);
int32_t ucxSetWhiteBalance(uint32_t lo, uint32_t hi, double red, double green, double blue);
int32_t ucxDispose(uint32_t lo, uint32_t hi, void* value, uint32_t code);
int32_t ucxActivatePeltier(uint32_t lo, uint32_t hi, int32_t on);
int32_t ucxMSecToTicks(uint32_t lo, uint32_t hi, int32_t ms, int32_t mode, int32_t speed);
int32_t ucxTicksToMSec(uint32_t lo, uint32_t hi, int32_t ticks, int32_t mode, int32_t speed);
int32_t ucxMicroSecondsToTicks(uint32_t lo, uint32_t hi, int32_t us, int32_t mode, int32_t speed);
int32_t ucxSetExposureTime(uint32_t lo, uint32_t hi, uint32_t us);
int32_t ucxGetExposureTime(uint32_t lo, uint32_t hi);
int32_t ucxSetDIBLuts(uint32_t lo, uint32_t hi, const uint8_t* grey, const uint8_t* red, const uint8_t* green,
                      const uint8_t* blue, int32_t length);
int32_t ucxSetScannerPositions(uint32_t lo, uint32_t hi, const UcxScannerPositions* positions);
int32_t ucxGetScannerPositions(uint32_t lo, uint32_t hi, UcxScannerPositions* positions);
int32_t ucxCalibrateScanner(uint32_t lo, uint32_t hi, UcxAcquisParams* params, UcxScannerCalibSet* set,
                            UcxScanCalibProc proc, uintptr_t user);
int32_t ucxSetGain(uint32_t lo, uint32_t hi, double gain);
int32_t ucxActivateExposureControl(uint32_t lo, uint32_t hi, const UcxExpCtrl* control, uintptr_t user);
int32_t ucxActivateSaturationControl(uint32_t lo, uint32_t hi, const UcxSaturation* saturation);
int32_t ucxCalibrateColors(uint32_t lo, uint32_t hi, int32_t kind, const void* patches, UcxColorMatrix* matrix,
                           int32_t extra);
int32_t ucxSetColorMatrix(uint32_t lo, uint32_t hi, const UcxColorMatrix* matrix);
int32_t ucxGetFirmwareVersionFromCamera(uint32_t lo, uint32_t hi, VersionRecord* version);
int32_t ucxInit2(UcxEventProc proc, uintptr_t user, uint32_t flags, uint32_t* resultFlags);

} // namespace camapi
