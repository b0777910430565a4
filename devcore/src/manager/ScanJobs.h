#pragma once
// The manager's twelve sensor-shift assembly jobs. A job is bound to a
// caller's output image by the first frame of a scan and released when the
// scan is complete or the caller ends it; one output image is fed by one
// thread at a time.
//
// Threads: the lock guards only binding and release; the frame work of a
// job runs outside it.
#include "services/ScanAssembly.h"
#include "tk/TKCriticalSection.h"

#include <devcore/DvcRecords.h>

#include <array>
#include <memory>

namespace devcore {

constexpr int kScanJobs = 12;

class ScanJobs {
public:
    ScanJobs();
    ~ScanJobs();
    ScanJobs(const ScanJobs&) = delete;
    ScanJobs& operator=(const ScanJobs&) = delete;

    // 0, 1 when no job is free, 2 for bad input or geometry (the job stays
    // bound until End).
    int32_t Step(const DvcScanAssembleParams& params, DvcImage& output);
    int32_t End(const DvcImage* output);
    // The output an assembly of this frame gives; 2 for a frame that is not
    // a single plane or a geometry the assembly refuses.
    static int32_t Info(const DvcScanAssembleParams& params, DvcImageInfo& info);
    int boundJobs() const;

private:
    struct Job {
        const DvcImage* output = nullptr;
        std::unique_ptr<CScanAssembly> assembly;
    };
    // Configures `a` for the params' frame; 0 with the output size.
    static int32_t Configure(CScanAssembly& a, const DvcScanAssembleParams& params, int& width, int& height,
                             int& planes);

    mutable TKCriticalSection lock_;
    std::array<Job, kScanJobs> jobs_;
};

} // namespace devcore
