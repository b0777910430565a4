#pragma once
// A test double of the kernel's FireWire character devices: what the kernel
// backend sees through KernelCalls, in the structs and request numbers of
// <linux/firewire-cdev.h>, with simulated cameras as the nodes behind
// /dev/fw1, /dev/fw2, ... (/dev/fw0 is the host's own node). The cameras'
// answers reach it as the node side of the bus (SimBus::routeNodes), so
// their register model and frames are the simulated bus's own.
//
// It does what the kernel's sources do where the backend can tell: the
// character device itself here (core-cdev.c: descriptors, ioctls, events,
// poll and read, the ABI version it speaks and the layouts of the events
// by the version each client asked for), the nodes and a bus reset in
// the kernel's order in KernelModelDevices.h, requests and responses in
// KernelModelTransactions.h, isochronous claims and reception in
// KernelModelIso.h. Small on purpose: one card, and the faults a test
// aims: interrupted and repeated calls, a failing mmap, events cut short,
// one table of faults on the wire by frame and packet (lost, short, cut,
// reset, the camera held), a read held with its event, resets as requests
// go out, lost allocations, nodes that leave, nodes denied. The kernel's
// own delays (a vanished node kept for SHUTDOWN_DELAY, no new isochronous
// allocation in the second after a reset) run on the model's clock, the
// kernel's jiffies: the steady clock, which a test may hold still and move
// on by hand (holdClock, passTime), whatever clock the product under test
// follows. Where it is not the kernel: a node's configuration ROM is read
// at once (the kernel reads it INITIAL_DELAY, half a second, after the
// reset that brought the node), and the camera is held off while the ring
// has no room unless holdOffCamera(false). All members may be called from
// any thread; every wait is on one condition.
#include "fw1394/KernelBus.h"
#include "fw1394/SimBus.h"
#include "fw1394/SimCamera.h"

#include <linux/firewire-cdev.h>
#include <linux/firewire-constants.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <vector>

// What Linux 6.5 added to <linux/firewire-cdev.h> (ABI 6), for headers
// older than that: the response and request events with time stamps.
#ifndef FW_CDEV_EVENT_RESPONSE2
#define FW_CDEV_EVENT_REQUEST3 0x0a
#define FW_CDEV_EVENT_RESPONSE2 0x0b
struct fw_cdev_event_response2 {
    __u64 closure;
    __u32 type;
    __u32 rcode;
    __u32 length;
    __u32 request_tstamp;
    __u32 response_tstamp;
    __u32 padding;
    __u32 data[];
};
struct fw_cdev_event_request3 {
    __u64 closure;
    __u32 type;
    __u32 tcode;
    __u64 offset;
    __u32 source_node_id;
    __u32 destination_node_id;
    __u32 card;
    __u32 generation;
    __u32 handle;
    __u32 length;
    __u32 tstamp;
    __u32 padding;
    __u32 data[];
};
#endif

namespace kerneltest {

// The client's versions at which core-cdev.c changes what it sends.
constexpr uint32_t kVersionRequest2 = 4;       // FW_CDEV_VERSION_EVENT_REQUEST2
constexpr uint32_t kVersionAutoFlushIso = 5;   // FW_CDEV_VERSION_AUTO_FLUSH_ISO_OVERFLOW
constexpr uint32_t kVersionAsyncStamps = 6;    // FW_CDEV_VERSION_EVENT_ASYNC_TSTAMP

using fw1394::Status;
namespace st = fw1394::status;

class KernelModel : public fw1394::KernelCalls, public fw1394::NodeSide {
    // `f` under the model's lock.
    template <class F>
    auto locked(F f) const {
        std::lock_guard<std::mutex> g(m_);
        return f();
    }

public:
    static constexpr uint64_t kHostId = 0x0011223344556677ULL;
    static constexpr uint32_t kHostNode = 0xFFC0;

    KernelModel() {
        devices_.push_back(Device{"/dev/fw0", nullptr, kHostId, kHostNode, uint32_t(kHostId >> 40)});
        // The host's own node is root's: the rules that open the camera to
        // its user do not cover it.
        denied_.insert("/dev/fw0");
        wire_ = std::thread([this] { wireRun(); });
    }
    ~KernelModel() override {
        {
            std::lock_guard<std::mutex> g(m_);
            stop_ = true;
            readHold_ = wireHold_ = Hold::kNone;
        }
        cv_.notify_all();
        wire_.join();
        for (auto& m : maps_) delete[] m.second.first;
    }

    // --- the bus, as a test changes it ----------------------------------------

