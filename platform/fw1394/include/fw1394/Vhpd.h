#pragma once
// The 1394 driver interface the transport talks to: device instances found by
// interface class, opened by class and index or by legacy name, and driven by
// device I/O control requests of device type 0x8099, synchronous or
// overlapped, and device-change notifications per interface class. What
// answers the requests is a backend installed behind this interface
// (Backend.h); callers of this header cannot tell which one it is. A program
// that installs none gets the one on the kernel's FireWire stack when it
// first asks; with the backend removed (InstallBackend(nullptr)) no device
// is present.
//
// Thread rules: one Device may be used from several threads; requests on it
// are serialised inside. An Overlapped belongs to one request at a time.
#include "base/Sync.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fw1394 {

using Status = uint32_t;

namespace status {
constexpr Status kSuccess = 0;
constexpr Status kPending = 997;
constexpr Status kOpenFailed = 0xE0008001;
constexpr Status kNoHandle = 0xE0008002;
constexpr Status kWaitTimeout = 0xE0008003;
constexpr Status kAlreadyOpen = 0xE0008004;
constexpr Status kNoSetupApi = 0xE0008005;
constexpr Status kBadArgument = 0xE0008008;
constexpr Status kNoMoreItems = 0xE0008010;
constexpr Status kNoMemory = 0xE0008020;
constexpr Status kVersionNotSupported = 0xE0000011;
constexpr Status kRequestTimeout = 0xE0000020;
constexpr Status kEventCreation = 0xE0000100;
constexpr Status kCancelled = 0xE0000120;      // request cancelled by its owner
constexpr Status kNoBackend = 0xE0000140;      // no bus backend is installed
constexpr Status kAddressError = 0xE0000200;   // no enabled range / register there
constexpr Status kRequestRefused = 0xE0000210; // the node answered with a type, conflict or data error
constexpr Status kDiscontinuity = 0xE0000500;
constexpr Status kNoBandwidth = 0xE0000600;     // the bus has no isochronous bandwidth left
} // namespace status

namespace ioctl {
constexpr uint32_t kDriverInfo = 0x80992004;       // out 12
constexpr uint32_t kDeviceCaps = 0x80992008;       // out 8
constexpr uint32_t kBusReset = 0x80992014;         // in 4
constexpr uint32_t kDeviceInfo = 0x80992024;       // out 56
constexpr uint32_t kNodeId = 0x80992030;           // in 8, out 8
constexpr uint32_t kLocalHostInfo = 0x80992034;    // in 4, out 4040
constexpr uint32_t kAsyncWrite = 0x80992051;       // in AsyncRequest, out data
constexpr uint32_t kAsyncRead = 0x80992056;        // in AsyncRequest, out data
constexpr uint32_t kAllocRange = 0x80992064;       // in RangeRequest (+ buffers)
constexpr uint32_t kFreeRange = 0x80992068;
constexpr uint32_t kEnableRange = 0x8099206C;
constexpr uint32_t kDisableRange = 0x80992070;
constexpr uint32_t kWaitRangeWrite = 0x80992074;   // out RangeNotice + data
constexpr uint32_t kWriteRangeBuffer = 0x80992079; // in 4 (offset), out data
constexpr uint32_t kReadRangeBuffer = 0x8099207E;  // in 4 (offset), out data
constexpr uint32_t kBufferedReception = 0x80992082;// out RangeNotice + data
constexpr uint32_t kIsoAllocRes = 0x809920A8;      // in IsochAllocRes
constexpr uint32_t kIsoFreeRes = 0x809920AC;
constexpr uint32_t kIsoSubmitRead = 0x809920B6;    // in 20, out slice
constexpr uint32_t kIsoStart = 0x809920BC;
constexpr uint32_t kIsoStop = 0x809920C0;
constexpr uint32_t kCancelAll = 0x809920C4;
} // namespace ioctl

struct Guid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};
static_assert(sizeof(Guid) == 16, "interface class GUIDs are 16 bytes");
bool operator==(const Guid& a, const Guid& b);
inline bool operator!=(const Guid& a, const Guid& b) { return !(a == b); }
// "{F9AF78BD-3CFC-40B1-BA20-D2F6F3D99F6D}"
std::string GuidText(const Guid& g);

// The interface class the camera driver package declares.
constexpr Guid kCameraInterfaceClass{0xF9AF78BD, 0x3CFC, 0x40B1,
                                     {0xBA, 0x20, 0xD2, 0xF6, 0xF3, 0xD9, 0x9F, 0x6D}};

// Asynchronous register access: header of a read or write request.
struct AsyncRequest {
    uint32_t offsetLo;
    uint32_t offsetHi;
    uint32_t blockSize;
    uint32_t fourth;
};
static_assert(sizeof(AsyncRequest) == 16, "driver layout");

// Address-range allocation. Mode 1 (buffered reception) adds the buffers.
struct RangeRequest {
    uint32_t mode;      // 0 plain, 1 buffered reception
    uint32_t startLo;
    uint32_t startHi;
    uint32_t size;
    uint32_t access;    // 1 the node reads the range, 2 the node writes into it
    uint32_t flags;
    uint32_t endLo;
    uint32_t endHi;
};
static_assert(sizeof(RangeRequest) == 32, "driver layout");

