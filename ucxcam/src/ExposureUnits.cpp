/*
 * Converts between exposure times in milliseconds, microseconds or nanoseconds and the tick counts
 * of each camera type, using constant tables and no stored state. The type's exposure unit picks
 * the formula: fixed clock periods, type-4 line periods, the type-5 line grid, or the Tt form,
 * which splits an exposure into whole ticks plus additional clocks. The table readers answer
 * nothing for an index outside their table, and the conversions turn that into 0. The Pattern
 * functions take the type from IsBrandCamera and pass it on. The MaxTicks limit applies only where
 * a conversion runs through MicroSecondsToTicks or Type5MicroSecondsToTicks.
 */
#include "ExposureUnits.h"

#include "AcquisitionModes.h"
#include "CameraTypes.h"
#include "SensorLineTiming.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace ucx {
namespace {

// The array length is deduced, so the bound follows the table. Code that dereferences the result
// without a test must have checked the index beforehand.
template <class T, std::size_t N>
std::optional<T> Entry(const T (&table)[N], int64_t index) {
    if (index < 0 || index >= int64_t(N)) return std::nullopt;
    return table[index];
}

uint32_t Low32(uint64_t v) { return uint32_t(v); }

ExposureUnit UnitOf(int32_t type) { return TraitsOf(type).exposure; }

// The two types whose ticks are plain clock counts without the Tt form.
bool IsTick01(int32_t type) {
    return UnitOf(type) == ExposureUnit::kTick2288 || UnitOf(type) == ExposureUnit::kTick2894;
}

// Clocks per millisecond at read-outs 0 and 1. Each kHalf entry is half its kClk entry, so adding
// it before the division rounds to nearest.
constexpr uint32_t kClk1[2] = {12288, 18432};
constexpr uint32_t kHalf1[2] = {6144, 9216};
constexpr uint32_t kClk2[2] = {12288, 24576};
constexpr uint32_t kHalf2[2] = {6144, 12288};

// Largest ticks per type and read-out; 0xFA00FFFF is the type-5 sensor's.
constexpr uint32_t kMaxTicks[20][2] = {
    {1048575, 1048575},   {1048575, 1048575},   {4194303, 4194303},   {4194303, 4194303},
    {16777215, 16777215}, {0xFA00FFFF, 0xFA00FFFF}, {4194303, 4194303}, {4194303, 4194303},
    {4194303, 4194303},   {4194303, 4194303},   {4194303, 4194303},   {4194303, 4194303},
    {4194303, 4194303},   {4194303, 4194303},   {4194303, 4194303},   {4194303, 4194303},
    {4194303, 4194303},   {12400506, 16777215}, {12400506, 16777215}, {4194303, 4194303},
};

// Clocks added once per exposure, by line index. They lie between 1615 and 1746, so 1447 minus an
// entry is negative but well above -2894, which the microsecond formula relies on to reach 0 and
// not less.
constexpr uint32_t kType1LineOffset[13] = {1690, 1746, 1746, 1690, 1690, 1690, 1690,
                                           1690, 1690, 1615, 1615, 1615, 1615};

// No entry may be 0, because callers divide by these. A shortened list would be filled up with
// zeros by the language.
constexpr uint32_t kModeBinning[64] = {
    1, 2, 2, 1, 1, 2, 3, 4, 5, 1, 1, 1, 1, 1, 1, 1,     // 0-15
    1, 4, 9, 16, 25, 1, 1, 36, 49, 64, 81, 100, 1, 1, 1, 1,   // 16-31
    3, 5, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 4,     // 32-47
    4, 4, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2,     // 48-63
};

// Entries 42 to 63 are not listed and are therefore 0. The length matches kModeBinning, which lets
// callers test one table and dereference the other. Mode 17 gives 5 and mode 40 gives 1.
constexpr uint32_t kModeLineIndex[64] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12,           // 0-12: the id
    1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,  // 13-27: id - 12
    1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11,                  // 28-38: id - 27
    0, 1, 2,                                            // 39-41
};

constexpr Type4Base kType4Bases[3] = {{390, 331}, {716, 673}, {1034, 999}};
constexpr uint32_t kType4LineStep = 316;

