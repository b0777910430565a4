#pragma once
// The requests a backend handle has queued and not yet completed, for every
// backend: a request leaves the queue to be completed (take, then land
// without the lock, since completing wakes its owner, who may submit again
// at once), all of them end with one status (a removal, a close), or one is
// taken back (cancel). A request being completed elsewhere is "landing":
// a cancel or a fail-all waits until it has landed, as a real driver's
// cancel completes before the caller reuses the buffers.
//
// Thread rules: `lock` is the owning handle's, and guards the members
// below; add and take are called with it held, land, failAll and cancel
// without it.
#include "fw1394/Backend.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

namespace fw1394 {

// `Request` carries at least `Overlapped* ov` and `uint32_t code`; the rest
// (buffers, fill state) leaves the queue with it.
template <class Request>
class PendingQueue {
public:
    explicit PendingQueue(std::mutex& lock) : lock_(lock) {}
    PendingQueue(const PendingQueue&) = delete;
    PendingQueue& operator=(const PendingQueue&) = delete;

    // The request is queued on `owner` and now belongs to it.
    void add(BackendHandle& owner, Overlapped& ov, Request r) {
        owner.Bind(ov, r.code);
        r.ov = &ov;
        items.push_back(r);
    }
    // Off the queue, to be completed by land().
    Request take(typename std::deque<Request>::iterator it) {
        Request r = *it;
        items.erase(it);
        landing.push_back(r.ov);
        return r;
    }
    void land(const Request& r, Status st, uint32_t bytes) {
        const Overlapped* ov = r.ov;
        BackendHandle::Complete(*r.ov, st, bytes);
        std::lock_guard<std::mutex> g(lock_);
        landing.erase(std::find(landing.begin(), landing.end(), ov));
        landed.notify_all();
    }
    // Every queued request ends with `st`; returns once those other threads
    // were completing have landed too.
    void failAll(Status st) {
        std::vector<Request> taken;
        std::vector<const Overlapped*> others;
        {
            std::lock_guard<std::mutex> g(lock_);
            others = landing;
            while (!items.empty()) taken.push_back(take(items.begin()));
        }
        for (auto& r : taken) land(r, st, 0);
        std::unique_lock<std::mutex> g(lock_);
        landed.wait(g, [&] {
            return std::none_of(others.begin(), others.end(), [&](const Overlapped* ov) {
                return std::find(landing.begin(), landing.end(), ov) != landing.end();
            });
        });
    }
    // `ov` ends cancelled when still queued; one being completed elsewhere
    // is done once that has landed.
    void cancel(Overlapped& ov) {
        {
            std::unique_lock<std::mutex> g(lock_);
            auto it = std::find_if(items.begin(), items.end(), [&](const Request& r) { return r.ov == &ov; });
            if (it == items.end()) {
                landed.wait(g, [&] { return std::find(landing.begin(), landing.end(), &ov) == landing.end(); });
                return;
            }
            items.erase(it);
        }
        BackendHandle::Complete(ov, status::kCancelled, 0);
    }

    std::deque<Request> items;               // queued, oldest first
    std::vector<const Overlapped*> landing;  // taken and not yet completed
    std::condition_variable landed;          // notified whenever `landing` shrinks

private:
    std::mutex& lock_;
};

} // namespace fw1394
