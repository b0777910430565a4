#pragma once
// A device admin serves the cameras of one kind of bus. The dispatcher walks
// its admin slots and routes each call to the admin that holds the camera.
#include "buslink/BusLink.h"
#include "fw1394/Vhpd.h"

namespace buslink {

class DevAdmin {
public:
    virtual ~DevAdmin() = default;
    // 1 when the admin serves the camera; guidOut (may be null) gets the
    // interface class it was found under.
    virtual int CanHandle(uint32_t lo, uint32_t hi, fw1394::Guid* guidOut) = 0;
    virtual void SetReportBits(uint32_t bits) = 0;
    virtual void SetTransferMode(uint32_t mode) = 0;
    virtual int GetConnectedCount() = 0;
    virtual BusLResult FindCameras(uint32_t maskLo, uint32_t maskHi, int32_t* pCount, uint64_t* list) = 0;
    virtual BusLResult ConnectCamera(uint32_t lo, uint32_t hi, MsgCB msgCb, uintptr_t msgUser, int loader,
                                     const fw1394::Guid* interfaceGuid) = 0;
    virtual BusLResult DisconnectCamera(uint32_t lo, uint32_t hi) = 0;
    virtual BusLResult GetCameraVersion(uint32_t lo, uint32_t hi, VersionRecord* out) = 0;
    virtual BusLResult Get1394DriverVersion(uint32_t lo, uint32_t hi, VersionRecord* out) = 0;
    virtual BusLResult OperateCommand(uint32_t lo, uint32_t hi, CameraCommand* cmd) = 0;
    virtual BusLResult SendCommands(uint32_t lo, uint32_t hi, int32_t count, CameraCommand** list, CmdCB cb,
                                    uintptr_t user) = 0;
    virtual BusLResult WriteDataToCamera(uint32_t lo, uint32_t hi, uint32_t length, void* data, uint32_t kind,
                                         uint32_t subkind, uint32_t* address, uint32_t timeoutMs) = 0;
    virtual BusLResult ReadDataFromCamera(uint32_t lo, uint32_t hi, uint32_t length, void* data, uint32_t kind,
                                          uint32_t subkind, uint32_t* address, uint32_t timeoutMs) = 0;
    virtual BusLResult ConfigureFrameInterim(uint32_t lo, uint32_t hi, FRAME_FEATURES* list) = 0;
    virtual BusLResult ConfigureFrame(uint32_t lo, uint32_t hi, FRAME_FEATURES* list) = 0;
    virtual BusLResult ConfigureFrameEx(uint32_t lo, uint32_t hi, FRAME_FEATURES* list, int32_t variant) = 0;
    virtual BusLResult QueryFrame(uint32_t lo, uint32_t hi, FRAME_FEATURES* list) = 0;
    virtual BusLResult OpenFrameTransfer(uint32_t lo, uint32_t hi, FRAME_SEQUENCE* seq) = 0;
    virtual BusLResult CloseFrameTransfer(uint32_t lo, uint32_t hi) = 0;
    virtual BusLResult GetFrameTransferMode(uint32_t lo, uint32_t hi) = 0;
    virtual BusLResult StartAcquisition(uint32_t lo, uint32_t hi, ACQPARA* acq) = 0;
    virtual BusLResult AbortAcquisition(uint32_t lo, uint32_t hi) = 0;
    // `value` is the caller's pointer argument, used as a number or a
    // pointer as the type says.
    virtual BusLResult InternConfig(uint32_t lo, uint32_t hi, uintptr_t value, uint32_t type) = 0;
    virtual BusLResult GetFPGAStatus(uint32_t lo, uint32_t hi, int32_t* out) = 0;
    virtual BusLResult GetFPGALoadInfo(uint32_t lo, uint32_t hi, int32_t* out) = 0;
    virtual DevAdmin* FindDevice(uint32_t lo, uint32_t hi) = 0;
    virtual void Shutdown() = 0;
    virtual void SetCallback(GenCB cb, uintptr_t user) = 0;
    // The bus's nodes changed (a bus reset) for the camera `id`, or for
    // every camera when `named` is false: a running acquisition of such a
    // camera lost its isochronous resources. On the notification thread.
    virtual void NodesChanged(bool named, uint64_t id) {
        (void)named;
        (void)id;
    }
};

} // namespace buslink
