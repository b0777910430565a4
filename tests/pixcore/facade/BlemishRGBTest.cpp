// The colour-plane and four-shot defect operations through the facade: the
// three-plane corrections by id with block 501's offsets, the four-shot
// correction with the caller's phase and its cluster step for 805, and the
// four-shot blinker search with block 251's values.
#include "FacadeFixture.h"

#include "base/Alloc.h"
#include "defects/Blemish4ShotBlinkerSuche000.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using pvitest::AendereBlock;
using pvitest::Ebene;
using pvitest::NeueFacade;

// The four values are distinct, so a pixel filled from the wrong plane, or left defective, cannot
// pass for a corrected one.
constexpr uint16_t kErste = 1000, kGruen = 2000, kDritte = 500, kDefekt = 9000;

// Three equally sized planes, each flat at its own grey level. A test plants kDefekt where the
// map's defects fall in image coordinates and asks Flach whether the correction has rebuilt the
// planes.
struct Ebenen {
    Ebenen(int rows, int columns) : f(rows, columns, kErste), g(rows, columns, kGruen), t(rows, columns, kDritte) {}
    Ebene& Von(int p) { return p == 0 ? f : (p == 1 ? g : t); }
    // Plants one sensor defect as the three-plane ids see it, at the same place in every plane.
    void Alle(int r, int c, uint16_t v = kDefekt) { f.At(r, c) = g.At(r, c) = t.At(r, c) = v; }
    // Plants one sensor defect as the four-shot correction sees it: a 2 x 2 block in a single
    // plane with (r, c) as its top left pixel. Row r + 1 and column c + 1 must still lie inside
    // the plane.
    void Block(int p, int r, int c) {
        Ebene& e = Von(p);
        e.At(r, c) = e.At(r, c + 1) = e.At(r + 1, c) = e.At(r + 1, c + 1) = kDefekt;
    }
    // Compares exactly, without tolerance, and walks the three planes with the first one's pixel
    // count, which relies on the constructor giving them the same size.
    bool Flach() const {
        for (size_t i = 0; i < f.px.size(); ++i)
            if (f.px[i] != kErste || g.px[i] != kGruen || t.px[i] != kDritte) return false;
        return true;
    }
    Ebene f, g, t;
};

// Sets the read-out offset that is subtracted from map coordinates: with 100 and 200, the map's
// point (110, 210) is the image pixel (10, 10).
void Versatz(PavetInterpolationsInterface1* f, int zeilen, int spalten) {
    AendereBlock(f, 501, [&](int* ints, double*) {
        ints[0] = zeilen;
        ints[1] = spalten;
    });
}

}  // namespace

TEST(BlemishRGB, TheThreePlaneIdsCorrectPointsLinesAndDoubleColumnsAtTheOffsetsOfBlock501) {
    // 42 stands for an id without a meaning of its own; it has to correct the same defects as 802
    // to 804.
    for (int id : {802, 803, 804, 805, 42}) {
        SCOPED_TRACE(id);
        auto f = NeueFacade();
        Versatz(f.get(), 100, 200);
        CBlemishPixel2 m;
        m.pointCount = m.points->AddPunktDefekt(110, 210);
        // In the image this is column 225 - 200 = 25, rows 105 - 100 = 5 to 125 - 100 = 25, both
        // ends included.
        m.columnDefectCount = m.columnDefects->AddSpaltenDefekt(225, 105, 125);
        m.doubleColumnCount = m.doubleColumns->AddSpaltenDefekt(212, 112, 128);
        Ebenen e(40, 40);
        Ebenen vierfach(40, 40);
        e.Alle(10, 10);
        for (int r = 5; r <= 25; ++r) e.Alle(r, 25);
        // A double column is entered by its left column: 212 - 200 = 12 covers columns 12 and 13.
        for (int r = 12; r <= 28; ++r) {
            e.Alle(r, 12);
            e.Alle(r, 13);
        }
        if (id == 805) {
            // The four-shot correction (phase 0): the point's block in the
            // first plane, the column's blocks in the third and green planes;
            // no double columns.
            vierfach.Block(0, 10, 10);
            // Column 25 is odd, so at phase 0 its even rows fall in the green plane and its odd
            // rows in the third. Row 5 gives a block in the third plane over rows 5 and 6, row 6
            // one in green over rows 6 and 7.
            for (int r = 5; r <= 25; ++r) vierfach.Block(r % 2 ? 2 : 1, r, 25);
            EXPECT_EQ(f->BlemishKorrekturRGB(id, &vierfach.f.m, &vierfach.g.m, &vierfach.t.m, &m), PVI_OK);
            EXPECT_TRUE(vierfach.Flach());
            continue;
        }
        EXPECT_EQ(f->BlemishKorrekturRGB(id, &e.f.m, &e.g.m, &e.t.m, &m), PVI_OK);
        EXPECT_TRUE(e.Flach());
    }
}

