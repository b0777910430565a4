#include "TraceWindow.h"

namespace ucx {

namespace {
using Guard = pfbase::CriticalSection::Guard;
} // namespace

TraceWindow::~TraceWindow() { Stop(5000); }

bool TraceWindow::HasWindow() const {
    Guard g(lock_);
    return window_ != nullptr;
}

bool TraceWindow::Start() {
    Guard g(lock_);
    if (window_) return true;
    if (running_) return false;
    // A finished earlier thread: it only has to return from its function.
    thread_.join(pfbase::kInfinite);
    running_ = true;
    stopping_ = false;
    ended_.reset();
    if (!thread_.start([this] { Run(); })) {
        running_ = false;
        ended_.set();
        return false;
    }
    return true;
}

void TraceWindow::Run() {
    pfmsg::MessageEndpoint endpoint;
    bool created = endpoint.Open(kTraceWindowClass, "");
    if (created) {
        Guard g(lock_);
        if (stopping_) {
            created = false;   // closed before it was shown: no window
        } else {
            window_ = &endpoint;
            trace_.SetReporter([this](const UcxTraceRecord& r) { Report(r); });
        }
    }
    // The effective sets go to the log manager also when no window exists.
    Report(trace_.EffectiveRecord());
    if (created) {
        endpoint.Serve([this](const pfmsg::CopyData& d) -> intptr_t {
            if (d.tag == kCopyDataTrace)
                trace_.OnCopyData(d.data.data(), d.data.size(), d.senderTitle.c_str(), d.senderTitle.size());
            return 0;
        });
        trace_.SetReporter(nullptr);
    }
    {
        Guard g(lock_);
        window_ = nullptr;
        running_ = false;
    }
    ended_.set();
}

void TraceWindow::Report(const UcxTraceRecord& record) const {
    char title[128];
    if (trace_.GetLogManTitle(title, sizeof title) != UCX_OK) return;
    pfmsg::SendCopyData(pfmsg::EndpointOfTitle(title), kReportTag, &record, sizeof record, std::string());
}

bool TraceWindow::Stop(uint32_t waitMs) {
    {
        Guard g(lock_);
        stopping_ = true;
        if (window_) window_->Quit();
    }
    // Still busy after the limit (a report the log manager does not
    // answer): it ends on its own rather than being waited for here.
    if (ended_.wait(waitMs) != pfbase::WaitResult::Signaled) return false;
    thread_.join(pfbase::kInfinite);
    return true;
}

} // namespace ucx
