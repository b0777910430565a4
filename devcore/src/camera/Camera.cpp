/*
 * Builds the camera object from its parts, ties it to a camera id, and routes worker messages and
 * dispatch codes to the part that handles them. Reports travel through a queue: a caller appends
 * one and posts a message, and the status worker then drains the queue into the client's
 * callbacks. The frame worker processes frames and signals the end of a run or data transfer by
 * posting to the status worker in turn. Attach starts both workers, and Detach stops them before
 * the frame buffers are released.
 */
#include "camera/Camera.h"

#include "camera/SyntheticCamera.h"
#include "image/ImageRecord.h"
#include "image/TestImageDump.h"
#include "transport/StatusMaps.h"
#include "transport/Transport.h"

#include <algorithm>
#include <ctime>
#include <cstring>
#include <vector>

namespace devcore {

namespace {

int32_t* Words(void* record) { return static_cast<int32_t*>(record); }

} // namespace

// Members are built in the order the class declares them, so frames_ is handed workers_ before
// that object is constructed and must not use it until this constructor is done. The lambdas
// capture this and serve as the parts' way back into the camera.
CCamera::CCamera()
    : calibration_({sensor_, idLo_, idHi_, synthetic_,
                    [this](const DvcShadingParams& shading, const int32_t* linearity, void* destination,
                           int32_t& exposureTicks) {
                        return AcquireRawFrame(shading, linearity, destination, exposureTicks);
                    }}),
      frames_({run_, sensor_, online_, phaseCount_, settings_, engine_, transfer_, handOver_, frameLock_, outputs_,
               scanRun_, dibIntermediate_, workers_},
              {[this] { ApplyPendingOnlineChange(); }, [this](int32_t code) { ReportNoImage(code); },
               [this](DvcImage& delivery, bool report, bool processed) { ImageOut(delivery, report, processed); },
               [this] { StartQueuedRetrigger(); }, [this](DvcImage& target) { AddScanFrame(target); },
               [this] { return GetGainFactor(); }}),
      workers_([this](int message) { OnStatusMessage(message); }, [this](int message) { OnFrameMessage(message); }) {}

CCamera::~CCamera() {
    // Comes before the clearing because the status worker drains the same queue.
    Detach();
    reports_.Clear();
}

// Attaching an attached object detaches it first, which also clears the synthetic binding, so a
// synthetic camera has to be set after the Detach and before this call. If the synthetic camera
// refuses, everything is undone and the ids return to 0.
int32_t CCamera::Attach(uint32_t lo, uint32_t hi) {
    if (workers_.started()) Detach();
    workers_.Start();
    settings_.ResetForAttach();
    idLo_ = lo;
    idHi_ = hi;
    if (synthetic_ && !synthetic_->Attach()) {
        Detach();
        return DVC_CAMERA_NOT_OPEN;
    }
    return 0;
}

int32_t CCamera::Detach() {
    // Its delivery writes into the frame buffers freed below.
    if (synthetic_) synthetic_->Detach();
    synthetic_ = nullptr;
    if (workers_.started()) {
        idLo_ = idHi_ = 0;
        // Cooperative stop; a worker that stays is only reported. The queues
        // are the object's last members, so their destructors still wait for
        // such a worker before anything it uses goes away.
        workers_.Stop();
    }
    transfer_.DropScanAliases();
    transfer_.ReleaseFrameBuffers();
    return 0;
}

void CCamera::SetSensorGeometry(const SensorGeometry& sensor) {
    sensor_ = sensor;
    // The incoming mono flag is overridden: a sensor counts as mono when its Bayer phase lies
    // outside 1 to 4, unless its traits rule mono out.
    sensor_.mono = !(sensor.bayerPhase >= 1 && sensor.bayerPhase <= 4) && !sensor.traits().neverMono;
    // A depth of 14 gives 16383. Depths outside 1 to 30 pass 0, which keeps the shift within a
    // signed 32-bit integer.
    engine_.SetMaxValue(sensor.bitDepth > 0 && sensor.bitDepth < 31 ? (1 << sensor.bitDepth) - 1 : 0);
    dualReadout_ = sensor.traits().dualReadout;
    readoutVariant_ = 1;
    engine_.DibTables().Init(GetLutLength(sensor.bitDepth));
    if (sensor.traits().lineGridWords) ReadSensorType20();
}

int32_t CCamera::GetDataSize(int32_t kind, uint32_t& size) const {
    return ReferenceBlockSize(sensor_, kind, size);
}

void CCamera::AppendStatus(int32_t code, uintptr_t value) {
    // The report and its code are stored before the post, so the woken worker finds both.
    reports_.Append(UtFrameStatus{code, value});
    lastReportCode_ = code;
    workers_.PostStatus(kStatusDrain);
}

void CCamera::OnStatusMessage(int message) {
    switch (message) {
    case kStatusDrain: case kStatusEnd: case kStatusDrainAgain:
        callbacks_.DrainReports(reports_, workers_.statusBusy());
        break;
    case kStatusData: case kStatusDataEnd: callbacks_.CallData(lastReportCode_, workers_.statusBusy()); break;
    default: break;
    }
}

void CCamera::OnFrameMessage(int message) {
    switch (message) {
    case kFrameProcess: frames_.Process(); break;
    case kFrameData: DeliverData(message); break;
    case kFrameEnd: case kFrameDataEnd: ReportEnd(message); break;
    default: break;
    }
}

int32_t CCamera::ReportEnd(int32_t kind) {
    if (kind == kFrameEnd) {
        // The end report repeats the last code with value 0; it is queued before the post for the
        // same reason as in AppendStatus.
        reports_.Append(UtFrameStatus{lastReportCode_, 0});
        workers_.PostStatus(kStatusEnd);
        return 0;
    }
    if (kind == kFrameDataEnd) {
        callbacks_.ForgetDataRecord();
        workers_.PostStatus(kStatusDataEnd);
        return 0;
    }
    return kind - 3;
}

// A synthetic camera takes over every code. Otherwise the codes handled here come first, then the
// stored settings, and what those do not know goes to DispatchCamera. A missing or out-of-range
// record gives 2 in the cases that check it.
int32_t CCamera::Dispatch(int32_t code, void* record) {
    if (synthetic_) return synthetic_->Dispatch(code, record);
    int32_t* w = Words(record);
    switch (code) {
    case 2:
        return link_.FirmwareInformation(record);
    case 4:
        if (!record) return 2;
        w[0] = sensor_.altWidth;
        w[1] = sensor_.altHeight;
        return 0;
    case 6:
        if (!record) return 2;
        StoreLinearity(w);
        return 0;
    case 23:
        // The frame path takes frame numbers modulo the count.
        if (!record || w[0] < 1 || w[0] > CRawIntake::kPhases) return 2;
        // The object's count and the engine's are set together so that they stay equal.
        phaseCount_ = w[0];
        engine_.SetPhaseCount(w[0]);
        return 0;
    default: break;
    }
    const int32_t stored = settings_.Dispatch(code, record);
    return stored != CCameraSettings::kNotASetting ? stored : DispatchCamera(code, record);
}

// Reads as many bytes as settings_.linearity holds when it copies, without a null check, so
// callers must pass a full array.
void CCamera::StoreLinearity(const int32_t* values) {
    // A single acquisition waiting for its image keeps the values for the
    // acquisition queued behind it.
    if (singleState_ == 1) retrigger_.KeepLinearity(values);
    else std::memcpy(settings_.linearity, values, sizeof settings_.linearity);
}

} // namespace devcore
