/*
 * Declares the admin that sends each call to one of its Device slots, chosen by the two 32-bit
 * halves of the camera's id. The slots exist from construction to destruction and are reused, so
 * connecting changes a slot's state and not the array. The devices reach back into the admin for
 * the shared list of host ranges. Connects are serialised by connectLock_, whereas the other calls
 * look up their slot without it.
 */
#pragma once
// The device admin for cameras on the 1394 bus: finds them by walking the
// driver's device instances, keeps 16 device slots, and owns the host ranges
// all its devices share. One per process, created on first use.
#include "DevAdmin.h"
#include "Device.h"
#include "HostRangeList.h"

#include <atomic>
#include <memory>

namespace buslink {

class SecndAdmin : public DevAdmin {
public:
    // This caps the cameras held at once; a connect that finds no slot to use returns
    // BUSL_ERR_NO_FREE_SLOT.
    static constexpr int kSlots = 16;

    SecndAdmin();
    ~SecndAdmin() override;

    int CanHandle(uint32_t lo, uint32_t hi, fw1394::Guid* guidOut) override;
    void SetReportBits(uint32_t bits) override;
    void SetTransferMode(uint32_t mode) override;
    int GetConnectedCount() override;
    BusLResult FindCameras(uint32_t maskLo, uint32_t maskHi, int32_t* pCount, uint64_t* list) override;
    BusLResult ConnectCamera(uint32_t lo, uint32_t hi, MsgCB msgCb, uintptr_t msgUser, int loader,
                             const fw1394::Guid* interfaceGuid) override;
    BusLResult DisconnectCamera(uint32_t lo, uint32_t hi) override;
    BusLResult GetCameraVersion(uint32_t lo, uint32_t hi, VersionRecord* out) override;
    BusLResult Get1394DriverVersion(uint32_t lo, uint32_t hi, VersionRecord* out) override;
    BusLResult OperateCommand(uint32_t lo, uint32_t hi, CameraCommand* cmd) override;
    BusLResult SendCommands(uint32_t lo, uint32_t hi, int32_t count, CameraCommand** list, CmdCB cb,
                            uintptr_t user) override;
    BusLResult WriteDataToCamera(uint32_t lo, uint32_t hi, uint32_t length, void* data, uint32_t kind,
                                 uint32_t subkind, uint32_t* address, uint32_t timeoutMs) override;
    BusLResult ReadDataFromCamera(uint32_t lo, uint32_t hi, uint32_t length, void* data, uint32_t kind,
                                  uint32_t subkind, uint32_t* address, uint32_t timeoutMs) override;
    BusLResult ConfigureFrameInterim(uint32_t lo, uint32_t hi, FRAME_FEATURES* list) override;
    BusLResult ConfigureFrame(uint32_t lo, uint32_t hi, FRAME_FEATURES* list) override;
    BusLResult ConfigureFrameEx(uint32_t lo, uint32_t hi, FRAME_FEATURES* list, int32_t variant) override;
    BusLResult QueryFrame(uint32_t lo, uint32_t hi, FRAME_FEATURES* list) override;
    BusLResult OpenFrameTransfer(uint32_t lo, uint32_t hi, FRAME_SEQUENCE* seq) override;
    BusLResult CloseFrameTransfer(uint32_t lo, uint32_t hi) override;
    BusLResult GetFrameTransferMode(uint32_t lo, uint32_t hi) override;
    BusLResult StartAcquisition(uint32_t lo, uint32_t hi, ACQPARA* acq) override;
    BusLResult AbortAcquisition(uint32_t lo, uint32_t hi) override;
    BusLResult InternConfig(uint32_t lo, uint32_t hi, uintptr_t value, uint32_t type) override;
    BusLResult GetFPGAStatus(uint32_t lo, uint32_t hi, int32_t* out) override;
    BusLResult GetFPGALoadInfo(uint32_t lo, uint32_t hi, int32_t* out) override;
    DevAdmin* FindDevice(uint32_t lo, uint32_t hi) override;
    void Shutdown() override;
    void SetCallback(GenCB cb, uintptr_t user) override;
    void NodesChanged(bool named, uint64_t id) override;

    // Hands out the list itself and not a copy, so that ranges taken by one device are seen by the
    // others.
    HostRangeList& hostRanges() { return ranges_; }

private:
    // Null when no slot has the id. The result stays owned by slots_ and must not be deleted.
    Device* slotFor(uint32_t lo, uint32_t hi);
    BusLResult busReset(uint32_t lo, uint32_t hi);

    // Declared before slots_ and so destroyed after it, which lets a device still give back its
    // ranges while it ends.
    HostRangeList ranges_;
    // Filled by the constructor and emptied only by the destructor, so the methods use the entries
    // without a null check.
    std::unique_ptr<Device> slots_[kSlots];
    pfbase::CriticalSection lock_;          // guards the callback pair
    pfbase::CriticalSection connectLock_;   // held for the whole of a connect
    GenCB callback_ = nullptr;
    uintptr_t callbackUser_ = 0;
    // Holds only bits of kDeviceReportMask. Atomic, since it is set and read without a lock.
    std::atomic<uint32_t> defaultReportBits_{0};
    // Stays within 1 to 4, because SetTransferMode ignores other values.
    std::atomic<uint32_t> transferMode_{1};
    // Set through InternConfig with the id 0/0 and type 7.
    std::atomic<bool> defaultCommandArea_{false};
};

// The process-wide 1394 admin, created on first use.
SecndAdmin& The1394Admin();

} // namespace buslink
