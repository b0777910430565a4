// Fast smoothing and morphology filters on whole planes and Bayer mosaics.
#include "core/GlaettungsFilter.h"

#include "pixcore/TestEbenen.h"
#include "base/Alloc.h"
#include "pixcore/Ablauf.h"

#include <gtest/gtest.h>

#include <vector>

using pixtest::Ebene;

namespace {

using V = std::vector<uint16_t>;

// A plane whose rows are all `line`: the vertical passes give such a plane
// back, so the result shows the horizontal filter alone.
Ebene RowsOf(int rows, const V& line) {
    Ebene p(rows, static_cast<int>(line.size()));
    for (int r = 0; r < rows; ++r)
        for (size_t c = 0; c < line.size(); ++c) p.at(r, static_cast<int>(c)) = line[c];
    return p;
}

TEST(SmoothingGauss, LengthOneImpulseGivesTheFlooredBinomial) {
    Ebene in(5, 5), out(5, 5, 999);
    in.at(2, 2) = 64;
    ASSERT_EQ(SchnelleGaussMittelung(1, &in.m, &out.m), 0);
    EXPECT_EQ(out.values(), (V{0, 0, 0, 0, 0,
                               0, 4, 8, 4, 0,
                               0, 8, 16, 8, 0,
                               0, 4, 8, 4, 0,
                               0, 0, 0, 0, 0}));
}

TEST(SmoothingGauss, CornersKeepTheirValueEdgesAreSmoothedAlongThemOnly) {
    Ebene in(4, 4), out(4, 4);
    in.at(0, 0) = 100;
    ASSERT_EQ(SchnelleGaussMittelung(1, &in.m, &out.m), 0);
    EXPECT_EQ(out.values(), (V{100, 25, 0, 0,
                               25, 6, 0, 0,
                               0, 0, 0, 0,
                               0, 0, 0, 0}));
}

TEST(SmoothingGauss, LineEndsGetShorterKernelsThatEndThere) {
    // Length 2: position 1 is (x0 + 2 x1 + x2) / 4, position N-2 likewise
    // at the other end, the middle the 1 4 6 4 1 kernel.
    Ebene a = RowsOf(4, {0, 0, 64, 0, 0, 0, 0, 0}), b = RowsOf(4, {0, 0, 0, 0, 0, 64, 0, 0});
    Ebene oa(4, 8), ob(4, 8);
    ASSERT_EQ(SchnelleGaussMittelung(2, &a.m, &oa.m), 0);
    ASSERT_EQ(SchnelleGaussMittelung(2, &b.m, &ob.m), 0);
    EXPECT_EQ(oa.row(3), (V{0, 16, 24, 16, 4, 0, 0, 0}));
    EXPECT_EQ(ob.row(0), (V{0, 0, 0, 4, 16, 24, 16, 0}));
}

TEST(SmoothingGauss, BayerVariantsSmoothEachColourOnItsOwn) {
    // Even and odd columns are separate sequences: the impulse in the even
    // one never reaches the odd one.
    Ebene in = RowsOf(4, {0, 9, 64, 9, 0, 9, 0, 9}), out(4, 8);
    ASSERT_EQ(SchnelleGaussMittelungBM(1, &in.m, &out.m), 0);
    EXPECT_EQ(out.row(1), (V{0, 9, 32, 9, 16, 9, 0, 9}));

    // The column-only variant leaves the rows alone.
    Ebene col(4, 2, V{8, 1, 0, 1, 0, 1, 0, 1}), colOut(4, 2);
    ASSERT_EQ(SchnelleGaussMittelungBMSpalte(1, &col.m, &colOut.m), 0);
    EXPECT_EQ(colOut.values(), (V{8, 1, 0, 1, 0, 1, 0, 1}));
    Ebene col6(8, 1, V{0, 5, 64, 5, 0, 5, 0, 5}), col6Out(8, 1);
    ASSERT_EQ(SchnelleGaussMittelungBMSpalte(1, &col6.m, &col6Out.m), 0);
    EXPECT_EQ(col6Out.values(), (V{0, 5, 32, 5, 16, 5, 0, 5}));
}

TEST(SmoothingGauss, ConstantPlaneComesBack) {
    Ebene in(12, 16, 777), out(12, 16);
    for (int length : {1, 2, 3, 6}) {
        ASSERT_EQ(SchnelleGaussMittelung(length, &in.m, &out.m), 0);
        EXPECT_EQ(out.values(), in.values()) << length;
    }
    ASSERT_EQ(SchnelleGaussMittelungBM(3, &in.m, &out.m), 0);
    EXPECT_EQ(out.values(), in.values());
}

struct CodeCase {
    const char* name;
    int rows, columns, outRows, outColumns, arg;
    int plain, bm, bmColumn;
};

TEST(SmoothingGauss, RejectsBadSizesAndLengthsWithoutWriting) {
    const CodeCase cases[] = {
        {"rows differ", 8, 8, 7, 8, 1, -1, -1, -1},
        {"columns differ", 8, 8, 8, 9, 1, -1, -1, -1},
        {"length 0", 8, 8, 8, 8, 0, -2, -2, -2},
        {"length 1001", 8, 8, 8, 8, 1001, -2, -2, -2},
        // Lines shorter than the kernel: 2 x length samples per sequence.
        {"length 3 on 5 columns", 12, 5, 12, 5, 3, -2, -2, 0},
        {"length 2 on 7 rows (BM: 3 per colour)", 7, 8, 7, 8, 2, 0, -2, -2},
        {"single pixel", 1, 1, 1, 1, 1, -2, -2, -2},
        {"empty", 0, 0, 0, 0, 1, -2, -2, -2},
    };
    for (const CodeCase& c : cases) {
        Ebene in(c.rows, c.columns, 50), out(c.outRows, c.outColumns, 7);
        const V before = out.values();
        EXPECT_EQ(SchnelleGaussMittelung(c.arg, &in.m, &out.m), c.plain) << c.name;
        EXPECT_EQ(SchnelleGaussMittelungBM(c.arg, &in.m, &out.m), c.bm) << c.name;
        EXPECT_EQ(SchnelleGaussMittelungBMSpalte(c.arg, &in.m, &out.m), c.bmColumn) << c.name;
        if (c.plain && c.bm && c.bmColumn) {
            EXPECT_EQ(out.values(), before) << c.name;
        }
    }
}

TEST(SmoothingBox, ImpulseSpreadsOverTheWindowAndBordersStayUnfiltered) {
    Ebene in(5, 5), out(5, 5);
    in.at(2, 2) = 90;
    ASSERT_EQ(SchnelleKastenMittelung(1, &in.m, &out.m), 0);
    EXPECT_EQ(out.values(), (V{0, 0, 0, 0, 0,
                               0, 10, 10, 10, 0,
                               0, 10, 10, 10, 0,
                               0, 10, 10, 10, 0,
                               0, 0, 0, 0, 0}));
    // At a corner: the r x r corner block is the input, the outer row is
    // filtered along the row only, the outer column along the column only.
    Ebene corner(5, 5), cornerOut(5, 5);
    corner.at(0, 0) = 90;
    ASSERT_EQ(SchnelleKastenMittelung(1, &corner.m, &cornerOut.m), 0);
    EXPECT_EQ(cornerOut.row(0), (V{90, 30, 0, 0, 0}));
    EXPECT_EQ(cornerOut.row(1), (V{30, 10, 0, 0, 0}));
}

TEST(SmoothingBox, TruncatesAfterEachPass) {
    // Rows 1, 1, 0 mean to 0 (2 / 3); a second pass cannot bring it back.
    Ebene in(3, 3, V{1, 1, 0, 1, 1, 0, 1, 1, 0}), out(3, 3);
    ASSERT_EQ(SchnelleKastenMittelung(1, &in.m, &out.m), 0);
    EXPECT_EQ(out.at(1, 1), 0);
}

TEST(SmoothingBox, BayerBoxMirrorsAboutTheFirstAndLastSample) {
    // r = 1 on the two colour sequences of each row: even 30 0 0 0, odd 0 0 0 30.
    Ebene in = RowsOf(4, {30, 0, 0, 0, 0, 0, 0, 30}), out(4, 8);
    ASSERT_EQ(SchnelleKastenMittelungBM(1, &in.m, &out.m), 0);
    EXPECT_EQ(out.row(2), (V{10, 0, 10, 0, 0, 10, 0, 10}));
    // The column variant on one column: sequences 30 0 0 0 .. and 0 .. 0 30.
    V column(20, 0);
    column[0] = 30;
    column[19] = 30;
    Ebene c(20, 1, column), cOut(20, 1);
    ASSERT_EQ(SchnelleKastenMittelungBMSpalte(1, &c.m, &cOut.m), 0);
    V expect(20, 0);
    expect[0] = expect[2] = 20 / 2;   // (30 + 2 x 0) / 3 and (30 + 0 + 0) / 3
    expect[17] = expect[19] = 10;
    EXPECT_EQ(cOut.values(), expect);
}

TEST(SmoothingBox, RejectsRadiiThatDoNotFit) {
    const CodeCase cases[] = {
        {"rows differ", 20, 8, 19, 8, 1, -1, -1, -1},
        {"radius 0", 20, 8, 20, 8, 0, -2, -2, -2},
        {"radius above columns - 2", 40, 4, 40, 4, 3, -3, -3, 0},
        // Bayer: r must stay below half a line, so the mirror stays inside.
        {"radius 2 on 5 columns", 40, 5, 40, 5, 2, 0, -3, 0},
        {"radius above rows - 2", 4, 8, 4, 8, 3, -4, -4, -4},
        {"column variant, 20 rows, r 2", 20, 8, 20, 8, 2, 0, 0, -4},
    };
    for (const CodeCase& c : cases) {
        Ebene in(c.rows, c.columns, 50), out(c.outRows, c.outColumns, 7);
        const V before = out.values();
        EXPECT_EQ(SchnelleKastenMittelung(c.arg, &in.m, &out.m), c.plain) << c.name;
        EXPECT_EQ(SchnelleKastenMittelungBM(c.arg, &in.m, &out.m), c.bm) << c.name;
        EXPECT_EQ(SchnelleKastenMittelungBMSpalte(c.arg, &in.m, &out.m), c.bmColumn) << c.name;
        if (c.plain && c.bm && c.bmColumn) {
            EXPECT_EQ(out.values(), before) << c.name;
        }
    }
    // Radius 1 on 20 rows is the smallest accepted column mean (20 / 4 - 4).
    Ebene in(20, 3, 5), out(20, 3);
    EXPECT_EQ(SchnelleKastenMittelungBMSpalte(1, &in.m, &out.m), 0);
    EXPECT_EQ(out.values(), in.values());
}

TEST(SmoothingBox, WideWindowsOnSmallPlanesStayInside) {
    // Accepted radii whose window is wider than the plane copy what they
    // cannot filter instead of reading past the rows.
    Ebene in(5, 5, 40), out(5, 5);
    in.at(2, 2) = 4;
    ASSERT_EQ(SchnelleKastenMittelung(3, &in.m, &out.m), 0);
    EXPECT_EQ(out.values(), in.values());
    ASSERT_EQ(SchnelleErosion(3, 0, 9, &in.m, &out.m), 0);
    EXPECT_EQ(out.values(), V(25, 0));
}

TEST(SmoothingBox, AllocationFailureThrowsTwoAndLeavesOutAlone) {
    Ebene in(6, 6, 3), out(6, 6, 8);
    const V before = out.values();
    for (int which = 0; which < 3; ++which) {
        pfbase::AllocationFailureScope fail(1);
        int thrown = 0;
        try {
            if (which == 0) SchnelleKastenMittelung(1, &in.m, &out.m);
            if (which == 1) SchnelleKastenMittelungBM(1, &in.m, &out.m);
            if (which == 2) SchnelleDilatation(1, 1, 1, &in.m, &out.m);
        } catch (int code) {
            thrown = code;
        }
        EXPECT_EQ(thrown, 2) << which;
        EXPECT_EQ(out.values(), before) << which;
    }
}

TEST(SmoothingMorphology, ErosionNeedsTheWholeWindowDilationAnyPart) {
    Ebene block(5, 5), out(5, 5);
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 3; ++c) block.at(r, c) = 1;
    ASSERT_EQ(SchnelleErosion(1, 8, 200, &block.m, &out.m), 0);
    V only(25, 0);
    only[12] = 200;
    EXPECT_EQ(out.values(), only);

