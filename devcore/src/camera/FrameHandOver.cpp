/*
 * Passes frame buffers from the thread that delivers them to the worker that reads them, and hands
 * a buffer back once no pointer, queue entry or worker hold names it. Offer numbers a frame, then
 * queues it, stores it under a set's pointer or drops it. Take copies those addresses into the
 * worker's hold, and Release ends the hold and moves the queue forward. A set's pointer stays
 * after Take, so a released frame still under it goes back only when a later frame replaces it.
 */
#include "camera/FrameHandOver.h"

#include "tk/TKScopedLock.h"

#include <algorithm>

namespace devcore {

namespace {
constexpr uint32_t kCollisionWindow = 100;
constexpr int32_t kCollisionLimit = 20;
} // namespace

CFrameHandOver::CFrameHandOver(HandBack handBack) : handBack_(std::move(handBack)) {}

// Drops the references without handing a buffer back, and leaves the busy flags and the dropped
// count alone. The new run number makes a late Release of the old run return false.
void CFrameHandOver::Reset() {
    counter_ = 0;
    expectedPhase_ = -1;
    collisions_ = 0;
    TKScopedLock g(lock_);
    for (auto& p : pointers_) p = nullptr;
    for (auto& f : workerFrames_) f = nullptr;
    for (auto& t : taken_) t = false;
    queue_.clear();
    handOverFrame_ = takenFrame_ = 0;
    ++run_;
}

void CFrameHandOver::FreeFlags() {
    for (auto& f : busy_) f = 0;
}

bool CFrameHandOver::Referenced(const void* address) const {
    for (int32_t s = 0; s < kSets; ++s)
        if ((pointers_[s] && pointers_[s]->address == address) || workerFrames_[s] == address) return true;
    for (const QueuedFrame& q : queue_)
        if (q.entry.address == address) return true;
    return false;
}

bool CFrameHandOver::Queue(const FrameBufferEntry& entry) {
    {
        TKScopedLock g(lock_);
        // A queue with entries counts as waiting even after set 0's frame was taken; otherwise a
        // new frame would overtake the queued ones.
        const bool waiting = (pointers_[0] && !taken_[0]) || !queue_.empty();
        if (!waiting) return false;
        if (queue_.size() < kQueued) {
            queue_.push_back(QueuedFrame{entry, counter_});
            return true;
        }
    }
    // With frame 1 still waiting, frames 2 to 65 fill the queue and frame 66 ends here. Returning
    // true keeps Offer from storing it over frame 1.
    Drop(entry.address);
    return true;
}

void CFrameHandOver::Drop(const void* address) {
    ++dropped_;
    bool free;
    {
        TKScopedLock g(lock_);
        free = !Referenced(address);
    }
    if (free) handBack_(address);
}

void CFrameHandOver::Store(int32_t set, int32_t slot, const FrameBufferEntry& entry) {
    const void* superseded = nullptr;
    bool dropped;
    {
        TKScopedLock g(lock_);
        // Read before the slot is written, because the pointer may stand on that same slot, as
        // with phase frames, which use slot 0 only.
        const void* before = pointers_[set] ? pointers_[set]->address : nullptr;
        dropped = before && !taken_[set];
        slots_[set][slot] = entry;
        pointers_[set] = &slots_[set][slot];
        taken_[set] = false;
        if (set == 0) handOverFrame_ = counter_;
        if (before && !Referenced(before)) superseded = before;
    }
    if (dropped) ++dropped_;
    if (superseded) handBack_(superseded);
}

CFrameHandOver::Offered CFrameHandOver::Offer(const FrameBufferEntry& entry, int32_t extra, bool online,
                                              int32_t phaseCount) {
    Offered out;
    ++counter_;
    // Taken by the worker's release of the frame before it.
    if (extra == 0 && !online && Queue(entry)) return out;
    if (extra <= 1) {
        int32_t k = -1;
        for (int32_t i = 0; i < 2 && k < 0; ++i) {
            // Set anew for each flag, since a failed exchange overwrites it with the flag's
            // current value.
            int32_t expected = 0;
            if (busy_[size_t(i)].compare_exchange_strong(expected, 2)) k = i;
        }
        if (k < 0) {
            Drop(entry.address);
            return out;
        }
        Store(extra == 0 || (counter_ & 1) ? 0 : 1, k, entry);
        lastBusy_ = k;
        busy_[size_t(k)] = 0;
        out.wake = extra == 0 || counter_ > 1;
        return out;
    }

    const uint32_t c = counter_ - 1;
    const int32_t count = std::clamp(phaseCount, 1, kSets);
    // Online with 3 phases, frames 1 to 5 go to sets 0 to 4, frame 6 (c = 5) to set 2 and frame 7
    // to set 0.
    const int32_t phase = counter_ <= 5 ? int32_t(c) : online ? int32_t(c % uint32_t(count)) : int32_t(c % 5);
    int32_t k = -1;
    for (int32_t i = 0; i < kSets && k < 0; ++i) {
        int32_t expected = 0;
        if (busy_[size_t(i)].compare_exchange_strong(expected, 2)) {
            k = i;
        } else {
            // Counts busy flags, not frames: a frame that finds all five taken adds 5.
            ++collisions_;
            if (expectedPhase_ < 0) expectedPhase_ = int32_t(c % 5);
        }
    }
    bool accept = k >= 0;
    if (k >= 0) {
        if (online && expectedPhase_ >= 0) {
            // If c = 7 found no free flag, the expected phase is 2, so c = 8 to 11 are dropped and
            // c = 12 is accepted. A frame that collided but still got a flag matches its own phase
            // at once.
            if (int32_t(c % 5) != expectedPhase_) accept = false;
            else expectedPhase_ = -1;
        }
        if (accept) {
            Store(phase, 0, entry);
            lastBusy_ = k;
        }
        busy_[size_t(k)] = 0;
    }
    if (!accept) Drop(entry.address);
    if (online && counter_ % kCollisionWindow == 0) {
        out.growPhases = collisions_ >= kCollisionLimit && phaseCount < kSets;
        collisions_ = 0;
    }
    out.wake = counter_ > 4 && counter_ % uint32_t(count) == 0;
    return out;
}

bool CFrameHandOver::Take(int32_t frames, void** addresses, uint32_t& run, uint32_t* sizes) {
    TKScopedLock g(lock_);
    if (!pointers_[0]) return false;
    for (int32_t s = 0; s < frames && s < kSets; ++s) {
        addresses[s] = pointers_[s] ? pointers_[s]->address : nullptr;
        if (sizes) sizes[s] = pointers_[s] ? pointers_[s]->size : 0;
        workerFrames_[s] = addresses[s];
        taken_[s] = addresses[s] != nullptr;
    }
    takenFrame_ = handOverFrame_;
    run = run_;
    return true;
}

bool CFrameHandOver::Release(uint32_t run) {
    // Given back under the lock: a Reset between the check of the run and
    // the hand-back would let this run's frames free a buffer that a frame
    // of the next run holds by now.
    TKScopedLock g(lock_);
    const void* held[kSets + 1];
    std::copy(workerFrames_, workerFrames_ + kSets, held);
    for (auto& f : workerFrames_) f = nullptr;
    if (run != run_) return false;
    // The next queued frame takes set 0's place, in the slot the released
    // frame does not use (the worker still holds that one's busy flag).
    bool next = false;
    held[kSets] = nullptr;
    if (!queue_.empty() && (!pointers_[0] || taken_[0])) {
        const int32_t slot = pointers_[0] == &slots_[0][0] ? 1 : 0;
        held[kSets] = pointers_[0] ? pointers_[0]->address : nullptr;
        slots_[0][slot] = queue_.front().entry;
        // The number given on arrival, as counter_ may have moved on since.
        handOverFrame_ = queue_.front().number;
        queue_.pop_front();
        pointers_[0] = &slots_[0][slot];
        taken_[0] = false;
        lastBusy_ = slot;
        next = true;
    }
    const void* back[kSets + 1] = {};
    int32_t n = 0;
    // The frame leaving set 0 is often one the worker held too, so it can appear twice in held;
    // the search in back hands it over once.
    for (const void* a : held)
        if (a && !Referenced(a) && std::find(back, back + n, a) == back + n) back[n++] = a;
    for (int32_t i = 0; i < n; ++i) handBack_(back[i]);
    return next;
}

} // namespace devcore
