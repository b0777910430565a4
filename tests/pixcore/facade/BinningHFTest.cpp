// The binned read-out and the high-frame row interpolations through the
// facade.
#include "FacadeFixture.h"

#include "demosaic/BMBinning.h"

#include <gtest/gtest.h>

using namespace pvitest;

namespace {

// n = 3 mixtures of (R, G, B) = (1200, 300, 600) at phase 0.
void Kachel(Ebene& e) {
    // Three rows are averaged into one binned row. Column 0 reads R G R, (1200 + 300 + 1200) / 3 =
    // 900, then G R G = 600 in the next row; column 1 reads G B G = 400, then B G B = 500.
    for (int y = 0; y < e.m.rows; ++y)
        for (int x = 0; x < e.m.columns; ++x) {
            static const uint16_t kZelle[2][2] = {{900, 400}, {600, 500}};
            e.At(y, x) = kZelle[y & 1][x & 1];
        }
}

bool Alle(const Ebene& e, int v) {
    // A plane without pixels would pass, so callers need planes with a real size.
    for (uint16_t x : e.px)
        if (x != v) return false;
    return true;
}

}  // namespace

TEST(FacadeBinning, ReconstructionsFollowTheIdAndTheDefectSwitch) {
    auto f = NeueFacade();
    // The tile values hold for factor 3 alone, so the factor of a new facade is checked before
    // they are used.
    EXPECT_EQ(f->binning.GetFactor(), 3);
    Ebene raw(4, 24, 0);
    Kachel(raw);
    // The planes come in the order red, green, blue and reach the object
    // as blue, green, red.
    for (int id : {5003, 5004}) {
        // New planes in each pass, so the result of one id cannot satisfy the check of the next.
        Ebene r(4, 6), g(4, 6), b(4, 6);
        ASSERT_EQ(f->BinningInterpolation(id, 0, &raw.m, &r.m, &g.m, &b.m), PVI_OK);
        EXPECT_TRUE(Alle(r, 1200) && Alle(g, 300) && Alle(b, 600)) << id;
    }
    Ebene r(4, 6), g(4, 6), b(4, 6);
    ASSERT_EQ(f->BinningInterpolationOhneUnterabtastung(0, 0, &raw.m, &r.m, &g.m, &b.m), PVI_OK);
    EXPECT_TRUE(Alle(r, 1200) && Alle(g, 300) && Alle(b, 600));

    // A defect map switches to the table variants (mode 3 for 5003).
    CBlemishPixel2 karte;
    // A single defect column is enough to switch over; the constant result expected below must
    // still come out.
    karte.columnDefects->AddSpaltenDefekt(6, 0, 3);
    ASSERT_EQ(f->SetBinningBlemishPixel(&karte), PVI_OK);
    Ebene r3(4, 6), g3(4, 6), b3(4, 6);
    ASSERT_EQ(f->BinningInterpolation(5003, 0, &raw.m, &r3.m, &g3.m, &b3.m), PVI_OK);
    EXPECT_EQ(f->binning.GetMode(), 3);
    EXPECT_EQ(f->binning.Inkremente()[1], 8);
    EXPECT_TRUE(Alle(r3, 1200));
    // Taken off again, so that the calls below run without the defect map.
    ASSERT_EQ(f->SetBinningBlemishPixel(nullptr), PVI_OK);

    Ebene bayer(4, 6);
    ASSERT_EQ(f->BinningRekonstruktion(0, 0, &raw.m, &bayer.m), PVI_OK);
    // One plane in Bayer layout: at phase 0 red lies at (0, 0), green at (0, 1) and blue at (1,
    // 1).
    EXPECT_EQ(bayer.At(0, 0), 1200);
    EXPECT_EQ(bayer.At(0, 1), 300);
    EXPECT_EQ(bayer.At(1, 1), 600);

    // A refused phase writes nothing.
    Ebene rx(4, 6), gx(4, 6), bx(4, 6);
    // Phases run from 0 to 3, so 4 is the first one refused.
    ASSERT_EQ(f->BinningInterpolation(5004, 4, &raw.m, &rx.m, &gx.m, &bx.m), PVI_FEHLER_GROESSE);
    EXPECT_TRUE(Alle(rx, kUnberuehrt) && Alle(gx, kUnberuehrt) && Alle(bx, kUnberuehrt));
    EXPECT_EQ(f->BinningInterpolation(5004, 0, nullptr, &rx.m, &gx.m, &bx.m), PVI_FEHLER_GROESSE);
}

