#include "fw1394/KernelBus.h"
#include "fw1394/PendingQueue.h"

#include "base/DebugOutput.h"
#include "base/Delay.h"
#include "base/Sync.h"
#include "base/Thread.h"

#include <linux/firewire-cdev.h>
#include <linux/firewire-constants.h>

#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>

namespace fw1394 {

namespace {

// The ABI we speak, and the oldest kernel's we can work with: request
// events of version 2 and an allocation's region_end came with ABI 4
// (Linux 2.6.36), FLUSH_ISO with 5 (3.4).
constexpr uint32_t kAbiVersion = 5;
constexpr uint32_t kOldestAbi = 4;
// How long a reader waits in poll before it looks at its stop flag again.
constexpr int kPollMs = 100;
// A call the kernel interrupted or asked to repeat is repeated this often
// at most, so a kernel that never lets it through cannot hold a caller.
constexpr int kRetries = 1000;
constexpr uint32_t kRomQuadlets = 256;
// A transaction the node could not take now (busy, a lock it lost), that a
// bus reset refused, or that met a passing fault (GoesAgain) is sent again
// after a short pause, this often at most (as libdc1394 does), before its
// answer is the request's. A refusal for a
// stale generation waits for the reset's event, which brings the new one:
// the kernel refuses what is in flight before its devices take the new
// generation, so GET_INFO may still tell the old one then. Without that
// event after this many pauses, GET_INFO's generation is taken.
constexpr int kResendLimit = 20;
constexpr uint32_t kResendPauseMs = 10;
constexpr int kResetEventPauses = 10;
// Isochronous reception: the bytes of header the kernel hands over per
// packet (its header quadlet, then the quadlet with its receive time). The
// kernel tells of received packets once per block of them (8 ms of the
// bus), not at every one: one event, one wake-up and one requeue a block.
// The ring holds a quarter of a second or every slice of the run, whichever
// is more, in whole blocks, so a reader that is late by a frame loses
// nothing.
constexpr uint32_t kIsoHeaderBytes = 8;
constexpr uint32_t kIrqBlock = 64;
constexpr uint32_t kQuarterSecondPackets = 2000;
constexpr size_t kRingLimitBytes = size_t(64) << 20;
// The packets of a block the stream left unfinished (the end of a frame or
// of the stream) are fetched with FLUSH_ISO after this long without an
// event while reception runs.
constexpr int kFlushMs = 16;
// The kernel answers a claim of channel and bandwidth in its own work, a
// second after a bus reset at the soonest.
constexpr uint32_t kIsoResourceWaitMs = 3000;
constexpr uint32_t kBandwidthUnits = 4915;   // what a bus has (core-iso.c)
constexpr int kClaimAttempts = 5;
constexpr uint32_t kClaimPauseMs = 20;
// Writes a buffered range keeps for reception requests not yet made.
constexpr size_t kBacklogLimit = 256;
constexpr uint32_t kHostInfoSize = 4040;
// What the interface reports as its version: the one the transport needs.
constexpr uint8_t kIfMinor = 80, kIfMajor = 1;
constexpr size_t kEventBytes = 64 * 1024;

// The companies whose nodes the camera driver package claims. The
// unassigned id 0xFFFFFF, which the transport's table lists for boards
// without a company, is no one's: on a real bus any node without a
// company id has it, so it never makes a node a camera here.
constexpr uint32_t kCameraCompanies[] = {0x52E7A9, 0x92A5F4, 0x32C861, 0xD27E38, 0x72B4D3};

bool CameraCompany(uint64_t uniqueId) {
    const uint32_t company = uint32_t(uniqueId >> 40);
    return std::find(std::begin(kCameraCompanies), std::end(kCameraCompanies), company) !=
           std::end(kCameraCompanies);
}

// Whether a node may be a camera by what sysfs tells of it, before anything
// opens it: not the host's own node, and a listed company's unique id. The
// company in the unique id is what every camera's ROM has; its root
// directory's vendor and model keys are no camera's to be relied on.
bool MayBeCamera(const KernelCalls::NodeAttributes& a) {
    if (a.hasLocal && a.isLocal) return false;
    if (!a.hasGuid) return true;   // known only once it is open
    return CameraCompany(a.guid);
}

// A node seen and not taken for a camera, for the user: which, and why.
std::string NotACamera(const std::string& node, uint64_t uniqueId) {
    char text[96];
    std::snprintf(text, sizeof text, " (unique id %016llX: company %06X is no camera's)",
                  static_cast<unsigned long long>(uniqueId), unsigned(uniqueId >> 40));
    return node + text;
}

void PutBigEndian(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

uint32_t FromBigEndian(uint32_t wire) {
    uint8_t b[4];
    std::memcpy(b, &wire, 4);
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
}

uint32_t Word(const void* in, uint32_t inSize, int index) {
    uint32_t v = 0;
    if (in && inSize >= uint32_t(index + 1) * 4) std::memcpy(&v, static_cast<const uint8_t*>(in) + index * 4, 4);
    return v;
}

void PutWord(void* out, int index, uint32_t v) { std::memcpy(static_cast<uint8_t*>(out) + index * 4, &v, 4); }

// An ioctl repeated while the kernel says EINTR or EAGAIN.
int Ioctl(KernelCalls& k, int fd, unsigned long request, void* arg) {
    int r = -1;
    for (int i = 0; i < kRetries; ++i) {
        r = k.ioctl(fd, request, arg);
        if (r != -1 || (errno != EINTR && errno != EAGAIN)) return r;
    }
    return r;
}

int Open(KernelCalls& k, const std::string& node) {
    int fd = -1;
    for (int i = 0; i < kRetries; ++i) {
        fd = k.open(node.c_str(), O_RDWR);
        if (fd != -1 || errno != EINTR) return fd;
    }
    return fd;
}

// What GET_INFO tells of a node.
struct NodeInfo {
    std::string node;
    uint64_t uniqueId = 0;
    fw_cdev_event_bus_reset reset{};
    uint32_t card = 0;
    uint32_t abi = 0;
};

bool ReadInfo(KernelCalls& k, int fd, NodeInfo* info) {
    uint32_t rom[kRomQuadlets] = {};
    fw_cdev_get_info gi{};
    gi.version = kAbiVersion;
    gi.rom_length = sizeof rom;
    gi.rom = reinterpret_cast<uintptr_t>(rom);
    gi.bus_reset = reinterpret_cast<uintptr_t>(&info->reset);
    if (Ioctl(k, fd, FW_CDEV_IOC_GET_INFO, &gi) != 0) return false;
    info->card = gi.card;
    info->abi = gi.version;
    // The kernel answers with its own version: an older one would send
    // request events we cannot answer.
    if (gi.version < kOldestAbi) return false;
    // The bus information block: the unique id in quadlets 3 and 4.
    if (gi.rom_length < 20) return false;
    info->uniqueId = (uint64_t(rom[3]) << 32) | rom[4];
    return true;
}

std::string InterfacePath(uint64_t uniqueId) {
    char text[64];
    std::snprintf(text, sizeof text, "%06X#%016llX#", unsigned(uniqueId >> 40),
                  static_cast<unsigned long long>(uniqueId));
    return std::string("\\\\?\\1394#") + text + GuidText(kCameraInterfaceClass);
}

// What the kernel takes as the length of the response to a request event
// (core-transaction.c's fw_get_response_length): nothing for a write, the
// data for a read, the old value for a lock (half its data, but for the
// additions).
uint32_t ResponseLength(uint32_t tcode, uint32_t length) {
    switch (tcode) {
    case TCODE_WRITE_QUADLET_REQUEST:
    case TCODE_WRITE_BLOCK_REQUEST: return 0;
    case TCODE_READ_QUADLET_REQUEST: return 4;
    case TCODE_READ_BLOCK_REQUEST: return length;
    case TCODE_LOCK_FETCH_ADD:
    case TCODE_LOCK_LITTLE_ADD: return length;
    default: return tcode >= TCODE_LOCK_MASK_SWAP && tcode <= TCODE_LOCK_VENDOR_DEPENDENT ? length / 2 : 0;
    }
}

// A quadlet transaction for four bytes, a block one otherwise.
uint32_t Tcode(bool write, uint32_t length) {
    if (length == 4) return write ? TCODE_WRITE_QUADLET_REQUEST : TCODE_READ_QUADLET_REQUEST;
    return write ? TCODE_WRITE_BLOCK_REQUEST : TCODE_READ_BLOCK_REQUEST;
}

Status FromRcode(uint32_t rcode) {
    switch (rcode) {
    case RCODE_COMPLETE: return status::kSuccess;
    case RCODE_ADDRESS_ERROR: return status::kAddressError;
    case RCODE_TYPE_ERROR:
    case RCODE_CONFLICT_ERROR:
    case RCODE_DATA_ERROR:
    case RCODE_SEND_ERROR: return status::kRequestRefused;
    // Busy beyond the kernel's retries, no acknowledge, the split time-out,
    // a generation a bus reset made stale: the node did not answer in time.
    default: return status::kRequestTimeout;
    }
}

// Whether a request the kernel answered with `rcode` goes again. The
// kernel's own drivers repeat a transaction at every code but the type and
// address errors (sound/firewire's rcode_is_permanent_error); a node's data
// error is its answer too. A read is safe to repeat. A write goes again where
// the node did not act on it: busy, a conflict, a packet that left damaged or
// not at all (send error), and a refusal for a stale generation (README: the
// flush that may hide a landed write there). After no acknowledge or the
// split time-out the node may have acted on it (a split time-out follows
// the node's taking it), so its answer stays, for the transport to judge.
bool GoesAgain(uint32_t rcode, bool write) {
    switch (rcode) {
    case RCODE_GENERATION:
    case RCODE_BUSY:
    case RCODE_CONFLICT_ERROR:
    case RCODE_SEND_ERROR: return true;
    case RCODE_NO_ACK:
    case RCODE_CANCELLED: return !write;
    default: return false;
    }
}

Status FromErrno(int e) {
    switch (e) {
    case ENODEV: return status::kNoHandle;
    case ENOMEM: return status::kNoMemory;
    // A call the kernel kept interrupting or putting off past our retries
    // did not get through in time.
    case EINTR:
    case EAGAIN:
    case ETIMEDOUT: return status::kRequestTimeout;
    default: return status::kBadArgument;
    }
}

class KernelBus;

struct Pending {
    Overlapped* ov = nullptr;
    uint32_t code = 0;
    uint8_t* out = nullptr;
    uint32_t outSize = 0;
    uint64_t closure = 0;   // of the transaction an asynchronous request sent
    uint64_t offset = 0;    // and the node's address it went to
    uint32_t generation = 0;   // the bus generation it was last sent in
    int resends = 0;
    uint32_t retryRcode = 0;   // not RCODE_COMPLETE: to be sent again after this answer
    int resetWaits = 0;        // pauses it waited for a reset's event
    uint32_t filled = 0;    // isochronous slices: bytes in so far
    bool gap = false;       // isochronous slices: the stream broke off
};

// A packet the kernel received into its ring and the host has not yet
// copied into a slice.
struct RingPacket {
    uint32_t slot;
    uint32_t length;
    bool frameStart;   // sy 1: the camera's first packet of a frame
    uint32_t cycle;    // seconds * 8000 + cycle of its receive time
};

class KernelHandle : public BackendHandle {
public:
    KernelHandle(std::shared_ptr<KernelBus> bus, std::shared_ptr<KernelCalls> calls, NodeInfo info, int fd,
                 std::string path)
        : bus_(std::move(bus)), k_(std::move(calls)), info_(std::move(info)), fd_(fd), path_(std::move(path)) {}
    ~KernelHandle() override { close(); }

    bool start() {
        return reader_.start([this] { readerRun(); }) && resender_.start([this] { resenderRun(); });
    }
    const std::string& node() const { return info_.node; }

    std::string path() const override { return path_; }
    Status submit(Overlapped& ov, uint32_t code, const void* in, uint32_t inSize, void* out,
                  uint32_t outSize) override;
    void cancel(Overlapped& ov) override;
    void cancelAll() override { failAll(status::kCancelled); }
    void close() override;

    // The node left the bus: what waits on it ends now, later requests fail.
    void nodeGone() {
        {
            std::lock_guard<std::mutex> g(m_);
            gone_ = true;
        }
        failAll(status::kNoHandle);
    }

private:
    Status finish(Overlapped& ov, Status st, uint32_t bytes) {
        Complete(ov, st, bytes);
        return st;
    }
    // Caller holds m_.
    void queue(Overlapped& ov, uint32_t code, void* out, uint32_t outSize, uint64_t closure) {
        Pending p;
        p.code = code;
        p.out = static_cast<uint8_t*>(out);
        p.outSize = outSize;
        p.closure = closure;
        requests_.add(*this, ov, p);
    }
    // Caller holds m_: off the queue, to be completed by land() without it.
    Pending take(std::deque<Pending>::iterator it) { return requests_.take(it); }
    void land(const Pending& p, Status st, uint32_t bytes) { requests_.land(p, st, bytes); }
    void failAll(Status st) { requests_.failAll(st); }

    Status request(Overlapped& ov, uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize);
    Status asyncRequest(Overlapped& ov, uint32_t code, const void* in, uint32_t inSize, void* out,
                        uint32_t outSize);
    Status allocRange(const void* in, uint32_t inSize);
    Status freeRange();
    Status allocIso(const void* in, uint32_t inSize);
    struct IsoClaim {
        int fd = -1;
        uint32_t resource = 0;
        uint32_t context = 0;
    };
    // Without m_: a descriptor of `node` with channel and bandwidth claimed
    // and a receive context on it. `released`: this handle has just
    // released the channel.
    Status claimIso(const std::string& node, uint32_t channel, uint32_t bandwidth, uint32_t speed, bool released,
                    IsoClaim* claim);
    // Caller holds m_: the kernel took the allocation back (a bus reset
    // and another node's claim): the run has lost its stream.
    void isoResourceLost();
    // Caller holds m_.
    void freeIso();
    void stopIso();
    // Caller holds m_: `count` ring slots from `first` on go to the kernel,
    // in ring order; how many it took (it takes what fits).
    uint32_t requeue(uint32_t first, uint32_t count);
    // Caller holds m_: `count` more slots (after those already spent) are
    // done with; whole blocks of them go back to the kernel, as far as it
    // has room, the rest with the next.
    void spend(uint32_t count);
    // Caller holds m_: whether the reader should fetch an unfinished block.
    bool wantsFlush() const;
    Status localHostInfo(const void* in, uint32_t inSize, void* out, uint32_t outSize);

    void readerRun();
    // `run`: the reception run (isoRun_) when the reader read the event.
    void onEvent(int fd, const uint8_t* e, size_t n, uint64_t run);
    void onBusReset(const fw_cdev_event_bus_reset& r);
    void onResponse(const uint8_t* e, size_t n);
    // Caller holds m_: `p` goes out again with the generation of now;
    // false when the kernel did not take it.
    bool resend(Pending& p);
    // Sends again what waits for it, pause by pause.
    void resenderRun();
    void onRequest(const uint8_t* e, size_t n);
    void onIsoInterrupt(int fd, const uint8_t* e, size_t n, uint64_t run);
    // Caller holds m_: copies ring packets into the waiting slices; the
    // slices that are full come back in `done`.
    void pump(std::vector<Pending>* done);
    void respond(uint32_t handle, uint32_t rcode, const void* data, uint32_t length);

    const std::shared_ptr<KernelBus> bus_;
    const std::shared_ptr<KernelCalls> k_;

    mutable std::mutex m_;   // guards every field below
    NodeInfo info_;
    int fd_;
    const std::string path_;
    bool gone_ = false;
    bool closed_ = false;
    uint64_t nextClosure_ = 1;
    PendingQueue<Pending> requests_{m_};
    std::deque<Pending>& pending_ = requests_.items;

    // The one address range of this handle.
    struct Range {
        uint64_t start = 0;
        uint32_t size = 0;
        uint32_t access = 0;
        uint32_t mode = 0;
        bool enabled = false;
        uint32_t handle = 0;
        std::vector<uint8_t> memory;
        std::deque<std::vector<uint8_t>> backlog;   // {RangeNotice + data} not yet asked for
        std::deque<uint32_t> backlogOffsets;
    };
    std::unique_ptr<Range> range_;

    // Isochronous reception: its own descriptor (one context per descriptor),
    // the kernel's ring mapped from it.
    int isoFd_ = -1;
    std::vector<int> retired_;   // descriptors the reader closes once out of its poll
    uint32_t isoContext_ = 0;
    uint32_t isoResource_ = 0;
    bool allocating_ = false;   // a claim waits for the kernel, without m_
    bool released_ = false;     // an allocation was given back since the last claim
    bool isoLost_ = false;      // the kernel took it back
    uint64_t isoRun_ = 0;       // counts the reception runs that ended
    uint8_t* ring_ = nullptr;
    size_t ringBytes_ = 0;
    uint32_t slotBytes_ = 0;
    uint32_t packetSize_ = 0;
    uint32_t ringPackets_ = 0;
    uint32_t block_ = 1;        // packets per interrupt: 1 where the kernel cannot flush (ABI < 5)
    // The first ring slot handed over (or never taken by the kernel) and not
    // yet queued again, and how many follow it. The kernel fills its
    // queue in the order it was given, so the ring goes to it in ring order
    // only: a slot it did not take goes before every later one.
    uint32_t spentFrom_ = 0;
    uint32_t spent_ = 0;
    bool isoRunning_ = false;
    uint32_t nextSlot_ = 0;        // the ring slot the kernel fills next
    std::deque<RingPacket> ready_;
    bool lastCycleValid_ = false;
    uint32_t lastCycle_ = 0;
    bool gapNext_ = false;

    pfbase::Thread reader_;
    pfbase::Thread resender_;
    // Set when a request waits to go out again, at a bus reset's event and
    // at the end: it wakes the resender, and ends its pause early.
    pfbase::Event resendWake_{true, false};
};

class KernelBus : public Backend, public std::enable_shared_from_this<KernelBus> {
public:
    explicit KernelBus(std::shared_ptr<KernelCalls> calls) : k_(std::move(calls)) {}
    ~KernelBus() override {
        watcher_.requestStop();
        watcher_.join(pfbase::kInfinite);
        if (watch_ >= 0) k_->unwatchDevices(watch_);
    }

    Status openByClass(const Guid& interfaceClass, int index, std::shared_ptr<BackendHandle>* handle) override {
        if (interfaceClass != kCameraInterfaceClass || index < 0) return status::kNoMoreItems;
        const std::vector<NodeInfo> cams = cameras();
        if (size_t(index) >= cams.size()) return status::kNoMoreItems;
        return openNode(cams[size_t(index)], InterfacePath(cams[size_t(index)].uniqueId), handle);
    }

    Status openByLegacyIndex(int index, std::shared_ptr<BackendHandle>* handle) override {
        if (index < 0) return status::kOpenFailed;
        NodeInfo info;
        info.node = "/dev/fw" + std::to_string(index);
        return openNode(info, std::string(), handle);
    }

    std::vector<std::string> presentInterfaces(const Guid& interfaceClass) override {
        std::vector<std::string> paths;
        if (interfaceClass != kCameraInterfaceClass) return paths;
        for (const auto& c : cameras()) paths.push_back(InterfacePath(c.uniqueId));
        return paths;
    }

    Status registerDeviceChange(const Guid& interfaceClass, DeviceChangeCallback callback,
                                int* registration) override {
        if (!callback || !registration) return status::kBadArgument;
        // Without a controller there is no bus whose nodes could come or go.
        if (k_->deviceNodes().empty()) {
            trace("no FireWire controller: no /dev/fw* device");
            return status::kNoBackend;
        }
        std::lock_guard<std::mutex> g(m_);
        if (watch_ < 0 && !watchTried_) {
            watchTried_ = true;
            watch_ = k_->watchDevices();
            if (watch_ < 0) trace("no udev monitor of the firewire subsystem: arrivals and removals go unseen");
            else if (!watcher_.start([this] { watchRun(); })) trace("no thread for the udev monitor");
        }
        *registration = nextRegistration_++;
        registrations_[*registration] = Registration{interfaceClass, std::move(callback)};
        return status::kSuccess;
    }

    void unregisterDeviceChange(int registration) override {
        {
            std::lock_guard<std::mutex> g(m_);
            registrations_.erase(registration);
        }
        // An announcement may be calling it right now; wait until it is through.
        std::lock_guard<std::recursive_mutex> a(announcing_);
    }

    bool reachesHardware() const override { return true; }

    std::string statusText() const override {
        std::lock_guard<std::mutex> g(traceLock_);
        return connectWhy_.empty() ? status_ : connectWhy_;
    }

    // The host's unique id on the bus of `camera`, on `card`: from sysfs,
    // which publishes it for every user (the local node whose controller is
    // the camera's; the first where sysfs names no controller), or else from
    // its local node's device, which per-device rules leave to root.
    bool hostId(const std::string& camera, uint32_t card, uint64_t* id) {
        const std::string controller = k_->nodeAttributes(camera).controller;
        bool found = false;
        for (const auto& node : k_->deviceNodes()) {
            const KernelCalls::NodeAttributes a = k_->nodeAttributes(node);
            if (!a.hasLocal || !a.isLocal || !a.hasGuid) continue;
            if (a.controller == controller && !controller.empty()) {
                *id = a.guid;
                return true;
            }
            if (!found && (controller.empty() || a.controller.empty())) {
                *id = a.guid;
                found = true;
            }
        }
        if (found) return true;
        for (const auto& n : scan(false)) {
            if (n.card == card && n.reset.node_id == n.reset.local_node_id) {
                *id = n.uniqueId;
                return true;
            }
        }
        tell("no local node: the host's unique id is neither in sysfs nor readable from its /dev/fw* device");
        return false;
    }

    void forget(const KernelHandle* h) {
        std::lock_guard<std::mutex> g(m_);
        handles_.erase(std::remove_if(handles_.begin(), handles_.end(),
                                      [&](const std::weak_ptr<KernelHandle>& w) {
                                          auto p = w.lock();
                                          return !p || p.get() == h;
                                      }),
                       handles_.end());
    }

    // A line in the trace, once for each new state of the bus it tells.
    void trace(const std::string& line) {
        std::lock_guard<std::mutex> g(traceLock_);
        if (line == lastTrace_) return;
        lastTrace_ = line;
        pfbase::OutputDebugString("fw1394: " + line + "\n");
    }

    // A reason why no camera can be used: in the trace, and kept for the
    // user until a look for cameras finds one.
    void tell(const std::string& reason) {
        {
            std::lock_guard<std::mutex> g(traceLock_);
            status_ = reason;
        }
        trace(reason);
    }

    // Why a connection to a camera that was found could not be made: kept
    // until a connection is made, since the camera API looks for the camera
    // again after a failed open, and that look finds it.
    void tellConnect(const std::string& reason) {
        {
            std::lock_guard<std::mutex> g(traceLock_);
            connectWhy_ = reason;
        }
        trace(reason);
    }
    void connected() {
        std::lock_guard<std::mutex> g(traceLock_);
        connectWhy_.clear();
    }

private:
    struct Registration {
        Guid interfaceClass;
        DeviceChangeCallback callback;
    };

    // Every node the kernel shows that may be a camera (or, without
    // `cameras`, every node), with what it tells of itself.
    // `why` receives why some nodes could not be asked (or why there are
    // none), else stays empty.
    std::vector<NodeInfo> scan(bool cameras = true, std::string* why = nullptr) {
        std::vector<NodeInfo> found;
        std::string reason;
        const std::vector<std::string> nodes = k_->deviceNodes();
        if (nodes.empty()) reason = "no FireWire controller: no /dev/fw* device";
        std::string denied, others;
        uint32_t oldAbi = 0;
        for (const auto& node : nodes) {
            // Only what may be a camera is opened: the host's node and
            // other companies' nodes are not the user's to open.
            if (cameras) {
                const KernelCalls::NodeAttributes a = k_->nodeAttributes(node);
                if (!MayBeCamera(a)) {
                    if (!(a.hasLocal && a.isLocal)) others += (others.empty() ? "" : ", ") + NotACamera(node, a.guid);
                    continue;
                }
            }
            const int fd = Open(*k_, node);
            if (fd < 0) {
                if (errno == EACCES || errno == EPERM) denied += (denied.empty() ? "" : ", ") + node;
                continue;
            }
            NodeInfo info;
            info.node = node;
            if (!ReadInfo(*k_, fd, &info)) {
                if (info.abi != 0 && info.abi < kOldestAbi) oldAbi = info.abi;
            } else if (cameras && info.reset.node_id != info.reset.local_node_id && !CameraCompany(info.uniqueId)) {
                others += (others.empty() ? "" : ", ") + NotACamera(node, info.uniqueId);
            } else {
                found.push_back(info);
            }
            k_->close(fd);
        }
        const bool anyCamera = std::any_of(found.begin(), found.end(), [](const NodeInfo& n) {
            return n.reset.node_id != n.reset.local_node_id && CameraCompany(n.uniqueId);
        });
        if (!others.empty() && !anyCamera) reason = "no camera on the FireWire bus; seen: " + others;
        if (!denied.empty()) reason = "permission denied on " + denied;
        else if (oldAbi)
            reason = "the kernel's FireWire interface is version " + std::to_string(oldAbi) + "; " +
                     std::to_string(kOldestAbi) + " or later is needed";
        trace(reason.empty() ? std::to_string(found.size()) + " FireWire nodes" : reason);
        if (why) *why = reason;
        return found;
    }

    // The camera nodes, in the order of their unique ids.
    std::vector<NodeInfo> cameras() {
        std::vector<NodeInfo> cams;
        std::string why;
        for (auto& n : scan(true, &why)) {
            if (n.reset.node_id == n.reset.local_node_id || !CameraCompany(n.uniqueId)) continue;
            // A camera whose ROM changed while its node was off the bus is a
            // new device beside the old one the kernel still keeps (and
            // shuts down in its time); the old one stays in the generation
            // it lost its node in.
            auto same = std::find_if(cams.begin(), cams.end(), [&](const NodeInfo& c) { return c.uniqueId == n.uniqueId; });
            if (same == cams.end()) cams.push_back(n);
            else if (int32_t(n.reset.generation - same->reset.generation) > 0) *same = n;
        }
        {
            std::lock_guard<std::mutex> g(traceLock_);
            if (!cams.empty()) status_.clear();
            else status_ = why.empty() ? "no camera on the FireWire bus" : why;
        }
        std::sort(cams.begin(), cams.end(),
                  [](const NodeInfo& a, const NodeInfo& b) { return a.uniqueId < b.uniqueId; });
        std::lock_guard<std::mutex> g(m_);
        for (const auto& c : cams) paths_[c.node] = InterfacePath(c.uniqueId);
        return cams;
    }

    Status openNode(NodeInfo info, const std::string& path, std::shared_ptr<BackendHandle>* handle) {
        const int fd = Open(*k_, info.node);
        if (fd < 0) {
            if (errno == EACCES || errno == EPERM) tell("permission denied on " + info.node);
            return status::kOpenFailed;
        }
        if (!ReadInfo(*k_, fd, &info)) {
            k_->close(fd);
            return status::kOpenFailed;
        }
        auto h = std::make_shared<KernelHandle>(shared_from_this(), k_, info, fd, path);
        if (!h->start()) return status::kOpenFailed;
        {
            std::lock_guard<std::mutex> g(m_);
            handles_.push_back(h);
        }
        *handle = h;
        return status::kSuccess;
    }

    void announce(uint32_t event, const std::string& path) {
        std::lock_guard<std::recursive_mutex> a(announcing_);
        std::vector<int> ids;
        {
            std::lock_guard<std::mutex> g(m_);
            for (const auto& kv : registrations_)
                if (kv.second.interfaceClass == kCameraInterfaceClass) ids.push_back(kv.first);
        }
        // Looked up one by one: a callback may end registrations, its own too.
        for (int id : ids) {
            DeviceChangeCallback cb;
            {
                std::lock_guard<std::mutex> g(m_);
                auto it = registrations_.find(id);
                if (it == registrations_.end()) continue;
                cb = it->second.callback;
            }
            cb(event, path);
        }
    }

    void watchRun() {
        // The camera nodes present now, so that a removal names its path.
        cameras();
        while (!watcher_.stopRequested()) {
            pollfd p{watch_, POLLIN, 0};
            const int r = k_->poll(&p, 1, kPollMs);
            if (r <= 0 || !(p.revents & POLLIN)) continue;
            KernelCalls::DeviceChange change;
            while (k_->nextDeviceChange(watch_, &change)) {
                if (change.added) arrived(change.node);
                else removed(change.node);
            }
        }
    }

    void arrived(const std::string& node) {
        if (!MayBeCamera(k_->nodeAttributes(node))) return;
        const int fd = Open(*k_, node);
        if (fd < 0) {
            if (errno == EACCES || errno == EPERM) trace("permission denied on " + node);
            return;
        }
        NodeInfo info;
        const bool ok = ReadInfo(*k_, fd, &info);
        k_->close(fd);
        if (!ok || info.reset.node_id == info.reset.local_node_id || !CameraCompany(info.uniqueId)) return;
        const std::string path = InterfacePath(info.uniqueId);
        // The kernel takes a device up again for a node back on the bus only
        // when its ROM begins as before (core-device.c's
        // lookup_existing_device): a new device for a camera seen on another
        // is that camera with another ROM (it lost power meanwhile, say),
        // and the old device is of no node any more. It leaves at once, so
        // that the camera is rebuilt on the new one; its own removal later
        // tells nothing.
        std::vector<std::string> old;
        {
            std::lock_guard<std::mutex> g(m_);
            for (const auto& kv : paths_)
                if (kv.second == path && kv.first != node) old.push_back(kv.first);
        }
        for (const auto& n : old) removed(n);
        {
            std::lock_guard<std::mutex> g(m_);
            paths_[node] = path;
        }
        announce(devchange::kArrival, path);
    }

    void removed(const std::string& node) {
        std::string path;
        std::vector<std::shared_ptr<KernelHandle>> gone;
        {
            std::lock_guard<std::mutex> g(m_);
            auto it = paths_.find(node);
            if (it != paths_.end()) {
                path = it->second;
                paths_.erase(it);
            }
            for (auto& w : handles_)
                if (auto h = w.lock())
                    if (h->node() == node) gone.push_back(h);
        }
        for (auto& h : gone) h->nodeGone();
        if (!path.empty()) announce(devchange::kRemoveComplete, path);
    }

    const std::shared_ptr<KernelCalls> k_;
    std::mutex m_;   // guards every field below
    std::map<int, Registration> registrations_;
    int nextRegistration_ = 1;
    std::map<std::string, std::string> paths_;   // device node -> interface path of the cameras seen
    std::vector<std::weak_ptr<KernelHandle>> handles_;
    int watch_ = -1;
    bool watchTried_ = false;
    // Held while announcing, without m_, so that an ended registration can
    // wait until no announcement still calls it. Recursive: a callback may
    // end its own registration.
    std::recursive_mutex announcing_;
    mutable std::mutex traceLock_;   // guards lastTrace_, status_ and connectWhy_
    std::string lastTrace_;
    std::string status_;   // why a look for cameras found none
    std::string connectWhy_;   // why a found camera could not be connected
    pfbase::Thread watcher_;
};

// --- the handle -------------------------------------------------------------

void KernelHandle::cancel(Overlapped& ov) { requests_.cancel(ov); }

void KernelHandle::close() {
    {
        std::lock_guard<std::mutex> g(m_);
        if (closed_) return;
        closed_ = true;
    }
    failAll(status::kCancelled);
    reader_.requestStop();
    reader_.join(pfbase::kInfinite);
    resender_.requestStop();
    resendWake_.set();
    resender_.join(pfbase::kInfinite);
    {
        std::lock_guard<std::mutex> g(m_);
        freeIso();
        for (int fd : retired_) k_->close(fd);
        retired_.clear();
        if (range_ && !gone_) {
            fw_cdev_deallocate d{};
            d.handle = range_->handle;
            Ioctl(*k_, fd_, FW_CDEV_IOC_DEALLOCATE, &d);
        }
        range_.reset();
        if (fd_ >= 0) k_->close(fd_);
        fd_ = -1;
    }
    bus_->forget(this);
}

Status KernelHandle::submit(Overlapped& ov, uint32_t code, const void* in, uint32_t inSize, void* out,
                            uint32_t outSize) {
    {
        std::lock_guard<std::mutex> g(m_);
        if (gone_ || closed_) {
            Complete(ov, status::kNoHandle, 0);
            return status::kNoHandle;
        }
    }
    return request(ov, code, in, inSize, out, outSize);
}

Status KernelHandle::request(Overlapped& ov, uint32_t code, const void* in, uint32_t inSize, void* out,
                             uint32_t outSize) {
    switch (code) {
    case ioctl::kDriverInfo: {
        if (!out || outSize < 12) return finish(ov, status::kBadArgument, 0);
        auto* b = static_cast<uint8_t*>(out);
        std::memset(b, 0, 12);
        b[0] = kIfMinor;
        b[1] = kIfMajor;
        std::lock_guard<std::mutex> g(m_);
        b[2] = uint8_t(std::min<uint32_t>(info_.abi, 255));   // the kernel's ABI version
        return finish(ov, status::kSuccess, 12);
    }
    case ioctl::kDeviceCaps:
        if (!out || outSize < 8) return finish(ov, status::kBadArgument, 0);
        std::memset(out, 0, 8);
        PutWord(out, 0, 1);
        return finish(ov, status::kSuccess, 8);
    case ioctl::kBusReset: {
        if (inSize < 4) return finish(ov, status::kBadArgument, 0);
        fw_cdev_initiate_bus_reset r{};
        r.type = FW_CDEV_LONG_RESET;
        // Under the lock: a close meanwhile could hand the number to
        // another file.
        std::unique_lock<std::mutex> g(m_);
        if (fd_ < 0) return finish(ov, status::kNoHandle, 0);
        if (Ioctl(*k_, fd_, FW_CDEV_IOC_INITIATE_BUS_RESET, &r) != 0) {
            const Status st = FromErrno(errno);
            g.unlock();
            return finish(ov, st, 0);
        }
        g.unlock();
        return finish(ov, status::kSuccess, 0);
    }
    case ioctl::kDeviceInfo: {
        if (!out || outSize < 56) return finish(ov, status::kBadArgument, 0);
        auto* b = static_cast<uint8_t*>(out);
        std::memset(b, 0, 56);
        std::lock_guard<std::mutex> g(m_);
        PutBigEndian(b + 12, uint32_t(info_.uniqueId >> 32));
        PutBigEndian(b + 16, uint32_t(info_.uniqueId));
        return finish(ov, status::kSuccess, 56);
    }
    case ioctl::kNodeId: {
        if (inSize < 8 || !out || outSize < 8) return finish(ov, status::kBadArgument, 0);
        std::memset(out, 0, 8);
        std::lock_guard<std::mutex> g(m_);
        const uint32_t id = Word(in, inSize, 1) == 0x200 ? info_.reset.local_node_id : info_.reset.node_id;
        PutWord(out, 0, id & 0xFFFF);
        return finish(ov, status::kSuccess, 8);
    }
    case ioctl::kLocalHostInfo: {
        const Status st = localHostInfo(in, inSize, out, outSize);
        return finish(ov, st, st == status::kSuccess ? kHostInfoSize : 0);
    }
    case ioctl::kAsyncWrite:
    case ioctl::kAsyncRead:
        return asyncRequest(ov, code, in, inSize, out, outSize);
    case ioctl::kAllocRange:
        return finish(ov, allocRange(in, inSize), 0);
    case ioctl::kFreeRange:
        return finish(ov, freeRange(), 0);
    case ioctl::kEnableRange:
    case ioctl::kDisableRange: {
        std::lock_guard<std::mutex> g(m_);
        if (!range_) return finish(ov, status::kBadArgument, 0);
        range_->enabled = code == ioctl::kEnableRange;
        return finish(ov, status::kSuccess, 0);
    }
    case ioctl::kWriteRangeBuffer:
    case ioctl::kReadRangeBuffer: {
        const uint32_t offset = Word(in, inSize, 0);
        std::lock_guard<std::mutex> g(m_);
        if (!range_ || inSize < 4 || (!out && outSize) || offset > range_->size || outSize > range_->size - offset)
            return finish(ov, status::kBadArgument, 0);
        if (code == ioctl::kWriteRangeBuffer) std::memcpy(range_->memory.data() + offset, out, outSize);
        else std::memcpy(out, range_->memory.data() + offset, outSize);
        return finish(ov, status::kSuccess, outSize);
    }
    case ioctl::kWaitRangeWrite:
    case ioctl::kBufferedReception: {
        Pending now;
        std::vector<uint8_t> held;
        {
            std::lock_guard<std::mutex> g(m_);
            if (!range_ || !out || outSize < sizeof(RangeNotice) ||
                (code == ioctl::kBufferedReception) != (range_->mode == 1))
                return finish(ov, status::kBadArgument, 0);
            queue(ov, code, out, outSize, 0);
            if (range_->backlog.empty()) return status::kPending;
            // A write that came before this request: its data now.
            held = std::move(range_->backlog.front());
            range_->backlog.pop_front();
            now = take(std::prev(pending_.end()));
        }
        const uint32_t n = std::min<uint32_t>(uint32_t(held.size()), now.outSize);
        std::memcpy(now.out, held.data(), n);
        land(now, status::kSuccess, n);
        return status::kPending;
    }
    case ioctl::kCancelAll:
        failAll(status::kCancelled);
        return finish(ov, status::kSuccess, 0);
    case ioctl::kIsoAllocRes:
        return finish(ov, allocIso(in, inSize), 0);
    case ioctl::kIsoFreeRes: {
        std::lock_guard<std::mutex> g(m_);
        if (isoFd_ < 0 || allocating_) return finish(ov, status::kBadArgument, 0);
        freeIso();
        return finish(ov, status::kSuccess, 0);
    }
    case ioctl::kIsoStart: {
        std::lock_guard<std::mutex> g(m_);
        if (isoFd_ < 0) return finish(ov, status::kBadArgument, 0);
        if (isoLost_) return finish(ov, status::kNoBandwidth, 0);
        if (!isoRunning_) {
            fw_cdev_start_iso s{};
            s.cycle = -1;
            s.tags = FW_CDEV_ISO_CONTEXT_MATCH_ALL_TAGS;
            s.handle = isoContext_;
            if (Ioctl(*k_, isoFd_, FW_CDEV_IOC_START_ISO, &s) != 0) return finish(ov, FromErrno(errno), 0);
            isoRunning_ = true;
            lastCycleValid_ = false;
            gapNext_ = false;
        }
        return finish(ov, status::kSuccess, 0);
    }
    case ioctl::kIsoStop: {
        std::lock_guard<std::mutex> g(m_);
        if (isoFd_ < 0) return finish(ov, status::kBadArgument, 0);
        stopIso();
        return finish(ov, status::kSuccess, 0);
    }
    case ioctl::kIsoSubmitRead: {
        std::vector<Pending> done;
        {
            std::lock_guard<std::mutex> g(m_);
            if (isoFd_ < 0 || !out || !outSize || inSize < 20) return finish(ov, status::kBadArgument, 0);
            if (isoLost_) return finish(ov, status::kNoBandwidth, 0);
            queue(ov, code, out, outSize, 0);
            pump(&done);
        }
        for (auto& p : done) land(p, p.gap ? status::kDiscontinuity : status::kSuccess, p.filled);
        return status::kPending;
    }
    default:
        return finish(ov, status::kBadArgument, 0);
    }
}

Status KernelHandle::localHostInfo(const void* in, uint32_t inSize, void* out, uint32_t outSize) {
    if (inSize < 4 || !out || outSize < kHostInfoSize) return status::kBadArgument;
    auto* b = static_cast<uint8_t*>(out);
    std::memset(b, 0, kHostInfoSize);
    const uint32_t kind = Word(in, inSize, 0);
    uint32_t card;
    std::string node;
    {
        std::lock_guard<std::mutex> g(m_);
        card = info_.card;
        node = info_.node;
    }
    if (kind == 0) {
        uint64_t id = 0;
        if (!bus_->hostId(node, card, &id)) return status::kBadArgument;
        PutWord(b, 0, uint32_t(id));
        PutWord(b, 1, uint32_t(id >> 32));
        return status::kSuccess;
    }
    if (kind == 5) {
        // The speed the kernel reaches this node at, for every entry.
        int speed;
        {
            std::lock_guard<std::mutex> g(m_);
            if (fd_ < 0) return status::kNoHandle;
            speed = Ioctl(*k_, fd_, FW_CDEV_IOC_GET_SPEED, nullptr);
            if (speed < 0) return FromErrno(errno);
        }
        std::memset(b + 8, speed, kHostInfoSize - 8);
        return status::kSuccess;
    }
    return status::kBadArgument;
}

Status KernelHandle::asyncRequest(Overlapped& ov, uint32_t code, const void* in, uint32_t inSize, void* out,
                                  uint32_t outSize) {
    if (inSize < sizeof(AsyncRequest) || !out || !outSize) return finish(ov, status::kBadArgument, 0);
    AsyncRequest r;
    std::memcpy(&r, in, sizeof r);
    fw_cdev_send_request s{};
    const bool write = code == ioctl::kAsyncWrite;
    s.tcode = Tcode(write, outSize);
    s.length = outSize;
    s.offset = (uint64_t(r.offsetHi & 0xFFFF) << 32) | r.offsetLo;
    s.data = write ? reinterpret_cast<uintptr_t>(out) : 0;
    Pending p;
    Status st;
    {
        // The send under the lock: a close meanwhile could hand the
        // descriptor's number to another file. The kernel only queues it.
        std::lock_guard<std::mutex> g(m_);
        if (fd_ < 0) return finish(ov, status::kNoHandle, 0);
        s.closure = nextClosure_++;
        s.generation = info_.reset.generation;
        // Queued first: the response may be read before the call returns.
        queue(ov, code, out, outSize, s.closure);
        pending_.back().offset = s.offset;
        pending_.back().generation = s.generation;
        if (Ioctl(*k_, fd_, FW_CDEV_IOC_SEND_REQUEST, &s) == 0) return status::kPending;
        st = FromErrno(errno);
        auto it = std::find_if(pending_.begin(), pending_.end(), [&](const Pending& q) { return q.ov == &ov; });
        // Already ended by a cancel or a removal.
        if (it == pending_.end()) return status::kPending;
        p = take(it);
    }
    land(p, st, 0);
    return st;
}

Status KernelHandle::allocRange(const void* in, uint32_t inSize) {
    if (inSize < sizeof(RangeRequest)) return status::kBadArgument;
    RangeRequest r;
    std::memcpy(&r, in, sizeof r);
    if (r.size == 0 || r.mode > 1 || (r.mode == 1 && inSize < sizeof(BufferedRangeRequest)))
        return status::kBadArgument;
    std::lock_guard<std::mutex> g(m_);
    if (range_) return status::kBadArgument;
    auto range = std::make_unique<Range>();
    range->start = (uint64_t(r.startHi & 0xFFFF) << 32) | r.startLo;
    range->size = r.size;
    range->access = r.access;
    range->mode = r.mode;
    range->memory.assign(r.size, 0);
    fw_cdev_allocate a{};
    a.offset = range->start;
    a.length = r.size;
    a.region_end = range->start + r.size;
    if (Ioctl(*k_, fd_, FW_CDEV_IOC_ALLOCATE, &a) != 0) {
        const int e = errno;
        // The kernel keeps one list of host addresses for the machine: a
        // range another program holds (the transport of another process
        // puts its ranges where this one does) is taken for every client.
        if (e == EBUSY) {
            char text[160];
            std::snprintf(text, sizeof text,
                          "the host addresses %012llX to %012llX are taken: another program on this machine "
                          "uses the FireWire bus",
                          static_cast<unsigned long long>(range->start),
                          static_cast<unsigned long long>(range->start + r.size - 1));
            bus_->tellConnect(text);
        }
        return FromErrno(e);
    }
    range->handle = a.handle;
    range_ = std::move(range);
    bus_->connected();
    return status::kSuccess;
}

Status KernelHandle::freeRange() {
    std::lock_guard<std::mutex> g(m_);
    if (!range_) return status::kBadArgument;
    fw_cdev_deallocate d{};
    d.handle = range_->handle;
    Ioctl(*k_, fd_, FW_CDEV_IOC_DEALLOCATE, &d);
    range_.reset();
    return status::kSuccess;
}

Status KernelHandle::allocIso(const void* in, uint32_t inSize) {
    if (inSize < sizeof(IsochAllocRes)) return status::kBadArgument;
    IsochAllocRes r;
    std::memcpy(&r, in, sizeof r);
    if (r.usedChannel > 63 || r.expMaxBytesPerFrame == 0 || r.expMaxBytesPerFrame > 0x10000)
        return status::kBadArgument;
    uint32_t speed = 0;
    while (speed < 5 && (1u << speed) < r.busSpeed) ++speed;
    // The bandwidth in allocation units (a quadlet's time at S1600) of a
    // packet with its headers at the stream's speed; more than a bus has
    // (the kernel refuses it with EINVAL) is no bandwidth.
    const uint32_t bandwidth = ((r.expMaxBytesPerFrame + 3) / 4 + 3) * (16u >> std::min<uint32_t>(speed, 4)) + 512;
    if (bandwidth > kBandwidthUnits) return status::kNoBandwidth;
    std::string node;
    bool released = false;
    {
        std::lock_guard<std::mutex> g(m_);
        if (allocating_ || isoFd_ >= 0) return status::kBadArgument;
        allocating_ = true;
        node = info_.node;
        // The release of the run before may still be on the kernel's work
        // queue when the new claim runs (an unordered queue): the claim
        // waits for it.
        released = released_;
        released_ = false;
    }
    // The claim waits for the kernel's answer (a second or more after a
    // reset) without the handle's lock, so requests go on meanwhile.
    IsoClaim claim;
    const Status st = claimIso(node, r.usedChannel, bandwidth, speed, released, &claim);
    std::lock_guard<std::mutex> g(m_);
    allocating_ = false;
    if (st != status::kSuccess) return st;
    slotBytes_ = (r.expMaxBytesPerFrame + 3) & ~3u;
    block_ = info_.abi >= 5 ? kIrqBlock : 1;
    const size_t run = std::min(size_t(r.maxNmbOfBuffersUsed) * r.maxBufferSizeUsed, kRingLimitBytes);
    size_t packets = std::max<size_t>(kQuarterSecondPackets, run / slotBytes_);
    packets = std::min(packets, std::max<size_t>(kRingLimitBytes / slotBytes_, block_));
    ringPackets_ = uint32_t((packets + block_ - 1) / block_ * block_);
    ringBytes_ = size_t(slotBytes_) * ringPackets_;
    void* ring = k_->mmap(ringBytes_, PROT_READ, MAP_SHARED, claim.fd, 0);
    if (ring == MAP_FAILED || !ring) {
        // Closed, the descriptor gives its allocation back.
        k_->close(claim.fd);
        released_ = true;
        return status::kNoMemory;
    }
    ring_ = static_cast<uint8_t*>(ring);
    isoFd_ = claim.fd;
    isoContext_ = claim.context;
    isoResource_ = claim.resource;
    isoLost_ = false;
    packetSize_ = r.expMaxBytesPerFrame;
    nextSlot_ = 0;
    spentFrom_ = 0;
    spent_ = 0;
    ready_.clear();
    isoRunning_ = false;
    // A context out of descriptor memory takes part of the ring now and
    // the rest as its packets complete; one that takes none never receives.
    spend(ringPackets_);
    if (spent_ == ringPackets_) {
        bus_->trace("the kernel queued no packet of the isochronous ring of " + info_.node);
        freeIso();
        return status::kNoMemory;
    }
    return status::kSuccess;
}

Status KernelHandle::claimIso(const std::string& node, uint32_t channel, uint32_t bandwidth, uint32_t speed,
                              bool released, IsoClaim* claim) {
    // A descriptor of its own (one context per descriptor), which nobody
    // else reads yet.
    const int fd = Open(*k_, node);
    if (fd < 0) return FromErrno(errno);
    auto fail = [&](Status st) {
        k_->close(fd);
        return st;
    };
    NodeInfo scratch;
    if (!ReadInfo(*k_, fd, &scratch)) return fail(FromErrno(errno));
    std::vector<uint8_t> e(kEventBytes);
    // A channel this handle has just released may still be taken when the
    // kernel runs the new claim before the release: claimed again after a
    // pause, a few times.
    for (int attempt = 0;; ++attempt) {
        fw_cdev_allocate_iso_resource a{};
        a.channels = 1ULL << channel;
        a.bandwidth = bandwidth;
        if (Ioctl(*k_, fd, FW_CDEV_IOC_ALLOCATE_ISO_RESOURCE, &a) != 0) return fail(FromErrno(errno));
        // Channel and bandwidth, which the kernel keeps through bus resets;
        // the outcome comes as an event.
        int32_t got = 0;
        bool answered = false;
        for (int waited = 0; waited < int(kIsoResourceWaitMs) && !answered;) {
            pollfd p{fd, POLLIN, 0};
            const int n = k_->poll(&p, 1, kPollMs);
            if (n < 0 && errno != EINTR) return fail(FromErrno(errno));
            if (n <= 0) {
                waited += kPollMs;
                continue;
            }
            const ssize_t bytes = k_->read(fd, e.data(), e.size());
            if (bytes < 0) {
                if (errno == EINTR || errno == EAGAIN) continue;
                return fail(FromErrno(errno));
            }
            if (size_t(bytes) < sizeof(fw_cdev_event_iso_resource)) continue;
            fw_cdev_event_iso_resource ev;
            std::memcpy(&ev, e.data(), sizeof ev);
            if (ev.handle != a.handle) continue;
            if (ev.type == FW_CDEV_EVENT_ISO_RESOURCE_DEALLOCATED) return fail(status::kNoBandwidth);
            if (ev.type != FW_CDEV_EVENT_ISO_RESOURCE_ALLOCATED) continue;
            answered = true;
            got = ev.channel < 0 || ev.bandwidth <= 0 ? -1 : ev.channel;
        }
        if (!answered) return fail(status::kRequestTimeout);
        if (got >= 0) {
            claim->resource = a.handle;
            break;
        }
        if (!released || attempt + 1 >= kClaimAttempts) return fail(status::kNoBandwidth);
        pfbase::Delay(kClaimPauseMs);
    }
    fw_cdev_create_iso_context c{};
    c.type = FW_CDEV_ISO_CONTEXT_RECEIVE;
    c.header_size = kIsoHeaderBytes;
    c.channel = channel;
    c.speed = speed;
    if (Ioctl(*k_, fd, FW_CDEV_IOC_CREATE_ISO_CONTEXT, &c) != 0) return fail(FromErrno(errno));
    claim->fd = fd;
    claim->context = c.handle;
    return status::kSuccess;
}

uint32_t KernelHandle::requeue(uint32_t first, uint32_t count) {
    uint32_t taken = 0;
    // Consecutive slots, split where the ring wraps.
    while (count > 0) {
        const uint32_t run = std::min(count, ringPackets_ - first);
        std::vector<uint32_t> control(run);
        for (uint32_t i = 0; i < run; ++i)
            control[i] = FW_CDEV_ISO_PAYLOAD_LENGTH(slotBytes_) | FW_CDEV_ISO_HEADER_LENGTH(kIsoHeaderBytes) |
                         ((first + i + 1) % block_ == 0 ? FW_CDEV_ISO_INTERRUPT : 0);
        fw_cdev_queue_iso q{};
        q.packets = reinterpret_cast<uintptr_t>(control.data());
        q.data = reinterpret_cast<uintptr_t>(ring_ + size_t(first) * slotBytes_);
        q.size = run * uint32_t(sizeof(uint32_t));
        q.handle = isoContext_;
        // The kernel takes what fits (ioctl_queue_iso stops at the first
        // packet its context has no descriptor room for) and says so in the
        // fields it moved on; the rest waits for the room its packets free.
        for (int i = 0; i < kRetries && q.size > 0; ++i) {
            const uint32_t before = q.size;
            if (Ioctl(*k_, isoFd_, FW_CDEV_IOC_QUEUE_ISO, &q) < 0 || q.size == before) break;
        }
        const uint32_t took = run - q.size / uint32_t(sizeof(uint32_t));
        taken += took;
        if (took < run) break;
        first = (first + run) % ringPackets_;
        count -= run;
    }
    return taken;
}

void KernelHandle::spend(uint32_t count) {
    spent_ += count;
    // The kernel still fills the rest of a block it has begun.
    const uint32_t whole = spent_ / block_ * block_;
    if (whole == 0) return;
    const uint32_t taken = requeue(spentFrom_, whole);
    spentFrom_ = (spentFrom_ + taken) % ringPackets_;
    spent_ -= taken;
}

bool KernelHandle::wantsFlush() const { return isoFd_ >= 0 && isoRunning_ && block_ > 1; }

void KernelHandle::stopIso() {
    if (isoRunning_) {
        ++isoRun_;
        fw_cdev_stop_iso s{};
        s.handle = isoContext_;
        Ioctl(*k_, isoFd_, FW_CDEV_IOC_STOP_ISO, &s);
        isoRunning_ = false;
    }
    // What the ring still holds belongs to no run any more.
    const uint32_t n = uint32_t(ready_.size());
    ready_.clear();
    spend(n);
}

void KernelHandle::isoResourceLost() {
    isoLost_ = true;
    stopIso();
    bus_->trace("the isochronous channel of " + info_.node + " was lost at a bus reset");
}

void KernelHandle::freeIso() {
    if (isoFd_ < 0) return;
    stopIso();
    fw_cdev_deallocate d{};
    d.handle = isoResource_;
    if (!isoLost_) {
        Ioctl(*k_, isoFd_, FW_CDEV_IOC_DEALLOCATE_ISO_RESOURCE, &d);
        released_ = true;
    }
    isoLost_ = false;
    if (ring_) k_->munmap(ring_, ringBytes_);
    ring_ = nullptr;
    // The reader may be polling it: it closes it itself once out of poll.
    retired_.push_back(isoFd_);
    isoFd_ = -1;
}

void KernelHandle::respond(uint32_t handle, uint32_t rcode, const void* data, uint32_t length) {
    fw_cdev_send_response s{};
    s.rcode = rcode;
    s.length = length;
    s.data = reinterpret_cast<uintptr_t>(data);
    s.handle = handle;
    std::lock_guard<std::mutex> g(m_);
    if (fd_ < 0) return;
    if (Ioctl(*k_, fd_, FW_CDEV_IOC_SEND_RESPONSE, &s) != 0)
        bus_->trace("a response to " + info_.node + " was refused (errno " + std::to_string(errno) + ")");
}

void KernelHandle::readerRun() {
    std::vector<uint8_t> e(kEventBytes);
    while (!reader_.stopRequested()) {
        pollfd fds[2] = {{-1, POLLIN, 0}, {-1, POLLIN, 0}};
        bool flush;
        {
            std::lock_guard<std::mutex> g(m_);
            for (int fd : retired_) k_->close(fd);
            retired_.clear();
            if (gone_) return;
            fds[0].fd = fd_;
            fds[1].fd = isoFd_;
            flush = wantsFlush();
        }
        const nfds_t count = fds[1].fd >= 0 ? 2 : 1;
        const int r = k_->poll(fds, count, flush ? kFlushMs : kPollMs);
        if (r == 0 && flush) {
            // No block ended for a while: what came of the one begun is
            // told now (an event, when anything came).
            std::lock_guard<std::mutex> g(m_);
            if (wantsFlush()) {
                fw_cdev_flush_iso f{};
                f.handle = isoContext_;
                Ioctl(*k_, isoFd_, FW_CDEV_IOC_FLUSH_ISO, &f);
            }
        }
        if (r <= 0) continue;
        for (nfds_t i = 0; i < count; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLERR | POLLHUP))) continue;
            uint64_t run;
            {
                std::lock_guard<std::mutex> g(m_);
                run = isoRun_;
            }
            const ssize_t n = k_->read(fds[i].fd, e.data(), e.size());
            if (n < 0) {
                if (errno == EINTR || errno == EAGAIN) continue;
                if (errno == ENODEV) {
                    nodeGone();
                    return;
                }
                continue;
            }
            if (n > 0) onEvent(fds[i].fd, e.data(), size_t(n), run);
        }
    }
}

