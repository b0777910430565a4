// The analogue gain of the 1394 cameras: the reference read at open, the
// codes of a factor and their write.
#include "CamGain.h"

#include "CameraTypes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ucx {
namespace {

// Turns a gain factor into sensor codes and writes them, and recovers the factor from the codes
// read at open. Factors are relative to the camera's reference code, and a code step is a fixed
// number of decibels. Init has to run first, as it reads the references the later conversions
// start from. Both Init and SetGain end in Apply, which computes the codes, replaces factor_ by
// the factor they reach, which GetGain then returns, and sends them by the path of the camera
// type.
constexpr double kFineStepDb = 0.0358;
constexpr double kFineStepLog = 0.00179;   // kFineStepDb / 20
constexpr double kFineDb = 17.0 / 464.0;
constexpr double kCoarseDb = 6.0 / 31.0;
constexpr double kBaseDb = 3.5;
constexpr int32_t kDispatchGainRead = 21;
constexpr int32_t kDispatchGainWrite = 10;
constexpr int32_t kDispatchOffsetWrite = 25;
constexpr uint8_t kCommandGainWrite = 81;
constexpr uint8_t kCommandSensorRead = 82;

// Fine code 464 adds 17 dB to the 3.5 dB base: 20.5 dB, an amplitude of about 10.59.
double ReferenceAmplitude(uint32_t fineRef) { return std::pow(10.0, (fineRef * kFineDb + kBaseDb) / 20.0); }

// Codes count logarithmic steps from the reference: factor 2 at reference 200 is 168.17 steps up,
// so code 368.
int32_t FineStepCode(double factor, uint32_t fineRef) {
    const double d = std::floor(std::log10(factor) * 20.0 / kFineStepDb + fineRef + 0.5);
    // A factor far below the reference would give a negative code, which
    // the register's 10 bits cannot hold: the smallest code instead.
    return int32_t(std::min(1023.0, std::max(0.0, d)));
}

} // namespace

int32_t DecodeGainOffset(uint16_t word) {
    // Sign and magnitude, not two's complement: 0x105 is -5.
    const int32_t magnitude = word & 0xFF;
    return (word & 0x100) ? -magnitude : magnitude;
}

uint16_t EncodeGainOffset(int32_t offset) {
    // The limit keeps the magnitude out of the sign bit: -300 becomes -255, word 0x1FF.
    offset = std::min(255, std::max(-255, offset));
    return offset < 0 ? uint16_t(0x100 | -offset) : uint16_t(offset);
}

double GainFromRegister(int32_t type, uint32_t guidLo, uint32_t fineRef, uint32_t reg) {
    if (HasFineSensor(type, guidLo))
        return std::pow(10.0, (double(reg & 0x3FF) - double(fineRef)) * kFineStepLog);
    // Bits 0 to 9 hold the fine code, bits 10 to 15 the coarse one. Dividing by the reference
    // amplitude makes coarse 0 with the fine code at its reference a factor of 1.
    const double coarse = double((reg >> 10) & 0x3F);
    const double fine = double(reg & 0x3FF);
    return std::pow(10.0, (coarse * kCoarseDb + fine * kFineDb + kBaseDb) / 20.0) / ReferenceAmplitude(fineRef);
}

GainCodes ComputeGainCodes(int32_t type, uint32_t guidLo, uint32_t fineRef, uint32_t coarseRef, int32_t refOffset,
                           double factor) {
    GainCodes out{};
    const CameraTypeTraits& traits = TraitsOf(type);
    if (HasFineSensor(type, guidLo) || traits.gain == GainPath::kPerChannel) {
        // The code is rounded, so the factor is computed again from it: code 368 at reference 200
        // gives about 1.9986 for a requested 2. The coarse code stays at its reference.
        const int32_t d = FineStepCode(factor, fineRef);
        out.fine = d;
        out.factor = std::pow(10.0, (d - double(fineRef)) * kFineStepLog);
        out.offset = int32_t(std::floor(refOffset * out.factor + 0.5));
        out.coarse = int32_t(coarseRef);
        out.reg = (coarseRef << 10) | (uint32_t(d) & 0x3FFu);
        return out;
    }
    const double c = ReferenceAmplitude(fineRef);
    const double t = std::log10(c * factor);
    const double fineMax = traits.fineGainMax;
    // The fine code takes what it can, from 95 up to the type's maximum, and the coarse code the
    // rest. Factor 2 at reference 200 asks for fine code 364; if the maximum were 300, coarse code
    // 12 would make up the difference.
    const double fine = std::min(fineMax, std::max(95.0, std::floor((20.0 * t - kBaseDb) / kFineDb + 0.5)));
    const double coarse =
        std::min(31.0, std::max(0.0, std::floor((20.0 * t - fine * kFineDb - kBaseDb) / kCoarseDb + 0.5)));
    const double a = std::pow(10.0, (coarse * kCoarseDb + fine * kFineDb + kBaseDb) / 20.0);
    out.fine = int32_t(fine);
    out.coarse = int32_t(coarse);
    // The offset follows the factor reached: 10 at the reference becomes 20 at 1.99.
    out.offset = int32_t(std::floor(a / c * refOffset + 0.5));
    if (traits.gain == GainPath::kFactorWord)
        out.reg = uint32_t(std::min(65535.0, std::floor(factor * 256.0 + 0.5)));
    else
        out.reg = (uint32_t(coarse) << 10) | uint32_t(fine);
    out.factor = a / c;
    return out;
}

