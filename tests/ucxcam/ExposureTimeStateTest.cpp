#include "AcquisitionModes.h"
#include "ExposureTimeState.h"
#include "ExposureUnits.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <tuple>

namespace {

using ucx::ExposureTimeState;
using ucx::kNoExposure;

auto Fields(const ExposureTimeState& e) {
    return std::make_tuple(e.requestedMicroSeconds, e.actualMicroSeconds, e.ticks, e.globalMode, e.speed,
                           e.lineValue, e.type, e.maxTicks[0], e.maxTicks[1], e.type5Start, e.type5Offset,
                           e.triggerFlag, e.keepBrightness, e.ttMode);
}

// As the camera object fills it at open.
ExposureTimeState Opened(int32_t type, uint32_t max0, uint32_t max1, uint8_t ttMode = 0) {
    ExposureTimeState e;
    e.type = type;
    e.maxTicks[0] = max0;
    e.maxTicks[1] = max1;
    e.ttMode = ttMode;
    if (type == 4) e.lineValue = 2048;
    return e;
}

ExposureTimeState Vxc410() { return Opened(19, 4194303, 4194303, 1); }

TEST(ExposureTimeState, FreshStateHasNoExposure) {
    ExposureTimeState e;
    EXPECT_EQ(Fields(e), std::make_tuple(kNoExposure, kNoExposure, kNoExposure, 0, 0, 0, 20, kNoExposure,
                                         kNoExposure, 0u, 0u, uint8_t(0), uint8_t(1), uint8_t(0)));
    // Nothing to compute: the stored ticks as they are.
    e.type = 19;
    e.ticks = 77;
    EXPECT_EQ(e.CurrentTicks(), 77u);
}

TEST(ExposureTimeState, SettingAnExposureComputesMode0AtReadOut0) {
    ExposureTimeState e = Vxc410();
    e.globalMode = 32;
    e.speed = 1;
    // 1000 us: 12288 clocks, the pair {6, 134}, which reads back as 1073 us.
    EXPECT_EQ(e.SetMicroSeconds(1000), 1073u);
    EXPECT_EQ(e.requestedMicroSeconds, 1000u);
    EXPECT_EQ(e.actualMicroSeconds, 1073u);
    EXPECT_EQ(e.ticks, 6u);
    EXPECT_EQ(e.globalMode, 0);
    EXPECT_EQ(e.speed, 0);
}

TEST(ExposureTimeState, ClearingTheExposureLeavesNoTicks) {
    ExposureTimeState e = Vxc410();
    e.SetMicroSeconds(1000);
    EXPECT_EQ(e.SetMicroSeconds(kNoExposure), kNoExposure);
    EXPECT_EQ(e.ticks, 0u);
    EXPECT_EQ(e.requestedMicroSeconds, kNoExposure);
    EXPECT_EQ(e.CurrentTicks(), 0u);
}

struct ModeCase {
    int32_t mode;          // VXC410 mode within its type
    int32_t s;
    uint8_t keep;
    uint32_t us;
    uint32_t ticks;
    uint32_t actual;
};

// Modes 5 and 6 bin 3 x and 5 x: keep-brightness divides the exposure.
const ModeCase kVxcModes[] = {
    {0, 0, 1, 1000, 6, 1073},  {1, 0, 1, 3000, 19, 3073}, {5, 0, 1, 3000, 6, 1073},  {5, 0, 0, 3000, 19, 3073},
    {5, 1, 1, 3000, 12, 1036}, {6, 1, 1, 5000, 12, 1036}, {6, 1, 0, 5000, 67, 5036}, {9, 1, 1, 5000, 67, 5036},
};

TEST(ExposureTimeState, VXC410ModesWithAndWithoutKeepBrightness) {
    for (const ModeCase& c : kVxcModes) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " read-out " << c.s << " keep " << int(c.keep));
        ExposureTimeState e = Vxc410();
        e.keepBrightness = c.keep;
        e.SetMicroSeconds(c.us);
        const int32_t g = ucx::ToGlobalAcquisitionMode(19, c.mode);
        EXPECT_EQ(e.ComputeTicks(g, c.s), c.ticks);
        EXPECT_EQ(e.ticks, c.ticks);
        EXPECT_EQ(e.actualMicroSeconds, c.actual);
        EXPECT_EQ(e.globalMode, g);
        EXPECT_EQ(e.speed, c.s);
        EXPECT_EQ(e.requestedMicroSeconds, c.us);

