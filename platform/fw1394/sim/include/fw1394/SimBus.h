#pragma once
// The simulated 1394 bus, a backend behind the driver interface: one host
// node and the camera nodes attached to it. The driver's requests (Vhpd.h)
// end here; the cameras answer through nodeWrite/nodeRead into the host
// address ranges.
//
// One process-wide bus, installed as the driver's backend when it is first
// used. Tests attach cameras, aim faults at them and call clear() when done.
// All members may be called from any thread.
#include "fw1394/Backend.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fw1394 {

class SimCamera;
struct HandleState;

// What a camera's answers and stream reach: the host side of the bus as a
// node sees it (the members of the same names below). The bus is one; a
// test that puts the cameras behind another host, a model of a kernel
// driver, routes them there instead (SimBus::routeNodes).
class NodeSide {
public:
    virtual ~NodeSide() = default;
    virtual Status nodeWrite(uint64_t address, const uint8_t* data, uint32_t length) = 0;
    virtual Status nodeRead(uint64_t address, uint8_t* data, uint32_t length) = 0;
    virtual Status nodeWriteHandled(uint64_t address, const uint8_t* data, uint32_t length,
                                    const std::atomic<bool>* cancel) = 0;
    // `hold` false: the node does not wait for a buffer (a paced camera).
    virtual Status isoSend(uint32_t channel, const uint8_t* data, uint32_t length, bool frameEnd, bool gap,
                           const std::atomic<bool>* cancel, bool hold) = 0;
    virtual Status isoSendPackets(uint32_t channel, const uint8_t* data, uint32_t packetSize, uint32_t count,
                                  bool frameEnd, uint32_t gapPacket, const std::atomic<bool>* cancel, bool hold) = 0;
    virtual bool isoDrained(uint32_t channel, uint32_t timeoutMs, const std::atomic<bool>* cancel) = 0;
    virtual void wakeNodes() = 0;
};

class SimBus : public Backend, public std::enable_shared_from_this<SimBus> {
public:
    static SimBus& Instance();
    ~SimBus() override;

    static constexpr uint64_t kDefaultHostId = 0x0011223344556677ULL;
    static constexpr uint16_t kHostNodeId = 0xFFC0;

    // A camera arrives: it gets the next node number and an isochronous
    // channel that no other camera on the bus holds (its own when that is
    // free, else the lowest free one from 1 on), and is announced to the
    // device-change registrations of its class before this returns.
    static constexpr uint32_t kIsoChannels = 64;
    void attach(const std::shared_ptr<SimCamera>& camera);
    // A camera leaves: its handles' pending requests fail with kNoHandle and
    // every later request on them does too; then it is announced.
    void detach(const std::shared_ptr<SimCamera>& camera);
    // The bus's node numbering changed: announced with `camera`'s path as a
    // "device nodes changed" event to the registrations of its class.
    void nodesChanged(const std::shared_ptr<SimCamera>& camera);
    // Detaches every camera and restores the defaults (host id, timing, the
    // cameras' route) and the records below.
    void clear();
    // From here on the node side below forwards to `side` (null: the bus
    // itself again).
    void routeNodes(std::shared_ptr<NodeSide> side);
    std::vector<std::shared_ptr<SimCamera>> cameras() const;

    uint64_t hostUniqueId() const;
    void setHostUniqueId(uint64_t id);
    // How long a request to a silent node takes to fail. Default 0. The
    // pause goes through pfbase::Delay, so a test can take it off the clock.
    void setSplitTimeoutMs(uint32_t ms);
    uint32_t splitTimeoutMs() const;

    // A reset of the bus: counted, and the isochronous buffer being filled on
    // each receiving handle gets a discontinuity. A paced camera (a node in
    // its own time, SimCamera::setPaced) also gets a new node number, loses
    // the isochronous allocation of its handles (their reception stops) and
    // is announced as "device nodes changed"; its stream goes on into a
    // channel nobody receives until the host allocates it again.
    void busReset();
    int busResetCount() const;
    void setBusResetFails(bool fails);

    // Node side: a camera writes into or reads from host address space.
    Status nodeWrite(uint64_t address, const uint8_t* data, uint32_t length);
    Status nodeRead(uint64_t address, uint8_t* data, uint32_t length);
    // nodeWrite into a buffered range that then waits (up to two seconds)
    // until the host has handled the packet and put its buffer back: the
    // pace of a camera that reports at its frame rate. The very buffer the
    // packet went into must come back: a host still queueing its first
    // buffers as the packet comes has handled nothing yet. `cancel` ends the
    // wait early (a camera told to stop while the host handles its report).
    Status nodeWriteHandled(uint64_t address, const uint8_t* data, uint32_t length,
                            const std::atomic<bool>* cancel = nullptr);

