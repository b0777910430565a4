#pragma once
// A single acquisition queued while the previous one's image is pending;
// the frame worker starts it after that image. The part also keeps the
// linearity values dispatch code 6 gives while the image is pending: they
// belong to the acquisition behind it.
//
// Threads: the client queues, keeps values and cancels; the frame worker
// takes; each under the part's lock.
#include "camera/Acquisition.h"
#include "tk/TKCriticalSection.h"

#include <devcore/DvcRecords.h>

#include <cstdint>
#include <vector>

namespace devcore {

class CRetriggerQueue {
public:
    struct Request {
        HeldAcquisition acq;
        HeldProcess process;
        std::vector<DvcImage*> images;
        DvcReportCallback cb = nullptr;
        uintptr_t user = 0;
    };

    // 0; DVC_START_RUNNING while one is queued already, DVC_FAILURE when the
    // acquisition's line list cannot be kept.
    int32_t Queue(const DvcAcquisParams& acq, const DvcProcessParams& process, DvcImage** images, int32_t count,
                  DvcReportCallback cb, uintptr_t user);
    // The queued request, taken out, and the values kept for it into
    // `linearity` (three values); false when none is queued.
    bool Take(Request& request, int32_t* linearity);
    void Cancel();
    void KeepLinearity(const int32_t* values);
    // Three values.
    const int32_t* keptLinearity() const { return linearity_; }

private:
    TKCriticalSection lock_;
    Request request_;
    bool pending_ = false;
    int32_t linearity_[3] = {};
};

} // namespace devcore
