#include "TypeCatalogue.h"

#include "ControlCore.h"
#include "FakeCore.h"
#include "TypeSummary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using ucx::CatalogueEntry;

// Flags that are OR-ed into a subtype to select a different entry. They are not part of the
// subtype the summary reports: type 3 with 1 | B30 comes back as subtype 1.
constexpr int32_t B29 = ucx::kSubtypeNewFirmware;
constexpr int32_t B30 = ucx::kSubtypeHighId;

// Where a type has several entries, the low subtype is added to a base. Type 3 starts at 12 and
// moves on by 3 for one flag or by 6 for both, so 1 | B29 gives 12 + 1 + 3 = 16 and 2 | B29 | B30
// gives 12 + 2 + 6 = 20. Type 2 reacts to its flags only when both are set. Type 1 has a single
// entry and takes even subtype -3.
TEST(TypeCatalogue, EntryOfTypeAndSubtype) {
    struct Case {
        int32_t type, subtype;
        int entry;
    } cases[] = {
        {0, 5, 0},          {1, -3, 1},         {2, 0, 2},          {2, 3, 5},
        {2, 1 | B29, 3},    // both bits are needed for entries 6 to 9
        {2, 1 | B29 | B30, 7}, {2, 4, 10},      {2, 4 | B29 | B30, 11}, {2, 4 | B30, 10},
        {3, 0, 12},         {3, 2, 14},         {3, 1 | B29, 16},   {3, 1 | B30, 16},
        {3, 2 | B29 | B30, 20},                 {4, 9, 21},         {5, 0, 22},
        {6, 0, 23},         {14, 0, 31},        {15, 1, 33},        {15, 7, 32},
        {16, 1, 35},        {16, 0, 34},        {17, 0, 36},        {18, 0, 37},
        {19, 0, 38},        {19, 7, 38},
        // No row of their own: refused instead of landing on another row.
        {2, 5, -1},         {2, 6 | B29 | B30, -1}, {3, 3, -1},     {2, int32_t(0x80000000u), -1},
        {3, int32_t(0x80000001u), -1},          {20, 0, -1},        {-1, 0, -1},
    };
    // The type is streamed before std::hex, so a failure shows it in decimal and the subtype in
    // hexadecimal, where the flag bits are easy to read.
    for (const Case& c : cases)
        EXPECT_EQ(CatalogueEntry(c.type, c.subtype), c.entry) << c.type << "/" << std::hex << c.subtype;
}

TEST(TypeCatalogue, InitGivesTheEmptySummary) {
    UcxCameraTypeSummary s;
    // The record starts as garbage, so a field that InitTypeSummary forgets shows up as 0x5A bytes
    // instead of passing by luck as zero.
    std::memset(&s, 0x5A, sizeof s);
    ucx::InitTypeSummary(&s);
    EXPECT_EQ(s.Version, UCX_TAG_100V);
    EXPECT_EQ(s.Bytes, 4096u);
    EXPECT_EQ(s.type, -1);
    EXPECT_STREQ(s.TypeName, "unknown_type");
    // Walks the whole array and not just the counted modes, because the empty record has to mark
    // each place as unused: id -1, and the neutral binning factor 1 instead of 0.
    for (const UcxAcqProps& p : s.AcqProps) {
        EXPECT_EQ(p.AcqModeId, -1);
        EXPECT_EQ(p.BinningFactor, 1u);
    }
    // A null record has to be accepted without effect; the check is simply that the call returns.
    ucx::InitTypeSummary(nullptr);
}

// Refusals leave the record empty; a 1394 type whose sensor the core cannot
// tell is filled up to its limits.
TEST(TypeCatalogue, RefusalsAndAnUnreadableSensor) {
    ucx::ControlCore unbound;
    UcxCameraTypeSummary s;
    EXPECT_EQ(ucx::FillTypeSummary(unbound, 0, 0, nullptr), UCX_ERR_PARAMETER);
    // Both pairs lack an entry: type 20 does not exist, and type 2 has no subtype 5. In the first
    // round the record is still uninitialised, so the expected -1 and 0 prove that it is emptied
    // before the refusal is returned.
    for (int32_t type : {20, 2 /* subtype 5 */}) {
        EXPECT_EQ(ucx::FillTypeSummary(unbound, type, 5, &s), UCX_ERR_PARAMETER);
        EXPECT_EQ(s.type, -1);
        EXPECT_EQ(s.CountOfAMs, 0u);
    }
    // The same error code goes with a partly filled record here. Name, id pattern and tick limits
    // come from the catalogue, and just the part that needs the core's sensor stays 0.
    EXPECT_EQ(ucx::FillTypeSummary(unbound, 19, 0, &s), UCX_ERR_UNKNOWN_CAMERA);
    EXPECT_STREQ(s.TypeName, "VXC410");
    // An id belongs to the type when id & GuidMask equals GuidPattern. The low 16 bits are masked
    // out and left to the unit, so 0x72B4D30000010001 gives 0x72B4D30000010000 and matches.
    EXPECT_EQ(s.GuidPattern, 0x72B4D30000010000ull);
    EXPECT_EQ(s.GuidMask, 0xFFFFFFFFFFFF0000ull);
    EXPECT_EQ(s.MaxExposureTicks[0], 4194303u);
    EXPECT_EQ(s.SensorX, 0u);
}

