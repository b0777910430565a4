#pragma once
// The kernel model's part for core-iso.c, core-cdev.c's iso_resource_work and the receive contexts of ohci.c: channel and bandwidth claims, queued packets, the headers and events of received packets.
// Included by fw1394/KernelModel.h, whose class it completes.

namespace kerneltest {

inline int KernelModel::allocateIso(int fd, Fd&, fw_cdev_allocate_iso_resource* a) {
    if (a->bandwidth > kBandwidthUnits) return fail(EINVAL);
    ++allocationsAsked_;
    a->handle = nextHandle_++;
    works_.push_back(IsoWork{true, fd, a->handle, a->channels, a->bandwidth, a->closure, now()});
    return 0;
}

inline void KernelModel::runWorks() {
    const int64_t t = now();
    std::vector<IsoWork> due;
    for (auto it = works_.begin(); it != works_.end();) {
        // An allocation's work that ran within the grace after the last
        // reset put itself off by a third of a second, as often as it ran
        // by now (the clock may have moved on by more than one).
        while (it->alloc && it->due <= t && it->due < lastReset_ + kAllocGraceMs) it->due += kAllocRetryMs;
        if (it->due > t) {
            ++it;
        } else {
            due.push_back(*it);
            it = works_.erase(it);
        }
    }
    std::stable_partition(due.begin(), due.end(), [](const IsoWork& w) { return w.alloc; });
    for (const IsoWork& w : due) {
        fw_cdev_event_iso_resource e{};
        e.closure = w.closure;
        e.handle = w.handle;
        if (w.alloc) {
            int channel = -EBUSY;
            for (int c = 0; c < 64 && channel < 0; ++c)
                if ((w.channels >> c & 1) && std::none_of(resources_.begin(), resources_.end(),
                                                          [&](const auto& kv) { return kv.second.channel == c; }))
                    channel = c;
            if (channel >= 0 && bandwidthInUse() + w.bandwidth > kBandwidthUnits) channel = -EBUSY;
            if (channel >= 0) resources_[w.handle] = Resource{w.fd, channel, w.bandwidth, false};
            e.type = FW_CDEV_EVENT_ISO_RESOURCE_ALLOCATED;
            e.channel = channel;
            e.bandwidth = channel >= 0 ? int32_t(w.bandwidth) : 0;
        } else {
            auto r = resources_.find(w.handle);
            if (r == resources_.end()) continue;
            e.type = FW_CDEV_EVENT_ISO_RESOURCE_DEALLOCATED;
            e.channel = r->second.channel;
            e.bandwidth = int32_t(r->second.bandwidth);
            resources_.erase(r);
        }
        auto f = fds_.find(w.fd);
        if (f != fds_.end() && !f->second.gone) push(f->second, &e, sizeof e);
    }
}

inline uint32_t KernelModel::bandwidthInUse() const {
    uint32_t sum = 0;
    for (const auto& kv : resources_) sum += kv.second.bandwidth;
    return sum;
}

inline void KernelModel::reallocate() {
    if (!loseAtReset_) return;
    loseAtReset_ = false;
    for (auto it = resources_.begin(); it != resources_.end();) {
        if (it->second.released) {
            ++it;
            continue;
        }
        fw_cdev_event_iso_resource e{};
        e.type = FW_CDEV_EVENT_ISO_RESOURCE_DEALLOCATED;
        e.handle = it->first;
        e.channel = -EBUSY;
        e.bandwidth = 0;
        auto f = fds_.find(it->second.fd);
        if (f != fds_.end() && !f->second.gone) push(f->second, &e, sizeof e);
        it = resources_.erase(it);
    }
}

inline int KernelModel::queueIso(Fd& d, fw_cdev_queue_iso* q) {
    if (!d.iso.created || !d.iso.ring) return fail(EINVAL);
    ++queueIsoCalls_;
    const auto* control = reinterpret_cast<const uint32_t*>(uintptr_t(q->packets));
    uint64_t at = q->data - reinterpret_cast<uintptr_t>(d.iso.ring);
    uint32_t taken = 0;
    for (; taken < q->size / 4; ++taken) {
        const uint32_t c = control[taken];
        const uint32_t payload = c & 0xFFFF, header = c >> 24;
        if (header == 0 || header % d.iso.headerSize) return fail(EINVAL);
        if (at + payload > d.iso.ringBytes) return fail(EINVAL);
        const uint32_t packets = header / d.iso.headerSize;
        // Out of descriptor room: the loop stops at the first packet the
        // context cannot take, and what was taken stands.
        if (d.iso.queued.size() + packets > isoQueueLimit_) break;
        for (uint32_t i = 0; i < packets; ++i)
            d.iso.queued.push_back(Slot{at + i * (payload / packets), payload / packets,
                                        (c & FW_CDEV_ISO_INTERRUPT) && i + 1 == packets,
                                        (c & FW_CDEV_ISO_SYNC) && i == 0});
        at += payload;
    }
    q->packets += uint64_t(taken) * 4;
    q->data = reinterpret_cast<uintptr_t>(d.iso.ring) + at;
    q->size -= taken * 4;
    return int(taken);
}

inline void KernelModel::isoEvent(Fd& d) {
    fw_cdev_event_iso_interrupt e{};
    e.closure = d.iso.closure;
    e.type = FW_CDEV_EVENT_ISO_INTERRUPT;
    e.cycle = d.iso.lastStamp;
    e.header_length = uint32_t(d.iso.headers.size());
    // As the kernel queues it: the headers at `header` (20), the event
    // sizeof + header_length long.
    std::vector<uint8_t> v(sizeof e + d.iso.headers.size());
    std::memcpy(v.data(), &e, sizeof e);
    std::memcpy(v.data() + offsetof(fw_cdev_event_iso_interrupt, header), d.iso.headers.data(),
                d.iso.headers.size());
    const size_t cut = isoCut_;
    isoCut_ = 0;
    push(d, v.data(), cut ? std::min(cut, v.size()) : v.size());
    d.iso.headers.clear();
    ++isoEvents_;
}

inline KernelModel::Fd* KernelModel::receiver(uint32_t channel) {
    Fd* stopped = nullptr;
    for (auto& kv : fds_) {
        const Iso& iso = kv.second.iso;
        if (kv.second.gone || !iso.created || !iso.ring || iso.channel != channel) continue;
        if (iso.running) return &kv.second;
        if (!stopped) stopped = &kv.second;
    }
    return stopped;
}

inline Status KernelModel::packet(std::unique_lock<std::mutex>& g, uint32_t channel, const uint8_t* data, uint32_t length, const std::atomic<bool>* cancel) {
    ++packets_;
    const uint32_t cycle = cycle_++;
    const bool first = frameStart_;
    frameStart_ = false;
    if (first) {
        ++frames_;
        inFrame_ = 0;
    }
    const uint32_t inFrame = inFrame_++;
    WireFault fault{};
    auto f = wireFaults_.find({frames_ - 1, inFrame});
    if (f != wireFaults_.end()) {
        fault = f->second;
        wireFaults_.erase(f);
    }
    Fd* r = nullptr;
    switch (fault.what) {
    case Wire::kLose: return st::kSuccess;
    case Wire::kShort: length = std::min(length, fault.bytes); break;
    case Wire::kBusReset: resetLocked(); break;
    case Wire::kHold:
        wireHold_ = Hold::kHeld;
        cv_.notify_all();
        cv_.wait(g, [&] {
            r = receiver(channel);
            return wireHold_ != Hold::kHeld || stop_ || (cancel && cancel->load()) || !r;
        });
        break;
    default: break;
    }
    // A camera whose cable is out sends into nothing: it is held here (its
    // packets neither lost nor sent) until it is back on the bus or its
    // device is shut down. The receiver's device stands for the sender.
    auto offBus = [&] {
        const Fd* x = receiver(channel);
        const Device* dev = x ? device(x->node) : nullptr;
        return dev && dev->state == NodeState::kGone;
    };
    cv_.wait(g, [&] { return stop_ || (cancel && cancel->load()) || !offBus(); });
    cv_.wait_for(g, std::chrono::seconds(heldOff_ ? 2 : 0), [&] {
        r = receiver(channel);
        return (cancel && cancel->load()) || !r || !r->iso.running || !r->iso.queued.empty();
    });
    if ((cancel && cancel->load()) || !r || !r->iso.running) {
        // The camera's stream ends at a packet nobody takes: whatever it
        // sends next begins a frame, and its first packet says so (sy).
        // A frame nobody took a packet of never started.
        if (first) --frames_;
        frameStart_ = true;
        return st::kNoHandle;
    }
    if (r->iso.queued.empty()) {
        ++overruns_;
        return st::kSuccess;
    }
    Iso& iso = r->iso;
    // A SYNC entry drops what comes before a packet of its sy.
    const uint32_t sy = first ? 1u : 0u;
    if (iso.queued.front().sync && sy != iso.sync) return st::kSuccess;
    const Slot slot = iso.queued.front();
    iso.queued.pop_front();
    // The header size's payload quadlets (beyond the header and the
    // stamp) go with the header, the rest into the slot, as far as it
    // holds.
    const uint32_t stripped = std::min(length, iso.headerSize > 8 ? iso.headerSize - 8 : 0);
    std::memcpy(iso.ring + slot.offset, data + stripped, std::min(length - stripped, slot.length));
    // The packet's header quadlet and its receive time, in bus order.
    const uint32_t header = (length << 16) | (1u << 14) | (channel << 8) | (TCODE_STREAM_DATA << 4) | sy;
    const uint32_t stamp = (((cycle / 8000) % 8) << 13) | (cycle % 8000);
    const uint32_t quads[2] = {__builtin_bswap32(header), __builtin_bswap32(stamp)};
    // ohci.c: a page of headers at most between events; for a client of
    // version 5 and later it is flushed before it overflows, for an
    // earlier one what is beyond is dropped (drop_overflow_headers).
    if (iso.headers.size() + iso.headerSize > 4096) {
        if (eventVersion(*r) >= kVersionAutoFlushIso) isoEvent(*r);
    }
    if (iso.headers.size() + iso.headerSize <= 4096) {
        const size_t at = iso.headers.size();
        iso.headers.resize(at + iso.headerSize, 0);
        std::memcpy(iso.headers.data() + at, quads, std::min<size_t>(iso.headerSize, 8));
        if (stripped) std::memcpy(iso.headers.data() + at + 8, data, stripped);
    }
    iso.lastStamp = stamp;
    if (fault.what == Wire::kCutEvent) isoCut_ = fault.bytes;
    // An event only for a packet that asked for one.
    if (slot.interrupt) isoEvent(*r);
    return st::kSuccess;
}

inline Status KernelModel::isoSend(uint32_t channel, const uint8_t* data, uint32_t length, bool frameEnd, bool gap, const std::atomic<bool>* cancel, bool /*hold*/) {
    std::unique_lock<std::mutex> g(m_);
    if (length == 0) {
        // The camera ends a frame it sent only part of: a pause on the wire.
        ++cycle_;
        if (frameEnd) frameStart_ = true;
        return receiver(channel) ? st::kSuccess : st::kNoHandle;
    }
    if (gap) ++cycle_;
    const Status s = packet(g, channel, data, length, cancel);
    if (frameEnd) frameStart_ = true;
    return s;
}

inline Status KernelModel::isoSendPackets(uint32_t channel, const uint8_t* data, uint32_t packetSize, uint32_t count, bool frameEnd, uint32_t gapPacket, const std::atomic<bool>* cancel, bool /*hold*/) {
    std::unique_lock<std::mutex> g(m_);
    for (uint32_t i = 0; i < count; ++i) {
        if (i == gapPacket) ++cycle_;
        const Status s = packet(g, channel, data + size_t(i) * packetSize, packetSize, cancel);
        if (s != st::kSuccess) return s;
    }
    // A run that ends before its frame does: the packets after it are
    // missing on the wire.
    ++cycle_;
    if (frameEnd) frameStart_ = true;
    return st::kSuccess;
}

inline bool KernelModel::isoDrained(uint32_t channel, uint32_t timeoutMs, const std::atomic<bool>* cancel) {
    std::unique_lock<std::mutex> g(m_);
    return cv_.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] {
        if (cancel && cancel->load()) return true;
        Fd* r = receiver(channel);
        return !r || !r->iso.running || (r->events.empty() && r->iso.headers.empty() && !r->handling);
    });
}

} // namespace kerneltest
