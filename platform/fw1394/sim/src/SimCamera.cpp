/*
 * Simulates a camera node on an IEEE 1394 bus. Host register writes arrive in asyncWrite, which
 * logs them and passes a finished packet to onPacket; that routes it to command, data or frame
 * request handling, which answers through SimBus. An open request describes frame types, and a
 * later start runs streamRun on its own thread, sending frames as fast as the bus takes them or
 * paced by cycles, with the configured drops, gaps, stalls and resets. The mutex m_ guards the
 * shared settings, logs and fault counts. It is not recursive, so methods release it before
 * calling the bus or each other's locking methods.
 */
#include "fw1394/SimCamera.h"

#include "fw1394/SimBus.h"

#include "base/Clock.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace fw1394 {

namespace {

// Command codes the firmware answers with more than an echo.
constexpr uint8_t kCmdVersion = 1;
constexpr uint8_t kCmdStatus = 17;
constexpr uint8_t kCmdLoaderVersion = 0xE1;

// How long a start waits for a run that has sent its last frame to end.
constexpr uint32_t kWindDownMs = 1000;

// Microseconds on the base layer's clock: its counter where it has one, else
// its tick count.
int64_t ClockMicros() {
    int64_t frequency = 0, ticks = 0;
    // A failed call or a zero frequency falls through to the tick count, so the division below
    // never sees zero.
    if (pfbase::QueryPerformanceFrequency(&frequency) && frequency > 0 && pfbase::QueryPerformanceCounter(&ticks))
        return int64_t(double(ticks) * 1e6 / double(frequency));
    return pfbase::GetTickCount64() * 1000;
}

} // namespace

SimCamera::SimCamera(uint64_t uniqueId, const Guid& interfaceClass, const std::string& vendorModel)
    : id_(uniqueId), class_(interfaceClass), vendorModel_(vendorModel) {}

// The stream thread works on this object's members, so it has to be joined before they are
// destroyed.
SimCamera::~SimCamera() { stopStream(); }

// A run copies the channel and the packet size once, when it begins, so a change made while
// streaming shows only in the next run. Answers to open requests use the new values at once.
void SimCamera::setStream(uint32_t channel, uint32_t speedCode, uint32_t packetSize) {
    std::lock_guard<std::mutex> g(m_);
    isoChannel_ = channel;
    speedCode_ = speedCode;
    packetSize_ = packetSize;
}

uint32_t SimCamera::isoChannel() const {
    std::lock_guard<std::mutex> g(m_);
    return isoChannel_;
}

void SimCamera::setIsoChannel(uint32_t channel) {
    std::lock_guard<std::mutex> g(m_);
    isoChannel_ = channel;
}

// A start picks from the copies made by the last open, so new types need another open before they
// are streamed.
void SimCamera::setFrameTypes(const std::vector<SimFrameType>& types) {
    std::lock_guard<std::mutex> g(m_);
    types_ = types;
}

void SimCamera::setFrameGenerator(std::shared_ptr<FrameGenerator> generator) {
    std::lock_guard<std::mutex> g(m_);
    // A null generator is ignored because streamRun calls through the pointer without testing it.
    // A run holds its own reference, so replacing the generator during a run takes effect with the
    // next one.
    if (generator) generator_ = std::move(generator);
}

// Read anew for each frame. A status of 0 means that no report follows the frame, whatever
// userStatus holds.
void SimCamera::setFrameStatus(uint32_t status, uint32_t userStatus) {
    std::lock_guard<std::mutex> g(m_);
    frameStatus_ = status;
    userStatus_ = userStatus;
}

void SimCamera::dropPackets(uint32_t frameNumber, uint32_t firstPacket, uint32_t count) {
    std::lock_guard<std::mutex> g(m_);
    // One range per frame number; a second call replaces the first. The entry is not used up, and
    // frame numbers restart at 0 with each run, so it applies again in later runs.
    drops_[frameNumber] = {firstPacket, count};
}

// Takes effect only for paced frames, and only shortens: a value above the last packet's own size
// changes nothing.
void SimCamera::cutLastPacket(uint32_t frameNumber, uint32_t bytes) {
    std::lock_guard<std::mutex> g(m_);
    if (bytes == 0) lastCuts_.erase(frameNumber);
    else lastCuts_[frameNumber] = bytes;
}

void SimCamera::gapAt(uint32_t frameNumber, uint32_t packet) {
    std::lock_guard<std::mutex> g(m_);
    gaps_[frameNumber] = packet;
}

// Holds one pending reset, which the run clears when it reaches the frame. It therefore happens
// once, unlike drops and gaps, which stay set.
void SimCamera::resetBusAt(uint32_t frameNumber, uint32_t packet) {
    std::lock_guard<std::mutex> g(m_);
    reset_ = true;
    resetFrame_ = frameNumber;
    resetPacket_ = packet;
}

void SimCamera::setOpenAnswerExtra(uint32_t extra) {
    std::lock_guard<std::mutex> g(m_);
    openExtra_ = extra;
}

void SimCamera::stallAt(uint32_t frameNumber, uint32_t packet) {
    std::lock_guard<std::mutex> g(m_);
    stall_ = true;
    stallFrame_ = frameNumber;
    stallPacket_ = packet;
}

bool SimCamera::waitStalled(uint32_t timeoutMs) { return stalled_.wait(timeoutMs) == pfbase::WaitResult::Signaled; }

void SimCamera::onBusResetMade(std::function<void()> hook) {
    std::lock_guard<std::mutex> g(m_);
    resetHook_ = std::move(hook);
}

void SimCamera::onFrameSent(std::function<void(uint32_t)> hook) {
    std::lock_guard<std::mutex> g(m_);
    frameHook_ = std::move(hook);
}

uint32_t SimCamera::framesSent() const { return framesSent_.load(); }

bool SimCamera::streaming() const {
    std::lock_guard<std::mutex> g(m_);
    // A run that has ended leaves its thread object in stream_ until the next start or stop joins
    // it, so the pointer alone does not tell whether frames are still going out.
    return stream_ && !streamDone_;
}