    // How long the kernel keeps a device whose node left the bus
    // (core-device.c's SHUTDOWN_DELAY, 2 * HZ), counted from the last bus
    // reset, on the model's clock.
    static constexpr int64_t kShutdownDelayMs = 2000;
    // core-cdev.c's iso_resource_work puts a new allocation asked for
    // within HZ of the last bus reset off by DIV_ROUND_UP(HZ, 3), so that the
    // nodes that held theirs before the reset claim them again first; on
    // the model's clock.
    static constexpr int64_t kAllocGraceMs = 1000;
    static constexpr int64_t kAllocRetryMs = 334;
    // A camera arrives: a bus reset, and a udev "add" for a device on the
    // lowest free device number (the kernel's minor numbers). One whose
    // configuration ROM begins as that of a device still kept after its
    // node left (the first six quadlets: the bus information block with the
    // unique id, the root directory's header) takes that device up again
    // instead (core-device.c's lookup_existing_device, the "rediscovered
    // device"): the same node, no "add", its descriptors hear of the reset
    // with the new generation. A camera whose ROM changed is a new device
    // beside the kept one, which is shut down in its time. `romVendor`: the vendor
    // its ROM's root directory names (the company of its unique id unless
    // given; kNoRomVendor: none).
    // `card`: the controller whose bus it is on (0, or one addCard made).
    static constexpr int64_t kNoRomVendor = -2;
    std::string attach(const std::shared_ptr<fw1394::SimCamera>& cam, int64_t romVendor = -1, uint32_t card = 0);
    // The camera's ROM changes (its CRC, quadlet 0): as one that lost power
    // and comes back with the ROM it has before its firmware is loaded.
    void changeRom(const std::shared_ptr<fw1394::SimCamera>& cam) { locked([&] { ++romRevision_[cam.get()]; }); }
    // A second controller, whose host node (root's, as the first's) has the
    // unique id `hostId`: its number, as GET_INFO's card tells it.
    uint32_t addCard(uint64_t hostId);
    // The camera's cable comes out: a bus reset the camera's device hears
    // nothing of (its generation stays, so what its descriptors send is
    // refused with RCODE_GENERATION), the camera's packets go nowhere (its
    // stream is held until the cable is back or the device gone), and once
    // kShutdownDelayMs have passed on the model's clock since the last
    // reset the device is shut down: its descriptors answer ENODEV, and
    // udev hears a "remove" (fw_node_event's FW_NODE_DESTROYED scheduling
    // fw_device_shutdown). With `announce` false the device goes at once
    // and unheard: a test's end.
    void detach(const std::shared_ptr<fw1394::SimCamera>& cam, bool announce = true);
    // The cable out for longer than the kernel keeps the device: detach(),
    // and the model's clock moved past the delay.
    // The delay counts from the kernel's handling of the reset that lost
    // the node, which waits for the host to read what the reset refused:
    // the clock moves on once that is done, so the device is shut down
    // when this returns, however late the host's threads ran.
    void unplug(const std::shared_ptr<fw1394::SimCamera>& cam) {
        detach(cam);
        {
            std::unique_lock<std::mutex> g(m_);
            cv_.wait_for(g, std::chrono::seconds(10), [&] { return !resetPending_; });
        }
        passTime(kShutdownDelayMs);
        cam->stopStream();
    }
    // The model's clock stands still from holdClock(true) until
    // holdClock(false), however long the machine takes meanwhile; passTime
    // moves it on by `ms` at once, held or not. What falls due meanwhile
    // happens at the model's next call.
    void holdClock(bool on) {
        std::lock_guard<std::mutex> g(m_);
        const int64_t base = SteadyMs();
        if (on && !clockHeld_) heldAt_ = base;
        if (!on && clockHeld_) skipped_ += heldAt_ - base;
        clockHeld_ = on;
    }
    void passTime(int64_t ms) {
        {
            std::lock_guard<std::mutex> g(m_);
            skipped_ += ms;
            catchUp();
        }
        cv_.notify_all();
    }
    // A bus reset, in the kernel's order: the controller's generation moves
    // on and what is still on its way out is refused with RCODE_GENERATION
    // (ohci.c's bus_reset_work flushes the request contexts); only once the
    // host has read those answers do the devices take the new generation
    // and every descriptor hear of it (fw_core_handle_bus_reset). Meanwhile
    // GET_INFO still tells the old one. With `tell` false the devices wait
    // until a request of the stale generation was refused and its answer
    // read (the event still on its way while the host sends).
    void busReset(bool tell = true) {
        std::lock_guard<std::mutex> g(m_);
        beginReset(!tell);
    }
    // A reset begins as the next request reaches the wire: that request is
    // the one it refuses.
    void resetAtNextRequest() { locked([&] { ++resetsAtRequest_; }); }
    uint32_t generation() const { return locked([&] { return cardGeneration_; }); }
    // Waits until no reset is under way and the host has handled every
    // reset event (bounded by `ms` of real time): what it sends next
    // carries the new generation.
    bool resetsDone(int ms = 10000) {
        std::unique_lock<std::mutex> g(m_);
        return cv_.wait_for(g, std::chrono::milliseconds(ms), [&] {
            if (resetPending_) return false;
            for (const auto& kv : fds_) {
                // Read, and handled once the host is back in poll.
                if (kv.second.handling) return false;
                for (const auto& e : kv.second.events) {
                    uint32_t type = 0;
                    std::memcpy(&type, e.data() + 8, 4);
                    if (type == FW_CDEV_EVENT_BUS_RESET) return false;
                }
            }
            return true;
        });
    }

    // --- faults ---------------------------------------------------------------

