#pragma once
// The hidden trace window: a thread with an untitled endpoint of the class
// "UsbPnPVWin" that takes trace records from the outside log-manager tool,
// and that reports the library's trace sets to the log manager's endpoint,
// found by its title.
//
// Threads: Start and Stop come from the client's init and exit calls, one
// at a time; the window thread changes the trace sets through TraceConfig,
// whose words are atomic.
#include "TraceConfig.h"
#include "base/Sync.h"
#include "base/Thread.h"
#include "msgendpoint/MessageEndpoint.h"

#include <cstdint>

namespace ucx {

constexpr const char* kTraceWindowClass = "UsbPnPVWin";
constexpr uint32_t kReportTag = 0x52505254;   // "TRPR" stored little-endian
// Copy-data tag of a record sent to the trace window.
constexpr uint32_t kCopyDataTrace = 0x0000004A;

class TraceWindow {
public:
    explicit TraceWindow(TraceConfig& trace) : trace_(trace) {}
    ~TraceWindow();
    TraceWindow(const TraceWindow&) = delete;
    TraceWindow& operator=(const TraceWindow&) = delete;

    // Starts the window thread; nothing when the window exists already.
    // false when an earlier thread still runs or no thread can be made.
    bool Start();
    // Closes the window and waits at most `waitMs` for its thread. false
    // when the thread did not end in time (it is then left to end alone;
    // the destructor still waits for it, as the thread uses this object).
    bool Stop(uint32_t waitMs);
    bool HasWindow() const;
    // Sends a record to the log manager's endpoint; nothing without one.
    void Report(const UcxTraceRecord& record) const;

private:
    void Run();

    TraceConfig& trace_;
    mutable pfbase::CriticalSection lock_;   // guards the fields below
    pfbase::Event ended_{true, true};        // set while no window thread runs
    pfbase::Thread thread_;
    bool running_ = false;
    bool stopping_ = false;   // Stop came before the window was made
    pfmsg::MessageEndpoint* window_ = nullptr;
};

} // namespace ucx
