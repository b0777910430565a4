/*
 * Pins down the TWAIN constants, the byte layout of two records and the code-to-name functions.
 * The records cross module borders as raw memory, so a changed type, order or packing would break
 * the exchange without a compile error. The layout tests therefore look at single bytes and
 * offsets, and the byte checks assume a little-endian machine.
 */
#include "twain/Constants.h"
#include "twain/Names.h"
#include "twain/Records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A few rows of the constants table, among them those where a slip is
// likely: DAT_NULL (0, not 4), custom ids above CAP_CUSTOMBASE, the custom
// data argument types and the ends of the code lists.
TEST(TwainDefinitions, ConstantsHaveTheirPublishedValues) {
    struct Row {
        // The name is there for the failure message, which would otherwise show two bare numbers.
        const char* name;
        unsigned actual;
        unsigned expected;
    };
    const Row rows[] = {
        {"DAT_NULL", DAT_NULL, 0x0000},
        {"DAT_PARENT", DAT_PARENT, 0x0004},
        {"DG_AUDIO", DG_AUDIO, 0x0004},
        {"DAT_EXTIMAGEINFO", DAT_EXTIMAGEINFO, 0x010B},
        {"DAT_LIVEIMAGENATIVEXFER", DAT_LIVEIMAGENATIVEXFER, 0x800A},
        {"DAT_DRIVE_LENS", DAT_DRIVE_LENS, 0x8032},
        {"MSG_XFERREADY", MSG_XFERREADY, 0x0101},
        {"MSG_DEVICEEVENT", MSG_DEVICEEVENT, 0x0104},
        {"MSG_OPENDSM", MSG_OPENDSM, 0x0301},
        {"MSG_GETFIRST", MSG_GETFIRST, 0x0004},
        {"MSG_RENAME", MSG_RENAME, 0x0809},
        {"MSG_PASSTHRU", MSG_PASSTHRU, 0x0901},
        {"TWRC_DATANOTAVAILABLE", TWRC_DATANOTAVAILABLE, 9},
        {"TWCC_CHECKDEVICEONLINE", TWCC_CHECKDEVICEONLINE, 23},
        {"TWTY_STR255", TWTY_STR255, 12},
        {"TWON_RANGE", TWON_RANGE, 6},
        {"TWMF_HANDLE", TWMF_HANDLE, 0x10},
        {"CAP_CUSTOMBASE", CAP_CUSTOMBASE, 0x8000},
        {"ICAP_EXPOSURE_STEPS", ICAP_EXPOSURE_STEPS, 0x8000},
        {"CAP_EXPANDED_CAPS", CAP_EXPANDED_CAPS, 0x801D},
        {"ICAP_LIVE_FORMAT_FF_ID", ICAP_LIVE_FORMAT_FF_ID, 0x80B0},
        {"ICAP_JPEGQUALITY", ICAP_JPEGQUALITY, 0x1153},
        {"ACAP_XFERMECH", ACAP_XFERMECH, 0x1202},
        {"TWLG_RUSSIAN", TWLG_RUSSIAN, 78},
        {"TWCY_SWITZERLAND", TWCY_SWITZERLAND, 41},
    };
    for (const Row& r : rows) EXPECT_EQ(r.actual, r.expected) << r.name;
}