void KernelHandle::onEvent(int fd, const uint8_t* e, size_t n, uint64_t run) {
    // An event cut short before its type says nothing.
    if (n < sizeof(fw_cdev_event_common)) return;
    fw_cdev_event_common c;
    std::memcpy(&c, e, sizeof c);
    switch (c.type) {
    case FW_CDEV_EVENT_BUS_RESET:
        if (n >= sizeof(fw_cdev_event_bus_reset) && fd == fd_) {
            fw_cdev_event_bus_reset r;
            std::memcpy(&r, e, sizeof r);
            onBusReset(r);
        }
        break;
    case FW_CDEV_EVENT_RESPONSE:
        onResponse(e, n);
        break;
    case FW_CDEV_EVENT_REQUEST2:
        onRequest(e, n);
        break;
    case FW_CDEV_EVENT_ISO_INTERRUPT:
        onIsoInterrupt(fd, e, n, run);
        break;
    case FW_CDEV_EVENT_ISO_RESOURCE_DEALLOCATED: {
        if (n < sizeof(fw_cdev_event_iso_resource)) break;
        fw_cdev_event_iso_resource r;
        std::memcpy(&r, e, sizeof r);
        std::vector<Pending> lost;
        {
            std::lock_guard<std::mutex> g(m_);
            if (fd != isoFd_ || r.handle != isoResource_ || isoLost_) break;
            isoResourceLost();
            for (size_t i = 0; i < pending_.size();) {
                if (pending_[i].code == ioctl::kIsoSubmitRead) lost.push_back(take(pending_.begin() + std::ptrdiff_t(i)));
                else ++i;
            }
        }
        for (auto& p : lost) land(p, status::kNoBandwidth, 0);
        break;
    }
    default:
        break;
    }
}