        // The exposure words sent with the acquisition are the same pair.
        uint32_t stdTicks = 0, addTicks = 0;
        EXPECT_TRUE(e.ComputeTt(stdTicks, addTicks, 1, g, c.s, 0));
        const Tt expected = ucx::MicroSecondsToTtByType(19, 1, c.us, c.mode, c.s, c.keep != 0);
        EXPECT_EQ(stdTicks, c.ticks);
        EXPECT_EQ(addTicks, expected.addTicks);
    }
}

TEST(ExposureTimeState, TicksAreLimitedPerReadOut) {
    ExposureTimeState e = Opened(19, 4194303, 1000, 1);
    e.SetMicroSeconds(4000000000u);
    EXPECT_EQ(e.ticks, 4194303u);
    EXPECT_EQ(e.ComputeTicks(0, 1), 1000u);
    // The microseconds are those of the limited ticks, in the Tt form too,
    // and so are the exposure words sent with the acquisition.
    const Tt fast = ucx::MicroSecondsToTtByType(19, 1, 4000000000u, 0, 1, e.keepBrightness != 0);
    EXPECT_EQ(e.actualMicroSeconds, ucx::TtToMicroSecondsByType(19, 1, 1000, fast.addTicks, 0, 1));
    const Tt normal = ucx::MicroSecondsToTtByType(19, 1, 4000000000u, 0, 0, false);
    EXPECT_EQ(e.SetMicroSeconds(4000000000u), ucx::TtToMicroSecondsByType(19, 1, 4194303, normal.addTicks, 0, 0));
    EXPECT_LT(e.actualMicroSeconds, 620000000u);
    uint32_t stdTicks = 0, addTicks = 0;
    EXPECT_TRUE(e.ComputeTt(stdTicks, addTicks, 1, 0, 1, 0));
    EXPECT_EQ(stdTicks, 1000u);
    EXPECT_TRUE(e.ComputeTt(stdTicks, addTicks, 1, 0, 0, 0));
    EXPECT_EQ(stdTicks, 4194303u);
}

TEST(ExposureTimeState, LaterCallsUseTheStoredModeAndReadOut) {
    ExposureTimeState e = Vxc410();
    e.SetMicroSeconds(3000);
    e.ComputeTicks(32, 1);
    // 968 us in 12 lines at read-out 1; the binned mode counts 3 x.
    EXPECT_EQ(e.TicksInMicroSeconds(), 968u);
    EXPECT_EQ(e.TicksToBinnedMicroSeconds(12), 3u * 968);

    e.UpdateMicroSeconds(5000);
    uint32_t stdTicks, addTicks;
    e.ComputeTt(stdTicks, addTicks, 1, 32, 1, 0);
    EXPECT_EQ(e.ticks, stdTicks);
    EXPECT_EQ(e.globalMode, 32);
    EXPECT_EQ(e.speed, 1);
    e.requestedMicroSeconds = 10000;
    EXPECT_NE(e.CurrentTicks(), stdTicks);
}

TEST(ExposureTimeState, LongExposuresOfType0KeepTheirMicroseconds) {
    // 5369 ticks of 2288 clocks: the microseconds need more than 32 bits on
    // the way.
    ExposureTimeState e = Opened(0, 1048575, 1048575);
    EXPECT_EQ(e.SetMicroSeconds(1000000), 999969u);
    EXPECT_EQ(e.ticks, 5369u);
}

TEST(ExposureTimeState, Type4IsLimitedToThreeSeconds) {
    ExposureTimeState e = Opened(4, 16777215, 16777215);
    EXPECT_EQ(e.SetMicroSeconds(5000000), 3000015u);
    EXPECT_EQ(e.requestedMicroSeconds, 3000000u);
    EXPECT_EQ(e.ticks, 45362u);

    // Without a line value nothing is computed.
    const auto before = Fields(e);
    EXPECT_EQ(e.ComputeType4Ticks(39, 0, 0), 0u);
    EXPECT_EQ(Fields(e), before);

    // After a computation for a mode of another type only the shortest
    // exposure is left.
    e.globalMode = 5;
    EXPECT_EQ(e.ComputeType4Ticks(39, 0, 2048), 1u);
    EXPECT_EQ(e.globalMode, 39);
}

