#pragma once
// The camera API's entry points, written once. The exports of UcxVCam.so,
// the hosts' binding tables (ucxcam/UcxEntryPoints.h, the data source's
// camera API table) and the call trace's name table are all expansions of
// these lists, so a name, a signature or a trace index cannot differ
// between them; the exports are declared from the list, so a definition
// that does not match it fails to compile.
//
// UCX_ENTRY_POINTS_WITH(X, A) calls X(A, Name, trace, R, P, unbound) for each
// of the 87 entry points of UcxVCam.so, in the order of the hosts' tables:
//   Name     the name without its "ucx" prefix: the export is ucx##Name
//            (so the full name, e.g. ucxGrab, is not written here);
//   trace    its index in the trace records' switch sets and name table;
//   R, P     its result type and its parenthesised argument types;
//   unbound  what a host's binding answers while the entry is missing (the
//            three Tt conversions answer their 64-bit pair word: 0 is the
//            zero Tt).
// A is passed through untouched, for an expansion that hands on a macro of
// its own. UCX_FULL_LIBRARY_ENTRY_POINTS_WITH lists, in the same form, the 9
// entries only the camera maker's full library carries; UcxVCam.so has none
// of them, the hosts' tables end with them.
// UCX_ENTRY_POINTS(X) and UCX_FULL_LIBRARY_ENTRY_POINTS(X) call
// X(Name, trace, R, P, unbound).
#include "base/VersionRecord.h"
#include "ucxcam/UcxRecords.h"

#include <cstdint>

