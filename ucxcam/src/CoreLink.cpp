/*
 * Sends raw command bytes to one camera through the owner's control core and judges the echoed
 * answer. The control register read and write both go through that one path, so a null core, a
 * failed call or a wrong echo fails them alike.
 */
#include "CoreLink.h"

#include "buslink/BusLink.h"

#include <algorithm>
#include <cstring>

namespace ucx {
namespace {

// The control register commands (0x01FF0C4F and 0x01FF054F).
constexpr uint8_t kControlRead[4] = {0x4F, 0x0C, 0xFF, 0x01};
constexpr uint8_t kControlWrite[4] = {0x4F, 0x05, 0xFF, 0x01};

} // namespace

int32_t CoreLink::Command(const uint8_t* bytes, size_t size, uint8_t* answer, uint32_t timeoutMs) const {
    const ControlCore* core = this->core();
    if (!core || !bytes || !answer || size == 0) return 1;
    CameraCommand command{};
    std::memcpy(command.command, bytes, std::min(size, sizeof command.command));
    command.response = answer;
    command.timeoutMs = timeoutMs;
    if (core->OperateCommand(guidLo_, guidHi_, &command) != 0) return 1;
    // A register command starting 0x4F passes only if the answer starts 0x4F, 0x00; an answer
    // buffer still zeroed from its declaration fails the echo test.
    return answer[0] == bytes[0] && answer[1] == 0 ? 0 : 1;
}

bool CoreLink::ReadControl(uint8_t* value) const {
    uint8_t answer[128] = {};
    if (Command(kControlRead, sizeof kControlRead, answer) != 0) return false;
    *value = answer[4];
    return true;
}

bool CoreLink::WriteControl(uint8_t value) const {
    uint8_t command[5] = {kControlWrite[0], kControlWrite[1], kControlWrite[2], kControlWrite[3], value};
    uint8_t answer[128] = {};
    return Command(command, sizeof command, answer) == 0;
}

} // namespace ucx
