#pragma once
// What the simulated driver keeps per open handle.
#include "fw1394/Vhpd.h"

#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace fw1394 {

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
    Overlapped* ov;
    uint32_t code;
    uint8_t* out;
    uint32_t outSize;
};

struct HandleState : std::enable_shared_from_this<HandleState> {
    std::weak_ptr<SimCamera> node;
    bool legacy = false;
    std::string path;

    std::mutex m;                       // guards the fields below
    bool gone = false;                  // node removed or handle closed
    std::shared_ptr<HostRange> range;   // the one range this handle owns
    std::deque<PendingRequest> pending;

    // Isochronous reception on this handle.
    bool isoAllocated = false;
    bool isoRunning = false;
    uint32_t isoChannel = 0;
    uint32_t isoFilled = 0;             // bytes in the oldest read buffer
    Status isoStatus = status::kSuccess;
    uint64_t isoCompleted = 0;          // read buffers completed so far
    uint64_t isoWaits = 0;              // waits the host began on them

    // Completes a request that is not (or no longer) queued.
    static void Finish(Overlapped& ov, Status st, uint32_t bytes) {
        ov.bytes_ = bytes;
        ov.status_ = st;
        ov.event_.set();
    }
    // Caller holds m. The request is queued and now belongs to this handle.
    void bind(Overlapped& ov, uint32_t code) {
        ov.owner_ = weak_from_this();
        ov.code_ = code;
        ov.status_ = status::kPending;
    }

    // Completes every queued request (optionally only those of `code`).
    void failAll(Status st) {
        std::deque<PendingRequest> taken;
        {
            std::lock_guard<std::mutex> g(m);
            taken.swap(pending);
        }
        for (auto& p : taken) Finish(*p.ov, st, 0);
    }
    bool cancel(Overlapped* ov) {
        {
            std::lock_guard<std::mutex> g(m);
            bool found = false;
            for (auto it = pending.begin(); it != pending.end(); ++it) {
                if (it->ov == ov) {
                    pending.erase(it);
                    found = true;
                    break;
                }
            }
            if (!found) return false;
        }
        Finish(*ov, status::kCancelled, 0);
        return true;
    }
};

} // namespace fw1394
