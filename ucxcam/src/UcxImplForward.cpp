// The implementation object's camera-level operations: each looks the camera
// id up among the open camera objects and hands the call to the object's own
// operation, or gives the answer for a camera that is not open; Dispose
// answers the codes that need no open camera itself. Any class derived from
// the camera object base takes these calls unchanged.
#include "CamBase.h"
#include "ExposureTimeState.h"
#include "UcxImpl.h"

#include <cstring>

namespace ucx {
namespace {

// Forwards to the open camera object of an id; `notOpen` when there is none.
template <class R, class F>
R Forward(UcxImpl& impl, CamGuid guid, R notOpen, F call) {
    // Null comes back both for an id with no open object and for an open object that is not
    // derived from CamBase, so the two cases get the same `notOpen` answer. No lock is held while
    // `call` runs, which is why the client must not close the camera during a forwarded call.
    CamBase* camera = impl.OpenCameraObject(guid);
    // R is deduced from `notOpen` alone, and the result of `call` is converted to it. The type of
    // the value passed as `notOpen` therefore decides the width of every answer: the conversions
    // that return Tt or uint64_t have to pass a value of exactly that type.
    return camera ? call(*camera) : notOpen;
}

// Declared as int32_t so that Forward deduces int32_t from it, whatever type the error constant
// itself has.
constexpr int32_t kNotOpen = UCX_ERR_NO_CAMERA;
// Four-character codes of Dispose.
constexpr uint32_t kDisposeFixedVersion = 0x46585649;   // 'FXVI'
// The first character sits in the highest byte: 0x43 'C', 0x4A 'J', 0x4F 'O', 0x50 'P'. A new code
// has to follow the same order to match what clients pass.
constexpr uint32_t kDisposeOfflineState = 0x434A4F50;   // 'CJOP'
constexpr uint32_t kDisposeDefaultMatrix = 0x4147434D;  // 'AGCM'

} // namespace

// The codes known here are tested before the object lookup, so a camera object's own Dispose does
// not see them. 'FXVI' and 'AGCM' work for a closed camera, 'CJOP' needs an open one, and any
// other code goes to the object. What `value` must point to depends on the code, and no size comes
// with it.
int32_t UcxImpl::Dispose(CamGuid guid, void* value, uint32_t code) {
    // The id plays no part for this code: the record belongs to the library, so any id gets the
    // same bytes.
    if (code == kDisposeFixedVersion) {
        // Tested before the copy because memcpy may not be given a null pointer, not even to
        // report an error afterwards.
        if (!value) return UCX_ERR_PARAMETER;
        // The whole array of 52 bytes is copied every time. The caller cannot state a smaller
        // buffer, so `value` must have room for all 52.
        std::memcpy(value, fixedVersion_, sizeof fixedVersion_);
        return UCX_OK;
    }
    // The default colour matrix of the camera's type; the camera need not
    // be open.
    if (code == kDisposeDefaultMatrix)
        return DefaultColorMatrixOfType(GetCameraType(guid), static_cast<double*>(value));
    // The state is the return value itself; `value` is neither read nor written for this code and
    // may be null.
    if (code == kDisposeOfflineState) {
        CamBase* camera = OpenCameraObject(guid);
        return camera ? camera->GetDVCofflineIF()->OfflineState() : UCX_ERR_NO_CAMERA;
    }
    // The registry is asked directly here instead of going through OpenCameraObject. Dispose
    // belongs to the CameraObject base, so an object that is not a CamBase still receives its
    // codes, while the forwarded calls would answer that it is not open.
    CameraObject* object = registry_.FindOpen(guid);
    return object ? object->Dispose(value, code) : UCX_ERR_NO_CAMERA;
}

// A null from the registry passes through the cast as null, so callers need one test only. The
// callers here use the pointer within a single call and do not store it.
CamBase* UcxImpl::OpenCameraObject(CamGuid guid) {
    return dynamic_cast<CamBase*>(registry_.FindOpen(guid));
}

int32_t UcxImpl::GetCameraInfo(CamGuid guid, UcxCameraInfo* info) {
    // The lambda captures by reference, here and in the calls below. That holds because Forward
    // runs it before returning and keeps no copy; a Forward that queued the call would leave the
    // references dangling.
    return Forward(*this, guid, kNotOpen, [&](CamBase& c) { return c.GetCameraInfo(info); });
}

int32_t UcxImpl::GetAcquisitionInfo(CamGuid guid, const UcxAcquisParams* pars, UcxImageInfo* info) {
    return Forward(*this, guid, kNotOpen, [&](CamBase& c) { return c.GetAcquisitionInfo(pars, info); });
}

// A camera that is not open is answered with the error code and not with a plain "no", so a caller
// has to tell the two apart before using the result as a yes or no.
int32_t UcxImpl::IsAcquisitionModeSupported(CamGuid guid, int32_t mode) {
    return Forward(*this, guid, kNotOpen, [&](CamBase& c) { return c.IsAcquisitionModeSupported(mode); });
}

// `pars` is passed on as non-const, so the camera object may change the client's record.
// ModifyLiveAcquisParams takes the same record as const and leaves it as it is.
int32_t UcxImpl::Acquire(CamGuid guid, UcxAcquisParams* pars, UcxImage** list, uint32_t size) {
    return Forward(*this, guid, kNotOpen, [&](CamBase& c) { return c.Acquire(pars, list, size); });
}

int32_t UcxImpl::Grab(CamGuid guid, UcxAcquisParams* pars, UcxImage* image) {
    return Forward(*this, guid, kNotOpen, [&](CamBase& c) { return c.Grab(pars, image); });
}

int32_t UcxImpl::ModifyLiveAcquisParams(CamGuid guid, const UcxAcquisParams* pars) {
    return Forward(*this, guid, kNotOpen, [&](CamBase& c) { return c.ModifyLiveAcquisParams(pars); });
}

// Three outcomes are possible. A camera already known as removed has its removal finished and
// answers as not open. An open one answers with its own abort result, once pending deliveries are
// over. If that result is UCX_ERR_GENERAL, the camera is checked again, since it may have
// disappeared after the first test.
int32_t UcxImpl::AbortAcquisition(CamGuid guid) {
    // A client that aborts a removed camera's run, as one does before it
    // lets go of what the run's reports reach, hears nothing of it after.
    if (CameraObject* gone = registry_.FindRemoved(guid)) {
        gone->FinishRemoval();
        // The same answer as for an id that was not opened, so a client needs no separate case for
        // a removed camera.
        return kNotOpen;
    }
    // The client lets go of what its completion procedure uses once the
    // abort has returned: an image being handed over is waited for.
    const int32_t r = Forward(*this, guid, kNotOpen, [&](CamBase& c) {
        // The abort comes before the wait: waiting first would leave the run going, and another
        // image could be on its way by the time the abort was made. The result is kept so that it
        // survives the wait.
        const int32_t r = c.AbortAcquisition();
        // Runs whatever the abort answered, since an image may be in the client's hands even when
        // the stop command failed.
        c.AwaitDeliveries();
        return r;
    });
    // A stop command that could not reach a camera which went off the bus
    // meanwhile (its removal told during the abort, or not yet) is the
    // removed camera's answer: the run is over either way.
    if (r != UCX_ERR_GENERAL) return r;
    // The lookup is repeated because the first one was made before the stop command; a removal
    // told in between shows up only now.
    if (CameraObject* gone = registry_.FindRemoved(guid)) {
        gone->FinishRemoval();
        return kNotOpen;
    }
    // Covers a removal that has not been told yet. The registry has no removed object for the id,
    // but the search finds no such camera either, so FindByGUID gives 0 and the answer becomes
    // kNotOpen. A camera that still answers gives 1, and its general error is a real one and is
    // returned. The search is made only after such a failure, so an ordinary abort does not pay
    // for it.
    return FindByGUID(guid) ? r : kNotOpen;
}

int32_t UcxImpl::CloseImageTransfer(CamGuid guid) {
    return Forward(*this, guid, kNotOpen, [&](CamBase& c) { return c.CloseImageTransfer(); });
}

int32_t UcxImpl::FreeInternalMemory(CamGuid guid, uint32_t parts) {
    return Forward(*this, guid, kNotOpen, [&](CamBase& c) { return c.FreeInternalMemory(parts); });
}

// The shading feature; the two length queries answer 0 for a camera that is
// not open.
int32_t UcxImpl::GetBlackRef(CamGuid guid, UcxPercentProc procedure, uintptr_t user) {
    // The feature interface is used without a null test, as in the other feature calls below. A
    // class derived from CamBase therefore has to return an object from each of these getters,
    // even for a feature its camera lacks, and let that object give the refusal.
    return Forward(*this, guid, kNotOpen, [&](CamBase& c) { return c.GetShadingIF()->GetBlackRef(procedure, user); });
}

int32_t UcxImpl::GetBlackRefLength(CamGuid guid, uint32_t* length) {
    // `length` is not written for a camera that is not open, so a caller that reads it afterwards
    // has to preset it.
    return Forward(*this, guid, 0, [&](CamBase& c) { return c.GetShadingIF()->GetBlackRefLength(length); });
}

int32_t UcxImpl::SaveBlackRef(CamGuid guid, void* ref) {
    // No size comes with `ref`, so nothing here can check that the buffer is large enough;
    // GetBlackRefLength is the query for the length.
    return Forward(*this, guid, kNotOpen, [&](CamBase& c) { return c.GetShadingIF()->SaveBlackRef(ref); });
}

int32_t UcxImpl::RestoreBlackRef(CamGuid guid, const void* ref) {
    return Forward(*this, guid, kNotOpen, [&](CamBase& c) { return c.GetShadingIF()->RestoreBlackRef(ref); });
}

// The exposure goes on in ticks, unconverted, whereas SetExposureTime takes microseconds. A client
// holding a time converts it first, for instance with MicroSecondsToTicks.
int32_t UcxImpl::GetWhiteRef(CamGuid guid, int32_t exposureTicks, UcxPercentProc procedure, uintptr_t user) {
    return Forward(*this, guid, kNotOpen,
                   [&](CamBase& c) { return c.GetShadingIF()->GetWhiteRef(exposureTicks, procedure, user); });
}

int32_t UcxImpl::GetWhiteRefLength(CamGuid guid, uint32_t* length) {
    return Forward(*this, guid, 0, [&](CamBase& c) { return c.GetShadingIF()->GetWhiteRefLength(length); });
}

int32_t UcxImpl::GetWhiteTable(CamGuid guid, void* table) {
    return Forward(*this, guid, kNotOpen, [&](CamBase& c) { return c.GetShadingIF()->GetWhiteTable(table); });
}

int32_t UcxImpl::SetWhiteTable(CamGuid guid, const void* table) {
    return Forward(*this, guid, kNotOpen, [&](CamBase& c) { return c.GetShadingIF()->SetWhiteTable(table); });
}

int32_t UcxImpl::SetImageWhiteBalance(CamGuid guid, double red, double green, double blue) {
    return Forward(*this, guid, kNotOpen, [&](CamBase& c) { return c.SetImageWhiteBalance(red, green, blue); });
}

int32_t UcxImpl::SetWhiteBalance(CamGuid guid, double red, double green, double blue) {
    return Forward(*this, guid, kNotOpen, [&](CamBase& c) { return c.SetWhiteBalance(red, green, blue); });
}

int32_t UcxImpl::GetCurrentWhiteBalance(CamGuid guid, double* red, double* green, double* blue) {
    // The three outputs stay as they were when the camera is not open; only the return value tells
    // the client that they hold nothing new.
    return Forward(*this, guid, kNotOpen, [&](CamBase& c) { return c.GetCurrentWhiteBalance(red, green, blue); });
}

int32_t UcxImpl::SetPeltier(CamGuid guid, int32_t value, int32_t on) {
    return Forward(*this, guid, kNotOpen, [&](CamBase& c) { return c.SetPeltier(value, on); });
}

int32_t UcxImpl::ActivatePeltier(CamGuid guid, int32_t on) {
    return Forward(*this, guid, kNotOpen, [&](CamBase& c) { return c.ActivatePeltier(on); });
}

// The camera object's time conversions: 0 ({0, 0}) for a camera that is not
// open.
int32_t UcxImpl::MSecToTicks(CamGuid guid, int32_t msec, int32_t am, int32_t speed) {
    // The conversions return the value itself and have no room for a result code. A caller that
    // must tell a closed camera from a true zero has to ask IsOpen.
    return Forward(*this, guid, 0, [&](CamBase& c) { return c.MSecToTicks(msec, am, speed); });
}

int32_t UcxImpl::TicksToMSec(CamGuid guid, int32_t ticks, int32_t am, int32_t speed) {
    return Forward(*this, guid, 0, [&](CamBase& c) { return c.TicksToMSec(ticks, am, speed); });
}

Tt UcxImpl::MSecToTt(CamGuid guid, int32_t msec, int32_t am, int32_t speed) {
    // The braces spell out Tt because R is deduced from this argument; a plain 0 would make R an
    // int, to which a Tt result could not be returned.
    return Forward(*this, guid, Tt{0, 0}, [&](CamBase& c) { return c.MSecToTt(msec, am, speed); });
}

int32_t UcxImpl::TtToMSec(CamGuid guid, Tt t, int32_t am, int32_t speed) {
    return Forward(*this, guid, 0, [&](CamBase& c) { return c.TtToMSec(t, am, speed); });
}

// The int32_t result holds at most 2,147,483,647 us, a little under 36 minutes. TtToNanoSeconds
// returns 64 bits and suits longer times.
int32_t UcxImpl::TtToMicroSeconds(CamGuid guid, Tt t, int32_t am, int32_t speed) {
    return Forward(*this, guid, 0, [&](CamBase& c) { return c.TtToMicroSeconds(t, am, speed); });
}

Tt UcxImpl::MicroSecondsToTt(CamGuid guid, int32_t us, int32_t am, int32_t speed, int32_t binningCorrection) {
    return Forward(*this, guid, Tt{0, 0},
                   [&](CamBase& c) { return c.MicroSecondsToTt(us, am, speed, binningCorrection); });
}

Tt UcxImpl::NanoSecondsToTt(CamGuid guid, uint64_t ns, int32_t am, int32_t speed, int32_t binningCorrection) {
    return Forward(*this, guid, Tt{0, 0},
                   [&](CamBase& c) { return c.NanoSecondsToTt(ns, am, speed, binningCorrection); });
}

uint64_t UcxImpl::TtToNanoSeconds(CamGuid guid, Tt t, int32_t am, int32_t speed) {
    // The cast is needed: a plain 0 would make Forward return int and cut the result to 32 bits.
    // Five seconds, 5,000,000,000 ns, would then come back as 705,032,704.
    return Forward(*this, guid, uint64_t(0), [&](CamBase& c) { return c.TtToNanoSeconds(t, am, speed); });
}

int32_t UcxImpl::MicroSecondsToTicks(CamGuid guid, int32_t us, int32_t am, int32_t speed) {
    return Forward(*this, guid, 0, [&](CamBase& c) { return c.MicroSecondsToTicks(us, am, speed); });
}

int32_t UcxImpl::TicksToMicroSeconds(CamGuid guid, int32_t ticks, int32_t am, int32_t speed) {
    return Forward(*this, guid, 0, [&](CamBase& c) { return c.TicksToMicroSeconds(ticks, am, speed); });
}

// The set answers a result code: a camera that is not open answers as for
// every other call, and the camera object's own "no exposure" marker is no
// exposure a client may ask for (the object would take it and read it back
// as 4,294,967,295 us).
int32_t UcxImpl::SetExposureTime(CamGuid guid, uint32_t us) {
    // The value is tested inside the lambda, so the camera lookup comes first: with kNoExposure, a
    // closed camera answers kNotOpen and an open one UCX_ERR_PARAMETER.
    return Forward(*this, guid, kNotOpen,
                   [&](CamBase& c) { return us == kNoExposure ? UCX_ERR_PARAMETER : c.SetExposureTime(us); });
}

int32_t UcxImpl::SetExposureTime2(CamGuid guid, uint32_t us, uint32_t keepBrightness) {
    return Forward(*this, guid, kNotOpen, [&](CamBase& c) {
        // The marker has to be refused here as well, since this call reaches the object by its own
        // path and does not pass through SetExposureTime.
        return us == kNoExposure ? UCX_ERR_PARAMETER : c.SetExposureTime2(us, keepBrightness);
    });
}

int32_t UcxImpl::GetExposureTime(CamGuid guid) {
    // The return value carries the exposure and not a result code, so a closed camera gives 0 here
    // although the two set calls give kNotOpen.
    return Forward(*this, guid, 0, [&](CamBase& c) { return c.GetExposureTime(); });
}

int32_t UcxImpl::SetDIBLuts(CamGuid guid, const uint8_t* bw, const uint8_t* red, const uint8_t* green,
                            const uint8_t* blue, int32_t length) {
    // One `length` is passed for all four tables; there is no way to give them different lengths.
    return Forward(*this, guid, kNotOpen,
                   [&](CamBase& c) { return c.GetLutIF()->SetDIBLuts(bw, red, green, blue, length); });
}

int32_t UcxImpl::SetScannerPositions(CamGuid guid, const UcxScannerPositions* positions) {
    return Forward(*this, guid, kNotOpen, [&](CamBase& c) { return c.GetScanIF()->SetScannerPositions(positions); });
}

int32_t UcxImpl::GetScannerPositions(CamGuid guid, UcxScannerPositions* positions) {
    return Forward(*this, guid, kNotOpen, [&](CamBase& c) { return c.GetScanIF()->GetScannerPositions(positions); });
}

int32_t UcxImpl::ResetScannerPositions(CamGuid guid) {
    return Forward(*this, guid, kNotOpen, [&](CamBase& c) { return c.GetScanIF()->ResetScannerPositions(); });
}

int32_t UcxImpl::CalibrateScanner(CamGuid guid, UcxAcquisParams* pars, UcxScannerCalibSet* set,
                                  UcxScanCalibProc procedure, uintptr_t user) {
    // `user` is not looked at here. It travels with `procedure` to the scan feature, and this
    // class keeps neither.
    return Forward(*this, guid, kNotOpen,
                   [&](CamBase& c) { return c.GetScanIF()->CalibrateScanner(pars, set, procedure, user); });
}

int32_t UcxImpl::SetEqualizer(CamGuid guid, const UcxEqualizer* eq) {
    return Forward(*this, guid, kNotOpen, [&](CamBase& c) { return c.GetEqualizerIF()->SetEqualizer(eq); });
}

int32_t UcxImpl::GetEqualizer(CamGuid guid, UcxEqualizer* eq) {
    return Forward(*this, guid, kNotOpen, [&](CamBase& c) { return c.GetEqualizerIF()->GetEqualizer(eq); });
}

int32_t UcxImpl::ActivateTriggerOut(CamGuid guid, const UcxTriggerOut* out) {
    return Forward(*this, guid, kNotOpen, [&](CamBase& c) { return c.GetTriggerIF()->ActivateTriggerOut(out); });
}

int32_t UcxImpl::SetTriggerOut(CamGuid guid, int32_t mode) {
    return Forward(*this, guid, kNotOpen, [&](CamBase& c) { return c.GetTriggerIF()->SetTriggerOut(mode); });
}

int32_t UcxImpl::GetTriggerOut(CamGuid guid, int32_t* mode) {
    return Forward(*this, guid, kNotOpen, [&](CamBase& c) { return c.GetTriggerIF()->GetTriggerOut(mode); });
}

int32_t UcxImpl::ActivateTriggerIn(CamGuid guid, int32_t active) {
    return Forward(*this, guid, kNotOpen, [&](CamBase& c) { return c.GetTriggerIF()->ActivateTriggerIn(active); });
}

// The gain feature's set takes a second value the API has no argument for.
int32_t UcxImpl::SetGain(CamGuid guid, double gain) {
    // The 0 is fixed, so no client can choose another second value through this call.
    return Forward(*this, guid, kNotOpen, [&](CamBase& c) { return c.GetGainIF()->SetGain(gain, 0); });
}

int32_t UcxImpl::GetGain(CamGuid guid, double* gain) {
    return Forward(*this, guid, kNotOpen, [&](CamBase& c) { return c.GetGainIF()->GetGain(gain); });
}

int32_t UcxImpl::ActivateGammaProcessing(CamGuid guid, const UcxGamma* gamma) {
    return Forward(*this, guid, kNotOpen, [&](CamBase& c) { return c.GetGammaIF()->ActivateGammaProcessing(gamma); });
}

int32_t UcxImpl::SetFocusCallback(CamGuid guid, const UcxFocusSetup* setup, uintptr_t user) {
    return Forward(*this, guid, kNotOpen, [&](CamBase& c) { return c.GetFocusIF()->SetFocusCallback(setup, user); });
}

int32_t UcxImpl::GetOptimalExposureTime(CamGuid guid, const UcxExpCtrl* control, UcxAcquisParams* pars,
                                        uintptr_t user) {
    // `control` is only read, while `pars` is non-const and may be changed by the auto exposure
    // feature.
    return Forward(*this, guid, kNotOpen,
                   [&](CamBase& c) { return c.GetAutoExposureIF()->GetOptimalExposureTime(control, pars, user); });
}

int32_t UcxImpl::ActivateExposureControl(CamGuid guid, const UcxExpCtrl* control, uintptr_t user) {
    return Forward(*this, guid, kNotOpen,
                   [&](CamBase& c) { return c.GetAutoExposureIF()->ActivateExposureControl(control, user); });
}

int32_t UcxImpl::EnableExposureReports(CamGuid guid, int32_t enable, uintptr_t user) {
    return Forward(*this, guid, kNotOpen,
                   [&](CamBase& c) { return c.GetAutoExposureIF()->EnableExposureReports(enable, user); });
}

int32_t UcxImpl::ActivateSaturationControl(CamGuid guid, const UcxSaturation* saturation) {
    return Forward(*this, guid, kNotOpen,
                   [&](CamBase& c) { return c.GetSaturationIF()->ActivateSaturationControl(saturation); });
}

int32_t UcxImpl::CalibrateColors(CamGuid guid, int32_t a, const void* patches, UcxColorMatrix* matrix, int32_t b) {
    return Forward(*this, guid, kNotOpen,
                   [&](CamBase& c) { return c.GetColorMatrixIF()->CalibrateColors(a, patches, matrix, b); });
}

int32_t UcxImpl::SetColorMatrix(CamGuid guid, const UcxColorMatrix* matrix) {
    return Forward(*this, guid, kNotOpen, [&](CamBase& c) { return c.GetColorMatrixIF()->SetColorMatrix(matrix); });
}

int32_t UcxImpl::ResetColorMatrix(CamGuid guid) {
    return Forward(*this, guid, kNotOpen, [&](CamBase& c) { return c.GetColorMatrixIF()->ResetColorMatrix(); });
}

// Asks the open camera's object for its matrix. The default matrix of the camera's type is a
// different question, answered by Dispose with 'AGCM' even when the camera is closed.
int32_t UcxImpl::GetColorMatrix(CamGuid guid, UcxColorMatrix* matrix) {
    return Forward(*this, guid, kNotOpen, [&](CamBase& c) { return c.GetColorMatrixIF()->GetColorMatrix(matrix); });
}

int32_t UcxImpl::GetFirmwareVersionFromCamera(CamGuid guid, VersionRecord* record) {
    return Forward(*this, guid, kNotOpen, [&](CamBase& c) { return c.GetFirmwareVersionFromCamera(record); });
}

// The camera has to be open although the version asked for is that of the data, because the camera
// object gives the answer. Neither `record` nor `flags` is written when it is not open.
int32_t UcxImpl::GetFirmwareVersionFromData2(CamGuid guid, VersionRecord* record, uint32_t* flags) {
    return Forward(*this, guid, kNotOpen, [&](CamBase& c) { return c.GetFirmwareVersionFromData2(record, flags); });
}

int32_t UcxImpl::GetFirmwareVersionFromCamera2(CamGuid guid, VersionRecord* record, uint32_t* flags) {
    return Forward(*this, guid, kNotOpen,
                   [&](CamBase& c) { return c.GetFirmwareVersionFromCamera2(record, flags); });
}

int32_t UcxImpl::IsLiveSupported(CamGuid guid, int32_t mode) {
    return Forward(*this, guid, kNotOpen, [&](CamBase& c) { return c.IsLiveSupported(mode); });
}

// The measured value comes back through `result` and the return value is the result code, so
// `result` may be read only after a success.
int32_t UcxImpl::GetMeasuredValue(CamGuid guid, int32_t what, int32_t value, double* result) {
    return Forward(*this, guid, kNotOpen, [&](CamBase& c) { return c.GetMeasuredValue(what, value, result); });
}

int32_t UcxImpl::SetWhiteBalanceFromRect(CamGuid guid, const int32_t* rect) {
    return Forward(*this, guid, kNotOpen, [&](CamBase& c) { return c.SetWhiteBalanceFromRect(rect); });
}

// Answered without a lookup, so a closed or unknown camera gets the same "not supported" and not
// kNotOpen. The arguments are unnamed because neither is used.
int32_t UcxImpl::SearchBlemishes(CamGuid, void*) { return UCX_ERR_NOT_SUPPORTED; }

int32_t UcxImpl::AWBCalibrationBright(CamGuid guid, double* values) {
    return Forward(*this, guid, kNotOpen, [&](CamBase& c) { return c.AWBCalibrationBright(values); });
}

int32_t UcxImpl::AWBCalibrationDark(CamGuid guid, double* values) {
    return Forward(*this, guid, kNotOpen, [&](CamBase& c) { return c.AWBCalibrationDark(values); });
}

// Both arrays have the same type, so the compiler would not notice a swap: bright comes first,
// dark second, here and in the object's call.
int32_t UcxImpl::SetAWBCalibration(CamGuid guid, const double* bright, const double* dark) {
    return Forward(*this, guid, kNotOpen, [&](CamBase& c) { return c.SetAWBCalibration(bright, dark); });
}

// `callback` and `context` go straight to the camera object and no copy stays in this class, so
// the object alone decides how long they are used.
int32_t UcxImpl::StartAWB(CamGuid guid, int32_t maxSteps, ucxAwbCB callback, void* context) {
    return Forward(*this, guid, kNotOpen, [&](CamBase& c) { return c.StartAWB(maxSteps, callback, context); });
}

int32_t UcxImpl::GetAcquisParams(CamGuid guid, UcxAcquisParams* pars) {
    return Forward(*this, guid, kNotOpen, [&](CamBase& c) { return c.GetAcquisParams(pars); });
}

// A camera that is not open answers 0 here, unlike IsLiveSupported, which returns the error code
// for it.
int32_t UcxImpl::LiveStatus(CamGuid guid) {
    return Forward(*this, guid, 0, [&](CamBase& c) { return c.LiveStatus(); });
}

} // namespace ucx