struct BufferedRangeRequest {
    RangeRequest range;
    uint32_t bufferCount;
    uint32_t bufferSize;
};
static_assert(sizeof(BufferedRangeRequest) == 40, "driver layout");

constexpr uint32_t kAccessNodeReads = 1;
constexpr uint32_t kAccessNodeWrites = 2;

// What a completed wait or buffered-reception request returns ahead of the
// data: the number of bytes the node wrote at byte 12.
struct RangeNotice {
    uint32_t reserved[3];
    uint32_t bytes;
    uint32_t offset;   // where in the range the write began
};
static_assert(sizeof(RangeNotice) == 20, "driver layout");

struct IsochAllocRes {
    uint32_t flags;
    uint32_t usedChannel;
    uint32_t busSpeed;
    uint32_t expMaxBytesPerFrame;
    uint32_t maxNmbOfBuffersUsed;
    uint32_t maxBufferSizeUsed;
    uint32_t quadsToStrip;
};
static_assert(sizeof(IsochAllocRes) == 28, "driver layout");

class BackendHandle;

// State of one overlapped request. The event is set when it completes.
class Overlapped {
public:
    Overlapped();
    // Cancels a request still pending on it.
    ~Overlapped();
    Overlapped(const Overlapped&) = delete;
    Overlapped& operator=(const Overlapped&) = delete;

    Status status() const { return status_.load(); }
    uint32_t bytes() const { return bytes_.load(); }
    // Pending until the completion has set the event, the last thing it
    // touches: an owner that sees false may free the request at once.
    bool pending() const { return !event_.isSet(); }
    pfbase::Event& event() { return event_; }

private:
    friend class BackendHandle;
    friend class Device;
    // Starts set: a request never submitted is not pending. Submit resets it.
    pfbase::Event event_{true, true};
    std::atomic<Status> status_{status::kSuccess};
    std::atomic<uint32_t> bytes_{0};
    std::atomic<uint32_t> code_{0};
    std::weak_ptr<BackendHandle> owner_;   // the handle it is queued on
};

// One handle to a driver instance.
class Device {
public:
    Device() = default;
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // kNoMoreItems past the last present instance, kAlreadyOpen when open.
    Status OpenByClass(const Guid& interfaceClass, int index);
    // "\\.\VHPD1394BusDevice%d"
    Status OpenByName(const std::string& name);
    void Close();
    bool IsOpen() const;
    // Interface path of the opened instance ("" for a legacy name or closed).
    std::string DevicePath() const;

    // Synchronous request; waits for completion without limit.
    Status IoControl(uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize,
                     uint32_t* returned = nullptr);
    // Overlapped request: kPending while it runs, else its final status.
    // `in` is copied; `out` must stay valid until the request completed.
    Status Submit(Overlapped& ov, uint32_t code, const void* in, uint32_t inSize, void* out,
                  uint32_t outSize);
    // Waits for a submitted request. When `timeoutMs` passes first, the
    // request is cancelled and kWaitTimeout returned.
    Status Wait(Overlapped& ov, uint32_t timeoutMs, uint32_t* returned = nullptr);
    // Completes every pending request of this handle with kCancelled.
    void CancelAll();

private:
    mutable std::mutex m_;   // guards handle_
    std::shared_ptr<BackendHandle> handle_;
};

// For tests: called at two points of a request's end with the request's
// code, so a test can hold one side up there and force an order that is
// rare otherwise. Null removes it.
enum class RequestPoint {
    Completing,   // on the backend's thread, before the result is handed over
    WaitEnded,    // on the owner's thread, once Wait saw the request complete
};
using RequestHook = std::function<void(RequestPoint point, uint32_t code)>;
void SetRequestHook(RequestHook hook);

// Whether the backend behind the interface reaches real nodes (the kernel's
// FireWire stack) rather than simulated ones: what nothing made for the
// simulated camera may be sent to. Asked before any request, it answers for
// the backend the first request would get.
bool BackendReachesHardware();

// Why the installed backend's last look for cameras found none it could
// open, in a line for the user ("permission denied on /dev/fw1", "no
// FireWire controller: ..."): empty when it found one, or when it has no
// reason to give (the simulated bus).
std::string BackendStatusText();

// Device-installation enumeration: interface paths of the present instances
// of a class, in instance order.
std::vector<std::string> PresentInterfaces(const Guid& interfaceClass);

// Device-change events, as a notification window receives them.
namespace devchange {
constexpr uint32_t kNodesChanged = 7;
constexpr uint32_t kArrival = 0x8000;
constexpr uint32_t kRemoveComplete = 0x8004;
} // namespace devchange

// Receives the event and the interface path of the device that arrived or
// left, on a thread of the backend. It should only hand the event on.
using DeviceChangeCallback = std::function<void(uint32_t event, const std::string& path)>;

// Registers for arrival and removal of the devices of one interface class.
// Each registration hears every event of its class, so a class registered
// twice hears it twice. kNoBackend when no backend takes registrations;
// `registration` is then left alone.
Status RegisterDeviceChange(const Guid& interfaceClass, DeviceChangeCallback callback, int* registration);
// Ends a registration. Once it returns, its callback is not running and is
// not called again. Unknown registrations are ignored.
void UnregisterDeviceChange(int registration);

} // namespace fw1394