TEST(FacadeBinning, CreateAndThinWithTheBlockFactor) {
    auto f = NeueFacade();
    Ebene in(10, 10, 0);
    // The value 10 * y + x names its own place, so an expected number tells which pixels were
    // read.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) in.At(y, x) = static_cast<uint16_t>(10 * y + x);
    // The first entry is the block factor; 5 turns 10 rows into 2.
    int block[6] = {5, 0, 1, 1, 1, 1};
    ASSERT_EQ(f->SetParameter(5003, block, nullptr), PVI_OK);
    EXPECT_EQ(f->binning.GetFactor(), 5);
    Ebene out(2, 10);
    ASSERT_EQ(f->CreateBinning(5002, &in.m, &out.m), PVI_OK);
    // (3 + 13 + 23 + 33 + 43) / 5 = 23. The next line averages 50, 60, 70, 80 and 90 to 70.
    EXPECT_EQ(out.At(0, 3), 23);  // mean of rows 0..4
    EXPECT_EQ(out.At(1, 0), 70);
    Ebene duenn(10, 2);
    ASSERT_EQ(f->BinningThinning(0, &in.m, &duenn.m), PVI_OK);
    // Thinning picks and does not average: output column 1 takes input column 5, which in row 3 is
    // 35. The mean of columns 5 to 9 would be 37.
    EXPECT_EQ(duenn.At(3, 1), 35);
}

TEST(FacadeHF, RowInterpolationsRunAFreshObjectWithTheFacadeSettings) {
    auto f = NeueFacade(5000);
    Ebene raw(2, 10, 0);
    // Bright even and dark odd columns; 16000 lies far above the facade's 5000, so the limit takes
    // effect.
    for (int x = 0; x < 10; ++x) {
        raw.At(0, x) = static_cast<uint16_t>(x % 2 ? 100 : 16000);
        raw.At(1, x) = static_cast<uint16_t>(x % 2 ? 10 : 3000);
    }
    CBereich_Offset reg = Bereich(0, 0, 1, 9, 0);
    Ebene r(3, 4), g(3, 4), b(3, 4);
    ASSERT_EQ(f->HFZeilenInterpolation_10_4__1_1(0, &reg, &raw.m, &r.m, &g.m, &b.m), PVI_OK);
    EXPECT_EQ(r.At(1, 0), 5000);  // the facade's maximum grey value
    EXPECT_EQ(b.At(0, 0), 1);
    EXPECT_EQ(r.At(2, 3), r.At(1, 3));  // the border switch mirrors the rows below
    const auto s = Schritte(*f);
    // An ASSERT, because the next lines read both entries. The run records a start and a core step
    // and no border strips.
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].second, "Start");
    EXPECT_EQ(s[1].second, "Kernbereich");

    // The 0 turns off the border switch that mirrored the rows in the run above.
    int aus[1] = {0};
    ASSERT_EQ(f->SetParameter(3001, aus, nullptr), PVI_OK);
    Ebene r2(3, 4), g2(3, 4), b2(3, 4);
    ASSERT_EQ(f->HFZeilenInterpolation_10_4__1_2(0, &reg, &raw.m, &r2.m, &g2.m, &b2.m), PVI_OK);
    // The middle green row is the mean of the rows above and below, rounded down by the shift.
    EXPECT_EQ(g2.At(1, 0), (g2.At(0, 0) + g2.At(2, 0)) >> 1);
    Ebene r3(2, 2), g3(2, 2), b3(2, 2);
    ASSERT_EQ(f->HFZeilenInterpolation_10_2__1_1(0, &reg, &raw.m, &r3.m, &g3.m, &b3.m), PVI_OK);
    // Here 16000 comes out unchanged, above the 5000 that limited the first variant.
    EXPECT_EQ(r3.At(0, 0), 16000);
    Ebene falsch(3, 5);
    // The planes have 4, 4 and 5 columns; the call answers with the refusal code 8.
    EXPECT_EQ(f->HFZeilenInterpolation_10_8__1_2(0, &reg, &raw.m, &r.m, &g.m, &falsch.m), 8);
}

