#pragma once
// The analogue gain of a 1394 camera: the reference codes read at open, the
// factor in force and the codes of a factor with their write, through the
// sensor register commands or the control core's gain words by type. The
// arithmetic that needs no camera is kept in free functions beside it.
//
// Threads: the client's; the camera object reads the last codes written.
#include "CoreLink.h"
#include "FeatureInterfaces.h"

#include <cstdint>

namespace ucx {

// The 9-bit offset word: magnitude, bit 8 set for a negative value.
int32_t DecodeGainOffset(uint16_t word);
// Limits to -255..255 first.
uint16_t EncodeGainOffset(int32_t offset);
// The gain factor a register word stands for.
double GainFromRegister(int32_t type, uint32_t guidLo, uint32_t fineRef, uint32_t reg);

struct GainCodes {
    double factor;     // the factor actually reached
    int32_t offset;
    uint32_t reg;      // the register word (type 4: the factor in 1/256)
    int32_t fine;      // the fine (or single) code
    int32_t coarse;
};
// The codes of a factor for every type but 5 (type 5 uses `fine` and
// `offset` of the fine-step form).
GainCodes ComputeGainCodes(int32_t type, uint32_t guidLo, uint32_t fineRef, uint32_t coarseRef, int32_t refOffset,
                           double factor);

class CamGain : public GainIF {
public:
    explicit CamGain(const CoreLink& link) : link_(link) {}
    int32_t Init();
    int32_t SetGain(double factor, int32_t) override;
    int32_t GetGain(double* factor) override;

    uint32_t FineRef() const { return fineRef_; }
    uint32_t CoarseRef() const { return coarseRef_; }
    int32_t RefOffset() const { return refOffset_; }
    uint32_t LastRegister() const { return lastReg_; }
    int32_t LastOffset() const { return lastOffset_; }

private:
    int32_t Apply();
    int32_t Write(int32_t offset, uint32_t reg);
    // The control core's answer to a dispatch code for this camera; 1
    // without a control core.
    int32_t Dispatch(int32_t code, void* words) const;
    // Reads the register pair of the sensor register command; false when
    // the camera does not confirm.
    bool ReadRegister(uint8_t argument, int32_t* offset, uint32_t* reg);

    const CoreLink& link_;
    double factor_ = 1.0;
    int32_t refOffset_ = 0;
    int32_t curOffset_ = 0;
    uint32_t curReg_ = 0;
    uint32_t fineRef_ = 0;
    uint32_t coarseRef_ = 0;
    int32_t lastOffset_ = 0;
    uint32_t lastReg_ = 0;
};

} // namespace ucx
