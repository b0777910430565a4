/*
 * Converts a requested exposure in microseconds into the tick count a camera of the stored type
 * takes, and ticks back into microseconds. The exposure unit from the type's traits picks the
 * formula, and the mode's binning can divide the request and multiply the result. ComputeTicks is
 * the centre: SetMicroSeconds, UpdateMicroSeconds and CurrentTicks go through it, though an update
 * for type 4 calls ComputeType4Ticks directly. Both leave ticks, mode and read-out in the object,
 * so the queries without those arguments answer for the last computation that stored them.
 */
#include "ExposureTimeState.h"

#include "AcquisitionModes.h"
#include "CameraTypes.h"
#include "ExposureUnits.h"

#include <algorithm>

namespace ucx {
namespace {

uint32_t Low32(uint64_t v) { return uint32_t(v); }

// A signed quotient that the constants keep from going negative.
uint32_t NonNegative(int64_t q) { return Low32(uint64_t(std::max<int64_t>(q, 0))); }

// The line period of types 17 and 18 in clocks.
uint64_t LinePeriod(uint64_t binning, int32_t s) { return binning * (s != 0 ? 364 : 184) + 4072; }

// The largest request the line count takes at read-out 0.
constexpr uint32_t kLineRequestLimit = 0xFFFFFF04u;

// SetMicroSeconds cuts longer requests to these two; UpdateMicroSeconds keeps the request whole
// and relies on maxTicks.
constexpr uint32_t kType4MaxMicroSeconds = 3000000;
constexpr uint32_t kType5MaxMicroSeconds = 10000000;

} // namespace

// Takes off the fixed 122 microseconds, turns the rest into clocks and rounds to the nearest line.
// With binning 1 at read-out 0 a line is 184 + 4072 = 4256 clocks, so 1000 us give (878 * 12288 +
// 500 * 4256) / 4256000 = 3.
uint32_t ExposureTimeState::MicroSecondsToLines(uint64_t us, int32_t am, int32_t s) const {
    const auto n = ModeBinning(ToGlobalAcquisitionMode(type, am));
    // The test on us also keeps the unsigned subtraction below from wrapping.
    if (!n || us <= 122) return 0;
    const uint64_t l = LinePeriod(*n, s);
    return Low32(((us - 122) * *n * *Clk2(s != 0) + 500 * l) / (1000 * l));
}

uint64_t ExposureTimeState::LinesToMicroSeconds(uint32_t lines, int32_t am, int32_t s) const {
    const auto n = ModeBinning(ToGlobalAcquisitionMode(type, am));
    const auto clk = Clk2(s);
    if (!n || !clk) return 0;
    const uint64_t clocksPerMs = uint64_t(*n) * *clk;
    // The largest binning, 100, gives periods up to 40472 clocks, so the product stays under 2^58.
    // Zero lines still answer 122.
    return (uint64_t(lines) * LinePeriod(*n, s) * 1000 + clocksPerMs / 2) / clocksPerMs + 122;
}

uint64_t ExposureTimeState::LinesToMicroSecondsForMode(uint32_t lines) const {
    return LinesToMicroSeconds(lines, ToLocalAcquisitionMode(type, globalMode), speed);
}

uint32_t ExposureTimeState::ModeTicksToMicroSeconds(int32_t g, int32_t s, uint32_t t, bool withBinning) const {
    const auto n = ModeBinning(g);
    // Both mode tables have the same length, so a binning found here lets *ModeLineIndex(g) be
    // dereferenced below without a test.
    if (!n || s < 0 || s > 1) return 0;
    uint64_t us = 0;
    switch (TraitsOf(type).exposure) {
    case ExposureUnit::kTick2288:
    case ExposureUnit::kTick1791: us = TicksToMicroSecondsByType(t, type, 0, s); break;
    case ExposureUnit::kTick2894: us = TicksToMicroSecondsByType(t, type, int32_t(*ModeLineIndex(g)), s); break;
    case ExposureUnit::kLinePeriod: {
        const auto base = Type4Bases(int32_t(*ModeLineIndex(g)));
        if (!base) return 0;
        // Modes 39, 40 and 41 become the line multipliers 1, 2 and 3; mode 0 shares 1.
        const uint64_t p = Type4LinePeriod(lineValue, *base, g == 0 ? 1 : g - 38);
        us = (p * 1000 * t + kHalf4) / kClk4;
        break;
    }
    case ExposureUnit::kLineGrid: us = (1000ull * t + kHalf5) / kClk5; break;
    case ExposureUnit::kSensorLines:
        us = LinesToMicroSeconds(t, ToLocalAcquisitionMode(type, globalMode), speed);
        break;
    case ExposureUnit::kNone: return 0;
    }
    return Low32(withBinning ? us * *n : us);
}

uint32_t ExposureTimeState::TicksInMicroSeconds() const {
    switch (TraitsOf(type).exposure) {
    case ExposureUnit::kTick2288:
    case ExposureUnit::kTick2894:
    case ExposureUnit::kTick1791: return ModeTicksToMicroSeconds(globalMode, speed, ticks, false);
    case ExposureUnit::kLinePeriod: {
        // The base of the read-out's row, as the camera reports it.
        const auto base = Type4Bases(speed);
        if (!base) return 0;
        return Low32(((uint64_t(uint32_t(lineValue)) * ticks + base->a) * 1000 + kHalf4) / kClk4);
    }
    case ExposureUnit::kLineGrid: return Low32((1000ull * ticks + 500) / kClk5);
    case ExposureUnit::kSensorLines:
        return Low32(LinesToMicroSeconds(ticks, ToLocalAcquisitionMode(type, globalMode), speed));
    case ExposureUnit::kNone: break;
    }
    return 0;
}

uint32_t ExposureTimeState::TicksToBinnedMicroSeconds(uint32_t t) const {
    const int32_t g = globalMode;
    const auto n = ModeBinning(g);
    if (!n) return 0;
    switch (TraitsOf(type).exposure) {
    case ExposureUnit::kTick2288:
    case ExposureUnit::kTick2894:
    case ExposureUnit::kTick1791:
    case ExposureUnit::kLinePeriod: return ModeTicksToMicroSeconds(g, speed, t, true);
    case ExposureUnit::kLineGrid: {
        // The ticks are moved onto the sensor's line grid first, so the time belongs to the grid
        // value and not to the t passed in.
        const auto v = OnType5LineGrid(t, ToLocalAcquisitionMode(type, g), type5Start, type5Offset);
        return v ? Low32((1000ull * *v + 500) / kClk5 * *n) : 0;
    }
    case ExposureUnit::kSensorLines:
        return Low32(LinesToMicroSeconds(t, ToLocalAcquisitionMode(type, g), speed) * *n);
    case ExposureUnit::kNone: break;
    }
    return 0;
}

// Divides the request by the binning whatever keepBrightness says, then counts line periods,
// rounded to nearest and at least 1 before the limit. State is written only once all checks have
// passed.
uint32_t ExposureTimeState::ComputeType4Ticks(int32_t g, int32_t s, int32_t line) {
    if (line == 0) return 0;
    const auto n = ModeBinning(g);
    const auto k = ModeLineIndex(g);
    const auto base = k ? Type4Bases(int32_t(*k)) : std::nullopt;
    if (!n || !base || s < 0 || s > 1) return 0;
    // Adding n / 2 rounds: 10 us with binning 4 give 12 / 4 = 3, not 2.
    const uint64_t u = (uint64_t(requestedMicroSeconds) + *n / 2) / *n;
    const uint64_t p = Type4LinePeriod(line, *base, g == 0 ? 1 : g - 38);
    uint64_t t = 1;
    // The stored mode decides, not g: after a computation for a mode that is
    // neither the raw mode nor a type-4 mode the exposure is the shortest.
    if (globalMode == 0 || (globalMode >= 39 && globalMode <= 41)) {
        t = (uint64_t(kClk4) * u + 500 * p) / (1000 * p);
        if (t == 0) t = 1;
    }
    const uint32_t limited = Low32(std::min<uint64_t>(t, maxTicks[s]));
    actualMicroSeconds = ModeTicksToMicroSeconds(g, s, limited, true);
    ticks = limited;
    speed = s;
    // Stored after the calculation, since the test above needs the mode of the previous one.
    globalMode = g;
    return ticks;
}

// Limits the ticks to maxTicks and stores them with the microseconds they amount to. A return of 0
// from a failed check leaves the state untouched; sensor lines also return early, but after
// storing.
uint32_t ExposureTimeState::ComputeTicks(int32_t g, int32_t s) {
    const auto binning = ModeBinning(g);
    if (!binning || s < 0 || s > 1) return 0;
    const uint32_t n = keepBrightness ? *binning : 1;
    const uint64_t u = (uint64_t(requestedMicroSeconds) + n / 2) / n;
    const int32_t local = ToLocalAcquisitionMode(type, g);

    uint32_t t = 0;
    bool fine = false;
    Tt tt{0, 0};
    switch (TraitsOf(type).exposure) {
    // 2207 is the 3351-clock offset less 1144, half a tick, which rounds to nearest. For 1000 us,
    // (12288000 - 2207000) / 2288000 = 4.
    case ExposureUnit::kTick2288: t = NonNegative((12288 * int64_t(u) - 2207000) / 2288000); break;
    case ExposureUnit::kTick2894: {
        const auto offset = Type1LineOffset(int32_t(*ModeLineIndex(g)));
        if (!offset) return 0;
        t = NonNegative(((1447 - int64_t(*offset)) * 1000 + int64_t(*Clk1(s)) * int64_t(u)) / 2894000);
        break;
    }
    case ExposureUnit::kTick1791:
        if (ttMode) {
            // Gets the undivided request, because the conversion divides the clocks itself when
            // its last argument is set; passing u could divide twice.
            tt = MicroSecondsToTtByType(type, ttMode, requestedMicroSeconds, local, s, keepBrightness != 0);
            t = tt.stdTicks;
            fine = true;
        } else {
            t = NonNegative((int64_t(*Clk2(s)) * int64_t(u) - 1407000) / 1791000);
        }
        break;
    case ExposureUnit::kLinePeriod:
        if (!Type4Bases(int32_t(*ModeLineIndex(g)))) return 0;
        // The callee has stored its result already, and the shared end stores the same again. With
        // a line value of 0 the callee stores nothing, and the shared end records 0 ticks.
        t = ComputeType4Ticks(g, s, lineValue);
        break;
    case ExposureUnit::kLineGrid: {
        const uint32_t clocks = NonNegative((int64_t(kClk5) * int64_t(u) + 500) / 1000);
        const auto onGrid = OnType5LineGrid(clocks, ToLocalAcquisitionMode(type, g), type5Start, type5Offset);
        if (!onGrid) return 0;
        t = *onGrid;
        break;
    }
    case ExposureUnit::kSensorLines: {
        // Lines are neither limited nor turned back into microseconds.
        globalMode = g;
        speed = s;
        const uint32_t r = s == 0 ? std::min(requestedMicroSeconds, kLineRequestLimit) : requestedMicroSeconds;
        ticks = MicroSecondsToLines(r, local, s);
        // Divides the finished line count, so it truncates: 11 lines with binning 4 become 2.
        if (keepBrightness) ticks /= *binning;
        return ticks;
    }
    case ExposureUnit::kNone: break;
    }

    const uint32_t limited = std::min(t, maxTicks[s]);
    // The microseconds of the ticks the camera gets: an exposure above the
    // type's longest is that longest, in the Tt form too.
    actualMicroSeconds = fine ? TtToMicroSecondsByType(type, ttMode, limited, tt.addTicks, local, s)
                              : ModeTicksToMicroSeconds(g, s, limited, true);
    ticks = limited;
    speed = s;
    globalMode = g;
    return ticks;
}

bool ExposureTimeState::ComputeTt(uint32_t& stdTicks, uint32_t& addTicks, uint8_t ttFlag, int32_t g, int32_t s,
                                  int32_t) const {
    uint32_t u = requestedMicroSeconds;
    if (keepBrightness) {
        const uint32_t n = MicroSecondsBinningCorrection(g);
        // 32-bit, as the exposure words are.
        if (n) u = (u + (n + 1) / 2) / n;
    }
    // The binning is already taken out of u, hence false for the conversion's own correction.
    const Tt tt = MicroSecondsToTtByType(type, ttFlag, u, ToLocalAcquisitionMode(type, g), s, false);
    // Never more than the type's longest exposure at this read-out.
    stdTicks = s >= 0 && s <= 1 ? std::min(tt.stdTicks, maxTicks[s]) : tt.stdTicks;
    addTicks = tt.addTicks;
    return true;
}

uint32_t ExposureTimeState::SetMicroSeconds(uint32_t us) {
    requestedMicroSeconds = actualMicroSeconds = us;
    // Mode and read-out stay as they were. CurrentTicks recognises the marker and answers the 0
    // ticks without computing.
    if (us == kNoExposure) {
        ticks = 0;
        return kNoExposure;
    }
    const ExposureUnit unit = TraitsOf(type).exposure;
    switch (unit) {
    case ExposureUnit::kLinePeriod:
    case ExposureUnit::kLineGrid: {
        const uint32_t limit = unit == ExposureUnit::kLinePeriod ? kType4MaxMicroSeconds : kType5MaxMicroSeconds;
        if (us > limit) requestedMicroSeconds = actualMicroSeconds = limit;
        ComputeTicks(0, 0);
        return actualMicroSeconds;
    }
    // ComputeTicks leaves actualMicroSeconds alone for sensor lines, so the answer is us itself.
    case ExposureUnit::kSensorLines: ComputeTicks(0, 0); return actualMicroSeconds;
    case ExposureUnit::kTick2288:
    case ExposureUnit::kTick2894:
    case ExposureUnit::kTick1791:
        ComputeTicks(0, 0);
        // The microseconds the new ticks give for mode 0 at read-out 0.
        if (HasTtForm(type) && ttMode) {
            // ComputeTicks stores only stdTicks, so the request is converted again to have the
            // additional clocks as well.
            const Tt tt = MicroSecondsToTtByType(type, ttMode, requestedMicroSeconds, 0, 0, false);
            actualMicroSeconds =
                TtToMicroSecondsByType(type, ttMode, std::min(tt.stdTicks, maxTicks[0]), tt.addTicks, 0, 0);
        } else {
            actualMicroSeconds = TicksToMicroSecondsByType(ticks, type, 0, 0);
        }
        return actualMicroSeconds;
    case ExposureUnit::kNone: break;
    }
    // No exposure units: nothing to compute.
    ticks = 0;
    return actualMicroSeconds;
}

uint32_t ExposureTimeState::UpdateMicroSeconds(uint32_t us) {
    requestedMicroSeconds = actualMicroSeconds = us;
    // Type 4 bypasses ComputeTicks, so with a line value of 0 the old ticks stay and the answer is
    // us.
    if (TraitsOf(type).exposure == ExposureUnit::kLinePeriod)
        ComputeType4Ticks(globalMode, speed, lineValue);
    else
        ComputeTicks(globalMode, speed);
    return actualMicroSeconds;
}

uint32_t ExposureTimeState::CurrentTicks() {
    if (requestedMicroSeconds != kNoExposure) ComputeTicks(globalMode, speed);
    return ticks;
}

} // namespace ucx
