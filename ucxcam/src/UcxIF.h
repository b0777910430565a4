/*
 * Fixes the table of calls between the exported functions and the object that carries them out.
 * Init comes first, since searching and opening need the bound control core; a search or a known
 * id then gives the CamGuid that the camera-level calls start with, and CloseCamera and Exit end
 * the work. Status codes come back as int32_t and results through pointers, while the time
 * conversions and queries such as IsOpen and FindByGUID return the value itself.
 */
#pragma once
// The camera API's operations as one abstract interface, in slot order: the
// ucx exports reach the implementation object only through it. Most
// camera-level operations look the camera up among the open camera objects
// and hand the call to the object's own operation; without an open object
// they give the answer named beside each slot in UcxImpl. No data here.
#include "base/Module.h"
#include "ucxcam/UcxRecords.h"

#include <cstddef>
#include <cstdint>

namespace ucx {

// A camera id: the two 32-bit halves, the low one in the low bits.
using CamGuid = uint64_t;

// Only a pointer to the record is passed here, so the declaration is enough and users of the
// interface need not include its definition.
struct CameraRecord;

// The order of declaration is the slot order. An operation inserted in the middle moves those
// after it to other slots, so callers built against the old order would reach the wrong one.
class UcxIF {
public:
    // 0 to 8: module handle and trace configuration.
    virtual void SetInstance(pfbase::ModuleHandle module) = 0;
    virtual int32_t GetTraceRecord(UcxTraceRecord* record) = 0;
    virtual int32_t GetLogManTitle(char* buffer, size_t size) = 0;
    virtual int32_t SetTraceRecord(const UcxTraceRecord* record) = 0;
    virtual void LoadSharedTrace() = 0;
    virtual int32_t StoreSharedTrace(const UcxTraceRecord* record) = 0;
    // Bit 0 of bits adds the control core and its companion libraries to the report; without it
    // only this library's own path is written.
    virtual void TraceModules(uint32_t bits) = 0;
    // An index above 127 throws std::out_of_range.
    virtual bool IsTraceOut(int index) const = 0;
    virtual bool IsTraceIn(int index) const = 0;
    // 9
    virtual ~UcxIF() = default;
    // 10 to 23: search, library and identity.
    virtual int32_t FindCameras(int32_t* pNumber, CamGuid* list) = 0;
    // list[0] is the id pattern on entry, and the two masks tell which of its bits count. pNumber
    // holds the room in list on entry and the number of ids written on return.
    virtual int32_t FindCamerasEx(uint32_t maskLo, uint32_t maskHi, int32_t* pNumber, CamGuid* list) = 0;
    virtual int32_t GetCameraType(CamGuid guid) = 0;
    // Binds and starts the control core, keeps procedure and user for later events and makes a
    // first search. The user value is handed back with each event.
    virtual int32_t Init(UcxEventProc procedure, uintptr_t user) = 0;
    virtual void Exit() = 0;
    virtual int32_t OpenCamera(CamGuid guid) = 0;
    virtual int32_t CloseCamera(CamGuid guid) = 0;
    virtual int32_t IsOpen(CamGuid guid) = 0;
    // component runs from 0 to 7: 0 is this library, 1 and 2 are answered by the control core, 3
    // to 5 ask about the camera found last, and 6 and 7 are not implemented.
    virtual int32_t GetVersion(int32_t component, VersionRecord* record) = 0;
    // For a camera that is not open the record can be filled although the answer is
    // UCX_ERR_NO_CAMERA, so a caller must not take that code to mean an untouched record.
    virtual int32_t GetInfo(CamGuid guid, ucxInfo* info) = 0;
    // The buffer needs room for 16 bytes: up to 15 characters and the terminating zero.
    virtual int32_t GetSerialNumberString(CamGuid guid, char* buffer) = 0;
    virtual int32_t GetCameraInfo(CamGuid guid, UcxCameraInfo* info) = 0;
    // Works from a type and subtype alone, without a camera; GetCameraTypeSummary finds both for a
    // given camera and ends here when it is not open.
    virtual int32_t GetCameraTypeInfo(int32_t type, int32_t subtype, UcxCameraTypeSummary* summary) = 0;
    virtual int32_t GetCameraTypeSummary(CamGuid guid, UcxCameraTypeSummary* summary) = 0;
    // 24 to 31: acquisition.
    virtual int32_t GetAcquisitionInfo(CamGuid guid, const UcxAcquisParams* pars, UcxImageInfo* info) = 0;
    virtual int32_t IsAcquisitionModeSupported(CamGuid guid, int32_t mode) = 0;
    virtual int32_t Acquire(CamGuid guid, UcxAcquisParams* pars, UcxImage** list, uint32_t size) = 0;
    // Acquire and Grab take the parameters non-const, so the callee may change them;
    // GetAcquisitionInfo and ModifyLiveAcquisParams only read theirs.
    virtual int32_t Grab(CamGuid guid, UcxAcquisParams* pars, UcxImage* image) = 0;
    virtual int32_t ModifyLiveAcquisParams(CamGuid guid, const UcxAcquisParams* pars) = 0;
    virtual int32_t AbortAcquisition(CamGuid guid) = 0;
    virtual int32_t CloseImageTransfer(CamGuid guid) = 0;
    virtual int32_t FreeInternalMemory(CamGuid guid, uint32_t parts) = 0;
    // 32 to 39: shading references.
    virtual int32_t GetBlackRef(CamGuid guid, UcxPercentProc procedure, uintptr_t user) = 0;
    virtual int32_t GetBlackRefLength(CamGuid guid, uint32_t* length) = 0;
    virtual int32_t SaveBlackRef(CamGuid guid, void* ref) = 0;
    virtual int32_t RestoreBlackRef(CamGuid guid, const void* ref) = 0;
    virtual int32_t GetWhiteRef(CamGuid guid, int32_t exposureTicks, UcxPercentProc procedure, uintptr_t user) = 0;
    virtual int32_t GetWhiteRefLength(CamGuid guid, uint32_t* length) = 0;
    virtual int32_t GetWhiteTable(CamGuid guid, void* table) = 0;
    virtual int32_t SetWhiteTable(CamGuid guid, const void* table) = 0;
    // 40 to 45
    virtual int32_t SetImageWhiteBalance(CamGuid guid, double red, double green, double blue) = 0;
    virtual int32_t SetWhiteBalance(CamGuid guid, double red, double green, double blue) = 0;
    virtual int32_t GetCurrentWhiteBalance(CamGuid guid, double* red, double* green, double* blue) = 0;
    virtual int32_t Dispose(CamGuid guid, void* value, uint32_t code) = 0;
    virtual int32_t SetPeltier(CamGuid guid, int32_t value, int32_t on) = 0;
    virtual int32_t ActivatePeltier(CamGuid guid, int32_t on) = 0;
    // 46 to 55: the camera object's time conversions.
    virtual int32_t MSecToTicks(CamGuid guid, int32_t msec, int32_t am, int32_t speed) = 0;
    virtual int32_t TicksToMSec(CamGuid guid, int32_t ticks, int32_t am, int32_t speed) = 0;
    virtual Tt MSecToTt(CamGuid guid, int32_t msec, int32_t am, int32_t speed) = 0;
    virtual int32_t TtToMSec(CamGuid guid, Tt t, int32_t am, int32_t speed) = 0;
    // A signed 32-bit count of microseconds ends at 2147483647, about 35 minutes; longer times
    // need the nanosecond pair.
    virtual int32_t TtToMicroSeconds(CamGuid guid, Tt t, int32_t am, int32_t speed) = 0;
    virtual Tt MicroSecondsToTt(CamGuid guid, int32_t us, int32_t am, int32_t speed, int32_t binningCorrection) = 0;
    // Nanoseconds travel in 64 bits, because 32 unsigned bits would already end at about 4.29
    // seconds.
    virtual Tt NanoSecondsToTt(CamGuid guid, uint64_t ns, int32_t am, int32_t speed, int32_t binningCorrection) = 0;
    virtual uint64_t TtToNanoSeconds(CamGuid guid, Tt t, int32_t am, int32_t speed) = 0;
    virtual int32_t MicroSecondsToTicks(CamGuid guid, int32_t us, int32_t am, int32_t speed) = 0;
    virtual int32_t TicksToMicroSeconds(CamGuid guid, int32_t ticks, int32_t am, int32_t speed) = 0;
    // 56 to 59
    virtual int32_t SetExposureTime(CamGuid guid, uint32_t us) = 0;
    virtual int32_t SetExposureTime2(CamGuid guid, uint32_t us, uint32_t keepBrightness) = 0;
    virtual int32_t GetExposureTime(CamGuid guid) = 0;
    virtual int32_t SetDIBLuts(CamGuid guid, const uint8_t* bw, const uint8_t* red, const uint8_t* green,
                               const uint8_t* blue, int32_t length) = 0;
    // 60 to 63: sensor-shift scanning.
    virtual int32_t SetScannerPositions(CamGuid guid, const UcxScannerPositions* positions) = 0;
    virtual int32_t GetScannerPositions(CamGuid guid, UcxScannerPositions* positions) = 0;
    virtual int32_t ResetScannerPositions(CamGuid guid) = 0;
    virtual int32_t CalibrateScanner(CamGuid guid, UcxAcquisParams* pars, UcxScannerCalibSet* set,
                                     UcxScanCalibProc procedure, uintptr_t user) = 0;
    // 64 to 80: features.
    virtual int32_t SetEqualizer(CamGuid guid, const UcxEqualizer* eq) = 0;
    virtual int32_t GetEqualizer(CamGuid guid, UcxEqualizer* eq) = 0;
    virtual int32_t ActivateTriggerOut(CamGuid guid, const UcxTriggerOut* out) = 0;
    virtual int32_t SetTriggerOut(CamGuid guid, int32_t mode) = 0;
    virtual int32_t GetTriggerOut(CamGuid guid, int32_t* mode) = 0;
    virtual int32_t ActivateTriggerIn(CamGuid guid, int32_t active) = 0;
    virtual int32_t SetGain(CamGuid guid, double gain) = 0;
    virtual int32_t GetGain(CamGuid guid, double* gain) = 0;
    virtual int32_t ActivateGammaProcessing(CamGuid guid, const UcxGamma* gamma) = 0;
    virtual int32_t SetFocusCallback(CamGuid guid, const UcxFocusSetup* setup, uintptr_t user) = 0;
    virtual int32_t GetOptimalExposureTime(CamGuid guid, const UcxExpCtrl* control, UcxAcquisParams* pars,
                                           uintptr_t user) = 0;
    virtual int32_t ActivateExposureControl(CamGuid guid, const UcxExpCtrl* control, uintptr_t user) = 0;
    virtual int32_t EnableExposureReports(CamGuid guid, int32_t enable, uintptr_t user) = 0;
    virtual int32_t ActivateSaturationControl(CamGuid guid, const UcxSaturation* saturation) = 0;
    virtual int32_t CalibrateColors(CamGuid guid, int32_t a, const void* patches, UcxColorMatrix* matrix,
                                    int32_t b) = 0;
    virtual int32_t SetColorMatrix(CamGuid guid, const UcxColorMatrix* matrix) = 0;
    virtual int32_t ResetColorMatrix(CamGuid guid) = 0;
    // 81 to 86: firmware.
    virtual int32_t UpdateFirmware(CamGuid guid, UcxFirmwareProc procedure, uintptr_t user) = 0;
    // Reads the firmware text the library carries, not the camera, so the camera need not be open;
    // the id only selects which text.
    virtual int32_t GetFirmwareVersionFromData(CamGuid guid, VersionRecord* record) = 0;
    virtual int32_t GetFirmwareVersionFromCamera(CamGuid guid, VersionRecord* record) = 0;
    // flags points to two words: flags[0] is the request, in which bit 1 must be set, and flags[1]
    // receives the answer.
    virtual int32_t UpdateFirmware2(CamGuid guid, UcxFirmwareProc procedure, uintptr_t user, uint32_t* flags) = 0;
    virtual int32_t GetFirmwareVersionFromData2(CamGuid guid, VersionRecord* record, uint32_t* flags) = 0;
    virtual int32_t GetFirmwareVersionFromCamera2(CamGuid guid, VersionRecord* record, uint32_t* flags) = 0;
    // 87 to 101
    virtual int32_t IsLiveSupported(CamGuid guid, int32_t mode) = 0;
    // Bit 0 of flags asks for the control core to be bound, and bit 0 of the result word tells
    // whether that worked. resultFlags may be null.
    virtual int32_t Init2(UcxEventProc procedure, uintptr_t user, uint32_t flags, uint32_t* resultFlags) = 0;
    virtual int32_t GetMeasuredValue(CamGuid guid, int32_t what, int32_t value, double* result) = 0;
    virtual int32_t SetWhiteBalanceFromRect(CamGuid guid, const int32_t* rect) = 0;
    virtual int32_t SearchBlemishes(CamGuid guid, void* parameters) = 0;
    virtual int32_t GetColorMatrix(CamGuid guid, UcxColorMatrix* matrix) = 0;
    virtual int32_t AWBCalibrationBright(CamGuid guid, double* values) = 0;
    virtual int32_t AWBCalibrationDark(CamGuid guid, double* values) = 0;
    virtual int32_t SetAWBCalibration(CamGuid guid, const double* bright, const double* dark) = 0;
    virtual int32_t StartAWB(CamGuid guid, int32_t maxSteps, ucxAwbCB callback, void* context) = 0;
    virtual int32_t GetAcquisParams(CamGuid guid, UcxAcquisParams* pars) = 0;
    virtual int32_t LiveStatus(CamGuid guid) = 0;
    // Bit 1 of flags is kept for the whole library, whichever camera is named. With the id 0
    // nothing else happens; otherwise the open camera object gets the flags as well.
    virtual int32_t ConfigureBehavior(CamGuid guid, uint32_t flags) = 0;
    // Answers 1 or 0, not a status code: a failed search and an absent camera both give 0.
    virtual int32_t FindByGUID(CamGuid guid) = 0;
    // The record's two id halves are the input and must not both be 0; the registration works on
    // the caller's record itself.
    virtual int32_t LookupRegistered(CameraRecord* record) = 0;
};

} // namespace ucx