// The row that AlignLineStart and RoundToLineGrid take for each local mode from 0 to 8.
constexpr uint32_t kType5SensorRow[9] = {2, 8, 2, 8, 0, 0, 6, 6, 7};

// The quotient becomes stdTicks and the remainder addTicks, which is therefore always below one
// line. clocks must not be less than subtracted, or the unsigned difference wraps.
Tt Split(uint64_t clocks, uint64_t subtracted) {
    const uint64_t c = clocks - subtracted;
    return Tt{Low32(c / kFineLineClocks), uint32_t(c % kFineLineClocks)};
}

// Clocks of the short exposures that only the additional clocks carry.
Tt ShortTt(uint64_t clocks) { return Tt{0, Low32(std::max<uint64_t>(clocks, kFineLeastAddClocks))}; }

// Clocks divided by the binning n of a corrected mode (none for 0), rounding
// half up.
uint64_t DivideByBinning(uint64_t clocks, uint32_t n) { return n ? (clocks + (n + 1) / 2) / n : clocks; }

uint64_t Clamp(uint64_t v, uint64_t lo, uint64_t hi) { return std::min(std::max(v, lo), hi); }

// Ticks of types 0 and 1 from milliseconds at a read-out index that the type
// 1 clock table takes as it is.
uint32_t MSecToTicks01(int32_t type, uint32_t ms, int32_t am, int32_t s) {
    if (UnitOf(type) == ExposureUnit::kTick2288) {
        // 1 ms gives 12288 - 3351 = 8937 clocks, and (8937 + 1144) / 2288 rounds to 4 ticks. Zero
        // is handled apart because the subtraction would wrap.
        const uint64_t clocks = ms == 0 ? 0 : 12288ull * ms - 3351;
        return Low32((clocks + 1144) / 2288);
    }
    const auto clk = Clk1(s);
    const auto offset = Type1LineOffset(am);
    if (!clk || !offset) return 0;
    const uint64_t clocks = ms == 0 ? 0 : uint64_t(*clk) * ms - *offset;
    return Low32((clocks + 1447) / 2894);
}

// Milliseconds of types 0 and 1 from ticks.
uint32_t TicksToMSec01(int32_t type, uint32_t ticks, int32_t am, int32_t s) {
    // 9495 is the 3351-clock offset plus 6144, half a millisecond of clocks, for rounding.
    if (UnitOf(type) == ExposureUnit::kTick2288) return Low32((2288ull * ticks + 9495) / 12288);
    const auto offset = Type1LineOffset(am);
    const auto clk = Clk1(s);
    const auto half = Half1(s);
    if (!offset || !clk || !half) return 0;
    return Low32((*offset + *half + 2894ull * ticks) / *clk);
}

// Ticks from microseconds before the maximum; nullopt where there is none.
std::optional<uint64_t> TicksFromMicroSeconds(uint32_t us, int32_t type, int32_t am, int32_t s,
                                              std::optional<int32_t> lineValue) {
    // Signed, because very short exposures make the numerators negative.
    int64_t q;
    switch (UnitOf(type)) {
    case ExposureUnit::kTick2288: q = (12288 * int64_t(us) - 2207000) / 2288000; break;
    case ExposureUnit::kTick2894: {
        const auto offset = Type1LineOffset(am);
        if (!offset) return std::nullopt;
        // *Clk1(s), like *Clk2(s) below, needs no test: MicroSecondsToTicks has already passed the
        // read-out through MaxTicks, whose rows have two entries as well.
        q = ((1447 - int64_t(*offset)) * 1000 + int64_t(*Clk1(s)) * us) / 2894000;
        break;
    }
    case ExposureUnit::kTick1791: q = (int64_t(*Clk2(s)) * us - 1407000) / 1791000; break;
    case ExposureUnit::kLinePeriod: {
        if (!lineValue) return std::nullopt;
        const auto k = ModeLineIndex(ToGlobalAcquisitionMode(type, am));
        const auto base = k ? Type4Bases(int32_t(*k)) : std::nullopt;
        if (!base) return std::nullopt;
        // Local modes 0 and 1 both count with multiplier 1.
        const uint64_t p = Type4LinePeriod(*lineValue, *base, std::max(am, 1));
        // The same three seconds that Type4MSecToTicks allows as 3000 ms.
        const uint64_t limited = std::min<uint32_t>(us, 3000000);
        return (kClk4 * limited + 500 * p) / (1000 * p);
    }
    default: return std::nullopt;
    }
    // Every subtracted constant is below its divisor: never negative.
    return uint64_t(std::max<int64_t>(q, 0));
}

