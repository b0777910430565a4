#include "ExposureUnits.h"
#include "TtPrint.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace ucx;

constexpr uint32_t kBrandLo = 0x00010005, kBrandHi = 0x72B4D300;   // the VXC410, unit 5
constexpr uint32_t kMakerLo = 0x00180000, kMakerHi = 0x52E7A900;
constexpr int32_t kVXC410 = 19;


TEST(ExposureUnits, OneMillisecondOfTheVXC410AtBothReadOuts) {
    // Read-out 0: 12288 clocks per ms = 5 lines of 1791 + 1030 + 2303.
    EXPECT_EQ(MSecToTtByType(kVXC410, 1, 1, 0, 0), (Tt{5, 1030}));
    EXPECT_EQ(TtToMicroSecondsByType(kVXC410, 1, 5, 1030, 0, 0), 1000u);
    EXPECT_EQ(TtToNanoSecondsByType(kVXC410, 1, 5, 1030, 0, 0), 1000000u);
    EXPECT_EQ(NanoSecondsToTtByType(kVXC410, 1, 1000000, 0, 0, false), (Tt{5, 1030}));
    // Milliseconds read the same pair as one line more: 13810 clocks.
    EXPECT_EQ(TtToMSecByType(kVXC410, 1, 5, 1030, 0, 0), 1u);

    // Read-out 1: 24576 clocks per ms = 12 lines + 781 + 2303.
    EXPECT_EQ(MSecToTtByType(kVXC410, 1, 1, 0, 1), (Tt{12, 781}));
    EXPECT_EQ(TtToMicroSecondsByType(kVXC410, 1, 12, 781, 0, 1), 1000u);
    EXPECT_EQ(TtToNanoSecondsByType(kVXC410, 1, 12, 781, 0, 1), 1000000u);
    EXPECT_EQ(NanoSecondsToTtByType(kVXC410, 1, 1000000, 0, 1, false), (Tt{12, 781}));
    EXPECT_EQ(TtToMSecByType(kVXC410, 1, 12, 781, 0, 1), 1u);

    // Microseconds subtract 1408 clocks, not 2303: 1000 us is a later pair.
    EXPECT_EQ(MicroSecondsToTtByType(kVXC410, 1, 1000, 0, 0, false), (Tt{6, 134}));
    EXPECT_EQ(MicroSecondsToTtByType(kVXC410, 1, 1000, 0, 1, false), (Tt{12, 1676}));
}

TEST(ExposureUnits, ShortExposuresLiveInTheAdditionalClocks) {
    EXPECT_EQ(MSecToTtByType(kVXC410, 1, 0, 0, 0), (Tt{0, 800}));
    EXPECT_EQ(MicroSecondsToTtByType(kVXC410, 1, 100, 0, 0, false), (Tt{0, 1229}));
    EXPECT_EQ(MicroSecondsToTtByType(kVXC410, 1, 10, 0, 0, false), (Tt{0, 800}));
    // Back from the additional clocks alone, limited to 800..2303.
    EXPECT_EQ(TtToMicroSecondsByType(kVXC410, 1, 0, 1229, 0, 0), 100u);
    EXPECT_EQ(TtToMicroSecondsByType(kVXC410, 1, 0, 0, 0, 0), 65u);
    EXPECT_EQ(TtToMicroSecondsByType(kVXC410, 1, 0, 9999, 0, 0), 187u);
    EXPECT_EQ(TtToNanoSecondsByType(kVXC410, 1, 0, 0, 0, 0), (800000000u + 6144) / 12288);
    // Without the flag the additional clocks do not count.
    EXPECT_EQ(TtToMicroSecondsByType(kVXC410, 0, 0, 1229, 0, 0), 0u);
    EXPECT_EQ(TtToMicroSecondsByType(kVXC410, 0, 5, 1030, 0, 0), (1791000u * 5 + 6144 + 2303000) / 12288);
}

// Exposures of one line or more, and the short ones of the additional clocks
// alone. (Between them, a pair of 0 lines with additional clocks above 800
// reads back as those clocks alone: a quirk of the camera's words.)
TEST(ExposureUnits, MicrosecondsRoundTripThroughTtWithinOneTick) {
    for (int32_t s : {0, 1}) {
        const double tickUs = 1791000.0 / *Clk2(s);
        for (uint32_t us : {100u, 1000u, 4567u, 250000u, 1000000u, 60000000u}) {
            const Tt t = MicroSecondsToTtByType(kVXC410, 1, us, 0, s, false);
            const double back = TtToMicroSecondsByType(kVXC410, 1, t.stdTicks, t.addTicks, 0, s);
            EXPECT_LE(std::abs(back - us), tickUs) << us << " us at read-out " << s;
        }
        for (uint64_t ns : {500000ull, 1234567ull, 3000000000ull}) {
            const Tt t = NanoSecondsToTtByType(kVXC410, 1, ns, 0, s, false);
            const double back = double(TtToNanoSecondsByType(kVXC410, 1, t.stdTicks, t.addTicks, 0, s));
            EXPECT_LE(std::abs(back - double(ns)), 1e6 / *Clk2(s)) << ns << " ns at read-out " << s;
        }
    }
}

