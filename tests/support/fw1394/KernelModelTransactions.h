#pragma once
// The kernel model's part for core-transaction.c and the request contexts of ohci.c: requests the host sends on the wire and their responses, and the node's requests into host address ranges.
// Included by fw1394/KernelModel.h, whose class it completes.

namespace kerneltest {

inline int KernelModel::sendRequest(int fd, const fw_cdev_send_request& s) {
    const Device* dev = device(fds_[fd].node);
    const bool write = s.tcode == TCODE_WRITE_QUADLET_REQUEST || s.tcode == TCODE_WRITE_BLOCK_REQUEST;
    if (!write && s.tcode != TCODE_READ_QUADLET_REQUEST && s.tcode != TCODE_READ_BLOCK_REQUEST) return fail(EINVAL);
    if ((s.tcode == TCODE_WRITE_QUADLET_REQUEST || s.tcode == TCODE_READ_QUADLET_REQUEST) && s.length != 4)
        return fail(EINVAL);
    Transaction t;
    t.fd = fd;
    t.request = s;
    t.write = write;
    t.cam = dev ? dev->cam : nullptr;
    t.data.resize(s.length);
    if (write) std::memcpy(t.data.data(), reinterpret_cast<const void*>(uintptr_t(s.data)), s.length);
    wireQueue_.push_back(std::move(t));
    cv_.notify_all();
    return 0;
}

inline void KernelModel::wireRun() {
    std::unique_lock<std::mutex> g(m_);
    auto dev = [&](const Transaction& t) {
        auto f = fds_.find(t.fd);
        return f == fds_.end() ? nullptr : device(f->second.node);
    };
    for (;;) {
        cv_.wait(g, [&] { return stop_ || !wireQueue_.empty(); });
        if (stop_) return;
        Transaction t = std::move(wireQueue_.front());
        wireQueue_.pop_front();
        if (resetsAtRequest_ > 0) {
            --resetsAtRequest_;
            beginReset(true);
        }
        // A request of a generation gone by never goes on the wire: the
        // controller refuses it, or flushes it when the reset came
        // while it waited.
        t.stale = t.request.generation != cardGeneration_;
        if (t.stale) ++staleRefused_;
        uint32_t rcode = RCODE_GENERATION;
        // The request reaches the camera, which acts on it, and its ack is
        // lost: ohci.c's evt_missing_ack, RCODE_NO_ACK, or RCODE_GENERATION
        // when a reset's flush met it; RCODE_CANCELLED, the split time-out
        // of a request the node took.
        uint32_t lostAck = 0;
        if (!t.stale && answers_.empty() && !lostAcks_.empty()) {
            lostAck = lostAcks_.front();
            lostAcks_.pop_front();
        }
        if (!t.stale && !answers_.empty()) {
            rcode = answers_.front();
            answers_.pop_front();
        } else if (!t.stale && dev(t) && dev(t)->state == NodeState::kGone) {
            // The node the device stood for is off the bus: nobody acknowledges.
            rcode = RCODE_NO_ACK;
        } else if (!t.stale) {
            g.unlock();
            Status r = st::kAddressError;
            const uint64_t offset = t.request.offset;
            if (t.cam && (offset >> 32) == fw1394::RegisterModel::kWindowHigh)
                r = t.write ? t.cam->asyncWrite(uint32_t(offset), t.data.data(), t.request.length)
                            : t.cam->asyncRead(uint32_t(offset), t.data.data(), t.request.length);
            g.lock();
            rcode = Rcode(r);
            if (lostAck) rcode = lostAck;
            if (lostAck == RCODE_GENERATION) {
                beginReset(true);
                t.stale = true;
                ++staleRefused_;
            }
        }
        auto it = fds_.find(t.fd);
        if (it == fds_.end() || it->second.gone) continue;
        const bool withData = !t.write && rcode == RCODE_COMPLETE;
        const uint32_t length = withData ? t.request.length : 0;
        std::vector<uint8_t> v;
        // core-cdev.c's complete_transaction: the layout of the client's
        // version.
        if (eventVersion(it->second) < kVersionAsyncStamps) {
            fw_cdev_event_response e{};
            e.closure = t.request.closure;
            e.type = FW_CDEV_EVENT_RESPONSE;
            e.rcode = rcode;
            e.length = length;
            // As the kernel queues it: the data at `data` (20), the event
            // sizeof + length long; a quadlet's data once more at 24.
            v.resize(sizeof e + length);
            std::memcpy(v.data(), &e, sizeof e);
            std::memcpy(v.data() + offsetof(fw_cdev_event_response, data), t.data.data(), length);
            if (length <= sizeof e - offsetof(fw_cdev_event_response, data))
                std::memcpy(v.data() + sizeof e, t.data.data(), length);
        } else {
            fw_cdev_event_response2 e{};
            e.closure = t.request.closure;
            e.type = FW_CDEV_EVENT_RESPONSE2;
            e.rcode = rcode;
            e.length = length;
            e.request_tstamp = e.response_tstamp = cycle_ % 8000;
            v.resize(sizeof e + length);
            std::memcpy(v.data(), &e, sizeof e);
            std::memcpy(v.data() + offsetof(fw_cdev_event_response2, data), t.data.data(), length);
        }
        push(it->second, v.data(), v.size());
        if (t.stale) {
            ++unreadRefusals_;
            ++refusedInReset_;
        }
    }
}

inline int KernelModel::allocate(int fd, fw_cdev_allocate* a) {
    const uint64_t end = a->offset + a->length;
    for (const auto& h : handlers_)
        if (a->offset < h.end && h.start < end) return fail(EBUSY);
    a->handle = nextHandle_++;
    handlers_.push_back(Handler{fd, a->offset, end, a->closure, a->handle});
    return 0;
}

inline Status KernelModel::toHost(uint64_t address, const uint8_t* in, uint8_t* out, uint32_t length) {
    std::unique_lock<std::mutex> g(m_);
    auto h = std::find_if(handlers_.begin(), handlers_.end(),
                          [&](const Handler& x) { return address >= x.start && address + length <= x.end; });
    if (h == handlers_.end()) return st::kAddressError;
    Fd& d = fds_[h->fd];
    if (d.gone) return st::kAddressError;
    const uint32_t handle = nextHandle_++;
    ++inboundCount_;
    inbound_[handle] = Inbound{};
    inbound_[handle].fd = h->fd;
    inbound_[handle].responseLength = in ? 0 : length;
    const uint32_t tcode = in ? (length == 4 ? TCODE_WRITE_QUADLET_REQUEST : TCODE_WRITE_BLOCK_REQUEST)
                              : (length == 4 ? TCODE_READ_QUADLET_REQUEST : TCODE_READ_BLOCK_REQUEST);
    // core-cdev.c's handle_request: the layout of the client's version.
    std::vector<uint8_t> v;
    const uint32_t version = eventVersion(d);
    if (version < kVersionRequest2) {
        fw_cdev_event_request e{};
        e.closure = h->closure;
        e.type = FW_CDEV_EVENT_REQUEST;
        e.tcode = tcode;
        e.offset = address;
        e.handle = handle;
        e.length = length;
        v.assign(reinterpret_cast<const uint8_t*>(&e), reinterpret_cast<const uint8_t*>(&e) + sizeof e);
    } else {
        // REQUEST2, and REQUEST3 with its time stamp: the same fields first.
        auto fill = [&](auto e, uint32_t type) {
            e.closure = h->closure;
            e.type = type;
            e.tcode = tcode;
            e.offset = address;
            e.source_node_id = kHostNode | 1;
            e.destination_node_id = kHostNode;
            e.generation = deviceGeneration_;
            e.handle = handle;
            e.length = length;
            return e;
        };
        if (version < kVersionAsyncStamps) {
            const fw_cdev_event_request2 e = fill(fw_cdev_event_request2{}, FW_CDEV_EVENT_REQUEST2);
            v.assign(reinterpret_cast<const uint8_t*>(&e), reinterpret_cast<const uint8_t*>(&e) + sizeof e);
        } else {
            fw_cdev_event_request3 e = fill(fw_cdev_event_request3{}, FW_CDEV_EVENT_REQUEST3);
            e.tstamp = cycle_ % 8000;
            v.assign(reinterpret_cast<const uint8_t*>(&e), reinterpret_cast<const uint8_t*>(&e) + sizeof e);
        }
    }
    WireFault fault{};
    auto f = wireFaults_.find({frames_ - 1, kFrameStatus});
    if (in && frameStart_ && f != wireFaults_.end()) {
        fault = f->second;
        wireFaults_.erase(f);
    }
    if (fault.what == Wire::kCutEvent) push(d, v.data(), std::min<size_t>(fault.bytes, v.size()));
    else push(d, v.data(), v.size(), in, in ? length : 0);
    // The node waits for its response as a split transaction would,
    // at most about a second.
    const bool answered = cv_.wait_for(g, std::chrono::seconds(2), [&] {
        return inbound_[handle].answered || inbound_[handle].dropped;
    });
    if (!answered || inbound_[handle].dropped) return st::kRequestTimeout;
    const Inbound r = inbound_[handle];
    if (r.rcode == RCODE_ADDRESS_ERROR) return st::kAddressError;
    if (r.rcode != RCODE_COMPLETE) return st::kRequestTimeout;
    if (out) {
        if (r.data.size() < length) return st::kRequestTimeout;
        std::memcpy(out, r.data.data(), length);
    }
    return st::kSuccess;
}

} // namespace kerneltest