uint32_t MicroSecondsToTicks(uint32_t us, int32_t type, int32_t am, int32_t speed, std::optional<int32_t> lineValue) {
    // A type outside 0 to 19 or a read-out outside 0 to 1 has no limit and ends here with 0.
    const auto limit = MaxTicks(type, speed);
    if (!limit) return 0;
    const auto q = TicksFromMicroSeconds(us, type, am, speed, lineValue);
    return q ? Low32(std::min<uint64_t>(*q, *limit)) : 0;
}

uint32_t TicksToMicroSeconds(uint32_t ticks, int32_t type, int32_t am, int32_t speed,
                             std::optional<int32_t> lineValue) {
    // Guards the untested dereferences of the clock and half tables below.
    if (speed < 0 || speed >= 2) return 0;
    const uint64_t t = ticks;
    switch (UnitOf(type)) {
    // 3357144 is 3351000 plus 6144 for rounding. The offset counts even without ticks, so 0 ticks
    // last 3357144 / 12288 = 273 us.
    case ExposureUnit::kTick2288: return Low32((2288000 * t + 3357144) / 12288);
    case ExposureUnit::kTick2894: {
        const auto offset = Type1LineOffset(am);
        if (!offset) return 0;
        return Low32(((*offset + 2894 * t) * 1000 + *Half1(speed)) / *Clk1(speed));
    }
    // The fixed part is 2303 clocks here; the reverse formula subtracts 1407, which is 2303 less
    // 896 for rounding.
    case ExposureUnit::kTick1791: return Low32((1791000 * t + *Half2(speed) + 2303000) / *Clk2(speed));
    case ExposureUnit::kLinePeriod: {
        if (!lineValue) return 0;
        const auto k = ModeLineIndex(ToGlobalAcquisitionMode(type, am));
        const auto base = k ? Type4Bases(int32_t(*k)) : std::nullopt;
        if (!base) return 0;
        // Here the line value counts as signed.
        const int64_t p = std::max<int64_t>(int64_t(*lineValue) + base->a,
                                            int64_t(base->b) + int64_t(kType4LineStep) * std::max(am, 1));
        // p is at least 331 + 316 = 647, so the cast to unsigned keeps its value.
        return Low32((uint64_t(p) * t * 1000 + kHalf4) / kClk4);
    }
    default: return 0;
    }
}

} // namespace

std::optional<uint32_t> Clk1(int32_t s) { return Entry(kClk1, s); }
std::optional<uint32_t> Half1(int32_t s) { return Entry(kHalf1, s); }
std::optional<uint32_t> Clk2(int32_t s) { return Entry(kClk2, s); }
std::optional<uint32_t> Half2(int32_t s) { return Entry(kHalf2, s); }

std::optional<uint32_t> MaxTicks(int32_t type, int32_t s) {
    // The type must be checked before kMaxTicks[type] is formed, as Entry checks only the
    // read-out.
    if (type < 0 || type >= int32_t(std::size(kMaxTicks))) return std::nullopt;
    return Entry(kMaxTicks[type], s);
}

std::optional<uint32_t> Type1LineOffset(int32_t mode) { return Entry(kType1LineOffset, mode); }
std::optional<uint32_t> ModeBinning(int32_t globalMode) { return Entry(kModeBinning, globalMode); }
std::optional<uint32_t> ModeLineIndex(int32_t globalMode) { return Entry(kModeLineIndex, globalMode); }
std::optional<Type4Base> Type4Bases(int32_t k) { return Entry(kType4Bases, k); }
std::optional<uint32_t> Type5SensorRow(int32_t mode) { return Entry(kType5SensorRow, mode); }

std::optional<uint32_t> OnType5LineGrid(uint32_t clocks, int32_t type5Mode, uint32_t type5Start,
                                        uint32_t type5Offset) {
    const auto row = Type5SensorRow(type5Mode);
    if (!row) return std::nullopt;
    // The aligned start is on the row's grid, so the rounding cannot refuse it.
    uint32_t aligned, ticks;
    // Fills aligned, which the rounding then takes as its start, so this order is fixed.
    AlignLineStart(aligned, type5Start, type5Offset, *row);
    RoundToLineGrid(ticks, clocks, aligned, type5Offset, *row);
    return ticks;
}

