#pragma once
// The device admin for the maker's USB cameras: it forwards to UsbLink, an
// outside library loaded from BusLink's folder and bound by 50 names. It
// serves only on systems of version 5.x with a minor version other than 0,
// and only when UsbLink loaded and at least one name was bound. One per
// process, created on first use, living until BusLink is unloaded; UsbLink
// stays loaded as long.
//
// Thread rules: UsbLink's entry points run on the caller's thread. The load
// is made at most once, under the admin's lock; the binding table is not
// changed after it.
#include "DevAdmin.h"
#include "base/Module.h"
#include "base/Sync.h"
#include "base/SystemInfo.h"

#include <atomic>

namespace buslink {

class UsbLinkAdmin : public DevAdmin {
public:
    static constexpr int kEntryPoints = 50;
    enum LoadState : int { kNotTried = 0, kUnusable = 1, kLoaded = 2 };

    UsbLinkAdmin();
    ~UsbLinkAdmin() override;
    UsbLinkAdmin(const UsbLinkAdmin&) = delete;
    UsbLinkAdmin& operator=(const UsbLinkAdmin&) = delete;

    // The creation step of every request for the admin: runs the load gate
    // when no load was tried. true when the admin may serve.
    bool request();
    LoadState loadState() const { return state_.load(); }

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

private:
    void loadGate();
    int load();
    template <class F>
    F entry(int row) const {
        return pfbase::SlotAs<F>(rows_[row]);
    }

    const pfbase::OsVersion os_;
    std::atomic<LoadState> state_{kNotTried};
    pfbase::CriticalSection lock_;   // held while the load gate runs
    pfbase::ModuleHandle module_ = nullptr;
    pfbase::BindingRow rows_[kEntryPoints];
};

// The process-wide USB admin, created on first use.
UsbLinkAdmin& TheUsbLinkAdmin();

} // namespace buslink
