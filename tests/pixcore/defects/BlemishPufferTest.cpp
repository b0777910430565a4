/*
 * Checks the 16-bit word buffer a defect map is written to and read from: a 16-word header with
 * version, counts and geometry, then the records of each defect kind. Write asks for the size and
 * then fills a buffer of exactly that size, and the tests inspect single words or feed the buffer,
 * often altered, to a reader. Readers of the three map classes accept different versions, restore
 * a byte-swapped buffer after use and must leave the map unchanged when they refuse. Calls return
 * a negative number on failure; for the writer that number is the size needed.
 */
#include "pixcore/BlemishTestKarte.h"

#include "pixcore/BlemishPixel.h"

#include <gtest/gtest.h>

#include <vector>

using blemishtest::FillEveryKind;
using blemishtest::Flatten;

namespace {

// A call with no room returns the needed word count negated, and the second call must then use
// exactly that many. The preset 0xEEEE stays in words the writer skips.
std::vector<uint16_t> Write(CBlemishPixel& m) {
    int need = -m.WriteToBuffer(0, nullptr);
    std::vector<uint16_t> buffer(static_cast<size_t>(need), 0xEEEE);
    EXPECT_EQ(m.WriteToBuffer(need, buffer.data()), need);
    return buffer;
}

// Exchanges the two bytes of each word; a second call would restore the buffer.
void Swap(std::vector<uint16_t>& b) {
    for (uint16_t& w : b) w = static_cast<uint16_t>((w >> 8) | (w << 8));
}

} // namespace

TEST(BlemishPuffer, EmptyMapHeaderWords) {
    CBlemishPixel2 m;
    m.rows = 1040;
    m.columns = 1392;
    std::vector<uint16_t> b(16, 0xEEEE);
    EXPECT_EQ(m.WriteToBuffer(15, b.data()), -16);
    EXPECT_EQ(b[0], 0xEEEE);  // untouched when too small
    EXPECT_EQ(m.WriteToBuffer(16, b.data()), 16);
    // Words 4 to 12: six counts, rows, columns and the correlation code. The code holds the length
    // in the low byte and its complement in the high byte: 8 gives 0xF708, since 0xFF - 0x08 =
    // 0xF7.
    const std::vector<uint16_t> expected{0, 0, 0, 0, 0, 0, 1040, 1392, 0xF708};
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(b[1], 2);
    // Words 2 and 3 are not compared because they carry the time of writing.
    for (int i = 4; i <= 12; ++i) EXPECT_EQ(b[i], expected[static_cast<size_t>(i - 4)]) << "word " << i;
    for (int i = 13; i < 16; ++i) EXPECT_EQ(b[i], 0xEEEE) << "word " << i;
}

TEST(BlemishPuffer, RecordWordsOfASmallMap) {
    CBlemishPixel2 m;
    m.rows = 100;
    m.columns = 200;
    m.pointCount = m.points->AddPunktDefekt(3, 4);
    m.pointCount = m.points->AddPunktDefekt(5, 6);
    m.columnDefectCount = m.columnDefects->AddSpaltenDefekt(7, 8, 9);
    m.clusterCount = m.clusters->AddClusterDefekt(10, 11, 3, 5);
    std::vector<uint16_t> b = Write(m);
    // 16 header words, 2 * 2 for the points, 3 for the column run, 4 for the cluster and 1 for its
    // mask make 28.
    ASSERT_EQ(b.size(), 28u);
    EXPECT_EQ(b[4], 2);
    EXPECT_EQ(b[5], 1);
    EXPECT_EQ(b[8], 1);  // cluster count
    EXPECT_EQ(b[9], 1);  // mask word total
    // Records put the column before the row, the reverse of the Add arguments: point (3, 4) is
    // written as 4, 3, and the cluster as column, row, width, height. Its 3 * 5 = 15 marked mask
    // bytes become 15 low bits, 0x7FFF.
    const std::vector<uint16_t> records{4, 3, 6, 5, 7, 8, 9, 11, 10, 5, 3, 0x7FFF};
    EXPECT_EQ(std::vector<uint16_t>(b.begin() + 16, b.end()), records);
}