    // The next `count` calls of ioctl `request` fail with `error` (EINTR,
    // EAGAIN, ...) before they do anything; so do reads and polls (EINTR).
    void failIoctl(unsigned long request, int count, int error) {
        locked([&] { ioctlFaults_[request] = {count, error}; });
    }
    void failReads(int count, int error) { locked([&] { readFaults_ = {count, error}; }); }
    void failPolls(int count) { locked([&] { pollFaults_ = count; }); }
    void failMmap(bool fail) { locked([&] { failMmap_ = fail; }); }
    // The next requests that reach the wire are answered with these rcodes
    // in turn, without the camera seeing them.
    void answerWith(std::vector<uint32_t> rcodes) { locked([&] { answers_.assign(rcodes.begin(), rcodes.end()); }); }
    // The next requests that reach the wire reach the camera, which acts on
    // them, and are answered with these rcodes in turn: RCODE_NO_ACK (the
    // ack lost), RCODE_CANCELLED (the split time-out), RCODE_GENERATION (the
    // ack lost in the flush of a reset that begins then).
    void loseAcks(std::vector<uint32_t> rcodes) { locked([&] { lostAcks_.assign(rcodes.begin(), rcodes.end()); }); }
    // The next event of `type` is read cut off after `bytes`.
    void cutNextEvent(uint32_t type, size_t bytes) { locked([&] { cuts_[type] = bytes; }); }
    // What can befall an isochronous packet on the wire: lost; short, with
    // `bytes` of its payload only; its event cut off after `bytes`; a bus
    // reset just before it; the camera held at it until release() or the
    // node's removal.
    enum class Wire { kLose, kShort, kCutEvent, kBusReset, kHold };
    static constexpr uint32_t kFrameStatus = 0xFFFFFFFF;
    // `fault` befalls packet `packet` (from 0) of frame `frame` (counted
    // from 0 over the model's life: framesStarted() is the next one). At
    // kFrameStatus a cut befalls the request event of the camera's first
    // write to the host after the frame's last packet: its status.
    void atPacket(uint64_t frame, uint32_t packet, Wire fault, uint32_t bytes = 0) {
        locked([&] { wireFaults_[{frame, packet}] = {fault, bytes}; });
    }
    void resetInFrame(uint64_t frame, uint32_t packet) { atPacket(frame, packet, Wire::kBusReset); }
    // Every fault atPacket() set has befallen its packet.
    bool wireFaultsDone() const { return locked([&] { return wireFaults_.empty(); }); }
    // The next read of an event of `type` takes it off its queue and stops
    // there until release().
    void holdRead(uint32_t type) {
        locked([&] {
            readHold_ = Hold::kArmed;
            readHoldType_ = type;
        });
    }
    // The next ioctl `request` stops on its way in, before its descriptor
    // is looked at, until release().
    void holdNextIoctl(unsigned long request) {
        locked([&] {
            holdIoctl_ = request;
            ioctlHold_ = Hold::kArmed;
        });
    }
    // Calls that landed on another open of their number than the one their
    // caller took it from.
    size_t misdirectedIoctls() const { return locked([&] { return misdirected_; }); }
    // Waits until a read, an ioctl or the camera stops at its hold.
    bool held(int ms = 10000) {
        std::unique_lock<std::mutex> g(m_);
        return cv_.wait_for(g, std::chrono::milliseconds(ms),
                            [&] { return readHold_ == Hold::kHeld || wireHold_ == Hold::kHeld || ioctlHold_ == Hold::kHeld; });
    }
    void release() {
        locked([&] { readHold_ = wireHold_ = ioctlHold_ = Hold::kNone; });
        cv_.notify_all();
    }
    uint64_t framesStarted() const { return locked([&] { return frames_; }); }
    void deny(const std::string& node) { locked([&] { denied_.insert(node); }); }
    void allow(const std::string& node) { locked([&] { denied_.erase(node); }); }
    // With `on` false the kernel publishes no is_local (older kernels).
    void publishIsLocal(bool on) { locked([&] { publishLocal_ = on; }); }
    // With `on` false the camera is no longer held off while the ring has
    // no room, as no real bus holds it: what finds no room is lost.
    void holdOffCamera(bool on) { locked([&] { heldOff_ = on; }); }
    void removeController() { locked([&] { devices_.clear(); }); }

    // --- what a test checks ---------------------------------------------------

    // Request events the host has not answered (or answered in a form the
    // kernel refused).
    size_t unanswered() const {
        return locked([&] {
            return size_t(std::count_if(inbound_.begin(), inbound_.end(), [](const auto& kv) { return !kv.second.answered; }));
        });
    }
    size_t requestsToHost() const { return locked([&] { return inboundCount_; }); }
    size_t openDescriptors() const { return locked([&] { return fds_.size(); }); }
    size_t mappings() const { return locked([&] { return maps_.size(); }); }
    size_t addressHandlers() const { return locked([&] { return handlers_.size(); }); }
    // Isochronous allocations the host holds (one it released counts no
    // more, whether or not the kernel's work has given it back yet).
    size_t isoResources() const {
        return locked([&] {
            return size_t(std::count_if(resources_.begin(), resources_.end(),
                                        [](const auto& kv) { return !kv.second.released; }));
        });
    }
    // ALLOCATE_ISO_RESOURCE calls so far.
    size_t isoAllocationsAsked() const { return locked([&] { return allocationsAsked_; }); }
    // The allocations' reallocation after the next bus reset fails (another
    // node took the channel meanwhile).
    void loseAllocationsAtNextReset() { locked([&] { loseAtReset_ = true; }); }
    uint64_t packetsCarried() const { return locked([&] { return packets_; }); }
    // Isochronous events sent, QUEUE_ISO calls, and how often the host
    // came back from poll() with something to read or for nothing.
    uint64_t isoEvents() const { return locked([&] { return isoEvents_; }); }
    uint64_t queueIsoCalls() const { return locked([&] { return queueIsoCalls_; }); }
    uint64_t pollWakeups() const { return locked([&] { return pollWakeups_; }); }
    // The ABI version the kernel speaks (FW_CDEV_KERNEL_VERSION: 5 is Linux
    // 3.4 to 6.4, 6 from 6.5). It answers GET_INFO with it and sends each
    // client the events of the version the client asked for, as far as it
    // knows them.
    void setKernelAbi(uint32_t version) { locked([&] { kernelAbi_ = version; }); }
    uint64_t packetsLostForWantOfQueue() const { return locked([&] { return overruns_; }); }
    // A receive context holds at most `packets` queued packets at once
    // (without one: no bound), as ohci.c's context runs out of descriptor memory (or
    // reaches its 16 MiB of descriptors) and frees it as packets complete.
    void limitIsoQueue(size_t packets = SIZE_MAX) { locked([&] { isoQueueLimit_ = packets; }); }
    // Requests refused for a generation gone by.
    size_t staleRefused() const { return locked([&] { return staleRefused_; }); }