void KernelHandle::onBusReset(const fw_cdev_event_bus_reset& r) {
    std::lock_guard<std::mutex> g(m_);
    info_.reset = r;
    // What a stale generation refused may go again now.
    if (std::any_of(pending_.begin(), pending_.end(), [](const Pending& p) { return p.retryRcode != RCODE_COMPLETE; }))
        resendWake_.set();
    // The stream broke off for the reset.
    if (isoRunning_) gapNext_ = true;
    for (auto& p : pending_) {
        if (p.code == ioctl::kIsoSubmitRead) {
            if (p.filled > 0) {
                p.gap = true;
                gapNext_ = false;
            }
            break;
        }
    }
}

void KernelHandle::onResponse(const uint8_t* e, size_t n) {
    // The data follow the length field, at 20; the struct's size rounds
    // that up to 24 on 64-bit machines and says nothing of where they are.
    constexpr size_t kFixed = offsetof(fw_cdev_event_response, data);
    fw_cdev_event_response r{};
    const size_t head = std::min(n, kFixed);
    std::memcpy(&r, e, head);
    Pending p;
    {
        std::lock_guard<std::mutex> g(m_);
        const uint64_t closure = r.closure;
        auto it = std::find_if(pending_.begin(), pending_.end(), [&](const Pending& q) {
            return q.closure == closure && (q.code == ioctl::kAsyncRead || q.code == ioctl::kAsyncWrite);
        });
        // Late: the request was cancelled or timed out meanwhile.
        if (it == pending_.end()) return;
        if (head == kFixed && GoesAgain(r.rcode, it->code == ioctl::kAsyncWrite) && it->resends < kResendLimit) {
            it->retryRcode = r.rcode;
            it->resetWaits = 0;
            resendWake_.set();
            return;
        }
        p = take(it);
    }
    const size_t data = n - head;
    Status st;
    uint32_t bytes = 0;
    if (head < kFixed) {
        // Cut short before its code: the answer is lost.
        st = status::kRequestTimeout;
    } else {
        st = FromRcode(r.rcode);
        if (st == status::kSuccess && p.code == ioctl::kAsyncRead) {
            if (r.length < p.outSize || data < p.outSize) st = status::kRequestRefused;
            else std::memcpy(p.out, e + head, p.outSize);
        }
        if (st == status::kSuccess) bytes = p.outSize;
    }
    land(p, st, bytes);
}

