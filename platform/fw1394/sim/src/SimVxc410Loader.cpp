// The VXC410's FPGA status, its firmware id and its flash loader.
#include "fw1394/SimVxc410.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace fw1394 {

namespace {

// Answered before the loader state is looked at, so the status query works in both the firmware
// and the loader.
constexpr uint8_t kCmdStatus = 17;
constexpr uint8_t kStatusRefused = 1;
constexpr uint8_t kMappingDirect = 26;
// Apart from kReboot these are served only while the loader runs. kReboot is the way in and is
// served only while the firmware runs.
constexpr uint8_t kLoaderVersion = 225, kErase = 240, kWriteFlash = 241, kProgramMode = 242, kBracket = 243,
                  kLoaderFirmwareId = 244, kMappingLoader = 246, kRestart = 250, kReboot = 251;

} // namespace

// The expected length serves twice: fpgaStatus() compares the stored bytes with it, and a reboot
// or restart clears that many bytes.
void SimVxc410::setFpgaBytes(uint32_t bytes) {
    std::lock_guard<std::mutex> g(loaderM_);
    fpgaBytes_ = bytes;
}

// A true value makes fpgaStatus() report 2 without looking at the memory. It lasts until the next
// accepted reboot or restart, which resets the flag.
void SimVxc410::setFpgaConfigured(bool configured) {
    std::lock_guard<std::mutex> g(loaderM_);
    fpgaConfigured_ = configured;
}

// The fault outranks the configured flag and, unlike that flag, is kept across a reboot or
// restart.
void SimVxc410::setFpgaFault(bool fault) {
    std::lock_guard<std::mutex> g(loaderM_);
    fpgaFault_ = fault;
}

// Returns 1 for a fault, 2 for configured and 0 otherwise. Without either flag, the memory must
// yield exactly the expected number of bytes: with 1000 expected, 1000 gives 2 and 999 gives 0. An
// expected length of 0 never counts as loaded. The method takes loaderM_ itself, so a caller must
// not hold it.
int SimVxc410::fpgaStatus() const {
    uint32_t bytes;
    {
        std::lock_guard<std::mutex> g(loaderM_);
        if (fpgaFault_) return 1;
        if (fpgaConfigured_) return 2;
        bytes = fpgaBytes_;
    }
    return memory(kFpgaTransfer, 0, bytes, 0).size() == bytes && bytes > 0 ? 2 : 0;
}

void SimVxc410::setFirmwareId(uint8_t id) {
    std::lock_guard<std::mutex> g(loaderM_);
    firmwareId_ = id;
}

void SimVxc410::setLoaderVersion(uint8_t major, uint8_t minor) {
    std::lock_guard<std::mutex> g(loaderM_);
    loaderMajor_ = major;
    loaderMinor_ = minor;
}

// With false, a kReboot is still accepted and enters the loader state, but the node is then made
// silent.
void SimVxc410::setLoaderStarts(bool starts) {
    std::lock_guard<std::mutex> g(loaderM_);
    loaderStarts_ = starts;
}

void SimVxc410::setDirectMapping(bool accepts) {
    std::lock_guard<std::mutex> g(loaderM_);
    directMapping_ = accepts;
}

bool SimVxc410::inLoader() const {
    std::lock_guard<std::mutex> g(loaderM_);
    return loader_;
}

// A copy of the written bytes by address. An address without an entry has not been written since
// the last erase.
std::map<uint32_t, uint8_t> SimVxc410::flash() const {
    std::lock_guard<std::mutex> g(loaderM_);
    return flash_;
}

int SimVxc410::erases() const {
    std::lock_guard<std::mutex> g(loaderM_);
    return erases_;
}

int SimVxc410::restarts() const {
    std::lock_guard<std::mutex> g(loaderM_);
    return restarts_;
}

// The raw 32 bytes of commands, refused ones in the loader included. Version queries are left out,
// so polling for the loader does not fill the list.
std::vector<std::vector<uint8_t>> SimVxc410::loaderCommands() const {
    std::lock_guard<std::mutex> g(loaderM_);
    return loaderCommands_;
}

// Blocks count from 1, so block 1 is mapping_[0]. Other numbers give an empty string.
std::string SimVxc410::mappingBlock(int block) const {
    std::lock_guard<std::mutex> g(loaderM_);
    return block == 1 || block == 2 ? mapping_[block - 1] : std::string();
}

std::pair<uint32_t, uint32_t> SimVxc410::mappingWords() const {
    std::lock_guard<std::mutex> g(loaderM_);
    return mappingWords_;
}