bool HasTtForm(int32_t type) { return UnitOf(type) == ExposureUnit::kTick1791; }

// The longer of two sums wins. A line value of 2048 with base {390, 331} and multiplier 1 gives
// max(2438, 647) = 2438; a line value of 0 gives 647.
uint32_t Type4LinePeriod(int32_t lineValue, const Type4Base& base, int32_t multiplier) {
    return std::max(uint32_t(lineValue) + base.a, base.b + kType4LineStep * uint32_t(multiplier));
}

// Answers 0 for a mode that is not to be divided, even where kModeBinning holds more than 1: mode
// 17 gives 4, but mode 5 gives 0 although its entry is 2.
uint32_t MicroSecondsBinningCorrection(int32_t globalMode) {
    switch (globalMode) {
    case 17: case 18: case 19: case 20: case 23: case 24: case 25: case 26: case 27: case 32: case 33:
        return *ModeBinning(globalMode);
    default: return 0;
    }
}

// Modes 23 to 27 are absent here, so mode 23 is divided by 36 in the microsecond conversion and
// not at all in the nanosecond one.
uint32_t NanoSecondsBinningCorrection(int32_t globalMode) {
    switch (globalMode) {
    case 17: case 18: case 19: case 20: case 32: case 33: return *ModeBinning(globalMode);
    default: return 0;
    }
}

uint32_t TicksToMSecByType(int32_t type, uint32_t ticks, int32_t am, int32_t sFlag) {
    // Any non-zero flag means read-out 1, which keeps the direct indexing of kHalf2 and kClk2 in
    // range.
    const int32_t s = sFlag != 0;
    if (IsTick01(type)) return TicksToMSec01(type, ticks, am, s);
    if (HasTtForm(type)) return Low32((kFineLineClocks * uint64_t(ticks) + kHalf2[s] + kFineAddedClocks) / kClk2[s]);
    return 0;
}

uint32_t PatternTicksToMSec(uint32_t guidLo, uint32_t guidHi, uint32_t ticks, int32_t am, int32_t sFlag) {
    return TicksToMSecByType(IsBrandCamera(guidLo, guidHi), ticks, am, sFlag);
}

// Passes no line value, so type 4 gives 0; MicroSecondsToTicksWithLine is the form that serves it.
uint32_t MicroSecondsToTicksByType(uint32_t us, int32_t type, int32_t am, int32_t speed) {
    return MicroSecondsToTicks(us, type, am, speed, std::nullopt);
}

uint32_t MicroSecondsToTicksWithLine(uint32_t us, int32_t type, int32_t am, int32_t speed, int32_t lineValue) {
    return MicroSecondsToTicks(us, type, am, speed, lineValue);
}

uint32_t TicksToMicroSecondsByType(uint32_t ticks, int32_t type, int32_t am, int32_t speed) {
    return TicksToMicroSeconds(ticks, type, am, speed, std::nullopt);
}

uint32_t TicksToMicroSecondsWithLine(uint32_t ticks, int32_t type, int32_t am, int32_t speed, int32_t lineValue) {
    return TicksToMicroSeconds(ticks, type, am, speed, lineValue);
}

uint32_t MSecToTicksByType(int32_t type, uint32_t ms, int32_t am, int32_t speed, uint32_t type5Start,
                           uint32_t type5Offset) {
    if (IsTick01(type)) return MSecToTicks01(type, ms, am, speed);
    if (HasTtForm(type)) {
        const uint64_t clocks = ms == 0 ? 0 : uint64_t(kClk2[speed != 0]) * ms - kFineAddedClocks;
        return Low32((clocks + 896) / kFineLineClocks);
    }
    if (UnitOf(type) == ExposureUnit::kLineGrid)
        return Type5MicroSecondsToTicks(1000 * ms, type, am, speed, type5Start, type5Offset);
    return 0;
}

uint32_t PatternMSecToTicks(uint32_t guidLo, uint32_t guidHi, uint32_t ms, int32_t am, int32_t speed) {
    return MSecToTicksByType(IsBrandCamera(guidLo, guidHi), ms, am, speed, 0, 0);
}