bool SimCamera::waitStreamEnd(uint32_t timeoutMs) {
    return streamEnded_.wait(timeoutMs) == pfbase::WaitResult::Signaled;
}

// Sets the flag and the event under m_, so that a start cannot clear them halfway, then wakes the
// bus and joins with m_ released. Joining under m_ would deadlock, because the run takes m_ for
// each frame and once more as it ends.
void SimCamera::stopStream() {
    std::unique_ptr<pfbase::Thread> t;
    {
        std::lock_guard<std::mutex> g(m_);
        stopStream_ = true;
        stopRequested_.set();
        // Told from the stream's own thread (a frame hook), the run ends when
        // the hook returns. Its thread stays the camera's until then, so that
        // a start meanwhile waits for that end (and joins it) instead of
        // starting a run beside it, which the old run's flags would reach.
        if (!stream_ || stream_->id() != pfbase::CurrentThreadId()) t.swap(stream_);
    }
    SimBus::Instance().wakeNodes();
    if (t) t->join(pfbase::kInfinite);
}

std::vector<uint32_t> SimCamera::lastConfigure() const {
    std::lock_guard<std::mutex> g(m_);
    return lastConfigure_;
}

void SimCamera::setFrameRate(double framesPerSecond) {
    std::lock_guard<std::mutex> g(m_);
    // Zero, negative and NaN rates all end up as 0, which streamRun takes as no rate limit.
    frameRate_ = framesPerSecond > 0 ? framesPerSecond : 0;
}

void SimCamera::setPaced(bool on) {
    std::lock_guard<std::mutex> g(m_);
    paced_ = on;
}

bool SimCamera::paced() const {
    std::lock_guard<std::mutex> g(m_);
    return paced_;
}

SimCamera::FrameTiming SimCamera::frameTiming(const SimFrameType&) { return FrameTiming{}; }

// With this answer streamRun never enters awaitTrigger, and frames start without an edge.
bool SimCamera::waitsForTrigger(const SimFrameType&) { return false; }

void SimCamera::triggerEdge() { edge_.set(); }

bool SimCamera::waitTriggerArmed(uint32_t timeoutMs) {
    return armed_.wait(timeoutMs) == pfbase::WaitResult::Signaled;
}

bool SimCamera::triggerArmed() const { return armed_.isSet(); }

// Zero means waiting without a limit. The value is read once on entry to awaitTrigger, so a wait
// already under way keeps its old limit.
void SimCamera::setTriggerTimeout(uint32_t ms) {
    std::lock_guard<std::mutex> g(m_);
    triggerTimeoutMs_ = ms;
}

// Returns true only for an edge; a stop gives false, which ends the run. A timeout does neither:
// it sends a status report and waits again for the full limit.
bool SimCamera::awaitTrigger() {
    uint32_t limit = pfbase::kInfinite;
    {
        std::lock_guard<std::mutex> g(m_);
        if (stopStream_) return false;
        // The cap keeps a very large finite limit from being equal to kInfinite, which would turn
        // it into a wait that never times out.
        if (triggerTimeoutMs_ != 0) limit = std::min(triggerTimeoutMs_, pfbase::kInfinite - 1);
    }
    // Not under m_: a test waits for this event while the bus, which takes
    // m_, may be held by its thread. A stop that comes meanwhile has set
    // stopRequested_, which the wait below sees at once.
    armed_.set();
    pfbase::Event* events[] = {&stopRequested_, &edge_};
    for (;;) {
        int which = -1;
        const pfbase::WaitResult r = pfbase::WaitAny(events, 2, limit, &which);
        if (r == pfbase::WaitResult::Timeout && !stopStream_) {
            sendStatus(kStatusTriggerTimeout, 0, false);
            continue;
        }
        armed_.reset();
        // The flag is tested again because an edge and a stop can come together, and the stop has
        // to win.
        return r == pfbase::WaitResult::Signaled && which == 1 && !stopStream_;
    }
}

// Sends two quadlets to the address the host set for channel 4, with the status in bits 16 to 23
// of the first and the user status in the top byte of the second. Status 0x12 with user status
// 0x34 goes out as 00 12 00 00 34 00 00 00. With no address set, nothing is sent.
void SimCamera::sendStatus(uint32_t status, uint32_t userStatus, bool untilHandled) {
    uint8_t wire[8];
    WriteBigEndian(wire, (status & 0xFF) << 16);
    WriteBigEndian(wire + 4, (userStatus & 0xFF) << 24);
    uint64_t start = 0;
    if (!channelRange(4, &start)) return;
    if (untilHandled) SimBus::Instance().nodeWriteHandled(start, wire, 8, &stopStream_);
    else SimBus::Instance().nodeWrite(start, wire, 8);
}

namespace {

// `count` packets of a frame from `data` on, as SimBus::isoSendPackets sends
// them; with `frameEnd`, the last of them is the frame's and has
// `lastBytes`, on its own when that is fewer than a packet.
Status SendRun(uint32_t channel, const uint8_t* data, uint32_t packetSize, uint32_t count, bool frameEnd,
               uint32_t lastBytes, uint32_t gapPacket, const std::atomic<bool>* cancel, bool hold) {
    SimBus& bus = SimBus::Instance();
    // A count of 0 has to leave here, since count - 1 below would wrap around.
    if (!frameEnd || count == 0 || lastBytes >= packetSize)
        return bus.isoSendPackets(channel, data, packetSize, count, frameEnd, gapPacket, cancel, hold);
    // With 5 packets of 1000 bytes and lastBytes 200, four full packets go first without the frame
    // end, then 200 bytes taken from offset 4000 carry it.
    if (count > 1) {
        const Status st = bus.isoSendPackets(channel, data, packetSize, count - 1, false, gapPacket, cancel, hold);
        if (st != status::kSuccess) return st;
    }
    return bus.isoSend(channel, data + size_t(count - 1) * packetSize, lastBytes, true, gapPacket == count - 1,
                       cancel, hold);
}

} // namespace