    // The outer columns compare raw column sums; the outer rows are 0.
    Ebene edge(5, 5), dil(5, 5, 99);
    edge.at(2, 0) = 1;
    ASSERT_EQ(SchnelleDilatation(1, 1, 7, &edge.m, &dil.m), 0);
    EXPECT_EQ(dil.values(), (V{0, 0, 0, 0, 0,
                               7, 7, 0, 0, 0,
                               7, 7, 0, 0, 0,
                               7, 7, 0, 0, 0,
                               0, 0, 0, 0, 0}));
}

TEST(SmoothingMorphology, DilationOfAnEmptyMaskWithMinimumZeroFillsAllButTheOuterRows) {
    Ebene in(6, 4), out(6, 4, 5);
    ASSERT_EQ(SchnelleDilatation(2, 0, 3, &in.m, &out.m), 0);
    EXPECT_EQ(out.values(), (V{0, 0, 0, 0, 0, 0, 0, 0,
                               3, 3, 3, 3, 3, 3, 3, 3,
                               0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(SmoothingMorphology, ThreePlaneOverloadsFilterEachPair) {
    Ebene i1(5, 5), i2(5, 5), i3(5, 5), o1(5, 5), o2(5, 5), o3(5, 5);
    i2.at(2, 2) = 1;
    i3.at(2, 2) = 90;
    EXPECT_EQ(SchnelleDilatation(1, 1, 4, &i1.m, &i2.m, &i3.m, &o1.m, &o2.m, &o3.m), 0);
    EXPECT_EQ(o1.at(2, 2), 0);
    EXPECT_EQ(o2.at(1, 1), 4);
    EXPECT_EQ(o3.at(3, 3), 4);
    EXPECT_EQ(SchnelleKastenMittelung(1, &i1.m, &i2.m, &i3.m, &o1.m, &o2.m, &o3.m), 0);
    EXPECT_EQ(o3.at(1, 1), 10);
    // A failing pair does not stop the others.
    Ebene bad(4, 4);
    EXPECT_EQ(SchnelleGaussMittelung(1, &i1.m, &i3.m, &i3.m, &bad.m, &o2.m, &o3.m), 0);
    EXPECT_EQ(o3.at(2, 2), 90 / 4);
}

// ------------------------------------------------- the abortable Bayer filters

int g_calls;
int Abort(int, int) {
    ++g_calls;
    return 1;
}

TEST(SmoothingAbortable, SendCountsAreSizedByTheirIntervals) {
    SchnelleFilterBMmitAbbruch f(nullptr);
    EXPECT_EQ(f.GetMaxSendCount_SGM(123, 1000, 1000), 100);
    EXPECT_EQ(f.GetMaxSendCount_SKM(123, 1000, 1000), 50);
    EXPECT_EQ(f.GetMaxSendCount_SKM(0, 199, 100), 0);
}

TEST(SmoothingAbortable, ReportsRowsAndColumnsWithItsStepSizes) {
    AblaufUeberwachung monitor;
    monitor.maxCount = 1000000;
    SchnelleFilterBMmitAbbruch f(&monitor);
    Ebene in(100, 200, 10), out(100, 200);

    ASSERT_EQ(f.SchnelleGaussMittelungBM(2, &in.m, &out.m), 0);
    EXPECT_EQ(monitor.pixelsPerCount, 10000);
    EXPECT_EQ(monitor.count, 4);  // 100 rows x 200 + 200 columns x 100 pixels

    monitor.ResetCounter();
    ASSERT_EQ(f.SchnelleKastenMittelungBMSpalte(2, &in.m, &out.m), 0);
    EXPECT_EQ(monitor.pixelsPerCount, 20000);
    EXPECT_EQ(monitor.count, 1);

    // A rejected run still sets the step size first.
    monitor.ResetCounter();
    SchnelleFilterBMmitAbbruch g(&monitor);
    g.gaussInterval = 333;
    Ebene small(2, 2);
    EXPECT_EQ(g.SchnelleGaussMittelungBMSpalte(1, &small.m, &in.m), -1);
    EXPECT_EQ(monitor.pixelsPerCount, 333);
    EXPECT_EQ(monitor.count, 0);
}

TEST(SmoothingAbortable, AbortLeavesEveryVariantWithTheMonitorsCode) {
    AblaufUeberwachung monitor(5);
    monitor.maxCount = 1000000;
    monitor.interval = 1;
    monitor.SetCountMsg(reinterpret_cast<void*>(&Abort));
    SchnelleFilterBMmitAbbruch f(&monitor);
    Ebene in(200, 200, 10), out(200, 200);
    for (int which = 0; which < 5; ++which) {
        g_calls = 0;
        monitor.ResetCounter();
        int thrown = 0;
        try {
            switch (which) {
            case 0: f.SchnelleGaussMittelungBM(1, &in.m, &out.m); break;
            case 1: f.SchnelleGaussMittelungBMSpalte(1, &in.m, &out.m); break;
            case 2: f.SchnelleKastenMittelungBM(1, &in.m, &out.m); break;  // frees its plane
            case 3: f.SchnelleKastenMittelungBMSpalte(1, &in.m, &out.m); break;
            case 4: f.SchnelleKastenMittelungOhneMinMaxBMSpalte(1, &in.m, &out.m); break;
            }
        } catch (int code) {
            thrown = code;
        }
        EXPECT_EQ(thrown, 5) << which;
        EXPECT_EQ(g_calls, 1) << which;
    }
}

TEST(SmoothingAbortable, TrimmedMeanDropsTheExtremesAndTheirMirroredTwins) {
    // One column of 24 rows, r = 2: the even rows rise 10, 20 .. 120, the odd
    // rows are constant and come back unchanged, borders included.
    V column(24);
    for (int i = 0; i < 12; ++i) {
        column[2 * i] = static_cast<uint16_t>(10 * (i + 1));
        column[2 * i + 1] = 7;
    }
    Ebene in(24, 1, column), out(24, 1);
    SchnelleFilterBMmitAbbruch noMonitor(nullptr);
    ASSERT_EQ(noMonitor.SchnelleKastenMittelungOhneMinMaxBMSpalte(2, &in.m, &out.m), 0);
    const V even{20, 23, 30, 40, 50, 60, 70, 80, 90, 100, 106, 110};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(out.at(2 * i, 0), even[i]) << i;
        EXPECT_EQ(out.at(2 * i + 1, 0), 7) << i;
    }
}

TEST(SmoothingAbortable, TrimmedMeanOfThreeNeverDividesByZero) {
    // r = 1: the first window 10, 40, 40 would lose all three samples to the
    // duplicate rule; it gives the median instead.
    V column(20, 0);
    const uint16_t even[] = {10, 40, 20, 30, 30, 30, 30, 30, 30, 30};
    for (int i = 0; i < 10; ++i) column[2 * i] = even[i];
    Ebene in(20, 1, column), out(20, 1);
    SchnelleFilterBMmitAbbruch f(nullptr);
    ASSERT_EQ(f.SchnelleKastenMittelungOhneMinMaxBMSpalte(1, &in.m, &out.m), 0);
    EXPECT_EQ(out.at(0, 0), 40);
    EXPECT_EQ(out.at(2, 0), 20);
    EXPECT_EQ(out.at(4, 0), 30);
    EXPECT_EQ(out.at(18, 0), 30);
}

TEST(SmoothingAbortable, TrimmedMeanChecksLikeTheColumnBoxMean) {
    SchnelleFilterBMmitAbbruch f(nullptr);
    Ebene in(20, 2), out(20, 2, 4), other(19, 2);
    EXPECT_EQ(f.SchnelleKastenMittelungOhneMinMaxBMSpalte(1, &in.m, &other.m), -1);
    EXPECT_EQ(f.SchnelleKastenMittelungOhneMinMaxBMSpalte(0, &in.m, &out.m), -2);
    EXPECT_EQ(f.SchnelleKastenMittelungOhneMinMaxBMSpalte(2, &in.m, &out.m), -4);
    EXPECT_EQ(out.values(), V(40, 4));
}

} // namespace