TEST(TypeCatalogue, UsbEntriesCarryTheirOwnSensor) {
    // Left unbound on purpose: these entries must not need the core to succeed.
    ucx::ControlCore unbound;
    UcxCameraTypeSummary s;
    ASSERT_EQ(ucx::FillTypeSummary(unbound, 15, 7, &s), UCX_OK);
    EXPECT_STREQ(s.TypeName, "Lumatic Velotra core 4");
    // Subtype 7 has no entry of its own under type 15 and falls to entry 32, so the record reports
    // that entry's subtype 0 and not the 7 passed in.
    EXPECT_EQ(s.subtype, 0);
    // For this USB entry the upper 32 bits of the id hold the type, and the lower 32 bits are
    // free.
    EXPECT_EQ(s.GuidMask, 0xFFFFFFFF00000000ull);
    EXPECT_EQ(s.GuidPattern, 15ull << 32);
    EXPECT_EQ(s.SensorX, 2080u);
    EXPECT_EQ(s.CountOfAMs, 8u);
    EXPECT_EQ(s.OptionWords[0], 1u);
    EXPECT_EQ(s.OptionWords[1], 100u);
    EXPECT_EQ(s.AcqProps[0].BlackShadingSupport, 0u);   // 32 to 35 take no references in the raw mode
    EXPECT_EQ(s.AcqProps[5].BinningFactor, 3u);

    // Reuses the record of the previous fill, so leftovers such as its second tick limit or option
    // words would show if the fill did not start afresh.
    ASSERT_EQ(ucx::FillTypeSummary(unbound, 7, 0, &s), UCX_OK);   // monochrome RJ USB sibling
    EXPECT_STREQ(s.TypeName, "Lumatic NJ USB");
    EXPECT_EQ(s.ColorCode, 0u);
    EXPECT_EQ(s.MaxExposureTicks[0], 180000000u);
    EXPECT_EQ(s.MaxExposureTicks[1], 0u);
    EXPECT_EQ(s.AcqProps[0].BlackShadingSupport, 1u);   // USB raw modes take references
    EXPECT_EQ(s.AcqProps[3].FixRes.width, 1024);
    EXPECT_EQ(s.AcqProps[3].DimX, 1024u);
    EXPECT_EQ(s.AcqProps[3].DimY, 768u);
    EXPECT_EQ(s.AcqProps[8].BinningFactor, 64u);
    EXPECT_EQ(s.AcqProps[8].WhiteShadingSupport, 0u);
    EXPECT_EQ(s.AcqProps[2].AcqOptions.colInterpol[1], 0xFF);   // H
    EXPECT_EQ(s.AcqProps[1].AcqOptions.colInterpol[1], 1);      // G
    EXPECT_EQ(s.SupportedFeatures[17], 1u);                     // input trigger
    EXPECT_EQ(s.SupportedFeatures[0], 0u);                      // no colour interpolation
}

// The 1394 entries read their sensor from the control core: the real one
// answers from its model table.
class WithRealCore : public testing::Test {
protected:
    // The count that Bind returns must be positive. The ASSERT makes the test body be skipped when
    // the core cannot be bound, instead of failing on each field.
    void SetUp() override { ASSERT_GT(core_.Bind(nullptr, "UcxVCam.dll", false), 0); }
    void TearDown() override { core_.Unbind(); }
    ucx::ControlCore core_;
};