    // --- KernelCalls ----------------------------------------------------------

    int open(const char* path, int) override {
        std::lock_guard<std::mutex> g(m_);
        catchUp();
        // A device kept after its node left opens as before (core-cdev.c
        // refuses only one shut down).
        const Device* d = device(path);
        if (!d) return fail(ENOENT);
        if (denied_.count(path)) return fail(EACCES);
        // The lowest number free, as the kernel hands them out: a closed
        // descriptor's number is the next open's.
        int fd = kFirstFd;
        while (fds_.count(fd) || fd == kWatchFd) ++fd;
        fds_[fd].serial = ++opens_;
        fds_[fd].id = fd;
        fds_[fd].node = path;
        return fd;
    }

    int close(int fd) override {
        std::lock_guard<std::mutex> g(m_);
        auto it = fds_.find(fd);
        if (it == fds_.end()) return fail(EBADF);
        handlers_.erase(std::remove_if(handlers_.begin(), handlers_.end(),
                                       [&](const Handler& h) { return h.fd == fd; }),
                        handlers_.end());
        // The kernel gives a closed client's allocations back in its work,
        // telling nobody; allocations still to be made are dropped.
        for (auto& r : resources_)
            if (r.second.fd == fd && !r.second.released) {
                r.second.released = true;
                works_.push_back(IsoWork{false, -1, r.first, 0, 0, 0, now()});
            }
        works_.erase(std::remove_if(works_.begin(), works_.end(), [&](const IsoWork& w) { return w.alloc && w.fd == fd; }),
                     works_.end());
        // A reset waits for the host to read what it refused, not for a
        // client that is gone.
        for (const auto& e : it->second.events)
            if (StaleRefusal(e) && unreadRefusals_ > 0) --unreadRefusals_;
        fds_.erase(it);
        finishReset();
        cv_.notify_all();
        return 0;
    }

    int ioctl(int fd, unsigned long request, void* arg) override {
        std::unique_lock<std::mutex> g(m_);
        if (ioctlHold_ == Hold::kArmed && request == holdIoctl_) {
            // The caller stops between taking the number and the call; the
            // call lands on whatever the number is then.
            const uint64_t serial = fds_.count(fd) ? fds_[fd].serial : 0;
            ioctlHold_ = Hold::kHeld;
            cv_.notify_all();
            cv_.wait(g, [&] { return ioctlHold_ != Hold::kHeld; });
            if (serial && (!fds_.count(fd) || fds_[fd].serial != serial)) ++misdirected_;
        }
        catchUp();
        auto f = ioctlFaults_.find(request);
        if (f != ioctlFaults_.end() && f->second.first > 0) {
            --f->second.first;
            return fail(f->second.second);
        }
        auto it = fds_.find(fd);
        if (it == fds_.end()) return fail(EBADF);
        if (it->second.gone) return fail(ENODEV);
        const int r = perform(fd, it->second, request, arg);
        // Whatever it changed, a wait on the model looks again.
        cv_.notify_all();
        return r;
    }

    void* mmap(size_t length, int, int, int fd, off_t) override {
        std::lock_guard<std::mutex> g(m_);
        auto it = fds_.find(fd);
        if (failMmap_ || it == fds_.end() || !it->second.iso.created || it->second.iso.ring) {
            errno = ENOMEM;
            return MAP_FAILED;
        }
        auto* p = new uint8_t[length]();
        maps_[p] = {p, length};
        it->second.iso.ring = p;
        it->second.iso.ringBytes = length;
        return p;
    }

    int munmap(void* address, size_t) override {
        std::lock_guard<std::mutex> g(m_);
        auto it = maps_.find(static_cast<uint8_t*>(address));
        if (it == maps_.end()) return fail(EINVAL);
        for (auto& kv : fds_)
            if (kv.second.iso.ring == it->first) {
                kv.second.iso.ring = nullptr;
                kv.second.iso.queued.clear();
                kv.second.iso.running = false;
            }
        delete[] it->second.first;
        maps_.erase(it);
        return 0;
    }

