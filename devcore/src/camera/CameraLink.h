#pragma once
// The camera object's link to its camera over the transport: camera
// commands, the versions read from the camera and from the blocks stored in
// it, the sensor registers, the FPGA upload at open and the firmware
// loader's entries. The synthetic camera answers versions and the FPGA
// status itself. It reads the owner's camera id, synthetic binding and
// sensor geometry, which the owner sets before it uses the link.
//
// Threads: the client thread; the frame worker reads the gain registers of
// an averaged run.
#include "camera/ReadoutGeometry.h"
#include "firmware/FirmwareLoader.h"

#include <devcore/DvcRecords.h>

#include <cstdint>

namespace devcore {

class CSyntheticCamera;

class CCameraLink {
public:
    CCameraLink(const SensorGeometry& sensor, const uint32_t& lo, const uint32_t& hi,
                CSyntheticCamera* const& synthetic);
    CCameraLink(const CCameraLink&) = delete;
    CCameraLink& operator=(const CCameraLink&) = delete;

    // Camera command with a 1000 ms timeout: the transport's result.
    int32_t Command(uint8_t code, uint8_t p1, uint8_t p2, uint8_t p3, uint8_t* answer);
    // Versions read from the camera (kind 4: the 1394 driver). 2 for an
    // unknown kind, 1 for a malformed answer, 34 or 35 for a capability the
    // firmware lacks, 7 when the parameter block has no length.
    int32_t GetVersion(int32_t kind, VersionRecord& record);
    // Camera command 82: 1 when it fails (outputs unchanged).
    int32_t ReadSensorRegister(int32_t& value, int32_t& second, int32_t flags, int32_t index);
    // FPGA upload: 0, 23 (the length does not match the bit count), 24 (the
    // camera cannot take a bitstream) or the translated transport status.
    int32_t LoadFpga(const void* image, int32_t length);
    // The loader downloads with this camera's id; translated.
    int32_t UpdateFirmware(const char* hexText, int32_t modeFlag, FirmwareProgressProc progress, uintptr_t user);
    int32_t UpdateFirmwareEx(const char* hexText, int32_t modeFlag, FirmwareProgressProc progress, uintptr_t user,
                             const MappingData& mapping);
    // Dispatch code 2: the loader's version into a VersionRecord; translated.
    int32_t FirmwareInformation(void* record);

private:
    int32_t ReadParameterBlockVersion(VersionRecord& record);
    // Version kinds 10 and 11: the block's magic and its header.
    int32_t ReadBlockVersion(int32_t kind, VersionRecord& record);

    const SensorGeometry& sensor_;
    const uint32_t& lo_;
    const uint32_t& hi_;
    CSyntheticCamera* const& synthetic_;
    int32_t firmwareCaps_ = 1;   // what the firmware's version answer can carry
};

} // namespace devcore