TEST(ExposureTimeState, Type5IsLimitedToTenSecondsOnTheLineGrid) {
    ExposureTimeState e = Opened(5, 0xFA00FFFF, 0xFA00FFFF);
    const uint32_t actual = e.SetMicroSeconds(20000000);
    EXPECT_EQ(e.requestedMicroSeconds, 10000000u);
    EXPECT_EQ(e.ticks, ucx::Type5MicroSecondsToTicks(10000000, 5, 0, 0, 0, 0));
    // Rounded up to the next line of the grid: less than a line more.
    EXPECT_GE(actual, 10000000u);
    EXPECT_LT(actual, 10000000u + 150);
}

TEST(ExposureTimeState, LinesOfTypes17And18) {
    ExposureTimeState e = Opened(17, 12400506, 16777215);
    // Lines of 184 + 4072 clocks at read-out 0; the microseconds stay as asked.
    EXPECT_EQ(e.SetMicroSeconds(1000), 1000u);
    EXPECT_EQ(e.ticks, 3u);
    EXPECT_EQ(e.ComputeTicks(50, 1), 5u);   // 364 + 4072 clocks at read-out 1
    EXPECT_EQ(e.actualMicroSeconds, 1000u);
    EXPECT_EQ(e.globalMode, 50);
    EXPECT_EQ(e.speed, 1);
    EXPECT_EQ(e.LinesToMicroSecondsForMode(5), 1025u);
    EXPECT_EQ(e.MicroSecondsToLines(122, 0, 0), 0u);
    EXPECT_EQ(e.LinesToMicroSeconds(0, 0, 0), 122u);

    // At read-out 0 the request is limited before it becomes lines.
    e.SetMicroSeconds(0xFFFFFFFEu);
    EXPECT_EQ(e.ticks, e.MicroSecondsToLines(0xFFFFFF04u, 0, 0));
    e.ComputeTicks(0, 1);
    EXPECT_EQ(e.ticks, e.MicroSecondsToLines(0xFFFFFFFEu, 0, 1));

    // A binned mode divides the lines when keeping the brightness.
    ExposureTimeState n = Opened(18, 12400506, 16777215);
    n.SetMicroSeconds(10000);
    n.keepBrightness = 0;
    const uint32_t full = n.ComputeTicks(63, 0);
    n.keepBrightness = 1;
    EXPECT_EQ(n.ComputeTicks(63, 0), full / 2);
}

TEST(ExposureTimeState, ModesAndReadOutsOutsideTheTablesChangeNothing) {
    struct Case {
        int32_t type, globalMode, s;
    } cases[] = {
        {19, 64, 0},   // beyond the per-mode tables
        {19, -1, 0},
        {19, 0, 2},    // read-out 2
        {1, 25, 0},    // its line index 13 is beyond the type-1 offsets
        {5, 10, 0},    // no type-5 mode
        {4, 12, 0},    // line index 12 is beyond the type-4 bases
    };
    for (const Case& c : cases) {
        ExposureTimeState e = Opened(c.type, 1000000, 1000000, c.type == 19);
        e.lineValue = 2048;
        e.requestedMicroSeconds = e.actualMicroSeconds = 5000;
        e.ticks = 9;
        const auto before = Fields(e);
        EXPECT_EQ(e.ComputeTicks(c.globalMode, c.s), 0u) << c.type << "/" << c.globalMode << "/" << c.s;
        EXPECT_EQ(Fields(e), before) << c.type << "/" << c.globalMode << "/" << c.s;
    }
}

TEST(ExposureTimeState, TypesWithoutUnitsKeepTheRequest) {
    ExposureTimeState e = Opened(8, 4194303, 4194303);
    EXPECT_EQ(e.SetMicroSeconds(1234), 1234u);
    EXPECT_EQ(e.ticks, 0u);
}

} // namespace