    int poll(struct pollfd* fds, nfds_t count, int timeoutMs) override {
        std::unique_lock<std::mutex> g(m_);
        if (pollFaults_ > 0) {
            --pollFaults_;
            return fail(EINTR);
        }
        int ready = 0;
        for (nfds_t i = 0; i < count; ++i) {
            auto it = fds_.find(fds[i].fd);
            if (it != fds_.end()) it->second.handling = false;
        }
        auto scan = [&] {
            // The host is back in poll: what it read is handled.
            finishReset();
            catchUp();
            ready = 0;
            for (nfds_t i = 0; i < count; ++i) {
                fds[i].revents = 0;
                if (fds[i].fd == kWatchFd) {
                    if (!changes_.empty()) fds[i].revents = POLLIN;
                } else {
                    auto it = fds_.find(fds[i].fd);
                    if (it == fds_.end()) fds[i].revents = fds[i].fd < 0 ? 0 : POLLNVAL;
                    else if (!it->second.events.empty()) fds[i].revents = POLLIN;
                    else if (it->second.gone) fds[i].revents = POLLIN | POLLHUP | POLLERR;
                }
                ready += fds[i].revents ? 1 : 0;
            }
            return ready > 0;
        };
        // The kernel's works and shutdowns run meanwhile. They fall due on
        // the model's clock, which a test may hold or move: while any waits,
        // the poll looks again every few milliseconds of real time.
        using Steady = std::chrono::steady_clock;
        const Steady::time_point deadline = Steady::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
        for (;;) {
            if (scan()) break;
            const Steady::time_point now = Steady::now();
            if (now >= deadline) break;
            const bool timed = !works_.empty() || std::any_of(devices_.begin(), devices_.end(), [](const Device& d) {
                return d.state == NodeState::kGone;
            });
            cv_.wait_until(g, timed ? std::min(deadline, now + std::chrono::milliseconds(5)) : deadline);
        }
        ++pollWakeups_;
        return ready;
    }

    ssize_t read(int fd, void* buffer, size_t count) override {
        std::unique_lock<std::mutex> g(m_);
        if (readFaults_.first > 0) {
            --readFaults_.first;
            return fail(readFaults_.second);
        }
        catchUp();
        auto it = fds_.find(fd);
        if (it == fds_.end()) return fail(EBADF);
        Fd& d = it->second;
        if (d.events.empty()) return d.gone ? fail(ENODEV) : fail(EAGAIN);
        std::vector<uint8_t> e = std::move(d.events.front());
        d.events.pop_front();
        d.handling = true;
        uint32_t type = 0;
        std::memcpy(&type, e.data() + 8, 4);
        if (StaleRefusal(e) && unreadRefusals_ > 0) --unreadRefusals_;
        auto cut = cuts_.find(type);
        if (cut != cuts_.end()) {
            e.resize(std::min(e.size(), cut->second));
            cuts_.erase(cut);
        }
        if (readHold_ == Hold::kArmed && type == readHoldType_) {
            // Taken off the queue, not yet handed over: the reader holds
            // an event while the test changes what it will be read into.
            readHold_ = Hold::kHeld;
            cv_.notify_all();
            cv_.wait(g, [&] { return readHold_ != Hold::kHeld; });
        }
        const size_t n = std::min(count, e.size());
        std::memcpy(buffer, e.data(), n);
        cv_.notify_all();
        return ssize_t(n);
    }

    std::vector<std::string> deviceNodes() override {
        std::lock_guard<std::mutex> g(m_);
        catchUp();
        std::vector<std::string> v;
        for (const auto& d : devices_) v.push_back(d.node);
        return v;
    }
    // A monitor hears of the changes after it was made, as udev's does.
    int watchDevices() override {
        std::lock_guard<std::mutex> g(m_);
        changes_.clear();
        return kWatchFd;
    }
    bool nextDeviceChange(int watch, DeviceChange* change) override {
        std::lock_guard<std::mutex> g(m_);
        catchUp();
        if (watch != kWatchFd || changes_.empty()) return false;
        *change = changes_.front();
        changes_.pop_front();
        return true;
    }
    void unwatchDevices(int) override {}
    // As core-device.c publishes them: guid and is_local for every node,
    // vendor where the ROM's root directory names one.
    NodeAttributes nodeAttributes(const std::string& node) override;

    // --- NodeSide: the cameras' side ------------------------------------------

    Status nodeWrite(uint64_t address, const uint8_t* data, uint32_t length) override {
        return toHost(address, data, nullptr, length);
    }
    Status nodeRead(uint64_t address, uint8_t* data, uint32_t length) override {
        return toHost(address, nullptr, data, length);
    }
    Status nodeWriteHandled(uint64_t address, const uint8_t* data, uint32_t length,
                            const std::atomic<bool>*) override {
        return toHost(address, data, nullptr, length);
    }
    // A packet here always waits (briefly) for a queued buffer, as the
    // fault tests expect; a paced node's `hold` is not modelled.
    Status isoSend(uint32_t channel, const uint8_t* data, uint32_t length, bool frameEnd, bool gap, const std::atomic<bool>* cancel, bool /*hold*/) override;
    Status isoSendPackets(uint32_t channel, const uint8_t* data, uint32_t packetSize, uint32_t count, bool frameEnd, uint32_t gapPacket, const std::atomic<bool>* cancel, bool /*hold*/) override;
    bool isoDrained(uint32_t channel, uint32_t timeoutMs, const std::atomic<bool>* cancel) override;
    void wakeNodes() override { cv_.notify_all(); }

private:
    static constexpr int kWatchFd = 999;

