#pragma once
// What the simulated driver keeps per open handle.
#include "fw1394/Backend.h"
#include "fw1394/PendingQueue.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace fw1394 {

class SimBus;
class SimCamera;

struct HostRange {
    uint64_t start = 0;
    uint32_t size = 0;
    uint32_t access = 0;
    uint32_t mode = 0;
    bool enabled = false;
    std::vector<uint8_t> memory;
};

struct PendingRequest {
    Overlapped* ov = nullptr;
    uint32_t code = 0;
    uint8_t* out = nullptr;
    uint32_t outSize = 0;
    // An isochronous read buffer's own fill state: it goes with the buffer,
    // so a buffer taken away half filled leaves nothing behind for the next.
    uint32_t filled = 0;   // never more than outSize
    bool gap = false;      // the stream broke off while it was being filled
};

struct HandleState : BackendHandle {
    HandleState(std::shared_ptr<SimBus> owner, std::shared_ptr<SimCamera> camera, std::string interfacePath)
        : bus(std::move(owner)), node(camera), path_(std::move(interfacePath)) {}

    const std::shared_ptr<SimBus> bus;   // kept alive while the handle is
    const std::weak_ptr<SimCamera> node;

    std::mutex m;                       // guards the fields below
    bool gone = false;                  // node removed or handle closed
    std::shared_ptr<HostRange> range;   // the one range this handle owns
    PendingQueue<PendingRequest> requests{m};
    std::deque<PendingRequest>& pending = requests.items;

    // Isochronous reception on this handle.
    bool isoAllocated = false;
    bool isoRunning = false;
    uint32_t isoChannel = 0;
    uint32_t isoUnits = 0;              // bandwidth units per cycle the allocation holds
    uint64_t isoCompleted = 0;          // read buffers completed so far
    // Of those, how many the host is through with: a wait it begins on a
    // buffer still queued means it has handled every earlier one. Waits on
    // buffers already completed or taken back say nothing.
    uint64_t isoTaken = 0;
    // The stream lost packets for want of a buffer in the middle of a frame:
    // the rest of that frame is let pass and the next buffer is filled from
    // the next frame's first packet on, as a receive context that waits for
    // the frame start's sync does. A buffer never gets a frame's tail.
    bool isoAwaitFrameStart = false;

    std::string path() const override { return path_; }
    Status submit(Overlapped& ov, uint32_t code, const void* in, uint32_t inSize, void* out,
                  uint32_t outSize) override;
    void cancel(Overlapped& ov) override;
    void cancelAll() override { failAll(status::kCancelled); }
    void close() override;
    void beginWait(Overlapped& ov) override;

    // Completes a request that is not (or no longer) queued.
    static void Finish(Overlapped& ov, Status st, uint32_t bytes) { Complete(ov, st, bytes); }
    // Caller holds m: takes a queued request off the queue to complete it
    // with Land().
    PendingRequest take(std::deque<PendingRequest>::iterator it) { return requests.take(it); }
    // Completes a request take() gave, without m held.
    void Land(const PendingRequest& p, Status st, uint32_t bytes) { requests.land(p, st, bytes); }
    // Caller holds m. The request is queued and now belongs to this handle.
    void queue(Overlapped& ov, uint32_t code, uint8_t* out, uint32_t outSize) {
        PendingRequest p;
        p.code = code;
        p.out = out;
        p.outSize = outSize;
        requests.add(*this, ov, p);
    }
    // Completes every queued request with `st`. Each request's fill state
    // leaves with it. Returns once the requests other threads were
    // completing have landed too.
    void failAll(Status st) { requests.failAll(st); }

private:
    const std::string path_;
};

} // namespace fw1394
