#include "camera/FeatureTable.h"
#include "camera/FrameConfig.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace devcore;

// A record with three lines: 0 of mode 0 (no link), 1 linked to the
// exposure, 20 of kind 0.
FrameConfigRecord ThreeLines() {
    FrameConfigRecord r{};
    r.AppendLine(LineSetting{0, 0, 0, kLineMode0, 1, 1, 0});
    r.AppendLine(LineSetting{0, 0, 1, kLineLinked48, 0, 0, 0});
    r.AppendLine(LineSetting{0, 0, 20, kLineNone, 0, 0, 0});
    r.link48 = FrameConfigRecord::Link{1, true};
    r.F48_49 = 100;
    return r;
}

TEST(FrameConfig, LineKindsFromValueWords) {
    const uint32_t words[][2] = {
        {0x0000, 2},  {0x0151, 1},  {0x2A02, 17}, {0x3002, 5},  {0x3602, 4},  {0x3802, 6},  {0x3C02, 15},
        {0x0002, 3},  {0x0003, 9},  {0x0013, 10}, {0x0023, 11}, {0x0033, 0},  {0x3A04, 7},  {0x3C04, 15},
        {0x3E04, 16}, {0x0004, 3},  {0x0005, 8},  {0x2E06, 14}, {0x3206, 13}, {0x0006, 12}, {0x0007, 0},
        {0x000F, 0},
    };
    for (const auto& w : words) EXPECT_EQ(LineKindOf(w[0]), int32_t(w[1])) << std::hex << w[0];
}

TEST(FrameConfig, ALineKindChangesOnlyWithinItsGroup) {
    FrameConfigRecord r = ThreeLines();
    // Line 1 (linked, group 3) may not become mode 1.
    EXPECT_EQ(r.SetLine(LineSetting{1, 1, 1, kLineMode1, 555, 0, 0}), 1);
    EXPECT_EQ(r.FindLine(1)->kind, kLineLinked48);
    EXPECT_EQ(r.F48_49, 100u);
    // Its mask bits were set before the refusal.
    EXPECT_EQ(r.F26_27, 2u);
    EXPECT_EQ(r.F28_29, 2u);
    // Within the group the entry is replaced and the linked exposure follows.
    EXPECT_EQ(r.SetLine(LineSetting{0, 1, 1, kLineLinked54, 555, 0, 0}), 0);
    EXPECT_EQ(r.FindLine(1)->kind, kLineLinked54);
    EXPECT_EQ(r.F48_49, 555u);
    EXPECT_EQ(r.F28_29, 0u);
    // Group 4 holds kinds 0 and 8 to 11; line 20 with mask A sets F24b3.
    EXPECT_EQ(r.SetLine(LineSetting{0, 1, 20, kLineSub1, 0, 0, 0}), 0);
    EXPECT_EQ(r.F24b3, 1);
    // Indexes outside 0..20 change nothing.
    const FrameConfigRecord before = r;
    EXPECT_EQ(r.SetLine(LineSetting{1, 1, 25, kLineMode0, 0, 0, 0}), 1);
    EXPECT_EQ(r.SetLine(LineSetting{1, 1, -1, kLineMode0, 0, 0, 0}), 1);
    EXPECT_EQ(r.F26_27, before.F26_27);
    // A record without lines ignores every setting.
    FrameConfigRecord none{};
    EXPECT_EQ(none.SetLine(LineSetting{1, 1, 3, kLineMode0, 1, 1, 0}), 0);
    EXPECT_EQ(none.F26_27, 0u);
    EXPECT_EQ(none.lineCount, 0);
}

TEST(FrameConfig, LineZeroUpdatesOnlyFeaturesItIsLinkedTo) {
    // Nothing is linked: the link fields read 0, the index of line 0.
    FrameConfigRecord r = ThreeLines();
    r.link48 = FrameConfigRecord::Link{};
    EXPECT_EQ(r.SetLine(LineSetting{0, 0, 0, kLineMode0, 7, 0, 0}), 0);
    EXPECT_EQ(r.F48_49, 100u);
    EXPECT_EQ(r.F42_43, 0u);
    EXPECT_EQ(r.F50, 0);
    // Linked for real, line 0 takes the exposure; 50 gets both halves.
    r.link48 = FrameConfigRecord::Link{0, true};
    EXPECT_EQ(r.SetLine(LineSetting{0, 0, 0, kLineMode0, 7, 0, 0}), 0);
    EXPECT_EQ(r.F48_49, 7u);
    r.link48 = FrameConfigRecord::Link{};
    r.link50 = FrameConfigRecord::Link{0, true};
    EXPECT_EQ(r.SetLine(LineSetting{1, 0, 0, kLineMode0, 0x00030002, 0, 0}), 0);
    int32_t a = 0, b = 0, bit = 0;
    r.GetPair50(a, b, bit);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 3);
    EXPECT_EQ(bit, 1);
    r.GetPair46(a, b, bit);
    EXPECT_EQ(bit, 0);   // no line is linked to 46
}

