// Frame arrival in the camera object: the transport's frame callback
// offers each filled frame buffer to the hand-over and wakes the frame
// worker (CFrameWorker does the work on a set); the one-frame data transfer
// is delivered on the frame worker too.
#include "camera/Camera.h"

#include "transport/Transport.h"

#include <algorithm>
#include <cstring>

namespace devcore {

void CCamera::HoldTransportFrames() {
    if (synthetic_) return;
    // A transport that does not know the request writes its ring as before.
    transport::BusL_InternConfig(idLo_, idHi_, reinterpret_cast<int32_t*>(uintptr_t(1)), BUSL_CONFIG_HOLD_FRAMES);
}

void CCamera::HandBackFrame(const void* address) {
    if (synthetic_ || !address) return;
    transport::BusL_InternConfig(idLo_, idHi_, reinterpret_cast<int32_t*>(const_cast<void*>(address)),
                                 BUSL_CONFIG_HAND_BACK);
}

void CCamera::OnFrame(int32_t status, FrameBufferEntry* entry) {
    const int32_t mapped = MapFrameStatus(status);
    const int32_t queued = status == BUSL_FRAME_COMPLETE       ? DVC_REPORT_FRAME_ARRIVED
                           : status == BUSL_FRAME_COMPLETE_ALT ? DVC_REPORT_FRAME_ARRIVED_ALT
                                                               : mapped;
    lastReportCode_ = mapped;
    // A single run whose frame came incomplete, or was not found, is over
    // without its image (before the client hears of it): a next start is
    // no retrigger behind it, which would wait for an image that never
    // comes.
    if ((status == BUSL_FRAME_INCOMPLETE || (status == BUSL_FRAME_RECEIVED && !entry)) &&
        run_.runKind == DVC_RUN_SINGLE)
        EndPendingSingle();
    reports_.Append(UtFrameStatus{queued, 0});
    workers_.WakeStatus();
    if ((status != BUSL_FRAME_COMPLETE && status != BUSL_FRAME_COMPLETE_ALT) || !entry) return;

    CFrameHandOver::Offered offered;
    {
        CsGuard g(frameLock_);
        offered = handOver_.Offer(*entry, run_.extraInUse, online_, phaseCount_);
        if (offered.growPhases) {
            ++phaseCount_;
            engine_.SetPhaseCount(phaseCount_);
        }
    }
    if (!offered.wake) return;
    workers_.WakeFrames();
    // Through the frame lock once more, now that the worker was woken.
    CsGuard g(frameLock_);
}

void CCamera::ReportNoImage(int32_t code) {
    // A single run whose frame the worker could not use is over without its
    // image, as one whose frame came incomplete (OnFrame): before the client
    // hears of it, so that its next start runs instead of waiting behind a
    // frame that never comes.
    if (run_.runKind == DVC_RUN_SINGLE) EndPendingSingle();
    reports_.Append(UtFrameStatus{code, 0});
    lastReportCode_ = code;
    workers_.PostStatus(kStatusEnd);
}

void CCamera::ApplyPendingOnlineChange() {
    CsGuard g(parameterLock_);
    if (!onlineChangePending_) return;
    onlineChangePending_ = false;
    ApplyOnlineParameter();
}

void CCamera::ImageOut(DvcImage& delivery, bool report, bool processed) {
    // Not through the status worker's lock: a report callback running there
    // may be waiting for this worker.
    if (report) callbacks_.ReportImageReady(&delivery);
    EndPendingSingle();
    if (processed) {
        AppendStatus(DVC_REPORT_IMAGE_DELIVERED, reinterpret_cast<uintptr_t>(&delivery));
    } else {
        reports_.Append(UtFrameStatus{lastReportCode_, reinterpret_cast<uintptr_t>(&delivery)});
        workers_.PostStatus(kStatusDrain);
    }
}

void CCamera::EndPendingSingle() {
    int32_t pending = 1;
    singleState_.compare_exchange_strong(pending, 2);
}

void CCamera::OnDataTransfer(int32_t status, FrameBufferEntry* entry) {
    lastReportCode_ = MapFrameStatus(status);
    transportData_ = entry ? *entry : FrameBufferEntry{nullptr, 0};
    workers_.PostFrame(status == BUSL_FRAME_COMPLETE || status == BUSL_FRAME_COMPLETE_ALT ? kFrameData : kFrameDataEnd);
}

void CCamera::DeliverData(int message) {
    const CWorkerBusy::Scope busy(workers_.frameBusy());
    DataTransferRecord* record = clientData_;
    if (record && record->buffer && transportData_.address) {
        const uint32_t n = std::min(transportData_.size, record->size);
        if (record->buffer != transportData_.address) std::memmove(record->buffer, transportData_.address, n);
        record->size = n;
    }
    dataState_ = 0;
    workers_.PostStatus(message);
}

} // namespace devcore