TEST(ExposureUnits, BinnedModesDivideTheClocksWhenAsked) {
    // VXC410 mode 5 is global mode 32, binned 3 x: 3000 us become 1000 us.
    EXPECT_EQ(MicroSecondsToTtByType(kVXC410, 1, 3000, 5, 0, true),
              MicroSecondsToTtByType(kVXC410, 1, 1000, 5, 0, false));
    EXPECT_EQ(MicroSecondsToTtByType(kVXC410, 1, 3000, 1, 0, true),
              MicroSecondsToTtByType(kVXC410, 1, 3000, 1, 0, false));
    EXPECT_EQ(NanoSecondsToTtByType(kVXC410, 1, 5000000, 6, 0, true),
              NanoSecondsToTtByType(kVXC410, 1, 1000000, 6, 0, false));
    // Type 3: the 3 x binning (global 18) is corrected in both forms, the
    // 10 x binning (global 27) in microseconds only.
    EXPECT_EQ(NanoSecondsToTtByType(3, 1, 9000000, 6, 0, true), NanoSecondsToTtByType(3, 1, 1000000, 6, 0, false));
    EXPECT_EQ(MicroSecondsToTtByType(3, 1, 100000, 15, 0, true), MicroSecondsToTtByType(3, 1, 1000, 15, 0, false));
    EXPECT_EQ(NanoSecondsToTtByType(3, 1, 100000000, 15, 0, true),
              NanoSecondsToTtByType(3, 1, 100000000, 15, 0, false));
}

TEST(ExposureUnits, BrandPatternKnowsOnlyTheBrandsCamera) {
    EXPECT_EQ(PatternTicksToMSec(kBrandLo, kBrandHi, 4194303, 0, 0), 611328u);
    EXPECT_EQ(PatternTicksToMSec(kBrandLo, kBrandHi, 4194303, 0, 5), 305664u);
    EXPECT_EQ(PatternTicksToMSec(kMakerLo, kMakerHi, 4194303, 0, 0), 0u);
    EXPECT_EQ(PatternMSecToTicks(kBrandLo, kBrandHi, 1, 0, 0), (12288u - 2303 + 896) / 1791);
    EXPECT_EQ(PatternMSecToTicks(kMakerLo, kMakerHi, 1000, 0, 0), 0u);
    EXPECT_EQ(PatternType4MSecToTicks(kBrandLo, kBrandHi, 1000, 1, 0, 2048), 0u);
}

TEST(ExposureUnits, TicksAreLimitedToTheTypesMaximum) {
    struct Case {
        int32_t type;
        uint32_t max0, max1;
    } cases[] = {{0, 1048575, 1048575}, {1, 1048575, 1048575}, {2, 4194303, 4194303},
                 {3, 4194303, 4194303}, {19, 4194303, 4194303}};
    for (const Case& c : cases) {
        EXPECT_EQ(MicroSecondsToTicksByType(0xFFFFFFFFu, c.type, 0, 0), c.max0) << c.type;
        EXPECT_EQ(MicroSecondsToTicksByType(0xFFFFFFFFu, c.type, 0, 1), c.max1) << c.type;
    }
    EXPECT_EQ(MicroSecondsToTicksByType(1000000000u, 0, 0, 0), 1048575u);
    EXPECT_EQ(*MaxTicks(5, 0), 0xFA00FFFFu);
    EXPECT_EQ(*MaxTicks(17, 0), 12400506u);
    EXPECT_EQ(*MaxTicks(18, 1), 16777215u);
}

TEST(ExposureUnits, Type4IsLimitedToThreeSeconds) {
    // Mode 1, line value 2048: a line period of 2048 + 390 clocks.
    EXPECT_EQ(MicroSecondsToTicksWithLine(3000000, 4, 1, 0, 2048), 45362u);
    EXPECT_EQ(MicroSecondsToTicksWithLine(5000000, 4, 1, 0, 2048), 45362u);
    EXPECT_EQ(Type4MSecToTicks(4, 0, 2048, 1, 3000), 45362u);
    EXPECT_EQ(Type4MSecToTicks(4, 0, 2048, 1, 9000), 45362u);
    EXPECT_EQ(TicksToMicroSecondsWithLine(45362, 4, 1, 0, 2048), (2438ull * 45362 * 1000 + 18432) / 36864);
    // Without a line value type 4 has no conversion.
    EXPECT_EQ(MicroSecondsToTicksByType(1000, 4, 1, 0), 0u);
    EXPECT_EQ(Type4MSecToTicks(19, 0, 2048, 1, 10), 0u);
}

