/*
 * Tests the growable lists of point, column-run and cluster defects and the packing of mask bytes
 * into a 16-bit word. The set tests fill plain vectors, load them into the keyed variants with
 * Create, run the operation in place on the left operand and Copy the result out, where it is
 * compared as a whole, order included. The cluster tests also follow what happens to a mask when
 * its record is copied, moved or deleted.
 */
#include "pixcore/BlemishDefekte.h"

#include "pixcore/Matrizen.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace {

using Lauf = std::tuple<int, int, int>;

std::vector<Lauf> Runs(const SpaltenDefektVektor& v) {
    std::vector<Lauf> out;
    for (int i = 0; i < v.count; ++i) out.emplace_back(v.data[i].column, v.data[i].firstRow, v.data[i].lastRow);
    return out;
}

std::vector<std::pair<int, int>> Points(const PunktDefektVektor& v) {
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < v.count; ++i) out.emplace_back(v.data[i].row, v.data[i].column);
    return out;
}

std::vector<uint8_t> Mask(const ClusterDefekt& c) { return std::vector<uint8_t>(c.mask, c.mask + c.Area()); }

} // namespace

TEST(DefektVektor, IndexOutsideGivesSlotZeroOrADefaultRecord) {
    PunktDefektVektor v(1);
    // Empty: a default record, never storage that holds nothing.
    EXPECT_EQ(v[-1].row, 0);
    EXPECT_EQ(v[0].column, 0);
    ClusterDefektVektor k(0);
    EXPECT_EQ(k[0].row, -1);
    EXPECT_EQ(k[5].mask, nullptr);

    v.AddPunktDefekt(4, 5);
    v.AddPunktDefekt(6, 7);
    EXPECT_EQ(v[-1].row, 4);
    EXPECT_EQ(v[2].row, 4);
    EXPECT_EQ(v[1].column, 7);
}

TEST(DefektVektor, DeleteMovesTheLastRecordIntoTheGap) {
    PunktDefektVektor v(1);
    v.AddPunktDefekt(0, 0);
    v.AddPunktDefekt(1, 1);
    v.AddPunktDefekt(2, 2);
    // A bad index removes nothing and returns the unchanged count; 3 is one past the last record.
    EXPECT_EQ(v.DelPunktDefekt(3), 3);
    EXPECT_EQ(v.DelPunktDefekt(-1), 3);
    EXPECT_EQ(v.DelPunktDefekt(0), 2);
    // Order is not kept: deleting slot 0 of 0, 1, 2 leaves 2, 1, so a loop that deletes must look
    // at the same index again.
    EXPECT_EQ(v[0].row, 2);
    EXPECT_EQ(v[1].row, 1);
}

TEST(DefektVektor, FullVectorGrowsBy500) {
    PunktDefektVektor v(1000);
    for (int i = 0; i < 1000; ++i) v.AddPunktDefekt(i, i);
    EXPECT_EQ(v.capacity, 1000);
    // The 1001st record finds the storage full, and 1000 + 500 = 1500.
    EXPECT_EQ(v.AddPunktDefekt(1, 2), 1001);
    EXPECT_EQ(v.capacity, 1500);
    PunktDefektVektor none(-3);
    EXPECT_EQ(none.capacity, 0);
    EXPECT_EQ(none.AddPunktDefekt(1, 1), 1);
    EXPECT_EQ(none.capacity, 500);
}

TEST(DefektVektor, CreateBelowTheCountKeepsTheContentInsideTheStorage) {
    SpaltenDefektVektor v(10);
    for (int i = 0; i < 5; ++i) v.AddSpaltenDefekt(i, 0, 1);
    // A negative size returns 0 but drops none of the five runs, whereas Create(3) below cuts 25
    // runs to three.
    EXPECT_EQ(v.Create(-1), 0);
    EXPECT_EQ(v.count, 5);
    // Appending after a negative Create must not write past the storage.
    for (int i = 0; i < 20; ++i) v.AddSpaltenDefekt(i, 0, 1);
    EXPECT_EQ(v.count, 25);
    EXPECT_GE(static_cast<int>(v.data.size()), v.count);
    EXPECT_EQ(v.Create(3), 3);
    EXPECT_EQ(v.count, 3);
}