uint32_t Type4MSecToTicks(int32_t type, int32_t, int32_t lineValue, int32_t am, uint32_t ms) {
    if (UnitOf(type) != ExposureUnit::kLinePeriod) return 0;
    // Local modes 0 and 1 use base 0, mode 2 base 1 and mode 3 base 2; a higher mode finds none
    // and gives 0.
    const auto base = Type4Bases(am > 0 ? am - 1 : 0);
    if (!base) return 0;
    const uint64_t p = Type4LinePeriod(lineValue, *base, std::max(am, 1));
    // Longer requests count as 3000 ms, and p / 2 rounds to the nearest line.
    return Low32((std::min<uint64_t>(ms, 3000) * kClk4 + p / 2) / p);
}

uint32_t PatternType4MSecToTicks(uint32_t guidLo, uint32_t guidHi, uint32_t ms, int32_t am, int32_t speed,
                                 int32_t lineValue) {
    return Type4MSecToTicks(IsBrandCamera(guidLo, guidHi), speed, lineValue, am, ms);
}

uint32_t Type5MicroSecondsToTicks(uint32_t us, int32_t type, int32_t am, int32_t speed, uint32_t type5Start,
                                  uint32_t type5Offset) {
    if (UnitOf(type) != ExposureUnit::kLineGrid) return 0;
    const auto limit = MaxTicks(type, speed);
    if (!limit) return 0;
    // The clocks are rounded and put on the line grid first; the limit then applies to the grid
    // value.
    const auto ticks = OnType5LineGrid(Low32((uint64_t(kClk5) * us + 500) / 1000), am, type5Start, type5Offset);
    return ticks ? std::min(*ticks, *limit) : 0;
}

uint32_t Type5MSecToTicks(uint32_t ms, int32_t am, int32_t speed, uint32_t type5Start, uint32_t type5Offset) {
    return Type5MicroSecondsToTicks(1000 * ms, kTypeR1, am, speed, type5Start, type5Offset);
}

uint32_t TicksToMicroSecondsType5(uint32_t ticks, int32_t type, int32_t am, int32_t speed, uint32_t type5Start,
                                  uint32_t type5Offset) {
    // The line value of 0 has no effect for these types, since only the type-4 formula reads it.
    if (IsTick01(type) || HasTtForm(type))
        return TicksToMicroSecondsWithLine(ticks, type, am, speed, 0);
    if (UnitOf(type) != ExposureUnit::kLineGrid) return 0;
    // The answer is the time of the grid value the ticks round to.
    const auto v = OnType5LineGrid(ticks, am, type5Start, type5Offset);
    return v ? Low32((1000ull * *v + 500) / kClk5) : 0;
}

Tt MSecToTtByType(int32_t type, uint8_t ttFlag, uint32_t ms, int32_t am, int32_t speed) {
    if (!ttFlag) return Tt{0, 0};
    if (IsTick01(type)) return Tt{MSecToTicks01(type, ms, am, speed), 0};
    if (!HasTtForm(type)) return Tt{0, 0};
    const auto clk = Clk2(speed);
    if (!clk) return Tt{0, 0};
    // Zero would wrap in Split, so it becomes no whole tick and the least additional clocks.
    if (ms == 0) return Tt{0, kFineLeastAddClocks};
    return Split(uint64_t(*clk) * ms, kFineAddedClocks);
}

uint32_t TtToMSecByType(int32_t type, uint8_t ttFlag, uint32_t stdTicks, uint32_t addTicks, int32_t am,
                        int32_t speed) {
    if (!ttFlag) return 0;
    if (IsTick01(type)) return TicksToMSec01(type, stdTicks, am, speed);
    if (!HasTtForm(type)) return 0;
    const auto clk = Clk2(speed);
    if (!clk) return 0;
    // Read as one line more and the additional clocks counted from the end
    // of that line.
    const uint64_t clocks = stdTicks == 0
                                ? Clamp(addTicks, kFineShortSpan, kFineAddedClocks)
                                : uint64_t(kFineLineClocks) * (uint64_t(stdTicks) + 1) +
                                      (kFineLineClocks - std::min<uint32_t>(addTicks, kFineLastLineClock)) + kFineAddedClocks;
    return Low32((clocks + *Half2(speed)) / *clk);
}