TEST(BlemishRGB, TheMaximumGreyValueAndBlock501ReachTheColourPlaneCorrections) {
    auto f = NeueFacade(4095);
    EXPECT_EQ(f->rgbKorrektur000.maximum, 4095);
    EXPECT_EQ(f->rgbKorrektur001.maximum, 4095);
    EXPECT_EQ(f->rgbDSKorrektur000.maximum, 4095);
    EXPECT_EQ(f->rgbDSKorrektur003.maximum, 4095);
    // The ints start at 1, so the zeros expected below can only come from GetParameter: a new
    // facade has no offset.
    int ints[4] = {1, 1, 1, 1};
    double d[1] = {0};
    f->GetParameter(501, ints, d);
    EXPECT_EQ(ints[0], 0);
    EXPECT_EQ(ints[1], 0);
    Versatz(f.get(), 7, 9);
    for (BlemishBildFelder* k : std::vector<BlemishBildFelder*>{&f->rgbKorrektur000, &f->rgbKorrektur001,
                                                                &f->rgbDSKorrektur000, &f->rgbDSKorrektur003}) {
        EXPECT_EQ(k->rowOffset, 7);
        EXPECT_EQ(k->columnOffset, 9);
    }
    // A dead pixel between bright neighbours is clamped to the maximum.
    Ebenen e(30, 30);
    // 8000 lies above this facade's maximum of 4095, so a value interpolated from the neighbours
    // has to be cut.
    for (Ebene* p : {&e.f, &e.g, &e.t}) p->px.assign(p->px.size(), 8000);
    e.Alle(10, 10, 0);
    CBlemishPixel2 m;
    // With the offsets 7 and 9 set above, the map's point is the image pixel 17 - 7 = 10, 19 - 9 =
    // 10.
    m.pointCount = m.points->AddPunktDefekt(17, 19);
    EXPECT_EQ(f->BlemishKorrekturRGB(804, &e.f.m, &e.g.m, &e.t.m, &m), PVI_OK);
    EXPECT_EQ(e.g.At(10, 10), 4095);
    EXPECT_EQ(e.f.At(10, 10), 4095);
}

// A factory maximum of 0 or below is no grey range: the facade works up to
// the library's 16383, and a dead pixel between bright neighbours takes
// their value, not 0.
TEST(BlemishRGB, AFactoryMaximumOfZeroOrBelowGivesTheLibrarysRange) {
    for (int maxGrey : {0, -1, -16383, INT32_MIN}) {
        SCOPED_TRACE(maxGrey);
        auto f = NeueFacade(maxGrey);
        ASSERT_TRUE(f);
        int ints[40] = {};
        double d[20] = {};
        f->GetParameter(1999, ints, d);
        EXPECT_EQ(ints[0], 16383);
        for (int id : {803, 804}) {
            Ebenen e(30, 30);
            for (Ebene* p : {&e.f, &e.g, &e.t}) p->px.assign(p->px.size(), 8000);
            e.Alle(10, 10, 0);
            CBlemishPixel2 m;
            m.pointCount = m.points->AddPunktDefekt(10, 10);
            EXPECT_EQ(f->BlemishKorrekturRGB(id, &e.f.m, &e.g.m, &e.t.m, &m), PVI_OK);
            EXPECT_EQ(e.g.At(10, 10), 8000) << id;
            EXPECT_EQ(e.f.At(10, 10), 8000) << id;
        }
    }
}

TEST(BlemishRGB, TheFourShotCorrectionUsesTheCallersPhaseAndCorrectsClustersFor805Only) {
    // Two rows of three: the cluster's defective pixels are (0, 0), (0, 1), (1, 1) and (1, 2).
    const uint8_t maske[] = {1, 1, 0, /**/ 0, 1, 1};
    for (int id : {805, 806}) {
        for (int phase = 0; phase < 4; ++phase) {
            SCOPED_TRACE(testing::Message() << "id " << id << " phase " << phase);
            auto f = NeueFacade();
            Versatz(f.get(), 4, 6);
            CBlemishPixel2 m;
            // Less the offsets 4 and 6 the point is at (10, 10) and the cluster starts at (20,
            // 20). Both offsets are even, so a pixel has the same row and column parity in the
            // sensor and in the image.
            m.pointCount = m.points->AddPunktDefekt(14, 16);
            m.clusterCount = m.clusters->AddClusterDefekt(24, 26, 2, 3, maske, 3);
            Ebenen e(34, 34);
            // The plane a sensor pixel falls in. Its parities number it 0 to 3; the number equal
            // to the phase goes to the first plane, the diagonally opposite one (phase ^ 3) to the
            // third, the other two to green. At phase 1, pixel (10, 10) has number 0, which is
            // neither 1 nor 2, so it is green.
            auto ebene = [phase](int r, int c) {
                const int p = (c & 1) + 2 * (r & 1);
                return p == phase ? 0 : (p == (phase ^ 3) ? 2 : 1);
            };
            e.Block(ebene(10, 10), 10, 10);
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 3; ++x)
                    if (maske[y * 3 + x]) e.Block(ebene(20 + y, 20 + x), 20 + y, 20 + x);
            EXPECT_EQ(f->BlemishKorrektur4Shot(id, phase, &e.f.m, &e.g.m, &e.t.m, &m), PVI_OK);
            if (id == 805) {
                EXPECT_TRUE(e.Flach());
            } else {
                EXPECT_FALSE(e.Flach());
                // Pixel (10, 10) has number 0, so the expected level follows the phase: 1000 at
                // phase 0, 2000 at 1 and 2, 500 at 3.
                EXPECT_EQ(e.Von(ebene(10, 10)).At(10, 10), ebene(10, 10) == 0 ? kErste : (ebene(10, 10) == 1 ? kGruen : kDritte));
                EXPECT_EQ(e.Von(ebene(20, 20)).At(20, 20), kDefekt);
            }
        }
    }
}