// Sends packets first to end - 1, packet p being due (p - first) cycles after firstMicros. Returns
// false on a stop or a failed send, which the caller takes as the end of the run.
bool SimCamera::sendPaced(uint32_t channel, const uint8_t* data, uint32_t packetSize, uint32_t first, uint32_t end,
                          bool last, uint32_t lastBytes, uint32_t gapInRun, int64_t firstMicros) {
    for (uint32_t p = first; p < end;) {
        if (!awaitFrameStart(firstMicros + int64_t(p - first) * kCycleMicros)) return false;
        // Every packet whose cycle has come, in one go: the clock's waits are
        // coarser than a cycle.
        const int64_t due = (ClockMicros() - firstMicros) / kCycleMicros + 1;
        // Three and a half cycles after firstMicros, due is 4, so packets up to first + 3 should
        // be out by now. The limit is counted from first rather than from p, so lateness in one
        // batch is made up in the next.
        const uint32_t upTo = uint32_t(std::min<int64_t>(int64_t(end), int64_t(first) + std::max<int64_t>(due, 1)));
        // At least one packet goes out per round, so the loop always advances.
        const uint32_t n = std::max(upTo, p + 1) - p;
        // Turns the gap from an index in the run into one in this batch. With first 10, p 14, n 4
        // and gapInRun 6, the gap is at packet 16, which is index 2 here. A gap outside the batch
        // becomes 0xFFFFFFFF, meaning none.
        const uint32_t gap = gapInRun != 0xFFFFFFFF && gapInRun >= p - first && gapInRun < p - first + n
                                 ? gapInRun - (p - first)
                                 : 0xFFFFFFFF;
        // Only the batch that reaches the end of the frame's last run carries the frame end and
        // the shortened last packet.
        const Status st = SendRun(channel, data + size_t(p) * packetSize, packetSize, n, last && p + n == end,
                                  lastBytes, gap, &stopStream_, false);
        if (st != status::kSuccess) return false;
        p += n;
    }
    return true;
}

bool SimCamera::awaitFrameStart(int64_t startMicros) {
    for (;;) {
        if (stopStream_) return false;
        const int64_t left = startMicros - ClockMicros();
        if (left <= 0) return true;
        // Rounded up to whole milliseconds: 1 microsecond left gives a wait of 1 ms, where
        // rounding down would give 0 and spin. The loop then looks at the clock again, so a wait
        // that returns early does no harm.
        const int64_t ms = std::min<int64_t>((left + 999) / 1000, pfbase::kInfinite - 1);
        if (stopRequested_.wait(uint32_t(ms)) == pfbase::WaitResult::Signaled) return false;
    }
}