uint32_t TtToMicroSecondsByType(int32_t type, uint8_t ttFlag, uint32_t stdTicks, uint32_t addTicks, int32_t am,
                                int32_t speed) {
    // The same formula as in TicksToMicroSeconds but without its read-out check, as this type's
    // numbers are equal at both read-outs.
    if (UnitOf(type) == ExposureUnit::kTick2288) return Low32((2288000ull * stdTicks + 3357144) / 12288);
    if (UnitOf(type) == ExposureUnit::kTick2894) return TicksToMicroSecondsByType(stdTicks, type, am, speed);
    if (!HasTtForm(type)) return 0;
    const auto clk = Clk2(speed);
    if (!clk) return 0;
    // Without the flag addTicks is ignored, and 0 whole ticks then give 0 us instead of the fixed
    // offset.
    uint64_t clocks;
    if (stdTicks == 0)
        clocks = ttFlag ? Clamp(addTicks, kFineLeastAddClocks, kFineAddedClocks) : 0;
    else
        clocks = uint64_t(kFineLineClocks) * stdTicks + (ttFlag ? addTicks : 0) + kFineAddedClocks;
    return Low32((1000 * clocks + *Half2(speed)) / *clk);
}

Tt MicroSecondsToTtByType(int32_t type, uint8_t ttFlag, uint32_t us, int32_t am, int32_t speed,
                          bool binningCorrection) {
    if (IsTick01(type))
        return Tt{MicroSecondsToTicksWithLine(us, type, am, speed, 0), 0};
    if (!HasTtForm(type)) return Tt{0, 0};
    const auto clk = Clk2(speed);
    if (!clk) return Tt{0, 0};
    // Rounds to whole clocks before the binning division: 1000 us at read-out 0 are 12288 clocks,
    // and a correction by 4 leaves 3072.
    uint64_t c = (uint64_t(*clk) * us + 500) / 1000;
    if (binningCorrection) c = DivideByBinning(c, MicroSecondsBinningCorrection(ToGlobalAcquisitionMode(type, am)));
    if (c <= kFineAddedClocks) return ShortTt(c);
    // 1408, not 2303: the microsecond form places the exposure 895 clocks
    // later than the other Tt conversions.
    if (ttFlag) return Split(c, 1408);
    // Whole ticks only: 1407 is the 2303-clock offset less 896, so the count is rounded and not
    // just cut off.
    return Tt{Low32((c - 1407) / kFineLineClocks), 0};
}

Tt NanoSecondsToTtByType(int32_t type, uint8_t ttFlag, uint64_t ns, int32_t am, int32_t speed,
                         bool binningCorrection) {
    if (!ttFlag || !HasTtForm(type)) return Tt{0, 0};
    const auto clk = Clk2(speed);
    if (!clk) return Tt{0, 0};
    // Rounds to the nearest clock: 1000000 ns at read-out 0 give 12288.
    uint64_t c = (uint64_t(*clk) * ns + 500000) / 1000000;
    if (binningCorrection) c = DivideByBinning(c, NanoSecondsBinningCorrection(ToGlobalAcquisitionMode(type, am)));
    if (c <= kFineAddedClocks) return ShortTt(c);
    // The test above ensures that c exceeds what Split subtracts. TtToNanoSecondsByType adds the
    // same constant, so from one whole tick upwards the clocks survive the round trip.
    return Split(c, kFineAddedClocks);
}

uint64_t TtToNanoSecondsByType(int32_t type, uint8_t ttFlag, uint32_t stdTicks, uint32_t addTicks, int32_t,
                               int32_t speed) {
    if (!ttFlag || !HasTtForm(type)) return 0;
    const auto clk = Clk2(speed);
    if (!clk) return 0;
    // With no whole tick addTicks alone carries the exposure, raised to the least value and cut at
    // the offset, which matches the range ShortTt produces.
    const uint64_t clocks = stdTicks == 0 ? Clamp(addTicks, kFineLeastAddClocks, kFineAddedClocks)
                                          : uint64_t(kFineLineClocks) * stdTicks + addTicks + kFineAddedClocks;
    return (1000000 * clocks + *Half2(speed)) / *clk;
}

} // namespace ucx