// Dif keeps what exactly one operand holds: (1, 0) is missing from a, yet it stays because b has
// it. The result replaces the receiver's old content, and the return value is its new count.
TEST(DefektVektor, PointSetOperations) {
    struct Case {
        int (PunktDefektVektormS::*op)(PunktDefektVektormS*);
        std::vector<std::pair<int, int>> expected;
    } cases[] = {{&PunktDefektVektormS::Sum, {{0, 5}, {1, 0}}},
                 {&PunktDefektVektormS::Dif, {{1, 0}}},
                 {&PunktDefektVektormS::Cut, {{0, 5}}}};
    for (const Case& c : cases) {
        PunktDefektVektor a(1), b(1), out(1);
        a.AddPunktDefekt(0, 5);
        b.AddPunktDefekt(1, 0);
        b.AddPunktDefekt(0, 5);
        PunktDefektVektormS ka(1), kb(1);
        ka.Create(&a, 10);
        kb.Create(&b, 10);
        int n = (ka.*c.op)(&kb);
        ka.Copy(&out);
        EXPECT_EQ(n, static_cast<int>(c.expected.size()));
        EXPECT_EQ(Points(out), c.expected);
    }
}

// Sum joins runs of a column only when they share a row. Dif again keeps the rows covered by
// exactly one operand: 0-9 against 0-20 leaves 10-20 either way round. Cut compares whole runs,
// not rows, so 0-9 and 0-8 have nothing in common.
TEST(DefektVektor, RunSetOperations) {
    enum Op { kSum, kDif, kCut };
    struct Case {
        Op op;
        std::vector<Lauf> a, b, expected;
    } cases[] = {
        {kSum, {{3, 0, 9}}, {{3, 10, 20}}, {{3, 0, 9}, {3, 10, 20}}},  // touching runs stay two
        {kSum, {{3, 0, 9}}, {{3, 5, 20}}, {{3, 0, 20}}},
        {kSum, {{3, 0, 20}}, {{3, 5, 9}}, {{3, 0, 20}}},
        {kSum, {{3, 0, 9}, {4, 0, 9}}, {{3, 0, 9}}, {{3, 0, 9}, {4, 0, 9}}},
        {kDif, {{3, 0, 20}}, {{3, 5, 9}}, {{3, 0, 4}, {3, 10, 20}}},
        {kDif, {{3, 0, 9}}, {{3, 0, 20}}, {{3, 10, 20}}},
        {kDif, {{3, 0, 20}}, {{3, 0, 9}}, {{3, 10, 20}}},
        {kDif, {{3, 0, 9}}, {{3, 0, 9}}, {}},
        {kCut, {{3, 0, 9}, {5, 1, 2}}, {{3, 0, 9}, {6, 1, 2}}, {{3, 0, 9}}},
        {kCut, {{3, 0, 9}}, {{3, 0, 8}}, {}},
    };
    const int R = 100;
    for (const Case& c : cases) {
        SpaltenDefektVektor a(1), b(1), out(1);
        for (const Lauf& r : c.a) a.AddSpaltenDefekt(std::get<0>(r), std::get<1>(r), std::get<2>(r));
        for (const Lauf& r : c.b) b.AddSpaltenDefekt(std::get<0>(r), std::get<1>(r), std::get<2>(r));
        SpaltenDefektVektormS ka(1), kb(1);
        ka.Create(&a, R);
        kb.Create(&b, R);
        if (c.op == kSum) ka.Sum(&kb, R);
        else if (c.op == kDif) ka.Dif(&kb, R);
        else ka.Cut(&kb, R);
        ka.Copy(&out);
        EXPECT_EQ(Runs(out), c.expected) << "case " << (&c - cases);
    }
}

TEST(DefektVektor, SortPutsPositionsInAscendingOrder) {
    PunktDefektVektor v(1);
    v.AddPunktDefekt(2, 1);
    v.AddPunktDefekt(0, 7);
    v.AddPunktDefekt(1, 0);
    PunktDefektVektormS k(1);
    k.Create(&v, 10);
    k.Sort();
    k.Copy(&v);
    EXPECT_EQ(Points(v), (std::vector<std::pair<int, int>>{{0, 7}, {1, 0}, {2, 1}}));
}

TEST(ClusterDefekt, MasksFollowTheSourceBytes) {
    const uint8_t src[] = {1, 0, 5, 0, 0, 0, 9, 0, 1};
    ClusterDefektVektor v(1);
    // Any nonzero source byte becomes 1, as 5 and 9 do here; without a source every mask byte is
    // 1.
    v.AddClusterDefekt(10, 20, 3, 3, src, 3);
    EXPECT_EQ(Mask(v[0]), (std::vector<uint8_t>{1, 0, 1, 0, 0, 0, 1, 0, 1}));
    v.AddClusterDefekt(1, 2, 2, 3);
    EXPECT_EQ(Mask(v[1]), std::vector<uint8_t>(6, 1));

    // Region form reads the image at the region's place, stores row and
    // column less the offsets.
    std::vector<uint8_t> image(8 * 8, 0);
    image[3 * 8 + 4] = 1;
    CBereich region;
    region.Init(4, 3, 5, 4);  // columns 4-5, rows 3-4
    v.AddClusterDefekt(&region, image.data(), 8, 2, 1);
    EXPECT_EQ(v[2].row, 1);
    EXPECT_EQ(v[2].column, 3);
    EXPECT_EQ(Mask(v[2]), (std::vector<uint8_t>{1, 0, 0, 0}));

    EXPECT_EQ(v.DelClusterDefekt(0), 2);
    EXPECT_EQ(v[0].row, 1);
    EXPECT_EQ(v.data[2].mask, nullptr);  // vacated slot holds no mask
}

