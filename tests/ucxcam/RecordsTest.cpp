/*
 * Pins down the memory layout of the API's records and the rules for filling and searching two of
 * them. The layout tests build raw bytes, copy them into a record with memcpy and read the named
 * fields, so a moved or padded field shows up as a wrong value. The parameter tests follow the
 * defaultsPending flag, which decides whether adapting to a camera type may overwrite the caller's
 * settings. The summary tests start from a cleared summary, append modes and look them up, where
 * the mode count bounds the search.
 */
#include "AcquisParamsOwner.h"
#include "TypeSummary.h"
#include "ucxcam/UcxRecords.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using ucx::AcquisParamsOwner;

// The tags are compared as bytes, so on a little-endian machine "300V" has to be the word
// 0x56303033, with '3' (0x33) in the lowest byte.
TEST(Records, TagsSpellTheirCharactersInMemoryOrder) {
    struct Case {
        uint32_t word;
        const char* text;
    } cases[] = {{UCX_TAG_300V, "300V"}, {UCX_TAG_100V, "100V"}, {UCX_TAG_100R, "100R"}};
    for (const Case& c : cases) EXPECT_EQ(std::memcmp(&c.word, c.text, 4), 0) << c.text;
}

// The byte records are the camera's and the callers' own: named fields must
// read the bytes at their places.
TEST(Records, ScannerPositionsFieldsReadTheCamerasBlock) {
    uint8_t block[256];
    // Each byte holds its own offset, so the value expected of a field below is simply its place
    // in the block.
    for (int i = 0; i < 256; ++i) block[i] = uint8_t(i);
    UcxScannerPositions p;
    std::memcpy(&p, block, sizeof p);
    EXPECT_EQ(p.flag4, 4);
    EXPECT_EQ(p.pos4[0].x, 5);
    // Four x, y pairs follow the flag at 4 and fill bytes 5 to 12, which puts the next flag at 13.
    // The later grids follow the same pattern.
    EXPECT_EQ(p.pos4[3].y, 12);
    EXPECT_EQ(p.flag9, 13);
    EXPECT_EQ(p.pos9[8].y, 31);
    EXPECT_EQ(p.flag16, 32);
    EXPECT_EQ(p.flag25, 65);
    EXPECT_EQ(p.pos25[0].x, 66);
    EXPECT_EQ(p.flag36, 116);
    EXPECT_EQ(p.pos36[35].y, 188);
    EXPECT_EQ(p.tail[0], 189);
    // The tail runs from 189 to 255, 67 bytes, and closes the block at 256.
    EXPECT_EQ(p.tail[66], 255);
}

TEST(Records, ByteRecordsPlaceEveryFieldAtItsOffset) {
    // The positions start at byte 44 and take 36 pairs of 2 bytes, so byte 115 is the y of the
    // last pair and the record ends at 116.
    uint8_t bytes[116] = {};
    const int32_t steps = 7;
    const double secondLimit = 0.25;
    std::memcpy(bytes + 0, &steps, 4);
    std::memcpy(bytes + 16, &secondLimit, 8);
    bytes[40] = 2;
    bytes[44] = 11;
    bytes[115] = 99;
    UcxScannerCalibSet set;
    std::memcpy(&set, bytes, sizeof set);
    EXPECT_EQ(set.steps, 7);
    EXPECT_EQ(double(set.secondLimit), 0.25);
    EXPECT_EQ(set.positionsValid, 2);
    EXPECT_EQ(set.positions[0].x, 11);
    EXPECT_EQ(set.positions[35].y, 99);

    uint8_t info[28] = {};
    const int32_t serial = -1;
    const uint16_t year = 2009;
    info[4] = 0xA4;
    // Offset 18 is not a multiple of 4, so the record can have no padding before the serial
    // number. A naturally aligned int32_t would sit at 20 and read other bytes.
    std::memcpy(info + 18, &serial, 4);
    info[22] = 3;
    info[25] = 11;
    std::memcpy(info + 26, &year, 2);
    ucxInfo u;
    std::memcpy(&u, info, sizeof u);
    EXPECT_EQ(u.ident[0], 0xA4);
    EXPECT_EQ(int32_t(u.serialNumber), -1);
    EXPECT_EQ(u.versionMajor, 3);
    EXPECT_EQ(u.versionMonth, 11);
    EXPECT_EQ(uint16_t(u.versionYear), 2009);

    uint8_t trace[44] = {};
    std::memcpy(trace + 4, "100R", 4);
    trace[12] = 0x20;        // trace-out index 5
    // Byte 15 of the map, bit 7, is index 15 * 8 + 7 = 127. Read as little-endian words, that is
    // bit 31 of traceIn[3].
    trace[28 + 15] = 0x80;   // trace-in index 127
    UcxTraceRecord r;
    std::memcpy(&r, trace, sizeof r);
    EXPECT_EQ(r.tag, UCX_TAG_100R);
    EXPECT_EQ(r.traceOut[0], 1u << 5);
    EXPECT_EQ(r.traceIn[3], 1u << 31);
}