TEST(BlemishPuffer, MaskWordsAndCorrelationCode) {
    CBlemishPixel2 m;
    m.rows = m.columns = 64;
    // Does not fit the code's single byte, so it is written as 255 with complement 0, giving
    // 0x00FF, and reads back as 255.
    m.correlationLength = 300;
    m.clusterCount = m.clusters->AddClusterDefekt(0, 0, 1, 17);
    m.clusterCount = m.clusters->AddClusterDefekt(5, 5, 0, 3);  // area 0: no mask words
    std::vector<uint16_t> b = Write(m);
    // The first cluster needs 4 words plus 2 for its 17 mask bits, the second its 4 words alone.
    ASSERT_EQ(b.size(), 16u + 4 + 2 + 4);
    EXPECT_EQ(b[9], 2);
    EXPECT_EQ(b[12], 0x00FF);
    EXPECT_EQ(b[20], 0xFFFF);
    EXPECT_EQ(b[21], 0x0001);  // the 17th byte alone
    CBlemishPixel2 r;
    ASSERT_EQ(r.ReadFromBuffer(static_cast<int>(b.size()), b.data()), 0);
    EXPECT_EQ(r.correlationLength, 255);
    EXPECT_EQ(r.clusterCount, 2);
    EXPECT_EQ(r.clusters->data[1].height, 0);
}

TEST(BlemishPuffer, RoundTripEveryVersion) {
    CBlemishPixel2 source;
    FillEveryKind(source);

    std::vector<uint16_t> v2 = Write(source);
    CBlemishPixel2 back;
    ASSERT_EQ(back.ReadFromBuffer(static_cast<int>(v2.size()), v2.data()), 0);
    EXPECT_EQ(Flatten(back), Flatten(source));

    // Version 3 takes the correlation length's low byte unchecked.
    std::vector<uint16_t> v3 = v2;
    v3[1] = 3;
    // As a version-2 code this would fail, since the complement of 0x11 is 0xEE and not 0.
    v3[12] = 0x0011;
    CBlemishPixel2 three;
    ASSERT_EQ(three.ReadFromBuffer(static_cast<int>(v3.size()), v3.data()), 0);
    EXPECT_EQ(three.correlationLength, 0x11);
    EXPECT_EQ(three.doubleColumnCount, 1);

    // A version-2 code that fails its check leaves the length at 8.
    std::vector<uint16_t> bad = v2;
    // The complement of 0x34 is 0xCB, not 0x12, so the check fails. The buffer is still accepted;
    // the length alone falls back to 8.
    bad[12] = 0x1234;
    CBlemishPixel2 eight;
    ASSERT_EQ(eight.ReadFromBuffer(static_cast<int>(bad.size()), bad.data()), 0);
    EXPECT_EQ(eight.correlationLength, 8);

    // Version 1 (clusters, no double columns) and version 0 (neither).
    CBlemishPixel1 one;
    one.rows = source.rows;
    one.columns = source.columns;
    one.pointCount = one.points->AddPunktDefekt(3, 4);
    one.clusterCount = one.clusters->AddClusterDefekt(1, 2, 2, 2);
    std::vector<uint16_t> v1 = Write(one);
    EXPECT_EQ(v1[1], 1);
    CBlemishPixel2 fromOne;
    // Presets that version 1 does not carry. Reading must replace them with the default length and
    // an empty list, not let them survive.
    fromOne.correlationLength = 3;
    fromOne.doubleColumnCount = fromOne.doubleColumns->AddSpaltenDefekt(1, 1, 1);
    ASSERT_EQ(fromOne.ReadFromBuffer(static_cast<int>(v1.size()), v1.data()), 0);
    EXPECT_EQ(fromOne.correlationLength, 8);
    EXPECT_EQ(fromOne.doubleColumnCount, 0);
    EXPECT_EQ(fromOne.clusterCount, 1);
    EXPECT_EQ(fromOne.pointCount, 1);
    CBlemishPixel1 oneBack;
    ASSERT_EQ(oneBack.ReadFromBuffer(static_cast<int>(v1.size()), v1.data()), 0);
    EXPECT_EQ(oneBack.clusterCount, 1);

    CBlemishPixel zero;
    zero.rows = 7;
    zero.columns = 9;
    zero.rowDefectCount = zero.rowDefects->AddZeilenDefekt(1, 2, 3);
    std::vector<uint16_t> v0 = Write(zero);
    // 16 header words and one row run of 3. Version 0 has fewer counts, so rows and columns move
    // forward to words 7 and 8.
    EXPECT_EQ(v0.size(), 19u);
    EXPECT_EQ(v0[7], 7);
    EXPECT_EQ(v0[8], 9);
    CBlemishPixel2 fromZero;
    // A cluster left from earlier use; a version without clusters has to clear both the count and
    // the list.
    fromZero.clusterCount = fromZero.clusters->AddClusterDefekt(0, 0, 1, 1);
    ASSERT_EQ(fromZero.ReadFromBuffer(static_cast<int>(v0.size()), v0.data()), 0);
    EXPECT_EQ(fromZero.rows, 7);
    EXPECT_EQ(fromZero.clusterCount, 0);
    EXPECT_EQ(fromZero.clusters->count, 0);
    EXPECT_EQ(fromZero.rowDefectCount, 1);
    CBlemishPixel plainBack;
    ASSERT_EQ(plainBack.ReadFromBuffer(static_cast<int>(v0.size()), v0.data()), 0);
    EXPECT_EQ(plainBack.rowDefects->data[0].lastColumn, 3);
}