TEST_F(WithRealCore, TheVxc410) {
    UcxCameraTypeSummary s;
    ASSERT_EQ(ucx::FillTypeSummary(core_, 19, 0, &s), UCX_OK);
    EXPECT_STREQ(s.TypeName, "VXC410");
    EXPECT_EQ(s.type, 19);
    EXPECT_EQ(s.subtype, 0);
    EXPECT_EQ(s.CountOfAMs, 12u);
    EXPECT_EQ(s.CountOfCCDOFs, 2u);
    // The second limit is half the first: 611328 / 2 = 305664.
    EXPECT_EQ(s.MaxExposureTime[0], 611328u);
    EXPECT_EQ(s.MaxExposureTime[1], 305664u);
    EXPECT_EQ(s.SensorX, 1360u);
    EXPECT_EQ(s.SensorY, 1024u);
    EXPECT_EQ(s.ColorCode, 1u);
    // EXPECT_EQ takes its arguments by reference, and a reference cannot be bound to a packed
    // field; the conversion makes a temporary first.
    EXPECT_EQ(double(s.GainRange[0]), 1.0);   // packed: read by value
    EXPECT_EQ(double(s.GainRange[1]), 20.0);
    EXPECT_EQ(s.OptionWords[1], 255u);
    const UcxAcqProps& raw = s.AcqProps[0];
    EXPECT_STREQ(raw.AcqModeName, "1360 x 1024 Raw");
    EXPECT_EQ(raw.Channels, 1u);
    EXPECT_EQ(raw.BlackShadingSupport, 0u);
    EXPECT_EQ(raw.AcqOptions.mCount, 0);
    // The position of the highest used bit counts from 0, so a sensor of 14 bits gives 13.
    EXPECT_EQ(raw.posHSB, 13u);
    const UcxAcqProps& scan = s.AcqProps[10];
    EXPECT_EQ(scan.AcqModeId, 10);
    EXPECT_EQ(scan.ShotType, 36u);
    // Three times the sensor width, 3 x 1360 = 4080: the scan mode's image is larger than the
    // sensor.
    EXPECT_EQ(scan.DimX, 4080u);
    EXPECT_EQ(scan.Channels, 3u);
    EXPECT_EQ(scan.AcqOptions.mCount, 5);
    EXPECT_EQ(scan.AcqOptions.iCount, 3);
    // The name is padded with a blank to the width of a four-digit number. The size is half the
    // sensor in both directions, 1360 / 2 and 1024 / 2.
    EXPECT_STREQ(s.AcqProps[2].AcqModeName, " 680 x 512 F");
    EXPECT_EQ(s.AcqProps[2].DimX, 680u);
    // One value for each feature index. The zeros stand at 15, 16, 25 and 26; the index is
    // streamed so that a failure names the feature.
    const uint32_t features[29] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1};
    for (int i = 0; i < 29; ++i) EXPECT_EQ(s.SupportedFeatures[i], features[i]) << i;
}

TEST_F(WithRealCore, MakerEntriesCarryNoComputedExposureTime) {
    UcxCameraTypeSummary s;
    // The result is kept because a model that the core does not list gives the same error as an
    // unreadable sensor. That case depends on the core's table and is skipped, while another error
    // still fails below.
    const int32_t r = ucx::FillTypeSummary(core_, 2, 4, &s);
    if (r == UCX_ERR_UNKNOWN_CAMERA) GTEST_SKIP() << "the model table has no R26plus";
    ASSERT_EQ(r, UCX_OK);
    EXPECT_STREQ(s.TypeName, "VXC400");
    EXPECT_EQ(s.subtype, 0);
    // Zero although the tick limits of this entry are set; the time is not derived from them here.
    EXPECT_EQ(s.MaxExposureTime[0], 0u);
    EXPECT_EQ(s.SupportedFeatures[8], 1u);   // micro scanning
    EXPECT_EQ(s.SupportedFeatures[14], 1u);  // cooling
}

} // namespace

