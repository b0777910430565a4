/*
 * Connects callers to whichever backend is installed. A Device opens a BackendHandle through the
 * backend and passes it requests, each tracked by an Overlapped: Submit resets it, Bind ties it to
 * the handle, Complete stores the result and sets its event, and Wait collects that result or
 * cancels. A process-wide registry holds the backend, the device-change registrations and the
 * request hook. Locks are dropped before submitting, closing, cancelling or running the hook, so
 * those calls do not block other users of the same Device or registry.
 */
#include "fw1394/Vhpd.h"

#include "fw1394/Backend.h"
#include "fw1394/KernelBus.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

namespace fw1394 {

namespace {

// The installed backend and the device-change registrations made through
// it. A registration remembers its backend, so ending it reaches the backend
// that took it even after another one was installed.
struct Registry {
    std::mutex m;   // guards every field below
    std::shared_ptr<Backend> backend;
    bool installed = false;   // a backend was installed (or removed) by hand
    struct Registration {
        // Weak, so a registration does not keep a replaced backend alive.
        std::weak_ptr<Backend> backend;
        int id = 0;
    };
    std::map<int, Registration> registrations;
    int next = 1;
    std::shared_ptr<const RequestHook> requestHook;
};

Registry& TheRegistry() {
    // Never destroyed: modules whose own objects end registrations as the
    // process exits (the transport's notification thread) may have been
    // built before the first request built this, and end after it would.
    static Registry* const registry = new Registry;
    return *registry;
}

} // namespace

// A null backend is a valid choice: the flag then stops InstalledBackend from creating the kernel
// one. Devices already open keep the handle they have.
void InstallBackend(std::shared_ptr<Backend> backend) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> g(r.m);
    r.backend = std::move(backend);
    r.installed = true;
}

std::shared_ptr<Backend> InstalledBackend() {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> g(r.m);
    // Nobody chose one: the kernel's FireWire stack.
    if (!r.installed) {
        // Built with the registry lock held, so racing first callers share one backend. Code run
        // from here must not come back to the registry, or it would deadlock.
        r.backend = MakeKernelBackend(SystemKernelCalls());
        r.installed = true;
    }
    return r.backend;
}

void SetRequestHook(RequestHook hook) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> g(r.m);
    // Shared ownership keeps a hook alive while another thread is still running it, even if it is
    // replaced meanwhile. An empty hook removes the current one.
    r.requestHook = hook ? std::make_shared<const RequestHook>(std::move(hook)) : nullptr;
}

namespace {
void AtRequestPoint(RequestPoint point, uint32_t code) {
    std::shared_ptr<const RequestHook> hook;
    {
        Registry& r = TheRegistry();
        std::lock_guard<std::mutex> g(r.m);
        hook = r.requestHook;
    }
    // Called outside the lock, so the hook may itself use the registry.
    if (hook) (*hook)(point, code);
}
} // namespace

bool operator==(const Guid& a, const Guid& b) {
    return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 &&
           std::memcmp(a.data4, b.data4, 8) == 0;
}

std::string GuidText(const Guid& g) {
    // The text takes 38 characters plus the terminator.
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.data1,
                  g.data2, g.data3, g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4],
                  g.data4[5], g.data4[6], g.data4[7]);
    return buf;
}

void BackendHandle::beginWait(Overlapped&) {}

// Must run before the request can complete, or the pending status would overwrite the final one.
// The weak reference lets Wait and the Overlapped destructor cancel without keeping the handle
// alive; it stays empty unless a shared_ptr owns the handle.
void BackendHandle::Bind(Overlapped& ov, uint32_t code) {
    ov.owner_ = weak_from_this();
    ov.code_ = code;
    ov.status_ = status::kPending;
}

void BackendHandle::Complete(Overlapped& ov, Status st, uint32_t bytes) {
    AtRequestPoint(RequestPoint::Completing, ov.code_.load());
    // Bytes and status are stored before the event is set, because a waiter reads them as soon as
    // it wakes. After set() the waiter may destroy the request, so nothing may touch it from then
    // on.
    ov.bytes_ = bytes;
    ov.status_ = st;
    ov.event_.set();
}

Overlapped::Overlapped() = default;

Overlapped::~Overlapped() {
    // If the handle is already gone, there is nothing left to cancel through.
    if (auto owner = owner_.lock()) owner->cancel(*this);
    // The thread that completed the request may still be inside set(); taking
    // the event's lock once more waits until it has let go of the event.
    event_.isSet();
}

Device::~Device() { Close(); }

Status Device::OpenByClass(const Guid& interfaceClass, int index) {
    // Held across the whole open, so two threads cannot both find the device closed and open it
    // twice.
    std::lock_guard<std::mutex> g(m_);
    if (handle_) return status::kAlreadyOpen;
    auto backend = InstalledBackend();
    // A missing backend looks like the end of the list, so a caller stepping through indexes
    // simply stops.
    if (!backend || index < 0) return status::kNoMoreItems;
    std::shared_ptr<BackendHandle> h;
    const Status st = backend->openByClass(interfaceClass, index, &h);
    if (st != status::kSuccess) return st;
    // A backend that reports success without a handle counts as a failed open.
    if (!h) return status::kOpenFailed;
    handle_ = std::move(h);
    return status::kSuccess;
}

