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
#include "ucxcam/UcxEntryList.h"
#include "ucxcam/UcxRecords.h"

#include <cstddef>
#include <cstdint>
#include <string>

// X(name, result, (argument types), default answer) for rows 0 to 95: the
// camera API's entry points as its list gives them, the 87 of UcxVCam.so
// first, then the 9 only the full library carries.
#define CAMERA_API_ROW_OF_ENTRY(X, Name, trace, R, P, unbound) X(ucx##Name, R, P, unbound)
#define CAMERA_API_ROWS(X) \
    UCX_ENTRY_POINTS_WITH(CAMERA_API_ROW_OF_ENTRY, X) UCX_FULL_LIBRARY_ENTRY_POINTS_WITH(CAMERA_API_ROW_OF_ENTRY, X)

namespace camapi {

#define CAMERA_API_ROW_ENUM(name, R, P, answer) kRow_##name,
enum CameraApiRow : int { CAMERA_API_ROWS(CAMERA_API_ROW_ENUM) kCameraApiRows };
#undef CAMERA_API_ROW_ENUM
static_assert(kCameraApiRows == 96, "the table has 96 rows");
static_assert(kRow_ucxConfigureBehavior == 86, "library 1 binds rows 0 to 86");
static_assert(kRow_ucxConfigureBehavior + 1 == ucx::kExportedEntryPoints, "library 1 binds what UcxVCam.so exports");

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

// The text of a camera API result: function + ": " + the code's text in the
// resources' language, or "Unknown error code" with the code
// (CameraApiText.cpp).
std::string ApiErrorText(const std::string& function, int code);
