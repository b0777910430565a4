#pragma once
// The hand-over of filled frame buffers from the transport's frame callback
// to the frame worker: five sets of five slots, one hand-over pointer per
// set, five busy flags (0 free, 2 written by the callback, 1 read by the
// worker), the frame numbering with the phase and collision bookkeeping of
// phase frames, and the frames the worker holds.
//
// A run that is not online (a single image, an averaged sequence, a scan)
// needs every frame the camera sends: a single frame that comes while the
// one before it waits for the worker queues behind it (in order, up to
// kQueued), and the worker takes it when it releases the one before.
//
// A frame stays the camera object's while a hand-over pointer, the queue or
// the worker refers to it; after that it is handed back (to a transport that keeps
// reported frames from its driver until then). A frame that never reaches
// the worker (no free busy flag, the wrong phase, or overwritten by a later
// one before the worker took it) is counted as dropped.
//
// Threads: Offer runs on the transport's thread, under the camera object's
// frame lock, and never waits for the worker. Take and Release run on the
// frame worker, under the busy flag it took. Reset and FreeFlags come
// from the client's thread while no run delivers. The hand-over lock guards
// the pointers and what the worker holds.
#include "buslink/BusLink.h"
#include "tk/TKCriticalSection.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>

namespace devcore {

class CFrameHandOver {
public:
    static constexpr int32_t kSets = 5;
    // Gives a frame's buffer back. Offer calls it without the hand-over
    // lock, Release under it (so it must take no lock of the camera object).
    using HandBack = std::function<void(const void* address)>;

    explicit CFrameHandOver(HandBack handBack);
    CFrameHandOver(const CFrameHandOver&) = delete;
    CFrameHandOver& operator=(const CFrameHandOver&) = delete;

    // Before a run and after it: numbering, phases and pointers from the
    // start. What the worker of an earlier run releases later is not handed
    // on, as its buffers may be in the next run already.
    void Reset();
    void FreeFlags();

    struct Offered {
        bool wake = false;         // post to the frame worker
        bool growPhases = false;   // 20 collisions in 100 frames: one phase more
    };
    // One completed frame. `extra` is the extra frames in use (0 single
    // frames, 1 pairs, more for phase frames), `phaseCount` 1..5.
    Offered Offer(const FrameBufferEntry& entry, int32_t extra, bool online, int32_t phaseCount);

    // The busy flag the last frame was written under; the worker marks it 1
    // for its run and frees it after.
    int32_t lastBusy() const { return lastBusy_; }
    std::atomic<int32_t>& busyFlag(int32_t i) { return busy_[size_t(i)]; }

    // The addresses of sets 0 .. frames - 1 for the worker, which holds them
    // until Release; false (nothing taken) when set 0 is empty. `run`
    // receives the run they belong to, `sizes` (when given) the bytes the
    // transport reported for each frame.
    bool Take(int32_t frames, void** addresses, uint32_t& run, uint32_t* sizes = nullptr);
    // true when a queued frame took the place of the released one: the
    // worker has another frame to take.
    bool Release(uint32_t run);
    static constexpr size_t kQueued = 64;
    // Frame numbers: of the frame set 0 holds, and of the one taken from it.
    uint32_t takenFrame() const { return takenFrame_; }
    uint32_t framesDropped() const { return dropped_; }

private:
    // Hand-over lock held.
    bool Referenced(const void* address) const;
    // Stores `entry` into slot `slot` of `set` and gives the set's previous
    // frame back when nothing refers to it any more.
    void Store(int32_t set, int32_t slot, const FrameBufferEntry& entry);
    void Drop(const void* address);
    // A frame of a run that is not online, while set 0's frame still waits
    // for the worker: true when it was queued (or dropped as one too many).
    bool Queue(const FrameBufferEntry& entry);

    HandBack handBack_;
    TKCriticalSection lock_;
    FrameBufferEntry slots_[kSets][kSets] = {};
    FrameBufferEntry* pointers_[kSets] = {};
    std::array<std::atomic<int32_t>, kSets> busy_{};
    std::atomic<int32_t> lastBusy_{0};
    const void* workerFrames_[kSets] = {};
    bool taken_[kSets] = {};   // the set's frame went to the worker
    struct QueuedFrame {
        FrameBufferEntry entry;
        uint32_t number;
    };
    std::deque<QueuedFrame> queue_;
    uint32_t run_ = 0;
    uint32_t handOverFrame_ = 0;
    uint32_t takenFrame_ = 0;
    std::atomic<uint32_t> dropped_{0};
    // The transport's thread only (under the frame lock).
    uint32_t counter_ = 0;
    int32_t expectedPhase_ = -1;
    int32_t collisions_ = 0;
};

} // namespace devcore