namespace {

// Every entry against the stand-in core, which reports a colour sensor of
// 1360 x 1024 with 14 bits for every 1394 model.
class EveryEntry : public testing::Test {
protected:
    // Binds the core by path and then plants the sensor. The order matters: the planted values
    // must be in place before a test calls FillTypeSummary.
    void SetUp() override {
        const std::string path = std::string(UCXCAM_FAKE_FOLDER) + "/DevCore.so";
        ASSERT_GT(core_.Bind(path.c_str(), nullptr, false), 0);
        // Loading the same file again is meant to reach the instance that core_ is bound to, so
        // that the state changed through this handle is the state the core answers from.
        module_ = pfbase::LoadModule(path);
        auto stateOf = reinterpret_cast<FakeCoreStateFn>(pfbase::ModuleSymbol(module_, "FakeCore_State"));
        ASSERT_NE(stateOf, nullptr);
        // The state lives in the module and can outlast a test, so it is put back to its defaults
        // before the sensor is set.
        FakeCoreState* fake = stateOf();
        *fake = FakeCoreState{};
        fake->cameraInfo.sensorWidth = 1360;
        fake->cameraInfo.sensorHeight = 1024;
        fake->cameraInfo.bitDepth = 14;
        fake->cameraInfo.colourKind = 1;
    }
    // Runs even when SetUp stopped early, hence the check of module_. The core lets go of the
    // module before this fixture's own handle is released.
    void TearDown() override {
        core_.Unbind();
        if (module_) pfbase::FreeModule(module_);
    }
    ucx::ControlCore core_;
    pfbase::ModuleHandle module_ = nullptr;
};

// One row for each kind of entry. "stored" is the subtype in the filled record, without the flags;
// "ofs" is compared with CountOfCCDOFs, and "gain" with the upper end of the range. The flags
// change more than the entry number: type 3 subtype 0 has 11 modes without them, 14 with B29 and
// 16 with both. For the type 12 row, 521856 ticks go with a time of 522, which is 521.856 rounded.
TEST_F(EveryEntry, NamesModesSubtypesAndLimits) {
    struct Case {
        int32_t type, subtype;
        const char* name;
        uint32_t modes;
        int32_t stored;
        uint32_t ofs, ticks0, ticks1, time0;
        double gain;
    } cases[] = {
        {0, 0, "Lumatic R4plus", 8, 0, 1, 1048575, 1048575, 0, 16},
        {1, 0, "Lumatic R8plus", 11, 0, 2, 1048575, 1048575, 0, 16},
        {2, 0, "Lumatic R26plus", 12, 0, 2, 4194303, 4194303, 0, 8},
        {2, 1, "Lumatic RJ", 7, 1, 2, 4194303, 4194303, 0, 8},
        {2, 2, "Lumatic RJcool", 7, 2, 2, 4194303, 4194303, 0, 8},
        {2, 3, "Lumatic RJscan", 9, 3, 2, 0, 0, 0, 8},
        {2, 3 | B29 | B30, "Lumatic RJscan", 9, 3, 2, 0, 0, 0, 20},
        {2, 4, "VXC400", 12, 0, 2, 4194303, 4194303, 0, 8},
        {3, 0, "Lumatic NJscan", 11, 0, 2, 4194303, 4194303, 0, 8},
        {3, 1, "Lumatic NJcool", 9, 1, 2, 4194303, 4194303, 0, 8},
        {3, 0 | B29, "Lumatic NJscan", 14, 0, 2, 4194303, 4194303, 0, 20},
        {3, 1 | B30, "Lumatic NJcool", 12, 1, 2, 4194303, 4194303, 0, 20},
        {3, 0 | B29 | B30, "Lumatic NJscan", 16, 0, 2, 4194303, 4194303, 0, 20},
        {3, 2 | B29 | B30, "Lumatic NJ", 14, 2, 2, 4194303, 4194303, 0, 20},
        {4, 0, "Lumatic RX4", 4, 0, 1, 16777215, 16777215, 3000, 20},
        {5, 0, "Lumatic R1", 9, 0, 1, 4194369535u, 4194369535u, 128000, 16},
        {6, 0, "Lumatic RJ USB", 9, 0, 1, 100000000, 0, 100000, 7},
        {8, 0, "Lumatic RX8 USB r", 10, 0, 1, 3000000, 0, 3000, 3},
        {10, 0, "Lumatic RX4 USB", 9, 0, 1, 3000000, 0, 3000, 4},
        {12, 0, "Lumatic RX2 USB n", 5, 0, 1, 521856, 0, 522, 5},
        {14, 0, "Lumatic NW USB", 3, 0, 1, 80000000, 0, 80000, 5},
        {16, 1, "Lumatic Velotra core 8r", 11, 1, 2, 180000000, 180000000, 180000, 5},
        {17, 0, "Gorvane Module 22R", 6, 0, 2, 12400506, 16777215, 4294967, 20},
        {18, 0, "Gorvane Module 22N", 9, 0, 2, 12400506, 16777215, 4294967, 20},
        {19, 0, "VXC410", 12, 0, 2, 4194303, 4194303, 611328, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << "/" << std::hex << c.subtype);
        // Declared inside the loop and not initialised, so no row can pass on values left by the
        // row before.
        UcxCameraTypeSummary s;
        ASSERT_EQ(ucx::FillTypeSummary(core_, c.type, c.subtype, &s), UCX_OK);
        EXPECT_STREQ(s.TypeName, c.name);
        EXPECT_EQ(s.type, c.type);
        EXPECT_EQ(s.CountOfAMs, c.modes);
        EXPECT_EQ(s.subtype, c.stored);
        EXPECT_EQ(s.CountOfCCDOFs, c.ofs);
        EXPECT_EQ(s.MaxExposureTicks[0], c.ticks0);
        EXPECT_EQ(s.MaxExposureTicks[1], c.ticks1);
        EXPECT_EQ(s.MaxExposureTime[0], c.time0);
        EXPECT_EQ(double(s.GainRange[1]), c.gain);
        // Checks the counted modes only, since places beyond CountOfAMs hold the empty defaults,
        // whose dimensions need not be positive.
        for (uint32_t i = 0; i < s.CountOfAMs; ++i) {
            const UcxAcqProps& p = s.AcqProps[i];
            EXPECT_EQ(p.BytesPerColor, 2u);
            EXPECT_EQ(p.posHSB + 1, p.BitDepth);
            EXPECT_GT(p.DimX, 0u);
            EXPECT_EQ(p.AcqOptions.Version[0], 'o');
        }
    }
}

TEST_F(EveryEntry, ModeDetailsOfTheEntries) {
    UcxCameraTypeSummary s;
    ASSERT_EQ(ucx::FillTypeSummary(core_, 5, 0, &s), UCX_OK);   // entry 22
    EXPECT_EQ(s.AcqProps[0].CCDReadOutType, 5u);
    EXPECT_EQ(s.AcqProps[1].Channels, 1u);
    EXPECT_EQ(s.AcqProps[1].AcqOptions.mCount, 0);   // the raw mode's block
    const UcxAcqProps& bin = s.AcqProps[7];
    EXPECT_EQ(bin.BinningFactor, 4u);
    EXPECT_EQ(bin.FixRes.width, 3072);
    EXPECT_EQ(bin.FixRes.skip, 2);
    // The list is ended by its count, and the first place after it holds 0xFF: with iCount 2 that
    // is index 2, checked next.
    EXPECT_EQ(bin.AcqOptions.iCount, 2);
    EXPECT_EQ(bin.AcqOptions.colInterpol[2], 0xFF);
    EXPECT_EQ(s.SupportedFeatures[17], 1u);

    ASSERT_EQ(ucx::FillTypeSummary(core_, 18, 0, &s), UCX_OK);   // monochrome whatever the core says
    EXPECT_EQ(s.ColorCode, 0u);
    EXPECT_EQ(s.ColorMask, 0);
    for (uint32_t i = 0; i < s.CountOfAMs; ++i) {
        EXPECT_EQ(s.AcqProps[i].Channels, 1u);
        EXPECT_EQ(s.AcqProps[i].AcqOptions.colMatrix[1], 0xFF);
    }
    EXPECT_EQ(s.AcqProps[8].BinningFactor, 8u);
    EXPECT_EQ(s.SupportedFeatures[0], 0u);

    ASSERT_EQ(ucx::FillTypeSummary(core_, 1, 0, &s), UCX_OK);    // entry 1
    // The place in the array and the mode id are different things: place 10 holds mode 11 here, so
    // a mode must be looked up by its id and not by index.
    EXPECT_EQ(s.AcqProps[10].AcqModeId, 11);
    EXPECT_EQ(s.AcqProps[10].Channels, 1u);
    EXPECT_EQ(s.AcqProps[10].BlackShadingSupport, 1u);
    EXPECT_EQ(s.AcqProps[4].BinningFactor, 2u);
    EXPECT_EQ(s.AcqProps[4].CCDReadOutType, 2u);

    // Both flags are set, which leads to 12 + 0 + 6 = 18; its 16 modes make index 15 the last one.
    ASSERT_EQ(ucx::FillTypeSummary(core_, 3, 0 | B29 | B30, &s), UCX_OK);   // entry 18
    EXPECT_EQ(s.AcqProps[15].AcqModeId, 15);
    EXPECT_EQ(s.AcqProps[15].BinningFactor, 100u);
    EXPECT_EQ(s.AcqProps[10].ShotType, 9u);
    EXPECT_EQ(s.SupportedFeatures[22], 1u);   // high exposure resolution
    EXPECT_EQ(s.SupportedFeatures[8], 1u);    // micro scanning: type 3, stored subtype 0
}

} // namespace