namespace {

// A binned frame with structure in every cell.
void Muster(Ebene& e) {
    // Values stay between 300 and 999, below the grey limit, and change from pixel to pixel: (0,
    // 0) gives 300 and row 1, column 2 gives 435. Unlike the flat tile, this makes exchanged
    // planes or shifted columns visible.
    for (int y = 0; y < e.m.rows; ++y)
        for (int x = 0; x < e.m.columns; ++x) e.At(y, x) = static_cast<uint16_t>(300 + ((x * 53 + y * 29) % 700));
}

}  // namespace

// 5003 runs CI1 (CI3 with a map), every other id CI2 (CI4 with a map); the
// planes reach the object as (plane3, plane2, plane1).
TEST(FacadeBinning, ReconstructionByIdAndMapWithThePlanesReversed) {
    struct Fall {
        int id;
        bool karte;
        // A pointer to the member function, so that one loop can call the expected reconstruction
        // directly on a reference object.
        void (BMBinning::*rek)(CI2Matrix*, CI2Matrix*, CI2Matrix*, CI2Matrix*, int);
    };
    const Fall faelle[] = {{5003, false, &BMBinning::ReconstructionCI1},
                           {5003, true, &BMBinning::ReconstructionCI3},
                           {5004, false, &BMBinning::ReconstructionCI2},
                           {5004, true, &BMBinning::ReconstructionCI4},
                           {0, true, &BMBinning::ReconstructionCI4}};
    for (const Fall& c : faelle) {
        // A new facade for each case, so that no map or mode is left over from the case before.
        auto f = NeueFacade();
        CBlemishPixel2 karte;
        karte.columnDefects->AddSpaltenDefekt(9, 0, 3);
        if (c.karte) {
            ASSERT_EQ(f->SetBinningBlemishPixel(&karte), PVI_OK);
        }
        Ebene raw(6, 40, 0);
        Muster(raw);
        Ebene p1(6, 8), p2(6, 8), p3(6, 8);
        ASSERT_EQ(f->BinningInterpolation(c.id, 2, &raw.m, &p1.m, &p2.m, &p3.m), PVI_OK) << c.id;

        // The reference gets the facade's factor and grey limit; with other settings the exact
        // comparison would fail. It runs after the facade on purpose: with a map, the facade
        // corrects raw in place, and both must read the same corrected frame.
        BMBinning ref;
        ref.SetFactor(3);
        ref.maxWert = 0x3fff;
        // The defect list is the facade's own copy, the one its reconstruction works with, not the
        // caller's map.
        if (c.karte) ref.SetRowDefect(f->binningKarte.columnDefects);
        Ebene blau(6, 8), gruen(6, 8), rot(6, 8);
        (ref.*c.rek)(&raw.m, &blau.m, &gruen.m, &rot.m, 2);
        // The reference fills blue first and red last, so the caller's first plane has to equal
        // red.
        EXPECT_EQ(p1.px, rot.px) << c.id << c.karte;
        EXPECT_EQ(p2.px, gruen.px) << c.id << c.karte;
        EXPECT_EQ(p3.px, blau.px) << c.id << c.karte;
        // Guards the comparison itself: if red and blue were equal, exchanged planes would go
        // unnoticed.
        EXPECT_NE(p1.px, p3.px);
    }
}