void KernelHandle::resenderRun() {
    while (!resender_.stopRequested()) {
        resendWake_.wait(pfbase::kInfinite);
        for (bool waiting = true; waiting && !resender_.stopRequested();) {
            resendWake_.reset();
            // The pause lets a busy node catch up; a reset's event ends it.
            pfbase::DelayUnlessSet(kResendPauseMs, resendWake_);
            if (resender_.stopRequested()) return;
            std::vector<std::pair<Pending, Status>> failed;
            {
                std::lock_guard<std::mutex> g(m_);
                waiting = false;
                for (size_t i = 0; i < pending_.size();) {
                    Pending& p = pending_[i];
                    if (p.retryRcode == RCODE_COMPLETE) {
                        ++i;
                        continue;
                    }
                    if (p.retryRcode == RCODE_GENERATION && p.generation == info_.reset.generation) {
                        // The reset's event has not come yet.
                        if (++p.resetWaits < kResetEventPauses) {
                            waiting = true;
                            ++i;
                            continue;
                        }
                        NodeInfo fresh;
                        if (ReadInfo(*k_, fd_, &fresh)) info_.reset = fresh.reset;
                    }
                    if (resend(p)) {
                        ++i;
                        continue;
                    }
                    const Status st = FromErrno(errno);
                    failed.emplace_back(take(pending_.begin() + std::ptrdiff_t(i)), st);
                }
            }
            for (auto& f : failed) land(f.first, f.second, 0);
        }
    }
}