Status Device::OpenByName(const std::string& name) {
    std::lock_guard<std::mutex> g(m_);
    if (handle_) return status::kAlreadyOpen;
    static const char kPrefix[] = "\\\\.\\VHPD1394BusDevice";
    if (name.compare(0, sizeof kPrefix - 1, kPrefix) != 0) return status::kOpenFailed;
    const std::string digits = name.substr(sizeof kPrefix - 1);
    // One to four decimal digits, so std::stoi can neither throw nor overflow: a suffix of 12
    // opens index 12, while 12a or 12345 is refused.
    if (digits.empty() || digits.size() > 4 || digits.find_first_not_of("0123456789") != std::string::npos)
        return status::kOpenFailed;
    auto backend = InstalledBackend();
    if (!backend) return status::kOpenFailed;
    std::shared_ptr<BackendHandle> h;
    const Status st = backend->openByLegacyIndex(std::stoi(digits), &h);
    if (st != status::kSuccess) return st;
    if (!h) return status::kOpenFailed;
    handle_ = std::move(h);
    return status::kSuccess;
}

void Device::Close() {
    std::shared_ptr<BackendHandle> h;
    {
        std::lock_guard<std::mutex> g(m_);
        // Takes the handle out under the lock, so a second Close finds nothing and the backend's
        // close runs once for this handle.
        h.swap(handle_);
    }
    if (h) h->close();
}

bool Device::IsOpen() const {
    std::lock_guard<std::mutex> g(m_);
    return handle_ != nullptr;
}

std::string Device::DevicePath() const {
    std::lock_guard<std::mutex> g(m_);
    return handle_ ? handle_->path() : std::string();
}

Status Device::IoControl(uint32_t code, const void* in, uint32_t inSize, void* out,
                         uint32_t outSize, uint32_t* returned) {
    Overlapped ov;
    Status st = Submit(ov, code, in, inSize, out, outSize);
    // The request lives on this stack frame, so a pending one has to finish before returning;
    // hence the wait without a timeout.
    if (st == status::kPending) return Wait(ov, pfbase::kInfinite, returned);
    if (returned) *returned = ov.bytes();
    return st;
}

Status Device::Submit(Overlapped& ov, uint32_t code, const void* in, uint32_t inSize, void* out,
                      uint32_t outSize) {
    std::shared_ptr<BackendHandle> h;
    {
        std::lock_guard<std::mutex> g(m_);
        // The copy keeps the handle alive through submit even if another thread closes the device.
        h = handle_;
    }
    // Clears what an earlier use left behind, so an Overlapped can be reused once its previous
    // request has ended. Dropping the old owner keeps a later cancel from reaching the wrong
    // handle.
    ov.event_.reset();
    ov.bytes_ = 0;
    ov.code_ = code;
    ov.owner_.reset();
    if (!h) {
        ov.status_ = status::kNoHandle;
        // Signalled even though nothing was sent, so a later Wait returns kNoHandle at once
        // instead of blocking.
        ov.event_.set();
        return status::kNoHandle;
    }
    return h->submit(ov, code, in, inSize, out, outSize);
}

Status Device::Wait(Overlapped& ov, uint32_t timeoutMs, uint32_t* returned) {
    // Locked once for the whole wait, so the handle that began it still exists if it must be
    // cancelled.
    std::shared_ptr<BackendHandle> owner = ov.owner_.lock();
    if (owner) owner->beginWait(ov);
    if (ov.event_.wait(timeoutMs) != pfbase::WaitResult::Signaled) {
        // Cancel and wait for the cancellation to land, so the caller's
        // buffer is free again when we return.
        if (owner) owner->cancel(ov);
        ov.event_.wait(pfbase::kInfinite);
        // A timeout is reported with zero bytes even if the request finished just before the
        // cancel reached it.
        if (returned) *returned = 0;
        return status::kWaitTimeout;
    }
    AtRequestPoint(RequestPoint::WaitEnded, ov.code_.load());
    if (returned) *returned = ov.bytes();
    return ov.status();
}

void Device::CancelAll() {
    std::shared_ptr<BackendHandle> h;
    {
        std::lock_guard<std::mutex> g(m_);
        h = handle_;
    }
    if (h) h->cancelAll();
}

// This and the two queries below go through InstalledBackend, so the first call may create the
// kernel backend. With a null backend they return false or an empty result.
bool BackendReachesHardware() {
    auto backend = InstalledBackend();
    return backend && backend->reachesHardware();
}

std::string BackendStatusText() {
    auto backend = InstalledBackend();
    return backend ? backend->statusText() : std::string();
}

std::vector<std::string> PresentInterfaces(const Guid& interfaceClass) {
    auto backend = InstalledBackend();
    return backend ? backend->presentInterfaces(interfaceClass) : std::vector<std::string>();
}

Status RegisterDeviceChange(const Guid& interfaceClass, DeviceChangeCallback callback, int* registration) {
    if (!registration || !callback) return status::kBadArgument;
    auto backend = InstalledBackend();
    if (!backend) return status::kNoBackend;
    int id = 0;
    const Status st = backend->registerDeviceChange(interfaceClass, std::move(callback), &id);
    if (st != status::kSuccess) return st;
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> g(r.m);
    *registration = r.next++;
    r.registrations[*registration] = Registry::Registration{backend, id};
    return status::kSuccess;
}

void UnregisterDeviceChange(int registration) {
    Registry::Registration reg;
    {
        Registry& r = TheRegistry();
        std::lock_guard<std::mutex> g(r.m);
        auto it = r.registrations.find(registration);
        // An unknown or already ended registration is ignored. Erasing under the lock means that
        // of two racing callers, one reaches the backend.
        if (it == r.registrations.end()) return;
        reg = it->second;
        r.registrations.erase(it);
    }
    if (auto backend = reg.backend.lock()) backend->unregisterDeviceChange(reg.id);
}

} // namespace fw1394
