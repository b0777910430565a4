#include "camera/InfoBlock.h"

#include "CameraFixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace devcore;
using fw1394::InfoRecord;
using fw1394::InfoText;
using fw1394::InfoWord;
using fw1394::MakerInfoBlock;

// A request asking for every field, each preset to a value the parser must
// leave alone unless the block has the tag.
CameraInfoRequest Preset() {
    CameraInfoRequest r{};
    r.monochrome = 77;
    r.word6 = 66;
    r.word3 = 33;
    for (char* t : {r.text1, r.text2, r.text4, r.text7, r.text8}) std::strcpy(t, "unchanged");
    r.flags = kInfoWantText1 | kInfoWantText2 | kInfoWantWord3 | kInfoWantText4 | kInfoWantMonochrome |
              kInfoWantWord6 | kInfoWantText7 | kInfoWantText8;
    return r;
}

bool Same(const CameraInfoRequest& a, const CameraInfoRequest& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(InfoBlock, FillsRequestedFieldsFromTaggedRecords) {
    const std::vector<uint8_t> block = MakerInfoBlock({
        InfoText(1, "Camera KAI11"), InfoText(2, ""), InfoWord(3, 123456), InfoText(4, "0815-42"),
        InfoText(5, "Mono"), InfoWord(6, 0xCAFE), InfoText(7, "seven"), InfoText(8, "eight"),
        InfoText(1, "second text 1"),   // a duplicate: the first counts
    });
    CameraInfoRequest r = Preset();
    ASSERT_EQ(ParseCameraInfo(block.data(), &r), 0);
    EXPECT_STREQ(r.text1, "Camera KAI11");
    EXPECT_STREQ(r.text2, "");           // a text of length 0 is an empty text
    EXPECT_EQ(r.word3, 123456);
    EXPECT_STREQ(r.text4, "0815-42");
    EXPECT_EQ(r.monochrome, 1);
    EXPECT_EQ(r.word6, 0xCAFE);
    EXPECT_STREQ(r.text7, "seven");
    EXPECT_STREQ(r.text8, "eight");

    // Only the requested fields are touched.
    CameraInfoRequest some = Preset();
    some.flags = kInfoWantText7;
    ASSERT_EQ(ParseCameraInfo(block.data(), &some), 0);
    CameraInfoRequest expected = Preset();
    expected.flags = kInfoWantText7;
    std::strcpy(expected.text7, "seven");
    EXPECT_TRUE(Same(some, expected));
}

TEST(InfoBlock, SensorLetterIsMonochromeOnlyForUpperCaseM) {
    const struct {
        std::string letter;
        int32_t mono;
    } cases[] = {{"M", 1}, {"m", 0}, {"C", 0}, {"", 0}};
    for (const auto& c : cases) {
        const std::vector<uint8_t> block = MakerInfoBlock({InfoText(5, c.letter)});
        CameraInfoRequest r = Preset();
        ASSERT_EQ(ParseCameraInfo(block.data(), &r), 0);
        EXPECT_EQ(r.monochrome, c.mono) << "'" << c.letter << "'";
    }
}

TEST(InfoBlock, DamagedBlocksNeverLeadOutside) {
    const std::string longText(100, 'x');
    struct Case {
        const char* what;
        std::vector<uint8_t> block;
        int32_t result;
        bool unchanged;
    };
    const Case cases[] = {
        {"count 0", MakerInfoBlock({InfoText(1, "a")}, 0), 0, true},
        {"wrong magic", MakerInfoBlock({InfoText(1, "a")}, -1, 0x04030201), 1, true},
        // A count far beyond the records: the walk ends at the block's end.
        {"corrupt count", MakerInfoBlock({InfoText(7, "x")}, 100000), 0, true},
        // A length leading past byte 256 ends the walk before the record.
        {"corrupt length", MakerInfoBlock({InfoRecord{1, {'a', 'b'}, 0x7FFFFFF0}, InfoText(7, "after")}), 0, true},
    };
    for (const Case& c : cases) {
        // Exactly 256 bytes on the heap, so a read past them is caught.
        std::vector<uint8_t> exact(c.block.begin(), c.block.end());
        ASSERT_EQ(exact.size(), 256u);
        CameraInfoRequest r = Preset();
        CameraInfoRequest wantText1 = Preset();
        EXPECT_EQ(ParseCameraInfo(exact.data(), &r), c.result) << c.what;
        if (c.unchanged) {
            // "corrupt count" may fill text 7 from its one valid record.
            if (std::string(c.what) == "corrupt count") std::strcpy(wantText1.text7, "x");
            EXPECT_TRUE(Same(r, wantText1)) << c.what;
        }
    }
    // A text of 64 characters or more is cut to 63 and its terminator; the
    // field after it keeps its contents.
    std::vector<uint8_t> block = MakerInfoBlock({InfoText(7, longText)});
    CameraInfoRequest r = Preset();
    ASSERT_EQ(ParseCameraInfo(block.data(), &r), 0);
    EXPECT_EQ(std::string(r.text7), std::string(63, 'x'));
    EXPECT_STREQ(r.text4, "unchanged");
}

TEST(InfoBlock, FindInfoRecordReturnsTheFirstMatch) {
    const std::vector<uint8_t> block = MakerInfoBlock({InfoText(4, "abc"), InfoWord(6, 1), InfoText(4, "later")});
    InfoRecordView v{};
    ASSERT_TRUE(FindInfoRecord(4, block.data(), &v));
    EXPECT_EQ(v.length, 3u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(v.data), 3), "abc");
    EXPECT_FALSE(FindInfoRecord(9, block.data(), &v));
    EXPECT_FALSE(FindInfoRecord(4, nullptr, &v));
}

// A maker camera (model 0x10) whose block lies in its transfer 85.
class InfoBlockCamera : public devcoretest::CameraFixture {
protected:
    static constexpr uint64_t kMakerModel10 = 0x52E7A90000100001ULL;
    std::shared_ptr<fw1394::SimCamera> attachMaker(const std::vector<uint8_t>& block) {
        auto cam = std::make_shared<fw1394::SimCamera>(kMakerModel10, fw1394::kCameraInterfaceClass, "MAKER&KAI11");
        cam->setMemory(kInfoTransfer, 0, 0, 0, block);
        connect(cam);
        return cam;
    }
};

TEST_F(InfoBlockCamera, ReadsTheBlockThroughTheTransport) {
    attachMaker(MakerInfoBlock({InfoText(4, "SN-77"), InfoText(5, "M")}));
    CameraInfoRequest r = Preset();
    r.flags = kInfoWantText4 | kInfoWantMonochrome;
    ASSERT_EQ(ReadCameraInfo(lo_, hi_, &r), 0);
    EXPECT_STREQ(r.text4, "SN-77");
    EXPECT_EQ(r.monochrome, 1);
}

TEST_F(InfoBlockCamera, SilenceWhileReadingGivesOneAndKeepsTheRequest) {
    auto cam = attachMaker(MakerInfoBlock({InfoText(4, "SN-77")}));
    cam->setSilent(true);
    CameraInfoRequest r = Preset();
    EXPECT_EQ(ReadCameraInfo(lo_, hi_, &r), 1);
    EXPECT_TRUE(Same(r, Preset()));
    EXPECT_EQ(ReadCameraInfo(lo_, hi_, nullptr), 1);
}

} // namespace