// Body of the stream thread. It sends the selected types in order, pass after pass, and each frame
// goes through the same steps: wait for its start, get its bytes, collect the faults set for it,
// send it in runs of packets, then report it.
void SimCamera::streamRun(std::vector<SimFrameType> selection, uint32_t passes, bool continuous) {
    // Marks the end of the run on whichever return is taken. It is declared first and so destroyed
    // last, after the run's other locals, which makes it the run's final use of m_; a start relies
    // on this when it joins while holding m_.
    struct Done {
        SimCamera& cam;
        ~Done() {
            std::lock_guard<std::mutex> g(cam.m_);
            cam.streamDone_ = true;
            cam.stalled_.reset();
            cam.streamEnded_.set();
        }
    } done{*this};
    uint32_t channel, packetSize, status, user;
    std::shared_ptr<FrameGenerator> generator;
    {
        std::lock_guard<std::mutex> g(m_);
        // Fixed for the whole run, so that a change of channel or packet size cannot split a
        // frame.
        channel = isoChannel_;
        packetSize = packetSize_;
        generator = generator_;
    }
    // Counts across types and passes, so the frame numbers given to dropPackets, stallAt and the
    // like count from the start of the run, not within a type.
    uint32_t frameNo = 0;
    std::vector<uint8_t> frame;
    // When the next frame may start, with a frame rate set or paced, in
    // microseconds.
    int64_t nextStart = ClockMicros();
    for (uint32_t pass = 0; continuous || pass < passes; ++pass) {
        for (const auto& type : selection) {
            for (uint32_t f = 0; f < type.frames; ++f) {
                if (stopStream_) return;
                double rate = 0;
                bool paced = false;
                {
                    // Read for each frame, so rate and pacing can be switched during a run and
                    // apply from the next frame on.
                    std::lock_guard<std::mutex> g(m_);
                    rate = frameRate_;
                    paced = paced_;
                }
                // The cycle the frame's first packet goes out in, when paced.
                int64_t firstPacketMicros = 0;
                if (waitsForTrigger(type)) {
                    if (!awaitTrigger()) return;
                    // The exposure starts at the edge.
                    nextStart = std::max(nextStart, ClockMicros());
                }
                if (paced) {
                    const FrameTiming timing = frameTiming(type);
                    if (!awaitFrameStart(nextStart)) return;
                    const int64_t start = nextStart;
                    const int64_t exposure = std::max<int64_t>(timing.exposureMicros, 0);
                    const int64_t cycles = int64_t(type.packets) * kCycleMicros;
                    // The longest stage sets the pace. With exposure 5000, readout 20000 and
                    // packet cycles 12000 the period is 20000 microseconds; a rate of 30 raises it
                    // to 33333, while a rate of 100, or 10000, leaves it alone. The 1 keeps the
                    // period above zero.
                    int64_t period = std::max({exposure, timing.readoutMicros, cycles, int64_t(1)});
                    if (rate > 0) period = std::max(period, int64_t(std::min(1e6 / rate, 86400e6)));
                    firstPacketMicros = start + exposure;
                    // Counted from the planned start, not from the clock, so a paced frame that
                    // goes out late does not shift the schedule of those after it.
                    nextStart = start + period;
                    // The data leaves once the exposure is over.
                    if (!awaitFrameStart(firstPacketMicros)) return;
                } else if (rate > 0) {
                    if (!awaitFrameStart(nextStart)) return;
                    // A frame that starts late moves the ones after it. The
                    // period is capped at a day so that a rate near 0 cannot
                    // overflow it.
                    const int64_t period = int64_t(std::min(1e6 / rate, 86400e6));
                    nextStart = std::max(nextStart + period, ClockMicros());
                }
                // A paced frame has its own bytes, all but its last packet
                // full; the fast mode keeps whole packets.
                const uint32_t full = type.packets * packetSize;
                // With 5 packets of 1000 bytes, a type of 4200 bytes is sent as 4200. One of 3000
                // is raised to 4001, so the fifth packet still has a byte, and one of 6000 is cut
                // to 5000.
                const uint32_t bytes = !paced || type.bytes == 0 || type.packets == 0
                                           ? full
                                           : std::min(full, std::max(type.bytes, full - packetSize + 1));
                // For 4200 bytes in 5 packets of 1000 this gives 200. A type without packets gives
                // 0, as the subtraction would wrap.
                uint32_t lastBytes = type.packets ? bytes - (type.packets - 1) * packetSize : 0;
                // A generator that has the frame ready hands out its own bytes; otherwise the
                // frame is built in the local buffer, which is reused from frame to frame.
                const uint8_t* data = generator->readyFrame(type.id, frameNo, bytes);
                if (data == nullptr) {
                    frame.resize(bytes);
                    generator->fillFrame(type.id, frameNo, frame.data(), bytes);
                    data = frame.data();
                }
                std::pair<uint32_t, uint32_t> drop{0, 0};
                // 0xFFFFFFFF stands for none in all three, as a packet index that is not reached.
                uint32_t gap = 0xFFFFFFFF, stall = 0xFFFFFFFF, reset = 0xFFFFFFFF;
                std::function<void(uint32_t)> hook;
                std::function<void()> afterReset;
                {
                    // Takes all of the frame's settings under one lock, so a change made while the
                    // frame is being sent waits for the next one.
                    std::lock_guard<std::mutex> g(m_);
                    if (drops_.count(frameNo)) drop = drops_[frameNo];
                    if (paced && lastCuts_.count(frameNo)) lastBytes = std::min(lastBytes, lastCuts_[frameNo]);
                    if (gaps_.count(frameNo)) gap = gaps_[frameNo];
                    // The stall is used up as soon as its frame comes, even if its packet number
                    // lies beyond the frame's last packet and nothing stalls.
                    if (stall_ && stallFrame_ == frameNo) {
                        stall = stallPacket_;
                        stall_ = false;
                    }
                    if (reset_ && resetFrame_ == frameNo) {
                        reset = resetPacket_;
                        reset_ = false;
                        afterReset = resetHook_;
                    }
                    status = frameStatus_;
                    user = userStatus_;
                    hook = frameHook_;
                }
                bool endSent = false;
                for (uint32_t p = 0; p < type.packets;) {
                    // Reset and hook run before packet p is sent and with m_ free, so the hook can
                    // call the camera's own methods. A reset and a stall set for the same packet
                    // happen in that order.
                    if (p == reset) {
                        reset = 0xFFFFFFFF;
                        SimBus::Instance().busReset();
                        if (afterReset) afterReset();
                    }
                    if (p == stall) {
                        {
                            // stopStream sets its flag under the same lock, so a run already told
                            // to stop does not announce a stall as well.
                            std::lock_guard<std::mutex> g(m_);
                            if (stopStream_) return;
                            stalled_.set();
                        }
                        // A stalled run does not resume: it stays here until a stop and returns
                        // without finishing or counting the frame.
                        stopRequested_.wait(pfbase::kInfinite);
                        return;
                    }
                    // Dropped packets are passed one at a time, so that a stall or reset aimed
                    // inside the dropped range is still met above.
                    if (p >= drop.first && p < drop.first + drop.second) {
                        ++p;
                        continue;
                    }
                    // The packets up to the next stall or drop in one run.
                    uint32_t end = type.packets;
                    if (stall > p && stall < end) end = stall;
                    if (reset > p && reset < end) end = reset;
                    // With 100 packets and 10 dropped from packet 40, the runs are 0 to 39 and 50
                    // to 99.
                    if (drop.second > 0 && drop.first > p && drop.first < end) end = drop.first;
                    const bool last = end == type.packets;
                    // A gap that falls on a dropped packet lies in no run and is lost.
                    const uint32_t gapInRun = gap >= p && gap < end ? gap - p : 0xFFFFFFFF;
                    if (paced) {
                        // The start time counts from the frame's packet 0, so dropped packets
                        // leave their cycles empty and later ones still go out at their proper
                        // time.
                        if (!sendPaced(channel, data, packetSize, p, end, last, lastBytes, gapInRun,
                                       firstPacketMicros + int64_t(p) * kCycleMicros))
                            return;
                        endSent = last;
                        p = end;
                        continue;
                    }
                    Status st = SimBus::Instance().isoSendPackets(channel, data + size_t(p) * packetSize, packetSize,
                                                                  end - p, last, gapInRun, &stopStream_);
                    if (st != status::kSuccess) return;
                    endSent = last;
                    p = end;
                }
                // When the last packet was dropped, or the type has no packets, no run has carried
                // the frame end. An empty send carries it instead, so the host still sees the
                // frame close.
                if (!endSent && SimBus::Instance().isoSend(channel, nullptr, 0, true, false, &stopStream_, !paced) !=
                                    status::kSuccess)
                    return;
                ++frameNo;
                // Raised before the hook below runs, so a hook that asks framesSent() finds its
                // own frame counted. A start sets this count back to 0 but not framesSentInAll_.
                ++framesSent_;
                ++framesSentInAll_;
                if (status) {
                    // Report the frame once the host has taken its data; a
                    // paced camera sends the report and goes on.
                    if (!paced) SimBus::Instance().isoDrained(channel, 2000, &stopStream_);
                    if (stopStream_) return;
                    sendStatus(status, user, !paced);
                }
                // Called with no lock held and the frame's number counted from 0. The next frame
                // waits until the hook returns.
                if (hook) hook(frameNo - 1);
            }
        }
    }
}

