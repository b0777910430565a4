/*
 * Builds, at compile time, the constant table of read-out traits and looks a sensor type up in it.
 * Every helper starts, directly or through another, from Driven() and sets only what differs, so a
 * field no helper touches keeps the default given in the SensorTraits struct. kTraits places the
 * records by sensor type, and SensorTraitsOf hands them out by reference, sending a number beyond
 * the table to row 0.
 */
#include "camera/SensorTraits.h"

namespace devcore {

namespace {

constexpr SensorTraits Driven() {
    SensorTraits t;
    t.drivable = true;
    return t;
}

constexpr SensorTraits WithModes(ModeGroup modes) {
    SensorTraits t = Driven();
    t.modes = modes;
    return t;
}

// Mode 512 reads the whole sensor, and the window option selects its full size.
constexpr SensorTraits WholeSensor() {
    SensorTraits t = Driven();
    t.wholeSensorKinds = true;
    t.windowOptionFullLimits = true;
    return t;
}

constexpr SensorTraits AbortDelay(uint32_t ms) {
    SensorTraits t = Driven();
    t.abortDelayMs = ms;
    return t;
}

constexpr SensorTraits SplitBinning(bool wholeSensorKinds) {
    SensorTraits t = Driven();
    t.windowOptionFullLimits = true;
    t.wholeSensorKinds = wholeSensorKinds;
    t.binning = BinningFamily::kSplit;
    return t;
}

// In both rows that use this, the right threshold lies 24 columns before the seam: 2520 - 2496 and
// 3024 - 3000. The full widths are 2 x 2520 = 5040 and 2 x 3024 = 6048.
constexpr SensorTraits TwoHalf(TwoHalfGeometry halves) {
    SensorTraits t = Driven();
    t.twoHalf = true;
    t.halves = halves;
    t.binning = BinningFamily::kTwoHalf;
    return t;
}

constexpr SensorTraits Type1() {
    SensorTraits t = WithModes(ModeGroup::kRowsBySix);
    t.signedRegisterValue = true;
    return t;
}

constexpr SensorTraits Type5() {
    SensorTraits t = WholeSensor();
    t.neverMono = true;
    return t;
}

constexpr SensorTraits Type10() {
    SensorTraits t = WithModes(ModeGroup::kRowsByFour);
    t.gainFromRegisters = true;
    return t;
}

constexpr SensorTraits Type11() {
    SensorTraits t = AbortDelay(2000);
    t.binning = BinningFamily::kLinesOnly;
    t.scanSecondKindSixteen = true;
    return t;
}

constexpr SensorTraits Type15() {
    SensorTraits t = AbortDelay(1000);
    t.dualReadout = true;
    t.variant1ColumnTrim = 8;
    return t;
}

// Not built on Type15(), though it shares two of its traits: that would bring in the 1000 ms abort
// delay, while this type keeps the default of 0.
constexpr SensorTraits Type17() {
    SensorTraits t = Driven();
    t.dualReadout = true;
    t.fixedStripModes = true;
    t.variant1ColumnTrim = 8;
    return t;
}

constexpr SensorTraits Type18() {
    SensorTraits t = SplitBinning(false);
    t.packedRegisterSelector = true;
    return t;
}

// The Lumatic R1: colour in five phases on a sensor larger than it reports.
constexpr SensorTraits Type20() {
    SensorTraits t = WithModes(ModeGroup::kFixedWindows);
    t.windowOptionFullLimits = true;
    t.phaseReadout = true;
    t.lineGridWords = true;
    t.wholeSensorIsAlternative = true;
    t.secondColourKind = 2;
    return t;
}

constexpr SensorTraits Type22() {
    SensorTraits t = Driven();
    t.dualReadout = true;
    return t;
}

// A row's position is its sensor type, so a record inserted in the middle shifts every type after
// it. A new type needs its row at the end and kLastSensorType raised: a row too many does not
// compile, but a missing one is silently filled with the default, undrivable record.
constexpr SensorTraits kTraits[kLastSensorType + 1] = {
    SensorTraits(),                            // 0: cannot be driven
    Type1(),                                   // 1
    WithModes(ModeGroup::kMode289),            // 2
    WithModes(ModeGroup::kRowsBySix),          // 3
    WithModes(ModeGroup::kRowsBySix),          // 4
    Type5(),                                   // 5
    Driven(),                                  // 6
    WholeSensor(),                             // 7
    Driven(),                                  // 8
    WithModes(ModeGroup::kRowsByEight),        // 9
    Type10(),                                  // 10
    Type11(),                                  // 11
    Driven(),                                  // 12
    Driven(),                                  // 13
    AbortDelay(1000),                          // 14
    Type15(),                                  // 15
    TwoHalf(TwoHalfGeometry{2520, 2496, 6668}),  // 16
    Type17(),                                  // 17
    Type18(),                                  // 18
    SplitBinning(true),                        // 19
    Type20(),                                  // 20
    SplitBinning(false),                       // 21
    Type22(),                                  // 22
    Driven(),                                  // 23
    WholeSensor(),                             // 24
    TwoHalf(TwoHalfGeometry{3024, 3000, 8000}),  // 25
};

} // namespace

// Both bounds are tested before the table is indexed, so -1, 0 and 26 all give row 0. The
// reference is to static storage and stays valid for the whole run.
const SensorTraits& SensorTraitsOf(int32_t sensorType) {
    return sensorType > kSensorTypeNone && sensorType <= kLastSensorType ? kTraits[sensorType]
                                                                          : kTraits[kSensorTypeNone];
}

} // namespace devcore
