// The Intel HEX reader: what a download writes for a good text, and the
// texts it refuses before anything is written.
#include "HexFixture.h"
#include "firmware/IntelHex.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using devcoretest::GoodHexText;
using devcoretest::HexBase;
using devcoretest::HexEnd;
using devcoretest::HexRecordText;
using devcoretest::ImageByte;

// Runs texts through WalkHexImage with a callback that stores each delivered byte under its
// absolute address, so a test can compare the whole image and its size. The callback's return
// value steers the walk: 0 goes on, anything else tried here ends it with result 1. Refused texts
// also go through HexImageValid, which must agree with the walk.
std::map<uint32_t, uint8_t> Written(const std::string& text, uint32_t offset, int* result) {
    std::map<uint32_t, uint8_t> image;
    *result = devcore::WalkHexImage(text.data(), text.size(), offset, [&](uint32_t address, const uint8_t* d, int n) {
        for (int i = 0; i < n; ++i) image[address + uint32_t(i)] = d[i];
        return 0;
    });
    return image;
}

TEST(IntelHex, GoodTextWritesEveryDataByteAtItsAbsoluteAddress) {
    int result = -1;
    const auto image = Written(GoodHexText(4), 0, &result);
    ASSERT_EQ(result, 0);
    ASSERT_EQ(image.size(), 64u);
    // The base record gives 1 x 0x10000 and the first data record adds 0x8010, hence 0x18010. Four
    // records of 16 bytes make the 64 bytes.
    for (uint32_t i = 0; i < 64; ++i) EXPECT_EQ(image.at(0x18010 + i), ImageByte(i)) << i;
}

TEST(IntelHex, SegmentBaseAndOffsetAddUp) {
    // Type 2: base = value x 16.
    const std::string text = HexRecordText(2, 0, {0x10, 0x00}) + "\n" + HexRecordText(0, 0x0004, {0xAB}) + "\n" +
                             HexEnd() + "\n";
    int result = -1;
    const auto image = Written(text, 0x100, &result);
    ASSERT_EQ(result, 0);
    ASSERT_EQ(image.size(), 1u);
    // The segment value 0x1000 x 16 gives 0x10000; the record address 4 and the caller's offset
    // 0x100 bring the byte to 0x10104.
    EXPECT_EQ(image.begin()->first, 0x10000u + 4 + 0x100);
}

TEST(IntelHex, EndRecordRightAfterTheBaseEndsWithNothingWritten) {
    int result = -1;
    EXPECT_TRUE(Written(HexBase(0) + "\n" + HexEnd(), 0, &result).empty());
    EXPECT_EQ(result, 0);   // the last record needs no line break
}

TEST(IntelHex, HeaderDigitsBeforeTheFirstRecordAreSkipped) {
    // The header holds hex digits and a colon in mid-line; neither may be taken for a record.
    const std::string text = "0123456789ABCDEF :not a record\n" + HexBase(0) + "\n" +
                             HexRecordText(0, 0x10, {1, 2}) + "\n" + HexEnd() + "\n";
    int result = -1;
    EXPECT_EQ(Written(text, 0, &result).size(), 2u);
    EXPECT_EQ(result, 0);
}

TEST(IntelHex, AWriteThatFailsEndsTheDownload) {
    const std::string text = GoodHexText(3);
    int calls = 0;
    // The second of three writes fails with 3. The walk returns its own 1, not the callback's
    // value, and does not try the third record.
    EXPECT_EQ(devcore::WalkHexImage(text.data(), text.size(), 0,
                                    [&](uint32_t, const uint8_t*, int) { return ++calls == 2 ? 3 : 0; }),
              1);
    EXPECT_EQ(calls, 2);
}

struct BadText {
    const char* name;
    std::string text;
};

std::string WithBadChecksum() {
    std::string good = HexRecordText(0, 0x10, {1, 2, 3});
    // The new last digit differs from the old one whatever the checksum was, and it is still a hex
    // digit, so only the sum is wrong.
    good.back() = good.back() == '0' ? '1' : '0';
    return HexBase(0) + "\n" + good + "\n" + HexEnd() + "\n";
}

std::string Seventeen() {
    // The checksum is right for 17 bytes, so the length alone is the reason to refuse. Records of
    // 16 bytes pass in the good text.
    return HexBase(0) + "\n" + HexRecordText(0, 0x10, std::vector<uint8_t>(17, 0x5A)) + "\n" + HexEnd() + "\n";
}

std::string LineBreakInside() {
    const std::string r = HexRecordText(0, 0x10, {1, 2, 3, 4});
    // Seven characters are the colon, two count digits and four address digits, so the break falls
    // just before the record type.
    return HexBase(0) + "\n" + r.substr(0, 7) + "\r\n" + r.substr(7) + "\n" + HexEnd() + "\n";
}

std::string LongRecord() {
    // A valid record padded with blanks to 300 characters.
    const std::string r = HexRecordText(0, 0x10, {1, 2, 3, 4});
    // The record has 19 characters, so 281 blanks go in after the type field, where the data would
    // start.
    return HexBase(0) + "\n" + r.substr(0, 9) + std::string(300 - r.size(), ' ') + r.substr(9) + "\n" + HexEnd() +
           "\n";
}

TEST(IntelHex, BadTextsAreRefusedWhole) {
    const BadText cases[] = {
        {"checksum", WithBadChecksum()},
        {"data before a base", HexRecordText(0, 0x10, {1, 2}) + "\n" + HexBase(0) + "\n" + HexEnd() + "\n"},
        {"end before a base", HexEnd() + "\n"},
        {"17-byte record", Seventeen()},
        {"line break inside a record", LineBreakInside()},
        {"no end record", HexBase(0) + "\n" + HexRecordText(0, 0x10, {1, 2}) + "\n"},
        {"record cut by the end of the text", HexBase(0) + "\n" + HexRecordText(0, 0x10, {1, 2}).substr(0, 8)},
        {"300-character record", LongRecord()},
        {"garbage", "this is no firmware\r\n:GARBAGE!\r\n"},
        {"short address record", HexRecordText(4, 0, {1}) + "\n" + HexEnd() + "\n"},
        {"empty text", ""},
    };
    for (const BadText& c : cases) {
        // The callback reports success each time, so a result of 1 can come only from the text.
        EXPECT_EQ(devcore::WalkHexImage(c.text.data(), c.text.size(), 0, [](uint32_t, const uint8_t*, int) { return 0; }),
                  1)
            << c.name;
        EXPECT_FALSE(devcore::HexImageValid(c.text.data(), c.text.size())) << c.name;
    }
    // Guards against a check that refuses everything. The pointer and the size come from two
    // temporaries with equal text, and both live until the full expression ends.
    EXPECT_TRUE(devcore::HexImageValid(GoodHexText().data(), GoodHexText().size()));
}

} // namespace