    // Node side of the isochronous stream: one packet on a channel goes into
    // the oldest read buffer of the handle receiving that channel. With no
    // buffer submitted the node is held off for up to two seconds. `frameEnd`
    // completes a partly filled buffer; `gap` marks it discontinuous.
    // kNoHandle when nobody receives the channel or `cancel` is set.
    Status isoSend(uint32_t channel, const uint8_t* data, uint32_t length, bool frameEnd, bool gap,
                   const std::atomic<bool>* cancel, bool hold = true);
    // `count` packets of `packetSize` bytes in a row, each as isoSend would
    // send it (`frameEnd` on the last one, `gap` on packet `gapPacket`):
    // while the receiver has buffers they go in under its lock alone, a
    // buffer at a time, and only a packet that finds none is held off.
    // With `hold` false no packet waits: one that finds no buffer is lost
    // and counted as an overrun at once, as on a bus that never waits.
    Status isoSendPackets(uint32_t channel, const uint8_t* data, uint32_t packetSize, uint32_t count, bool frameEnd,
                          uint32_t gapPacket, const std::atomic<bool>* cancel, bool hold = true);
    // Waits until the host has taken the read buffers completed so far on
    // `channel` (it waits on a later one) or reception stopped; false after
    // `timeoutMs` or when cancelled.
    bool isoDrained(uint32_t channel, uint32_t timeoutMs, const std::atomic<bool>* cancel);
    // Wakes nodes held off in isoSend, isoDrained or nodeWrite so they
    // notice a cancel flag.
    void wakeNodes();
    // Test gates, both run outside the bus's locks (null: none; clear()
    // removes them): `submit` on the host's thread before each isochronous
    // read buffer is queued, so a test can hold the host's requeue;
    // `overrun` on the node's thread after a packet found no buffer, so a
    // test can hold the stream there.
    void onIsoSubmit(std::function<void()> submit);
    void onIsoOverrun(std::function<void()> overrun);
    // How many packets were lost for want of a buffer, with the rest of
    // their frames: a receiver that lost packets of a frame fills its next
    // buffer from the next frame's start on, never with a frame's tail.
    uint64_t isoOverruns() const;
    // How many packets found reception running without a read buffer and
    // were held off waiting for one (lost or not).
    uint64_t isoHeldOff() const;
    // How many packets a node that does not wait sent into a cycle on a
    // channel nobody received (between a bus reset and the host's new
    // allocation, say).
    uint64_t isoUnheard() const;
    // How many isoDrained waits ran out with the host not waiting for data:
    // a host that took a frame only after its camera gave up waiting.
    uint64_t isoDrainsRunOut() const;

    // Isochronous bandwidth, in allocation units: the time of one quadlet
    // at S1600, so that a byte costs 4 / (speed in 100 Mbit/s) units. A
    // cycle holds kCycleUnits; the isochronous streams get what the
    // asynchronous share leaves, kIsoUnits. An allocation costs its packet
    // (ExpMaxBytesPerFrame) plus kPacketOverheadBytes at its speed
    // (mBusSpeed 1, 2 or 4 for S100, S200, S400); one the bus cannot carry
    // beside the others is refused with kNoBandwidth.
    static constexpr uint32_t kCycleUnits = 6144;
    static constexpr uint32_t kIsoUnits = 4915;
    static constexpr uint32_t kPacketOverheadBytes = 12;   // header, its CRC, the data CRC
    static uint32_t IsoUnits(uint32_t packetBytes, uint32_t busSpeed);
    uint32_t isoUnitsInUse() const;
    // Whether a stream on `channel` of `units` fits beside the allocations
    // of the other channels.
    bool isoFits(uint32_t channel, uint32_t units) const;

    // Host ranges currently allocated, for inspection: {start, size}.
    std::vector<std::pair<uint64_t, uint32_t>> hostRanges() const;
    // Sizes of the first kIsoReadLog isochronous read buffers submitted
    // since clear(), in order (a bounded log: a live run submits reads for
    // as long as it lasts), the count of all, and the last isochronous
    // allocation accepted.
    static constexpr size_t kIsoReadLog = 4096;
    std::vector<uint32_t> isoReadSizes() const;
    uint64_t isoReadsSubmitted() const;
    IsochAllocRes isoAllocation() const;

    // The backend (Backend.h). Arrivals and removals are announced on the
    // thread that attaches or detaches.
    Status openByClass(const Guid& interfaceClass, int index, std::shared_ptr<BackendHandle>* handle) override;
    Status openByLegacyIndex(int index, std::shared_ptr<BackendHandle>* handle) override;
    std::vector<std::string> presentInterfaces(const Guid& interfaceClass) override;
    Status registerDeviceChange(const Guid& interfaceClass, DeviceChangeCallback callback,
                                int* registration) override;
    void unregisterDeviceChange(int registration) override;

    // Driver internals (the handles of HandleState.h).
    Status request(const std::shared_ptr<HandleState>& handle, Overlapped& ov, uint32_t code,
                   const void* in, uint32_t inSize, void* out, uint32_t outSize);
    void closeHandle(const std::shared_ptr<HandleState>& handle);
    void noteIsoWait(const std::shared_ptr<HandleState>& handle, const Overlapped& ov);

private:
    SimBus();
    std::shared_ptr<NodeSide> routed() const;
    std::shared_ptr<SimCamera> instance(const Guid& interfaceClass, int index) const;
    // nodeWrite on this bus; `owner` gets the handle of the range written,
    // `landed` (when not null) the buffer of the request the packet
    // completed, null when it completed none (then `owner` may be null).
    Status writeToHost(uint64_t address, const uint8_t* data, uint32_t length, std::shared_ptr<HandleState>* owner,
                       const uint8_t** landed);
    // Caller holds the bus's lock: the buffer each running reception fills
    // gets a gap.
    void markResetGaps();
    void announce(uint32_t event, const SimCamera& camera);
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace fw1394
