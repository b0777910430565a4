#pragma once
// The reports on their way to the client, in the order they are to reach
// it. Frame statuses are appended on the transport's thread, images and
// failures on the frame worker, a failed retrigger and the end of a scan on
// whichever thread ends them; only the status worker takes them, and it
// hands each to the client without the queue's lock.
//
// Threads: any thread appends and clears; the status worker takes. The lock
// is held only while one entry goes in or out, never across a callback.
#include "tk/TKCriticalSection.h"
#include "tk/TKList.h"

#include <devcore/DvcReports.h>

#include <cstdint>

namespace devcore {

// One report waiting for the client; value is 0 or the delivered image
// record's address. A scan step (code kScanStepStatus) carries the frames
// added and expected as they were when the frame went into the assembly.
struct UtFrameStatus {
    int32_t code;
    uintptr_t value;
    int32_t stepAdded = 0;
    int32_t stepExpected = 0;
};
// Not a report code of the client's: the entry goes to the scan step
// callback, in its place among the reports.
constexpr int32_t kScanStepStatus = -1;

class CReportQueue {
public:
    CReportQueue() = default;
    CReportQueue(const CReportQueue&) = delete;
    CReportQueue& operator=(const CReportQueue&) = delete;

    void Append(const UtFrameStatus& report);
    void Clear();
    // The oldest report, taken out; false when none waits.
    bool TakeFirst(UtFrameStatus& report);

private:
    TKCriticalSection lock_;
    TKList<UtFrameStatus> list_;
};

} // namespace devcore