// Returns false when the firmware is running and the code is not one handled here; bytes 0 and 1
// of the answer are already written by then. A refusal still returns true, with kStatusRefused in
// byte 1. The command must hold 32 bytes and the answer at least 112, since the loader name may
// use bytes 12 to 111.
bool SimVxc410::answerLoaderCommand(const uint8_t* cmd, uint8_t* answer) {
    const uint8_t code = cmd[0];
    // Handled ahead of the lock because fpgaStatus() locks loaderM_ itself, and the mutex is not
    // recursive.
    if (code == kCmdStatus) {
        answer[0] = code;
        answer[1] = 0;
        answer[24] = uint8_t(fpgaStatus());
        return true;
    }
    bool goSilent = false;
    {
        std::lock_guard<std::mutex> g(loaderM_);
        answer[0] = code;
        answer[1] = 0;
        if (code == kFirmwareIdCommand && !loader_) {
            const uint8_t magic[4] = {0x78, 0x56, 0x34, 0x12};
            std::memcpy(answer + 12, magic, 4);
            answer[22] = firmwareId_;
            return true;
        }
        // A mapping write: blocks 1 and 2 in chunks (byte 2 the length, byte
        // 3 the offset), block 15 the two id words.
        auto mappingWrite = [&] {
            loaderCommands_.emplace_back(cmd, cmd + 32);
            const uint8_t block = cmd[1];
            if (block == 1 || block == 2) {
                std::string& text = mapping_[block - 1];
                // The payload starts at byte 4 of a 32-byte command, so at most 28 bytes can
                // follow.
                const size_t offset = cmd[3], length = std::min<size_t>(cmd[2], 28);
                // A chunk at offset 0 starts a new text, so a shorter name leaves no tail of the
                // old one. The trim below drops zero padding, and the resize puts it back when a
                // later chunk needs it: "abc" padded to 28 bytes is kept as 3, then a chunk of 10
                // at offset 28 grows the text to 38.
                if (offset == 0) text.clear();
                text.resize(std::max(text.size(), offset + length), '\0');
                std::memcpy(&text[offset], cmd + 4, length);
                while (!text.empty() && text.back() == '\0') text.pop_back();
            } else if (block == 15) {
                std::memcpy(&mappingWords_.first, cmd + 4, 4);
                std::memcpy(&mappingWords_.second, cmd + 8, 4);
            } else {
                answer[1] = kStatusRefused;
            }
        };
        if (!loader_) {
            if (code == kReboot) {
                loaderCommands_.emplace_back(cmd, cmd + 32);
                loader_ = true;
                programming_ = false;
                fpgaConfigured_ = false;
                // Only noted here; setSilent() is called at the end, after loaderM_ is released.
                goSilent = !loaderStarts_;
            } else if (code == kMappingDirect) {
                if (!directMapping_) {
                    answer[1] = kStatusRefused;
                    return true;
                }
                mappingWrite();
                return true;
            } else {
                return false;
            }
        } else {
            if (code != kLoaderVersion) loaderCommands_.emplace_back(cmd, cmd + 32);
            switch (code) {
            case kLoaderVersion:
                answer[2] = 0x10;   // value A
                answer[4] = loaderMajor_;
                answer[5] = loaderMinor_;
                answer[6] = 0x20;   // value B
                answer[8] = 1;
                answer[9] = 9;
                // The year goes out low byte first: 2024 is 0x07E8, so the bytes are 0xE8 and
                // 0x07.
                answer[10] = uint8_t(2024 & 0xFF);
                answer[11] = uint8_t(2024 >> 8);
                std::snprintf(reinterpret_cast<char*>(answer + 12), 100, "1394 loader VXC410 %u.%u",
                              unsigned(loaderMajor_), unsigned(loaderMinor_));
                break;
            case kErase:
                flash_.clear();
                ++erases_;
                break;
            case kWriteFlash: {
                // Writes need an open programming bracket. The data starts at byte 6, so 26 bytes
                // fill the command exactly. A length of 3 at address 0x100 stores bytes 6 to 8 at
                // 0x100 to 0x102.
                if (!programming_ || cmd[1] > 26) {
                    answer[1] = kStatusRefused;
                    break;
                }
                uint32_t address = 0;
                std::memcpy(&address, cmd + 2, 4);
                for (uint32_t i = 0; i < cmd[1]; ++i) flash_[address + i] = cmd[6 + i];
                break;
            }
            case kProgramMode:
                break;
            case kBracket:
                if (cmd[2] == kProgramBegin) programming_ = true;
                else if (cmd[2] == kProgramEnd) programming_ = false;
                else answer[1] = kStatusRefused;
                break;
            case kLoaderFirmwareId:
                answer[4] = firmwareId_;
                break;
            case kMappingLoader:
                mappingWrite();
                break;
            case kRestart:
                // Back to the firmware. The flash contents stay, but an open programming bracket
                // does not carry over to the next loader session.
                loader_ = false;
                programming_ = false;
                fpgaConfigured_ = false;
                ++restarts_;
                break;
            default:
                // The loader knows no firmware commands.
                answer[1] = kStatusRefused;
                break;
            }
        }
    }
    if (code == kRestart || code == kReboot) {
        // The bitstream does not survive a restart.
        uint32_t bytes;
        {
            std::lock_guard<std::mutex> g(loaderM_);
            bytes = fpgaBytes_;
        }
        setMemory(kFpgaTransfer, 0, bytes, 0, {});
    }
    if (goSilent) setSilent(true);
    return true;
}

} // namespace fw1394
