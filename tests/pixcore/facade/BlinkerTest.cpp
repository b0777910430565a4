// The facade's blinker operations: one run per family through the facade,
// with the block-251 values the facade hands on.
#include "FacadeFixture.h"

#include "pixcore/BlemishTestKarte.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <utility>

namespace {

using pvitest::Ebene;
using pvitest::NeueFacade;

using blemishtest::Punkte;

Punkte Von(const CBlemishPixel2& m) { return blemishtest::PunkteVon(m); }

// A flat 24 x 32 frame with a bright red and a dark green blinker.
Ebene Szene() {
    Ebene b(24, 32, 1000);
    b.At(8, 10) = 4000;
    b.At(15, 20) = 100;
    return b;
}

}  // namespace

TEST(FacadeBlinker, BlockDefaultsComeFromTheSearches) {
    auto f = NeueFacade();
    int ints[21];
    double d[3];
    f->GetParameter(ID_BLEMISH_SUCHE_BLK_PRM, ints, d);
    EXPECT_EQ(std::vector<int>(ints, ints + 18),
              (std::vector<int>{1, 300, -300, 500, -300, 250, 0, 0, 0, 100, 500, 1, 1, 5, 5, 2, 8, 8}));
    EXPECT_EQ(std::vector<double>(d, d + 3), (std::vector<double>{0.5, 0.5, 0.5}));
}

TEST(FacadeBlinker, SearchesByIdAndParameters) {
    auto f = NeueFacade();
    Ebene b = Szene();
    for (int id : {252, 253, 254, 256, 257, 258, 259, 255, 300, -1}) {
        CBlemishPixel2 map;
        EXPECT_EQ(f->BlinkerSuche(id, &b.m, &map), PVI_OK) << id;
        EXPECT_EQ(Von(map), (Punkte{{8, 10}, {15, 20}})) << id;
        EXPECT_EQ(f->schrittTabelle->count, 2);
    }
    EXPECT_NE(f->GetZeitTabelle(257), f->GetZeitTabelle(259));
    EXPECT_EQ(f->GetZeitTabelle(259)->count, 8);
    EXPECT_EQ(f->GetZeitTabelle(252)->count, 6);
    // A threshold above both contrasts reaches every search.
    int ints[21];
    double d[3];
    f->GetParameter(ID_BLEMISH_SUCHE_BLK_PRM, ints, d);
    ints[10] = 60000;
    ints[1] = ints[3] = 20000;
    ints[2] = ints[4] = -20000;
    f->SetParameter(252, ints, d);
    for (int id : {252, 253, 254, 256, 257, 258, 259}) {
        CBlemishPixel2 map;
        f->BlinkerSuche(id, &b.m, &map);
        EXPECT_EQ(map.pointCount, 0) << id;
    }
}

TEST(FacadeBlinker, ScanSearchMarksAndMapComesFromTheMarks) {
    auto f = NeueFacade();
    Ebene b = Szene();
    Ebene marks(24, 32, 0);
    EXPECT_EQ(f->ScanBlinkerSuche(-1, &b.m, &marks.m), PVI_OK);
    EXPECT_EQ(f->ScanBlinkerSuche(252, &b.m, &marks.m), PVI_OK);
    EXPECT_EQ(marks.At(8, 10), 2);
    EXPECT_EQ(marks.At(15, 20), 2);
    CBlemishPixel2 map;
    EXPECT_EQ(f->ExtractBlinkerPixel(1, &marks.m, &map, 100, 200), PVI_OK);
    EXPECT_EQ(Von(map), (Punkte{{208, 110}, {215, 120}}));
    // A region marks into a mark image of its own size, at region
    // positions: rows 2 to 21 and columns 2 to 29 put the blinkers at
    // (6, 8) and (13, 18).
    CBereich teil;
    teil.Init(2, 2, 29, 21);
    Ebene teilMarken(20, 28, 0);
    EXPECT_EQ(f->ScanBlinkerSuche(259, &teil, &b.m, &teilMarken.m), PVI_OK);
    Ebene erwartet(20, 28, 0);
    erwartet.At(6, 8) = 1;
    erwartet.At(13, 18) = 1;
    EXPECT_EQ(teilMarken.px, erwartet.px);
    // A mark image of another size than the region's is refused untouched.
    Ebene schmal(20, 27, 0);
    for (Ebene* falsch : {&marks, &schmal}) {
        Ebene vorher(*falsch);
        EXPECT_EQ(f->ScanBlinkerSuche(259, &teil, &b.m, &falsch->m), PVI_FEHLER_GROESSE);
        EXPECT_EQ(falsch->px, vorher.px);
    }
}