TEST(FacadeBinning, PrefilterBufferIsKeptForOneSizeAndRenewedForAnother) {
    auto f = NeueFacade();
    // The second entry switches the prefilter on; it is set to 0 further down.
    int block[6] = {3, 1, 3, 0, 0, 0};
    ASSERT_EQ(f->SetParameter(5003, block, nullptr), PVI_OK);
    Ebene raw(6, 40, 0);
    Muster(raw);
    Ebene p1(6, 8), p2(6, 8), p3(6, 8);
    ASSERT_EQ(f->BinningInterpolation(5004, 0, &raw.m, &p1.m, &p2.m, &p3.m), PVI_OK);
    const uint16_t* puffer = f->binningVorfilter.data;
    ASSERT_NE(puffer, nullptr);
    // The filtered frame goes to a buffer of its own and not back into the caller's frame.
    EXPECT_NE(puffer, raw.m.data);
    ASSERT_EQ(f->BinningInterpolation(5004, 0, &raw.m, &p1.m, &p2.m, &p3.m), PVI_OK);
    // The same size again, so the buffer is reused without a new allocation.
    EXPECT_EQ(f->binningVorfilter.data, puffer);
    Ebene gross(8, 60, 0);
    Muster(gross);
    ASSERT_EQ(f->BinningInterpolation(5004, 0, &gross.m, &p1.m, &p2.m, &p3.m), PVI_OK);
    // The renewal is checked by size, not by address, since a new buffer may be placed at the old
    // address.
    EXPECT_EQ(f->binningVorfilter.rows, 8);
    EXPECT_EQ(f->binningVorfilter.columns, 60);
    // Switched off, the frame is read in place and no buffer is kept.
    block[1] = 0;
    ASSERT_EQ(f->SetParameter(5003, block, nullptr), PVI_OK);
    ASSERT_EQ(f->BinningInterpolation(5004, 0, &raw.m, &p1.m, &p2.m, &p3.m), PVI_OK);
    EXPECT_EQ(f->binningVorfilter.data, nullptr);
}

// With a map installed, the caller's binned frame has its defect columns
// corrected before the reconstruction reads it; a double column arrives as
// two columns.
TEST(FacadeBinning, MapCorrectsTheCallersFrameAndSplitsDoubleColumns) {
    auto f = NeueFacade();
    CBlemishPixel2 karte;
    karte.doubleColumns->AddSpaltenDefekt(14, 0, 20);
    ASSERT_EQ(f->SetBinningBlemishPixel(&karte), PVI_OK);
    // An ASSERT, because both entries are read next: the double column 14 becomes the single
    // columns 14 and 15.
    ASSERT_EQ(f->binningKarte.columnDefects->count, 2);
    EXPECT_EQ(f->binningKarte.columnDefects->data[0].column, 14);
    EXPECT_EQ(f->binningKarte.columnDefects->data[1].column, 15);

    // Factor 3: sensor column 15 is binned column 5; with the column-offset
    // switch the offset grows by 2 and sensor column 14 lands on column 4.
    const int versatz = f->korrektur2.columnOffset;
    for (int schalter : {0, 1}) {
        int block[6] = {3, 0, 1, 1, 1, schalter};
        ASSERT_EQ(f->SetParameter(5003, block, nullptr), PVI_OK);
        const int spalte = schalter ? 4 : 5;
        Ebene raw(8, 24, 0);
        Kachel(raw);
        // The whole column is spoilt; left uncorrected, it would break the flat planes expected
        // below.
        for (int y = 0; y < 8; ++y) raw.At(y, spalte) = 16000;
        Ebene p1(8, 24), p2(8, 24), p3(8, 24);
        ASSERT_EQ(f->BinningInterpolationOhneUnterabtastung(0, 0, &raw.m, &p1.m, &p2.m, &p3.m), PVI_OK);
        // The replacement comes from two columns to the left, where the same colour mixture lies:
        // column 5 takes 400 and 500 from column 3, column 4 takes 900 and 600 from column 2. It
        // is written into the caller's frame.
        for (int y = 0; y < 8; ++y) EXPECT_EQ(raw.At(y, spalte), raw.At(y, spalte - 2)) << y << " " << schalter;
        EXPECT_TRUE(Alle(p1, 1200)) << schalter;
        EXPECT_EQ(f->korrektur2.columnOffset, versatz);
    }

    // Null switches the map off and leaves the facade's copy as it was.
    ASSERT_EQ(f->SetBinningBlemishPixel(nullptr), PVI_OK);
    // The switch alone decides whether the map is used; the two stored columns remain.
    EXPECT_FALSE(f->binningDefekte);
    EXPECT_EQ(f->binningKarte.columnDefects->count, 2);
}

