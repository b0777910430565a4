#pragma once
// A simulated camera node: its identity, its register window and what its
// firmware does with the packets written there. It answers through the bus
// (SimBus::nodeWrite) into the host ranges registered in its window.
//
// Fault hooks aim at exact accesses: "the 2nd read of register 0x00 fails
// with status S", "the camera is silent", "commands get no answer".
// All members may be called from any thread.
//
// The stream runs on a thread of the base layer and reads the time on its
// clock; every wait with a limit (the frame pacing, the waits below) is a
// wait of that layer, so inside a ScopedClockWaits a test moves the camera's
// time with its own clock.
#include "base/Sync.h"
#include "base/Thread.h"
#include "fw1394/FrameGenerator.h"
#include "fw1394/RegisterModel.h"
#include "fw1394/Vhpd.h"

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace fw1394 {

// One register-window access as the camera saw it.
struct Access {
    bool write;
    uint32_t offset;
    std::vector<uint8_t> wire;   // bytes as on the bus (written or answered)
    Status result;
};

// One frame type as the camera describes it when a frame transfer opens.
struct SimFrameType {
    uint8_t id;
    uint32_t frames;    // frames of this type per pass
    uint32_t packets;   // isochronous packets per frame
    bool header;        // frames carry a header (feature 48, bit 9)
    // The frame's own bytes, fewer than its packets hold when its last
    // packet is short (a paced camera sends it so); 0: packets x the packet
    // size.
    uint32_t bytes = 0;
};

struct Fault {
    enum Kind {
        kFailAccess,    // the access fails on the bus with `status`
        kNoAnswer,      // a packet is taken but never answered
        kBadEcho,       // the answer echoes another code
        kErrorStatus,   // the answer carries camera status `status`
        kAckLost,       // a write takes effect, but the host sees `status`
        kAnswerLost,    // a packet is acted on, but its answer never arrives
    };
    Kind kind = kFailAccess;
    bool write = false;
    uint32_t offset = 0;     // register offset the fault aims at
    int skip = 0;            // matching accesses to let pass first
    int count = 1;           // how many to hit; -1 = every one after skip
    Status status = status::kRequestTimeout;
};

class SimCamera {
public:
    // The brand's VXC410: company id 0x72B4D3, model byte 0, model number 1.
    static constexpr uint64_t kVxc410Id = 0x72B4D30000010001ULL;

    explicit SimCamera(uint64_t uniqueId = kVxc410Id,
                       const Guid& interfaceClass = kCameraInterfaceClass,
                       const std::string& vendorModel = "VEMOR&VXC410");
    virtual ~SimCamera();
    SimCamera(const SimCamera&) = delete;
    SimCamera& operator=(const SimCamera&) = delete;

    uint64_t uniqueId() const { return id_; }
    const Guid& interfaceClass() const { return class_; }
    // "\\?\1394#<vendor&model>#<16 hex digits>#{class}"
    std::string interfacePath() const;
    int nodeNumber() const;
    void setNodeNumber(int n);

    // Register state, read and set under the camera's lock.
    uint64_t owner() const;
    uint32_t validWord() const;
    void setOwnership(uint64_t ownerId, uint32_t validWord);
    bool channelRange(int channel, uint64_t* start) const;

    // Fault hooks.
    void setSilent(bool silent);   // every access fails with kRequestTimeout
    bool silent() const;
    void addFault(const Fault& f);
    void clearFaults();

    // The frame stream. With the default generator byte i of the n-th frame
    // sent since the start is FrameByte(n, i).
    void setStream(uint32_t channel, uint32_t speedCode, uint32_t packetSize);
    // The isochronous channel the camera streams on and announces when a
    // frame transfer opens: 1 at power-up; the bus gives a camera another
    // when another camera on it holds that one (SimBus::attach).
    uint32_t isoChannel() const;
    void setIsoChannel(uint32_t channel);
    void setFrameTypes(const std::vector<SimFrameType>& types);
    // A camera model may put its own stage before the source (what its
    // sensor does to every picture).
    virtual void setFrameGenerator(std::shared_ptr<FrameGenerator> generator);
    static uint8_t FrameByte(uint32_t frameNumber, uint32_t offset) {
        return PatternGenerator::PatternByte(frameNumber, offset);
    }
    // The camera's frame rate: frames start at most this many times a second
    // on the base layer's clock (benchmarks and the demo pace on the real
    // one). 0, the default: each frame as soon as the host has buffers for it.
    void setFrameRate(double framesPerSecond);
    // Physical pacing, off by default (the fast mode of tests that do not
    // care about time). With it on, frames go out in the camera's time on
    // the base layer's clock: frame n + 1 starts max(exposure, read-out)
    // after frame n (frameTiming), a frame's packets follow its exposure at
    // one packet per 125 us bus cycle, a packet that finds no read buffer is
    // lost (counted as an overrun) instead of holding the camera, the
    // status packet is sent without waiting for the host, and a frame
    // whose bytes (SimFrameType) do not fill its last packet ends in a
    // short one. setFrameRate then
    // gives the shortest frame period.
    static constexpr int64_t kCycleMicros = 125;
    void setPaced(bool on);
    bool paced() const;
    // The trigger input: a frame whose configuration waits for a trigger
    // (waitsForTrigger) starts only at an edge. An edge given while no
    // frame waits is kept for the next one (one at most).
    // waitTriggerArmed() waits until a frame waits for its edge.
    void triggerEdge();
    bool waitTriggerArmed(uint32_t timeoutMs);
    bool triggerArmed() const;
    // A camera that has waited `ms` of its time for an edge reports frame
    // status kStatusTriggerTimeout on the status channel and waits on, one
    // report per `ms`; 0, the default, waits without reports.
    static constexpr uint32_t kStatusTriggerTimeout = 34;
    void setTriggerTimeout(uint32_t ms);
    // The status packet sent after each frame (channel 4); 0 sends none.
    void setFrameStatus(uint32_t status, uint32_t userStatus);
    // Stream faults, aimed at frame numbers of the current run.
    void dropPackets(uint32_t frameNumber, uint32_t firstPacket, uint32_t count);
    // A paced camera ends this frame early, inside its last packet: that
    // packet carries at most `bytes` (0: all it should).
    void cutLastPacket(uint32_t frameNumber, uint32_t bytes);
    void gapAt(uint32_t frameNumber, uint32_t packet);
    // The next run that gets there stops before this packet of this frame
    // and stays until it is stopped (abort, close, removal): a frame cut off
    // in the middle. waitStalled() waits until the stream got there.
    void stallAt(uint32_t frameNumber, uint32_t packet);
    bool waitStalled(uint32_t timeoutMs);
    // The next run that gets there resets the bus (SimBus::busReset) just
    // before it sends this packet of this frame, once.
    void resetBusAt(uint32_t frameNumber, uint32_t packet);
    // Called on the stream thread right after such a reset, before the
    // packet it came before is sent (null: none), so a test can hold the
    // stream there; it should give up once stopping().
    void onBusResetMade(std::function<void()> hook);
    // A paced camera answers an open with status 3 when its stream (its
    // packet size at its speed) does not fit in the bus's isochronous
    // bandwidth beside the other channels' allocations.
    static constexpr uint32_t kStatusNoBandwidth = 3;
    // The open answer describes this many frame types more than were asked
    // for (a camera that answers longer than the request).
    void setOpenAnswerExtra(uint32_t extra);
    // Called on the stream thread after each frame with its number.
    void onFrameSent(std::function<void(uint32_t)> hook);
    uint32_t framesSent() const;
    // Frames sent since the camera was made, over all its runs.
    uint64_t framesSentInAll() const { return framesSentInAll_.load(); }
    // Whether the running stream has been told to stop (an onFrameSent hook
    // that waits should give up then).
    bool stopping() const { return stopStream_.load(); }
    bool streaming() const;
    // Waits until no run is under way; false when one still is after
    // `timeoutMs`.
    bool waitStreamEnd(uint32_t timeoutMs);
    // Ends the stream and waits for it (never from the stream's own thread).
    void stopStream();
    // The last configure request: selector low byte, variant and entries.
    std::vector<uint32_t> lastConfigure() const;

    // An unsolicited camera message on channel 3: 32 host-order quadlets.
    Status sendMessage(const uint32_t* quadlets);

    // Camera memory reached by data requests, per (kind, subkind, address),
    // in host byte order. A read of an address never written returns the
    // deterministic pattern of PatternByte.
    void setMemory(uint32_t kind, uint32_t subkind, uint32_t addr0, uint32_t addr1, std::vector<uint8_t> bytes);
    std::vector<uint8_t> memory(uint32_t kind, uint32_t subkind, uint32_t addr0, uint32_t addr1) const;
    static uint8_t PatternByte(uint32_t kind, uint32_t subkind, uint32_t index);
    // Command packets received inside command lists, as the camera saw them.
    std::vector<std::vector<uint32_t>> listedCommands() const;

    std::vector<Access> accesses() const;
    void clearAccesses();

    // Driver side: an asynchronous access to the register window.
    Status asyncWrite(uint32_t offset, const uint8_t* wire, uint32_t length);
    Status asyncRead(uint32_t offset, uint8_t* wire, uint32_t length);

protected:
    // How long a frame of `type` exposes and how long the sensor takes to
    // read it, in microseconds, for the paced stream; a camera without a
    // sensor model answers 0 and 0 (its frames take their packets' cycles).
    struct FrameTiming {
        int64_t exposureMicros = 0;
        int64_t readoutMicros = 0;
    };
    virtual FrameTiming frameTiming(const SimFrameType& type);
    // Whether a frame of `type` waits for an edge of the trigger input.
    virtual bool waitsForTrigger(const SimFrameType& type);
    // Acts on a command, frame or data request packet; called without the
    // camera's lock held, so it may answer through the bus.
    virtual void onPacket(const RegisterModel::Packet& packet);
    // Fills the 128-byte answer proper of a command (byte 0 echo, byte 1
    // status, the rest per command).
    virtual void answerCommand(const uint32_t* command, uint8_t* answer);

    // Answers a 12-quadlet frame request: quadlet 0 = code | payload length
    // << 8 | status << 24, then the payload. Empty = no answer.
    virtual void answerFrameRequest(const uint32_t* request, std::vector<uint32_t>* answer);
    // Writes host-order quadlets into the host range of a channel.
    Status answerOnChannel(int channel, const uint32_t* quadlets, size_t count);
    // Whether frames of the frame type `id` carry a header (SimFrameType).
    bool frameTypeHasHeader(uint32_t id) const;
    // The bytes of one isochronous packet of the stream.
    uint32_t packetBytes() const;

private:
    void streamRun(std::vector<SimFrameType> selection, uint32_t passes, bool continuous);
    // Waits until the clock reaches `startMicros`; false when the run is told
    // to stop first.
    bool awaitFrameStart(int64_t startMicros);
    // Waits for an edge of the trigger input; false when the run is told
    // to stop first.
    bool awaitTrigger();
    // Sends a frame status packet on channel 4; with `untilHandled` waits
    // until the host has taken it (the fast mode's hold on the host).
    void sendStatus(uint32_t status, uint32_t userStatus, bool untilHandled);
    // Sends packets [first, end) of a frame at one per cycle from
    // `firstMicros` on, without holding for read buffers; false when the
    // run is told to stop.
    // `lastBytes`: the length of the frame's last packet, sent with its own
    // length when `last` and shorter than the others.
    bool sendPaced(uint32_t channel, const uint8_t* data, uint32_t packetSize, uint32_t first, uint32_t end,
                   bool last, uint32_t lastBytes, uint32_t gapInRun, int64_t firstMicros);
    void frameRequest(const uint32_t* q, std::vector<uint32_t>* answer);
    void onDataRequest(const std::vector<uint32_t>& q);
    void onCommandList(const std::vector<uint8_t>& hostOrder);
    bool takeFault(bool write, uint32_t offset, Fault::Kind kind, Fault* hit);

    const uint64_t id_;
    const Guid class_;
    const std::string vendorModel_;
    mutable std::mutex m_;   // guards everything below
    int node_ = 0;
    RegisterModel regs_;
    bool silent_ = false;
    std::vector<Fault> faults_;
    std::vector<int> faultSeen_;
    std::vector<Access> log_;
    std::map<std::array<uint32_t, 4>, std::vector<uint8_t>> memory_;
    std::vector<std::vector<uint32_t>> listed_;

    uint32_t isoChannel_ = 1, speedCode_ = 2, packetSize_ = 512;
    std::vector<SimFrameType> types_;
    std::shared_ptr<FrameGenerator> generator_ = std::make_shared<PatternGenerator>();
    std::vector<SimFrameType> open_;
    uint32_t frameStatus_ = 5, userStatus_ = 0;
    uint32_t openExtra_ = 0;
    std::map<std::array<uint32_t, 2>, uint32_t> features_;
    std::vector<uint32_t> lastConfigure_;
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> drops_;   // frame -> first, count
    std::map<uint32_t, uint32_t> lastCuts_;                      // frame -> bytes of its last packet
    std::map<uint32_t, uint32_t> gaps_;                          // frame -> packet
    bool stall_ = false;
    uint32_t stallFrame_ = 0, stallPacket_ = 0;
    bool reset_ = false;
    uint32_t resetFrame_ = 0, resetPacket_ = 0;
    std::function<void(uint32_t)> frameHook_;
    std::function<void()> resetHook_;
    std::atomic<uint32_t> framesSent_{0};
    std::atomic<uint64_t> framesSentInAll_{0};
    double frameRate_ = 0;
    bool paced_ = false;
    uint32_t triggerTimeoutMs_ = 0;
    std::atomic<bool> stopStream_{false};
    std::atomic<bool> streamDone_{true};
    // Manual-reset events, changed under m_ together with the flags above.
    pfbase::Event stopRequested_{true, false};   // the run is told to stop
    pfbase::Event stalled_{true, false};         // the run waits at its stall
    pfbase::Event streamEnded_{true, true};      // no run is under way
    pfbase::Event edge_{false, false};           // an edge of the trigger input
    pfbase::Event armed_{true, false};           // a frame waits for its edge
    std::unique_ptr<pfbase::Thread> stream_;
};

} // namespace fw1394
