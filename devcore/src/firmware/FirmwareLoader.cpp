/*
 * Replaces a camera's firmware or its id mapping over the bus by rebooting the camera into its
 * loader, sending 32-byte commands and restarting it. A FirmwareLoader carries one run:
 * EnterLoader must come first, as it stores the loader version that WriteMapping depends on, then
 * FlashFirmware or WriteMapping does the writing, and Finish brings the camera back. The free
 * functions at the end choose that sequence and stop at the first step that fails. Every command
 * passes through Send, and progress goes to the caller's callback as a step number with the failed
 * step beside it.
 */
#include "firmware/FirmwareLoader.h"

#include "base/Clock.h"
#include "base/Delay.h"
#include "firmware/IntelHex.h"
#include "transport/Transport.h"

#include <algorithm>
#include <cstring>

namespace devcore {

namespace {

constexpr uint32_t kBusResetTag = 0x42525354;   // "BRST"
constexpr uint32_t kRebootLimitMs = 40000;
constexpr uint32_t kRestartLimitMs = 50000;
constexpr uint32_t kResetSpacingMs = 4000;
// A flash command has 6 header bytes (code, count, four of address), so 26 data bytes fill its 32.
constexpr int kFlashChunk = 26;
// Four header bytes and 28 of data make 32. Being a multiple of 4, it leaves padding to the last
// chunk alone.
constexpr int kBlockChunk = 28;

// A status from the camera arrives added to BUSL_ERR_COMMAND_ANSWER, so 1 to 255 above it counts;
// the bare base value does not and is handled apart by the callers.
bool IsCameraStatus(int32_t r) { return r > BUSL_ERR_COMMAND_ANSWER && r <= BUSL_ERR_COMMAND_ANSWER + 255; }

int64_t Now() { return pfbase::GetTickCount64(); }

} // namespace

FirmwareLoader::FirmwareLoader(uint32_t lo, uint32_t hi, const char* hexText, int32_t modeFlag,
                               FirmwareProgressProc progress, uintptr_t user, const MappingData* mapping)
    : lo_(lo), hi_(hi), hexText_(hexText), modeFlag_(modeFlag), progress_(progress), user_(user),
      mapping_(mapping) {}

void FirmwareLoader::Announce(int32_t step) {
    if (progress_) progress_(step, kFirmwareSteps, failedStep_, user_);
}

// The step is stored before the callback runs, so this report already carries it as the failed
// one.
void FirmwareLoader::Fail(int32_t step) {
    failedStep_ = step;
    if (progress_) progress_(step, kFirmwareSteps, failedStep_, user_);
}

// The answer buffer must hold 128 bytes. It is cleared first, so bytes that the camera does not
// fill read as zero and not as leftovers of an earlier command.
int32_t FirmwareLoader::Send(uint8_t* bytes, uint32_t timeoutMs, uint8_t* answer) {
    CameraCommand cmd{};
    std::memcpy(cmd.command, bytes, sizeof cmd.command);
    std::memset(answer, 0, 128);
    cmd.response = answer;
    cmd.timeoutMs = timeoutMs;
    return transport::BusL_OperateCommand(lo_, hi_, &cmd);
}

// Sorts the outcome into 0 for success, 1 for a transport failure, 2 for an answer that does not
// match the command and 3 for a status from the camera. FlashFirmware repeats its erase on 1
// alone, so the classes must stay distinct.
int32_t FirmwareLoader::Simple(uint8_t code, uint8_t byte1, uint8_t byte2, uint32_t timeoutMs) {
    uint8_t bytes[32] = {code, byte1, byte2};
    uint8_t answer[128];
    const int32_t r = Send(bytes, timeoutMs, answer);
    if (r == BUSL_ERR_COMMAND_ANSWER) return 2;
    if (IsCameraStatus(r)) return 3;
    if (r != BUSL_OK) return 1;
    if (answer[0] != code) return 2;
    return answer[1] == 0 ? 0 : 3;
}

int32_t FirmwareLoader::ReadLoaderVersion() {
    uint8_t bytes[32] = {kFwLoaderVersion};
    uint8_t answer[128];
    if (Send(bytes, 500, answer) != BUSL_OK || answer[0] != kFwLoaderVersion || answer[1] != 0 ||
        std::memcmp(answer + 12, "1394", 4) != 0)
        return 1;
    // Two-byte fields come low byte first: 0xE8 then 0x07 in the year gives 0x07E8, or 2024.
    valueA_ = answer[2] | (answer[3] << 8);
    version_.major = answer[4];
    version_.minor = answer[5];
    valueB_ = answer[6] | (answer[7] << 8);
    version_.day = answer[8];
    version_.month = answer[9];
    version_.year = answer[10] | (answer[11] << 8);
    std::memset(version_.text, 0, sizeof version_.text);
    // The text takes the rest of the 128-byte answer after offset 12.
    std::memcpy(version_.text, answer + 12, 116);
    // WriteMapping refuses the loader's mapping command until this state is set.
    loaderState_ = 4;
    return 0;
}

// Polls until the device connects and answers confirmCode with status 0; that code decides whether
// the loader or the restarted firmware is being waited for. The limit is tested only between
// passes, so a pass already begun may run beyond it.
int32_t FirmwareLoader::Reconnect(uint32_t limitMs, uint32_t firstResetMs, uint8_t confirmCode,
                                  uint32_t confirmTimeout, uint32_t settleMs) {
    const int64_t start = Now();
    int64_t lastReset = start;
    uint32_t spacing = firstResetMs;
    while (Now() - start < int64_t(limitMs)) {
        transport::BusL_DisconnectCamera(lo_, hi_);
        pfbase::Delay(500);
        // A device that connects but does not confirm is simply tried again; a bus reset is sent
        // only when connecting fails and enough time has gone by since the last one. With
        // firstResetMs 3000, the first reset comes no sooner than 3 s after the start, later ones
        // at least 4 s apart.
        if (transport::BusL_ConnectLoader(lo_, hi_) == BUSL_OK) {
            if (settleMs) pfbase::Delay(settleMs);
            uint8_t bytes[32] = {confirmCode};
            uint8_t answer[128];
            if (Send(bytes, confirmTimeout, answer) == BUSL_OK && answer[0] == confirmCode && answer[1] == 0)
                return 0;
        } else if (Now() - lastReset >= int64_t(spacing)) {
            int32_t zero = 0;
            transport::BusL_InternConfig(lo_, hi_, &zero, kBusResetTag);
            pfbase::Delay(500);
            lastReset = Now();
            spacing = kResetSpacingMs;
        }
    }
    return 1;
}

int FirmwareLoader::EnterLoader() {
    Announce(1);
    const int32_t c = transport::BusL_ConnectCamera(lo_, hi_, nullptr, 0);
    // A camera that is already connected, or one that can only be reached through its loader, is
    // accepted too.
    if (c != BUSL_OK && c != BUSL_ERR_ALREADY_CONNECTED && transport::BusL_ConnectLoader(lo_, hi_) != BUSL_OK) {
        transport::BusL_DisconnectCamera(lo_, hi_);
        Fail(1);
        return 1;
    }

    Announce(2);
    uint8_t bytes[32] = {kFwRebootToLoader};
    uint8_t answer[128];
    const int32_t r = Send(bytes, 5000, answer);
    // Status 1: a firmware that reboots without confirming.
    const bool rebooted = (r == BUSL_OK && answer[0] == kFwRebootToLoader && answer[1] <= 1) ||
                          r == BUSL_ERR_COMMAND_ANSWER + 1;
    if (!rebooted) {
        Fail(2);
        return 2;
    }
    pfbase::Delay(2000);
    // The connection does not outlive the reboot, so the loader is looked for afresh; its version
    // command proves that it is the loader that answers.
    if (Reconnect(kRebootLimitMs, 3000, kFwLoaderVersion, 500, 0) != 0) {
        Fail(2);
        return 2;
    }

    Announce(3);
    if (ReadLoaderVersion() != 0) {
        Fail(3);
        return 3;
    }

    Announce(10);
    uint8_t idCmd[32] = {kFwFirmwareId};
    if (Send(idCmd, 1000, answer) != BUSL_OK || answer[0] != kFwFirmwareId || answer[1] != 0) {
        Fail(10);
        return 4;
    }
    uint32_t id = 0;
    std::memcpy(&id, answer + 4, 4);
    firmwareId_ = id;
    return 0;
}

// Splits the data into commands that each carry their own address, so 60 bytes go out as 26, 26
// and 8. The first failure ends the write and leaves the earlier chunks sent. A count of 0 sends
// nothing and succeeds.
int32_t FirmwareLoader::WriteFlash(const uint8_t* data, uint32_t address, int count) {
    while (count > 0) {
        const int n = std::min(count, kFlashChunk);
        uint8_t bytes[32] = {kFwWriteFlash, uint8_t(n)};
        // Low byte first: 0x00012345 is sent as 45 23 01 00.
        for (int i = 0; i < 4; ++i) bytes[2 + i] = uint8_t(address >> (8 * i));
        std::memcpy(bytes + 6, data, size_t(n));
        uint8_t answer[128];
        const int32_t r = Send(bytes, 10000, answer);
        if (r == BUSL_ERR_COMMAND_ANSWER) return 2;
        if (IsCameraStatus(r)) return 3;
        if (r != BUSL_OK) return 1;
        if (answer[0] != kFwWriteFlash) return 2;
        if (answer[1] != 0) return 3;
        data += n;
        address += uint32_t(n);
        count -= n;
    }
    return 0;
}

// The order is fixed: program mode, erase, optional mapping, begin bracket, data, end bracket,
// leaving program mode. A failure returns at once, so the closing commands are then not sent.
int FirmwareLoader::FlashFirmware() {
    Announce(11);
    if (int32_t r = Simple(kFwProgramMode, 0, 0, 10000)) {
        Fail(11);
        return r;
    }
    Announce(12);

    Announce(17);
    int32_t erase = Simple(kFwErase, 0, 0, 30000);
    // A transport that fails is asked again every 100 ms for a second; the
    // first repeat that is answered decides.
    for (int repeat = 0; erase == 1 && repeat < 10; ++repeat) {
        pfbase::Delay(100);
        erase = Simple(kFwErase, 0, 0, 30000);
    }
    if (erase != 0) {
        Fail(17);
        return erase;
    }

    int32_t mappingResult = 0;
    if (mapping_ != nullptr) {
        Announce(16);
        mappingResult = WriteMapping(kFwMappingLoader);
        // Reported as no failure here; step 18 fails with it.
        if (mappingResult != 0 && progress_) progress_(16, kFirmwareSteps, 0, user_);
    }

    Announce(18);
    if (mappingResult != 0) {
        Fail(18);
        return mappingResult;
    }
    if (int32_t r = Simple(kFwProgramBracket, 0, kProgramBegin, 10000)) {
        Fail(18);
        return r;
    }

    Announce(19);
    const std::size_t length = hexText_ ? std::strlen(hexText_) : 0;
    // The walk hands each run of bytes to WriteFlash. Whatever makes it fail, the caller gets 4.
    if (WalkHexImage(hexText_, length, 0,
                     [this](uint32_t address, const uint8_t* data, int count) {
                         return WriteFlash(data, address, count);
                     }) != 0) {
        Fail(19);
        return 4;
    }

    Announce(20);
    if (int32_t r = Simple(kFwProgramBracket, 0, kProgramEnd, 500)) {
        Fail(20);
        return r;
    }
    Announce(21);
    if (int32_t r = Simple(kFwProgramMode, 1, 0, 5000)) {
        Fail(21);
        return r;
    }
    return 0;
}

int FirmwareLoader::Finish() {
    Announce(22);
    pfbase::Delay(250);
    int32_t r = Simple(kFwRestart, 0, 0, 5000);
    if (r == 0) {
        pfbase::Delay(3000);
        // The restarted camera is expected under its new id, and Reconnect addresses lo_ and hi_,
        // so they must change before it is called.
        if (mapping_ != nullptr) {
            lo_ = mapping_->newIdLo;
            hi_ = mapping_->newIdHi;
        }
        r = Reconnect(kRestartLimitMs, kResetSpacingMs, kFwCameraVersion, 300, 250) == 0 ? 0 : 4;
    }
    // With a mapping, the failure reaches the caller through the return value alone, without a
    // callback.
    if (r != 0 && mapping_ == nullptr) Fail(22);
    return r;
}

// Returns the transport's own code, 23 for an answer to another command or 28 for a refused one,
// and 0 without sending when length is 0. The offset travels in one byte, which holds it exactly
// for lengths up to 280 (last offset 252).
int32_t FirmwareLoader::WriteBlock(const char* data, int32_t length, uint8_t code, uint8_t block) {
    for (int32_t offset = 0; offset < length; offset += kBlockChunk) {
        const int32_t n = std::min(length - offset, kBlockChunk);
        // Rounds up to whole groups of four. A 30-byte text goes as 28 bytes at offset 0, then 2
        // bytes declared as 4 at offset 28, the filler being zeros from the initializer.
        const int32_t padded = (n + 3) / 4 * 4;
        uint8_t bytes[32] = {code, block, uint8_t(padded), uint8_t(offset)};
        std::memcpy(bytes + 4, data + offset, size_t(n));
        uint8_t answer[128];
        const int32_t r = Send(bytes, 2000, answer);
        if (r != BUSL_OK) return r;
        if (answer[0] != code) return 23;
        if (answer[1] != 0) return 28;
    }
    return 0;
}

int32_t FirmwareLoader::WriteMapping(uint8_t code) {
    // The direct command skips this test because it is sent to the running firmware, before any
    // loader version has been read.
    if (code == kFwMappingLoader && (loaderState_ != 4 || version_.major < 4)) return 1;
    if (mapping_ == nullptr) return 5;
    int32_t r = WriteBlock(mapping_->maker, std::max(mapping_->makerLength, 0), code, 1);
    if (r == 0) r = WriteBlock(mapping_->model, std::max(mapping_->modelLength, 0), code, 2);
    if (r != 0) return r;
    // Loaders from 4.1 on, and the firmware, take the high half first.
    const bool highFirst = code == kFwMappingDirect || version_.major > 4 || version_.minor >= 1;
    const uint32_t first = highFirst ? mapping_->newIdHi : mapping_->newIdLo;
    const uint32_t second = highFirst ? mapping_->newIdLo : mapping_->newIdHi;
    uint8_t bytes[32] = {code, 15, 0, 0};
    std::memcpy(bytes + 4, &first, 4);
    std::memcpy(bytes + 8, &second, 4);
    uint8_t answer[128];
    r = Send(bytes, 2000, answer);
    if (r != BUSL_OK) return r;
    if (answer[0] != code) return 23;
    return answer[1] != 0 ? 28 : 0;
}

namespace {

// The text is checked whole before the camera is touched; a bad one fails
// the step that would have written it.
bool RefuseBadText(const char* hexText, FirmwareProgressProc progress, uintptr_t user) {
    // A null text counts as bad. No loader object exists yet, so the callback is called directly.
    if (hexText != nullptr && HexImageValid(hexText, std::strlen(hexText))) return false;
    if (progress) progress(19, kFirmwareSteps, 19, user);
    return true;
}

} // namespace

int32_t UpdateFirmware(uint32_t lo, uint32_t hi, const char* hexText, int32_t modeFlag,
                       FirmwareProgressProc progress, uintptr_t user) {
    if (RefuseBadText(hexText, progress, user)) return 1;
    FirmwareLoader loader(lo, hi, hexText, modeFlag, progress, user, nullptr);
    if (loader.EnterLoader() != 0 || loader.FlashFirmware() != 0 || loader.Finish() != 0) return 1;
    return 0;
}

// A modeFlag of 0 changes the mapping alone and needs no hex text; any other value flashes the
// firmware and writes the mapping on the way.
int32_t UpdateFirmwareEx(uint32_t lo, uint32_t hi, const char* hexText, int32_t modeFlag,
                         FirmwareProgressProc progress, uintptr_t user, const MappingData& mapping) {
    if (modeFlag != 0 && RefuseBadText(hexText, progress, user)) return 1;
    FirmwareLoader loader(lo, hi, hexText, modeFlag, progress, user, &mapping);
    int32_t remembered = 0;
    if (modeFlag == 0) {
        const int32_t direct = loader.WriteMapping(kFwMappingDirect);
        if (direct == 0) return 0;
        // Camera status 1: this firmware does not take the direct write.
        if (direct != BUSL_ERR_COMMAND_ANSWER + 1) remembered = direct;
    }
    if (loader.EnterLoader() != 0) return 1;
    if (modeFlag != 0) {
        if (loader.FlashFirmware() != 0) return 1;
    } else {
        if (progress) progress(16, kFirmwareSteps, 0, user);
        if (loader.WriteMapping(kFwMappingLoader) != 0) {
            if (progress) progress(16, kFirmwareSteps, 16, user);
            return 1;
        }
    }
    if (loader.Finish() != 0) return 1;
    return remembered;
}

// Reading the version takes the camera through a reboot into the loader and back. The record is
// filled before the restart, so it holds the version even when Finish fails and 1 is returned.
int32_t GetLoaderVersion(uint32_t lo, uint32_t hi, VersionRecord& record) {
    FirmwareLoader loader(lo, hi, nullptr, 0, nullptr, 0, nullptr);
    if (loader.EnterLoader() != 0) return 1;
    const VersionRecord& v = loader.loaderVersion();
    record.major = v.major;
    record.minor = v.minor;
    record.year = v.year;
    record.month = v.month;
    record.day = v.day;
    std::memcpy(record.text, v.text, sizeof record.text);
    // The loader's text may fill the whole field, so the last byte is given up for the terminator.
    record.text[sizeof record.text - 1] = 0;
    return loader.Finish() != 0 ? 1 : 0;
}

} // namespace devcore
