/*
 * Holds the client's callbacks with their user values and makes the calls. Report, data and scan
 * step callbacks run under the status lock, so another thread replacing one waits until the
 * running call has returned. Message and command callbacks are copied under the connection lock
 * and called after its release.
 */
#include "camera/ClientCallbacks.h"

#include "tk/TKScopedLock.h"

namespace devcore {

void CClientCallbacks::SetReportCallback(DvcReportCallback cb, uintptr_t user) {
    TKScopedLock hold(statusLock_);
    report_ = cb;
    reportUser_ = user;
}

void CClientCallbacks::ArmReports(DvcReportCallback cb, uintptr_t user) {
    SetReportCallback(cb, user);
    // A separate copy for ReportImageReady: a later SetReportCallback does not change it.
    imageReady_ = cb;
    imageReadyUser_ = user;
}

void CClientCallbacks::SetDataCallback(DvcDataCallback cb, void* data, uintptr_t user) {
    TKScopedLock hold(statusLock_);
    dataCallback_ = cb;
    dataRecord_ = data;
    dataUser_ = user;
}

void CClientCallbacks::SetScanStepCallback(DvcScanStepCallback cb, uintptr_t user) {
    TKScopedLock hold(statusLock_);
    scanStep_ = cb;
    scanStepUser_ = user;
}

void CClientCallbacks::DrainReports(CReportQueue& reports, CWorkerBusy& busy) {
    TKScopedLock hold(statusLock_);
    // Declared after the lock, so the busy flag is lowered before the lock is released.
    const CWorkerBusy::Scope raised(busy);
    UtFrameStatus s{};
    while (reports.TakeFirst(s)) {
        // Scan steps have their own callback; without one they are taken off the queue and
        // dropped, not sent to the report callback.
        if (s.code == kScanStepStatus) {
            if (scanStep_) scanStep_(s.stepAdded, s.stepExpected, scanStepUser_);
        } else if (report_) {
            report_(s.code, s.value, reportUser_);
        }
    }
}

void CClientCallbacks::CallData(int32_t code, CWorkerBusy& busy) {
    TKScopedLock hold(statusLock_);
    const CWorkerBusy::Scope raised(busy);
    if (dataCallback_) dataCallback_(code, dataRecord_, dataUser_);
}

void CClientCallbacks::ReportImageReady(const DvcImage* image) const {
    // Reads the armed copy without the status lock, so an image report does not wait for a drain
    // in progress.
    const DvcReportCallback report = imageReady_;
    if (report) report(DVC_REPORT_IMAGE_READY, reinterpret_cast<uintptr_t>(image), imageReadyUser_);
}

void CClientCallbacks::SetMessageCallback(DvcMessageCallback cb, uintptr_t user) {
    TKScopedLock g(connectionLock_);
    messageCallback_ = cb;
    messageUser_ = user;
}

bool CClientCallbacks::CallMessageCallback(int32_t code, const uint8_t* message, int32_t& result) {
    DvcMessageCallback cb;
    uintptr_t user;
    {
        // Callback and user value are copied together, so a concurrent change cannot mix an old
        // one with a new one.
        TKScopedLock g(connectionLock_);
        cb = messageCallback_;
        user = messageUser_;
    }
    // Without a callback the result is left untouched, and false tells the caller so.
    if (!cb) return false;
    result = cb(code, user, message);
    return true;
}

void CClientCallbacks::SetCommandCallback(DvcCommandCallback cb, uintptr_t user) {
    TKScopedLock g(connectionLock_);
    commandCallback_ = cb;
    commandUser_ = user;
}

void CClientCallbacks::CallCommandCallback(int32_t flag, CameraCommand* command) {
    DvcCommandCallback cb;
    uintptr_t user;
    {
        TKScopedLock g(connectionLock_);
        cb = commandCallback_;
        user = commandUser_;
    }
    // Called without the lock: the client may send commands from here.
    if (cb) cb(flag ? 1 : 0, user, command);
}

} // namespace devcore