bool KernelHandle::resend(Pending& p) {
    // Refused for a generation gone by, not taken by a busy node, or an
    // answer after which it is safe to repeat (GoesAgain).
    ++p.resends;
    p.retryRcode = RCODE_COMPLETE;
    p.generation = info_.reset.generation;
    fw_cdev_send_request s{};
    const bool write = p.code == ioctl::kAsyncWrite;
    s.tcode = Tcode(write, p.outSize);
    s.length = p.outSize;
    s.offset = p.offset;
    s.data = write ? reinterpret_cast<uintptr_t>(p.out) : 0;
    s.closure = p.closure;
    s.generation = info_.reset.generation;
    return Ioctl(*k_, fd_, FW_CDEV_IOC_SEND_REQUEST, &s) == 0;
}

void KernelHandle::onRequest(const uint8_t* e, size_t n) {
    // Without its handle the kernel cannot be answered: the node's
    // transaction times out there.
    if (n < sizeof(fw_cdev_event_request2)) return;
    fw_cdev_event_request2 r;
    std::memcpy(&r, e, sizeof r);
    const uint8_t* data = e + sizeof r;
    const bool complete = n - sizeof r >= r.length;
    const bool isWrite = r.tcode == TCODE_WRITE_QUADLET_REQUEST || r.tcode == TCODE_WRITE_BLOCK_REQUEST;
    const bool isRead = r.tcode == TCODE_READ_QUADLET_REQUEST || r.tcode == TCODE_READ_BLOCK_REQUEST;
    uint32_t rcode = RCODE_COMPLETE;
    std::vector<uint8_t> answer;
    Pending waiting;
    bool deliver = false;
    std::vector<uint8_t> notice;
    {
        std::lock_guard<std::mutex> g(m_);
        Range* range = range_.get();
        const bool inside = range && r.offset >= range->start && r.length <= range->size &&
                            r.offset - range->start <= range->size - r.length;
        const uint32_t offset = inside ? uint32_t(r.offset - range->start) : 0;
        if (!isWrite && !isRead) {
            rcode = RCODE_TYPE_ERROR;
        } else if (!inside) {
            rcode = RCODE_ADDRESS_ERROR;
        } else if (isRead) {
            if (!(range->access & kAccessNodeReads) || !range->enabled) rcode = RCODE_ADDRESS_ERROR;
            else answer.assign(range->memory.begin() + offset, range->memory.begin() + offset + r.length);
        } else if (!complete) {
            rcode = RCODE_DATA_ERROR;
        } else if (!(range->access & kAccessNodeWrites) || (!range->enabled && range->mode == 0)) {
            rcode = RCODE_ADDRESS_ERROR;
        } else {
            std::memcpy(range->memory.data() + offset, data, r.length);
            RangeNotice rn{};
            rn.bytes = r.length;
            rn.offset = offset;
            notice.resize(sizeof rn + r.length);
            std::memcpy(notice.data(), &rn, sizeof rn);
            std::memcpy(notice.data() + sizeof rn, data, r.length);
            const uint32_t wanted = range->mode == 1 ? ioctl::kBufferedReception : ioctl::kWaitRangeWrite;
            auto it = std::find_if(pending_.begin(), pending_.end(), [&](const Pending& p) { return p.code == wanted; });
            if (it != pending_.end() && range->backlog.empty()) {
                waiting = take(it);
                deliver = true;
            } else if (range->mode == 1) {
                // Kept in order for the next reception request; a host that
                // has fallen far behind makes the node try again later.
                if (range->backlog.size() < kBacklogLimit) range->backlog.push_back(notice);
                else rcode = RCODE_BUSY;
            }
        }
    }
    // Every request is answered, whatever became of it, and with the length
    // its kind asks for, whatever the code: the kernel refuses any other
    // and sends nothing, leaving the node to its time-out. A refusal's
    // bytes are zeros the kernel does not send.
    const uint32_t length = ResponseLength(r.tcode, r.length);
    if (answer.size() != length) answer.assign(length, 0);
    respond(r.handle, rcode, answer.empty() ? nullptr : answer.data(), length);
    if (deliver) {
        const uint32_t n2 = std::min<uint32_t>(uint32_t(notice.size()), waiting.outSize);
        std::memcpy(waiting.out, notice.data(), n2);
        land(waiting, status::kSuccess, n2);
    }
}

