// The VXC410's answers to the sensor register reads.
#include "fw1394/SimVxc410.h"

namespace fw1394 {

// Both values are kept as a pair, and setting a parameter again replaces the pair.
void SimVxc410::setSensorRegister(uint8_t parameter, uint16_t value, uint16_t second) {
    std::lock_guard<std::mutex> g(m_);
    sensorRegisters_[parameter] = {value, second};
}

void SimVxc410::setCalibrationWord(uint8_t selector, uint32_t word) {
    std::lock_guard<std::mutex> g(m_);
    calibrationWords_[selector] = word;
}

// Serves codes 82 and 83 and returns false for others, leaving the answer untouched.
bool SimVxc410::answerSensorCommand(const uint8_t* command, uint8_t* answer) {
    if (command[0] != 82 && command[0] != 83) return false;
    std::lock_guard<std::mutex> g(m_);
    answer[0] = command[0];
    answer[1] = 0;
    if (command[0] == 82) {
        // A register that was never set reads as 0 instead of being refused.
        const auto it = sensorRegisters_.find(command[1]);
        const uint16_t value = it == sensorRegisters_.end() ? 0 : it->second.first;
        const uint16_t second = it == sensorRegisters_.end() ? 0 : it->second.second;
        // The second value comes first, each low byte first: value 0x1234 with second 0xABCD gives
        // CD AB 34 12 in bytes 4 to 7.
        answer[4] = uint8_t(second);
        answer[5] = uint8_t(second >> 8);
        answer[6] = uint8_t(value);
        answer[7] = uint8_t(value >> 8);
    } else {
        // The selector is in byte 3 here, whereas the register read takes its parameter from byte
        // 1. An unset word also reads as 0.
        const auto it = calibrationWords_.find(command[3]);
        const uint32_t word = it == calibrationWords_.end() ? 0 : it->second;
        answer[4] = uint8_t(word);
        answer[5] = uint8_t(word >> 8);
        answer[6] = uint8_t(word >> 16);
        answer[7] = uint8_t(word >> 24);
    }
    return true;
}

} // namespace fw1394