// The identity goes byte for byte between modules: fields at the standard's
// offsets, little-endian, packed without gaps.
TEST(TwainDefinitions, IdentityIs156BytesInTheStandardLayout) {
    TW_IDENTITY id;
    // Bytes that no assignment below reaches keep 0xEE, a value that is not expected anywhere, so
    // a field at the wrong offset shows up.
    std::memset(&id, 0xEE, sizeof id);
    // Neighbouring bytes get different values to expose their order: 0x04030201 is stored as 1, 2,
    // 3, 4, so byte 0 is 1 and byte 3 is 4.
    id.Id = 0x04030201;
    id.Version.MajorNum = 0x0605;
    id.Version.MinorNum = 0x0807;
    id.Version.Language = 0x0A09;
    id.Version.Country = 0x0C0B;
    id.ProtocolMajor = 0x0201;
    id.ProtocolMinor = 0x0403;
    // Starts at 50, which is 4 for the Id, 42 for the version and 2 for each protocol number.
    // Without packing, this 32-bit field would move to 52 and everything behind it by two.
    id.SupportedGroups = 0x08070605;
    id.Manufacturer[0] = 'M';
    id.ProductFamily[0] = 'F';
    id.ProductName[0] = 'P';
    // The last byte of the last 34-byte name: 122 + 33 = 155, the end of the record.
    id.ProductName[33] = 'z';
    ASSERT_EQ(sizeof id, 156u);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&id);
    const std::vector<std::pair<size_t, uint8_t>> expected = {
        {0, 1},   {3, 4},    {4, 5},    {5, 6},    {6, 7},    {8, 9},     {10, 0x0B},
        {11, 0x0C}, {46, 1}, {48, 3},   {50, 5},   {53, 8},   {54, 'M'},  {88, 'F'},
        {122, 'P'}, {155, 'z'},
    };
    for (const auto& e : expected) EXPECT_EQ(b[e.first], e.second) << "byte " << e.first;
    // The Id takes 4 bytes and the four 16-bit version fields 8, so the text starts at 12.
    EXPECT_EQ(offsetof(TW_IDENTITY, Version) + offsetof(TW_VERSION, Info), 12u);
}

TEST(TwainDefinitions, ImageInfoIs42BytesInTheStandardLayout) {
    struct Field {
        const char* name;
        size_t offset;
        size_t expected;
    };
    const Field fields[] = {
        {"XResolution", offsetof(TW_IMAGEINFO, XResolution), 0},
        {"YResolution", offsetof(TW_IMAGEINFO, YResolution), 4},
        {"ImageWidth", offsetof(TW_IMAGEINFO, ImageWidth), 8},
        {"ImageLength", offsetof(TW_IMAGEINFO, ImageLength), 12},
        {"SamplesPerPixel", offsetof(TW_IMAGEINFO, SamplesPerPixel), 16},
        {"BitsPerSample", offsetof(TW_IMAGEINFO, BitsPerSample), 18},
        {"BitsPerPixel", offsetof(TW_IMAGEINFO, BitsPerPixel), 34},
        {"Planar", offsetof(TW_IMAGEINFO, Planar), 36},
        {"PixelType", offsetof(TW_IMAGEINFO, PixelType), 38},
        {"Compression", offsetof(TW_IMAGEINFO, Compression), 40},
    };
    // Natural alignment would round the size up to 44; 42 holds only while the record is packed.
    EXPECT_EQ(sizeof(TW_IMAGEINFO), 42u);
    for (const Field& f : fields) EXPECT_EQ(f.offset, f.expected) << f.name;

    TW_IMAGEINFO info{};
    // Whole and fraction are separate 16-bit halves, together -2 + 0.5 = -1.5. The whole part -2
    // is 0xFFFE, stored as FE FF, and the fraction's high byte lands at 3.
    info.XResolution.Whole = -2;
    info.XResolution.Frac = 0x8000;
    // The last of eight 16-bit entries: 18 + 7 * 2 = 32, low byte first.
    info.BitsPerSample[7] = 0x1234;
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&info);
    EXPECT_EQ(b[0], 0xFE);
    EXPECT_EQ(b[1], 0xFF);
    EXPECT_EQ(b[3], 0x80);
    EXPECT_EQ(b[32], 0x34);
    EXPECT_EQ(b[33], 0x12);
}

TEST(TwainDefinitions, CodesHaveNamesAndGapsHaveNone) {
    EXPECT_STREQ(ReturnCodeName(TWRC_XFERDONE), "TWRC_XFERDONE");
    EXPECT_STREQ(ConditionCodeName(TWCC_SEQERROR), "TWCC_SEQERROR");
    EXPECT_STREQ(ConditionCodeName(TWCC_CHECKDEVICEONLINE), "TWCC_CHECKDEVICEONLINE");
    // A code without a name gives null, not a placeholder text, so callers have to check before
    // printing it.
    EXPECT_EQ(ConditionCodeName(7), nullptr);
    EXPECT_EQ(ConditionCodeName(8), nullptr);
    EXPECT_EQ(ReturnCodeName(10), nullptr);
}

} // namespace
