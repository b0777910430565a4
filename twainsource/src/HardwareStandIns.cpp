// STAND-IN until camera initialisation and capture are merged: the least of
// CHardware::Initialize, ChangeCamera and AcquireImage that lets the device
// source open a camera, lose it and find it again. Initialize opens the
// first camera the camera API finds and lists it in CAP_DEVICE; the capture
// takes no image. This file and its section in Hardware.h go with the merge.
#include "Hardware.h"

#include "common/TwainSourceDD.h"
#include "twain/Constants.h"

#include <cstdio>

bool CHardware::Initialize() {
    CameraList() = HardwareCameraList{};
    int32_t count = kHardwareCameraSlots;
    if (camapi::ucxFindCameras(&count, CameraList().guids) != 0 || count <= 0) return false;
    CameraList().count = count > kHardwareCameraSlots ? kHardwareCameraSlots : count;
    m_nCamera = 0;
    if (camapi::ucxOpenCamera(GuidLo(), GuidHi()) != 0) return false;
    m_types[0] = camapi::ucxGetCameraType(GuidLo(), GuidHi());
    if (camapi::ucxGetCameraTypeSummary(GuidLo(), GuidHi(), &m_summaries[0]) != 0) return false;
    char id[32];
    std::snprintf(id, sizeof id, "%08X", GuidLo());
    m_cameraIds[0] = id;
    if (CTWAINCap* device = m_pSource ? m_pSource->GetCap(CAP_DEVICE) : nullptr) {
        device->SetNotify(false);
        device->RemoveAllItems();
        device->SetString(GetCameraId(), CAPITEM_VALUE | CAPITEM_ALLOWED | CAPITEM_CURRENT | CAPITEM_DEFAULT, true,
                          nullptr, false);
        device->SetNotify(true);
    }
    return true;
}

bool CHardware::ChangeCamera(CTWAINCap*, bool) {
    if (camapi::ucxIsOpen(GuidLo(), GuidHi())) camapi::ucxCloseCamera(GuidLo(), GuidHi());
    return Initialize();
}

pfbase::GlobalHandle CHardware::AcquireImage(TW_IMAGEINFO*, pfbase::GlobalHandle) { return nullptr; }
