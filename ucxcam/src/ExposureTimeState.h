#pragma once
// The exposure a camera object keeps: what was asked for, what the camera's
// ticks give, and the mode and read-out of the last computation, so that the
// argument-free queries refer to it.
//
// Not synchronised: the camera object serialises its calls.
#include "ucxcam/UcxRecords.h"

#include <cstdint>
#include <optional>

namespace ucx {

// "No exposure set" in the microsecond fields and the initial ticks.
constexpr uint32_t kNoExposure = 0xFFFFFFFFu;

class ExposureTimeState {
public:
    // --- Types 17 and 18, which count sensor lines.
    uint32_t MicroSecondsToLines(uint64_t us, int32_t am, int32_t s) const;
    uint64_t LinesToMicroSeconds(uint32_t lines, int32_t am, int32_t s) const;
    // For the mode and read-out of the last computation.
    uint64_t LinesToMicroSecondsForMode(uint32_t lines) const;

    // --- Microseconds of ticks.
    // The stored ticks, mode and read-out, without the binning.
    uint32_t TicksInMicroSeconds() const;
    uint32_t ModeTicksToMicroSeconds(int32_t globalMode, int32_t s, uint32_t t, bool withBinning) const;
    // For the mode and read-out of the last computation, with the binning.
    uint32_t TicksToBinnedMicroSeconds(uint32_t t) const;

    // --- Computations. Each stores the mode and read-out it used. A mode
    // outside the per-mode tables or a read-out outside 0..1 gives 0 and
    // leaves the state as it was.
    uint32_t ComputeTicks(int32_t globalMode, int32_t s);
    // Type 4; a line value of 0 gives 0 and changes nothing.
    uint32_t ComputeType4Ticks(int32_t globalMode, int32_t s, int32_t lineValue);
    // The Tt words of types 2, 3 and 19 for the requested exposure; changes
    // nothing.
    bool ComputeTt(uint32_t& stdTicks, uint32_t& addTicks, uint8_t ttFlag, int32_t globalMode, int32_t s,
                   int32_t lineValue) const;

    // Sets the exposure and computes for global mode 0 at read-out 0;
    // kNoExposure clears it. Answers the actual microseconds.
    uint32_t SetMicroSeconds(uint32_t us);
    // Sets the exposure and recomputes for the stored mode and read-out.
    uint32_t UpdateMicroSeconds(uint32_t us);
    // Recomputes unless no exposure is set; the ticks.
    uint32_t CurrentTicks();

    uint32_t requestedMicroSeconds = kNoExposure;
    uint32_t actualMicroSeconds = kNoExposure;
    uint32_t ticks = kNoExposure;          // stdTicks in the Tt form
    int32_t globalMode = 0;
    int32_t speed = 0;
    int32_t lineValue = 0;                 // type 4: clocks per line before the base (2048 after open)
    int32_t type = 20;
    uint32_t maxTicks[2] = {kNoExposure, kNoExposure};
    uint32_t type5Start = 0;               // the two sensor words of a type-5 camera
    uint32_t type5Offset = 0;
    uint8_t triggerFlag = 0;               // a triggered live run (UCX_RUNAS_LIVE_TRIGGERED)
    uint8_t keepBrightness = 1;            // divide the exposure by the mode's binning
    uint8_t ttMode = 0;               // the camera counts in the Tt form
};

} // namespace ucx
