/*
 * Gathers the frames of a scan, one per Step call, into the caller's output image. Step finds the
 * slot by the address of that image or takes a free one, sets up the slot's assembly on a first
 * frame, adds the frame, and on completion fills in the image's descriptive fields and frees the
 * slot. A freed slot keeps its assembly object for the next scan. Info runs the same geometry
 * set-up on a temporary assembly and touches no slot.
 */
#include "manager/ScanJobs.h"

#include "tk/TKScopedLock.h"

namespace devcore {

ScanJobs::ScanJobs() = default;
ScanJobs::~ScanJobs() = default;

int ScanJobs::boundJobs() const {
    TKScopedLock g(lock_);
    int n = 0;
    for (const Job& j : jobs_) n += j.output != nullptr;
    return n;
}

int32_t ScanJobs::Configure(CScanAssembly& a, const DvcScanAssembleParams& params, int& width, int& height,
                            int& planes) {
    const DvcImage* frame = params.frame;
    if (!frame || !frame->data || frame->format != DVC_FORMAT_SINGLE_PLANE) return DVC_BAD_ARGUMENT;
    a.SetBayerPhase(params.bayerPhase);
    if (a.Configure(params.scanType, frame->width, frame->height, frame->bitDepth, params.regionX, params.regionY,
                    params.regionWidth, params.regionHeight) != kScanConfigured)
        return DVC_BAD_ARGUMENT;
    width = height = planes = 0;
    if (a.GetOutputSize(width, height, planes) != kScanConfigured) return DVC_BAD_ARGUMENT;
    return DVC_SUCCESS;
}

int32_t ScanJobs::Step(const DvcScanAssembleParams& params, DvcImage& output) {
    Job* job = nullptr;
    {
        TKScopedLock g(lock_);
        // The whole table is searched for this image before a free slot is taken. With slot 0 free
        // and the image in slot 1, a single pass taking the first fit would bind the image twice.
        for (Job& j : jobs_)
            if (j.output == &output) job = &j;
        if (!job) {
            for (Job& j : jobs_)
                if (!j.output) {
                    job = &j;
                    break;
                }
            if (!job) return DVC_FAILURE;
            job->output = &output;
        }
    }
    const DvcImage* frame = params.frame;
    if (!frame || !frame->data || frame->format != DVC_FORMAT_SINGLE_PLANE) return DVC_BAD_ARGUMENT;
    // This can run outside the lock because the slot is bound by now, and Step gives a new image
    // only slots whose output is null.
    if (!job->assembly) job->assembly = std::make_unique<CScanAssembly>();
    CScanAssembly& a = *job->assembly;
    // Zero starts a scan afresh, even when the image is still bound to an unfinished one.
    if (params.continuation == 0) {
        int width = 0, height = 0, planes = 0;
        if (Configure(a, params, width, height, planes) != DVC_SUCCESS) return DVC_BAD_ARGUMENT;
        const int32_t format = planes == 3 ? DVC_FORMAT_PLANES : DVC_FORMAT_SINGLE_PLANE;
        const int n = a.GetScanFactor();
        // The image may be larger than needed but not smaller, and its samples are written as
        // 16-bit words. A scan factor of 3 needs an image count of at least 9.
        if (output.width < width || output.height < height || output.format != format || output.bitDepth <= 8 ||
            params.imageCount < n * n)
            return DVC_BAD_ARGUMENT;
        a.SetCombineMode(params.scanOrder);
        a.SetNormalisation(params.normalise, params.normaliseGain);
        const int attached =
            format == DVC_FORMAT_PLANES
                ? a.AttachOutput(static_cast<uint16_t*>(output.plane[0]), static_cast<uint16_t*>(output.plane[1]),
                                 static_cast<uint16_t*>(output.plane[2]), output.width, output.height)
                : a.AttachPackedOutput(static_cast<uint16_t*>(output.data), output.width, output.height);
        if (attached != 0) return DVC_BAD_ARGUMENT;
        a.ResetFrameCount();
    } else if (a.IsDifferentInput(frame->width, frame->height, frame->bitDepth)) {
        return DVC_BAD_ARGUMENT;
    }
    if (a.AddFrame(*frame) != 0) return DVC_BAD_ARGUMENT;
    // Success here means that the frame was taken, not that the scan is done; the fields below are
    // still unset.
    if (!a.IsComplete()) return DVC_SUCCESS;
    a.Finish();
    output.bayerPhase = params.bayerPhase;
    // These fields come from the frame that completed the scan, not from the first one.
    output.rawState = frame->rawState;
    output.defectsCorrected = frame->defectsCorrected;
    output.exposureTicks = frame->exposureTicks;
    output.fineExposure = frame->fineExposure;
    output.interpolated = output.format == DVC_FORMAT_PLANES ? 1 : 0;
    // Other threads read the output pointers under the lock while looking for a slot, so the
    // release takes it again.
    TKScopedLock g(lock_);
    job->output = nullptr;
    return DVC_SUCCESS;
}

int32_t ScanJobs::End(const DvcImage* output) {
    TKScopedLock g(lock_);
    for (Job& j : jobs_)
        if (output && j.output == output) j.output = nullptr;
    return DVC_SUCCESS;
}

int32_t ScanJobs::Info(const DvcScanAssembleParams& params, DvcImageInfo& info) {
    CScanAssembly a;
    int width = 0, height = 0, planes = 0;
    if (Configure(a, params, width, height, planes) != DVC_SUCCESS) return DVC_BAD_ARGUMENT;
    info.width = width;
    info.height = height;
    info.format = planes == 3 ? DVC_FORMAT_PLANES : DVC_FORMAT_SINGLE_PLANE;
    // The frame pointer can be used here because Configure has refused a null frame.
    info.bitDepth = params.frame->bitDepth;
    info.bytesPerSample = 2;
    info.exposureTicks = 0;
    info.reserved32[0] = 0;
    return DVC_SUCCESS;
}

} // namespace devcore