TEST(Records, SizeWordsOfPointerRecordsCarryTheirSize) {
    AcquisParamsOwner owner;
    EXPECT_EQ(owner.params.Version, UCX_TAG_300V);
    EXPECT_EQ(owner.params.Bytes, sizeof(UcxAcquisParams));
    // Field order kept: the trigger bytes follow the frequency code.
    EXPECT_LT(offsetof(UcxAcquisParams, progressUser), offsetof(UcxAcquisParams, frequencyCode));
    EXPECT_EQ(offsetof(UcxAcquisParams, trigger), offsetof(UcxAcquisParams, frequencyCode) + 6);
    EXPECT_EQ(offsetof(UcxAcquisParams, triggerCount), offsetof(UcxAcquisParams, trigger) + 1);
}

TEST(AcquisParams, DefaultRecordIsZeroWithTagSizeAndWhiteBalance) {
    AcquisParamsOwner owner;
    owner.params.runas = 3;
    owner.params.trigger = 4;
    // The fields are spoiled first, so that the comparison proves a real reset and not just the
    // state left by the constructor.
    owner.defaultsPending = 0;
    owner.InitAcquisParams();
    UcxAcquisParams expected{};
    expected.Version = UCX_TAG_300V;
    expected.Bytes = sizeof(UcxAcquisParams);
    expected.bwhitebalance = 1;
    // Comparing byte for byte also catches a field that nobody thought to list here.
    EXPECT_EQ(std::memcmp(&owner.params, &expected, sizeof expected), 0);
    EXPECT_EQ(owner.defaultsPending, 1);
}

// Types 0 and 1 start in mode 3, type 5 in mode 2 and the other types tried here in mode 1. The
// flag stays set afterwards, so adapting does not use up the defaults.
TEST(AcquisParams, PendingDefaultsTakeTheModeOfTheType) {
    struct Case {
        int32_t type, mode;
    } cases[] = {{0, 3}, {1, 3}, {5, 2}, {2, 1}, {3, 1}, {4, 1}, {17, 1}, {19, 1}, {20, 1}};
    for (const Case& c : cases) {
        AcquisParamsOwner owner;
        owner.AdaptAcquisParamsToType(c.type);
        EXPECT_EQ(owner.params.mode, c.mode) << "type " << c.type;
        EXPECT_EQ(owner.params.ccdtransferCode, 219);
        EXPECT_EQ(owner.defaultsPending, 1);
    }
}

TEST(AcquisParams, ClearedDefaultsAndWrongTagsAreLeftAlone) {
    AcquisParamsOwner owner;
    owner.params.mode = 7;
    owner.params.ccdtransferCode = 4;
    // With the flag cleared the caller's mode and transfer code must survive, even for type 0,
    // which would otherwise get mode 3 and code 219.
    owner.defaultsPending = 0;
    owner.AdaptAcquisParamsToType(0);
    EXPECT_EQ(owner.params.mode, 7);
    EXPECT_EQ(owner.params.ccdtransferCode, 4);

    // A wrong tag or size word is used as it is.
    AcquisParamsOwner wrong;
    wrong.params.Version = UCX_TAG_100V;
    wrong.params.Bytes = 3;
    // The flag is still set from construction, so type 5 brings its mode 2; the tag and size are
    // neither checked nor repaired.
    wrong.AdaptAcquisParamsToType(5);
    EXPECT_EQ(wrong.params.mode, 2);
    EXPECT_EQ(wrong.params.Version, UCX_TAG_100V);
    EXPECT_EQ(wrong.params.Bytes, 3u);
}

