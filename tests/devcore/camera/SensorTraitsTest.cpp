// The traits of every sensor type against the control core's documented
// read-out rules, each rule written here as the set of types it names, so
// that a type put into the wrong row of the table shows as the one trait
// that differs.
#include "camera/ReadoutGeometry.h"
#include "camera/SensorTraits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>

namespace {

using namespace devcore;

bool OneOf(int32_t type, std::initializer_list<int32_t> types) {
    return std::find(types.begin(), types.end(), type) != types.end();
}

// The documented answers for one type, rule by rule.
SensorTraits Documented(int32_t type) {
    SensorTraits d;
    // The id table hands over types 1 to 25; 0 is a camera that cannot be driven.
    d.drivable = type >= 1 && type <= 25;

    // Mode 512: types 5, 7, 19 and 24 give kinds 1 and 2 for the whole sensor.
    d.wholeSensorKinds = OneOf(type, {5, 7, 19, 24});
    // The window option's alternative limits: 5, 7, 18, 19, 20, 21 and 24.
    d.windowOptionFullLimits = OneOf(type, {5, 7, 18, 19, 20, 21, 24});

    // Two halves meeting at a seam: H 2520, T 2496, C 6668 on 16; 3024, 3000, 8000 on 25.
    d.twoHalf = OneOf(type, {16, 25});
    if (type == 16) d.halves = TwoHalfGeometry{2520, 2496, 6668};
    if (type == 25) d.halves = TwoHalfGeometry{3024, 3000, 8000};

    // Mode class 2: 11 checks parameter 4 alone, 16 and 25 parameters 3, 1
    // and 4, the families 18, 19 and 21 the split of 3, 1, 2 and 4.
    if (type == 11) d.binning = BinningFamily::kLinesOnly;
    if (OneOf(type, {16, 25})) d.binning = BinningFamily::kTwoHalf;
    if (OneOf(type, {18, 19, 21})) d.binning = BinningFamily::kSplit;

    // The rows of the mode table that name their types: 257..259 for 1, 3
    // and 4; 273..276 for 9; 277 and 278 for 10; 290..293, 308 and 310 for
    // 20; and 289 of the image information for 2.
    if (OneOf(type, {1, 3, 4})) d.modes = ModeGroup::kRowsBySix;
    if (type == 9) d.modes = ModeGroup::kRowsByEight;
    if (type == 10) d.modes = ModeGroup::kRowsByFour;
    if (type == 20) d.modes = ModeGroup::kFixedWindows;
    if (type == 2) d.modes = ModeGroup::kMode289;

    // Type 20: mode 0 becomes 312, five phases, the register pair and the two
    // calibration words read with the sensor fields, the alternative size for
    // data sizes and calibration, a second colour value of 2.
    d.phaseReadout = type == 20;
    d.lineGridWords = type == 20;
    d.wholeSensorIsAlternative = type == 20;
    d.secondColourKind = type == 20 ? 2 : 0;

    // Dual-readout flag: 15, 17 and 22.
    d.dualReadout = OneOf(type, {15, 17, 22});
    // Image information: 304 and 305 fixed on 17; mode 769 with the width
    // limit 8 below the sensor width on 15 and 17.
    d.fixedStripModes = type == 17;
    d.variant1ColumnTrim = OneOf(type, {15, 17}) ? 8 : 0;
    // Mono flag: never on type 5.
    d.neverMono = type == 5;
    // Before the abort: 2000 ms on 11, 1000 ms on 14 and 15.
    d.abortDelayMs = type == 11 ? 2000 : OneOf(type, {14, 15}) ? 1000 : 0;

    d.gainFromRegisters = type == 10;        // the gain factor is 1.0 on every other type
    d.packedRegisterSelector = type == 18;   // parameter byte flags + 16 x index
    d.signedRegisterValue = type == 1;       // bit 8 set: -(value and 0xFF)
    d.scanSecondKindSixteen = type == 11;    // output kind 1 with second kind 2 becomes 16
    return d;
}

void ExpectSame(const SensorTraits& got, const SensorTraits& want) {
    EXPECT_EQ(got.drivable, want.drivable);
    EXPECT_EQ(got.wholeSensorKinds, want.wholeSensorKinds);
    EXPECT_EQ(got.windowOptionFullLimits, want.windowOptionFullLimits);
    EXPECT_EQ(got.twoHalf, want.twoHalf);
    EXPECT_EQ(got.halves.halfWidth, want.halves.halfWidth);
    EXPECT_EQ(got.halves.rightThreshold, want.halves.rightThreshold);
    EXPECT_EQ(got.halves.heightCap, want.halves.heightCap);
    EXPECT_EQ(got.binning, want.binning);
    EXPECT_EQ(got.modes, want.modes);
    EXPECT_EQ(got.phaseReadout, want.phaseReadout);
    EXPECT_EQ(got.lineGridWords, want.lineGridWords);
    EXPECT_EQ(got.wholeSensorIsAlternative, want.wholeSensorIsAlternative);
    EXPECT_EQ(got.secondColourKind, want.secondColourKind);
    EXPECT_EQ(got.dualReadout, want.dualReadout);
    EXPECT_EQ(got.fixedStripModes, want.fixedStripModes);
    EXPECT_EQ(got.variant1ColumnTrim, want.variant1ColumnTrim);
    EXPECT_EQ(got.neverMono, want.neverMono);
    EXPECT_EQ(got.abortDelayMs, want.abortDelayMs);
    EXPECT_EQ(got.gainFromRegisters, want.gainFromRegisters);
    EXPECT_EQ(got.packedRegisterSelector, want.packedRegisterSelector);
    EXPECT_EQ(got.signedRegisterValue, want.signedRegisterValue);
    EXPECT_EQ(got.scanSecondKindSixteen, want.scanSecondKindSixteen);
}

TEST(SensorTraits, EveryTypeAsDocumented) {
    for (int32_t type = 0; type <= kLastSensorType; ++type) {
        SCOPED_TRACE(testing::Message() << "sensor type " << type);
        ExpectSame(SensorTraitsOf(type), Documented(type));
    }
}

TEST(SensorTraits, NumbersOutsideTheTableReadTheUndrivableType) {
    for (int32_t type : {-1, 26, 99, INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(testing::Message() << "sensor type " << type);
        EXPECT_EQ(&SensorTraitsOf(type), &SensorTraitsOf(kSensorTypeNone));
        EXPECT_FALSE(SensorTraitsOf(type).drivable);
    }
}

// The seam rule needs a seam: a type that reads one piece is refused
// rather than given another type's halves.
TEST(SensorTraits, TwoHalfRuleRefusesTypesWithoutASeam) {
    const int32_t params[4] = {1, 2, 2, 2};
    for (int32_t type : {0, 5, 15, 20, 24}) {
        SCOPED_TRACE(testing::Message() << "sensor type " << type);
        Rect r{100, 100, 400, 300};
        EXPECT_EQ(ApplyTwoHalfWindow(type, params, r), 2);
        EXPECT_EQ(r.x, 100);
        EXPECT_EQ(r.width, 400);
        int32_t w = -1, h = -1;
        EXPECT_EQ(SpecialOutputSize(type, params, r, w, h), 2);
        EXPECT_EQ(w, -1);
        EXPECT_EQ(h, -1);
    }
}

} // namespace
