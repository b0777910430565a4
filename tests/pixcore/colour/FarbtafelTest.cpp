/*
 * Tests how colour charts are read from images, corrected for uneven light, described by spectra
 * and masked. Images and charts are painted with values that follow a simple formula, so each
 * expected number can be worked out by hand. The searches turn pixels into patch means, the
 * normalisation turns those into factors per cell, and the spectrum and mask functions work on
 * tables and vectors in place. Patches are numbered column by column, while matrices are stored
 * row by row, and many checks exist to catch a mix-up of the two.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "colour/ColorCheckerFunktionen.h"
#include "colour/FarbtafelNormierung.h"
#include "colour/FarbtafelSuche.h"
#include "pixcore/DMatrix.h"
#include "pixcore/FarbTripel.h"
#include "pixcore/Matrizen.h"

namespace {

// Owns an image matrix and releases it in the destructor. Hand it on by reference so that one
// object remains responsible for the memory.
struct Ebene {
    CI2Matrix m;
    Ebene(int rows, int cols, uint16_t v = 0) {
        m.Create(rows, cols);
        std::fill(m.data, m.data + rows * cols, v);
    }
    ~Ebene() { m.Clear(); }
    uint16_t& operator()(int r, int c) { return m.data[r * m.columns + c]; }
};

// Bayer RGGB (phase 0): red at even row and column, blue at odd both.
void MaleBayer(Ebene& e, int r0, int r1, int c0, int c1, const double farbe[3], double rauschen, std::mt19937& z) {
    // With a noise of 0 no number is drawn, so the generator does not advance and the colours are
    // painted exactly.
    std::normal_distribution<double> n(0, rauschen);
    for (int r = r0; r < r1; ++r)
        for (int c = c0; c < c1; ++c) {
            // Row and column are counted from the image corner, not the patch corner, so the
            // pattern continues unbroken across patches. Half of the pixels are green.
            const int k = (r % 2 == 0 && c % 2 == 0) ? 0 : (r % 2 == 1 && c % 2 == 1) ? 2 : 1;
            e(r, c) = static_cast<uint16_t>(std::lround(farbe[k] + (rauschen > 0 ? n(z) : 0.0)));
        }
}

// Each patch is painted with a wrong value first and its true colour only in the middle, so a
// search that reads too far out is exposed by its means.
TEST(Farbtafel, GridSearchReadsTheCentralThirdColumnByColumn) {
    // 4 x 6 patches of 30 x 30 pixels at pitch 40 from (10, 10).
    Ebene bild(170, 250, 0);
    std::mt19937 z(5);
    std::vector<std::array<double, 3>> farben;
    // The column is the outer loop, so farben[k] belongs to row k % 4 and column k / 4, the order
    // expected of the search.
    for (int j = 0; j < 6; ++j)
        for (int i = 0; i < 4; ++i) {
            // Red changes with the row, green with the column and blue with both, so patches read
            // in the wrong order cannot match.
            const double f[3] = {1000.0 + 500 * i, 4000.0 + 300 * j, 9000.0 - 700 * i - 200 * j};
            farben.push_back({f[0], f[1], f[2]});
            const int r0 = 10 + 40 * i, c0 = 10 + 40 * j;
            const double falsch[3] = {16000, 16000, 16000};
            // One such pixel among the 25 red samples of the first patch would raise its mean by
            // (16000 - 1000) / 25 = 600, far beyond the tolerance of 20.
            MaleBayer(bild, r0, r0 + 30, c0, c0 + 30, falsch, 0, z);  // outside the central third
            MaleBayer(bild, r0 + 10, r0 + 20, c0 + 10, c0 + 20, f, 20.0, z);
        }
    ColorCheckerTafelsuche_Prm p;
    // First start, first end and second start describe the grid in each direction: 10 to 40 is one
    // patch, and 50 - 10 = 40 is the pitch.
    p.ersteZeile = 10;
    p.endZeile = 40;
    p.zweiteZeile = 50;
    p.zeilen = 4;
    p.ersteSpalte = 10;
    p.endSpalte = 40;
    p.zweiteSpalte = 50;
    p.spalten = 6;
    p.bayerPhase = 0;
    FarbTripelVektor mittel(1), sigma(1);
    mittel.AddFarbTripel(1, 2, 3);  // emptied first
    ASSERT_EQ(ColorCheckerTafelsuche(&p, &bild.m, &mittel, &sigma), 1);
    ASSERT_EQ(mittel.count, 24);
    ASSERT_EQ(sigma.count, 24);
    for (int k = 0; k < 24; ++k) {
        const FarbTripel* m = mittel.GetElement(k);
        // 25 red, 50 green, 25 blue samples of sigma 20: five standard errors.
        EXPECT_NEAR(m->p1, farben[k][0], 20) << k;
        EXPECT_NEAR(m->p2, farben[k][1], 15) << k;
        EXPECT_NEAR(m->p3, farben[k][2], 20) << k;
        EXPECT_NEAR(sigma.GetElement(k)->p2, 20, 6) << k;
    }
    // The same search again does not accumulate.
    ASSERT_EQ(ColorCheckerTafelsuche(&p, &bild.m, &mittel, &sigma), 1);
    EXPECT_EQ(mittel.count, 24);

    // A last patch column reaching the image's right border gives zeros; the
    // patches after it are still read.
    Ebene schmal(170, 229, 0);
    // The same picture cut to 229 columns, so the last valid column index is 228.
    for (int r = 0; r < 170; ++r)
        for (int c = 0; c < 229; ++c) schmal(r, c) = bild(r, c);
    p.ersteSpalte = 10 + 40 * 4;  // columns 4 and 5; column 5's region ends at 229
    p.endSpalte = p.ersteSpalte + 30;
    p.zweiteSpalte = p.ersteSpalte + 40;
    p.spalten = 2;
    ASSERT_EQ(ColorCheckerTafelsuche(&p, &schmal.m, &mittel, &sigma), 1);
    ASSERT_EQ(mittel.count, 8);
    // The first patch of this search is patch 16 of the full chart, row 0 of column 4.
    EXPECT_NEAR(mittel.GetElement(0)->p1, farben[16][0], 20);
    // Entries 4 to 7 belong to the cut column. They stay in the list as zeros, so the numbering of
    // the patches holds.
    EXPECT_EQ(mittel.GetElement(4)->p1, 0);
    EXPECT_EQ(sigma.GetElement(7)->p3, 0);

    ColorCheckerTafelsuche_Prm o;
    // Both triples are out of order; the function must sort each one for itself, without mixing
    // rows and columns.
    o.ersteZeile = 50;
    o.endZeile = 10;
    o.zweiteZeile = 30;
    o.ersteSpalte = 3;
    o.endSpalte = 2;
    o.zweiteSpalte = 1;
    ColorCheckerTafelsuchePrmOrdnung(&o);
    EXPECT_EQ(std::vector<int>({o.ersteZeile, o.endZeile, o.zweiteZeile, o.ersteSpalte, o.endSpalte, o.zweiteSpalte}),
              std::vector<int>({10, 30, 50, 1, 2, 3}));
}

// Since the planes hold their own coordinates, the means tell directly where each region was read
// and in which order.
TEST(Farbtafel, CornerSearchVisitsItsCentresInOrder) {
    // Plane 1 holds the row, plane 2 the column: a region's means are its
    // centre (minus half a pixel for the excluded end).
    Ebene zeile(260, 360), spalte(260, 360), eins(260, 360, 7);
    for (int r = 0; r < 260; ++r)
        for (int c = 0; c < 360; ++c) {
            zeile(r, c) = static_cast<uint16_t>(r);
            spalte(r, c) = static_cast<uint16_t>(c);
        }
    ColorTableSearch_Prm p;
    // Four corners as row and column. Three steps lead from column 100 to 300 and two from row 100
    // to 200, and the rows change fastest in the result.
    const double P[4][2] = {{100, 100}, {100, 300}, {200, 100}, {200, 300}};
    std::copy(&P[0][0], &P[0][0] + 8, &p.P[0][0]);
    p.nA = 3;
    p.nB = 2;
    // Half widths of 2 give the pixels c - 2 to c + 1. For centre 100 these are 98 to 101, with
    // the mean 99.5.
    p.hx = p.hy = 2;
    FarbTripelVektor mittel(1), sigma(1);
    ASSERT_EQ(ColorTableSearch(&p, &zeile.m, &spalte.m, &eins.m, &mittel, &sigma), 1);
    const double erwartet[6][2] = {{100, 100}, {200, 100}, {100, 200}, {200, 200}, {100, 300}, {200, 300}};
    ASSERT_EQ(mittel.count, 6);
    for (int k = 0; k < 6; ++k) {
        EXPECT_DOUBLE_EQ(mittel.GetElement(k)->p1, erwartet[k][0] - 0.5) << k;
        EXPECT_DOUBLE_EQ(mittel.GetElement(k)->p2, erwartet[k][1] - 0.5) << k;
        EXPECT_DOUBLE_EQ(mittel.GetElement(k)->p3, 7) << k;
    }

    // A region leaving the planes, or starting before them, gives zeros.
    p.P[1][1] = p.P[3][1] = 359;
    // Moves one corner up to row 1, so its region would begin at row -1; its neighbour at row 200
    // stays inside and must still be read.
    p.P[0][0] = 1;
    ASSERT_EQ(ColorTableSearch(&p, &zeile.m, &spalte.m, &eins.m, &mittel, &sigma), 1);
    EXPECT_EQ(mittel.GetElement(0)->p3, 0);  // rows -1 .. 3
    EXPECT_EQ(mittel.GetElement(1)->p3, 7);
    EXPECT_EQ(mittel.GetElement(5)->p3, 0);  // columns 357 .. 361 leave the 360
    // Counts below 2 are refused with both vectors emptied.
    p.nB = 1;
    EXPECT_EQ(ColorTableSearch(&p, &zeile.m, &spalte.m, &eins.m, &mittel, &sigma), -1);
    EXPECT_EQ(mittel.count, 0);
    EXPECT_EQ(sigma.count, 0);
    // The form with a single plane must refuse the same count.
    EXPECT_EQ(ColorTableSearch(&p, &zeile.m, &mittel, &sigma), -1);
}

// Anchor cells of both charts (row, column).
std::vector<std::pair<int, int>> Anker(int zeilen) {
    // Patch p lies in row p % 12 and column p / 12. The middle entries 113, 114, 125 and 126 are
    // the cells (5, 9), (6, 9), (5, 10) and (6, 10) around the centre.
    const std::vector<int> patches240 = {0,   3,   6,   9,   23,  36,  59,  72,  95,  108, 113, 114,
                                         125, 126, 131, 144, 167, 180, 203, 216, 230, 233, 236, 239};
    const std::vector<int> patches140 = {0, 3, 6, 9, 30, 39, 44, 60, 69, 90, 95, 99, 130, 133, 136, 139};
    std::vector<std::pair<int, int>> a;
    // Any row count other than 12 selects the 140-patch list.
    for (int p : zeilen == 12 ? patches240 : patches140) a.push_back({p % zeilen, p / zeilen});
    return a;
}

// A plane is what linear interpolation reproduces exactly. The slopes differ in size and sign, so
// swapped rows and columns would show.
double Ebene3(int r, int c) { return 1000 + 37.5 * r - 11.25 * c; }

TEST(Farbtafel, AnchorsOnAPlaneFillThePlane) {
    struct Fall {
        int zeilen, spalten;
        int (*fuelle)(DMatrix*);
    };
    for (const Fall& f : {Fall{12, 20, CC240NormMatrixBelegung0}, Fall{10, 14, CC140NormMatrixBelegung0}}) {
        DMatrix M(f.zeilen, f.spalten);
        // An impossible value for this plane, so a cell left unfilled is noticed.
        std::fill(M.data, M.data + f.zeilen * f.spalten, -999.0);
        for (auto [r, c] : Anker(f.zeilen)) M.data[r * f.spalten + c] = Ebene3(r, c);
        ASSERT_EQ(f.fuelle(&M), 1);
        for (int r = 0; r < f.zeilen; ++r)
            for (int c = 0; c < f.spalten; ++c) EXPECT_NEAR(M.data[r * f.spalten + c], Ebene3(r, c), 1e-9) << r << "," << c;
        DMatrix falsch(f.zeilen + 1, f.spalten);
        EXPECT_EQ(f.fuelle(&falsch), -1);
    }
}

// Only the border of each block is given, and the inside must follow from it. The sizes cover even
// and odd, square, wide and tall blocks.
TEST(Farbtafel, QuadrantFillsReproduceAPlanarRing) {
    for (auto [h, w] : std::vector<std::pair<int, int>>{{6, 10}, {5, 5}, {6, 5}, {5, 6}, {9, 4}, {4, 9}, {7, 7}, {3, 3}}) {
        DMatrix Q(h, w);
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) {
                const bool ring = r == 0 || c == 0 || r == h - 1 || c == w - 1;
                // The inside starts with nonsense that must be overwritten. With 3 x 3 it starts
                // at 5 and is expected to stay 5, as that size is left as it is.
                Q.data[r * w + c] = ring ? Ebene3(r, c) : (h == 3 ? 5.0 : -1e6);
            }
        ASSERT_EQ(CCNormQuadrantInterpolation(&Q), 1);
        for (int r = 1; r < h - 1; ++r)
            for (int c = 1; c < w - 1; ++c)
                EXPECT_NEAR(Q.data[r * w + c], h == 3 ? 5.0 : Ebene3(r, c), 1e-9) << h << "x" << w << " " << r << "," << c;
    }
    DMatrix Q(6, 10);
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 10; ++c) Q.data[r * 10 + c] = (r == 0 || c == 0 || r == 5 || c == 9) ? Ebene3(r, c) : 0;
    ASSERT_EQ(CC240NormQuadrantInterpolation(&Q), 1);
    for (int r = 1; r < 5; ++r)
        for (int c = 1; c < 9; ++c) EXPECT_NEAR(Q.data[r * 10 + c], Ebene3(r, c), 1e-9) << r << "," << c;
    // This form takes 6 x 10 only, so one column fewer is refused.
    DMatrix falsch(6, 9);
    EXPECT_EQ(CC240NormQuadrantInterpolation(&falsch), -1);
}

// A chart of `n` patches with varied reference colours, its anchors all at
// one level, measured under a planar illumination.
struct Tafel {
    FarbTripelVektor ref{1}, meas{1};
    // The light factor is taken per cell and multiplied into each channel. Anchors all have the
    // reference 50, so their measured values differ only through the light.
    Tafel(int n, int zeilen, std::function<double(int, int)> licht) {
        const auto anker = Anker(zeilen);
        for (int p = 0; p < n; ++p) {
            const int r = p % zeilen, c = p / zeilen;
            bool istAnker = false;
            for (auto a : anker) istAnker |= a.first == r && a.second == c;
            const double f[3] = {istAnker ? 50.0 : 20.0 + p % 7, istAnker ? 50.0 : 30.0 + p % 5, istAnker ? 50.0 : 10.0 + p % 3};
            ref.AddFarbTripel(f[0], f[1], f[2]);
            const double l = licht(r, c);
            // Green gets an extra gain of 2. It must survive the correction, which shows that each
            // channel is related to its own level.
            meas.AddFarbTripel(f[0] * l, 2 * f[1] * l, f[2] * l);
        }
    }
};

TEST(Farbtafel, CorrectionRemovesAPlanarIlluminationAndKeepsTheCentreLevel) {
    auto licht = [](int r, int c) { return 1.0 + 0.04 * r - 0.015 * c; };
    Tafel t240(240, 12, licht);
    ASSERT_EQ(CC240Kalibrierung2(&t240.ref, &t240.meas), 1);
    // The level to keep is the mean of the four middle cells: 1.065, 1.05, 1.105 and 1.09 give
    // 1.0775.
    const double mitte240 = (licht(5, 9) + licht(5, 10) + licht(6, 9) + licht(6, 10)) / 4;
    for (int p = 0; p < 240; ++p) {
        EXPECT_NEAR(t240.meas.GetElement(p)->p1, t240.ref.GetElement(p)->p1 * mitte240, 1e-9) << p;
        EXPECT_NEAR(t240.meas.GetElement(p)->p2, 2 * t240.ref.GetElement(p)->p2 * mitte240, 1e-9) << p;
    }
    Tafel t140(140, 10, licht);
    ASSERT_EQ(CC140Kalibrierung2(&t140.ref, &t140.meas), 1);
    // The smaller chart keeps the level of the single cell (4, 4), here 1 + 0.16 - 0.06 = 1.1.
    for (int p = 0; p < 140; ++p) EXPECT_NEAR(t140.meas.GetElement(p)->p3, t140.ref.GetElement(p)->p3 * licht(4, 4), 1e-9) << p;

    // Measured values proportional to the reference: factors 1.
    Tafel gleich(240, 12, [](int, int) { return 3.0; });
    FarbTripelVektor vorher(gleich.meas);
    ASSERT_EQ(CC240Kalibrierung2(&gleich.ref, &gleich.meas), 1);
    for (int p = 0; p < 240; ++p) EXPECT_NEAR(gleich.meas.GetElement(p)->p2, vorher.GetElement(p)->p2, 1e-9);
}

TEST(Farbtafel, ShadingMatricesAndTheirConversion) {
    auto licht = [](int r, int c) { return 1.0 + 0.04 * r - 0.015 * c; };
    Tafel t(240, 12, licht);
    Ebene a(12, 20), b(12, 20), c(12, 20);
    FarbTripelVektor vorher(t.meas);
    ASSERT_EQ(CC240ShadingMatrix(&t.ref, &t.meas, &a.m, &b.m, &c.m), 1);
    // Factors are stored as integers relative to this cell, where 10000 stands for 1.
    EXPECT_EQ(a(6, 10), 10000);
    // Factor at (0, 19) over the factor at (6, 10), truncated.
    const int erwartet = static_cast<int>(10000 * licht(6, 10) / licht(0, 19));
    EXPECT_NEAR(a(0, 19), erwartet, 1);
    EXPECT_EQ(t.meas.GetElement(17)->p1, vorher.GetElement(17)->p1);  // meas is not changed

    DMatrix M(2, 3);
    // Chosen for the limits: 0.99995 gives 9999.5, 7 gives 70000, -2 lies below the range, and
    // 6.5536 gives 65536, just one too many for 16 bits.
    const double werte[6] = {1.0, 0.99995, 7.0, -2.0, 0.5, 6.5536};
    std::copy(werte, werte + 6, M.data);
    Ebene out(2, 3, 1);
    ASSERT_EQ(CCNormmatrixZuBildMatrix(10000, 0, 0, &M, &out.m), 1);
    EXPECT_EQ(out(0, 1), 9999);   // truncated
    EXPECT_EQ(out(0, 2), 65535);  // limited, not wrapped
    EXPECT_EQ(out(1, 0), 0);
    EXPECT_EQ(out(1, 1), 5000);
    EXPECT_EQ(out(1, 2), 65535);
    // The reference cell becomes 0 and can no longer serve as divisor; the call after this one
    // names a row past the end. Both must leave the target alone.
    M.data[0] = 0;
    Ebene unberuehrt(2, 3, 1);
    EXPECT_EQ(CCNormmatrixZuBildMatrix(10000, 0, 0, &M, &unberuehrt.m), -1);
    EXPECT_EQ(CCNormmatrixZuBildMatrix(10000, 2, 0, &M, &unberuehrt.m), -1);
    EXPECT_EQ(unberuehrt(1, 1), 1);
}

// Wrong sizes are refused before anything is written, and cells that would lead to a division by 0
// get a neutral factor.
TEST(Farbtafel, NormalisationRefusals) {
    auto licht = [](int, int) { return 1.0; };
    Tafel kurz(239, 12, licht);
    FarbTripelVektor vorher(kurz.meas);
    EXPECT_EQ(CC240Kalibrierung2(&kurz.ref, &kurz.meas), -1);
    EXPECT_EQ(kurz.meas.GetElement(5)->p2, vorher.GetElement(5)->p2);
    Tafel lang(141, 10, licht);
    EXPECT_EQ(CC140Kalibrierung2(&lang.ref, &lang.meas), -1);
    Tafel t(140, 10, licht);
    // Only the third target has the wrong size, so an untouched first one shows that all three are
    // checked before writing.
    Ebene a(10, 14, 3), b(10, 14, 3), falsch(10, 13, 3);
    EXPECT_EQ(CC140ShadingMatrix(&t.ref, &t.meas, &a.m, &b.m, &falsch.m), -1);
    EXPECT_EQ(a(0, 0), 3);  // nothing written

    // A measured cell of 0 gets the factor 1; so does every cell when the
    // reference centre is 0.
    DMatrix P(12, 20), M(12, 20);
    // The centre sums are 4 x 2 = 8 for the reference and 4 x 4 = 16 for the measurement.
    std::fill(P.data, P.data + 240, 2.0);
    std::fill(M.data, M.data + 240, 4.0);
    M.data[3] = 0;
    ASSERT_EQ(CC240NormMatrixXyzRgb0(&P, &M), 1);
    EXPECT_EQ(M.data[3], 1.0);
    EXPECT_EQ(M.data[4], 1.0);  // 2 x (16 / 8) / 4
    std::fill(P.data, P.data + 240, 0.0);
    std::fill(M.data, M.data + 240, 4.0);
    ASSERT_EQ(CC240NormMatrixXyzRgb0(&P, &M), 1);
    EXPECT_EQ(M.data[100], 1.0);
    EXPECT_EQ(CC240NormMatrixXyzRgb1(&P, &M, 0.0, 2.0), -1);

    FarbTripelVektor v(1);
    // The three channels differ by tens, so a value tells both its patch and its channel.
    for (int k = 0; k < 6; ++k) v.AddFarbTripel(k, 10 + k, 20 + k);
    DMatrix N(2, 3), klein(2, 2);
    // Channel 1 is the second component. Patches go down the columns, so patch 2 is the first of
    // the second column.
    ASSERT_EQ(CCVektorZuNormmatrix(&v, 1, &N), 1);
    EXPECT_EQ(N.data[1], 12);  // row 0, column 1 holds patch 2
    EXPECT_EQ(CCVektorZuNormmatrix(&v, 1, &klein), -1);
    DVektor d(6), kurzD(5);
    ASSERT_EQ(CCNormmatrixZuNormVektor(&N, &d), 1);
    // Going back to a vector restores the patch order.
    EXPECT_EQ(d.data[2], 12);
    EXPECT_EQ(CCNormmatrixZuNormVektor(&N, &kurzD), -1);
    DMatrix M240(12, 20);
    EXPECT_EQ(CC240VektorZuNormmatrix(&v, 0, &M240), -1);
    DVektor d239(239);
    EXPECT_EQ(CC240NormmatrixZuNormVektor(&M240, &d239), -1);
}

// A table of one wavelength row (500, 510, ..., 550 nm) and `spektren` rows.
struct Tabelle : Ebene {
    // The base fills the whole table, wavelength row included, so that row has to be written
    // afterwards. It holds tenths of a nanometre: 5000 is 500 nm. Spectra begin in row 1.
    explicit Tabelle(int spektren, uint16_t wert = 0) : Ebene(spektren + 1, 6, wert) {
        for (int j = 0; j < 6; ++j) (*this)(0, j) = static_cast<uint16_t>(5000 + 100 * j);
    }
};

TEST(Farbtafel, SpectrumInserts) {
    ColorCheckerFunktionen001 f;
    Tabelle t(2);
    ASSERT_EQ(f.InsertGaussSpalte(&t.m, 1, 0, 1, 1, 500, 10), 0);
    EXPECT_EQ(t(1, 0), 10000);
    // exp(-0.5) is 0.6065, stored with 10000 as 1.
    EXPECT_EQ(t(1, 1), 6065);  // one sigma away
    // Two rows stepping from 0.5 to 1.
    ASSERT_EQ(f.InsertGaussSpalte(&t.m, 2, 0, 0.5, 1, 500, 10), 0);
    EXPECT_EQ(t(1, 0), 5000);
    EXPECT_EQ(t(2, 0), 10000);
    ASSERT_EQ(f.InsertGeradeSpalte(&t.m, 1, 0, 0.8, 0.8, 0.2), 0);
    // The level is the higher end of the line. A slope of 0.2 rises from 0.6 to 0.8, with 0.68 at
    // column 2 of 5; the negative slope below falls from 0.8 to 0.6.
    EXPECT_EQ(t(1, 0), 6000);
    EXPECT_EQ(t(1, 5), 8000);
    EXPECT_EQ(t(1, 2), 6800);
    ASSERT_EQ(f.InsertGeradeSpalte(&t.m, 1, 1, 0.8, 0.8, -0.2), 0);
    EXPECT_EQ(t(2, 0), 8000);
    EXPECT_EQ(t(2, 5), 6000);

    Tabelle p(1, 9000);
    // 0.9 + 0.2 exceeds 1 and is limited to 10000; taking off 1.5 afterwards stops at 0.
    ASSERT_EQ(f.InsertGaussSpaltePlus(&p.m, 1, 0, 0.2, 0.2, 500, 10), 0);
    EXPECT_EQ(p(1, 0), 10000);
    ASSERT_EQ(f.InsertGaussSpalteMinus(&p.m, 1, 0, 1.5, 1.5, 500, 10), 0);
    EXPECT_EQ(p(1, 0), 0);
    // Stored values saturate instead of wrapping: a negative level in the
    // form limited only above, a negative amount in the form limited below.
    Tabelle s(1, 60000);
    ASSERT_EQ(f.InsertGaussSpalte(&s.m, 1, 0, -1, -1, 500, 10), 0);
    EXPECT_EQ(s(1, 0), 0);
    Tabelle u(1, 60000);
    // Subtracting -1 adds 10000 to 60000, which no longer fits into 16 bits.
    ASSERT_EQ(f.InsertGaussSpalteMinus(&u.m, 1, 0, -1, -1, 500, 10), 0);
    EXPECT_EQ(u(1, 0), 65535);

    // The cumulated bell ends at the level; a bell quantised to 0 leaves 0.
    Tabelle g(1);
    ASSERT_EQ(f.InsertGaussIntegralSpalte(&g.m, 1, 0, 0.6, 0.6, 525, 20), 0);
    EXPECT_NEAR(g(1, 5), 6000, 1);
    EXPECT_LT(g(1, 0), g(1, 3));
    Tabelle leer(1, 7);
    // The bell lies at 100 nm with a width of 1, far from the table's 500 to 550 nm, so its sum is
    // 0 and cannot be scaled to the level. The old 7 must still be replaced.
    ASSERT_EQ(f.InsertGaussIntegralSpalte(&leer.m, 1, 0, 1, 1, 100, 1), 0);
    EXPECT_EQ(leer(1, 3), 0);
    Tabelle plus(1, 100);
    ASSERT_EQ(f.InsertGaussIntegralSpaltePlus(&plus.m, 1, 0, 0.5, 0.5, 525, 20), 0);
    // The old 100 plus the full level of 5000 at the last wavelength.
    EXPECT_EQ(plus(1, 5), 5100);

    // Blocks outside the table are refused with the table unchanged.
    Tabelle r(2, 123);
    // Two spectra from offset 1 would need rows 2 and 3, but the table ends at row 2. The calls
    // below try too many spectra, none at all and a negative offset.
    EXPECT_EQ(f.InsertGaussSpalte(&r.m, 2, 1, 1, 1, 500, 10), 1);
    EXPECT_EQ(f.InsertGeradeSpalte(&r.m, 3, 0, 1, 1, 0.1), 1);
    EXPECT_EQ(f.InsertGaussIntegralSpalteMinus(&r.m, 0, 0, 1, 1, 500, 10), 1);
    EXPECT_EQ(f.InsertGaussSpaltePlus(&r.m, 1, -1, 1, 1, 500, 10), 1);
    EXPECT_EQ(r(1, 0), 123);
    EXPECT_EQ(r(2, 5), 123);

    // Table copies.
    Tabelle quelle(1, 42), ziel(3, 0);
    // A single source spectrum reaches even the last row of a larger target; the other direction
    // is refused.
    ASSERT_EQ(f.InitSpektrum(&quelle.m, &ziel.m), 0);
    EXPECT_EQ(ziel(3, 2), 42);
    EXPECT_EQ(f.InitSpektrum(&ziel.m, &quelle.m), 1);
    // The target's last spectrum is row 3.
    EXPECT_EQ(f.CopySpektrum(&ziel.m, 1, 4), 1);
    ziel(1, 1) = 9;
    ASSERT_EQ(f.CopySpektrum(&ziel.m, 1, 2), 0);
    EXPECT_EQ(ziel(2, 1), 9);
    Ebene anders(2, 5);
    EXPECT_EQ(f.InitSpektrumFrequenzen(&quelle.m, &anders.m), 1);
}

TEST(Farbtafel, InfraredCorrectionsAndMasks) {
    ColorCheckerFunktionen001 f;
    Sensor_RGBVektor v(1);
    for (int k = 0; k < 4; ++k) v.AddRGB(1, 1, 1);
    ASSERT_EQ(f.RGBVektorIRKorrektur(&v, 3, 1, 2.0), 0);  // patches 3 .. 5, only 3 exists
    EXPECT_EQ(v.GetElement(3)->p1, 2);
    EXPECT_EQ(v.GetElement(2)->p1, 1);
    EXPECT_EQ(v.GetElement(0)->p1, 1);
    DVektor faktor(4);
    // Only positive factors act. Patch 0 becomes 3, patches 1 and 2 keep their 1, and patch 3 goes
    // from 2 back to 1.
    const double fk[4] = {3, 0, -1, 0.5};
    std::copy(fk, fk + 4, faktor.data);
    ASSERT_EQ(f.RGBVektorIRKorrektur(&v, &faktor), 0);
    EXPECT_EQ(v.GetElement(0)->p1, 3);
    EXPECT_EQ(v.GetElement(1)->p1, 1);
    EXPECT_EQ(v.GetElement(2)->p1, 1);
    EXPECT_EQ(v.GetElement(3)->p1, 1);
    DVektor kurz(3);
    EXPECT_EQ(f.RGBVektorIRKorrektur(&v, &kurz), -1);

    CIE_XYZVektor xyz(1);
    for (int k = 0; k < 4; ++k) xyz.AddXYZ(k, 0, 0);
    // The end is not included, so 2 to 2 is an empty range and adds nothing.
    ASSERT_EQ(f.XYZRGBVektorIRKorrektur(&xyz, &v, 2, 2, 5.0), 0);
    EXPECT_EQ(xyz.count, 4);
    ASSERT_EQ(f.XYZRGBVektorIRKorrektur(&xyz, &v, 2, 9, 5.0), 0);  // patches 2 and 3 only
    EXPECT_EQ(xyz.count, 6);
    EXPECT_EQ(v.count, 6);
    // Patches 2 and 3 are appended as 4 and 5. The XYZ values are copied unchanged, while the RGB
    // values are multiplied by 5.
    EXPECT_EQ(xyz.GetElement(5)->p1, 3);
    EXPECT_EQ(v.GetElement(4)->p1, 5);

    Sensor_RGBVektor p(1);
    p.AddRGB(0.8, 0.2, 0.2);
    p.AddRGB(0.5, 0.5, 0.5);
    p.AddRGB(0.1, 0.2, 0.9);
    IVektor m;
    // Neither 0 nor 1, so an entry the function fails to write is noticed.
    m.Create(3, -5);
    struct Fall {
        const char* name;
        std::function<int()> lauf;
        std::vector<int> erwartet;
    };
    // With this normal the plane compares R + G + B, which is 1.2, 1.5 and 1.2. Above 1.25 lies
    // only the grey patch; below 1.3 lie the two coloured ones.
    Sensor_RGB normale(1, 1, 1);
    const Fall faelle[] = {
        {"red", [&] { return f.AVVektorRot(&p, &m, 0.5); }, {0, 1, 1}},
        {"blue", [&] { return f.AVVektorBlau(&p, &m, 0.5); }, {1, 1, 0}},
        {"green", [&] { return f.AVVektorGruen(&p, &m, 0.1); }, {1, 1, 0}},
        {"blue >= green", [&] { return f.AVVektorBlauGEGruen(&p, &m); }, {0, 0, 0}},
        {"green >= blue", [&] { return f.AVVektorGruenGEBlau(&p, &m); }, {0, 0, 1}},
        {"plane plus", [&] { return f.AVVektorEbenePlus(&p, &m, &normale, 1.1); }, {1, 1, 1}},
        {"plane plus high", [&] { return f.AVVektorEbenePlus(&p, &m, &normale, 1.25); }, {0, 1, 0}},
        {"plane minus", [&] { return f.AVVektorEbeneMinus(&p, &m, &normale, -1.3); }, {1, 0, 1}},
        {"saturation 0..0", [&] { return f.AVVektorSaettigung(&p, &m, 0, 0); }, {1, 0, 1}},
        {"saturation 0.5..1", [&] { return f.AVVektorSaettigung(&p, &m, 0.5, 1); }, {0, 1, 0}},
    };
    // The lambdas share one mask and run here, one after the other, so each must overwrite the
    // entries of the one before.
    for (const Fall& fall : faelle) {
        ASSERT_EQ(fall.lauf(), 0) << fall.name;
        EXPECT_EQ(std::vector<int>(m.data, m.data + 3), fall.erwartet) << fall.name;
    }
    IVektor falsch;
    falsch.Create(2, 9);
    EXPECT_EQ(f.AVVektorRot(&p, &falsch, 0.5), -1);
    EXPECT_EQ(falsch.data[0], 9);
}

}  // namespace
