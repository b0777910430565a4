// Box filters with mirrored borders: hand-computed borders, a brute-force
// comparison of every member, the checks and the release of buffers on
// every way out.
#include "filters/KastenFilter.h"
#include "filters/TKastenFilter.h"

#include "Abbruch.h"
#include "pixcore/TestEbenen.h"
#include "base/Alloc.h"
#include "pixcore/Ablauf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using pixtest::Ebene;
using pixtest::Zufall;

namespace {

using V = std::vector<uint16_t>;

// Window sum by definition: index -k reads k, (N-1)+k reads (N-1)-k.
int64_t Fenstersumme(const Ebene& e, int r, int i, int j, bool square = false) {
    // A single reflection is enough only while the radius stays below n, because an index further
    // out would still land outside the plane. With n = 11 and r = 4 the extremes are -4, which
    // reads 4, and 14, which reads 6.
    auto mirror = [](int k, int n) { return k < 0 ? -k : (k >= n ? 2 * (n - 1) - k : k); };
    int64_t s = 0;
    for (int a = i - r; a <= i + r; ++a)
        for (int b = j - r; b <= j + r; ++b) {
            // Widened before squaring: the product of two 16-bit samples can exceed a 32-bit int.
            const int64_t v = e.at(mirror(a, e.m.rows), mirror(b, e.m.columns));
            s += square ? v * v : v;
        }
    return s;
}

// Serves the members with the three-argument call. They return 1 on success but may leave with a
// thrown int, so a thrown 7 arrives as 107 and can be compared in the same expectation as a normal
// result.
template <class F>
int Lauf(F& f, int r, Ebene& in, Ebene& out) {
    try {
        return f.KastenMittelung(r, &in.m, &out.m);
    } catch (int code) {
        return 100 + code;  // keeps a thrown code apart from a result
    }
}

TEST(KastenFilter, BorderPixelsMirrorWithoutRepeatingTheEdge) {
    // 9 at (0, 1): the window of (0, 0) reads column 1 for column -1 too.
    Ebene in(5, 5), out(5, 5);
    // The value equals the pixel count of a 3 x 3 window, so each mean below is simply how often
    // the window reads this pixel: twice at (0, 0), giving 18 / 9 = 2.
    in.at(0, 1) = 9;
    KastenFilter000 f;
    ASSERT_EQ(Lauf(f, 1, in, out), 1);
    EXPECT_EQ(out.at(0, 0), 2);
    EXPECT_EQ(out.at(0, 1), 1);
    EXPECT_EQ(out.at(0, 2), 1);
    EXPECT_EQ(out.at(1, 0), 2);  // column -1 again; row 0 itself only once
    EXPECT_EQ(out.at(2, 0), 0);

    // 9 at the corner: it is never counted twice.
    Ebene corner(5, 5), cornerOut(5, 5, 77);
    corner.at(0, 0) = 9;
    // The same filter object runs again, so state left over from the first plane would show. The
    // 77 in the output exposes pixels that were not written.
    ASSERT_EQ(Lauf(f, 1, corner, cornerOut), 1);
    EXPECT_EQ(cornerOut.values(), (V{1, 1, 0, 0, 0,
                                     1, 1, 0, 0, 0,
                                     0, 0, 0, 0, 0,
                                     0, 0, 0, 0, 0,
                                     0, 0, 0, 0, 0}));

    // The far edges mirror the same way: column 7 of a 7-wide plane reads column 5.
    Ebene far(7, 7), farOut(7, 7);
    // For (6, 6) the columns read are 5, 6 and again 5, so the 9 counts twice. For (6, 4) they are
    // 3, 4, 5 and it counts once, while (4, 6) stops at row 5 and misses it.
    far.at(6, 5) = 9;
    ASSERT_EQ(Lauf(f, 1, far, farOut), 1);
    EXPECT_EQ(farOut.at(6, 6), 2);
    EXPECT_EQ(farOut.at(5, 6), 2);
    EXPECT_EQ(farOut.at(6, 4), 1);
    EXPECT_EQ(farOut.at(4, 6), 0);
}

TEST(KastenFilter, EveryMemberMatchesTheWindowDefinition) {
    struct Fall { int rows, columns, r; };
    // The first and third cases sit exactly on the width limit: r = 4 needs 9 columns, and 11 - 2
    // leaves 9. Unequal sides make swapped dimensions show.
    for (const Fall& c : {Fall{5, 5, 1}, Fall{9, 12, 2}, Fall{17, 11, 4}, Fall{30, 25, 3}}) {
        Ebene in(c.rows, c.columns, Zufall(c.rows * c.columns, 16384, 7u + c.r));
        Ebene div(c.rows, c.columns, Zufall(c.rows * c.columns, 40, 99u));
        Ebene o0(c.rows, c.columns), o1(c.rows, c.columns), o3(c.rows, c.columns);
        Ebene t0(c.rows, c.columns), t1(c.rows, c.columns);
        KastenFilter000 f0;
        KastenFilter001 f1;
        KastenFilter003 f3;
        TKastenFilter000<unsigned short> g0;
        TKastenFilter001<unsigned short> g1;
        ASSERT_EQ(Lauf(f0, c.r, in, o0), 1);
        ASSERT_EQ(Lauf(f1, c.r, in, o1), 1);
        ASSERT_EQ(f3.KastenMittelung(c.r, &in.m, &o3.m, &div.m), 1);
        // The template members take width before height, the reverse of the rows-then-columns
        // order used for the planes.
        ASSERT_EQ(g0.KastenMittelung(c.r, c.columns, c.rows, in.pixels.data(), t0.pixels.data()), 1);
        ASSERT_EQ(g1.KastenMittelung(c.r, c.columns, c.rows, in.pixels.data(), t1.pixels.data()), 1);
        const int64_t n2 = (2 * c.r + 1) * (2 * c.r + 1);
        for (int i = 0; i < c.rows; ++i)
            for (int j = 0; j < c.columns; ++j) {
                const int64_t s = Fenstersumme(in, c.r, i, j);
                const int q = div.at(i, j);
                ASSERT_EQ(o0.at(i, j), s / n2) << i << "," << j;
                // This member stores the plain window sum, keeping only its low 16 bits; nothing
                // is divided or limited.
                ASSERT_EQ(o1.at(i, j), s & 0xffff);
                // The divisor plane replaces the window area pixel by pixel. A zero divisor yields
                // 0, and a quotient above 65535 wraps: 100000 / 1 is stored as 34464.
                ASSERT_EQ(o3.at(i, j), q ? static_cast<uint16_t>(s / q) : 0);
                ASSERT_EQ(t0.at(i, j), s / n2);
                ASSERT_EQ(t1.at(i, j), s & 0xffff);
            }
    }
}

// Small samples keep the sum of 25 squares at about 90000 or less, which a float holds exactly,
// and the results stay far below the output limit. That allows equality instead of a tolerance.
TEST(KastenFilter, RootSumOfSquaresOfSmallValuesIsExact) {
    Ebene in(9, 10, Zufall(90, 60, 5u)), out(9, 10);
    KastenFilter002 f;
    ASSERT_EQ(f.KastenMittelung(2, &in.m, &out.m), 1);
    for (int i = 0; i < 9; ++i)
        for (int j = 0; j < 10; ++j) {
            const float v = 10.0f * std::sqrt(static_cast<float>(Fenstersumme(in, 2, i, j, true))) / 24.0f;
            EXPECT_EQ(out.at(i, j), static_cast<uint16_t>(v)) << i << "," << j;
        }
}

TEST(KastenFilter, ConstantPlanes) {
    Ebene in(12, 13, 1000), out(12, 13);
    KastenFilter000 f0;
    ASSERT_EQ(Lauf(f0, 2, in, out), 1);
    EXPECT_EQ(out.values(), V(12 * 13, 1000));
    KastenFilter001 f1;
    ASSERT_EQ(Lauf(f1, 2, in, out), 1);
    EXPECT_EQ(out.values(), V(12 * 13, 25000));
    Ebene big(12, 13, 3000);
    ASSERT_EQ(Lauf(f1, 2, big, out), 1);
    // 75000 - 65536 = 9464.
    EXPECT_EQ(out.values(), V(12 * 13, (25 * 3000) & 0xffff));  // wraps
    KastenFilter002 f2;
    ASSERT_EQ(f2.KastenMittelung(2, &in.m, &out.m), 1);
    // The root of 25 x 1000² is 5000, so the result is 50000 / 24, truncated.
    EXPECT_EQ(out.values(), V(12 * 13, 10 * 1000 * 5 / 24));  // 2083
    Ebene bright(12, 13, 60000);
    ASSERT_EQ(f2.KastenMittelung(1, &bright.m, &out.m), 1);
    // Nine squares of 60000 add up to 3.24e10, more than 32 bits hold, and their root is 180000.
    // The result must stop at 16383 rather than wrap like the plain sum.
    EXPECT_EQ(out.values(), V(12 * 13, 16383));  // limited
    KastenFilterBM000 bm;
    ASSERT_EQ(bm.KastenMittelung(1, &in.m, &out.m), 1);
    EXPECT_EQ(out.values(), V(12 * 13, 1000));
}

TEST(KastenFilter, DivisorOfZerosGivesZeros) {
    Ebene in(7, 7, 500), div(7, 7, 0), out(7, 7, 3);
    KastenFilter003 f;
    ASSERT_EQ(f.KastenMittelung(1, &in.m, &out.m, &div.m), 1);
    // The output started at 3, so a zero divisor has to write its 0 and not merely skip the pixel.
    EXPECT_EQ(out.values(), V(49, 0));
}

TEST(KastenFilter, ChecksRefuseBeforeWriting) {
    // thrown000 is the code KastenFilter000 throws, with 0 meaning that it succeeds; result002 is
    // what KastenFilter002 returns for the same input.
    struct Fall { int rows, columns, r, thrown000, result002; };
    const Fall faelle[] = {
        {5, 5, 1, 0, 1},    // 2r+1 = 3 <= columns - 2
        {5, 5, 2, 7, -3},   // too wide
        {9, 5, 2, 7, -3},
        {5, 9, 2, 7, -4},   // too high
        {9, 9, 0, 7, -2},
        {9, 9, -1, 7, -2},
    };
    // The 5 x 5 plane with r = 2 breaks both the width and the height rule, and its -3 fixes that
    // width is checked first.
    for (const Fall& c : faelle) {
        Ebene in(c.rows, c.columns, 100), out(c.rows, c.columns, 7);
        KastenFilter000 f0;
        KastenFilter002 f2;
        const int a = Lauf(f0, c.r, in, out);
        EXPECT_EQ(a, c.thrown000 ? 100 + c.thrown000 : 1) << c.rows << "x" << c.columns << " r " << c.r;
        if (c.thrown000) {
            EXPECT_EQ(out.values(), V(c.rows * c.columns, 7));
        }
        // Filled again because an accepted first run has overwritten the plane.
        out.fill(7);
        EXPECT_EQ(f2.KastenMittelung(c.r, &in.m, &out.m), c.result002);
        if (c.result002 != 1) {
            EXPECT_EQ(out.values(), V(c.rows * c.columns, 7));
        }
    }
    Ebene a(6, 6), b(6, 7, 7);
    KastenFilter000 f0;
    KastenFilter002 f2;
    KastenFilterBM000 bm;
    // Planes of unequal size: KastenFilter000 throws 8, while the other two return -1. The one
    // comparison after the three calls covers them all.
    EXPECT_EQ(Lauf(f0, 1, a, b), 108);
    EXPECT_EQ(f2.KastenMittelung(1, &a.m, &b.m), -1);
    EXPECT_EQ(bm.KastenMittelung(1, &a.m, &b.m), -1);
    EXPECT_EQ(b.values(), V(42, 7));
    // A divisor plane of another size is refused as a size fault.
    Ebene in(7, 7), out(7, 7), div(6, 7);
    KastenFilter003 f3;
    EXPECT_THROW(f3.KastenMittelung(1, &in.m, &out.m, &div.m), int);
}

TEST(KastenFilter, WindowsWiderThanALineAreRefused) {
    // r = 3 passes "r <= width - 2" on 6 columns but its window of 7 would
    // not fit a row: refused with the code, the output untouched.
    V buf(6 * 9, 5), dst(6 * 9, 7);
    TKastenFilter000<unsigned short> t;
    EXPECT_EQ(t.KastenMittelung(3, 6, 9, buf.data(), dst.data()), -3);
    // Swapping the sides makes the row wide enough for 7 samples but leaves only 6 lines, so the
    // code changes from width to height.
    EXPECT_EQ(t.KastenMittelung(3, 9, 6, buf.data(), dst.data()), -4);
    EXPECT_EQ(t.KastenMittelung(0, 9, 6, buf.data(), dst.data()), -2);
    EXPECT_EQ(dst, V(6 * 9, 7));
    // The template accepts a window as wide as the plane, whereas KastenFilter000 refuses r = 2 on
    // 5 x 5 because it needs two columns more.
    EXPECT_EQ(t.KastenMittelung(2, 5, 5, buf.data(), dst.data()), 1);  // exactly fits
    // Bayer lattices of a 10 x 10 mosaic are 5 wide: r = 2 fits, r = 3 not.
    Ebene m(10, 10, 5), o(10, 10, 7);
    KastenFilterBM000 bm;
    EXPECT_EQ(bm.KastenMittelung(3, &m.m, &o.m), -3);
    EXPECT_EQ(o.values(), V(100, 7));
    EXPECT_EQ(bm.KastenMittelung(2, &m.m, &o.m), 1);
    Ebene tall(6, 14, 5), tallOut(6, 14, 7);
    // The lattices here are 3 rows by 7 columns: a window of 5 fits the width but not the height.
    EXPECT_EQ(bm.KastenMittelung(2, &tall.m, &tallOut.m), -4);
}

TEST(KastenFilter, BayerMeansKeepColoursApartAndCopyOddEdges) {
    // Each colour constant, very different: any mixing would show.
    Ebene in(11, 13), out(11, 13);
    const uint16_t colour[4] = {100, 2000, 7000, 16000};
    // Row and column parity pick the colour. The last row and column have no partner in the 2 x 2
    // pattern and are raised by 3, so reading them into a mean would show: at (8, 2) three samples
    // of 103 and six of 100 give 101, not 100.
    for (int i = 0; i < 11; ++i)
        for (int j = 0; j < 13; ++j) in.at(i, j) = static_cast<uint16_t>(colour[(i & 1) * 2 + (j & 1)] + (i == 10 || j == 12 ? 3 : 0));
    KastenFilterBM000 bm;
    ASSERT_EQ(bm.KastenMittelung(1, &in.m, &out.m), 1);
    for (int i = 0; i < 11; ++i)
        for (int j = 0; j < 13; ++j)
            EXPECT_EQ(out.at(i, j), in.at(i, j)) << i << "," << j;
    // A single impulse on a red site spreads over red sites only, mirrored
    // within the lattice: (0,0) lattice pixel counted once.
    Ebene imp(12, 12), impOut(12, 12);
    imp.at(0, 0) = 900;
    ASSERT_EQ(bm.KastenMittelung(1, &imp.m, &impOut.m), 1);
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 12; ++j) {
            // With r = 1 in the lattice, only lattice positions 0 and 1 reach the impulse, which
            // are mosaic positions 0 and 2; each gets 900 / 9 = 100.
            const bool hit = i <= 2 && j <= 2 && (i % 2 == 0) && (j % 2 == 0);
            EXPECT_EQ(impOut.at(i, j), hit ? 100 : 0) << i << "," << j;
        }
}

