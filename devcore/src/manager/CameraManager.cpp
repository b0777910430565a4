#include "manager/CameraManager.h"

namespace devcore {

CameraManager& CameraManager::Instance() {
    static CameraManager manager;
    return manager;
}

int CameraManager::FindCamera(uint32_t lo, uint32_t hi) const {
    if (cameras_.empty()) return -1;
    for (size_t i = 0; i < cameras_.size(); ++i)
        if (cameras_[i].lo == lo && cameras_[i].hi == hi) return int(i);
    return -2;
}

void CameraManager::AddCamera(uint32_t lo, uint32_t hi) {
    if (!IsOpen(lo, hi)) cameras_.push_back(CameraId{lo, hi});
}

void CameraManager::RemoveCamera(uint32_t lo, uint32_t hi) {
    const int i = FindCamera(lo, hi);
    if (i >= 0) cameras_.erase(cameras_.begin() + i);
}

} // namespace devcore