    // A device's life in core-device.c (FW_DEVICE_RUNNING, FW_DEVICE_GONE);
    // one shut down is no longer among devices_.
    enum class NodeState { kRunning, kGone };
    struct Device {
        std::string node;
        std::shared_ptr<fw1394::SimCamera> cam;   // null: the host's node
        uint64_t uniqueId;
        uint32_t nodeId;
        uint32_t romVendor;
        bool hasVendor = true;
        uint32_t card = 0;
        uint32_t romRevision = 0;   // what the ROM's CRC stands for
        NodeState state = NodeState::kRunning;
        // The generation the device was last updated in (what GET_INFO and
        // its clients' reset events tell): a gone device keeps its own.
        uint32_t generation = 1;
        int64_t shutdownAt = 0;   // kGone: when fw_device_shutdown runs next
        // kGone: the node left in a reset not handled yet; its shutdown is
        // put in hand with that reset (fw_node_event's FW_NODE_DESTROYED
        // comes from fw_core_handle_bus_reset, after it took the reset's
        // time), so the first look at it never finds the reset too recent.
        bool lostInReset = false;
        bool announce = true;     // kGone: whether udev hears of the removal
    };
    // One packet's place in the ring as QUEUE_ISO gave it.
    struct Slot {
        uint64_t offset;
        uint32_t length;
        bool interrupt;   // the last packet of an entry with FW_CDEV_ISO_INTERRUPT
        bool sync;        // the first of an entry with FW_CDEV_ISO_SYNC
    };
    struct Iso {
        bool created = false;
        bool running = false;
        uint32_t channel = 0;
        uint32_t headerSize = 8;
        uint32_t sync = 0;   // the sy a SYNC entry waits for (START_ISO)
        uint64_t closure = 0;
        uint8_t* ring = nullptr;
        size_t ringBytes = 0;
        std::deque<Slot> queued;
        // Headers of the packets completed since the last event, as
        // ohci.c's copy_iso_headers keeps them, and the last one's stamp.
        std::vector<uint8_t> headers;
        uint32_t lastStamp = 0;
    };
    struct Fd {
        int id = -1;
        uint64_t serial = 0;   // which open of the number this is
        std::string node;
        bool gone = false;
        bool handling = false;   // an event was read, and the host is not back in poll yet
        uint32_t version = 0;    // what the client asked for at GET_INFO (client->version)
        uint64_t resetClosure = 0;
        std::deque<std::vector<uint8_t>> events;
        Iso iso;
    };
    struct Handler {
        int fd;
        uint64_t start, end, closure;
        uint32_t handle;
    };
    struct Resource {
        int fd;
        int channel;
        uint32_t bandwidth;
        bool released;   // DEALLOCATE called or the descriptor closed; the work still to run
    };
    // The model's clock, in milliseconds.
    static int64_t SteadyMs() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    int64_t now() const { return (clockHeld_ ? heldAt_ : SteadyMs()) + skipped_; }
    // A response event that refuses its request for a generation gone by.
    static bool StaleRefusal(const std::vector<uint8_t>& e) {
        uint32_t type = 0, rcode = 0;
        if (e.size() < offsetof(fw_cdev_event_response, rcode) + 4) return false;
        std::memcpy(&type, e.data() + 8, 4);
        std::memcpy(&rcode, e.data() + offsetof(fw_cdev_event_response, rcode), 4);
        return (type == FW_CDEV_EVENT_RESPONSE || type == FW_CDEV_EVENT_RESPONSE2) && rcode == RCODE_GENERATION;
    }
    // What fell due on the model's clock by now: shutdowns and works.
    void catchUp() {
        shutDownDue();
        runWorks();
    }
    // core-device.c's fw_device_shutdown for every gone device whose work is
    // due: it is put off by another SHUTDOWN_DELAY while a bus reset came
    // within the last one.
    void shutDownDue();
    void shutDown(const std::string& node, bool announce);
    // core-cdev.c's iso_resource_work, queued on the kernel's unordered
    // work queue: an allocation, or the release of `handle` (told to `fd`
    // when it is open).
    struct IsoWork {
        bool alloc;
        int fd;
        uint32_t handle;
        uint64_t channels;
        uint32_t bandwidth;
        uint64_t closure;
        int64_t due;   // on the model's clock
    };
    struct Transaction {
        int fd = -1;
        fw_cdev_send_request request{};
        bool write = false;
        bool stale = false;
        std::shared_ptr<fw1394::SimCamera> cam;
        std::vector<uint8_t> data;
    };
    struct Inbound {
        int fd = -1;
        bool answered = false;
        // Released by a response the kernel refused: nothing goes back, and
        // the node's transaction runs into its time-out.
        bool dropped = false;
        uint32_t responseLength = 0;   // what fw_get_response_length() gives
        uint32_t rcode = 0;
        std::vector<uint8_t> data;
    };

    template <class T = int>
    static T fail(int e) {
        errno = e;
        return T(-1);
    }
    const Device* device(const std::string& node) const {
        for (const auto& d : devices_)
            if (d.node == node) return &d;
        return nullptr;
    }
    void push(Fd& d, const void* e, size_t n, const void* tail = nullptr, size_t tailBytes = 0) {
        std::vector<uint8_t> v(n + tailBytes);
        std::memcpy(v.data(), e, n);
        if (tailBytes) std::memcpy(v.data() + n, tail, tailBytes);
        d.events.push_back(std::move(v));
        cv_.notify_all();
    }
    fw_cdev_event_bus_reset resetOf(const Fd& d) const;
    void beginReset(bool untilRefused);
    // The devices take the controller's generation and their clients hear
    // of it, once the reset work is through: nothing of an older generation
    // is still on the wire and the host has read every refusal.
    void finishReset();
    // A reset that befalls the bus at once, whole (a node that comes or
    // goes, a reset in a stream): nothing waits on its refusals.
    void resetLocked() { beginReset(false); }

