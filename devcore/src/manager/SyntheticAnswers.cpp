// The camera manager's transport calls that the synthetic camera answers
// for its own id, and its creation at DVC_Init. Every other id gets the
// transport's answer as it is.
#include "manager/CameraManager.h"

#include "base/DebugOutput.h"
#include "transport/StatusMaps.h"
#include "transport/Transport.h"

#include <new>

namespace devcore {

void CCameraManager::CreateSyntheticCamera() {
    if (synthetic_) {
        // Camera objects bound to the old one go on without it.
        synthetic_->Detach();
        for (int i = 0; i < count_; ++i)
            if (cameras_[size_t(i)]->syntheticCamera() == synthetic_.get()) cameras_[size_t(i)]->SetSyntheticCamera(nullptr);
        synthetic_.reset();
    }
    if (!SyntheticCameraSwitchedOn()) return;
    try {
        synthetic_ = std::make_unique<CSyntheticCamera>(&CCameraManager::EventForwarder,
                                                        reinterpret_cast<uintptr_t>(this));
    } catch (...) {
        pfbase::DebugPrintf("DVC_Init: the synthetic camera cannot be made\n");
        return;
    }
    if (synthetic_->Start() != 0) {
        pfbase::DebugPrintf("DVC_Init: the synthetic camera does not start\n");
        synthetic_.reset();
    }
}

int32_t CCameraManager::FindCameras(uint32_t maskLo, uint32_t maskHi, int32_t* count, uint64_t* ids) {
    const int32_t r = TransportStatus(transport::BusL_FindCameras(maskLo, maskHi, count, ids));
    if (synthetic_ && count && *count == 0) return synthetic_->FindCameras(maskLo, maskHi, count, ids);
    return r;
}

int32_t CCameraManager::OperateCommand(uint32_t lo, uint32_t hi, CameraCommand* command) {
    // The synthetic id is not on the transport: nothing is sent for it.
    if (CSyntheticCamera* s = SyntheticFor(lo, hi)) return s->OperateCommand(lo, hi, command);
    return TransportStatus(transport::BusL_OperateCommand(lo, hi, command));
}

int32_t CCameraManager::ReadDataFromCamera(uint32_t lo, uint32_t hi, uint32_t length, void* data, uint32_t kind,
                                           uint32_t subkind, uint32_t* cameraAddress, uint32_t timeoutMs) {
    if (CSyntheticCamera* s = SyntheticFor(lo, hi)) return s->ReadData(length, data, kind, subkind, cameraAddress, timeoutMs);
    if (!IsOpen(lo, hi)) return DVC_CAMERA_NOT_OPEN;
    return TransportStatus(
        transport::BusL_ReadDataFromCamera(lo, hi, length, data, kind, subkind, cameraAddress, timeoutMs));
}

} // namespace devcore
