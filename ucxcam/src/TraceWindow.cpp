#include "TraceWindow.h"

#include <chrono>
#include <system_error>

namespace ucx {

TraceWindow::~TraceWindow() { Stop(5000); }

bool TraceWindow::HasWindow() const {
    std::lock_guard<std::mutex> g(m_);
    return window_ != nullptr;
}

bool TraceWindow::Start() {
    std::unique_lock<std::mutex> g(m_);
    if (window_) return true;
    if (running_) return false;
    if (thread_.joinable()) thread_.join();   // a finished earlier thread
    running_ = true;
    stopping_ = false;
    try {
        thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        running_ = false;
        return false;
    }
    return true;
}

void TraceWindow::Run() {
    pfmsg::MessageEndpoint endpoint;
    bool created = endpoint.Open(kTraceWindowClass, "");
    if (created) {
        std::lock_guard<std::mutex> g(m_);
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
    std::lock_guard<std::mutex> g(m_);
    window_ = nullptr;
    running_ = false;
    ended_.notify_all();
}

void TraceWindow::Report(const UcxTraceRecord& record) const {
    char title[128];
    if (trace_.GetLogManTitle(title, sizeof title) != UCX_OK) return;
    pfmsg::SendCopyData(pfmsg::EndpointOfTitle(title), kReportTag, &record, sizeof record, std::string());
}

bool TraceWindow::Stop(uint32_t waitMs) {
    std::unique_lock<std::mutex> g(m_);
    stopping_ = true;
    if (window_) window_->Quit();
    if (!ended_.wait_for(g, std::chrono::milliseconds(waitMs), [this] { return !running_; })) {
        // Still busy (a report the log manager does not answer): let it end
        // on its own rather than wait for ever.
        if (thread_.joinable()) thread_.detach();
        return false;
    }
    if (thread_.joinable()) thread_.join();
    return true;
}

} // namespace ucx
