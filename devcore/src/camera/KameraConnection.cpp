// The camera object's connection side: the FPGA upload at open, the feature
// table load and the firmware loader entries.
#include "camera/Kamera.h"

#include "camera/SyntheticCamera.h"
#include "transport/StatusMaps.h"
#include "transport/Transport.h"

#include <cstring>

namespace devcore {

int32_t CKamera::LoadFpga(const void* image, int32_t length) {
    int32_t status = 0;
    int32_t r = TransportStatus(transport::BusL_GetFPGAStatus(idLo_, idHi_, &status));
    if (synthetic_) r = synthetic_->FpgaStatus(status);
    if (r != DVC_SUCCESS) return r;
    if (status == 1) return DVC_FPGA_LOAD_FAILED;
    if (status == 2) return DVC_SUCCESS;
    if (image == nullptr || length <= 4) return DVC_FPGA_LENGTH_MISMATCH;
    uint32_t bits = 0;
    std::memcpy(&bits, image, 4);
    const uint64_t bytes = (uint64_t(bits) + 7) / 8;
    if (bytes + 4 != uint64_t(length)) return DVC_FPGA_LENGTH_MISMATCH;
    // The camera takes the byte count as its address words.
    uint32_t address[2] = {uint32_t(bytes), 0};
    const uint32_t timeoutMs = uint32_t(10 * (bytes / 20) + 50);
    void* data = const_cast<uint8_t*>(static_cast<const uint8_t*>(image) + 4);
    const int32_t written = TransportStatus(
        transport::BusL_WriteDataToCamera(idLo_, idHi_, uint32_t(bytes), data, 2, 0, address, timeoutMs));
    if (written != DVC_SUCCESS) return written;
    // A camera that took the bytes but not the configuration (another
    // bitstream length than it expects) is not opened as configured.
    const int32_t after = TransportStatus(transport::BusL_GetFPGAStatus(idLo_, idHi_, &status));
    if (after != DVC_SUCCESS) return after;
    return status == 2 ? DVC_SUCCESS : DVC_FPGA_LOAD_FAILED;
}

int32_t CKamera::LoadFeatures() {
    // The synthetic camera has no feature registers to read.
    if (synthetic_) return synthetic_->attached() ? DVC_SUCCESS : DVC_CAMERA_NOT_OPEN;
    return TransportStatus(features_.Load(idLo_, idHi_));
}

int32_t CKamera::UpdateFirmware(const char* hexText, int32_t modeFlag, FirmwareProgressProc progress,
                                uintptr_t user) {
    return TransportStatus(devcore::UpdateFirmware(idLo_, idHi_, hexText, modeFlag, progress, user));
}

int32_t CKamera::UpdateFirmwareEx(const char* hexText, int32_t modeFlag, FirmwareProgressProc progress,
                                  uintptr_t user, const MappingData& mapping) {
    return TransportStatus(devcore::UpdateFirmwareEx(idLo_, idHi_, hexText, modeFlag, progress, user, mapping));
}

int32_t CKamera::FirmwareInformation(void* record) {
    if (record == nullptr) return DVC_BAD_ARGUMENT;
    VersionRecord version{};
    const int32_t r = GetLoaderVersion(idLo_, idHi_, version);
    if (r == 0) std::memcpy(record, &version, sizeof version);
    return TransportStatus(r);
}

} // namespace devcore
