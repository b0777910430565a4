// The traits of every camera type against the camera API's documented rules,
// each written here as the set of types it names, so that a type moved into
// the wrong family of the catalogue shows as the one column that differs.
#include "CameraTypes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

namespace {

using ucx::CameraTypeTraits;
using ucx::ExposureUnit;
using ucx::FeatureRows;
using ucx::FineSensor;
using ucx::GainPath;
using ucx::ModuleSteps;
using ucx::QuadrupleOrder;
using ucx::ReadOutChoice;

bool OneOf(int32_t type, std::initializer_list<int32_t> types) {
    for (int32_t t : types)
        if (t == type) return true;
    return false;
}

// The documented answers for one type, rule by rule.
CameraTypeTraits Documented(int32_t type) {
    CameraTypeTraits d;
    d.known = OneOf(type, {0, 1, 2, 3, 4, 5, 17, 18, 19});

    // Tick units: 0 2288 clocks, 1 2894 clocks, 2/3/19 1791-clock lines,
    // 4 the line period, 5 clocks on the line grid, 17/18 sensor lines,
    // 6 to 16 no conversion.
    if (type == 0) d.exposure = ExposureUnit::kTick2288;
    if (type == 1) d.exposure = ExposureUnit::kTick2894;
    if (OneOf(type, {2, 3, 19})) d.exposure = ExposureUnit::kTick1791;
    if (type == 4) d.exposure = ExposureUnit::kLinePeriod;
    if (type == 5) d.exposure = ExposureUnit::kLineGrid;
    if (OneOf(type, {17, 18})) d.exposure = ExposureUnit::kSensorLines;

    // The Tt form, the fine-step gain: types 2 and 3 with id bit 15, type 19.
    if (OneOf(type, {2, 3})) d.fineSensor = FineSensor::kWithIdBit15;
    if (type == 19) d.fineSensor = FineSensor::kAlways;

    // The transfer flag: type 4, or a non-zero transfer code on a type other than 0.
    if (type == 0) d.readOut = ReadOutChoice::kNormalOnly;
    if (type == 4) d.readOut = ReadOutChoice::kAlternativeOnly;

    // Global mode ids: +27 for 2 and 19, +12 for 3, +38 for 4, +41 for 5,
    // +49 for 17, +54 for 18; 0 and 1 keep their ids; no range otherwise.
    d.modeOffset = -1;
    if (OneOf(type, {0, 1})) d.modeOffset = 0;
    if (OneOf(type, {2, 19})) d.modeOffset = 27;
    if (type == 3) d.modeOffset = 12;
    if (type == 4) d.modeOffset = 38;
    if (type == 5) d.modeOffset = 41;
    if (type == 17) d.modeOffset = 49;
    if (type == 18) d.modeOffset = 54;

    // Default parameters: mode 3 for 0 and 1, 2 for 5, 1 for every other type.
    d.defaultMode = OneOf(type, {0, 1}) ? 3 : type == 5 ? 2 : 1;

    // Live: type 5 in modes 0, 2, 4 to 8; other types by the mode's shot count.
    d.liveModes = type == 5 ? (1u << 0 | 1u << 2 | 1u << 4 | 1u << 5 | 1u << 6 | 1u << 7 | 1u << 8) : 0;

    d.monochromeSensor = type == 3;              // no colour matrix, colour flag 0
    d.forcedMonochrome = type == 18;             // camera information's colour mask forced to 0
    d.oldSensor = OneOf(type, {0, 1});           // old-sensor flag, doubled durations
    d.sensorWords = type == 5;                   // the two type-5 words read at open
    d.phaseSensor = type == 5;                   // mode code 312, five times the duration in mode 2
    d.runKinds = OneOf(type, {2, 3, 19});        // runas 5 to 7 refused on other types
    d.coolerControl = OneOf(type, {2, 3, 19});
    d.gainQuery = OneOf(type, {2, 3, 19});       // "GAIN": other types 8
    d.fixedResolution = OneOf(type, {17, 18});
    d.refinedByCode = OneOf(type, {17, 18});     // code 22 gives 17, 23 gives 18
    d.unityShadingBinned = OneOf(type, {2, 19}); // factors 1.0 in modes 5 and 6

    // Feature rows: 2, 3, 5, 19 one row for acquisitions and row 1 for
    // shading; 17 and 18 the row by the trigger.
    if (OneOf(type, {2, 3, 5, 19})) d.featureRows = FeatureRows::kSingle;
    if (OneOf(type, {17, 18})) d.featureRows = FeatureRows::kByTrigger;

    // Gain: type 4 through the dispatch with the factor x 256, type 5 per
    // channel; fine code at most 1023 for type 1, 512 for the others.
    if (type == 4) d.gain = GainPath::kFactorWord;
    if (type == 5) d.gain = GainPath::kPerChannel;
    d.fineGainMax = type == 1 ? 1023 : 512;

    // Quadruple: 4 and 17 green red blue green, 5 green blue red green.
    if (OneOf(type, {4, 17})) d.quadrupleOrder = QuadrupleOrder::kGrbg;
    if (type == 5) d.quadrupleOrder = QuadrupleOrder::kGbrg;

    if (type == 17) d.moduleSteps = ModuleSteps::kColour;
    if (type == 18) d.moduleSteps = ModuleSteps::kMonochrome;

    d.vgaModeCode = type == 0 ? 257 : 273;       // global mode 1; mode 2 is 258 / 274

    // Black reference: 3000 us for 4, 5000 for 5, 1000000 for 17 and 18,
    // 10000 otherwise; expected 10000 ms for 2, 3, 19, 3000 for 4, 25000 for
    // 5, 20000 otherwise.
    d.blackRefMicroSeconds = type == 4 ? 3000 : type == 5 ? 5000 : OneOf(type, {17, 18}) ? 1000000 : 10000;
    d.blackRefExpectedMs = OneOf(type, {2, 3, 19}) ? 10000 : type == 4 ? 3000 : type == 5 ? 25000 : 20000;

    // Open: 0 and 1 0xFFFFF; 2, 3, 19 0x3FFFFF and the variant; 4 0xFFFFFF;
    // 5 0xFA000000; 17 and 18 12400506 and 0xFFFFFF; any other type refused.
    d.opens = d.known;
    if (OneOf(type, {0, 1})) d.openMaxTicks[0] = d.openMaxTicks[1] = 0xFFFFF;
    if (OneOf(type, {2, 3, 19})) d.openMaxTicks[0] = d.openMaxTicks[1] = 0x3FFFFF;
    if (type == 4) d.openMaxTicks[0] = d.openMaxTicks[1] = 0xFFFFFF;
    if (type == 5) d.openMaxTicks[0] = d.openMaxTicks[1] = 0xFA000000u;
    if (OneOf(type, {17, 18})) d.openMaxTicks[0] = 12400506, d.openMaxTicks[1] = 0xFFFFFF;
    d.checksVariant = OneOf(type, {2, 3, 19});

    // Tick offset of the brightness scaling, indexed by type 0 to 20.
    d.exposureTickOffset = type == 0                       ? 1.46
                           : type == 1                     ? 0.6
                           : OneOf(type, {2, 3, 19})       ? 0.7773
                           : OneOf(type, {4, 5, 17, 18})   ? 0.5
                           : type == 20                    ? 1.42529
                                                           : 1.0;
    d.powerWord = OneOf(type, {15, 16});       // asked with UPWR
    // Multi-frequency read-out for 1, 2, 3, 17, 18, 19; micro scanning,
    // scanner calibration and equalizer for type 2 or 3 with stored subtype
    // 0, type 2 with stored subtype 3, and type 19 (whose one stored subtype is 0).
    d.multiFrequency = OneOf(type, {1, 2, 3, 17, 18, 19});
    d.sensorShiftSubtypes = type == 2 ? (1u << 0 | 1u << 3) : OneOf(type, {3, 19}) ? 1u << 0 : 0;
    return d;
}

void ExpectSame(const CameraTypeTraits& got, const CameraTypeTraits& want) {
    EXPECT_EQ(got.known, want.known);
    EXPECT_EQ(got.exposure, want.exposure);
    EXPECT_EQ(got.fineSensor, want.fineSensor);
    EXPECT_EQ(got.readOut, want.readOut);
    EXPECT_EQ(got.modeOffset, want.modeOffset);
    EXPECT_EQ(got.defaultMode, want.defaultMode);
    EXPECT_EQ(got.liveModes, want.liveModes);
    EXPECT_EQ(got.monochromeSensor, want.monochromeSensor);
    EXPECT_EQ(got.forcedMonochrome, want.forcedMonochrome);
    EXPECT_EQ(got.oldSensor, want.oldSensor);
    EXPECT_EQ(got.sensorWords, want.sensorWords);
    EXPECT_EQ(got.phaseSensor, want.phaseSensor);
    EXPECT_EQ(got.runKinds, want.runKinds);
    EXPECT_EQ(got.coolerControl, want.coolerControl);
    EXPECT_EQ(got.gainQuery, want.gainQuery);
    EXPECT_EQ(got.fixedResolution, want.fixedResolution);
    EXPECT_EQ(got.refinedByCode, want.refinedByCode);
    EXPECT_EQ(got.unityShadingBinned, want.unityShadingBinned);
    EXPECT_EQ(got.featureRows, want.featureRows);
    EXPECT_EQ(got.gain, want.gain);
    EXPECT_EQ(got.fineGainMax, want.fineGainMax);
    EXPECT_EQ(got.quadrupleOrder, want.quadrupleOrder);
    EXPECT_EQ(got.moduleSteps, want.moduleSteps);
    EXPECT_EQ(got.vgaModeCode, want.vgaModeCode);
    EXPECT_EQ(got.blackRefMicroSeconds, want.blackRefMicroSeconds);
    EXPECT_EQ(got.blackRefExpectedMs, want.blackRefExpectedMs);
    EXPECT_EQ(got.opens, want.opens);
    EXPECT_EQ(got.openMaxTicks[0], want.openMaxTicks[0]);
    EXPECT_EQ(got.openMaxTicks[1], want.openMaxTicks[1]);
    EXPECT_EQ(got.checksVariant, want.checksVariant);
    EXPECT_EQ(got.exposureTickOffset, want.exposureTickOffset);
    EXPECT_EQ(got.powerWord, want.powerWord);
    EXPECT_EQ(got.multiFrequency, want.multiFrequency);
    EXPECT_EQ(got.sensorShiftSubtypes, want.sensorShiftSubtypes);
}

TEST(CameraTypeTraits, EveryTypeAnswersAsDocumented) {
    for (int32_t type = 0; type <= 20; ++type) {
        SCOPED_TRACE(testing::Message() << "type " << type);
        ExpectSame(ucx::TraitsOf(type), Documented(type));
        EXPECT_EQ(ucx::IsKnownType(type), Documented(type).known ? 1 : 0);
    }
}

// A value that names no type, negative or past the table, reads the record
// of the type that is not recognised instead of memory beside the table.
TEST(CameraTypeTraits, IdsOutsideTheTableAreNotRecognised) {
    for (int32_t type : {-1, 21, 0x7FFFFFFF, int32_t(0x80000000u)}) {
        SCOPED_TRACE(testing::Message() << "type " << type);
        EXPECT_EQ(&ucx::TraitsOf(type), &ucx::TraitsOf(ucx::kTypeUnknown));
        ExpectSame(ucx::TraitsOf(type), Documented(20));
    }
}

TEST(CameraTypeTraits, NewerSensorAndReadOutIndex) {
    struct Case {
        int32_t type;
        uint32_t guidLo;
        bool fine;
        int32_t readOutForCode0, readOutForCode219;
    } cases[] = {
        {0, 0x8000, false, 0, 0},  {1, 0x8000, false, 0, 1},   {2, 0x0000, false, 0, 1},
        {2, 0x8000, true, 0, 1},   {3, 0x7FFF, false, 0, 1},   {3, 0x18000, true, 0, 1},
        {4, 0x8000, false, 1, 1},  {5, 0x8000, false, 0, 1},   {17, 0x8000, false, 0, 1},
        {19, 0x0000, true, 0, 1},  {19, 0x8000, true, 0, 1},   {6, 0x8000, false, 0, 1},
        {20, 0x8000, false, 0, 1}, {-5, 0x8000, false, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " lo " << std::hex << c.guidLo);
        EXPECT_EQ(ucx::HasFineSensor(c.type, c.guidLo), c.fine);
        EXPECT_EQ(ucx::ReadOutIndex(c.type, 0), c.readOutForCode0);
        EXPECT_EQ(ucx::ReadOutIndex(c.type, 219), c.readOutForCode219);
    }
}

} // namespace