TEST(FacadeBinning, RefusesPhasesAndPlanesTheReconstructionCannotServe) {
    auto f = NeueFacade();
    Ebene raw(6, 24, 0);
    Kachel(raw);
    // One below the range, one above it, and a value far outside that would lead well past a table
    // of four phases.
    for (int phase : {-1, 4, 1 << 20}) {
        Ebene p1(6, 8), p2(6, 8), p3(6, 8), bayer(6, 8);
        EXPECT_EQ(f->BinningInterpolation(5004, phase, &raw.m, &p1.m, &p2.m, &p3.m), PVI_FEHLER_GROESSE);
        EXPECT_EQ(f->BinningInterpolationOhneUnterabtastung(0, phase, &raw.m, &p1.m, &p2.m, &p3.m),
                  PVI_FEHLER_GROESSE);
        EXPECT_EQ(f->BinningRekonstruktion(0, phase, &raw.m, &bayer.m), PVI_FEHLER_GROESSE);
        // The same planes went through the refused calls, so a write by one of them would show
        // here.
        EXPECT_TRUE(Alle(p1, kUnberuehrt) && Alle(bayer, kUnberuehrt));
    }
    // Planes wider or taller than the binned frame covers.
    Ebene w1(6, 9), w2(6, 9), w3(6, 9);
    EXPECT_EQ(f->BinningInterpolation(5004, 0, &raw.m, &w1.m, &w2.m, &w3.m), PVI_FEHLER_GROESSE);
    Ebene h1(7, 8), h2(7, 8), h3(7, 8);
    EXPECT_EQ(f->BinningInterpolation(5004, 0, &raw.m, &h1.m, &h2.m, &h3.m), PVI_FEHLER_GROESSE);
    Ebene v1(6, 25), v2(6, 25), v3(6, 25);
    EXPECT_EQ(f->BinningInterpolationOhneUnterabtastung(0, 0, &raw.m, &v1.m, &v2.m, &v3.m), PVI_FEHLER_GROESSE);
    Ebene b(6, 9);
    EXPECT_EQ(f->BinningRekonstruktion(0, 0, &raw.m, &b.m), PVI_FEHLER_GROESSE);
    EXPECT_TRUE(Alle(w1, kUnberuehrt) && Alle(h1, kUnberuehrt) && Alle(v1, kUnberuehrt) && Alle(b, kUnberuehrt));
    // The largest planes still served.
    Ebene g1(6, 8), g2(6, 8), g3(6, 8), gb(6, 8);
    // Exactly 8 columns and 6 rows, which shows that the limit itself is still accepted.
    EXPECT_EQ(f->BinningInterpolation(5004, 0, &raw.m, &g1.m, &g2.m, &g3.m), PVI_OK);
    EXPECT_EQ(f->BinningRekonstruktion(0, 0, &raw.m, &gb.m), PVI_OK);
    EXPECT_FALSE(Alle(gb, kUnberuehrt));

    // The binning object's own refusal reaches the caller.
    Ebene in(10, 10, 0), zuGross(4, 10), duenn(10, 2);
    // Factor 3 gets 3 full blocks out of 10 rows, so 4 output rows are too many. The code is the
    // object's 1, not the facade's size error.
    EXPECT_EQ(f->CreateBinning(5002, &in.m, &zuGross.m), 1);
    int block[6] = {4, 0, 1, 1, 1, 1};
    ASSERT_EQ(f->SetParameter(5003, block, nullptr), PVI_OK);
    // 2 rows would fit 10 / 4, so the even factor is the reason for the refusal below.
    // SetParameter accepted it; the binning itself does not.
    Ebene out(2, 10);
    EXPECT_EQ(f->CreateBinning(5002, &in.m, &out.m), 1);  // even factor
    Ebene klein(1, 1);
    EXPECT_EQ(f->BinningThinning(0, &in.m, &klein.m), 1);
    // Thinning does take the even factor 4: 10 / 4 gives 2 columns, which this plane has.
    EXPECT_EQ(f->BinningThinning(0, &in.m, &duenn.m), 0);
}
