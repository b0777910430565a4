// Algorithm 017, its three variants and 041 to 043 against a plain,
// index-based reference of the same run: set-up with its step loops, one
// pass (border 2, or 4 for 041 and 042), the cell step, and the final
// mirroring (one sample; two at the bottom and right for 041 and 042, whose
// walk leaves the last cell row and column unfinished). Random mosaics reach
// every branch (both directions at both sites, the clamps at both ends), and
// regions off the red phase and partly outside the mosaic check the set-up.
#include "DemosaicFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

using namespace demotest;

namespace {

// Zbs03 runs the same cell step as Algo017 and differs only in its upper limit; Algo041 and
// Algo042 share a wider border and a delayed finish.
enum class Art { Algo017, Zbs01, Zbs02, Zbs03, Algo041, Algo042, Algo043 };

struct Referenz {
    // Mosaic X (rows x cols) and planes P (outRows x outCols).
    int bRows, bCols, oRows, oCols;
    // Not owned: points at the mosaic buffer of the run under test, which must outlive the
    // reference.
    const std::vector<uint16_t>* bay;
    // Held as int, so a value is compared with the algorithm's output without first being cut to
    // 16 bits.
    std::vector<int> R, G, B;

    // Takes mosaic coordinates, while At takes plane coordinates that start at the region's first
    // sample. Neither checks its range; the border set in RunReference keeps the accesses inside.
    int X(int y, int x) const { return (*bay)[static_cast<size_t>(y) * bCols + x]; }
    int& At(std::vector<int>& p, int y, int x) { return p[static_cast<size_t>(y) * oCols + x]; }
};

int Lim(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Rounds towards zero, also for negative starts: 5 gives 4, -5 gives -4.
int Even(int x) { return x - x % 2; }

// Whole planes after a run of `art` over region `reg`; planes preset to `fill`.
void RunReference(Art art, int maxGrey, const CBereich_Offset& reg, Referenz& ref, uint16_t fill) {
    ref.R.assign(static_cast<size_t>(ref.oRows) * ref.oCols, fill);
    ref.G = ref.R;
    ref.B = ref.R;
    // Region ends are inclusive, hence the + 1 in the sizes.
    const int rfr = reg.firstRow, rfc = reg.firstColumn;
    const int height = reg.lastRow - rfr + 1, width = reg.lastColumn - rfc + 1;
    // Bit 0 of the phase is the column parity of red, bit 1 the row parity. The start moves
    // forward to the first red site inside the region: first row 3 with phase 1 gives 2, which
    // lies before the region, so 4; first column 5 gives 4 + 1 = 5.
    int fc = Even(rfc) + (reg.redPhase & 1);
    if (fc < rfc) fc += 2;
    int fr = Even(rfr) + ((reg.redPhase >> 1) & 1);
    if (fr < rfr) fr += 2;
    // Only whole 2x2 cells are walked. Moving the start to a red site can push the end past the
    // region, so the size shrinks in twos: start 4 with 22 rows would end beyond row 24, so 20
    // remain.
    int rows = Even(height), cols = Even(width);
    while (fr + rows > rfr + height) rows -= 2;
    while (fc + cols > rfc + width) cols -= 2;
    // Clipping to the mosaic also goes in steps of two, so the start stays on red and the end on
    // blue. For rows -3 to 32 of a 30-row mosaic, the start goes from -2 to 0 and the end from 31
    // to 29.
    int lr = fr + rows - 1, lc = fc + cols - 1;
    while (fr < 0) fr += 2;
    while (fc < 0) fc += 2;
    while (lr >= ref.bRows) lr -= 2;
    while (lc >= ref.bCols) lc -= 2;
    rows = lr - fr + 1;
    cols = lc - fc + 1;
    const bool vierer = art == Art::Algo041 || art == Art::Algo042;
    const int border = vierer ? 4 : 2;
    if (vierer) {
        // The band above and left of the pass area holds the mosaic's
        // samples in all planes before the walk (the walk reads greens there
        // that no cell writes).
        for (int y = fr; y < fr + rows; ++y)
            for (int x = fc; x < fc + cols; ++x)
                if (y < fr + border || x < fc + border)
                    ref.At(ref.R, y - rfr, x - rfc) = ref.At(ref.G, y - rfr, x - rfc) =
                        ref.At(ref.B, y - rfr, x - rfc) = ref.X(y, x);
    }
    // The 017 step reads two samples above and left of its red site and up to three below and
    // right. A border of 2 leaves exactly that much at the last cell; 041 and 042 reach three
    // samples back into the planes and mosaic.
    fr += border;
    fc += border;
    rows -= 2 * border;
    cols -= 2 * border;

    // The lower limit is 1, so a clamped value is never 0.
    const int lo = 1;
    // The variants ignore the grey range.
    const int hi = art == Art::Zbs01 || art == Art::Zbs02 || art == Art::Zbs03 ? 16383 : maxGrey;
    // Rounds towards zero, whereas >> on a negative value rounds down: -5 / 4 is -1 but -5 >> 2 is
    // -2. The cell steps use both, and swapping one for the other changes results by one.
    auto trunc = [](int v, int n) { return v / n; };
    for (int y = fr; y < fr + rows; y += 2)
        for (int x = fc; x < fc + cols; x += 2) {
            // Position of the cell's red site in the planes. The lambdas below take offsets from
            // that site; negative ones reach cells done earlier, so the walk must go row by row
            // and left to right.
            const int oy = y - rfr, ox = x - rfc;
            auto X = [&](int dy, int dx) { return ref.X(y + dy, x + dx); };
            auto R = [&](int dy, int dx) -> int& { return ref.At(ref.R, oy + dy, ox + dx); };
            auto G = [&](int dy, int dx) -> int& { return ref.At(ref.G, oy + dy, ox + dx); };
            auto B = [&](int dy, int dx) -> int& { return ref.At(ref.B, oy + dy, ox + dx); };
            if (vierer) {
                // The greens at the red and blue sites come first, as plain means of four
                // neighbours, because the corrections below read G(0, 0) as well as the greens of
                // earlier cells.
                G(0, 0) = (X(-1, 0) + X(1, 0) + X(0, -1) + X(0, 1)) >> 2;
                G(1, 1) = (X(0, 1) + X(2, 1) + X(1, 0) + X(1, 2)) >> 2;
                // 042 first puts a mean of the four diagonal neighbours at the sites of the
                // opposite colour. Later cells build their colour differences from these means
                // instead of from the mosaic samples.
                if (art == Art::Algo042) {
                    B(0, 0) = (X(-1, -1) + X(-1, 1) + X(1, -1) + X(1, 1)) >> 2;
                    R(1, 1) = (X(0, 0) + X(0, 2) + X(2, 0) + X(2, 2)) >> 2;
                }
                // Even the measured greens are replaced: by the mean of the two new greens along
                // the direction with the smaller second difference, plus a quarter of that
                // difference. A tie goes to the vertical.
                int dH = 2 * X(0, -1) - X(0, -3) - X(0, 1), dV = 2 * X(0, -1) - X(-2, -1) - X(2, -1);
                G(0, -1) = Lim(std::abs(dH) < std::abs(dV) ? ((G(0, -2) + G(0, 0)) >> 1) + trunc(dH, 4)
                                                           : ((G(-1, -1) + G(1, -1)) >> 1) + trunc(dV, 4),
                               lo, hi);
                // The same for the green site above the red one. G(-1, 1) was written as G(1, 1)
                // by the cell above.
                dH = 2 * X(-1, 0) - X(-1, -2) - X(-1, 2);
                dV = 2 * X(-1, 0) - X(-3, 0) - X(1, 0);
                G(-1, 0) = Lim(std::abs(dH) < std::abs(dV) ? ((G(-1, -1) + G(-1, 1)) >> 1) + trunc(dH, 4)
                                                           : ((G(-2, 0) + G(0, 0)) >> 1) + trunc(dV, 4),
                               lo, hi);
                // Red and blue are finished for the cell up and left, since only now are all the
                // greens around it final. This delay is why the last cell row and column stay
                // incomplete.
                if (art == Art::Algo041) {
                    R(-2, -2) = X(-2, -2);
                    // Red minus green at the four red sites around the blue site (-1, -1). Two of
                    // them serve each green site, all four the blue site.
                    const int d1 = X(-2, -2) - G(-2, -2), d2 = X(-2, 0) - G(-2, 0), d3 = X(0, -2) - G(0, -2),
                              d4 = X(0, 0) - G(0, 0);
                    R(-2, -1) = Lim(G(-2, -1) + trunc(d1 + d2, 2), lo, hi);
                    R(-1, -2) = Lim(G(-1, -2) + trunc(d1 + d3, 2), lo, hi);
                    R(-1, -1) = Lim(G(-1, -1) + trunc(d1 + d2 + d3 + d4, 4), lo, hi);
                    B(-1, -1) = X(-1, -1);
                    // Blue minus green reaches back to offset -3; for the first cells these greens
                    // come from the band filled before the walk.
                    const int e1 = X(-1, -1) - G(-1, -1), e2 = X(-3, -1) - G(-3, -1), e3 = X(-1, -3) - G(-1, -3),
                              e4 = X(-3, -3) - G(-3, -3);
                    B(-2, -1) = Lim(G(-2, -1) + trunc(e1 + e2, 2), lo, hi);
                    B(-1, -2) = Lim(G(-1, -2) + trunc(e1 + e3, 2), lo, hi);
                    B(-2, -2) = Lim(G(-2, -2) + trunc(e1 + e2 + e3 + e4, 4), lo, hi);
                } else {
                    // Differences at the red sites, from the blue means stored there. B(-1, -1) is
                    // thus computed, not copied from the mosaic.
                    const int e1 = B(-2, -2) - G(-2, -2), e2 = B(-2, 0) - G(-2, 0), e3 = B(0, -2) - G(0, -2),
                              e4 = B(0, 0) - G(0, 0);
                    B(-2, -1) = Lim(G(-2, -1) + trunc(e1 + e2, 2), lo, hi);
                    B(-1, -2) = Lim(G(-1, -2) + trunc(e1 + e3, 2), lo, hi);
                    B(-1, -1) = Lim(G(-1, -1) + trunc(e1 + e2 + e3 + e4, 4), lo, hi);
                    // Must read the red means at the blue sites. The writes below touch only other
                    // red positions, so the means stay intact for later cells.
                    const int d1 = R(-1, -1) - G(-1, -1), d2 = R(-3, -1) - G(-3, -1), d3 = R(-1, -3) - G(-1, -3),
                              d4 = R(-3, -3) - G(-3, -3);
                    R(-2, -1) = Lim(G(-2, -1) + trunc(d1 + d2, 2), lo, hi);
                    R(-1, -2) = Lim(G(-1, -2) + trunc(d1 + d3, 2), lo, hi);
                    R(-2, -2) = Lim(G(-2, -2) + trunc(d1 + d2 + d3 + d4, 4), lo, hi);
                }
                continue;
            }
            if (art == Art::Algo043) {
                const int r = X(0, 0), b = X(1, 1);
                R(0, 0) = r;
                G(0, 1) = X(0, 1);
                G(1, 0) = X(1, 0);
                B(1, 1) = b;
                // 043 chooses the direction from the second difference of the site's own colour,
                // but adds no correction to the mean of the two greens.
                const int mR = std::abs(2 * r - X(0, 2) - X(0, -2)) < std::abs(2 * r - X(2, 0) - X(-2, 0))
                                   ? (X(0, -1) + X(0, 1)) >> 1
                                   : (X(-1, 0) + X(1, 0)) >> 1;
                G(0, 0) = Lim(mR, lo, hi);
                const int mB = std::abs(2 * b - X(1, 3) - X(1, -1)) < std::abs(2 * b - X(3, 1) - X(-1, 1))
                                   ? (X(1, 0) + X(1, 2)) >> 1
                                   : (X(0, 1) + X(2, 1)) >> 1;
                G(1, 1) = Lim(mB, lo, hi);
                // This cell's difference uses the unclamped mean, while neighbours are read back
                // from the plane clamped. With a mean of 0 the plane holds 1, so the two differ by
                // one.
                const int dR0 = r - mR, dRl = X(0, -2) - G(0, -2), dRu = X(-2, 0) - G(-2, 0),
                          dRul = X(-2, -2) - G(-2, -2);
                R(0, -1) = Lim(X(0, -1) + ((dRl + dR0) >> 1), lo, hi);
                R(-1, 0) = Lim(X(-1, 0) + ((dRu + dR0) >> 1), lo, hi);
                R(-1, -1) = Lim(G(-1, -1) + ((dRul + dRu + dRl + dR0) >> 2), lo, hi);
                const int dB0 = b - mB, dBu = X(-1, 1) - G(-1, 1), dBl = X(1, -1) - G(1, -1),
                          dBul = X(-1, -1) - G(-1, -1);
                B(0, 1) = Lim(X(0, 1) + ((dBu + dB0) >> 1), lo, hi);
                B(1, 0) = Lim(X(1, 0) + ((dBl + dB0) >> 1), lo, hi);
                // Adds to the unclamped mR, not to the stored green.
                B(0, 0) = Lim(mR + ((dBul + dBl + dBu + dB0) >> 2), lo, hi);
                continue;
            }
            const int r = X(0, 0), g1 = X(0, 1), g2 = X(1, 0), b = X(1, 1);
            R(0, 0) = r;
            G(0, 1) = g1;
            G(1, 0) = g2;
            B(1, 1) = b;
            // Second differences of red along the row and the column; the smaller magnitude marks
            // the smoother direction. With red 1000 between 900 and 960, h is 140; if v is 200,
            // greens 500 and 520 give 35 + 510 = 545.
            const int h = 2 * r - X(0, -2) - X(0, 2);
            const int v = 2 * r - X(-2, 0) - X(2, 0);
            int gr, gb;
            if (art == Art::Algo017 || art == Art::Zbs03) {
                gr = std::abs(h) < std::abs(v) ? (h >> 2) + ((X(0, -1) + g1) >> 1)
                                               : (v >> 2) + ((X(-1, 0) + g2) >> 1);
                gr = Lim(gr, lo, hi);
                // The green at blue gets its own direction, from blue samples.
                const int hb = 2 * b - X(1, -1) - X(1, 3);
                const int vb = 2 * b - X(-1, 1) - X(3, 1);
                gb = std::abs(hb) < std::abs(vb) ? (hb >> 2) + ((g2 + X(1, 2)) >> 1)
                                                 : (vb >> 2) + ((g1 + X(2, 1)) >> 1);
                gb = Lim(gb, lo, hi);
            } else {
                // ZBS01 and ZBS02 decide once, at the red site, and use that direction for both
                // greens. ZBS02 also adds the red correction to the green at blue; ZBS01 adds none
                // and leaves both greens unclamped.
                const bool horizontal = std::abs(h) < std::abs(v);
                const int corr = art == Art::Zbs02 ? ((horizontal ? h : v) >> 2) : 0;
                gr = corr + (horizontal ? (X(0, -1) + g1) >> 1 : (X(-1, 0) + g2) >> 1);
                gb = corr + (horizontal ? (g2 + X(1, 2)) >> 1 : (g1 + X(2, 1)) >> 1);
                if (art == Art::Zbs02) {
                    gr = Lim(gr, lo, hi);
                    gb = Lim(gb, lo, hi);
                }
            }
            G(0, 0) = gr;
            G(1, 1) = gb;
            // Red minus green here and at the red sites left, above and diagonally above. In the
            // first row and column of cells, the neighbours' greens are still the preset fill; the
            // samples this spoils are overwritten by the mirroring.
            const int d0 = r - gr, dl = X(0, -2) - G(0, -2), du = X(-2, 0) - G(-2, 0),
                      dul = X(-2, -2) - G(-2, -2);
            R(0, -1) = Lim(X(0, -1) + ((dl + d0) >> 1), lo, hi);
            R(-1, 0) = Lim(X(-1, 0) + ((du + d0) >> 1), lo, hi);
            R(-1, -1) = Lim(G(-1, -1) + ((dul + du + dl + d0) >> 2), lo, hi);
            // The same with blue minus green. These fill the current cell, while the red steps
            // fill positions left of and above it.
            const int e0 = b - gb, eu = X(-1, 1) - G(-1, 1), el = X(1, -1) - G(1, -1),
                      eul = X(-1, -1) - G(-1, -1);
            B(0, 1) = Lim(g1 + ((eu + e0) >> 1), lo, hi);
            B(1, 0) = Lim(g2 + ((el + e0) >> 1), lo, hi);
            B(0, 0) = Lim(gr + ((eul + el + eu + e0) >> 2), lo, hi);
        }

    // Mirroring of the area narrowed by one sample on every side (two at the
    // bottom and right for 041 and 042).
    const int ring = vierer ? 2 : 1;
    // For a 20-row mosaic at phase 0, 017 keeps rows 3 to 16 and 041 keeps rows 5 to 13.
    const int r0 = fr - rfr + 1, c0 = fc - rfc + 1, nr = rows - 1 - ring, nc = cols - 1 - ring;
    for (std::vector<int>* p : {&ref.R, &ref.G, &ref.B}) {
        auto at = [&](int y, int x) -> int& { return (*p)[static_cast<size_t>(y) * ref.oCols + x]; };
        // The edge sample itself is repeated: with r0 = 3, row 2 copies row 3 and row 0 copies row
        // 5.
        for (int k = 0; r0 - 1 - k >= 0; ++k)
            for (int x = c0; x < c0 + nc; ++x) at(r0 - 1 - k, x) = at(r0 + k, x);
        for (int k = 0; r0 + nr + k < ref.oRows; ++k)
            for (int x = c0; x < c0 + nc; ++x) at(r0 + nr + k, x) = at(r0 + nr - 1 - k, x);
        // Runs after the rows and over the full height, so the corners are taken from rows already
        // mirrored.
        for (int y = 0; y < ref.oRows; ++y) {
            for (int k = 0; k < c0; ++k) at(y, c0 - 1 - k) = at(y, c0 + k);
            for (int k = 0; c0 + nc + k < ref.oCols; ++k) at(y, c0 + nc + k) = at(y, c0 + nc - 1 - k);
        }
    }
}

struct Fall {
    const char* what;
    int bRows, bCols;
    int firstRow, firstColumn, lastRow, lastColumn, phase;
};

template <class T>
void Vergleiche(Art art, int maxGrey, const Fall& f, unsigned seed, bool smooth) {
    // The planes have the size of the region, even where it extends beyond the mosaic.
    const int oRows = f.lastRow - f.firstRow + 1, oCols = f.lastColumn - f.firstColumn + 1;
    Bild bild(f.bRows, f.bCols, oRows, oCols);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> any(0, 16383), small(-300, 300);
    // The smooth ramp stays between 6975 and 9620 for the sizes in kFaelle, so with a grey range
    // of 4095 it lies wholly above the upper limit. The random mosaic spans the full 14 bits.
    for (int y = 0; y < f.bRows; ++y)
        for (int x = 0; x < f.bCols; ++x)
            bild.X(y, x) = static_cast<uint16_t>(
                smooth ? Lim(8000 + 40 * x - 25 * y + small(rng), 0, 16383) : any(rng));
    CBereich_Offset reg;
    reg.Init(f.firstColumn, f.firstRow, f.lastColumn, f.lastRow);
    reg.redPhase = f.phase;

    Referenz ref{f.bRows, f.bCols, oRows, oCols, &bild.bay, {}, {}, {}};
    RunReference(art, maxGrey, reg, ref, kUnberuehrt);

    T algo;
    algo.maxGrey = maxGrey;
    ASSERT_EQ(algo.Interpolate(&reg, &bild.mBay, &bild.mR, &bild.mG, &bild.mB), 0);
    for (int y = 0; y < oRows; ++y)
        for (int x = 0; x < oCols; ++x) {
            ASSERT_EQ(bild.R(y, x), ref.R[static_cast<size_t>(y) * oCols + x]) << "red " << y << "," << x;
            ASSERT_EQ(bild.G(y, x), ref.G[static_cast<size_t>(y) * oCols + x]) << "green " << y << "," << x;
            ASSERT_EQ(bild.B(y, x), ref.B[static_cast<size_t>(y) * oCols + x]) << "blue " << y << "," << x;
        }
}

const Fall kFaelle[] = {
    {"whole mosaic, phase 0", 20, 24, 0, 0, 19, 23, 0},
    {"whole mosaic, phase 3", 20, 24, 0, 0, 19, 23, 3},
    {"odd start, phase 1", 30, 30, 3, 5, 24, 26, 1},
    {"odd size, phase 2", 30, 31, 2, 1, 26, 30, 2},
    {"region beyond the mosaic", 30, 34, -3, -5, 32, 37, 0},
};

template <class T>
void AlleFaelle(Art art, int maxGrey) {
    // Restarts for each algorithm, so all of them see the same ten mosaics, seeds 17 to 26.
    unsigned seed = 17;
    for (const Fall& f : kFaelle)
        for (bool smooth : {false, true}) {
            SCOPED_TRACE(std::string(f.what) + (smooth ? ", smooth" : ", random"));
            Vergleiche<T>(art, maxGrey, f, seed++, smooth);
            // A failed ASSERT leaves only Vergleiche, so the loop has to stop itself.
            if (::testing::Test::HasFatalFailure()) return;
        }
}

TEST(Demosaic017Referenz, RunMatchesTheReferenceOverWholePlanes) {
    AlleFaelle<BMFarbinterpolation017>(Art::Algo017, 16383);
}

TEST(Demosaic017Referenz, RunWithASmallerGreyRangeMatchesTheReference) {
    AlleFaelle<BMFarbinterpolation017>(Art::Algo017, 4095);
}

TEST(Demosaic041Referenz, RunsMatchTheReferenceOverWholePlanes) {
    for (int maxGrey : {16383, 4095}) {
        SCOPED_TRACE("maximum grey " + std::to_string(maxGrey));
        {
            SCOPED_TRACE("041");
            AlleFaelle<BMFarbinterpolation041>(Art::Algo041, maxGrey);
        }
        {
            SCOPED_TRACE("042");
            AlleFaelle<BMFarbinterpolation042>(Art::Algo042, maxGrey);
        }
    }
    // 043 is compared at the full grey range only.
    SCOPED_TRACE("043");
    AlleFaelle<BMFarbinterpolation043>(Art::Algo043, 16383);
}

// The classes are given 4095 while the reference clamps at 16383, so a variant that honoured
// maxGrey would fail here.
TEST(Demosaic017Referenz, VariantsMatchTheReferenceAndIgnoreTheGreyRange) {
    {
        SCOPED_TRACE("ZBS01");
        AlleFaelle<BMFarbinterpolation017_ZBS01>(Art::Zbs01, 4095);
    }
    {
        SCOPED_TRACE("ZBS02");
        AlleFaelle<BMFarbinterpolation017_ZBS02>(Art::Zbs02, 4095);
    }
    {
        SCOPED_TRACE("ZBS03");
        AlleFaelle<BMFarbinterpolation017_ZBS03>(Art::Zbs03, 4095);
    }
}

}  // namespace