void SimCamera::frameRequest(const uint32_t* q, std::vector<uint32_t>* answer) {
    // The request word holds code, length, p1 and p2 from the low byte up. 0x10030201 is a start
    // with two type ids and three passes, though bit 4 of p2 makes it continuous, so the passes
    // are ignored.
    const uint32_t code = q[0] & 0xFF, length = (q[0] >> 8) & 0xFF;
    const uint32_t p1 = (q[0] >> 16) & 0xFF, p2 = q[0] >> 24;
    // Payload bytes follow in q[1] onwards, low byte first. The loops below stop at 44 of them,
    // which fill q[1] to q[11].
    auto payloadByte = [&](uint32_t i) { return uint8_t(q[1 + i / 4] >> (8 * (i % 4))); };
    auto reply = [&](uint32_t st, const std::vector<uint32_t>& payload) {
        // The answer repeats the code, gives the payload length in bytes and puts the status in
        // the top byte. An open of one type answers 0x00000800 and two payload quadlets; a refused
        // start answers 0x03000001.
        answer->assign(1, code | (uint32_t(payload.size() * 4) << 8) | (st << 24));
        answer->insert(answer->end(), payload.begin(), payload.end());
    };
    if (code == 0) {
        // Asked without the camera's lock: the bus takes it in its own.
        uint32_t channel, units;
        bool paced;
        {
            std::lock_guard<std::mutex> g(m_);
            channel = isoChannel_;
            units = SimBus::IsoUnits(packetSize_, 1u << speedCode_);
            paced = paced_;
        }
        // Only a paced camera can be refused here. The open types of an earlier open stay as they
        // were.
        if (paced && !SimBus::Instance().isoFits(channel, units)) return reply(kStatusNoBandwidth, {});
    }
    std::unique_lock<std::mutex> g(m_);
    switch (code) {
    case 0: {   // open: describe the requested frame types
        std::vector<uint32_t> payload{isoChannel_ | (speedCode_ << 8) | (packetSize_ << 16)};
        open_.clear();
        for (uint32_t k = 0; k < length && k < 44; ++k) {
            uint8_t id = payloadByte(k);
            // An unknown id keeps its place with 0 frames and 0 packets, so the answer lines up
            // with the ids asked for, and streaming it sends nothing.
            SimFrameType t{id, 0, 0, false};
            for (const auto& ft : types_)
                if (ft.id == id) t = ft;
            open_.push_back(t);
            payload.push_back((t.frames << 24) | (t.packets & 0xFFFFFF));
        }
        // The limit keeps the whole answer within 48 quadlets with its header. After an open of 44
        // types the payload already holds 45, leaving room for two extras.
        for (uint32_t k = 0; k < openExtra_ && payload.size() < 47; ++k) payload.push_back((1u << 24) | 1u);
        reply(0, payload);
        return;
    }
    case 1: {   // start
        // A run that has sent its last frame may still be winding down.
        if (stream_ && !streamDone_) {
            // The ending run needs m_ to mark itself done, so waiting with the lock held would
            // always time out.
            g.unlock();
            streamEnded_.wait(kWindDownMs);
            g.lock();
        }
        if (stream_ && streamDone_) {
            // Joining under m_ is possible here because streamDone_ is set in the run's last
            // locked section, so the thread no longer needs the lock.
            stream_->join(pfbase::kInfinite);
            stream_.reset();
        }
        if (stream_) {
            reply(3, {});
            return;
        }
        std::vector<SimFrameType> selection;
        // No ids means everything from the last open, in its order. Otherwise types follow the
        // order of the request, an id given twice is streamed twice, and an id that was not opened
        // is skipped.
        if (length == 0) {
            selection = open_;
        } else {
            for (uint32_t k = 0; k < length && k < 44; ++k)
                for (const auto& t : open_)
                    if (t.id == payloadByte(k)) {
                        selection.push_back(t);
                        break;
                    }
        }
        const bool continuous = (p2 & 16) != 0;
        // The flags and events have to be cleared before the thread starts, because the run tests
        // stopStream_ without the lock and would end at once on a flag left by the last stop.
        stopStream_ = false;
        stopRequested_.reset();
        streamDone_ = false;
        streamEnded_.reset();
        stalled_.reset();
        // An edge before the run is not one of its frames'.
        edge_.reset();
        framesSent_ = 0;
        stream_ = std::make_unique<pfbase::Thread>();
        // m_ is still held, and the run takes it before anything is sent, so no frame goes out
        // before the answer is built.
        if (!stream_->start([this, selection, p1, continuous] { streamRun(selection, p1, continuous); })) {
            // No thread for the run: the camera stays idle and says it is busy.
            stream_.reset();
            streamDone_ = true;
            streamEnded_.set();
            reply(3, {});
            return;
        }
        reply(0, {});
        return;
    }
    case 10:
    case 15: {   // abort, close
        // stopStream takes m_ itself and joins a thread that needs it. The opened types are kept,
        // so a start can follow without another open.
        g.unlock();
        stopStream();
        g.lock();
        reply(0, {});
        return;
    }
    case 12: {   // configure
        // Copies 12 quadlets whatever the length says, so the caller has to supply that many.
        lastConfigure_.assign(q, q + 12);
        uint32_t n = std::min<uint32_t>(length / 4, 11);
        // The top byte is the feature id and the rest its value, stored per p1. With p1 1, the
        // quadlet 0x0A000032 sets feature 10 of type 1 to 50.
        for (uint32_t k = 0; k < n; ++k) features_[{p1, q[1 + k] >> 24}] = q[1 + k] & 0xFFFFFF;
        reply(0, {});
        return;
    }
    case 13: {   // query
        std::vector<uint32_t> payload;
        if (p2 == 0x0A) {
            payload.push_back((1u << 16) | 10u);   // one chunk
        } else if (p2 == 0x11 || p2 == 0x10) {
            // Packed low byte first, these make 0x0201300A and 0x00000003. The length field has to
            // say 5, the number of ids, where reply() would give 8, so the header is built here.
            const uint8_t ids[] = {10, 48, 1, 2, 3};
            uint32_t word = 0;
            for (size_t i = 0; i < sizeof ids; ++i) {
                word |= uint32_t(ids[i]) << (8 * (i % 4));
                if (i % 4 == 3) {
                    payload.push_back(word);
                    word = 0;
                }
            }
            payload.push_back(word);
            answer->assign(1, code | (uint32_t(sizeof ids) << 8));
            answer->insert(answer->end(), payload.begin(), payload.end());
            return;
        } else if (p2 == 0x0B) {
            // Lists the stored features of all types, without looking at p1. Values are stored
            // with 24 bits, but only the low 16 fit beside the id.
            for (auto& kv : features_) payload.push_back((kv.first[1] << 24) | (kv.second & 0xFFFF));
        } else {
            for (uint32_t k = 0; k < length && k < 44; ++k) {
                uint32_t id = payloadByte(k), value = 0;
                auto it = features_.find({p1, id});
                // A feature that was never configured answers 0 rather than an error.
                if (it != features_.end()) value = it->second;
                if (id == 48)
                    for (const auto& t : types_)
                        if (t.id == p1 && t.header) value |= 1u << 9;
                payload.push_back((id << 24) | (value & 0xFFFF));
            }
        }
        reply(0, payload);
        return;
    }
    default:
        reply(1, {});
        return;
    }
}