int32_t CamGain::Dispatch(int32_t code, void* words) const {
    const ControlCore* core = link_.core();
    return core ? core->Dispatch(link_.lo(), link_.hi(), code, words) : 1;
}

bool CamGain::ReadRegister(uint8_t argument, int32_t* offset, uint32_t* reg) {
    const uint8_t command[2] = {kCommandSensorRead, argument};
    uint8_t answer[128] = {};
    // Without success neither output is touched, so the caller's values stand.
    if (link_.Command(command, sizeof command, answer) != 0) return false;
    *reg = uint32_t(answer[4] | (answer[5] << 8));
    *offset = DecodeGainOffset(uint16_t(answer[6] | (answer[7] << 8)));
    return true;
}

int32_t CamGain::Init() {
    const int32_t type = link_.type();
    const GainPath path = TraitsOf(type).gain;
    uint32_t reg = 0;
    int32_t offset = 0;
    if (path == GainPath::kFactorWord) {
        uint32_t words[4] = {};
        if (Dispatch(kDispatchGainRead, words) == 0)
            reg = words[1];
    } else {
        ReadRegister(2, &offset, &reg);
    }
    fineRef_ = reg & 0x3FFu;
    coarseRef_ = (reg >> 10) & 0x3Fu;
    refOffset_ = offset;
    // Types with a code per channel get no current code read here; their factor_ stays as it was,
    // 1.0 at first.
    if (path != GainPath::kPerChannel) {
        bool read = false;
        if (path == GainPath::kFactorWord) {
            uint32_t words[4] = {};
            read = Dispatch(kDispatchGainRead, words) == 0;
            curReg_ = words[1];
            curOffset_ = 0;
        } else {
            read = ReadRegister(1, &curOffset_, &curReg_);
        }
        if (read) factor_ = GainFromRegister(type, link_.lo(), fineRef_, curReg_);
    }
    Apply();
    return UCX_OK;
}

int32_t CamGain::SetGain(double factor, int32_t) {
    if (!link_.opened()) return UCX_ERR_NO_CAMERA;
    // No logarithm of nothing: a factor that is not a positive number has
    // no codes.
    if (!(factor > 0.0) || !std::isfinite(factor)) return UCX_ERR_PARAMETER;
    factor_ = factor;
    return Apply();
}

int32_t CamGain::GetGain(double* factor) {
    if (!factor) return UCX_ERR_PARAMETER;
    if (!link_.opened()) return UCX_ERR_NO_CAMERA;
    *factor = factor_;
    return UCX_OK;
}

int32_t CamGain::Apply() {
    const int32_t type = link_.type();
    const GainCodes codes = ComputeGainCodes(type, link_.lo(), fineRef_, coarseRef_, refOffset_, factor_);
    factor_ = codes.factor;
    if (TraitsOf(type).gain == GainPath::kPerChannel) {
        // Each channel gets its gain code, then its offset. The first refusal ends the loop, and
        // lastOffset_ and lastReg_ stay those of the previous complete write.
        for (int32_t channel = 0; channel < 6; ++channel) {
            int32_t code[2] = {channel, codes.fine};
            int32_t value[2] = {channel, codes.offset};
            if (Dispatch(kDispatchGainWrite, code) != 0 || Dispatch(kDispatchOffsetWrite, value) != 0)
                return UCX_ERR_CONTROL_CORE;
        }
        lastOffset_ = codes.offset;
        lastReg_ = uint32_t(codes.fine);
        return UCX_OK;
    }
    return Write(codes.offset, codes.reg);
}

int32_t CamGain::Write(int32_t offset, uint32_t reg) {
    lastOffset_ = offset;
    lastReg_ = reg;
    if (TraitsOf(link_.type()).gain == GainPath::kFactorWord) {
        uint32_t words[2] = {0, reg};
        Dispatch(kDispatchGainWrite, words);
        return UCX_OK;
    }
    // Both words go low byte first: offset -5, encoded as 0x105, is sent as 5, 1.
    const uint16_t encoded = EncodeGainOffset(offset);
    const uint8_t command[6] = {kCommandGainWrite, uint8_t(encoded),      uint8_t(encoded >> 8),
                                uint8_t(reg),      uint8_t(reg >> 8), 1};
    uint8_t answer[128] = {};
    return link_.Command(command, sizeof command, answer, 6000) == 0 ? UCX_OK : 1;
}

} // namespace ucx