TEST(FrameConfig, GetLinesCopiesInIndexOrderUpToTheCallersCount) {
    FrameConfigRecord r{};
    r.AppendLine(LineSetting{0, 0, 20, kLineNone, 0, 0, 0});
    r.AppendLine(LineSetting{0, 0, 3, kLineMode1, 1, 2, 3});
    r.AppendLine(LineSetting{0, 0, 0, kLineMode0, 4, 5, 0});
    r.F26_27 = 1u << 3;
    r.F28_29 = 1u << 15;
    LineSetting out[2] = {};
    LineSetting* entries[] = {&out[0], &out[1]};
    LineSettingList list{2, 0, entries};
    r.GetLines(list);
    EXPECT_EQ(list.count, 2);
    EXPECT_EQ(list.flag, 1);
    EXPECT_EQ(out[0].index, 0);
    EXPECT_EQ(out[1].index, 3);
    EXPECT_EQ(out[1].maskA, 1);
    EXPECT_EQ(out[1].param3, 3);
    LineSettingList empty{5, 0, nullptr};
    r.GetLines(empty);
    EXPECT_EQ(empty.count, 0);
}

TEST(FrameConfig, EncodeCutsFieldsToTheirBits) {
    FrameConfigRecord r{};
    r.F1b8 = 0x13;        // a 4-bit field: the high bit does not reach F1b12
    r.F48_49 = 0x00020001;
    r.F46 = -4;
    EXPECT_EQ(EncodeValue(1, r), 0x300u);
    EXPECT_EQ(EncodeValue(48, r), 1u);
    EXPECT_EQ(EncodeValue(49, r), 2u);
    EXPECT_EQ(EncodeValue(46, r), 0xFFFCu);
    FrameConfigRecord d{};
    DecodeValue(48, 1, d);
    DecodeValue(49, 2, d);
    DecodeValue(0, 0x6038, d);
    EXPECT_EQ(d.F48_49, 0x00020001u);
    EXPECT_EQ(d.F0b3, 3);
    EXPECT_EQ(d.F0b5, 1);
    EXPECT_EQ(d.F0b13, 1);
    EXPECT_EQ(d.F0b14, 1);
}

TEST(FrameConfig, TransferWindow) {
    FrameConfigRecord r{};
    r.F0b2 = 1;
    SetTransferWindow(0x00050004, 0x00070006, 1, r);
    EXPECT_EQ(r.F32, 4);
    EXPECT_EQ(r.F33, 5);
    EXPECT_EQ(r.F34, 6);
    EXPECT_EQ(r.F35, 7);
    EXPECT_EQ(r.F4, 2);
    EXPECT_EQ(r.F0b13, 1);
    EXPECT_EQ(r.F0b2, 0);
}

TEST(LineTiming, RoundsOntoTheLineGrid) {
    uint32_t out = 99;
    // Index 0: set A, k = 2.
    ASSERT_EQ(RoundToLineGrid(out, 10000, 0, 0, 0), 0);
    EXPECT_EQ(out, 5675u + 2 * 3835u);
    // Index 7: the last line of a group (143) is never reached.
    ASSERT_EQ(RoundToLineGrid(out, 6440 + 4690 * 142 + 1, 0, 0, 7), 0);
    EXPECT_EQ(out, 6440u + 4690u * 142u);
    // Index 8: the start lies on the 436050 + k x 4690 grid.
    ASSERT_EQ(AlignLineStart(out, 0, 100, 8), 0);
    EXPECT_EQ(out, 435950u);
    ASSERT_EQ(AlignLineStart(out, 436050 + 3 * 4690 + 10, 0, 8), 0);
    EXPECT_EQ(out, 436050u + 3 * 4690u);
    ASSERT_EQ(RoundToLineGrid(out, 1000, 435950, 100, 8), 0);
    EXPECT_EQ(out, 431360u + 2 * 4690u - 435950u);
    // Index 1 below start A uses set B.
    ASSERT_EQ(RoundToLineGrid(out, 9000, 0, 0, 1), 0);
    EXPECT_EQ(out, 5675u + 3835u);
}