uint32_t SimCamera::packetBytes() const {
    std::lock_guard<std::mutex> g(m_);
    return packetSize_;
}

bool SimCamera::frameTypeHasHeader(uint32_t id) const {
    std::lock_guard<std::mutex> g(m_);
    for (const auto& t : types_)
        if (t.id == id && t.header) return true;
    return false;
}

std::string SimCamera::interfacePath() const {
    char uid[17];
    // Sixteen digits, padded with zeros, and the terminator fill the buffer exactly: an id of 0x1A
    // becomes 000000000000001A.
    std::snprintf(uid, sizeof uid, "%016llX", static_cast<unsigned long long>(id_));
    return "\\\\?\\1394#" + vendorModel_ + "#" + uid + "#" + GuidText(class_);
}

int SimCamera::nodeNumber() const {
    std::lock_guard<std::mutex> g(m_);
    return node_;
}

void SimCamera::setNodeNumber(int n) {
    std::lock_guard<std::mutex> g(m_);
    node_ = n;
}

uint64_t SimCamera::owner() const {
    std::lock_guard<std::mutex> g(m_);
    return regs_.owner();
}

uint32_t SimCamera::validWord() const {
    std::lock_guard<std::mutex> g(m_);
    return regs_.validWord();
}

void SimCamera::setOwnership(uint64_t ownerId, uint32_t validWord) {
    std::lock_guard<std::mutex> g(m_);
    regs_.setOwner(ownerId);
    regs_.setValidWord(validWord);
}

bool SimCamera::channelRange(int channel, uint64_t* start) const {
    std::lock_guard<std::mutex> g(m_);
    return regs_.channelRange(channel, start);
}

void SimCamera::setSilent(bool silent) {
    std::lock_guard<std::mutex> g(m_);
    silent_ = silent;
}

bool SimCamera::silent() const {
    std::lock_guard<std::mutex> g(m_);
    return silent_;
}

void SimCamera::addFault(const Fault& f) {
    std::lock_guard<std::mutex> g(m_);
    faults_.push_back(f);
    // faultSeen_ runs parallel to faults_, one counter at the same index, so the two have to grow
    // and be cleared together.
    faultSeen_.push_back(0);
}

void SimCamera::clearFaults() {
    std::lock_guard<std::mutex> g(m_);
    faults_.clear();
    faultSeen_.clear();
}

std::vector<Access> SimCamera::accesses() const {
    std::lock_guard<std::mutex> g(m_);
    return log_;
}

void SimCamera::clearAccesses() {
    std::lock_guard<std::mutex> g(m_);
    log_.clear();
}

// Caller holds m_. Counts the access against every fault of that kind aimed
// at it and reports the first that fires.
bool SimCamera::takeFault(bool write, uint32_t offset, Fault::Kind kind, Fault* hit) {
    bool fired = false;
    for (size_t i = 0; i < faults_.size(); ++i) {
        const Fault& f = faults_[i];
        if (f.kind != kind || f.write != write || f.offset != offset) continue;
        // Counted before any test, so faults behind the one that fires still advance.
        int seen = faultSeen_[i]++;
        if (fired || seen < f.skip) continue;
        // With skip 1 and count 2 the first matching access passes, the second and third fire and
        // later ones pass. A negative count never runs out.
        if (f.count >= 0 && seen >= f.skip + f.count) continue;
        if (hit) *hit = f;
        fired = true;
    }
    return fired;
}

// Keeps two results apart: st is what happened in the camera, seen is what the host is told. With
// kAckLost they differ: the write counts and its packet is handled, yet the host gets the fault's
// status.
Status SimCamera::asyncWrite(uint32_t offset, const uint8_t* wire, uint32_t length) {
    RegisterModel::Packet packet;
    Status st = status::kSuccess;
    Status seen = status::kSuccess;   // what the host is told
    {
        std::lock_guard<std::mutex> g(m_);
        Fault f;
        // A silent camera does not reach takeFault, so accesses made meanwhile use up no faults.
        if (silent_) st = status::kRequestTimeout;
        else if (takeFault(true, offset, Fault::kFailAccess, &f)) st = f.status;
        else if (!wire || !regs_.write(offset, wire, length, &packet)) st = status::kAddressError;
        seen = st;
        if (st == status::kSuccess && takeFault(true, offset, Fault::kAckLost, &f)) seen = f.status;
        log_.push_back(Access{true, offset, std::vector<uint8_t>(wire, wire + (wire ? length : 0)), seen});
    }
    // Runs after m_ is released, because the handlers lock it themselves and call the bus. Any
    // answer is written before this call returns to the host.
    if (st == status::kSuccess && !packet.quadlets.empty()) onPacket(packet);
    return seen;
}

