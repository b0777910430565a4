/*
 * Forwards the kernel-facing calls of the FireWire code to libc and answers its device questions
 * through libudev. The file calls pass straight through and keep no state, so results and errno
 * are those of the system. The udev methods share one context and a table of monitors, both used
 * under one mutex. A watch starts in watchDevices, which returns a descriptor; that descriptor is
 * then the key for nextDeviceChange and unwatchDevices.
 */
#include "fw1394/KernelBus.h"

#include <libudev.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <type_traits>

namespace fw1394 {

namespace {

class SystemCalls : public KernelCalls {
public:
    SystemCalls() : udev_(udev_new()) {}
    ~SystemCalls() override {
        // Monitors still being watched go first, while the context they were created from is still
        // held.
        for (auto& kv : monitors_) udev_monitor_unref(kv.second);
        if (udev_) udev_unref(udev_);
    }

    // O_CLOEXEC is added to whatever the caller asks for, so a program started by exec does not
    // inherit the device descriptor.
    int open(const char* path, int flags) override { return ::open(path, flags | O_CLOEXEC); }
    int close(int fd) override { return ::close(fd); }
    int ioctl(int fd, unsigned long request, void* arg) override { return ::ioctl(fd, request, arg); }
    void* mmap(size_t length, int prot, int flags, int fd, off_t offset) override {
        return ::mmap(nullptr, length, prot, flags, fd, offset);
    }
    int munmap(void* address, size_t length) override { return ::munmap(address, length); }
    int poll(struct pollfd* fds, nfds_t count, int timeoutMs) override { return ::poll(fds, count, timeoutMs); }
    ssize_t read(int fd, void* buffer, size_t count) override { return ::read(fd, buffer, count); }

    // Without a udev context or an enumerator the list comes back empty, the same as when no
    // device is present.
    std::vector<std::string> deviceNodes() override {
        std::vector<std::string> nodes;
        if (!udev_) return nodes;
        std::lock_guard<std::mutex> g(m_);
        udev_enumerate* e = udev_enumerate_new(udev_);
        if (!e) return nodes;
        udev_enumerate_add_match_subsystem(e, "firewire");
        udev_enumerate_scan_devices(e);
        udev_list_entry* entry = nullptr;
        udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(e)) {
            udev_device* d = udev_device_new_from_syspath(udev_, udev_list_entry_get_name(entry));
            if (!d) continue;
            // The units of a node are devices of the subsystem too; only the
            // node itself has a device file.
            if (const char* node = udev_device_get_devnode(d)) nodes.emplace_back(node);
            udev_device_unref(d);
        }
        udev_enumerate_unref(e);
        return nodes;
    }

    // Looks the device up by the last path component: "/dev/fw1" is searched as "fw1". When
    // nothing matches, the attributes come back as default-constructed.
    NodeAttributes nodeAttributes(const std::string& node) override {
        NodeAttributes a;
        if (!udev_) return a;
        const size_t slash = node.rfind('/');
        const std::string name = slash == std::string::npos ? node : node.substr(slash + 1);
        std::lock_guard<std::mutex> g(m_);
        udev_device* d = udev_device_new_from_subsystem_sysname(udev_, "firewire", name.c_str());
        if (!d) return a;
        // Leaves both the flag and the value untouched when the attribute is missing, has no
        // digits or overflows, so the flag tells a real 0 from no answer.
        auto number = [&](const char* attribute, bool* has, auto* value) {
            const char* text = udev_device_get_sysattr_value(d, attribute);
            if (!text) return;
            char* end = nullptr;
            errno = 0;
            // Base 0 takes the radix from the prefix: "0x10" gives 16, "10" gives 10. errno is
            // cleared beforehand because strtoull sets it on overflow but never resets it.
            const unsigned long long v = std::strtoull(text, &end, 0);
            if (errno || end == text) return;
            *has = true;
            *value = static_cast<std::remove_pointer_t<decltype(value)>>(v);
        };
        number("guid", &a.hasGuid, &a.guid);
        unsigned local = 0;
        number("is_local", &a.hasLocal, &local);
        a.isLocal = local != 0;
        number("vendor", &a.hasVendor, &a.vendor);
        number("model", &a.hasModel, &a.model);
        // The parent is not referenced apart: it lives as long as `d`.
        if (udev_device* card = udev_device_get_parent(d))
            if (const char* path = udev_device_get_syspath(card)) a.controller = path;
        udev_device_unref(d);
        return a;
    }

    int watchDevices() override {
        if (!udev_) return -1;
        std::lock_guard<std::mutex> g(m_);
        udev_monitor* mon = udev_monitor_new_from_netlink(udev_, "udev");
        if (!mon) return -1;
        // The null device type lets every type in the subsystem through. The filter is added
        // before receiving is enabled, so the socket starts with it in place.
        if (udev_monitor_filter_add_match_subsystem_devtype(mon, "firewire", nullptr) < 0 ||
            udev_monitor_enable_receiving(mon) < 0) {
            udev_monitor_unref(mon);
            return -1;
        }
        // The descriptor belongs to the monitor and is closed with its last reference, so a caller
        // ends the watch through unwatchDevices rather than close().
        const int fd = udev_monitor_get_fd(mon);
        monitors_[fd] = mon;
        return fd;
    }

    // Returns one change per call; the caller repeats until false, which means nothing more could
    // be received or the watch is unknown. `change` is written only on true.
    bool nextDeviceChange(int watch, DeviceChange* change) override {
        std::lock_guard<std::mutex> g(m_);
        auto it = monitors_.find(watch);
        if (it == monitors_.end()) return false;
        for (;;) {
            udev_device* d = udev_monitor_receive_device(it->second);
            if (!d) return false;
            const char* action = udev_device_get_action(d);
            const char* node = udev_device_get_devnode(d);
            const std::string a = action ? action : "";
            // Other actions, such as "change", and events without a device file are dropped, and
            // the loop moves on to the next one.
            if (node && (a == "add" || a == "remove")) {
                change->added = a == "add";
                // The path is copied before the unref below, since `node` points into memory owned
                // by `d`.
                change->node = node;
                udev_device_unref(d);
                return true;
            }
            udev_device_unref(d);
        }
    }

    // An unknown or already released descriptor is ignored, so a second call does nothing.
    void unwatchDevices(int watch) override {
        std::lock_guard<std::mutex> g(m_);
        auto it = monitors_.find(watch);
        if (it == monitors_.end()) return;
        udev_monitor_unref(it->second);
        monitors_.erase(it);
    }

private:
    std::mutex m_;   // guards udev_'s use and monitors_
    // Null when udev_new failed; the device methods then report nothing, while the plain file
    // calls still work.
    udev* udev_;
    std::map<int, udev_monitor*> monitors_;
};

} // namespace

std::shared_ptr<KernelCalls> SystemKernelCalls() { return std::make_shared<SystemCalls>(); }

} // namespace fw1394