TEST(ClusterDefekt, CopiedVectorsShareMasksWithoutFreeingThemTwice) {
    auto* source = new ClusterDefektVektor(1);
    source->AddClusterDefekt(0, 0, 2, 2);
    ClusterDefektVektor copy(*source);
    EXPECT_EQ(copy[0].mask, (*source)[0].mask);
    // Copying is shallow: a write through one vector shows in the other.
    copy[0].mask[1] = 0;
    EXPECT_EQ((*source)[0].mask[1], 0);
    delete source;  // the copy still reads its mask
    EXPECT_EQ(Mask(copy[0]), (std::vector<uint8_t>{1, 0, 1, 1}));
    copy.Reset();
    EXPECT_EQ(copy.count, 0);
}

TEST(ClusterDefekt, MergingAppendJoinsOverlapsOnly) {
    const uint8_t ones[] = {1, 1, 1, 1};
    ClusterDefektVektormS v(1);
    v.AddClusterDefekt(0, 0, 2, 2, ones, 2);
    // Shares the corner pixel (1, 1): one cluster covering both.
    ClusterDefektmS corner;
    corner.Init(1, 1, 2, 2);
    // The key is set by hand to 2 x 2 = 4; after the merge it must be the new box's 3 x 3 = 9.
    corner.key = 4;
    EXPECT_EQ(v.AddClusterDefekt(&corner), 1);
    EXPECT_EQ(v[0].row, 0);
    EXPECT_EQ(v[0].height, 3);
    EXPECT_EQ(v[0].width, 3);
    EXPECT_EQ(v[0].key, 9);
    // The box grows to rows and columns 0-2. Its corners (0, 2) and (2, 0) belong to neither
    // cluster and stay 0.
    EXPECT_EQ(Mask(v[0]), (std::vector<uint8_t>{1, 1, 0, 1, 1, 1, 0, 1, 1}));
    // Side by side without a shared pixel: separate.
    ClusterDefektmS beside;
    beside.Init(0, 3, 1, 1);
    EXPECT_EQ(v.AddClusterDefekt(&beside), 2);

    EXPECT_EQ(v.Delete(5), -1);
    EXPECT_EQ(v.Delete(0), 1);
    EXPECT_EQ(v[0].column, 3);
}

TEST(ClusterDefekt, KeyedCopyRoundTripKeepsMasksApart) {
    ClusterDefektVektor plain(1);
    plain.AddClusterDefekt(0, 0, 1, 2);
    plain.AddClusterDefekt(5, 5, 3, 3);
    ClusterDefektVektormS keyed(1);
    keyed.Create(&plain);
    keyed.Sort();
    // Cluster keys sort downwards: 3 x 3 = 9 comes ahead of 1 x 2 = 2, although it was added
    // second.
    EXPECT_EQ(keyed[0].key, 9);
    ClusterDefektVektor back(1);
    keyed.Copy(&back);
    EXPECT_EQ(back.count, 2);
    EXPECT_EQ(back[0].height, 3);
    // Copy gives the target its own mask, where the copy constructor of ClusterDefektVektor shares
    // it.
    EXPECT_NE(back[0].mask, keyed[0].mask);
}

TEST(MaskWords, ConvertBothWays) {
    const uint8_t bytes[] = {1, 0, 0, 7};
    uint16_t w = 0xABCD;
    EXPECT_EQ(ConvertNcharTo1short(w, bytes, 4), 4);
    // Byte i sets bit i when nonzero: bytes 0 and 3 give 1 + 8 = 9, and nothing of the old 0xABCD
    // remains.
    EXPECT_EQ(w, 9);
    // A count of 0, or of 17, which is more bits than the word has, is refused, and the word keeps
    // its 9.
    EXPECT_EQ(ConvertNcharTo1short(w, bytes, 0), -1);
    EXPECT_EQ(ConvertNcharTo1short(w, bytes, 17), -1);
    EXPECT_EQ(w, 9);
    uint8_t out[16] = {};
    EXPECT_EQ(Convert1shortToNchar(0x8001, out, 16), 16);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[15], 1);
    EXPECT_EQ(Convert1shortToNchar(1, out, 0), -1);
}