    int getInfo(Fd& d, fw_cdev_get_info* gi);
    // The version whose events a client gets: what it asked for, as far as
    // the kernel knows that version's events.
    uint32_t eventVersion(const Fd& d) const { return std::min(d.version, kernelAbi_); }

    static uint32_t Rcode(Status s) {
        switch (s) {
        case st::kSuccess: return RCODE_COMPLETE;
        case st::kAddressError: return RCODE_ADDRESS_ERROR;
        case st::kRequestTimeout: return RCODE_CANCELLED;
        default: return RCODE_TYPE_ERROR;
        }
    }

    int perform(int fd, Fd& d, unsigned long request, void* arg) {
        switch (request) {
        case FW_CDEV_IOC_GET_INFO: return getInfo(d, static_cast<fw_cdev_get_info*>(arg));
        case FW_CDEV_IOC_SEND_REQUEST: return sendRequest(fd, *static_cast<fw_cdev_send_request*>(arg));
        case FW_CDEV_IOC_ALLOCATE: return allocate(fd, static_cast<fw_cdev_allocate*>(arg));
        case FW_CDEV_IOC_DEALLOCATE: {
            const uint32_t h = static_cast<fw_cdev_deallocate*>(arg)->handle;
            auto hit = std::find_if(handlers_.begin(), handlers_.end(),
                                    [&](const Handler& x) { return x.fd == fd && x.handle == h; });
            if (hit == handlers_.end()) return fail(EINVAL);
            handlers_.erase(hit);
            return 0;
        }
        case FW_CDEV_IOC_SEND_RESPONSE: {
            const auto& r = *static_cast<fw_cdev_send_response*>(arg);
            auto in = inbound_.find(r.handle);
            if (in == inbound_.end() || in->second.answered || in->second.dropped) return fail(EINVAL);
            // core-cdev.c's ioctl_send_response: the length must be the
            // request's response length whatever the rcode, else the
            // request is released unanswered.
            if (r.length != in->second.responseLength) {
                in->second.dropped = true;
                return fail(EINVAL);
            }
            in->second.answered = true;
            in->second.rcode = r.rcode;
            const auto* p = reinterpret_cast<const uint8_t*>(uintptr_t(r.data));
            if (p && r.length) in->second.data.assign(p, p + r.length);
            return 0;
        }
        case FW_CDEV_IOC_INITIATE_BUS_RESET: resetLocked(); return 0;
        case FW_CDEV_IOC_GET_SPEED: return SCODE_400;
        case FW_CDEV_IOC_ALLOCATE_ISO_RESOURCE: return allocateIso(fd, d, static_cast<fw_cdev_allocate_iso_resource*>(arg));
        case FW_CDEV_IOC_DEALLOCATE_ISO_RESOURCE: {
            auto r = resources_.find(static_cast<fw_cdev_deallocate*>(arg)->handle);
            if (r == resources_.end() || r->second.fd != fd || r->second.released) return fail(EINVAL);
            r->second.released = true;
            works_.push_back(IsoWork{false, fd, r->first, 0, 0, 0, now()});
            return 0;
        }
        case FW_CDEV_IOC_CREATE_ISO_CONTEXT: {
            auto* c = static_cast<fw_cdev_create_iso_context*>(arg);
            if (d.iso.created) return fail(EBUSY);
            // core-cdev.c: a receive context strips at least the packet's
            // header quadlet, in whole quadlets.
            if (c->type != FW_CDEV_ISO_CONTEXT_RECEIVE || c->header_size < 4 || (c->header_size & 3) ||
                c->channel > 63 || c->speed > SCODE_3200)
                return fail(EINVAL);
            d.iso = Iso{};
            d.iso.created = true;
            d.iso.channel = c->channel;
            d.iso.headerSize = c->header_size;
            d.iso.closure = c->closure;
            c->handle = 0;
            return 0;
        }
        case FW_CDEV_IOC_QUEUE_ISO: return queueIso(d, static_cast<fw_cdev_queue_iso*>(arg));
        case FW_CDEV_IOC_START_ISO:
        case FW_CDEV_IOC_STOP_ISO:
            if (!d.iso.created) return fail(EINVAL);
            d.iso.running = request == FW_CDEV_IOC_START_ISO;
            if (d.iso.running) d.iso.sync = static_cast<fw_cdev_start_iso*>(arg)->sync;
            return 0;
        case FW_CDEV_IOC_FLUSH_ISO:
            if (!d.iso.created || kernelAbi_ < 5) return fail(EINVAL);
            // ohci_flush_iso_completions: an event only when packets completed.
            if (!d.iso.headers.empty()) isoEvent(d);
            return 0;
        default: return fail(EINVAL);
        }
    }

    // The allocation is the kernel's work, done later: its outcome an event.
    int allocateIso(int fd, Fd&, fw_cdev_allocate_iso_resource* a);

    // The works that are due, as the kernel's unordered queue may run them:
    // allocations before releases asked for earlier, so a channel released
    // just before it is asked for again is still taken. Each tells its
    // descriptor by an event; the channel and bandwidth come from what the
    // bus has left (core-iso.c: 4915 units).
    void runWorks();
    uint32_t bandwidthInUse() const;
    // At a reset the kernel claims every allocation again; one it cannot
    // is gone, and its client hears so.
    void reallocate();

    // core-cdev.c's ioctl_queue_iso for a receive context: an entry's
    // header length is a whole number of the context's header size, one
    // packet per header, the payload room divided among them; the entries
    // taken move the caller's fields on, and the count of them returns.
    int queueIso(Fd& d, fw_cdev_queue_iso* q);

