#pragma once
// What the simulated driver keeps per open handle.
#include "fw1394/Backend.h"

#include <algorithm>
#include <condition_variable>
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
    std::deque<PendingRequest> pending;
    // Requests a bus thread has taken off `pending` and not yet completed:
    // it may still write into their buffers. Taking one back waits until
    // it has landed, as a real driver's cancel completes before the buffers
    // are reused.
    std::vector<const Overlapped*> landing;
    std::condition_variable landed;     // notified whenever `landing` shrinks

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
    PendingRequest take(std::deque<PendingRequest>::iterator it) {
        PendingRequest p = *it;
        pending.erase(it);
        landing.push_back(p.ov);
        return p;
    }
    // Completes a request take() gave, without m held.
    void Land(const PendingRequest& p, Status st, uint32_t bytes) {
        const Overlapped* ov = p.ov;
        Finish(*p.ov, st, bytes);
        std::lock_guard<std::mutex> g(m);
        landing.erase(std::find(landing.begin(), landing.end(), ov));
        landed.notify_all();
    }
    // Caller holds m. The request is queued and now belongs to this handle.
    void queue(Overlapped& ov, uint32_t code, uint8_t* out, uint32_t outSize) {
        Bind(ov, code);
        PendingRequest p;
        p.ov = &ov;
        p.code = code;
        p.out = out;
        p.outSize = outSize;
        pending.push_back(p);
    }
    // Completes every queued request with `st`. Each request's fill state
    // leaves with it. Returns once the requests other threads were
    // completing have landed too.
    void failAll(Status st) {
        std::vector<PendingRequest> taken;
        std::vector<const Overlapped*> others;
        {
            std::lock_guard<std::mutex> g(m);
            others = landing;
            while (!pending.empty()) taken.push_back(take(pending.begin()));
        }
        for (auto& p : taken) Land(p, st, 0);
        std::unique_lock<std::mutex> g(m);
        landed.wait(g, [&] {
            return std::none_of(others.begin(), others.end(), [&](const Overlapped* ov) {
                return std::find(landing.begin(), landing.end(), ov) != landing.end();
            });
        });
    }

private:
    const std::string path_;
};

} // namespace fw1394
