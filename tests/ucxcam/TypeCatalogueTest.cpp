#include "TypeCatalogue.h"

#include "ControlCore.h"
#include "TypeSummary.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using ucx::CatalogueEntry;

constexpr int32_t B29 = ucx::kSubtypeNewFirmware;
constexpr int32_t B30 = ucx::kSubtypeHighId;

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
    for (const Case& c : cases)
        EXPECT_EQ(CatalogueEntry(c.type, c.subtype), c.entry) << c.type << "/" << std::hex << c.subtype;
}

TEST(TypeCatalogue, InitGivesTheEmptySummary) {
    UcxCameraTypeSummary s;
    std::memset(&s, 0x5A, sizeof s);
    ucx::InitTypeSummary(&s);
    EXPECT_EQ(s.Version, UCX_TAG_100V);
    EXPECT_EQ(s.Bytes, 4096u);
    EXPECT_EQ(s.type, -1);
    EXPECT_STREQ(s.TypeName, "unknown_type");
    for (const UcxAcqProps& p : s.AcqProps) {
        EXPECT_EQ(p.AcqModeId, -1);
        EXPECT_EQ(p.BinningFactor, 1u);
    }
    ucx::InitTypeSummary(nullptr);
}

// Refusals leave the record empty; a 1394 type whose sensor the core cannot
// tell is filled up to its limits.
TEST(TypeCatalogue, RefusalsAndAnUnreadableSensor) {
    ucx::ControlCore unbound;
    UcxCameraTypeSummary s;
    EXPECT_EQ(ucx::FillTypeSummary(unbound, 0, 0, nullptr), UCX_ERR_PARAMETER);
    for (int32_t type : {20, 2 /* subtype 5 */}) {
        EXPECT_EQ(ucx::FillTypeSummary(unbound, type, 5, &s), UCX_ERR_PARAMETER);
        EXPECT_EQ(s.type, -1);
        EXPECT_EQ(s.CountOfAMs, 0u);
    }
    EXPECT_EQ(ucx::FillTypeSummary(unbound, 19, 0, &s), UCX_ERR_UNKNOWN_CAMERA);
    EXPECT_STREQ(s.TypeName, "VXC410");
    EXPECT_EQ(s.GuidPattern, 0x72B4D30000010000ull);
    EXPECT_EQ(s.GuidMask, 0xFFFFFFFFFFFF0000ull);
    EXPECT_EQ(s.MaxExposureTicks[0], 4194303u);
    EXPECT_EQ(s.SensorX, 0u);
}

TEST(TypeCatalogue, UsbEntriesCarryTheirOwnSensor) {
    ucx::ControlCore unbound;
    UcxCameraTypeSummary s;
    ASSERT_EQ(ucx::FillTypeSummary(unbound, 15, 7, &s), UCX_OK);
    EXPECT_STREQ(s.TypeName, "Lumatic Velotra core 4");
    EXPECT_EQ(s.subtype, 0);
    EXPECT_EQ(s.GuidMask, 0xFFFFFFFF00000000ull);
    EXPECT_EQ(s.GuidPattern, 15ull << 32);
    EXPECT_EQ(s.SensorX, 2080u);
    EXPECT_EQ(s.CountOfAMs, 8u);
    EXPECT_EQ(s.OptionWords[0], 1u);
    EXPECT_EQ(s.OptionWords[1], 100u);
    EXPECT_EQ(s.AcqProps[0].BlackShadingSupport, 0u);   // 32 to 35 take no references in the raw mode
    EXPECT_EQ(s.AcqProps[5].BinningFactor, 3u);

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
    void SetUp() override { ASSERT_GT(core_.Bind(nullptr, "UcxVCam.dll", false), 0); }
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
    EXPECT_EQ(s.MaxExposureTime[0], 611328u);
    EXPECT_EQ(s.MaxExposureTime[1], 305664u);
    EXPECT_EQ(s.SensorX, 1360u);
    EXPECT_EQ(s.SensorY, 1024u);
    EXPECT_EQ(s.ColorCode, 1u);
    EXPECT_EQ(double(s.GainRange[0]), 1.0);   // packed: read by value
    EXPECT_EQ(double(s.GainRange[1]), 20.0);
    EXPECT_EQ(s.OptionWords[1], 255u);
    const UcxAcqProps& raw = s.AcqProps[0];
    EXPECT_STREQ(raw.AcqModeName, "1360 x 1024 Raw");
    EXPECT_EQ(raw.Channels, 1u);
    EXPECT_EQ(raw.BlackShadingSupport, 0u);
    EXPECT_EQ(raw.AcqOptions.mCount, 0);
    EXPECT_EQ(raw.posHSB, 13u);
    const UcxAcqProps& scan = s.AcqProps[10];
    EXPECT_EQ(scan.AcqModeId, 10);
    EXPECT_EQ(scan.ShotType, 36u);
    EXPECT_EQ(scan.DimX, 4080u);
    EXPECT_EQ(scan.Channels, 3u);
    EXPECT_EQ(scan.AcqOptions.mCount, 5);
    EXPECT_EQ(scan.AcqOptions.iCount, 3);
    EXPECT_STREQ(s.AcqProps[2].AcqModeName, " 680 x 512 F");
    EXPECT_EQ(s.AcqProps[2].DimX, 680u);
    const uint32_t features[29] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1};
    for (int i = 0; i < 29; ++i) EXPECT_EQ(s.SupportedFeatures[i], features[i]) << i;
}

TEST_F(WithRealCore, MakerEntriesCarryNoComputedExposureTime) {
    UcxCameraTypeSummary s;
    const int32_t r = ucx::FillTypeSummary(core_, 2, 4, &s);
    if (r == UCX_ERR_UNKNOWN_CAMERA) GTEST_SKIP() << "the model table has no R26plus";
    ASSERT_EQ(r, UCX_OK);
    EXPECT_STREQ(s.TypeName, "VXC400");
    EXPECT_EQ(s.subtype, 0);
    EXPECT_EQ(s.MaxExposureTime[0], 0u);
    EXPECT_EQ(s.SupportedFeatures[8], 1u);   // micro scanning
    EXPECT_EQ(s.SupportedFeatures[14], 1u);  // cooling
}

} // namespace
