// The reduced-image builders through the facade: which raw rows land on
// which output rows, the aligned start, and refusals.
#include "FacadeFixture.h"

#include <gtest/gtest.h>

#include <vector>

using namespace pvitest;

namespace {

using P = PavetInterpolationsInterface1;
using Lauf = int (P::*)(CBereich_Offset*, CI2Matrix*, CI2Matrix*);

// Raw sample 100 y + x: a row's mean with the row d below is 100 y + 50 d + x.
Ebene Zeilenbild(int rows, int cols) {
    Ebene e(rows, cols, 0);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) e.At(y, x) = static_cast<uint16_t>(100 * y + x);
    return e;
}

// Expected output row: the mean of raw rows a and b (a == b: a copy), from
// raw column c0.
struct Zeile {
    int a, b;
};

void Pruefe(const Ebene& out, const std::vector<Zeile>& zeilen, int cols, int c0, const char* name) {
    for (size_t o = 0; o < zeilen.size(); ++o)
        for (int x = 0; x < cols; ++x)
            ASSERT_EQ(out.At(static_cast<int>(o), x), 50 * (zeilen[o].a + zeilen[o].b) + c0 + x)
                << name << " row " << o << " column " << x;
    // Nothing beyond the pattern's rows.
    for (int y = static_cast<int>(zeilen.size()); y < out.m.rows; ++y)
        for (int x = 0; x < out.m.columns; ++x) ASSERT_EQ(out.At(y, x), kUnberuehrt) << name << " " << y;
}

}  // namespace

TEST(FacadeHFCreate, RowsOfEveryGroupPattern) {
    struct Fall {
        const char* name;
        Lauf lauf;
        std::vector<Zeile> zeilen;
    };
    auto kopien = [](int gruppe, int zweite, int n) {
        std::vector<Zeile> z;
        for (int g = 0; g < n; g += gruppe) {
            z.push_back({g, g});
            z.push_back({g + zweite, g + zweite});
        }
        return z;
    };
    const Fall faelle[] = {
        {"000", &P::HFCreate000Run, {{0, 2}, {7, 9}, {12, 14}, {19, 21}, {24, 26}, {31, 33}}},
        {"001", &P::HFCreate001Run, {{0, 4}, {9, 13}, {16, 20}, {25, 29}}},
        {"002", &P::HFCreate002Run, kopien(4, 1, 40)},
        {"003", &P::HFCreate003Run, kopien(4, 1, 40)},
        {"005", &P::HFCreate005Run, kopien(8, 3, 40)},
        {"008", &P::HFCreate008Run, kopien(10, 5, 40)},
    };
    for (const Fall& c : faelle) {
        auto f = NeueFacade();
        Ebene raw = Zeilenbild(40, 8);
        Ebene out(24, 8);
        CBereich_Offset reg = Bereich(0, 0, 39, 7, 0);
        ASSERT_EQ((f.get()->*c.lauf)(&reg, &raw.m, &out.m), PVI_OK) << c.name;
        Pruefe(out, c.zeilen, 8, 0, c.name);
        const auto s = Schritte(*f);
        ASSERT_EQ(s.size(), 2u);
        EXPECT_EQ(s[0].second, "Start");
        EXPECT_EQ(s[1].second, "Ende");
    }
}

// 24 rows from the red row: n = 13, two groups, four output rows.
TEST(FacadeHFCreate, Create000On24Rows) {
    auto f = NeueFacade();
    Ebene raw = Zeilenbild(30, 6);
    Ebene out(6, 6);
    CBereich_Offset reg = Bereich(0, 0, 23, 5, 0);
    ASSERT_EQ(f->HFCreate000Run(&reg, &raw.m, &out.m), PVI_OK);
    Pruefe(out, {{0, 2}, {7, 9}, {12, 14}, {19, 21}}, 6, 0, "000");
}