TEST(FacadeBlinker, SearchAndReplaceUsesTheBlockValues) {
    auto f = NeueFacade();
    Ebene b(16, 16, 500);
    b.At(6, 6) = 3000;
    b.At(9, 9) = 100;
    // In place with the default pattern mode 2: both repaired.
    Ebene anOrt(b);
    EXPECT_EQ(f->BlinkerSucheUndKorrektur(261, &anOrt.m), PVI_OK);
    EXPECT_EQ(anOrt.At(6, 6), 500);
    EXPECT_EQ(anOrt.At(9, 9), 500);
    int ints[21];
    double d[3];
    f->GetParameter(251, ints, d);
    ints[15] = 1;  // dark pass only
    f->SetParameter(251, ints, d);
    Ebene dunkel(b);
    f->BlinkerSucheUndKorrektur(261, &dunkel.m);
    EXPECT_EQ(dunkel.At(6, 6), 3000);
    EXPECT_EQ(dunkel.At(9, 9), 500);
    // Separate output: f1 (double 2) = 2 and counts 8 replace only the
    // pixel more than twice as bright as all its neighbours.
    d[2] = 2.0;
    f->SetParameter(251, ints, d);
    Ebene out(16, 16, 7);
    EXPECT_EQ(f->BlinkerSucheUndKorrektur(261, &b.m, &out.m), PVI_OK);
    Ebene erwartet(b);
    erwartet.At(6, 6) = 500;
    EXPECT_EQ(out.px, erwartet.px);
}

TEST(FacadeBlinker, HotPixelMaskMarksAndCorrects) {
    auto f = NeueFacade();
    Ebene b(8, 40, 1000), ref(8, 40, 1000);
    b.At(3, 5) = 16383;
    b.At(4, 33) = 16383;
    ref.At(6, 20) = 1051;   // 1000 + 50 < 1051
    CI4Matrix mask;
    mask.Create(8, 2);
    EXPECT_EQ(f->RauschBlinkerMarkieren(282, &b.m, &ref.m, &mask), PVI_OK);
    EXPECT_EQ(mask.data[3 * 2], 1 << 5);
    EXPECT_EQ(mask.data[4 * 2 + 1], 1 << 1);
    EXPECT_EQ(mask.data[6 * 2], 1 << 20);
    // 283 does not test the image itself.
    EXPECT_EQ(f->RauschBlinkerMarkieren(283, &b.m, &ref.m, &mask), PVI_OK);
    EXPECT_EQ(mask.data[3 * 2], 0);
    EXPECT_EQ(mask.data[6 * 2], 1 << 20);
    EXPECT_EQ(f->RauschBlinkerMarkieren(282, &b.m, &mask), PVI_OK);
    EXPECT_EQ(mask.data[6 * 2], 0);
    EXPECT_EQ(f->RauschBlinkerKorrigieren(282, &b.m, &mask), PVI_OK);
    for (uint16_t v : b.px) ASSERT_EQ(v, 1000);
    // A new maximum grey value is the threshold.
    int neu[2] = {2000, 0};
    f->SetParameter(ID_PVI_ALLGEMEIN_PRM, neu, nullptr);
    b.At(1, 1) = 2000;
    f->RauschBlinkerMarkieren(282, &b.m, &mask);
    EXPECT_EQ(mask.data[1 * 2], 1 << 1);
    CI4Matrix falsch;
    falsch.Create(8, 1);
    EXPECT_EQ(f->RauschBlinkerMarkieren(282, &b.m, &falsch), PVI_FEHLER_GROESSE);
}