    // The headers kept so far go to the context's client as one event
    // (core-cdev.c's iso_callback), and start again.
    void isoEvent(Fd& d);

    // The kernel sends the transaction and returns; the camera sees it on the
    // model's wire thread, without the model's lock (it may answer into host
    // ranges at once), and its response event follows.
    int sendRequest(int fd, const fw_cdev_send_request& s);

    void wireRun();

    int allocate(int fd, fw_cdev_allocate* a);

    // A camera's write into or read from host address space: a request
    // event on the descriptor whose range holds it, answered by the host.
    Status toHost(uint64_t address, const uint8_t* in, uint8_t* out, uint32_t length);

    // The context receiving `channel`: a running one before one that was
    // stopped and not yet closed.
    Fd* receiver(uint32_t channel);

    // One packet on the wire. A running context with no queued packet left
    // holds the camera off a while (the model's stand-in for a bus that
    // keeps pace); then the packet is lost.
    Status packet(std::unique_lock<std::mutex>& g, uint32_t channel, const uint8_t* data, uint32_t length, const std::atomic<bool>* cancel);

    mutable std::mutex m_;   // guards every field below
    // The one condition every wait of the model is on (polls, the wire,
    // the camera held off or held, a node waiting for the host's answer),
    // notified whenever the model changes.
    std::condition_variable cv_;
    std::vector<Device> devices_;
    std::map<const fw1394::SimCamera*, uint32_t> romRevision_;
    // The first six quadlets of a device's configuration ROM: the bus
    // information block (its CRC, "1394", the bus options, the unique id)
    // and the root directory's header (its length and CRC, which covers the
    // vendor key).
    static std::vector<uint32_t> RomHead(const Device& d) {
        return {0x04040000u | ((0x5A3Cu + d.romRevision * 0x1021u) & 0xFFFF), 0x31333934, 0xF000A002,
                uint32_t(d.uniqueId >> 32), uint32_t(d.uniqueId), 0x00040000u | (d.hasVendor ? d.romVendor & 0xFFFF : 0)};
    }
    std::map<int, Fd> fds_;
    static constexpr int kFirstFd = 100;
    uint64_t opens_ = 0;

    uint32_t nextHandle_ = 1;
    // The controller's generation, which requests are checked against, and
    // the devices', which GET_INFO and the reset events tell; they differ
    // while a reset is under way.
    uint32_t cardGeneration_ = 1;
    uint32_t deviceGeneration_ = 1;
    bool resetPending_ = false;
    bool resetUntilRefused_ = false;
    size_t refusedInReset_ = 0;
    size_t unreadRefusals_ = 0;
    int resetsAtRequest_ = 0;
    std::vector<Handler> handlers_;
    std::map<uint32_t, Resource> resources_;
    static constexpr uint32_t kBandwidthUnits = 4915;
    std::deque<IsoWork> works_;
    int64_t lastReset_ = 0;   // card->reset_jiffies, on the model's clock
    bool clockHeld_ = false;
    int64_t heldAt_ = 0;      // the steady clock's reading when the model's was held
    int64_t skipped_ = 0;     // what passTime and holding added to the steady clock's reading
    bool loseAtReset_ = false;
    size_t allocationsAsked_ = 0;
    std::map<uint32_t, Inbound> inbound_;
    size_t inboundCount_ = 0;
    std::deque<fw1394::KernelCalls::DeviceChange> changes_;
    std::map<uint8_t*, std::pair<uint8_t*, size_t>> maps_;
    std::map<unsigned long, std::pair<int, int>> ioctlFaults_;
    std::pair<int, int> readFaults_{0, 0};
    int pollFaults_ = 0;
    bool failMmap_ = false;
    std::map<uint32_t, size_t> cuts_;
    std::deque<uint32_t> answers_;
    std::deque<uint32_t> lostAcks_;
    struct WireFault {
        Wire what = Wire(-1);   // none
        uint32_t bytes = 0;
    };
    std::map<std::pair<uint64_t, uint32_t>, WireFault> wireFaults_;
    std::set<std::string> denied_;
    uint64_t packets_ = 0;
    uint64_t overruns_ = 0;
    size_t isoQueueLimit_ = SIZE_MAX;
    uint32_t cycle_ = 0;
    bool frameStart_ = true;
    uint64_t frames_ = 0;
    uint32_t inFrame_ = 0;
    std::deque<Transaction> wireQueue_;
    size_t staleRefused_ = 0;
    uint32_t kernelAbi_ = 6;
    bool heldOff_ = true;
    bool publishLocal_ = true;
    size_t isoCut_ = 0;   // the next iso event is read cut to this (0: whole)
    uint64_t isoEvents_ = 0;
    uint64_t queueIsoCalls_ = 0;
    uint64_t pollWakeups_ = 0;
    enum class Hold { kNone, kArmed, kHeld };
    Hold readHold_ = Hold::kNone;
    Hold wireHold_ = Hold::kNone;
    Hold ioctlHold_ = Hold::kNone;
    unsigned long holdIoctl_ = 0;
    size_t misdirected_ = 0;
    uint32_t readHoldType_ = 0;
    bool stop_ = false;
    std::thread wire_;
};

} // namespace kerneltest

// The parts by the kernel code they stand for.
#include "fw1394/KernelModelDevices.h"
#include "fw1394/KernelModelTransactions.h"
#include "fw1394/KernelModelIso.h"
