// The BusL_ entry points. Each forwards to the dispatcher or to the admin
// that holds the camera; nothing thrown inside leaves the library.
#include "Dispatcher.h"
#include "Guarded.h"
#include "buslink/BusLink.h"

#include <new>

namespace {

using buslink::Guarded;

// Routing rule 1: the admin that holds the camera answers, else `none`.
template <class F>
BusLResult Routed(uint32_t lo, uint32_t hi, F f, BusLResult none = BUSL_ERR_NOT_HELD) {
    // The holder lookup runs inside the guard together with the call, so an exception from either
    // one is stopped here.
    return Guarded([&]() -> BusLResult {
        // The holder is looked up afresh on each call and not kept. Once BusL_Exit has emptied the
        // slots, a routed call therefore ends with `none`.
        buslink::DevAdmin* a = buslink::Dispatcher().holder(lo, hi);
        return a ? f(a) : none;
    });
}

} // namespace

// A null callback still creates the admins but does not start the notification thread. The same
// callback and user pair is listed once however often it is passed; the same callback with another
// user value is a second entry.
BUSL_EXPORT BusLResult BUSL_CALL BusL_Init(GenCB callback, uintptr_t user) {
    return Guarded([&] { return buslink::Dispatcher().init(callback, user); });
}

// The callback list is emptied before the notification thread stops, and the slots before the
// admins shut down, so new calls no longer find an admin. The result is BUSL_OK whatever the
// shutdowns give.
BUSL_EXPORT BusLResult BUSL_CALL BusL_Exit() {
    return Guarded([&] { return buslink::Dispatcher().exit(); });
}

// Type 1 is refused before the record is looked at. For type 0 the record is filled even when the
// returned status is an error.
BUSL_EXPORT BusLResult BUSL_CALL BusL_GetVersion(int32_t type, VersionRecord* record) {
    return Guarded([&] { return buslink::Dispatcher().getVersion(type, record); });
}

// Do not call this while holding a lock that a callback takes: it waits for the callback round
// under way on another thread.
BUSL_EXPORT BusLResult BUSL_CALL BusL_UnRegisterGenCB(GenCB callback, uintptr_t user) {
    return Guarded([&] { return buslink::Dispatcher().unregister(callback, user); });
}

// `pNumber` holds the capacity on entry and the count on return; list[0] is also input, a pattern
// handed to each admin in turn. With capacity 4, if the first admin finds A and B and the second
// finds B, the second writes at list[2]. The merge then drops the repeat, zeroes list[2] and
// returns 2.
BUSL_EXPORT BusLResult BUSL_CALL BusL_FindCameras(uint32_t maskLo, uint32_t maskHi, int32_t* pNumber,
                                                  uint64_t* list) {
    return Guarded([&] { return buslink::Dispatcher().findCameras(maskLo, maskHi, pNumber, list); });
}

// Unlike BusL_FindCameras, this does not create the admins, so it fails until that call or
// BusL_Init has run.
BUSL_EXPORT BusLResult BUSL_CALL BusL_CanHandle(uint32_t lo, uint32_t hi) {
    return Guarded([&] { return buslink::Dispatcher().canHandle(lo, hi); });
}

// The first admin that can handle the camera gets the connect, and its failure is final: later
// slots are not tried.
BUSL_EXPORT BusLResult BUSL_CALL BusL_ConnectCamera(uint32_t lo, uint32_t hi, MsgCB msgCb, uintptr_t msgUser) {
    return Guarded([&] { return buslink::Dispatcher().connect(lo, hi, msgCb, msgUser, 0); });
}

BUSL_EXPORT BusLResult BUSL_CALL BusL_ConnectLoader(uint32_t lo, uint32_t hi) {
    return Guarded([&] { return buslink::Dispatcher().connect(lo, hi, nullptr, 0, 1); });
}

// This does not use Routed, because the dispatcher must recount the cameras afterwards and restore
// the power state when none is left, even if the disconnect itself failed.
BUSL_EXPORT BusLResult BUSL_CALL BusL_DisconnectCamera(uint32_t lo, uint32_t hi) {
    return Guarded([&] { return buslink::Dispatcher().disconnect(lo, hi); });
}

// The holder is looked up before the record is used, so a camera that is not held gives
// BUSL_ERR_NOT_HELD even with a null record.
BUSL_EXPORT BusLResult BUSL_CALL BusL_Get1394DriverVersion(uint32_t lo, uint32_t hi, VersionRecord* record) {
    return Routed(lo, hi, [&](buslink::DevAdmin* a) { return a->Get1394DriverVersion(lo, hi, record); });
}

BUSL_EXPORT BusLResult BUSL_CALL BusL_GetCameraVersion(uint32_t lo, uint32_t hi, VersionRecord* record) {
    return Routed(lo, hi, [&](buslink::DevAdmin* a) { return a->GetCameraVersion(lo, hi, record); });
}

BUSL_EXPORT BusLResult BUSL_CALL BusL_GetFPGAStatus(uint32_t lo, uint32_t hi, int32_t* status) {
    return Routed(lo, hi, [&](buslink::DevAdmin* a) { return a->GetFPGAStatus(lo, hi, status); });
}

