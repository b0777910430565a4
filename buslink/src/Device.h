#pragma once
// One device slot of the 1394 admin: the connection to one camera's driver
// instance, the host handshake, the channel ranges with their receivers, and
// the per-camera operations.
//
// Thread rules: connects of all devices are serialised by the admin's
// connect lock; a disconnect touches only its own slot. Single commands are
// serialised by the command lock, transfers by the transfer lock.
#include "HostRangeList.h"
#include "Receiver.h"
#include "Trace.h"
#include "buslink/BusLink.h"

#include <atomic>
#include <map>
#include <memory>
#include <string>

namespace buslink {

class SecndAdmin;
class FrameReceiver;

// The handshake words agreed with the camera firmware.
constexpr uint32_t kHostIdValid = 0x56414C44;
constexpr uint32_t kHostIdInvalid = 0x46524545;

// Register window offsets (high half 0xA000).
constexpr uint32_t kRegWindowHigh = 0xA000;
constexpr uint32_t kRegOwner = 0x00;
constexpr uint32_t kRegValid = 0x08;
constexpr uint32_t kRegRange = 0x10;
constexpr uint32_t kRegCommand = 0x30;
constexpr uint32_t kRegFrameRequest = 0x60;
constexpr uint32_t kRegDataRequest = 0x90;
constexpr uint32_t kRegCommandArea = 0xB0;

// Command packet kinds: where the answer goes.
constexpr int kKindSingle = 0;     // channel 1, awaited by the sender
constexpr int kKindList = 2;       // channel 2, to the command callback
constexpr int kKindSendOnly = 3;   // no answer

// Commands the transport sends itself.
constexpr uint8_t kCmdVersion = 1;
constexpr uint8_t kCmdStatus = 17;
constexpr uint8_t kCmdLoaderVersion = 0xE1;

class Device {
public:
    explicit Device(SecndAdmin& admin);
    // Stops every thread and closes every handle, without the disconnect
    // protocol (library unload).
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    bool holds(uint32_t lo, uint32_t hi) const;
    bool isOpen() const { return open_.load(); }
    bool isConnected() const { return connected_.load(); }
    uint32_t reportBits() const { return reportBits_.load(); }
    void setReportBits(uint32_t bits) { reportBits_ = bits & kDeviceReportMask; }
    uint64_t id() const;

    // Connect steps, in the order the admin runs them.
    void beginConnect(uint32_t defaultReportBits, bool defaultCommandArea);
    bool open1394(uint32_t lo, uint32_t hi, const fw1394::Guid& interfaceClass);
    bool initConnection();
    void markConnected(const fw1394::Guid& interfaceClass);
    bool prepareOCReception();
    bool prepareCmdResponse();
    bool prepareMessages(MsgCB msgCb, uintptr_t msgUser);
    bool prepareFrames();
    bool prepareFrameStatus();
    void disconnect();

    // Per-camera operations.
    BusLResult operateCommand(CameraCommand* cmd);
    BusLResult sendCommands(int32_t count, CameraCommand** list, CmdCB cb, uintptr_t user);
    BusLResult transferData(bool toCamera, uint32_t length, void* data, uint32_t kind, uint32_t subkind,
                            const uint32_t* address, uint32_t timeoutMs);
    BusLResult getCameraVersion(VersionRecord* out);
    bool createCamStatus();
    uint8_t camStatusByte(int index) const;
    BusLResult driverVersion(VersionRecord* out);
    BusLResult internConfig(uintptr_t value, uint32_t type);
    fw1394::Status busReset();
    FrameReceiver& frames() { return *frames_; }

    // Register window access in host-order quadlets.
    fw1394::Status writeRegister(uint32_t offset, const uint32_t* quadlets, int count, uint32_t timeoutMs,
                                 uint32_t blockSize = 0, uint32_t fourth = 16);
    fw1394::Status readRegister(uint32_t offset, uint32_t* quadlets, int count, uint32_t timeoutMs,
                                uint32_t blockSize = 0, uint32_t fourth = 16);
    // Opens the range's own handle, lists and allocates the range, enables it
    // (plain) or frees the allocation for a later buffered one, and
    // registers it with the camera for `channel`. Undoes all on failure.
    bool reserveChannel(ChannelRange& r, int channel, uint32_t size, bool plain, int registerTries);
    void releaseChannel(ChannelRange& r);
    HostRangeList& hostRanges();
    const fw1394::Guid& interfaceClass() const { return guid_; }
    int instanceIndex() const { return index_; }

private:
    bool getHostGuidFromCamera(uint64_t* owner);
    bool sendValidInfo(uint32_t marker);
    bool sendOwnGuid();
    fw1394::Status sendCommandPacket(const CameraCommand& cmd, int kind, uint32_t sequence);
    void stopReceivers();
    void onCommandAnswer(uint8_t* data, uint32_t bytes);
    void onMessage(uint8_t* data, uint32_t bytes);

    SecndAdmin& admin_;
    mutable pfbase::CriticalSection state_;   // guards identity and path
    uint32_t lo_ = 0, hi_ = 0;
    fw1394::Guid guid_{};
    int index_ = -1;
    std::string pathParts_[4];

    std::atomic<bool> open_{false};
    std::atomic<bool> connected_{false};
    std::atomic<bool> ownGuidWritten_{false};
    std::atomic<bool> versionKnown_{false};
    std::atomic<bool> commandChannel_{false};
    std::atomic<bool> commandArea_{false};
    std::atomic<uint32_t> reportBits_{0};
    std::atomic<uintptr_t> type0Value_{0};
    std::atomic<uintptr_t> type8Value_{0};
    uint64_t hostId_ = 0;

    fw1394::Device handle_;
    pfbase::CriticalSection commandLock_;   // one single command at a time
    ChannelRange oc_;                       // channel 1: single command answers
    ChannelRange cmdRespRange_, msgRange_, frmStatusRange_;
    BufferedReceiver cmdResp_{"Command"};
    BufferedReceiver msg_{"Message"};
    MsgCB msgCb_ = nullptr;
    uintptr_t msgUser_ = 0;
    uint8_t message_[128] = {};

    mutable pfbase::CriticalSection statusLock_;   // guards the blocks below
    uint8_t camStatus_[32] = {};
    uint8_t version_[128] = {};
    uint8_t commandRecord_[140] = {};

    // Command lists: answers awaited on channel 2, keyed by sequence.
    struct Awaited {
        uint32_t tag;
        uint32_t kind;
        uint8_t code;
        CameraCommand* command;
    };
    pfbase::CriticalSection pendingLock_;   // guards the four fields below
    std::map<uint32_t, Awaited> awaited_;
    CmdCB cmdCb_ = nullptr;
    uintptr_t cmdUser_ = 0;
    uint32_t sequence_ = 0;

    // Data transfers: one at a time, each on the transfer object's two handles.
    pfbase::CriticalSection transferLock_;
    fw1394::Device completionHandle_;
    fw1394::Device transferHandle_;

    std::unique_ptr<FrameReceiver> frames_;
    friend class FrameReceiver;
};

} // namespace buslink
