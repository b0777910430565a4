#include "fw1394/Vhpd.h"

#include "HandleState.h"
#include "fw1394/SimBus.h"
#include "fw1394/SimCamera.h"

#include <cstdio>
#include <cstring>

namespace fw1394 {

bool operator==(const Guid& a, const Guid& b) {
    return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 &&
           std::memcmp(a.data4, b.data4, 8) == 0;
}

std::string GuidText(const Guid& g) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.data1,
                  g.data2, g.data3, g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4],
                  g.data4[5], g.data4[6], g.data4[7]);
    return buf;
}

Overlapped::Overlapped() = default;

Overlapped::~Overlapped() {
    if (auto owner = owner_.lock()) owner->cancel(this);
    // The thread that completed the request may still be inside set(); taking
    // the event's lock once more waits until it has let go of the event.
    event_.isSet();
}

Device::Device() { SimBus::Instance(); }

Device::~Device() { Close(); }

Status Device::OpenByClass(const Guid& interfaceClass, int index) {
    std::lock_guard<std::mutex> g(m_);
    if (state_) return status::kAlreadyOpen;
    auto node = SimBus::Instance().instance(interfaceClass, index);
    if (!node) return status::kNoMoreItems;
    auto s = std::make_shared<HandleState>();
    s->node = node;
    s->path = node->interfacePath();
    state_ = s;
    return status::kSuccess;
}

Status Device::OpenByName(const std::string& name) {
    std::lock_guard<std::mutex> g(m_);
    if (state_) return status::kAlreadyOpen;
    static const char kPrefix[] = "\\\\.\\VHPD1394BusDevice";
    if (name.compare(0, sizeof kPrefix - 1, kPrefix) != 0) return status::kOpenFailed;
    std::string digits = name.substr(sizeof kPrefix - 1);
    if (digits.empty() || digits.size() > 4 || digits.find_first_not_of("0123456789") != std::string::npos)
        return status::kOpenFailed;
    auto node = SimBus::Instance().legacyInstance(std::stoi(digits));
    if (!node) return status::kOpenFailed;
    auto s = std::make_shared<HandleState>();
    s->node = node;
    s->legacy = true;
    state_ = s;
    return status::kSuccess;
}

void Device::Close() {
    std::shared_ptr<HandleState> s;
    {
        std::lock_guard<std::mutex> g(m_);
        s.swap(state_);
    }
    if (s) SimBus::Instance().closeHandle(s);
}

bool Device::IsOpen() const {
    std::lock_guard<std::mutex> g(m_);
    return state_ != nullptr;
}

std::string Device::DevicePath() const {
    std::lock_guard<std::mutex> g(m_);
    return state_ ? state_->path : std::string();
}

Status Device::IoControl(uint32_t code, const void* in, uint32_t inSize, void* out,
                         uint32_t outSize, uint32_t* returned) {
    Overlapped ov;
    Status st = Submit(ov, code, in, inSize, out, outSize);
    if (st == status::kPending) return Wait(ov, pfbase::kInfinite, returned);
    if (returned) *returned = ov.bytes();
    return st;
}

Status Device::Submit(Overlapped& ov, uint32_t code, const void* in, uint32_t inSize, void* out,
                      uint32_t outSize) {
    std::shared_ptr<HandleState> s;
    {
        std::lock_guard<std::mutex> g(m_);
        s = state_;
    }
    ov.event_.reset();
    ov.bytes_ = 0;
    if (!s) {
        HandleState::Finish(ov, status::kNoHandle, 0);
        return status::kNoHandle;
    }
    return SimBus::Instance().request(s, ov, code, in, inSize, out, outSize);
}

Status Device::Wait(Overlapped& ov, uint32_t timeoutMs, uint32_t* returned) {
    if (ov.code_ == ioctl::kIsoSubmitRead) {
        if (auto owner = ov.owner_.lock()) SimBus::Instance().noteIsoWait(owner);
    }
    if (ov.event_.wait(timeoutMs) != pfbase::WaitResult::Signaled) {
        // Cancel and wait for the cancellation to land, so the caller's
        // buffer is free again when we return.
        if (auto owner = ov.owner_.lock()) owner->cancel(&ov);
        ov.event_.wait(pfbase::kInfinite);
        if (returned) *returned = 0;
        return status::kWaitTimeout;
    }
    if (returned) *returned = ov.bytes();
    return ov.status();
}

void Device::CancelAll() {
    std::shared_ptr<HandleState> s;
    {
        std::lock_guard<std::mutex> g(m_);
        s = state_;
    }
    if (s) s->failAll(status::kCancelled);
}

std::vector<std::string> PresentInterfaces(const Guid& interfaceClass) {
    std::vector<std::string> paths;
    for (int i = 0;; ++i) {
        auto node = SimBus::Instance().instance(interfaceClass, i);
        if (!node) break;
        paths.push_back(node->interfacePath());
    }
    return paths;
}

} // namespace fw1394
