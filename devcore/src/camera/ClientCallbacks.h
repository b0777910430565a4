#pragma once
// The callbacks a client gave the camera object, with their user values:
// the report, data and scan-step callbacks of a run, the image-ready report
// the frame worker calls itself, and the message and command callbacks of
// the connection.
//
// Threads: the client sets them. The status worker calls the run's
// callbacks under the status lock (which a set also takes), so a set never
// changes a callback that is running. The frame worker reads the image-ready
// callback without that lock: a report callback running on the status
// worker may be waiting for the frame worker. The message and command
// callbacks are read under their own lock and called without it (the client
// may send commands from them).
#include "camera/ReportQueue.h"
#include "camera/WorkerBusy.h"
#include "tk/TKCriticalSection.h"

#include <devcore/DvcRecords.h>

#include <atomic>
#include <cstdint>

namespace devcore {

class CClientCallbacks {
public:
    void SetReportCallback(DvcReportCallback cb, uintptr_t user);
    // A run's report callback, also as the frame worker calls it for image
    // ready.
    void ArmReports(DvcReportCallback cb, uintptr_t user);
    void SetDataCallback(DvcDataCallback cb, void* data, uintptr_t user);
    // The end of a data transfer: its record is the client's again.
    void ForgetDataRecord() { dataRecord_ = nullptr; }
    void SetScanStepCallback(DvcScanStepCallback cb, uintptr_t user);

    // On the status worker, under the status lock with `busy` raised: every
    // queued report to the report callback (a scan step to the scan-step
    // callback), in order, or the data callback with `code`.
    void DrainReports(CReportQueue& reports, CWorkerBusy& busy);
    void CallData(int32_t code, CWorkerBusy& busy);
    // On the frame worker: image ready for `image`, when there is a callback.
    void ReportImageReady(const DvcImage* image) const;

    void SetMessageCallback(DvcMessageCallback cb, uintptr_t user);
    // Calls the stored message callback: false when there is none.
    bool CallMessageCallback(int32_t code, const uint8_t* message, int32_t& result);
    void SetCommandCallback(DvcCommandCallback cb, uintptr_t user);
    void CallCommandCallback(int32_t flag, CameraCommand* command);

private:
    TKCriticalSection statusLock_;   // guards the report, data and scan-step fields
    DvcReportCallback report_ = nullptr;
    uintptr_t reportUser_ = 0;
    DvcDataCallback dataCallback_ = nullptr;
    void* dataRecord_ = nullptr;
    uintptr_t dataUser_ = 0;
    DvcScanStepCallback scanStep_ = nullptr;
    uintptr_t scanStepUser_ = 0;
    std::atomic<DvcReportCallback> imageReady_{nullptr};
    std::atomic<uintptr_t> imageReadyUser_{0};

    TKCriticalSection connectionLock_;   // guards the four fields below
    DvcMessageCallback messageCallback_ = nullptr;
    uintptr_t messageUser_ = 0;
    DvcCommandCallback commandCallback_ = nullptr;
    uintptr_t commandUser_ = 0;
};

} // namespace devcore
