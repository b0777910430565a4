#pragma once
// Exposure time units of the camera types. Every type counts exposure in its
// own ticks of sensor clocks (a sensor line for some), at a clock rate that
// depends on the type and the read-out frequency (speed 0 normal, 1 the
// alternative read-out). Types 2, 3 and 19 also count in the fine Tt form:
// 1791 clocks per standard tick plus additional clocks, with 2303 clocks
// added to the lines.
//
// Pure integer arithmetic on constants; nothing here talks to a camera and
// nothing fails: an unknown type, a read-out index outside 0..1, a mode
// outside the tables or a Tt flag of 0 gives 0 or {0, 0}. Products are taken
// in 64 bits and a 32-bit result keeps the low 32 bits.
//
// "am" is an acquisition mode's index within its type; a global mode id is
// the numbering of AcquisitionModes.h. The formulas, constants and their odd
// corners (microseconds to Tt subtracting 1408 where the other Tt
// conversions use 2303, milliseconds and microseconds reading one Tt
// differently) are the camera firmware's and stay as they are.
#include "ucxcam/UcxRecords.h"

#include <cstdint>
#include <optional>

namespace ucx {

// Sensor clocks per millisecond and half of them, by read-out index.
std::optional<uint32_t> Clk1(int32_t s);    // type 1
std::optional<uint32_t> Half1(int32_t s);
std::optional<uint32_t> Clk2(int32_t s);    // types 2, 3, 19, 17, 18
std::optional<uint32_t> Half2(int32_t s);
constexpr uint32_t kClk4 = 36864, kHalf4 = 18432;   // type 4
constexpr uint32_t kClk5 = 32768, kHalf5 = 16384;   // type 5

// The fixed clocks of the fine sensor's Tt form: clocks per line, the
// clocks every exposure adds, and the least additional clocks of a short
// exposure (one without whole lines).
constexpr uint32_t kFineLineClocks = 1791;
constexpr uint32_t kFineAddedClocks = 2303;
constexpr uint32_t kFineLeastAddClocks = 800;
// The span of a short exposure's additional clocks, from the least to all
// the added clocks; its second word counts down over it.
constexpr uint32_t kFineShortSpan = kFineAddedClocks - kFineLeastAddClocks;
// The second word of a long exposure counts down from the line's last clock.
constexpr uint32_t kFineLastLineClock = kFineLineClocks - 1;

// Per-type and per-mode tables; no value outside them.
std::optional<uint32_t> MaxTicks(int32_t type, int32_t s);
std::optional<uint32_t> Type1LineOffset(int32_t mode);          // type-1 mode 0 to 12
std::optional<uint32_t> ModeBinning(int32_t globalMode);        // 0 to 63
std::optional<uint32_t> ModeLineIndex(int32_t globalMode);      // 0 to 63
struct Type4Base {
    uint32_t a, b;
};
std::optional<Type4Base> Type4Bases(int32_t k);                 // 0 to 2
std::optional<uint32_t> Type5SensorRow(int32_t mode);           // type-5 mode 0 to 8: row of the line grid

// Clocks of a type-5 sensor put on the line grid of the mode's sensor row,
// with the camera's two sensor words; none for a mode outside 0..8.
std::optional<uint32_t> OnType5LineGrid(uint32_t clocks, int32_t type5Mode, uint32_t type5Start,
                                        uint32_t type5Offset);

// Types 2, 3 and 19: the types with the Tt form.
bool HasTtForm(int32_t type);

// The type-4 line period in clocks for line value v, bases of row k and a
// line-step multiplier, in unsigned 32-bit arithmetic:
// max(v + a, b + 316 m).
uint32_t Type4LinePeriod(int32_t lineValue, const Type4Base& base, int32_t multiplier);

// For the global modes of the binning correction, the binning n that an
// exposure is divided by (ModeBinning of the mode); 0 for other modes. The
// nanosecond form knows fewer modes.
uint32_t MicroSecondsBinningCorrection(int32_t globalMode);
uint32_t NanoSecondsBinningCorrection(int32_t globalMode);

// --- Conversions by type ----------------------------------------------------

// Types 0, 1, 2, 3, 19; the read-out is (sFlag nonzero).
uint32_t TicksToMSecByType(int32_t type, uint32_t ticks, int32_t am, int32_t sFlag);
uint32_t PatternTicksToMSec(uint32_t guidLo, uint32_t guidHi, uint32_t ticks, int32_t am, int32_t sFlag);

// Types 0, 1, 2, 3, 19 (and 4 with a line value), at most MaxTicks.
uint32_t MicroSecondsToTicksByType(uint32_t us, int32_t type, int32_t am, int32_t speed);
uint32_t MicroSecondsToTicksWithLine(uint32_t us, int32_t type, int32_t am, int32_t speed, int32_t lineValue);
uint32_t TicksToMicroSecondsByType(uint32_t ticks, int32_t type, int32_t am, int32_t speed);
uint32_t TicksToMicroSecondsWithLine(uint32_t ticks, int32_t type, int32_t am, int32_t speed, int32_t lineValue);

// Types 0, 1, 2, 3, 19 and 5; no maximum except through type 5.
uint32_t MSecToTicksByType(int32_t type, uint32_t ms, int32_t am, int32_t speed, uint32_t type5Start,
                           uint32_t type5Offset);
uint32_t PatternMSecToTicks(uint32_t guidLo, uint32_t guidHi, uint32_t ms, int32_t am, int32_t speed);

// Type 4 only (the brand's camera is never type 4, so the pattern form is 0).
uint32_t Type4MSecToTicks(int32_t type, int32_t speed, int32_t lineValue, int32_t am, uint32_t ms);
uint32_t PatternType4MSecToTicks(uint32_t guidLo, uint32_t guidHi, uint32_t ms, int32_t am, int32_t speed,
                                 int32_t lineValue);

// Type 5: clocks on the sensor's line grid, at most MaxTicks.
uint32_t Type5MicroSecondsToTicks(uint32_t us, int32_t type, int32_t am, int32_t speed, uint32_t type5Start,
                                  uint32_t type5Offset);
uint32_t Type5MSecToTicks(uint32_t ms, int32_t am, int32_t speed, uint32_t type5Start, uint32_t type5Offset);
uint32_t TicksToMicroSecondsType5(uint32_t ticks, int32_t type, int32_t am, int32_t speed, uint32_t type5Start,
                                  uint32_t type5Offset);

// The Tt form.
Tt MSecToTtByType(int32_t type, uint8_t ttFlag, uint32_t ms, int32_t am, int32_t speed);
uint32_t TtToMSecByType(int32_t type, uint8_t ttFlag, uint32_t stdTicks, uint32_t addTicks, int32_t am,
                        int32_t speed);
uint32_t TtToMicroSecondsByType(int32_t type, uint8_t ttFlag, uint32_t stdTicks, uint32_t addTicks, int32_t am,
                                int32_t speed);
Tt MicroSecondsToTtByType(int32_t type, uint8_t ttFlag, uint32_t us, int32_t am, int32_t speed,
                          bool binningCorrection);
Tt NanoSecondsToTtByType(int32_t type, uint8_t ttFlag, uint64_t ns, int32_t am, int32_t speed,
                         bool binningCorrection);
uint64_t TtToNanoSecondsByType(int32_t type, uint8_t ttFlag, uint32_t stdTicks, uint32_t addTicks, int32_t am,
                               int32_t speed);

} // namespace ucx