// A region starting on an odd row and column with phase 0 starts at the
// even row and column before them; phase 3 at the odd ones.
TEST(FacadeHFCreate, StartAlignsToTheRedPixelsParity) {
    auto f = NeueFacade();
    Ebene raw = Zeilenbild(20, 16);
    Ebene out(8, 12);
    CBereich_Offset reg = Bereich(3, 5, 10, 12, 0);
    ASSERT_EQ(f->HFCreate002Run(&reg, &raw.m, &out.m), PVI_OK);
    // Rows 2 to 10 (n = 8), columns 4 to 11 (k = 8).
    Pruefe(out, {{2, 2}, {3, 3}, {6, 6}, {7, 7}}, 8, 4, "002");
    for (int y = 0; y < 4; ++y) EXPECT_EQ(out.At(y, 8), kUnberuehrt);

    Ebene out3(8, 12);
    CBereich_Offset reg3 = Bereich(3, 5, 10, 12, 3);
    ASSERT_EQ(f->HFCreate002Run(&reg3, &raw.m, &out3.m), PVI_OK);
    Pruefe(out3, {{3, 3}, {4, 4}, {7, 7}, {8, 8}}, 8, 5, "002 phase 3");
}

// 006 and 007: two pixels per four columns, 2 x 2 means of two rows.
TEST(FacadeHFCreate, QuarterBuildersAndTheirOneOperation) {
    auto f = NeueFacade();
    Ebene raw = Zeilenbild(48, 8);
    Ebene out(4, 4);
    CBereich_Offset reg = Bereich(0, 0, 19, 7, 0);
    ASSERT_EQ(f->HFCreate006Run(&reg, &raw.m, &out.m), PVI_OK);
    // k = 8: one group of four columns, two pixels; n = 20: groups at 0, 5.
    for (int o = 0; o < 2; ++o) {
        const int a = 5 * o, b = 5 * o + 2;
        EXPECT_EQ(out.At(o, 0), (100 * a + 100 * a + 2 + 100 * b + 100 * b + 2) >> 2) << o;
        EXPECT_EQ(out.At(o, 1), (100 * a + 1 + 100 * a + 3 + 100 * b + 1 + 100 * b + 3) >> 2) << o;
        EXPECT_EQ(out.At(o, 2), kUnberuehrt);
    }
    EXPECT_EQ(out.At(2, 0), kUnberuehrt);

    CBereich_Offset reg7 = Bereich(0, 0, 47, 7, 0);
    std::vector<std::vector<uint16_t>> ergebnisse;
    for (Lauf lauf : {&P::HFCreate007Run, &P::HFCreate007Run2, &P::HFCreate007Run3}) {
        Ebene o7(6, 4);
        ASSERT_EQ((f.get()->*lauf)(&reg7, &raw.m, &o7.m), PVI_OK);
        ergebnisse.push_back(o7.px);
    }
    EXPECT_EQ(ergebnisse[0], ergebnisse[1]);
    EXPECT_EQ(ergebnisse[0], ergebnisse[2]);
    // n = 48: groups from rows 2 and 22; rows 2 and 8, 13 and 17, 22 and 28, 33 and 37.
    const int paare[4][2] = {{2, 8}, {13, 17}, {22, 28}, {33, 37}};
    for (int o = 0; o < 4; ++o)
        EXPECT_EQ(ergebnisse[0][static_cast<size_t>(o) * 4], (200 * paare[o][0] + 200 * paare[o][1] + 4) >> 2) << o;
    EXPECT_EQ(ergebnisse[0][16], kUnberuehrt);
}

TEST(FacadeHFCreate, RefusesAnOutputSmallerThanThePattern) {
    auto f = NeueFacade();
    Ebene raw = Zeilenbild(40, 8);
    CBereich_Offset reg = Bereich(0, 0, 39, 7, 0);
    Ebene flach(19, 8), schmal(20, 7);
    EXPECT_EQ(f->HFCreate002Run(&reg, &raw.m, &flach.m), PVI_FEHLER_GROESSE);
    EXPECT_EQ(f->HFCreate000Run(&reg, &raw.m, &schmal.m), PVI_FEHLER_GROESSE);
    EXPECT_EQ(f->HFCreate008Run(nullptr, &raw.m, &flach.m), PVI_FEHLER_GROESSE);
    for (uint16_t v : flach.px) ASSERT_EQ(v, kUnberuehrt);
    for (uint16_t v : schmal.px) ASSERT_EQ(v, kUnberuehrt);
    // A region reaching past the frame is clamped to it.
    Ebene out(20, 8);
    CBereich_Offset gross = Bereich(-3, -3, 100, 100, 0);
    EXPECT_EQ(f->HFCreate002Run(&gross, &raw.m, &out.m), PVI_OK);
    EXPECT_EQ(out.At(19, 7), 100 * 37 + 7);
}