TEST(ExposureUnits, TicksAndMicrosecondsOfTypes0And1AgreeWithinOneTick) {
    for (int32_t type : {0, 1})
        for (int32_t s : {0, 1})
            for (uint32_t us : {1000u, 33333u, 1000000u, 60000000u}) {
                const uint32_t t = MicroSecondsToTicksByType(us, type, 0, s);
                const double back = TicksToMicroSecondsByType(t, type, 0, s);
                const double tickUs = (type == 0 ? 2288000.0 / 12288 : 2894000.0 / *Clk1(s));
                EXPECT_LE(std::abs(back - us), tickUs) << "type " << type << " s " << s << " " << us;
            }
}

TEST(ExposureUnits, Type5ExposuresSitOnTheSensorsLineGrid) {
    // Mode 0 uses row 2: 1 ms = 32768 clocks, up to the line at 36355.
    EXPECT_EQ(MSecToTicksByType(5, 1, 0, 0, 0, 0), 36355u);
    EXPECT_EQ(Type5MSecToTicks(1, 0, 0, 0, 0), 36355u);
    EXPECT_EQ(Type5MicroSecondsToTicks(1000, 5, 0, 0, 0, 0), 36355u);
    // A grid value stays where it is.
    EXPECT_EQ(TicksToMicroSecondsType5(36355, 5, 0, 0, 0, 0), (36355000u + 500) / 32768);
    EXPECT_EQ(Type5MicroSecondsToTicks(1000, 19, 0, 0, 0, 0), 0u);
    // The other types go through the line-free conversion; type 4 has none.
    EXPECT_EQ(TicksToMicroSecondsType5(5, kVXC410, 0, 0, 0, 0), 916u);
    EXPECT_EQ(TicksToMicroSecondsType5(5, 4, 1, 0, 0, 0), 0u);
}

TEST(ExposureUnits, ConversionsNeverFailButAnswerZero) {
    // A Tt flag of 0, an unknown type, read-out 2.
    EXPECT_EQ(MSecToTtByType(kVXC410, 0, 1, 0, 0), (Tt{0, 0}));
    EXPECT_EQ(MSecToTtByType(20, 1, 1, 0, 0), (Tt{0, 0}));
    EXPECT_EQ(MSecToTtByType(kVXC410, 1, 1, 0, 2), (Tt{0, 0}));
    EXPECT_EQ(TtToMSecByType(kVXC410, 0, 5, 1030, 0, 0), 0u);
    EXPECT_EQ(TtToMSecByType(25, 1, 5, 1030, 0, 0), 0u);
    EXPECT_EQ(NanoSecondsToTtByType(kVXC410, 0, 1000000, 0, 0, false), (Tt{0, 0}));
    EXPECT_EQ(TtToNanoSecondsByType(kVXC410, 0, 5, 1030, 0, 0), 0u);
    EXPECT_EQ(MicroSecondsToTicksByType(1000, 0, 0, 2), 0u);
    EXPECT_EQ(MicroSecondsToTicksByType(1000, 0, 0, -1), 0u);
    EXPECT_EQ(TicksToMicroSecondsByType(100, 20, 0, 0), 0u);
    EXPECT_EQ(TicksToMSecByType(7, 100, 0, 0), 0u);
    EXPECT_EQ(MSecToTicksByType(0, 0, 0, 0, 0, 0), 0u);   // 1144 / 2288
}

TEST(ExposureUnits, IndexesOutsideTheTablesGiveZero) {
    // A type-1 mode above 12, type-1 read-out 2, a type-5 mode above 8, a
    // type-4 mode above 3.
    EXPECT_NE(MSecToTicksByType(1, 10, 12, 1, 0, 0), 0u);
    EXPECT_EQ(MSecToTicksByType(1, 10, 13, 0, 0, 0), 0u);
    EXPECT_EQ(MSecToTicksByType(1, 10, 0, 2, 0, 0), 0u);
    EXPECT_EQ(MicroSecondsToTicksByType(10000, 1, 13, 0), 0u);
    EXPECT_EQ(TicksToMSecByType(1, 100, -1, 0), 0u);
    EXPECT_EQ(MSecToTicksByType(5, 1, 9, 0, 0, 0), 0u);
    EXPECT_NE(Type4MSecToTicks(4, 0, 2048, 3, 10), 0u);
    EXPECT_EQ(Type4MSecToTicks(4, 0, 2048, 4, 10), 0u);
    EXPECT_FALSE(ModeBinning(64));
    EXPECT_FALSE(ModeLineIndex(-1));
}

} // namespace