TEST(BlemishRGB, AClusterWithoutMarkImagesAnswersTheMemoryCode) {
    auto f = NeueFacade();
    CBlemishPixel2 m;
    m.clusterCount = m.clusters->AddClusterDefekt(10, 10, 2, 2);
    Ebenen e(30, 30);
    // At phase 0 the four pixels of the cluster spread over the planes: (10, 10) to the first,
    // (10, 11) and (11, 10) to green, (11, 11) to the third.
    e.Block(0, 10, 10);
    e.Block(1, 10, 11);
    e.Block(1, 11, 10);
    e.Block(2, 11, 11);
    int result = 0;
    {
        // The failure holds for this block alone; the second call below runs after the scope has
        // ended and gets its memory.
        pfbase::AllocationFailureScope scheitern(1);
        result = f->BlemishKorrektur4Shot(805, 0, &e.f.m, &e.g.m, &e.t.m, &m);
    }
    EXPECT_EQ(result, PVI_FEHLER_SPEICHER);
    EXPECT_EQ(e.f.At(10, 10), kDefekt);
    // The facade goes on serving.
    EXPECT_EQ(f->BlemishKorrektur4Shot(805, 0, &e.f.m, &e.g.m, &e.t.m, &m), PVI_OK);
    EXPECT_TRUE(e.Flach());
}

TEST(BlemishRGB, TheFourShotBlinkerSearchTakesBlock251AndFindsABlock) {
    auto f = NeueFacade();
    Ebenen e(24, 28);
    for (Ebene* p : {&e.f, &e.g, &e.t}) p->px.assign(p->px.size(), 1000);
    // The block is raised by 400 in the green plane alone, and the search has to report it once,
    // by its top left pixel.
    for (int y : {9, 10})
        for (int x : {13, 14}) e.g.At(y, x) = 1400;
    CBlemishPixel2 m;
    EXPECT_EQ(f->BlinkerSuche4Shot(252, &e.f.m, &e.g.m, &e.t.m, &m), PVI_OK);
    ASSERT_EQ(m.pointCount, 1);
    EXPECT_EQ(m.points->data[0].row, 9);
    EXPECT_EQ(m.points->data[0].column, 13);
    EXPECT_STREQ(f->schrittTabelle->texts[0], "Start : 24 28 0 0");
    EXPECT_STREQ(f->schrittTabelle->texts[1], "BlinkerSuche : 24 28 0 0");

    // A region: region coordinates and a region-sized mark image with the
    // increment of int 20.
    AendereBlock(f.get(), 251, [](int* ints, double*) { ints[20] = 5; });
    CBereich teil;
    // The corners are given column first and are inclusive: columns 4 to 27 and rows 2 to 21 make
    // the 20 x 24 mark image. The block at (9, 13) becomes (9 - 2, 13 - 4) = (7, 9).
    teil.Init(4, 2, 27, 21);
    Ebene marken(20, 24, 1);
    EXPECT_EQ(f->BlinkerSuche4Shot(252, &teil, &e.f.m, &e.g.m, &e.t.m, &marken.m), PVI_OK);
    EXPECT_EQ(marken.At(7, 9), 6);
    int summe = 0;
    for (uint16_t v : marken.px) summe += v;
    // The marks started at 1, so the sum shows that a single pixel received the increment of 5.
    EXPECT_EQ(summe, 20 * 24 + 5);

    // A factor from int 18 that puts the block under the threshold.
    AendereBlock(f.get(), 251, [](int* ints, double*) { ints[18] = 1000; });
    // The map still holds the point of the first search, so the count of 0 also shows that a
    // search replaces the old points.
    EXPECT_EQ(f->BlinkerSuche4Shot(252, &e.f.m, &e.g.m, &e.t.m, &m), PVI_OK);
    EXPECT_EQ(m.pointCount, 0);
}

TEST(BlemishRGB, Block251KeepsTheFourShotDefaults) {
    auto f = NeueFacade();
    int ints[40] = {};
    double d[20] = {};
    f->GetParameter(251, ints, d);
    // The four-shot search is made per call: its defaults are what the
    // block must hand it unless a caller changes them.
    Blemish4ShotBlinkerSuche000 suche;
    // Ints 18 to 20 are compared, so the array has to reach index 20.
    int eigene[21] = {};
    suche.GetParameter(eigene, nullptr);
    EXPECT_EQ(std::vector<int>(ints + 18, ints + 21), std::vector<int>(eigene + 18, eigene + 21));
}
