// Both storage forms of a defect map pinned word for word and byte for byte,
// for every class: users keep these files and buffers, so a writer and a
// reader that drift together (a round trip still passing) must be caught.
#include "pixcore/BlemishTestKarte.h"

#include "pixcore/BlemishPixel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using blemishtest::FillEveryKind;
using blemishtest::Flatten;

namespace {

const uint16_t kFrei = 0xEEEE;  // words the writer must leave alone

// Writes into a buffer of exactly the needed size, preset; checks the time
// stamp words against the clock and blanks them for comparison.
std::vector<uint16_t> Schreibe(CBlemishPixel& m) {
    const int need = -m.WriteToBuffer(0, nullptr);
    std::vector<uint16_t> b(static_cast<size_t>(need), kFrei);
    const uint32_t before = static_cast<uint32_t>(std::time(nullptr));
    EXPECT_EQ(m.WriteToBuffer(need, b.data()), need);
    const uint32_t after = static_cast<uint32_t>(std::time(nullptr));
    const uint32_t stamp = b[2] | (static_cast<uint32_t>(b[3]) << 16);
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);
    b[2] = b[3] = 0;
    return b;
}

// Cluster records of FillEveryKind: column, row, width, height, mask words.
const std::vector<uint16_t> kCluster{20, 10, 5, 3, 0x7413, 30, 25, 17, 1, 0xFFFF, 0x0001};

std::vector<uint16_t> Folge(std::initializer_list<std::vector<uint16_t>> teile) {
    std::vector<uint16_t> v;
    for (const auto& t : teile) v.insert(v.end(), t.begin(), t.end());
    return v;
}

} // namespace

TEST(BlemishPufferForm, EveryVersionWordForWord) {
    const std::vector<uint16_t> points{4, 3, 1, 30}, column{7, 2, 20}, row{12, 30, 45}, dbl{40, 5, 9};
    const std::vector<uint16_t> rest3(3, kFrei);

    CBlemishPixel2 two;
    FillEveryKind(two);  // also correlation length 6: 0xF906
    const std::vector<uint16_t> v2 = Folge({{1, 2, 0, 0, 2, 1, 1, 1, 2, 3, 40, 50, 0xF906}, rest3, points,
                                            column, dbl, row, kCluster});
    EXPECT_EQ(Schreibe(two), v2);

    CBlemishPixel1 one(two);  // the lists it knows, shared with `two`
    const std::vector<uint16_t> v1 =
        Folge({{1, 1, 0, 0, 2, 1, 1, 2, 3, 40, 50}, std::vector<uint16_t>(5, kFrei), points, column, row, kCluster});
    EXPECT_EQ(Schreibe(one), v1);

    CBlemishPixel zero(two);
    const std::vector<uint16_t> v0 =
        Folge({{1, 0, 0, 0, 2, 1, 1, 40, 50}, std::vector<uint16_t>(7, kFrei), points, column, row});
    EXPECT_EQ(Schreibe(zero), v0);

    // Each reader takes the exact words back, in the other byte order too.
    std::vector<uint16_t> swapped = v2;
    for (uint16_t& w : swapped) w = static_cast<uint16_t>((w >> 8) | (w << 8));
    CBlemishPixel2 back;
    ASSERT_EQ(back.ReadFromBuffer(static_cast<int>(swapped.size()), swapped.data()), 0);
    EXPECT_EQ(Flatten(back), Flatten(two));
    CBlemishPixel1 back1;
    std::vector<uint16_t> w1 = v1;
    ASSERT_EQ(back1.ReadFromBuffer(static_cast<int>(w1.size()), w1.data()), 0);
    EXPECT_EQ(back1.clusterCount, 2);
    EXPECT_EQ(back1.rowDefects->data[0].lastColumn, 45);
    EXPECT_EQ(back1.columns, 50);
}

namespace {
class BlemishTextForm : public blemishtest::DateiOrdner {};
} // namespace

TEST_F(BlemishTextForm, PlainAndClusterFilesByteForByte) {
    // The time stamp line: "Log \t Erzeugungszeit (GM) : " and asctime's 25
    // characters with its own line end, no added space.
    auto withoutStamp = [](std::string text) {
        const std::string head = "Log  \nLog \t Erzeugungszeit (GM) : ";
        EXPECT_EQ(text.compare(0, head.size(), head), 0);
        EXPECT_EQ(text[head.size() + 24], '\n');
        EXPECT_NE(text[head.size() + 23], ' ');
        return text.erase(head.size(), 25);
    };
    const std::string head = "Log  \nLog \t Erzeugungszeit (GM) : Log  \n";

    // The older classes get the lists they know: a copy shares the vectors.
    CBlemishPixel2 full;
    FillEveryKind(full);
    CBlemishPixel zero(full);
    ASSERT_EQ(zero.Save("null.txt", dir), 0);
    EXPECT_EQ(withoutStamp(Bytes("null.txt")),
              head +
                  "Anzahl \t Punktdefekte : 2\t Spaltendefekte : 1\t Zeilendefekte : 1"
                  "\t Zeilenanzahl : 40\t Spaltenanzahl : 50 \n"
                  "Log  \nPD \t 4 \t 3 \nPD \t 1 \t 30 \nLog  \nSD \t 7 \t 2 \t 20  \nLog  \n"
                  "ZD \t 12 \t 30 \t 45  \nLog  \n");

    CBlemishPixel1 one(full);
    ASSERT_EQ(one.Save("eins.txt", dir), 0);
    EXPECT_EQ(withoutStamp(Bytes("eins.txt")),
              head +
                  "Anzahl \t Punktdefekte : 2\t Spaltendefekte : 1\t Zeilendefekte : 1\t Clusterdefekte : 2"
                  "\t Zeilenanzahl : 40\t Spaltenanzahl : 50 \n"
                  "Log  \nPD \t 4 \t 3 \nPD \t 1 \t 30 \nLog  \nSD \t 7 \t 2 \t 20  \nLog  \n"
                  "ZD \t 12 \t 30 \t 45  \nLog  \n"
                  "CDB \t 20 \t 10 \t 5 \t 3  \nCDZ \t 10 \t 20 \t 21   \nCDZ \t 10 \t 24 \t 24   \n"
                  "CDZ \t 12 \t 20 \t 20   \nCDZ \t 12 \t 22 \t 24   \nLog  \n"
                  "CDB \t 30 \t 25 \t 17 \t 1  \nCDZ \t 25 \t 30 \t 46   \nLog  \nLog  \n");

    // Each class reads its own file back, and the count line by position
    // puts the geometry where its own writer put it.
    CBlemishPixel zeroBack;
    ASSERT_EQ(zeroBack.Load("null.txt", dir), 0);
    EXPECT_EQ(zeroBack.rows, 40);
    EXPECT_EQ(zeroBack.columns, 50);
    EXPECT_EQ(zeroBack.pointCount, 2);
    CBlemishPixel1 oneBack;
    ASSERT_EQ(oneBack.Load("eins.txt", dir), 0);
    EXPECT_EQ(oneBack.rows, 40);
    EXPECT_EQ(oneBack.columns, 50);
    ASSERT_EQ(oneBack.clusterCount, 2);
    EXPECT_EQ(std::vector<uint8_t>(oneBack.clusters->data[0].mask, oneBack.clusters->data[0].mask + 15),
              (std::vector<uint8_t>{1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1}));
    EXPECT_EQ(oneBack.clusters->data[1].width, 17);
}
