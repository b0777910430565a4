#pragma once
// The backend on Linux's own FireWire stack: every node the host controller
// sees is a character device /dev/fwN speaking <linux/firewire-cdev.h>. The
// backend reaches the kernel only through KernelCalls, so that a test can
// answer in the kernel's place.
//
// Thread rules: KernelCalls members are called from any thread at once, as
// the system calls they stand for are.
#include "fw1394/Backend.h"

#include <poll.h>
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace fw1394 {

class KernelCalls {
public:
    virtual ~KernelCalls() = default;

    // As the system calls of the same names, with -1 and errno on failure.
    virtual int open(const char* path, int flags) = 0;
    virtual int close(int fd) = 0;
    virtual int ioctl(int fd, unsigned long request, void* arg) = 0;
    virtual void* mmap(size_t length, int prot, int flags, int fd, off_t offset) = 0;
    virtual int munmap(void* address, size_t length) = 0;
    virtual int poll(struct pollfd* fds, nfds_t count, int timeoutMs) = 0;
    virtual ssize_t read(int fd, void* buffer, size_t count) = 0;

    // The FireWire device nodes present now ("/dev/fw0", ...), from udev.
    virtual std::vector<std::string> deviceNodes() = 0;
    // What the kernel publishes of a node in sysfs, readable by every user
    // (core-device.c's attributes): its unique id, whether it is the host's
    // own node, and the vendor and model of its ROM's root directory. A
    // field the kernel does not publish is left unknown. `controller`: the
    // device the node hangs off (its sysfs parent: the card), the same for
    // every node of one bus; empty when unknown.
    struct NodeAttributes {
        std::string controller;
        bool hasGuid = false;
        uint64_t guid = 0;
        bool hasLocal = false;
        bool isLocal = false;
        bool hasVendor = false;
        uint32_t vendor = 0;
        bool hasModel = false;
        uint32_t model = 0;
    };
    virtual NodeAttributes nodeAttributes(const std::string& node) = 0;
    // A udev monitor of the firewire subsystem: an fd that polls readable
    // when a node came or went (-1 when none can be had), the next change
    // on it (false when none is waiting), and its end.
    struct DeviceChange {
        bool added = false;
        std::string node;
    };
    virtual int watchDevices() = 0;
    virtual bool nextDeviceChange(int watch, DeviceChange* change) = 0;
    virtual void unwatchDevices(int watch) = 0;
};

// The system's calls, with libudev behind the device listing and watch.
std::shared_ptr<KernelCalls> SystemKernelCalls();

// A backend over `calls`.
std::shared_ptr<Backend> MakeKernelBackend(std::shared_ptr<KernelCalls> calls);

} // namespace fw1394
