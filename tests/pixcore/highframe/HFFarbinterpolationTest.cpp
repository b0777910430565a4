// High-frame demosaicing: uniform frames, the green rules, which input
// columns each group reads, clamping, the shift table, the grey operation,
// and runs on regions too narrow, on bad planes and at the frame corners.
#include "HFFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace hftest;

namespace {

// Interior of the output area away from the values the core leaves to the
// facade's border (first and last row pairs, first and last cells).
struct Innen {
    int r0, r1, c0, c1;  // half-open
};
// The margins are four rows at the top, eight at the bottom and two columns on either side. An
// area of 12 rows or fewer gives an empty range, and a loop over it would pass without looking at
// a sample, so a caller needs its own check that the range holds something.
Innen InnenVon(const HFRahmen& o) {
    return {o.outFirstRow + 4, o.outFirstRow + o.outRowCount - 8, o.outFirstColumn + 2,
            o.outFirstColumn + o.outColumnCount - 2};
}

// Sample value: distinct per column, the row's parity in the lowest bit.
int Spaltenwert(int r, int c) { return 1000 + 10 * c + (r & 1); }
// Fills the whole frame, so a copied output sample names the column it was read from: 1190 in an
// even row comes from column 19, 1191 from an odd row of that column. The widest frame used here,
// 160 columns, reaches 2591 and stays clear of kFrei.
void Spaltenkodiert(Bild& f) {
    for (int y = 0; y < f.mBay.rows; ++y)
        for (int x = 0; x < f.mBay.columns; ++x) f.X(y, x) = static_cast<uint16_t>(Spaltenwert(y, x));
}

// Copies and means of equal samples return that sample, so one expected value serves for all the
// interpolation rules.
TEST(HFUniform, UniformFrameGivesUniformPlanesForEveryClassAndPeriod) {
    for (auto& neu : AlleKlassen()) {
        Objekt ob = neu();
        SCOPED_TRACE(ob.name);
        const int rows = 32, cols = 8 * ob.period + 4;
        Bild f(rows, cols, ob.AusZeilen(rows), ob.AusSpalten(cols));
        std::fill(f.bay.begin(), f.bay.end(), 1234);
        EXPECT_EQ(1, ob.Laufe(Region(0, 0, rows, cols), f));
        const Innen in = InnenVon(*ob.o);
        ASSERT_LT(in.r0, in.r1);
        ASSERT_LT(in.c0, in.c1);
        for (int r = in.r0; r < in.r1; ++r)
            for (int c = in.c0; c < in.c1; ++c) {
                ASSERT_EQ(1234, f.R(r, c)) << r << "," << c;
                ASSERT_EQ(1234, f.G(r, c)) << r << "," << c;
                ASSERT_EQ(1234, f.B(r, c)) << r << "," << c;
            }
        EXPECT_TRUE(f.SchutzHeil());
    }
}

// Green at the red sample of the second row pair's first cell, with its four
// neighbours planted into a flat frame.
struct Nachbarn {
    const char* fall;
    int u1, d1, l1, r1, erwartet;
};

// The pair with the smaller difference supplies the green. In the first case the vertical
// difference is 0 and the horizontal one 800, so the result is the vertical mean 300; with 20
// against 20 neither wins and (10 + 30 + 50 + 70) / 4 = 40.
TEST(HFGreenRule, DirectionRuleOnEdgesAndFlatNeighbourhood) {
    const Nachbarn faelle[] = {
        {"vertical edge: vertical pair", 300, 300, 100, 900, 300},
        {"horizontal edge: horizontal pair", 100, 900, 700, 700, 700},
        {"equal differences: mean of four", 10, 30, 50, 70, 40},
        {"flat", 500, 500, 500, 500, 500},
    };
    for (int abstand : {1, 3}) {  // A001 and 001 (left and right columns 3 away)
        for (const auto& n : faelle) {
            SCOPED_TRACE(std::string(n.fall) + (abstand == 1 ? " A001" : " 001"));
            Objekt ob = abstand == 1 ? Mach<HFFarbinterpolationA001>("A001", 12, 1, 1, 6)
                                     : Mach<HFFarbinterpolation001>("HF001", 12, 1, 1, 6);
            Bild f(16, 60, 16, 10);
            std::fill(f.bay.begin(), f.bay.end(), 500);
            const int y = 4, a = 12;  // first row 2 + one pair; first column 12
            f.X(y - 1, a) = static_cast<uint16_t>(n.u1);
            f.X(y + 1, a) = static_cast<uint16_t>(n.d1);
            f.X(y, a - abstand) = static_cast<uint16_t>(n.l1);
            f.X(y, a + abstand) = static_cast<uint16_t>(n.r1);
            ob.Laufe(Region(0, 0, 16, 60), f);
            // The samples were planted at fixed frame positions, so the core must have started its
            // area exactly here. With another start the check below would look at a green with
            // other neighbours.
            ASSERT_EQ(2, ob.o->firstRow);
            ASSERT_EQ(12, ob.o->firstColumn);
            EXPECT_EQ(n.erwartet, f.G(ob.o->outFirstRow + 2, ob.o->outFirstColumn));
        }
    }
}

// A pair's mean is weighted by the other pair's difference, so the smoother direction counts more.
// In the second case the vertical pair has mean 200 and difference 200, the horizontal one mean
// 650 and difference 100, which gives (130000 + 20000) / 300 = 500. With both differences 0 there
// is no weight to divide by, and the upper neighbour stands in.
TEST(HFGreenRule, B002WeighsByDifferencesAndTakesTheUpperNeighbourWhenFlat) {
    const Nachbarn faelle[] = {
        {"both differences 0: upper neighbour", 300, 300, 700, 700, 300},
        {"weighted", 100, 300, 600, 700, (650 * 200 + 200 * 100) / 300},
    };
    for (const auto& n : faelle) {
        SCOPED_TRACE(n.fall);
        HFFarbinterpolationB002 b002(8);
        Bild f(12, 40, 24, 20);
        std::fill(f.bay.begin(), f.bay.end(), 500);
        const int y = 4, a = 12;  // second row pair, second cell (cells of 4 columns from 8)
        f.X(y - 1, a) = static_cast<uint16_t>(n.u1);
        f.X(y + 1, a) = static_cast<uint16_t>(n.d1);
        f.X(y, a - 1) = static_cast<uint16_t>(n.l1);
        f.X(y, a + 1) = static_cast<uint16_t>(n.r1);
        CBereich_Offset reg = Region(0, 0, 12, 40);
        b002.Interpolate(&reg, &f.mBay, &f.mR, &f.mG, &f.mB);
        ASSERT_EQ(8, b002.firstColumn);
        // This core doubles the rows, so the second row pair starts four output rows down; a cell
        // yields two output columns, so the second cell starts two to the right.
        EXPECT_EQ(n.erwartet, f.G(b002.outFirstRow + 4, b002.outFirstColumn + 2));
    }
}

// ---------------------------------------------------------------------------
// Which columns each group reads

TEST(HFColumns, AGroupPeriod12ReadsColumns12And19) {
    // At period 12 six input columns make one output column, so the 48 columns map to 8. The area
    // begins one period in, at 12 / 6 = 2, and its 24 columns give 4.
    HFFarbinterpolationA001 a(12);
    Bild f(8, 48, 8, 8);
    Spaltenkodiert(f);
    CBereich_Offset reg = Region(0, 0, 8, 48);
    a.Interpolate(&reg, &f.mBay, &f.mR, &f.mG, &f.mB);
    EXPECT_EQ(12, a.firstColumn);
    EXPECT_EQ(24, a.columnCount);
    EXPECT_EQ(2, a.outFirstColumn);
    EXPECT_EQ(4, a.outColumnCount);
    const int o = a.outFirstRow, y = a.firstRow;
    EXPECT_EQ(Spaltenwert(y, 12), f.R(o, 2));
    EXPECT_EQ(Spaltenwert(y, 19), f.G(o, 3));
    EXPECT_EQ(Spaltenwert(y + 1, 12), f.G(o + 1, 2));
    EXPECT_EQ(Spaltenwert(y + 1, 19), f.B(o + 1, 3));
    EXPECT_EQ(Spaltenwert(y, 24), f.R(o, 4));
    EXPECT_EQ(Spaltenwert(y, 31), f.G(o, 5));
    // Red at the green: the two columns beside 19.
    EXPECT_EQ((Spaltenwert(y, 18) + Spaltenwert(y, 20)) >> 1, f.R(o, 3));
}

TEST(HFColumns, HF001TakesItsWindowAroundEachAnchor) {
    HFFarbinterpolation001 h;
    Bild f(8, 48, 8, 8);
    Spaltenkodiert(f);
    CBereich_Offset reg = Region(0, 0, 8, 48);
    h.Interpolate(&reg, &f.mBay, &f.mR, &f.mG, &f.mB);
    ASSERT_EQ(12, h.firstColumn);
    ASSERT_EQ(2, h.outFirstColumn);
    const int o = h.outFirstRow, y = h.firstRow;
    for (int k = 0; k < 2; ++k) {
        const int a = 12 + 12 * k, oc = 2 + 2 * k;
        EXPECT_EQ(Spaltenwert(y, a), f.R(o, oc));
        EXPECT_EQ(Spaltenwert(y, a + 3), f.G(o, oc + 1));
        EXPECT_EQ(Spaltenwert(y + 1, a + 3), f.B(o + 1, oc + 1));
        // Red at the upper green comes from the reds three columns to either side of it: for
        // anchor 12 and an even row, (1120 + 1180) >> 1 = 1150.
        EXPECT_EQ((Spaltenwert(y, a) + Spaltenwert(y, a + 6)) >> 1, f.R(o, oc + 1));
        // Blue at the lower green: left column a - 3 and right column a + 3.
        EXPECT_EQ((Spaltenwert(y + 1, a - 3) + Spaltenwert(y + 1, a + 3)) >> 1, f.B(o + 1, oc));
    }
}

TEST(HFColumns, HF000AreaStartsOnTheRedPhaseAndAtLeastAtColumn3) {
    struct Fall {
        int erste, phase, erwartet;
    } faelle[] = {{13, 0, 14}, {13, 1, 13}, {0, 0, 12}, {1, 0, 14}, {1, 1, 13}, {2, 1, 3}, {4, 0, 4}};
    // The low bit of the phase gives the parity of the red columns. Start 13 with phase 0 moves up
    // to the even column 14, and start 2 with phase 1 to 3. A start still below 3 after that step
    // moves on by a whole period, which keeps the parity: 0 becomes 12, and 1 with phase 0 goes
    // over 2 to 14.
    for (const auto& fa : faelle) {
        SCOPED_TRACE(fa.erste);
        HFFarbinterpolation007 h;
        Bild f(12, 64, 24, 20);
        Spaltenkodiert(f);
        CBereich_Offset reg = Region(0, fa.erste, 12, 40, fa.phase);
        h.Interpolate(&reg, &f.mBay, &f.mR, &f.mG, &f.mB);
        EXPECT_EQ(fa.erwartet, h.firstColumn);
    }
}

TEST(HFColumns, BGroupPeriod8ReadsTheAnchorAndTheNextColumn) {
    HFFarbinterpolationB001 b(8);
    Bild f(8, 48, 16, 24);
    Spaltenkodiert(f);
    CBereich_Offset reg = Region(0, 0, 8, 48);
    b.Interpolate(&reg, &f.mBay, &f.mR, &f.mG, &f.mB);
    ASSERT_EQ(8, b.firstColumn);
    ASSERT_EQ(4, b.outFirstColumn);
    ASSERT_EQ(16, b.outColumnCount);
    ASSERT_EQ(8, b.outRowCount);
    const int o = b.outFirstRow, y = b.firstRow;
    for (int j = 0; j < 8; ++j) {
        // Cells are 4 input columns apart and 2 output columns wide, so the area from column 8
        // starts at output column 4 and its eight cells fill 16 columns.
        const int a = 8 + 4 * j, q = 4 + 2 * j;
        EXPECT_EQ(Spaltenwert(y, a + 1), f.G(o, q + 1));
        EXPECT_EQ(Spaltenwert(y + 1, a), f.G(o + 2, q));
        EXPECT_EQ(Spaltenwert(y, a), f.R(o, q));
        EXPECT_EQ(Spaltenwert(y + 1, a + 1), f.B(o + 2, q + 1));
    }
}

TEST(HFColumns, BGroupPeriod4KeepsTheColumnsAndDoublesTheRows) {
    HFFarbinterpolationB008 b(4);
    Bild f(10, 30, 20, 30);
    Spaltenkodiert(f);
    CBereich_Offset reg = Region(2, 2, 6, 24);
    b.Interpolate(&reg, &f.mBay, &f.mR, &f.mG, &f.mB);
    EXPECT_EQ(b.columnCount, b.outColumnCount);
    EXPECT_EQ(2 * b.rowCount, b.outRowCount);
    EXPECT_EQ(24, b.outColumnCount);
}

TEST(HFColumns, DGroupPeriod10ReadsColumns0358AsRGGR) {
    HFFarbinterpolationD002 d;
    Bild f(8, 160, 16, 64);
    Spaltenkodiert(f);
    CBereich_Offset reg = Region(0, 20, 8, 100);
    d.Interpolate(&reg, &f.mBay, &f.mR, &f.mG, &f.mB);
    // Ten input columns make four output columns, so 100 give 40. The output area is expected to
    // begin at column 0 even though the input area begins at 20, hence q below counts from 0.
    ASSERT_EQ(100, d.columnCount);
    ASSERT_EQ(40, d.outColumnCount);
    ASSERT_EQ(0, d.outFirstColumn);
    ASSERT_EQ(8, d.outRowCount);
    const int o = d.outFirstRow, y = d.firstRow;
    for (int j = 0; j < 10; ++j) {
        // With red phase 0 the parity of a column decides its colour. Offsets 0 and 8 fall on even
        // columns and give red in the upper row and green in the lower; 3 and 5 fall on odd ones
        // and give green above and blue below.
        const int a = 20 + 10 * j, q = 4 * j;
        EXPECT_EQ(Spaltenwert(y, a), f.R(o, q));
        EXPECT_EQ(Spaltenwert(y, a + 3), f.G(o, q + 1));
        EXPECT_EQ(Spaltenwert(y, a + 5), f.G(o, q + 2));
        EXPECT_EQ(Spaltenwert(y, a + 8), f.R(o, q + 3));
        EXPECT_EQ(Spaltenwert(y + 1, a), f.G(o + 2, q));
        EXPECT_EQ(Spaltenwert(y + 1, a + 3), f.B(o + 2, q + 1));
        EXPECT_EQ(Spaltenwert(y + 1, a + 5), f.B(o + 2, q + 2));
        EXPECT_EQ(Spaltenwert(y + 1, a + 8), f.G(o + 2, q + 3));
    }
}

TEST(HFColumns, DGroupPeriod8AlternatesRGRG) {
    HFFarbinterpolationD002 d(8);
    Bild f(8, 64, 16, 32);
    Spaltenkodiert(f);
    CBereich_Offset reg = Region(0, 0, 8, 64);
    d.Interpolate(&reg, &f.mBay, &f.mR, &f.mG, &f.mB);
    ASSERT_EQ(3, d.g);
    const int o = d.outFirstRow, y = d.firstRow, a = d.firstColumn, q = d.outFirstColumn;
    EXPECT_EQ(Spaltenwert(y, a), f.R(o, q));
    EXPECT_EQ(Spaltenwert(y, a + 3), f.G(o, q + 1));
    EXPECT_EQ(Spaltenwert(y, a + 4), f.R(o, q + 2));
    EXPECT_EQ(Spaltenwert(y, a + 7), f.G(o, q + 3));
}

// ---------------------------------------------------------------------------
// Clamping

TEST(HFClamp, ComputedRedAndBlueClampCopiedSamplesStay) {
    for (auto& neu : AlleKlassen()) {
        Objekt ob = neu();
        SCOPED_TRACE(ob.name);
        // rfind with start 0 can match only at the beginning, so this tests the name without its
        // period suffix. These two classes are expected to leave computed values unlimited, so
        // with uniform colours their red stays 2000 and their blue 0.
        const bool klemmt = ob.name.rfind("HF001", 0) != 0 && ob.name.rfind("A001", 0) != 0;
        const int rows = 32, cols = 8 * ob.period + 4;
        Bild f(rows, cols, ob.AusZeilen(rows), ob.AusSpalten(cols));
        Farbig(f, 0, 2000, 500, 0);
        // Half the red sample, so a computed red of 2000 must come back as 1000 while a copied one
        // passes unchanged. At the lower end a computed blue of 0 is raised to 1, which tells it
        // from a copied 0.
        ob.o->maxGrey = 1000;
        ob.Laufe(Region(0, 0, rows, cols), f);
        const Innen in = InnenVon(*ob.o);
        int rotGeklemmt = 0, rotKopiert = 0, blauGeklemmt = 0, blauKopiert = 0;
        // The start lies four rows below the area's first, a multiple of either row factor, so the
        // steps stay on rows that hold samples. A middle row could mix a copied 2000 with a
        // clamped 1000 and fit neither allowed value.
        for (int r = in.r0; r < in.r1; r += ob.zeilenFaktor)  // no middle rows
            for (int c = in.c0; c < in.c1; ++c) {
                const int rv = f.R(r, c), bv = f.B(r, c);
                rotGeklemmt += rv == 1000;
                rotKopiert += rv == 2000;
                blauGeklemmt += bv == 1;
                blauKopiert += bv == 0;
                ASSERT_TRUE(rv == 2000 || (klemmt && rv == 1000)) << r << "," << c << " " << rv;
                ASSERT_TRUE(bv == 0 || (klemmt && bv == 1)) << r << "," << c << " " << bv;
            }
        EXPECT_GT(rotKopiert, 0);
        EXPECT_GT(blauKopiert, 0);
        if (klemmt) {
            EXPECT_GT(rotGeklemmt, rotKopiert);
            EXPECT_GT(blauGeklemmt, blauKopiert);
        }
    }
}

TEST(HFClamp, A002LeavesTheLastCellsSecondRedAndTheLastLowerRowUnwritten) {
    HFFarbinterpolationA002 a(8);
    Bild f(12, 40, 12, 10);
    Farbig(f, 0, 2000, 500, 100);
    CBereich_Offset reg = Region(0, 0, 12, 40);
    a.Interpolate(&reg, &f.mBay, &f.mR, &f.mG, &f.mB);
    ASSERT_GT(a.outRowCount, 2);
    const int lastRow = a.outFirstRow + a.outRowCount - 1, lastCol = a.outFirstColumn + a.outColumnCount - 1;
    for (int c = a.outFirstColumn; c <= lastCol; ++c) EXPECT_EQ(kFrei, f.R(lastRow, c)) << c;
    // Steps of two keep to the upper rows of the pairs, where the second column of a cell is
    // filled only when the cell after it is handled; the last cell has none after it.
    for (int r = a.outFirstRow; r <= lastRow; r += 2) EXPECT_EQ(kFrei, f.R(r, lastCol)) << r;
    EXPECT_EQ(2000, f.R(a.outFirstRow + 2, a.outFirstColumn + 1));  // written by the next cell
}

// ---------------------------------------------------------------------------
// Shift table

TEST(HFShiftTable, RunBoundaries) {
    // From shift 2 on, shift k covers the sums from 3 * 2^(k-2) up to 3 * 2^(k-1) - 1, for example
    // 12 to 23 for k = 4, so 2^k stays near the sum it replaces as a divisor. The last run ends at
    // 24575, and from 24576 on the entries are 0.
    const int32_t* t = hf::SchiebeTabelle();
    const struct {
        int i, wert;
    } faelle[] = {{0, 1},  {1, 1},      {2, 1},      {3, 2},      {5, 2},      {6, 3},     {11, 3},
                  {12, 4}, {23, 4},     {24, 5},     {6143, 12},  {6144, 13},  {12287, 13}, {12288, 14},
                  {24575, 14}, {24576, 0}, {65535, 0}};
    for (const auto& f : faelle) EXPECT_EQ(f.wert, t[f.i]) << f.i;
    HFFarbinterpolationB008 b;
    HFFarbinterpolationD002 d;
    EXPECT_EQ(t, b.tabelle);
    EXPECT_EQ(t, d.tabelle);
    EXPECT_EQ(24575, b.letzterEintrag);
}

TEST(HFShiftTable, MixShiftsArithmeticallyAndHoldsTheIndex) {
    // H > V: V = 40 >> 4 = 2, H = 320 >> 4 = 20, shift T[22] = 4.
    HFUmgebung u{100, 80, 120, 0, 320, 100, 100, 100, 100};
    // The flatter vertical direction is the base, and the other mean is mixed in by the vertical
    // measure: 100 + (60 * 2 >> 4) = 107, where the shift 4 stands in for a division by 22.
    EXPECT_EQ(100 + ((160 - 100) * 2 >> 4), u.TabellenMischung());
    // A negative product rounds down: H = 4, V = 2, T[6] = 3; -134 >> 3 = -17.
    HFUmgebung n{100, 80, 120, 66, 0, 100, 100, 100, 100};
    // A division would cut -16.75 to -16 and give 84; the arithmetic shift goes to -17, hence 100
    // - 17 = 83.
    EXPECT_EQ(83, n.TabellenMischung());
    // H = V: mean of four.
    HFUmgebung g{100, 90, 110, 90, 110, 100, 100, 100, 100};
    EXPECT_EQ(100, g.TabellenMischung());
    // Measures beyond 16-bit samples take the last filled entry (shift 14).
    HFUmgebung w{0, 0, 2000000, 0, 1000000, 4000000, 4000000, 0, 4000000};
    const int64_t v = w.V() >> 4, h = w.H() >> 4;
    // Confirms that the case is the intended one: the sum lies past the filled entries, where the
    // table would give shift 0 and leave the product undivided.
    ASSERT_GT(v + h, 24575);
    ASSERT_LT(h, v);
    EXPECT_EQ(w.hMittel() + ((int64_t{w.vMittel()} - w.hMittel()) * h >> 14), w.TabellenMischung());
}

TEST(HFShiftTable, WeightedMixFormsItsProductsIn64Bits) {
    // Measures near 2^17 and means near 2^16 would overflow 32-bit products.
    HFUmgebung u{0, 65535, 65535, 0, 0, 65535, 65535, 0, 0};
    // A weighted mean of 65535 and 0 cannot leave that range, so a result outside it shows a
    // product that overflowed: 2^16 * 2^17 is 2^33.
    const int m = u.GewichteteMischung();
    EXPECT_GE(m, 0);
    EXPECT_LE(m, 65535);
}

// ---------------------------------------------------------------------------
// Grey operation

TEST(HFGrey, InterpolateGrauSpreadsTheCellsAndLeavesRedAndBlue) {
    HFFarbinterpolationB001 b(8);
    Bild f(8, 48, 16, 24);
    Farbig(f, 0, 700, 500, 300);
    CBereich_Offset reg = Region(0, 0, 8, 48);
    b.Interpolate(&reg, &f.mBay, &f.mR, &f.mG, &f.mB);
    const auto rot = f.r, blau = f.b;

    Bild grau(8, 48, 20, 30);  // a size of its own: it alone sizes the area
    Spaltenkodiert(grau);
    EXPECT_EQ(1, b.InterpolateGrau(&reg, &grau.mBay, &grau.mG));
    EXPECT_EQ(rot, f.r);
    EXPECT_EQ(blau, f.b);
    EXPECT_TRUE(grau.SchutzHeil());
    // The geometry has to be read after the grey run, since that run sizes the area anew from the
    // grey plane.
    const int o = b.outFirstRow, q = b.outFirstColumn, y = b.firstRow, a = b.firstColumn;
    EXPECT_EQ(Spaltenwert(y, a), grau.G(o, q));
    EXPECT_EQ(Spaltenwert(y, a + 1), grau.G(o, q + 1));
    EXPECT_EQ(Spaltenwert(y + 1, a), grau.G(o + 2, q));
    EXPECT_EQ(Spaltenwert(y + 1, a + 1), grau.G(o + 2, q + 1));
    EXPECT_EQ((Spaltenwert(y, a) + Spaltenwert(y + 1, a)) >> 1, grau.G(o + 1, q));
}

// ---------------------------------------------------------------------------
// Regions and planes a run cannot use

TEST(HFRegions, RegionNarrowerThanOnePeriodGivesNothing) {
    for (auto& neu : AlleKlassen()) {
        Objekt ob = neu();
        SCOPED_TRACE(ob.name);
        const int rows = 16, cols = 4 * ob.period;
        Bild f(rows, cols, ob.AusZeilen(rows), ob.AusSpalten(cols) + 2);
        Farbig(f, 0, 700, 500, 300);
        // One column short of a period leaves no whole cell. The return value is 1 as for a full
        // run, so it says nothing about output; only the untouched planes show that nothing was
        // written.
        EXPECT_EQ(1, ob.Laufe(Region(0, ob.period, rows, ob.period - 1), f));
        EXPECT_TRUE(f.Unberuehrt());
    }
}

TEST(HFRegions, PlanesOfAnotherSizeOrMissingGiveNothing) {
    for (auto& neu : AlleKlassen()) {
        Objekt ob = neu();
        SCOPED_TRACE(ob.name);
        const int rows = 16, cols = 4 * ob.period;
        const int orow = ob.AusZeilen(rows), ocol = ob.AusSpalten(cols);
        Bild f(rows, cols, orow, ocol);
        Farbig(f, 0, 700, 500, 300);
        CBereich_Offset reg = Region(0, 0, rows, cols);
        // One plane is a column short and the other a row short. They can share one buffer because
        // neither may be written, and the buffer is checked for kFrei at the end.
        CI2Matrix schmal, kurz;
        std::vector<uint16_t> puffer(static_cast<size_t>(orow) * ocol, kFrei);
        schmal.Init(orow, ocol - 1, puffer.data());
        kurz.Init(orow - 1, ocol, puffer.data());
        ob.lauf(&reg, &f.mBay, &f.mR, &schmal, &f.mB);
        ob.lauf(&reg, &f.mBay, &f.mR, &f.mG, &kurz);
        ob.lauf(&reg, &f.mBay, &schmal, &f.mG, &f.mB);
        ob.lauf(&reg, &f.mBay, nullptr, &f.mG, &f.mB);
        ob.lauf(&reg, &f.mBay, &f.mR, nullptr, &f.mB);
        ob.lauf(&reg, &f.mBay, &f.mR, &f.mG, nullptr);
        ob.lauf(&reg, nullptr, &f.mR, &f.mG, &f.mB);
        ob.lauf(nullptr, &f.mBay, &f.mR, &f.mG, &f.mB);
        EXPECT_TRUE(f.Unberuehrt());
        EXPECT_TRUE(std::all_of(puffer.begin(), puffer.end(), [](uint16_t v) { return v == kFrei; }));
    }
}

// The constructors take such a period without complaint; the refusal comes when the object is run.
// The objects are built directly, as the fixture's scale for the B group would divide by p / 4 =
// 0.
TEST(HFRegions, PeriodBelow4IsRefused) {
    for (int p : {3, 2, 1, 0, -4}) {
        SCOPED_TRACE(p);
        Bild f(16, 48, 32, 48);
        Farbig(f, 0, 700, 500, 300);
        CBereich_Offset reg = Region(0, 0, 16, 48);
        HFFarbinterpolationA003 a(p);
        HFFarbinterpolationB008 b(p);
        HFFarbinterpolationD002 d(p);
        a.Interpolate(&reg, &f.mBay, &f.mR, &f.mG, &f.mB);
        b.Interpolate(&reg, &f.mBay, &f.mR, &f.mG, &f.mB);
        b.InterpolateGrau(&reg, &f.mBay, &f.mG);
        d.Interpolate(&reg, &f.mBay, &f.mR, &f.mG, &f.mB);
        EXPECT_TRUE(f.Unberuehrt());
    }
}

// Tiny regions at all four corners, regions reaching past the frame, and
// small frames run whole (the facade's mirrored strip copies).
TEST(HFRegions, TinyRegionsAtTheCornersStayInsideThePlanes) {
    for (auto& neu : AlleKlassen()) {
        Objekt ob = neu();
        SCOPED_TRACE(ob.name);
        const int P = ob.period, rows = 14, cols = 3 * P + 5;
        for (int h : {1, 2, 4, 6, 9})
            for (int w : {1, P, P + 3, 2 * P, cols + 4}) {
                // The widest region is four columns wider than the frame, so its right-hand
                // corners start at column -4.
                const int ecken[4][2] = {{0, 0}, {0, cols - w}, {rows - h, 0}, {rows - h, cols - w}};
                for (const auto& e : ecken) {
                    Bild f(rows, cols, ob.AusZeilen(rows), ob.AusSpalten(cols));
                    Farbig(f, 1, 900, 400, 100);
                    for (int phase = 0; phase < 4; ++phase) ob.Laufe(Region(e[0], e[1], h, w, phase), f);
                    ASSERT_TRUE(f.SchutzHeil()) << h << "x" << w << " at " << e[0] << "," << e[1];
                }
                // The strip copy: a frame of the region's size, planes of the mapped size.
                Bild s(h, w, std::max(1, ob.AusZeilen(h)), std::max(1, ob.AusSpalten(w)));
                Farbig(s, 0, 900, 400, 100);
                ob.Laufe(Region(0, 0, h, w), s);
                ASSERT_TRUE(s.SchutzHeil()) << "strip " << h << "x" << w;
            }
        // Regions outside the frame and planes of one sample.
        Bild f(rows, cols, 1, 1);
        ob.Laufe(Region(-5, -7, rows + 10, cols + 14), f);
        ob.Laufe(Region(rows + 2, cols + 2, 4, 4 * P), f);
        // The last row and column come out as -2000000000 + 2000000000 - 1 = -1, still within int,
        // so the extreme start and size reach the core without overflow in Region.
        ob.Laufe(Region(-2000000000, -2000000000, 2000000000, 2000000000), f);
        EXPECT_TRUE(f.SchutzHeil());
    }
}

}  // namespace