TEST(KastenFilter, MonitorAbortAndAllocationFailureFreeTheBuffers) {
    Ebene in(20, 20, 50), out(20, 20);
    AblaufUeberwachung mon(5);
    mon.SetSendCountIntervall(1);
    BeimErstenSchrittAbbrechen(mon);
    KastenFilter000 f;
    f.monitor = &mon;
    // 105 is the monitor's own code 5, thrown out of the run. The filter object outlives that
    // throw, so its buffer pointers must be null afterwards and not refer to released memory.
    EXPECT_EQ(Lauf(f, 1, in, out), 105);
    EXPECT_EQ(f.ring, nullptr);
    EXPECT_EQ(f.columnSums, nullptr);

    // Rows are counted from output row 1 on: a monitor counting one step
    // per row ends at rows - 1.
    AblaufUeberwachung zaehler(5);
    zaehler.SetSendCountIntervall(20);
    zaehler.maxCount = 1000;
    KastenFilter000 g;
    g.monitor = &zaehler;
    ASSERT_EQ(Lauf(g, 2, in, out), 1);
    EXPECT_EQ(zaehler.count, 19);

    // Each k makes a different allocation fail, so the run is interrupted with none, one or two
    // buffers already held. The inner braces end one failure scope before the next begins.
    for (int k = 1; k <= 3; ++k) {
        {
            pfbase::AllocationFailureScope fail(k);
            KastenFilter000 h;
            EXPECT_EQ(Lauf(h, 1, in, out), 102) << k;
        }
        {
            pfbase::AllocationFailureScope fail(k);
            KastenFilter002 h2;
            // KastenFilter002 returns negative codes for bad arguments but throws when memory runs
            // out; only the type is held here, not the code.
            EXPECT_THROW(h2.KastenMittelung(1, &in.m, &out.m), int);
        }
    }
    {
        pfbase::AllocationFailureScope fail(2);
        TKastenFilter001<unsigned short> t;
        EXPECT_THROW(t.KastenMittelung(1, 20, 20, in.pixels.data(), out.pixels.data()), int);
    }
}

} // namespace