TEST(LineTiming, SensorLineSettingsOfTheTwoPhaseSensorByModeAndConfiguration) {
    constexpr int32_t kUntouched = 77;
    struct Setting {
        int32_t index, param;
    };
    const struct Case {
        int32_t mode, configuration;
        int32_t calibration[2];
        uint32_t exposure, roundedExposure;
        int32_t lineCount, readoutClass;   // kUntouched: the mode sets none
        std::vector<Setting> on;           // every other setting stays off
    } cases[] = {
        {294, 0, {0, 0}, 10000, 5675 + 2 * 3835, 0, 5, {{6, 0}, {11, 0}, {18, 0}}},
        {321, 2, {0, 0}, 10000, 5675 + 2 * 3835, 0, 5, {{6, 0}, {11, 0}, {18, 0}}},
        {312, 3, {0, 0}, 10000, 5675 + 2 * 3835, 4, 5, {{6, 0}, {11, 0}, {18, 0}}},
        {311, 0, {0, 0}, 10000, 5675 + 2 * 3835, 1, 5, {{6, 0}, {11, 0}, {12, 1}, {18, 0}}},
        {311, 2, {0, 0}, 10000, 5675 + 2 * 3835, 3, 5, {{18, 0}}},
        {311, 4, {0, 0}, 10000, 5675 + 2 * 3835, 5, 5, {{18, 0}, {19, 2}}},
        {320, 1, {435950, 100}, 1000, 431360 + 2 * 4690 - 435950, 2, 4, {{6, 0}, {11, 0}, {18, 0}}},
        {313, 0, {435950, 100}, 1000, 431360 + 2 * 4690 - 435950, 1, 4,
         {{6, 0}, {11, 0}, {12, 1}, {18, 0}, {19, 2}}},
        // Index 8 with a start off its grid: the exposure stays.
        {313, 0, {0, 0}, 1000, 1000, 1, 4, {{6, 0}, {11, 0}, {12, 1}, {18, 0}, {19, 2}}},
        // Index 7 never reaches the last line of a group.
        {292, 0, {0, 0}, 6440 + 4690 * 142 + 1, 6440 + 4690 * 142, kUntouched, 2, {}},
        {290, 0, {0, 0}, 7000, 6844 + 4459, kUntouched, 0, {}},
        {306, 0, {0, 0}, 10000, 5675 + 2 * 3835, kUntouched, 1, {}},
        {307, 0, {0, 0}, 10000, 5675 + 2 * 3835, kUntouched, 3, {}},
        {0, 0, {0, 0}, 10000, 5675 + 2 * 3835, kUntouched, kUntouched, {}},
        // Indexes below 8 take only a start of 0.
        {290, 0, {5, 0}, 7000, 7000, kUntouched, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " configuration " << c.configuration);
        FrameConfigRecord r = ThreeLines();
        r.sensorLineCount = kUntouched;
        r.readoutClass = kUntouched;
        r.F48_49 = c.exposure;
        const FrameConfigRecord before = r;
        ApplySensorLineSettings(c.mode, c.configuration, c.calibration, r);
        EXPECT_EQ(r.F48_49, c.roundedExposure);
        EXPECT_EQ(r.sensorLineCount, c.lineCount);
        EXPECT_EQ(r.readoutClass, c.readoutClass);
        for (int32_t i = 0; i < kSignalLines; ++i) {
            int32_t on = 0, param = 0;
            for (const Setting& s : c.on)
                if (s.index == i) on = 1, param = s.param;
            EXPECT_EQ(r.sensorSettings[i].on, on) << "setting " << i;
            EXPECT_EQ(r.sensorSettings[i].param, param) << "setting " << i;
        }
        // The signal lines and their masks are not what these change.
        EXPECT_EQ(r.lineCount, before.lineCount);
        EXPECT_EQ(r.F26_27, before.F26_27);
        EXPECT_EQ(r.F28_29, before.F28_29);
    }
}

TEST(LineTiming, RefusesUnknownIndexAndOffGridStart) {
    uint32_t out = 99;
    EXPECT_EQ(AlignLineStart(out, 0, 0, 9), -1);
    EXPECT_EQ(out, 0u);
    out = 99;
    EXPECT_EQ(RoundToLineGrid(out, 1000, 0, 0, -1), -1);
    EXPECT_EQ(out, 0u);
    out = 99;
    EXPECT_EQ(RoundToLineGrid(out, 1000, 435951, 100, 8), -2);
    EXPECT_EQ(out, 0u);
    // Other indexes expect a start of 0.
    EXPECT_EQ(RoundToLineGrid(out, 1000, 5, 0, 3), -2);
}

} // namespace