Status SimCamera::asyncRead(uint32_t offset, uint8_t* wire, uint32_t length) {
    std::lock_guard<std::mutex> g(m_);
    Status st = status::kSuccess;
    Fault f;
    if (silent_) st = status::kRequestTimeout;
    else if (takeFault(false, offset, Fault::kFailAccess, &f)) st = f.status;
    else if (!wire || !regs_.read(offset, wire, length)) st = status::kAddressError;
    // Failed reads are logged too, with their status and no bytes.
    log_.push_back(Access{false, offset,
                          st == status::kSuccess ? std::vector<uint8_t>(wire, wire + length)
                                                 : std::vector<uint8_t>(),
                          st});
    return st;
}

// Takes quadlets in host order and writes them big endian to the address the host set for the
// channel. The lookup locks m_, so callers must not hold it.
Status SimCamera::answerOnChannel(int channel, const uint32_t* quadlets, size_t count) {
    uint64_t start = 0;
    if (!channelRange(channel, &start)) return status::kAddressError;
    std::vector<uint8_t> wire(count * 4);
    for (size_t i = 0; i < count; ++i) WriteBigEndian(wire.data() + 4 * i, quadlets[i]);
    return SimBus::Instance().nodeWrite(start, wire.data(), uint32_t(wire.size()));
}

// Reads exactly 32 quadlets, so a shorter message has to be padded by the caller.
Status SimCamera::sendMessage(const uint32_t* quadlets) { return answerOnChannel(3, quadlets, 32); }

namespace {

// A version block: major, minor at bytes 4 and 5, day, month and the year
// (low byte first) at bytes 8 to 11, the text from byte 12.
void PutVersion(uint8_t* answer, uint8_t major, uint8_t minor, uint8_t day, uint8_t month, uint16_t year,
                const char* text) {
    answer[4] = major;
    answer[5] = minor;
    answer[8] = day;
    answer[9] = month;
    // 2025 is 0x07E9, so byte 10 is 0xE9 and byte 11 is 0x07.
    answer[10] = uint8_t(year);
    answer[11] = uint8_t(year >> 8);
    // The text, cut to 99 characters and a terminator, ends by byte 111 of the 128 that onPacket
    // provides.
    std::snprintf(reinterpret_cast<char*>(answer + 12), 100, "%s", text);
}

} // namespace

void SimCamera::answerCommand(const uint32_t* command, uint8_t* answer) {
    uint8_t cmd[32];
    std::memcpy(cmd, command, 32);
    // Each answer begins with the command's code and a 0 status. An unknown command gets nothing
    // more, so the rest stays as the caller filled it, which in onPacket is zero.
    answer[0] = cmd[0];
    answer[1] = 0;
    if (cmd[0] == kCmdVersion) {
        PutVersion(answer, 2, 10, 14, 3, 2025, "VXC410 simulated firmware");
    } else if (cmd[0] == kCmdLoaderVersion) {
        // The loader answers with its own version block.
        PutVersion(answer, 1, 4, 2, 11, 2000, "1394 loader");
    } else if (cmd[0] == kCmdStatus) {
        answer[24] = 2;    // FPGA status: configured
    }
}

void SimCamera::answerFrameRequest(const uint32_t* request, std::vector<uint32_t>* answer) {
    frameRequest(request, answer);
}

void SimCamera::setMemory(uint32_t kind, uint32_t subkind, uint32_t addr0, uint32_t addr1,
                          std::vector<uint8_t> bytes) {
    std::lock_guard<std::mutex> g(m_);
    // Replaces earlier bytes at the same key. An empty vector counts as nothing stored, and a host
    // read then gets the pattern.
    memory_[{kind, subkind, addr0, addr1}] = std::move(bytes);
}

std::vector<uint8_t> SimCamera::memory(uint32_t kind, uint32_t subkind, uint32_t addr0, uint32_t addr1) const {
    std::lock_guard<std::mutex> g(m_);
    auto it = memory_.find({kind, subkind, addr0, addr1});
    return it == memory_.end() ? std::vector<uint8_t>() : it->second;
}

uint8_t SimCamera::PatternByte(uint32_t kind, uint32_t subkind, uint32_t index) {
    // For kind 1, subkind 2 and index 300: 9300 is 0x2454, and with 1, 0x10 and 2 mixed in it
    // becomes 0x2447, so the byte is 0x47. Without index >> 8 the pattern would repeat every 256
    // bytes.
    return uint8_t((index * 31u) ^ (index >> 8) ^ (kind << 4) ^ subkind);
}

std::vector<std::vector<uint32_t>> SimCamera::listedCommands() const {
    std::lock_guard<std::mutex> g(m_);
    return listed_;
}

void SimCamera::onCommandList(const std::vector<uint8_t>& hostOrder) {
    // Each entry is 9 quadlets, a header and 8 of command, and is handled as if the host had
    // written it to the command register. A remainder shorter than 36 bytes is ignored.
    for (size_t off = 0; off + 36 <= hostOrder.size(); off += 36) {
        std::vector<uint32_t> q(9);
        std::memcpy(q.data(), hostOrder.data() + off, 36);
        {
            std::lock_guard<std::mutex> g(m_);
            listed_.push_back(q);
        }
        RegisterModel::Packet p;
        p.offset = RegisterModel::kCommandPacket;
        p.quadlets = q;
        onPacket(p);
    }
}