void KernelHandle::onIsoInterrupt(int fd, const uint8_t* e, size_t n, uint64_t run) {
    std::vector<Pending> done;
    {
        std::lock_guard<std::mutex> g(m_);
        // The reader may have read this event before its run ended, and
        // the next run may be under way on a new context by now: the event
        // tells of a packet in a ring that is gone, never of one in the new
        // ring. The old descriptor is still open (the reader closes retired
        // ones itself), so its number is not the new one's.
        if (fd != isoFd_ || !ring_) return;
        // The packets' headers begin at 20, before the end of the struct.
        fw_cdev_event_iso_interrupt head{};
        const size_t fixed = offsetof(fw_cdev_event_iso_interrupt, header);
        // Cut before its count: an interrupt's event tells of the packets
        // up to its block's end (a flush's may have told of fewer, which
        // this cannot know).
        uint32_t packets = block_ - nextSlot_ % block_;
        if (n >= fixed) {
            std::memcpy(&head, e, fixed);
            packets = std::max<uint32_t>(1, head.header_length / kIsoHeaderBytes);
        }
        const size_t have = n >= fixed ? (n - fixed) / kIsoHeaderBytes : 0;
        for (uint32_t i = 0; i < packets && spent_ + ready_.size() < ringPackets_; ++i) {
            RingPacket p{nextSlot_, 0, false, 0};
            nextSlot_ = (nextSlot_ + 1) % ringPackets_;
            if (i < have) {
                uint32_t h[2];
                std::memcpy(h, e + fixed + i * kIsoHeaderBytes, sizeof h);
                const uint32_t header = FromBigEndian(h[0]);
                const uint32_t stamp = FromBigEndian(h[1]) & 0xFFFF;
                p.length = std::min(header >> 16, slotBytes_);
                p.frameStart = (header & 0xF) == 1;
                p.cycle = ((stamp >> 13) & 7) * 8000 + (stamp & 0x1FFF);
            } else {
                // Its header was cut off: the packet is lost to us.
                gapNext_ = true;
                p.length = 0;
                p.cycle = 0xFFFFFFFF;
            }
            ready_.push_back(p);
        }
        // An event read before the run it belongs to ended tells of packets
        // that are no part of the run after it (a stop and a start on the
        // same context).
        if (isoRunning_ && run == isoRun_) {
            pump(&done);
        } else {
            // Nobody receives: back to the kernel.
            const uint32_t count = uint32_t(ready_.size());
            ready_.clear();
            spend(count);
        }
    }
    for (auto& p : done) land(p, p.gap ? status::kDiscontinuity : status::kSuccess, p.filled);
}

