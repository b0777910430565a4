#pragma once
// The kernel model's part for core-device.c and core-card.c: the nodes on the bus, their arrival and leaving, a bus reset in the kernel's order, what GET_INFO and sysfs tell of a node.
// Included by fw1394/KernelModel.h, whose class it completes.

namespace kerneltest {

inline uint32_t KernelModel::addCard(uint64_t hostId) {
    std::lock_guard<std::mutex> g(m_);
    uint32_t card = 0;
    for (const auto& d : devices_) card = std::max(card, d.card + 1);
    int n = 0;
    while (device("/dev/fw" + std::to_string(n))) ++n;
    Device d{"/dev/fw" + std::to_string(n), nullptr, hostId, kHostNode, uint32_t(hostId >> 40)};
    d.card = card;
    d.generation = deviceGeneration_;
    devices_.push_back(d);
    denied_.insert(d.node);
    changes_.push_back(fw1394::KernelCalls::DeviceChange{true, d.node});
    return card;
}

inline std::string KernelModel::attach(const std::shared_ptr<fw1394::SimCamera>& cam, int64_t romVendor, uint32_t card) {
    std::lock_guard<std::mutex> g(m_);
    catchUp();
    Device fresh{"", cam, cam->uniqueId(), 0, romVendor < 0 ? uint32_t(cam->uniqueId() >> 40) : uint32_t(romVendor)};
    fresh.hasVendor = romVendor != kNoRomVendor;
    fresh.romRevision = romRevision_[cam.get()];
    for (auto& d : devices_) {
        if (d.state != NodeState::kGone || RomHead(d) != RomHead(fresh)) continue;
        d.state = NodeState::kRunning;
        d.lostInReset = false;
        d.cam = cam;
        d.announce = true;
        cam->setNodeNumber(int(d.nodeId & 0x3F));
        resetLocked();
        return d.node;
    }
    int n = 1;
    while (device("/dev/fw" + std::to_string(n))) ++n;
    Device d = fresh;
    d.node = "/dev/fw" + std::to_string(n);
    d.nodeId = uint32_t(kHostNode | n);
    d.card = card;
    d.generation = deviceGeneration_;
    cam->setNodeNumber(n);
    devices_.push_back(d);
    changes_.push_back(fw1394::KernelCalls::DeviceChange{true, d.node});
    resetLocked();
    return d.node;
}

inline void KernelModel::detach(const std::shared_ptr<fw1394::SimCamera>& cam, bool announce) {
    {
        std::lock_guard<std::mutex> g(m_);
        catchUp();
        std::string node;
        bool left = false;
        for (auto& d : devices_) {
            if (d.cam != cam) continue;
            node = d.node;
            left = d.state == NodeState::kRunning;
            d.state = NodeState::kGone;
            // fw_node_event schedules the shutdown SHUTDOWN_DELAY after the
            // reset that lost the node, as that reset is handled.
            if (left) d.lostInReset = true;
            d.announce = d.announce && announce;
        }
        readHold_ = wireHold_ = Hold::kNone;
        if (left) resetLocked();
        if (!node.empty() && !announce) shutDown(node, false);
    }
    cv_.notify_all();
    if (!announce) cam->stopStream();
}

inline void KernelModel::shutDownDue() {
    const int64_t t = now();
    for (size_t i = 0; i < devices_.size();) {
        Device& d = devices_[i];
        if (d.state != NodeState::kGone || d.lostInReset || d.shutdownAt > t) {
            ++i;
            continue;
        }
        if (lastReset_ + kShutdownDelayMs > d.shutdownAt) {
            d.shutdownAt += kShutdownDelayMs;
            continue;
        }
        shutDown(d.node, d.announce);
    }
}

inline void KernelModel::shutDown(const std::string& node, bool announce) {
    for (auto& kv : fds_) {
        if (kv.second.node != node || kv.second.gone) continue;
        kv.second.gone = true;
        // The kernel answers what was sent to a client of a device that is
        // shut down.
        for (auto& in : inbound_)
            if (in.second.fd == kv.first) in.second.answered = true;
    }
    if (announce) changes_.push_back(fw1394::KernelCalls::DeviceChange{false, node});
    devices_.erase(std::remove_if(devices_.begin(), devices_.end(), [&](const Device& d) { return d.node == node; }),
                   devices_.end());
    cv_.notify_all();
}

inline fw_cdev_event_bus_reset KernelModel::resetOf(const Fd& d) const {
    fw_cdev_event_bus_reset r{};
    r.closure = d.resetClosure;
    r.type = FW_CDEV_EVENT_BUS_RESET;
    const Device* dev = device(d.node);
    r.node_id = dev ? dev->nodeId : kHostNode;
    r.local_node_id = kHostNode;
    r.bm_node_id = r.irm_node_id = r.root_node_id = kHostNode;
    r.generation = dev ? dev->generation : deviceGeneration_;
    return r;
}

inline void KernelModel::beginReset(bool untilRefused) {
    ++cardGeneration_;
    resetPending_ = true;
    resetUntilRefused_ = untilRefused;
    refusedInReset_ = 0;
    finishReset();
    cv_.notify_all();
}

inline void KernelModel::finishReset() {
    if (!resetPending_ || unreadRefusals_ > 0 || (resetUntilRefused_ && refusedInReset_ == 0)) return;
    if (std::any_of(wireQueue_.begin(), wireQueue_.end(),
                    [&](const Transaction& t) { return t.request.generation != cardGeneration_; }))
        return;
    resetPending_ = false;
    deviceGeneration_ = cardGeneration_;
    lastReset_ = now();
    // fw_core_handle_bus_reset updates the devices whose nodes are on the
    // bus and tells their clients (fw_device_update); a gone device hears
    // nothing and keeps its generation.
    for (auto& d : devices_) {
        if (d.state == NodeState::kRunning) d.generation = deviceGeneration_;
        if (d.state == NodeState::kGone && d.lostInReset) {
            d.lostInReset = false;
            d.shutdownAt = lastReset_ + kShutdownDelayMs;
        }
    }
    reallocate();
    for (auto& kv : fds_) {
        if (kv.second.gone) continue;
        const Device* dev = device(kv.second.node);
        if (dev && dev->state != NodeState::kRunning) continue;
        const fw_cdev_event_bus_reset r = resetOf(kv.second);
        push(kv.second, &r, sizeof r);
    }
    cv_.notify_all();
}

inline int KernelModel::getInfo(Fd& d, fw_cdev_get_info* gi) {
    const Device* dev = device(d.node);
    const std::vector<uint32_t> rom = dev ? RomHead(*dev) : std::vector<uint32_t>(6, 0);
    if (gi->rom && gi->rom_length) std::memcpy(reinterpret_cast<void*>(uintptr_t(gi->rom)), rom.data(),
                                                std::min<size_t>(gi->rom_length, rom.size() * 4));
    gi->rom_length = uint32_t(rom.size() * 4);
    // core-cdev.c's ioctl_get_info: the client's version is kept, for the
    // events it gets, and the kernel answers with its own.
    d.version = gi->version;
    gi->version = kernelAbi_;
    d.resetClosure = gi->bus_reset_closure;
    if (gi->bus_reset) {
        const fw_cdev_event_bus_reset r = resetOf(d);
        std::memcpy(reinterpret_cast<void*>(uintptr_t(gi->bus_reset)), &r, sizeof r);
    }
    gi->card = dev ? dev->card : 0;
    return 0;
}

inline KernelModel::NodeAttributes KernelModel::nodeAttributes(const std::string& node) {
    std::lock_guard<std::mutex> g(m_);
    catchUp();
    NodeAttributes a;
    const Device* d = device(node);
    if (!d) return a;
    a.hasGuid = true;
    a.guid = d->uniqueId;
    // The node's sysfs parent: its card's PCI device.
    a.controller = "/sys/devices/pci0000:00/0000:0" + std::to_string(d->card + 3) + ":00.0";
    a.hasLocal = publishLocal_;
    a.isLocal = !d->cam;
    // vendor and model only where the root directory has their keys
    // (core-device.c's init_fw_attribute_group); the model's ROMs have no
    // Model_ID.
    a.hasVendor = d->hasVendor;
    a.vendor = d->romVendor;
    return a;
}

} // namespace kerneltest
