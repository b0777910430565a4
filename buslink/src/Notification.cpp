#include "Notification.h"

#include "Dispatcher.h"
#include "InterfaceClasses.h"
#include "Trace.h"
#include "base/SystemInfo.h"
#include "fw1394/SimBus.h"

namespace buslink {

Notification::Notification(BusLinkDispatcher& dispatcher) : dispatcher_(dispatcher) {}

Notification::~Notification() { stop(); }

bool Notification::started() const {
    pfbase::CriticalSection::Guard g(lock_);
    return started_;
}

bool Notification::start() {
    {
        pfbase::CriticalSection::Guard g(lock_);
        if (started_ && thread_.isRunning()) return true;
        thread_.join(pfbase::kInfinite);
        queue_.clear();
        started_ = true;
    }
    ready_.reset();
    if (!thread_.start([this] { run(); })) {
        pfbase::CriticalSection::Guard g(lock_);
        started_ = false;
        return false;
    }
    ready_.wait(pfbase::kInfinite);
    return true;
}

void Notification::post(const Message& m) {
    {
        pfbase::CriticalSection::Guard g(lock_);
        if (!windowOpen_) return;
        queue_.push_back(m);
    }
    posted_.set();
}

void Notification::run() {
    {
        pfbase::CriticalSection::Guard g(lock_);
        windowOpen_ = true;
    }
    // One registration per interface class, as the platform delivers them.
    std::vector<int> regs;
    for (int c = 0; c < kInterfaceClassCount; ++c) {
        const fw1394::Guid cls = kInterfaceClasses[c];
        regs.push_back(fw1394::SimBus::Instance().addChangeListener(
            [this, cls](bool arrived, const std::string& path, const fw1394::Guid& deviceClass) {
                if (deviceClass != cls) return;
                post(Message{false, arrived ? kArrival : kRemoveComplete, true, path});
            }));
    }
    {
        pfbase::CriticalSection::Guard g(lock_);
        registrations_ = regs;
    }
    ready_.set();
    for (;;) {
        posted_.wait(pfbase::kInfinite);
        for (;;) {
            Message m;
            {
                pfbase::CriticalSection::Guard g(lock_);
                if (queue_.empty()) break;
                m = queue_.front();
                queue_.pop_front();
            }
            if (m.close) {
                pfbase::CriticalSection::Guard g(lock_);
                windowOpen_ = false;
                queue_.clear();
                return;
            }
            onDeviceChange(m.event, m.hasPath ? &m.path : nullptr);
        }
    }
}

void Notification::stop() {
    std::vector<int> regs;
    {
        pfbase::CriticalSection::Guard g(lock_);
        if (!started_) return;
        regs.swap(registrations_);
    }
    for (int id : regs) fw1394::SimBus::Instance().removeChangeListener(id);
    post(Message{true, 0, false, {}});
    thread_.join(10000);
    pfbase::CriticalSection::Guard g(lock_);
    started_ = false;
}

void Notification::onDeviceChange(uint32_t event, const std::string* path) {
    const uint32_t bits = dispatcher_.reportBits();
    Trace(bits, kReportGeneral, "OnDeviceChange(...) event= %lX\n", static_cast<unsigned long>(event));
    if (event == kNodesChanged) {
        if (!path) return;
        dispatcher_.notifyAll(1, 0, 0);
    }
    if (!path || path->size() < 5) return;
    const pfbase::OsVersion os = pfbase::GetOsVersion();
    uint64_t id = 0;
    if (ParseIdFromPath(*path, os.major >= 6 && os.minor >= 1, &id)) {
        Trace(bits, kReportGeneral, "1394-DeviceGUID=0x%8.8lx%8.8lx\n", static_cast<unsigned long>(id >> 32),
              static_cast<unsigned long>(id & 0xFFFFFFFF));
    } else {
        id = 0;
    }
    int32_t code;
    if (event == kArrival) code = IsListedVendor(id) ? 2 : 4;
    else if (event == kRemoveComplete) code = IsListedVendor(id) ? 3 : 5;
    else return;
    dispatcher_.notifyAll(code, uint32_t(id), uint32_t(id >> 32));
}

} // namespace buslink
