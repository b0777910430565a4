/*
 * Turns device-change events from the driver into calls on the dispatcher. start() launches a
 * thread whose run() registers for the interface classes and then empties a queue that the
 * driver's callback fills through post(). onDeviceChange() reads the camera id from the path, has
 * acquisitions react to a bus reset, and reports arrivals and removals. stop() unregisters first
 * and then queues a close message behind the events already waiting, which ends the thread.
 */
#include "Notification.h"

#include "Dispatcher.h"
#include "InterfaceClasses.h"
#include "Trace.h"
#include "fw1394/Vhpd.h"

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
    // Set once every class has been tried, so true is returned even if some registrations failed;
    // those are only traced.
    ready_.wait(pfbase::kInfinite);
    return true;
}

void Notification::post(const Message& m) {
    {
        pfbase::CriticalSection::Guard g(lock_);
        // Outside the span in which run() accepts messages they are dropped, so a late driver
        // callback leaves nothing behind for the next start.
        if (!windowOpen_) return;
        queue_.push_back(m);
    }
    posted_.set();
}

void Notification::run() {
    {
        pfbase::CriticalSection::Guard g(lock_);
        // Opened before the first registration, because the driver may call back while the
        // remaining classes are still being registered.
        windowOpen_ = true;
    }
    // One registration per interface class, in table order. The driver
    // calls on its own thread; the event is handled here, in order.
    std::vector<int> regs;
    for (int c = 0; c < kInterfaceClassCount; ++c) {
        int reg = 0;
        const fw1394::Status st = fw1394::RegisterDeviceChange(
            kInterfaceClasses[c],
            [this](uint32_t event, const std::string& path) { post(Message{false, event, true, path}); }, &reg);
        if (st == fw1394::status::kSuccess) regs.push_back(reg);
        else TraceAlways("RegisterDeviceNotification failed, errcode:%08X\n", st);
    }
    {
        pfbase::CriticalSection::Guard g(lock_);
        registrations_ = regs;
    }
    ready_.set();
    for (;;) {
        posted_.wait(pfbase::kInfinite);
        // Several posts may wake the thread only once, so the queue is emptied before waiting
        // again.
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
            // Called without lock_, so the driver can go on posting while the dispatcher's
            // callbacks run.
            onDeviceChange(m.event, m.hasPath ? &m.path : nullptr);
        }
    }
}

void Notification::stop() {
    std::vector<int> regs;
    {
        pfbase::CriticalSection::Guard g(lock_);
        if (!started_) return;
        // The ids are taken out under the lock but unregistered after it is released, as a driver
        // callback in post() needs the same lock.
        regs.swap(registrations_);
    }
    for (int id : regs) fw1394::UnregisterDeviceChange(id);
    post(Message{true, 0, false, {}});
    thread_.join(10000);
    pfbase::CriticalSection::Guard g(lock_);
    started_ = false;
}

void Notification::onDeviceChange(uint32_t event, const std::string* path) {
    const uint32_t bits = dispatcher_.reportBits();
    Trace(bits, kReportGeneral, "OnDeviceChange(...) event= %lX\n", static_cast<unsigned long>(event));
    const pfbase::OsVersion os = dispatcher_.osVersion();
    uint64_t id = 0;
    const bool parsed =
        path && path->size() >= 5 && ParseIdFromPath(*path, os.major >= 6 && os.minor >= 1, &id);
    if (!parsed) id = 0;
    if (event == fw1394::devchange::kNodesChanged) {
        // A bus reset took the isochronous resources of the running
        // acquisitions: of the camera the event names, or of every camera
        // when it names none. Told before the callers, so the stream is
        // given back its resources as soon as it can be.
        dispatcher_.nodesChanged(id != 0, id);
        if (!path) return;
        dispatcher_.notifyAll(BUSL_GEN_NODES_CHANGED, 0, 0);
    }
    if (!path || path->size() < 5) return;
    if (parsed)
        Trace(bits, kReportGeneral, "1394-DeviceGUID=0x%8.8lx%8.8lx\n", static_cast<unsigned long>(id >> 32),
              static_cast<unsigned long>(id & 0xFFFFFFFF));
    int32_t code;
    if (event == fw1394::devchange::kArrival)
        code = IsListedVendor(id) ? BUSL_GEN_LISTED_ARRIVED : BUSL_GEN_OTHER_ARRIVED;
    else if (event == fw1394::devchange::kRemoveComplete)
        code = IsListedVendor(id) ? BUSL_GEN_LISTED_REMOVED : BUSL_GEN_OTHER_REMOVED;
    else return;
    // The low half goes first: id 0x0011223344556677 is reported as 0x44556677, 0x00112233. A path
    // that gave no id is reported with two zeros.
    dispatcher_.notifyAll(code, uint32_t(id), uint32_t(id >> 32));
}

} // namespace buslink