class TypeSummary : public testing::Test {
protected:
    void SetUp() override {
        // A pattern other than zero reveals any field that ClearTypeSummary fails to write.
        std::memset(&summary, 0x5A, sizeof summary);
        ucx::ClearTypeSummary(&summary);
    }

    // Appends at the slot given by CountOfAMs and raises the count. There is no bounds check, so a
    // test must stay within the array.
    void AddMode(int32_t id, uint32_t black, uint32_t white) {
        UcxAcqProps& p = summary.AcqProps[summary.CountOfAMs++];
        p.AcqModeId = id;
        p.BlackShadingSupport = black;
        p.WhiteShadingSupport = white;
    }

    UcxCameraTypeSummary summary;
};

TEST_F(TypeSummary, ClearedSummaryIsEmptyWithUnknownNames) {
    EXPECT_EQ(summary.Version, UCX_TAG_100V);
    EXPECT_EQ(summary.Bytes, 4096u);
    EXPECT_EQ(summary.type, -1);
    EXPECT_EQ(summary.subtype, -1);
    EXPECT_STREQ(summary.TypeName, "unknown_type");
    EXPECT_EQ(summary.CountOfAMs, 0u);
    for (const UcxAcqProps& p : summary.AcqProps) {
        EXPECT_EQ(p.AcqModeId, -1);
        EXPECT_STREQ(p.AcqModeName, "unknown_mode");
        EXPECT_EQ(p.BinningFactor, 0u);
        EXPECT_EQ(p.Channels, 0u);
    }
    EXPECT_EQ(double(summary.GainRange[1]), 0.0);
    for (uint8_t b : summary.rest) EXPECT_EQ(b, 0);
    // Null has to be accepted without a crash.
    ucx::ClearTypeSummary(nullptr);
}

// Lookups are compared by address, so a miss has to return the one shared placeholder. The free
// slots also carry id -1; a search that ignored the count would return one of those for -1.
TEST_F(TypeSummary, ModesAreFoundOnlyAmongTheCountedOnes) {
    const UcxAcqProps& unknown = ucx::UnknownModeRecord();
    EXPECT_EQ(unknown.AcqModeId, -1);
    EXPECT_STREQ(unknown.AcqModeName, "unknown_mode");
    // Empty: the placeholder for every id, -1 and 0 included.
    EXPECT_EQ(ucx::FindAcqProps(&summary, -1), &unknown);
    EXPECT_EQ(ucx::FindAcqProps(&summary, 0), &unknown);

    AddMode(0, 0, 0);
    AddMode(5, 1, 1);
    AddMode(5, 0, 0);
    summary.AcqProps[3].AcqModeId = 9;   // beyond the count
    // Id 5 was added twice, and the first entry wins.
    EXPECT_EQ(ucx::FindAcqProps(&summary, 5), &summary.AcqProps[1]);
    EXPECT_EQ(ucx::FindAcqProps(&summary, 9), &unknown);
    EXPECT_EQ(ucx::FindAcqProps(&summary, -1), &unknown);
    EXPECT_EQ(ucx::FindAcqProps(nullptr, 0), &unknown);

    // A count of 27 makes the lookup give up: id 5 still sits in slot 1, yet the placeholder comes
    // back.
    summary.CountOfAMs = 27;
    EXPECT_EQ(ucx::FindAcqProps(&summary, 5), &unknown);
}

// The result is 1 only when the mode is held and has both references; one of them alone, an unheld
// id or a null summary gives 0.
TEST_F(TypeSummary, ShadingNeedsBothReferencesOfAHeldMode) {
    AddMode(0, 0, 0);
    AddMode(1, 1, 1);
    AddMode(2, 1, 0);
    AddMode(3, 0, 1);
    EXPECT_EQ(ucx::HasShadingModes(&summary, 1), 1);
    EXPECT_EQ(ucx::HasShadingModes(&summary, 0), 0);
    EXPECT_EQ(ucx::HasShadingModes(&summary, 2), 0);
    EXPECT_EQ(ucx::HasShadingModes(&summary, 3), 0);
    EXPECT_EQ(ucx::HasShadingModes(&summary, 4), 0);
    EXPECT_EQ(ucx::HasShadingModes(nullptr, 1), 0);
}

} // namespace