#define UCX_ENTRY_POINTS_WITH(X, A) \
    X(A, FindCameras, 0, int32_t, (int32_t*, uint64_t*), 31) \
    X(A, FindCamerasEx, 1, int32_t, (uint32_t, uint32_t, int32_t*, uint64_t*), 31) \
    X(A, GetCameraType, 2, int32_t, (uint32_t, uint32_t), 20) \
    X(A, Init, 3, int32_t, (UcxEventProc, uintptr_t), 31) \
    X(A, Exit, 4, void, (), 0) \
    X(A, OpenCamera, 5, int32_t, (uint32_t, uint32_t), 31) \
    X(A, CloseCamera, 6, int32_t, (uint32_t, uint32_t), 31) \
    X(A, IsOpen, 7, int32_t, (uint32_t, uint32_t), 31) \
    X(A, GetVersion, 8, int32_t, (int32_t, VersionRecord*), 31) \
    X(A, GetInfo, 9, int32_t, (uint32_t, uint32_t, ucxInfo*), 31) \
    X(A, GetSerialNumberString, 10, int32_t, (uint32_t, uint32_t, char*), 31) \
    X(A, GetCameraInfo, 11, int32_t, (uint32_t, uint32_t, UcxCameraInfo*), 31) \
    X(A, GetCameraTypeInfo, 12, int32_t, (int32_t, int32_t, UcxCameraTypeSummary*), 31) \
    X(A, GetCameraTypeSummary, 13, int32_t, (uint32_t, uint32_t, UcxCameraTypeSummary*), 31) \
    X(A, GetAcquisitionInfo, 14, int32_t, (uint32_t, uint32_t, UcxAcquisParams*, UcxImageInfo*), 31) \
    X(A, IsAcquisitionModeSupported, 15, int32_t, (uint32_t, uint32_t, int32_t), 31) \
    X(A, Acquire, 16, int32_t, (uint32_t, uint32_t, UcxAcquisParams*, UcxImage**, uint32_t), 31) \
    X(A, Grab, 17, int32_t, (uint32_t, uint32_t, UcxAcquisParams*, UcxImage*), 31) \
    X(A, ModifyLiveAcquisParams, 18, int32_t, (uint32_t, uint32_t, UcxAcquisParams*), 31) \
    X(A, AbortAcquisition, 19, int32_t, (uint32_t, uint32_t), 31) \
    X(A, CloseImageTransfer, 20, int32_t, (uint32_t, uint32_t), 31) \
    X(A, FreeInternalMemory, 21, int32_t, (uint32_t, uint32_t, uint32_t), 31) \
    X(A, GetBlackRef, 22, int32_t, (uint32_t, uint32_t, UcxPercentProc, uintptr_t), 31) \
    X(A, GetBlackRefLength, 23, int32_t, (uint32_t, uint32_t, uint32_t*), 31) \
    X(A, SaveBlackRef, 24, int32_t, (uint32_t, uint32_t, void*), 31) \
    X(A, RestoreBlackRef, 25, int32_t, (uint32_t, uint32_t, const void*), 31) \
    X(A, GetWhiteRef, 26, int32_t, (uint32_t, uint32_t, int32_t, UcxPercentProc, uintptr_t), 31) \
    X(A, GetWhiteRefLength, 27, int32_t, (uint32_t, uint32_t, uint32_t*), 31) \
    X(A, GetWhiteTable, 28, int32_t, (uint32_t, uint32_t, void*), 31) \
    X(A, SetWhiteTable, 29, int32_t, (uint32_t, uint32_t, const void*), 31) \
    X(A, SetImageWhiteBalance, 30, int32_t, (uint32_t, uint32_t, double, double, double), 31) \
    X(A, SetWhiteBalance, 31, int32_t, (uint32_t, uint32_t, double, double, double), 31) \
    X(A, GetCurrentWhiteBalance, 32, int32_t, (uint32_t, uint32_t, double*, double*, double*), 31) \
    X(A, Dispose, 33, int32_t, (uint32_t, uint32_t, void*, uint32_t), 31) \
    X(A, ActivatePeltier, 35, int32_t, (uint32_t, uint32_t, int32_t), 31) \
    X(A, MSecToTicks, 36, int32_t, (uint32_t, uint32_t, int32_t, int32_t, int32_t), 0) \
    X(A, TicksToMSec, 37, int32_t, (uint32_t, uint32_t, int32_t, int32_t, int32_t), 0) \
    X(A, MSecToTt, 38, uint64_t, (uint32_t, uint32_t, int32_t, int32_t, int32_t), 0) \
    X(A, TtToMSec, 39, int32_t, (uint32_t, uint32_t, uint32_t, uint32_t, int32_t, int32_t), 0) \
    X(A, TtToMicroSeconds, 40, int32_t, (uint32_t, uint32_t, uint32_t, uint32_t, int32_t, int32_t), 0) \
    X(A, MicroSecondsToTt, 41, uint64_t, (uint32_t, uint32_t, int32_t, int32_t, int32_t, int32_t), 0) \
    X(A, NanoSecondsToTt, 42, uint64_t, (uint32_t, uint32_t, uint64_t, int32_t, int32_t, int32_t), 0) \
    X(A, TtToNanoSeconds, 43, uint64_t, (uint32_t, uint32_t, uint32_t, uint32_t, int32_t, int32_t), 0) \
    X(A, MicroSecondsToTicks, 44, int32_t, (uint32_t, uint32_t, int32_t, int32_t, int32_t), 0) \
    X(A, TicksToMicroSeconds, 45, int32_t, (uint32_t, uint32_t, int32_t, int32_t, int32_t), 0) \
    X(A, SetExposureTime, 46, int32_t, (uint32_t, uint32_t, uint32_t), 0) \
    X(A, SetExposureTime2, 47, int32_t, (uint32_t, uint32_t, uint32_t, uint32_t), 0) \
    X(A, GetExposureTime, 48, int32_t, (uint32_t, uint32_t), 0) \
    X(A, SetDIBLuts, 49, int32_t, (uint32_t, uint32_t, const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, int32_t), 31) \
    X(A, SetScannerPositions, 50, int32_t, (uint32_t, uint32_t, const UcxScannerPositions*), 31) \
    X(A, GetScannerPositions, 51, int32_t, (uint32_t, uint32_t, UcxScannerPositions*), 31) \
    X(A, ResetScannerPositions, 52, int32_t, (uint32_t, uint32_t), 31) \
    X(A, CalibrateScanner, 53, int32_t, (uint32_t, uint32_t, UcxAcquisParams*, UcxScannerCalibSet*, UcxScanCalibProc, uintptr_t), 31) \
    X(A, SetEqualizer, 54, int32_t, (uint32_t, uint32_t, const UcxEqualizer*), 31) \
    X(A, GetEqualizer, 55, int32_t, (uint32_t, uint32_t, UcxEqualizer*), 31) \
    X(A, ActivateTriggerOut, 56, int32_t, (uint32_t, uint32_t, const UcxTriggerOut*), 31) \
    X(A, SetTriggerOut, 57, int32_t, (uint32_t, uint32_t, int32_t), 31) \
    X(A, GetTriggerOut, 58, int32_t, (uint32_t, uint32_t, int32_t*), 31) \
    X(A, ActivateTriggerIn, 59, int32_t, (uint32_t, uint32_t, int32_t), 31) \
    X(A, SetGain, 60, int32_t, (uint32_t, uint32_t, double), 31) \
    X(A, GetGain, 61, int32_t, (uint32_t, uint32_t, double*), 31) \
    X(A, ActivateGammaProcessing, 62, int32_t, (uint32_t, uint32_t, const UcxGamma*), 31) \
    X(A, SetFocusCallback, 63, int32_t, (uint32_t, uint32_t, const UcxFocusSetup*, uintptr_t), 31) \
    X(A, GetOptimalExposureTime, 64, int32_t, (uint32_t, uint32_t, const UcxExpCtrl*, UcxAcquisParams*, uintptr_t), 31) \
    X(A, ActivateExposureControl, 65, int32_t, (uint32_t, uint32_t, const UcxExpCtrl*, uintptr_t), 31) \
    X(A, EnableExposureReports, 66, int32_t, (uint32_t, uint32_t, int32_t, uintptr_t), 31) \
    X(A, ActivateSaturationControl, 67, int32_t, (uint32_t, uint32_t, const UcxSaturation*), 31) \
    X(A, CalibrateColors, 68, int32_t, (uint32_t, uint32_t, int32_t, const void*, UcxColorMatrix*, int32_t), 31) \
    X(A, SetColorMatrix, 69, int32_t, (uint32_t, uint32_t, const UcxColorMatrix*), 31) \
    X(A, ResetColorMatrix, 70, int32_t, (uint32_t, uint32_t), 31) \
    X(A, GetColorMatrix, 87, int32_t, (uint32_t, uint32_t, UcxColorMatrix*), 31) \
    X(A, UpdateFirmware, 71, int32_t, (uint32_t, uint32_t, UcxFirmwareProc, uintptr_t), 31) \
    X(A, GetFirmwareVersionFromData, 73, int32_t, (uint32_t, uint32_t, VersionRecord*), 31) \
    X(A, GetFirmwareVersionFromCamera, 75, int32_t, (uint32_t, uint32_t, VersionRecord*), 31) \
    X(A, UpdateFirmware2, 72, int32_t, (uint32_t, uint32_t, UcxFirmwareProc, uintptr_t, uint32_t*), 31) \
    X(A, GetFirmwareVersionFromData2, 74, int32_t, (uint32_t, uint32_t, VersionRecord*, uint32_t*), 31) \
    X(A, GetFirmwareVersionFromCamera2, 76, int32_t, (uint32_t, uint32_t, VersionRecord*, uint32_t*), 31) \
    X(A, IsLiveSupported, 77, int32_t, (uint32_t, uint32_t, int32_t), 31) \
    X(A, GetMeasuredValue, 78, int32_t, (uint32_t, uint32_t, int32_t, int32_t, double*), 31) \
    X(A, SetWhiteBalanceFromRect, 82, int32_t, (uint32_t, uint32_t, const int32_t*), 31) \
    X(A, AWBCalibrationBright, 88, int32_t, (uint32_t, uint32_t, double*), 31) \
    X(A, AWBCalibrationDark, 89, int32_t, (uint32_t, uint32_t, double*), 31) \
    X(A, SetAWBCalibration, 90, int32_t, (uint32_t, uint32_t, const double*, const double*), 31) \
    X(A, StartAWB, 91, int32_t, (uint32_t, uint32_t, int32_t, ucxAwbCB, void*), 31) \
    X(A, GetAcquisParams, 93, int32_t, (uint32_t, uint32_t, UcxAcquisParams*), 31) \
    X(A, LiveStatus, 94, int32_t, (uint32_t, uint32_t), 0) \
    X(A, ConfigureBehavior, 95, int32_t, (uint32_t, uint32_t, uint32_t), 31)

