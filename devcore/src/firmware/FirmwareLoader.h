#pragma once
// What the control core writes into a camera through its loader: new
// firmware from an Intel HEX text, and the universal mapping (maker, model
// and the id a generic board presents itself as).
//
// A FirmwareLoader lives for one call and blocks its caller's thread for the
// whole download (up to about two minutes). It connects the camera itself
// (normally or as a loader) and leaves it as the restart left it. Its waits
// go through pfbase::Delay and its time limits through the platform clock,
// so a test runs them on a clock it advances.
#include "devcore/DvcRecords.h"

#include <cstdint>
#include <string>

namespace devcore {

// The loader's begin- and end-programming codes (command 243, byte 2); the
// simulated loader knows the same two values.
constexpr uint8_t kProgramBegin = 0xB5;
constexpr uint8_t kProgramEnd = 0xE5;

// Command codes of the firmware and its loader.
enum FirmwareCommand : uint8_t {
    kFwCameraVersion = 1,
    kFwMappingDirect = 26,
    kFwLoaderVersion = 225,
    kFwErase = 240,
    kFwWriteFlash = 241,
    kFwProgramMode = 242,
    kFwProgramBracket = 243,
    kFwFirmwareId = 244,
    kFwMappingLoader = 246,
    kFwRestart = 250,
    kFwRebootToLoader = 251,
};

constexpr int32_t kFirmwareSteps = 23;

struct MappingData {
    const char* maker = nullptr;
    int32_t makerLength = 0;
    const char* model = nullptr;
    int32_t modelLength = 0;
    uint32_t newIdLo = 0;
    uint32_t newIdHi = 0;
};

class FirmwareLoader {
public:
    FirmwareLoader(uint32_t lo, uint32_t hi, const char* hexText, int32_t modeFlag, FirmwareProgressProc progress,
                   uintptr_t user, const MappingData* mapping);

    // Steps 1, 2, 3 and 10: 0, or the stage that failed (1 to 4).
    int EnterLoader();
    // Steps 11 to 21: 0, 1 transport failure, 2 wrong echo, 3 camera status,
    // 4 HEX download failed.
    int FlashFirmware();
    // Step 22: 0, or 1 to 4.
    int Finish();
    // Command 26 (direct) or 246 (in the loader) with the mapping blocks.
    int32_t WriteMapping(uint8_t code);

    int32_t loaderState() const { return loaderState_; }
    int64_t firmwareId() const { return firmwareId_; }
    const VersionRecord& loaderVersion() const { return version_; }
    uint32_t idLo() const { return lo_; }
    uint32_t idHi() const { return hi_; }

private:
    void Announce(int32_t step);
    void Fail(int32_t step);
    // One command with its answer in `answer`: the transport's result.
    int32_t Send(uint8_t* bytes, uint32_t timeoutMs, uint8_t* answer);
    // 0, 1 transport failure, 2 wrong echo, 3 camera status.
    int32_t Simple(uint8_t code, uint8_t byte1, uint8_t byte2, uint32_t timeoutMs);
    int32_t ReadLoaderVersion();
    int32_t WriteBlock(const char* data, int32_t length, uint8_t code, uint8_t block);
    int32_t WriteFlash(const uint8_t* data, uint32_t address, int count);
    int32_t Reconnect(uint32_t limitMs, uint32_t firstResetMs, uint8_t confirmCode, uint32_t confirmTimeout,
                      uint32_t settleMs);

    uint32_t lo_;
    uint32_t hi_;
    int32_t loaderState_ = 0;
    int64_t firmwareId_ = -1;
    int32_t valueA_ = 0;
    int32_t valueB_ = 0;
    VersionRecord version_{};
    int32_t failedStep_ = 0;
    const char* hexText_;
    [[maybe_unused]] int32_t modeFlag_;
    FirmwareProgressProc progress_;
    uintptr_t user_;
    const MappingData* mapping_;
};

// The download entry points; their results as the camera object returns
// them before translation. A HEX text is checked whole first: a bad one
// fails step 19 with 1 before anything reaches the camera.
int32_t UpdateFirmware(uint32_t lo, uint32_t hi, const char* hexText, int32_t modeFlag,
                       FirmwareProgressProc progress, uintptr_t user);
int32_t UpdateFirmwareEx(uint32_t lo, uint32_t hi, const char* hexText, int32_t modeFlag,
                         FirmwareProgressProc progress, uintptr_t user, const MappingData& mapping);
int32_t GetLoaderVersion(uint32_t lo, uint32_t hi, VersionRecord& record);

} // namespace devcore