void KernelHandle::pump(std::vector<Pending>* done) {
    auto oldest = [&] {
        return std::find_if(pending_.begin(), pending_.end(),
                            [](const Pending& p) { return p.code == ioctl::kIsoSubmitRead; });
    };
    uint32_t consumed = 0;
    while (!ready_.empty()) {
        auto it = oldest();
        if (it == pending_.end()) break;
        const RingPacket p = ready_.front();
        if (p.cycle == 0xFFFFFFFF) {
            // Lost header: nothing to copy, the slice knows of the gap.
            it->gap = true;
            ready_.pop_front();
            ++consumed;
            continue;
        }
        // A frame begins while the slice holds part of another: that one
        // is over, short, and says so by its count, as a frame the camera
        // ended early does; the new frame starts where it belongs.
        if (p.frameStart && it->filled > 0) {
            it->gap = false;
            done->push_back(take(it));
            continue;
        }
        const uint32_t next = lastCycleValid_ ? (lastCycle_ + 1) % 64000 : p.cycle;
        if (it->filled > 0 && p.cycle != next) it->gap = true;   // packets went missing
        if (gapNext_) {
            it->gap = true;
            gapNext_ = false;
        }
        if (p.length < packetSize_) it->gap = true;              // a short packet
        lastCycle_ = p.cycle;
        lastCycleValid_ = true;
        const uint8_t* payload = ring_ + size_t(p.slot) * slotBytes_;
        uint32_t left = p.length;
        // The payload goes into the slice, what does not fit into the next.
        while (it != pending_.end()) {
            const uint32_t n = std::min(left, it->outSize - it->filled);
            std::memcpy(it->out + it->filled, payload + (p.length - left), n);
            it->filled += n;
            left -= n;
            if (it->filled == it->outSize) {
                done->push_back(take(it));
                it = left > 0 ? oldest() : pending_.end();
            } else {
                break;
            }
        }
        if (left > 0) gapNext_ = true;   // no slice for the rest of it
        ready_.pop_front();
        ++consumed;
    }
    if (consumed) spend(consumed);
}

} // namespace

std::shared_ptr<Backend> MakeKernelBackend(std::shared_ptr<KernelCalls> calls) {
    return std::make_shared<KernelBus>(std::move(calls));
}

} // namespace fw1394