#define UCX_FULL_LIBRARY_ENTRY_POINTS_WITH(X, A) \
    X(A, SetPeltier, 34, int32_t, (uint32_t, uint32_t, int32_t, int32_t), 31) \
    X(A, Init2, 83, int32_t, (UcxEventProc, uintptr_t, uint32_t, uint32_t*), 31) \
    X(A, MSecToTicks4RX4, 79, int32_t, (uint32_t, uint32_t, int32_t, int32_t, int32_t, int32_t), 0) \
    X(A, TicksToMSec4RX4, 80, int32_t, (uint32_t, uint32_t, int32_t, int32_t, int32_t, int32_t), 0) \
    X(A, SearchBlemishes, 81, int32_t, (uint32_t, uint32_t, void*), 31) \
    X(A, internalUSBUpdateFirmware, 84, int32_t, (uint32_t, uint32_t, UcxFirmwareProc, uintptr_t, const void*, uint32_t, uint32_t), 31) \
    X(A, USBVersionFromCamera, 85, int32_t, (uint32_t, uint32_t, VersionRecord*), 31) \
    X(A, USBVersionFromData, 86, int32_t, (uint32_t, uint32_t, VersionRecord*), 31) \
    X(A, GetCameraNameRef, 92, int32_t, (int32_t), 31)

#define UCX_ENTRY_POINT_CALL(X, Name, trace, R, P, unbound) X(Name, trace, R, P, unbound)
#define UCX_ENTRY_POINTS(X) UCX_ENTRY_POINTS_WITH(UCX_ENTRY_POINT_CALL, X)
#define UCX_FULL_LIBRARY_ENTRY_POINTS(X) UCX_FULL_LIBRARY_ENTRY_POINTS_WITH(UCX_ENTRY_POINT_CALL, X)

namespace ucx {

#define UCX_ENTRY_POINT_ONE(Name, trace, R, P, unbound) +1
constexpr int kExportedEntryPoints = 0 UCX_ENTRY_POINTS(UCX_ENTRY_POINT_ONE);
constexpr int kFullLibraryEntryPoints = kExportedEntryPoints + 0 UCX_FULL_LIBRARY_ENTRY_POINTS(UCX_ENTRY_POINT_ONE);
#undef UCX_ENTRY_POINT_ONE
static_assert(kExportedEntryPoints == 87, "UcxVCam.so exports 87 entry points");
static_assert(kFullLibraryEntryPoints == 96, "the full library carries 96");

} // namespace ucx