TEST(BlemishPuffer, ByteSwappedBufferReadsAndComesBackRestored) {
    CBlemishPixel2 source;
    FillEveryKind(source);
    std::vector<uint16_t> b = Write(source);
    Swap(b);
    // The reader is given a writable buffer, so a copy is kept to show that it returns the words
    // in the order they came.
    const std::vector<uint16_t> given = b;
    CBlemishPixel2 back;
    ASSERT_EQ(back.ReadFromBuffer(static_cast<int>(b.size()), b.data()), 0);
    EXPECT_EQ(Flatten(back), Flatten(source));
    EXPECT_EQ(b, given);

    // Refused after the swap, and still handed back as given.
    b[1] = 0x0400;  // version 4 in the other byte order
    const std::vector<uint16_t> refused = b;
    EXPECT_EQ(back.ReadFromBuffer(static_cast<int>(b.size()), b.data()), -1);
    EXPECT_EQ(b, refused);
}

TEST(BlemishPuffer, ReadersRefuseWhatTheyDoNotAccept) {
    CBlemishPixel1 one;
    one.rows = one.columns = 10;
    std::vector<uint16_t> v1 = Write(one);
    CBlemishPixel plain;
    // The base class refuses version 1, and CBlemishPixel1 refuses version 2 below, although the
    // rest of the buffer is well formed.
    EXPECT_EQ(plain.ReadFromBuffer(static_cast<int>(v1.size()), v1.data()), -1);
    v1[1] = 2;
    EXPECT_EQ(one.ReadFromBuffer(static_cast<int>(v1.size()), v1.data()), -1);
}

TEST(BlemishPuffer, BadBuffersLeaveTheMapAsItWas) {
    CBlemishPixel2 source;
    FillEveryKind(source);
    const std::vector<uint16_t> good = Write(source);
    const int n = static_cast<int>(good.size());

    struct Case {
        const char* what;
        std::vector<uint16_t> buffer;
        // Kept apart from the vector so that a case can claim fewer words than the buffer really
        // holds.
        int words;
    };
    std::vector<Case> cases;
    auto with = [&](int word, uint16_t value) {
        std::vector<uint16_t> b = good;
        b[static_cast<size_t>(word)] = value;
        return b;
    };
    cases.push_back({"header word 0 of 0", with(0, 0), n});
    cases.push_back({"header word 0 of 2", with(0, 2), n});
    cases.push_back({"version 4", with(1, 4), n});
    cases.push_back({"shorter than the header", good, 15});
    // Ends right after the two point records, while the header still announces columns, rows and
    // clusters.
    cases.push_back({"cut in the records", good, 16 + 4});
    cases.push_back({"cut in the last mask word", good, n - 1});
    cases.push_back({"huge point count", with(4, 0xFFFF), n});
    cases.push_back({"cluster count beyond the buffer", with(8, 40), n});
    // Skips the header, 4 point words and 3 each for the column, double column and row run, then 2
    // more to reach the first cluster's width: word 31, changed from 5 to 65535.
    cases.push_back({"cluster wider than its mask words", with(16 + 4 + 3 + 3 + 3 + 2, 0xFFFF), n});

    for (Case& c : cases) {
        CBlemishPixel2 target;
        FillEveryKind(target);
        // Sets the target apart from the source, whose rows are 40, since both are otherwise
        // filled alike.
        target.rows = 99;
        const std::vector<int> before = Flatten(target);
        EXPECT_EQ(target.ReadFromBuffer(c.words, c.buffer.data()), -1) << c.what;
        EXPECT_EQ(Flatten(target), before) << c.what;
    }
    CBlemishPixel2 target;
    EXPECT_EQ(target.ReadFromBuffer(16, nullptr), -1);
    EXPECT_EQ(target.ReadFromBuffer(-5, nullptr), -1);
}

TEST(BlemishPuffer, WriterWalksNoFurtherThanTheLists) {
    CBlemishPixel2 m;
    m.rows = m.columns = 10;
    m.points->AddPunktDefekt(1, 2);
    // The writer goes by the list's length: one point gives 16 + 2 = 18 words, and the header says
    // 1, not 50.
    m.pointCount = 50;  // a caller's count beyond its list
    std::vector<uint16_t> b = Write(m);
    EXPECT_EQ(b.size(), 18u);
    EXPECT_EQ(b[4], 1);
}
