// The VXC410's camera controls: gain write, control register, cooler,
// measured values and the scanner position.
#include "fw1394/SimVxc410.h"

#include <algorithm>
#include <cmath>

namespace fw1394 {
namespace {

// Low byte first: the bytes 0x34 0x12 give 0x1234. PutWord32 writes its answers in the same order.
uint16_t Word16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

void PutWord32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

constexpr uint8_t kRead = 0x0C;
constexpr uint8_t kWrite = 0x05;
// Command 3's byte 1.
constexpr uint8_t kCoolerOn = 0x11, kCoolerOff = 0xAA;

} // namespace

std::vector<SimVxc410::GainWrite> SimVxc410::gainWrites() const {
    std::lock_guard<std::mutex> g(m_);
    return gainWrites_;
}

// Takes the low ten bits of sensor registers 1 and 2 and raises 10 to 0.00179 per step of
// difference, so register 1 standing 100 above register 2 gives about 1.51. A register 2 that was
// not written counts as 0.
double SimVxc410::gain() const {
    std::lock_guard<std::mutex> g(m_);
    const auto written = sensorRegisters_.find(1);
    // While no gain write is recorded the result is exactly 1.0, whatever register 1 holds.
    // WriteCameraFrame compares with 1.0 to choose the plain signal.
    if (gainWrites_.empty() || written == sensorRegisters_.end()) return 1.0;
    const auto reference = sensorRegisters_.find(2);
    const int32_t f = reference == sensorRegisters_.end() ? 0 : int32_t(reference->second.second & 0x3FF);
    return std::pow(10.0, (int32_t(written->second.second & 0x3FF) - f) * 0.00179);
}

uint8_t SimVxc410::controlRegister() const {
    std::lock_guard<std::mutex> g(m_);
    return controlRegister_;
}

void SimVxc410::setControlRegister(uint8_t value) {
    std::lock_guard<std::mutex> g(m_);
    controlRegister_ = value;
}

std::vector<std::pair<uint8_t, uint8_t>> SimVxc410::coolerCommands() const {
    std::lock_guard<std::mutex> g(m_);
    return coolerCommands_;
}

// Words set here win over the computed temperatures in answerControlCommand, even with measuring
// turned off.
void SimVxc410::setMeasuredWords(uint8_t command, const uint32_t (&words)[5]) {
    std::lock_guard<std::mutex> g(m_);
    measured_[command].assign(words, words + 5);
}

bool SimVxc410::coolerOn() const {
    std::lock_guard<std::mutex> g(m_);
    return cooler_;
}

void SimVxc410::setMeasuring(bool measures) {
    std::lock_guard<std::mutex> g(m_);
    measuring_ = measures;
}

double SimVxc410::sensorTemperature() const {
    return coolerOn() ? kCooledCelsius : kAmbientCelsius;
}

// The argument is signed so that a negative position ends at the minimum instead of wrapping to a
// large one.
uint8_t SimVxc410::CorrectedPosition(int32_t written) {
    // The piezo takes whole steps only, so every whole value in range is
    // on its grid: a position is only clamped.
    return uint8_t(std::clamp(written, kMinPosition, kMaxPosition));
}

std::pair<uint8_t, uint8_t> SimVxc410::scannerPosition() const {
    std::lock_guard<std::mutex> g(m_);
    return scanner_;
}

// Stores the position as given: unlike a move written by command 0x17 it is neither clamped nor
// added to scannerMoves_.
void SimVxc410::setScannerPosition(uint8_t x, uint8_t y) {
    std::lock_guard<std::mutex> g(m_);
    scanner_ = {x, y};
}

std::vector<std::pair<uint8_t, uint8_t>> SimVxc410::scannerMoves() const {
    std::lock_guard<std::mutex> g(m_);
    return scannerMoves_;
}

// Returns false for a command it does not handle, before touching the answer. Otherwise byte 0
// echoes the code, byte 1 is 0 or, for a refusal, 1, and data starts at byte 4. A refusal still
// returns true. The measured values fill bytes 4 to 23, so the answer needs room for 24.
bool SimVxc410::answerControlCommand(const uint8_t* command, uint8_t* answer) {
    const uint8_t code = command[0];
    if (code != 81 && code != 0x4F && code != 3 && code != 0x33 && code != 0x34 && code != 0x17) return false;
    // Held to the end, so the cases below use the fields directly: gain(), coolerOn() and the
    // other locking accessors would lock m_ a second time.
    std::lock_guard<std::mutex> g(m_);
    answer[0] = code;
    answer[1] = 0;
    switch (code) {
    case 81: {
        const GainWrite w{Word16(command + 1), Word16(command + 3), command[5]};
        gainWrites_.push_back(w);
        sensorRegisters_[1] = {w.offset, w.reg};
        break;
    }
    case 0x4F:
        if (command[1] == kRead) {
            answer[4] = controlRegister_;
        } else if (command[1] == kWrite) {
            uint8_t value = controlRegister_;
            // Four fields of two bits each. A zero field leaves the register's bits alone, so a
            // write cannot set a field to 0. With the register at 0x55, a command byte of 0x08
            // changes field 1 alone and gives 0x59.
            for (int field = 0; field < 4; ++field) {
                const uint8_t f = uint8_t((command[4] >> (2 * field)) & 3u);
                if (f == 0) continue;
                value = uint8_t((value & ~(3u << (2 * field))) | (uint32_t(f) << (2 * field)));
            }
            controlRegister_ = value;
        } else {
            answer[1] = 1;
        }
        break;
    case 3:
        // Recorded before byte 1 is checked, so a command that switches nothing still shows in
        // coolerCommands().
        coolerCommands_.emplace_back(command[1], command[2]);
        if (command[1] == kCoolerOn) cooler_ = true;
        else if (command[1] == kCoolerOff) cooler_ = false;
        break;
    case 0x33:
    case 0x34: {
        const auto it = measured_.find(code);
        if (it != measured_.end()) {
            for (int i = 0; i < 5; ++i) PutWord32(answer + 4 + 4 * i, it->second[size_t(i)]);
            break;
        }
        if (!measuring_) {
            answer[1] = 1;
            break;
        }
        const double celsius = cooler_ ? kCooledCelsius : kAmbientCelsius;
        if (code == 0x34) {
            // Hundredths of a degree, raised by 100 degrees to stay positive: 25 degrees gives
            // 12500. The second word is the same offset negated, in two's complement.
            const uint32_t words[5] = {uint32_t(std::lround((celsius + 100) * 100)), uint32_t(-10000), 1, 0, 100};
            for (int i = 0; i < 5; ++i) PutWord32(answer + 4 + 4 * i, words[i]);
        } else {
            // Hundredths of a kelvin: 25 degrees Celsius gives 29815.
            const uint32_t words[5] = {uint32_t(std::lround((celsius + 273.15) * 100)), 1, 100, 0, 0};
            for (int i = 0; i < 5; ++i) PutWord32(answer + 4 + 4 * i, words[i]);
        }
        break;
    }
    case 0x17:
        if (command[1] == kRead) {
            // The words a move writes, whose high bytes a position in range
            // leaves 0.
            answer[4] = scanner_.first;
            answer[5] = 0;
            answer[6] = scanner_.second;
            answer[7] = 0;
        } else if (command[1] == kWrite) {
            // Read as signed, so 0xFFFF is -1 and clamps to the minimum, not the maximum. The move
            // is logged as corrected, not as written.
            scanner_ = {CorrectedPosition(int16_t(Word16(command + 4))),
                        CorrectedPosition(int16_t(Word16(command + 6)))};
            scannerMoves_.push_back(scanner_);
        } else {
            answer[1] = 1;
        }
        break;
    default: break;
    }
    return true;
}

} // namespace fw1394