// Carries out one transfer: q holds the kind word, the length, the transfer address and the
// completion address, low half first, and two address words in the camera. The data moves first
// and the completion record last, so a host that sees the record can use the data.
void SimCamera::onDataRequest(const std::vector<uint32_t>& q) {
    const uint32_t kindWord = q[0], length = q[1];
    // The upper half gives the direction and the lower half the kind: 0x5AAA0301 is a transfer to
    // the camera of kind 3, subkind 1.
    const bool toCamera = (kindWord & 0xFFFF0000u) == 0x5AAA0000u;
    const uint32_t kind = (kindWord >> 8) & 0xFF, subkind = kindWord & 0xFF;
    const uint64_t transfer = (uint64_t(q[3]) << 32) | q[2];
    const uint64_t completion = (uint64_t(q[5]) << 32) | q[4];
    // The bus side moves whole quadlets, so 5 bytes become 8.
    const uint32_t rounded = (length + 3) & ~3u;
    Fault f;
    uint32_t code = 0x300, echo = kindWord & 0xFFFF;
    bool answerLost = false;
    {
        std::lock_guard<std::mutex> g(m_);
        // Each fault stops at a different point: no answer skips the transfer, an error status
        // skips it but is reported, and a lost answer moves the data and leaves out only the
        // completion record.
        if (takeFault(true, RegisterModel::kDataRequest, Fault::kNoAnswer, &f)) return;
        if (takeFault(true, RegisterModel::kDataRequest, Fault::kErrorStatus, &f)) code = f.status & 0xFFF;
        if (takeFault(true, RegisterModel::kDataRequest, Fault::kBadEcho, &f)) echo ^= 1;
        answerLost = takeFault(true, RegisterModel::kDataRequest, Fault::kAnswerLost, &f);
    }
    std::vector<uint8_t> wire(rounded);
    if (code == 0x300 && toCamera) {
        // A failed bus transfer ends the request without a completion record.
        if (SimBus::Instance().nodeRead(transfer, wire.data(), rounded) != status::kSuccess) return;
        std::vector<uint8_t> host(rounded);
        for (uint32_t i = 0; i < rounded; i += 4) {
            uint32_t v = ReadBigEndian(wire.data() + i);
            std::memcpy(host.data() + i, &v, 4);
        }
        // Drops the padding, so the stored memory has the length the host asked for.
        host.resize(length);
        // This one target is executed as a command list rather than stored, so memory() does not
        // return it.
        if (kind == 3 && subkind == 1 && q[6] == 0 && q[7] == 0) {
            onCommandList(host);
        } else {
            std::lock_guard<std::mutex> g(m_);
            memory_[{kind, subkind, q[6], q[7]}] = host;
        }
    } else if (code == 0x300) {
        std::vector<uint8_t> host = memory(kind, subkind, q[6], q[7]);
        if (host.empty())
            for (uint32_t i = 0; i < length; ++i) host.push_back(PatternByte(kind, subkind, i));
        // Cuts longer stored bytes and fills shorter ones with zeros, so the loop below has whole
        // quadlets to read.
        host.resize(rounded, 0);
        for (uint32_t i = 0; i < rounded; i += 4) {
            uint32_t v;
            std::memcpy(&v, host.data() + i, 4);
            WriteBigEndian(wire.data() + i, v);
        }
        if (SimBus::Instance().nodeWrite(transfer, wire.data(), rounded) != status::kSuccess) return;
    }
    if (answerLost) return;
    uint8_t done[8];
    // A successful transfer for 0x5AAA0301 reports 0x03000301: code 0x300 above, the kind word's
    // lower half below.
    WriteBigEndian(done, (code << 16) | echo);
    // A failed transfer moved nothing.
    WriteBigEndian(done + 4, toCamera || code != 0x300 ? 0 : rounded);
    SimBus::Instance().nodeWrite(completion, done, 8);
}

// Call with m_ released, since each branch locks it in short sections around work that calls the
// bus.
void SimCamera::onPacket(const RegisterModel::Packet& packet) {
    if (packet.offset == RegisterModel::kDataRequest) {
        onDataRequest(packet.quadlets);
        return;
    }
    if (packet.offset == RegisterModel::kFrameRequest) {
        Fault f;
        {
            std::lock_guard<std::mutex> g(m_);
            // Returning here means the request is not carried out at all, whereas kAnswerLost
            // below acts after it has taken effect.
            if (takeFault(true, packet.offset, Fault::kNoAnswer, &f)) return;
        }
        std::vector<uint32_t> answer;
        answerFrameRequest(packet.quadlets.data(), &answer);
        if (answer.empty()) return;
        {
            std::lock_guard<std::mutex> g(m_);
            if (takeFault(true, packet.offset, Fault::kAnswerLost, &f)) return;
            // Flips the code byte, so the answer no longer matches the request.
            if (takeFault(true, packet.offset, Fault::kBadEcho, &f)) answer[0] ^= 0xFF;
            if (takeFault(true, packet.offset, Fault::kErrorStatus, &f))
                answer[0] = (answer[0] & 0x00FFFFFF) | (uint32_t(f.status & 0xFF) << 24);
        }
        answerOnChannel(5, answer.data(), answer.size());
        return;
    }
    if (packet.offset != RegisterModel::kCommandPacket) return;
    uint32_t header = packet.quadlets[0];
    int kind = int((header >> 8) & 0xFF);
    // Packets of this kind are dropped without an answer and count against no fault.
    if (kind == 3) return;
    Fault f;
    {
        std::lock_guard<std::mutex> g(m_);
        if (takeFault(true, packet.offset, Fault::kNoAnswer, &f)) return;
    }
    // One header quadlet, repeated from the request, and 32 quadlets for the 128 answer bytes.
    uint32_t out[33] = {};
    out[0] = header;
    uint8_t answer[128] = {};
    answerCommand(packet.quadlets.data() + 1, answer);
    {
        std::lock_guard<std::mutex> g(m_);
        if (takeFault(true, packet.offset, Fault::kAnswerLost, &f)) return;
        if (takeFault(true, packet.offset, Fault::kBadEcho, &f)) answer[0] ^= 0xFF;
        if (takeFault(true, packet.offset, Fault::kErrorStatus, &f)) answer[1] = uint8_t(f.status);
    }
    std::memcpy(out + 1, answer, sizeof answer);
    // Kind 0 is answered on channel 1, the remaining kinds on channel 2.
    answerOnChannel(kind == 0 ? 1 : 2, out, 33);
}

} // namespace fw1394