// A second name of the same function.
BUSL_EXPORT BusLResult BUSL_CALL BusL_GetFPGALoadCapabilities(uint32_t lo, uint32_t hi, int32_t* status) {
    return BusL_GetFPGAStatus(lo, hi, status);
}

BUSL_EXPORT BusLResult BUSL_CALL BusL_OperateCommand(uint32_t lo, uint32_t hi, CameraCommand* command) {
    return Routed(lo, hi, [&](buslink::DevAdmin* a) { return a->OperateCommand(lo, hi, command); });
}

BUSL_EXPORT BusLResult BUSL_CALL BusL_SendCommands(uint32_t lo, uint32_t hi, int32_t count, CameraCommand** list,
                                                   CmdCB callback, uintptr_t user) {
    return Routed(lo, hi,
                  [&](buslink::DevAdmin* a) { return a->SendCommands(lo, hi, count, list, callback, user); });
}

BUSL_EXPORT BusLResult BUSL_CALL BusL_WriteDataToCamera(uint32_t lo, uint32_t hi, uint32_t length, void* data,
                                                        uint32_t kind, uint32_t subkind,
                                                        uint32_t* cameraAddress, uint32_t timeoutMs) {
    return Routed(lo, hi, [&](buslink::DevAdmin* a) {
        return a->WriteDataToCamera(lo, hi, length, data, kind, subkind, cameraAddress, timeoutMs);
    });
}

BUSL_EXPORT BusLResult BUSL_CALL BusL_ReadDataFromCamera(uint32_t lo, uint32_t hi, uint32_t length, void* data,
                                                         uint32_t kind, uint32_t subkind,
                                                         uint32_t* cameraAddress, uint32_t timeoutMs) {
    return Routed(lo, hi, [&](buslink::DevAdmin* a) {
        return a->ReadDataFromCamera(lo, hi, length, data, kind, subkind, cameraAddress, timeoutMs);
    });
}

BUSL_EXPORT BusLResult BUSL_CALL BusL_ConfigureFrameInterim(uint32_t lo, uint32_t hi, FRAME_FEATURES* list) {
    return Routed(lo, hi, [&](buslink::DevAdmin* a) { return a->ConfigureFrameInterim(lo, hi, list); });
}

BUSL_EXPORT BusLResult BUSL_CALL BusL_ConfigureFrame(uint32_t lo, uint32_t hi, FRAME_FEATURES* list) {
    return Routed(lo, hi, [&](buslink::DevAdmin* a) { return a->ConfigureFrame(lo, hi, list); });
}

BUSL_EXPORT BusLResult BUSL_CALL BusL_ConfigureFrameEx(uint32_t lo, uint32_t hi, FRAME_FEATURES* list,
                                                       int32_t variant) {
    return Routed(lo, hi, [&](buslink::DevAdmin* a) { return a->ConfigureFrameEx(lo, hi, list, variant); });
}

BUSL_EXPORT BusLResult BUSL_CALL BusL_QueryFrame(uint32_t lo, uint32_t hi, FRAME_FEATURES* list) {
    return Routed(lo, hi, [&](buslink::DevAdmin* a) { return a->QueryFrame(lo, hi, list); });
}

BUSL_EXPORT BusLResult BUSL_CALL BusL_OpenFrameTransfer(uint32_t lo, uint32_t hi, FRAME_SEQUENCE* sequence) {
    return Routed(lo, hi, [&](buslink::DevAdmin* a) { return a->OpenFrameTransfer(lo, hi, sequence); });
}

BUSL_EXPORT BusLResult BUSL_CALL BusL_CloseFrameTransfer(uint32_t lo, uint32_t hi) {
    return Routed(lo, hi, [&](buslink::DevAdmin* a) { return a->CloseFrameTransfer(lo, hi); });
}

// Callers must test for BUSL_TRANSFER_NOT_HELD here; the other routed exports report a camera
// without a holder as BUSL_ERR_NOT_HELD.
BUSL_EXPORT BusLResult BUSL_CALL BusL_GetFrameTransferMode(uint32_t lo, uint32_t hi) {
    return Routed(
        lo, hi, [&](buslink::DevAdmin* a) { return a->GetFrameTransferMode(lo, hi); }, BUSL_TRANSFER_NOT_HELD);
}

BUSL_EXPORT BusLResult BUSL_CALL BusL_StartAcquisition(uint32_t lo, uint32_t hi, ACQPARA* acq) {
    return Routed(lo, hi, [&](buslink::DevAdmin* a) { return a->StartAcquisition(lo, hi, acq); });
}

BUSL_EXPORT BusLResult BUSL_CALL BusL_AbortAcquisition(uint32_t lo, uint32_t hi) {
    return Routed(lo, hi, [&](buslink::DevAdmin* a) { return a->AbortAcquisition(lo, hi); });
}

// The type decides the route. "BRST" goes to the first admin that can handle the camera, so it
// needs no holder; "HRES" and "HERR" are answered only if the holder is the USB admin, and accept
// a null `pValue`. For other types the holder receives `pValue` itself as an integer.
BUSL_EXPORT BusLResult BUSL_CALL BusL_InternConfig(uint32_t lo, uint32_t hi, int32_t* pValue, uint32_t type) {
    return Guarded([&] { return buslink::Dispatcher().internConfig(lo, hi, pValue, type); });
}