namespace {

// Mirroring repeats the edge sample: the row above the area takes the
// area's first row, the one above that its second; columns likewise.
TEST(HFMirror, RandSpiegelungFillsOutsideTheNarrowedArea) {
    HFFarbinterpolationA001 a(4);
    Bild f(12, 24, 12, 12);
    Spaltenkodiert(f);
    CBereich_Offset reg = Region(0, 0, 12, 24);
    a.Interpolate(&reg, &f.mBay, &f.mR, &f.mG, &f.mB);
    ASSERT_GT(a.outRowCount, 4);
    a.RandSpiegelung(2, 2, 0, 0);
    const int r0 = a.outFirstRow, c0 = a.outFirstColumn;
    const int r1 = r0 + a.outRowCount - 1, c1 = c0 + a.outColumnCount - 1;
    for (int c = c0; c <= c1; ++c) {
        EXPECT_EQ(f.G(r0, c), f.G(r0 - 1, c)) << c;
        EXPECT_EQ(f.G(r0 + 1, c), f.G(r0 - 2, c)) << c;
    }
    // Runs over the full plane height, not just the area, so the corners have to be filled as
    // well.
    for (int r = 0; r < 12; ++r) {
        EXPECT_EQ(f.R(r, c0), f.R(r, c0 - 1)) << r;
        if (c1 + 1 < 12) {
            EXPECT_EQ(f.R(r, c1), f.R(r, c1 + 1)) << r;
        }
    }
    // The distance below the edge is reflected to the inside: row r1 + 1 takes r1, and r1 + 2
    // takes r1 - 1.
    for (int r = r1 + 1; r < 12; ++r) EXPECT_EQ(f.B(r1 - (r - r1 - 1), c0), f.B(r, c0)) << r;
    EXPECT_TRUE(f.SchutzHeil());
    a.RandSpiegelung(nullptr);  // a missing plane is skipped
}

}  // namespace
