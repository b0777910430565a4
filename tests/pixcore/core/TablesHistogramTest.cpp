/*
 * Checks the histogram functions on images small enough to count by hand. The two filling
 * functions write the lower bin bounds and the counts into caller arrays; bin 0 and bin B collect
 * the samples below the minimum and above the maximum. They return B, the index of the last bin,
 * or 0 on refusal. Counts start at -1 in the refusal tests, so that an unwanted write would be
 * seen. Evaluation, range search and adding work on plain count arrays.
 */
#include "core/Histogramme.h"

#include "pixcore/TestEbenen.h"
#include "pixcore/Matrizen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using pixtest::Ebene;

namespace {

TEST(TablesHistogram, PlaneBinsAndOutliers) {
    // minimum 10, maximum 19, width 5: B = 9 / 5 + 2 = 3; bins 0 (< 10),
    // 1 (10..14), 2 (15..19), 3 (> 19).
    Ebene p(2, 3, {9, 10, 14, 15, 19, 20});
    std::vector<int> start(4, -1), hist(4, -1);
    EXPECT_EQ(Bild2ByteHistogramm2(&p.m, 0, 2, 0, 3, 4, start.data(), hist.data(), 10, 19, 5), 3);
    EXPECT_EQ(start, std::vector<int>({5, 10, 15, 20}));
    EXPECT_EQ(hist, std::vector<int>({1, 2, 2, 1}));

    // Half-open rectangle: row 1, columns 1..2 only.
    Bild2ByteHistogramm2(&p.m, 1, 2, 1, 3, 4, start.data(), hist.data(), 10, 19, 5);
    // Row 1 holds 15, 19 and 20; without column 0 that leaves 19 for bin 2 and 20 for bin 3. The
    // counts of the first call are gone, so a call starts from zero instead of accumulating.
    EXPECT_EQ(hist, std::vector<int>({0, 0, 1, 1}));
}

TEST(TablesHistogram, PlaneRefusesTooFewBinsAndEmptyImages) {
    Ebene p(1, 2, {1, 2});
    std::vector<int> start(4, -1), hist(4, -1);
    // B = 3 is the last index, so four entries are needed and n = 3 is refused. The width of 0
    // further down is refused as well, since B is computed by dividing by it.
    EXPECT_EQ(Bild2ByteHistogramm2(&p.m, 0, 1, 0, 2, 3, start.data(), hist.data(), 10, 19, 5), 0);
    EXPECT_EQ(hist, std::vector<int>(4, -1));  // n = B touches nothing
    EXPECT_EQ(Bild2ByteHistogramm2(&p.m, 0, 1, 0, 2, 4, start.data(), hist.data(), 10, 19, 0), 0);
    CI2Matrix empty;
    EXPECT_EQ(Bild2ByteHistogramm2(&empty, 0, 1, 0, 1, 4, start.data(), hist.data(), 10, 19, 5), 0);
    EXPECT_EQ(hist, std::vector<int>(4, -1));

    // An empty rectangle still initialises the bins.
    EXPECT_EQ(Bild2ByteHistogramm2(&p.m, 1, 1, 0, 2, 4, start.data(), hist.data(), 10, 19, 5), 3);
    EXPECT_EQ(hist, std::vector<int>(4, 0));
}

TEST(TablesHistogram, PlaneRectangleBeyondTheImageCountsOnlyItsInside) {
    Ebene p(2, 2, {1, 2, 3, 4});
    std::vector<int> start(7), hist(7);
    // B = 3 / 1 + 2 = 5, and clipping the rectangle to the 2 x 2 image leaves one sample for each
    // of bins 1 to 4.
    EXPECT_EQ(Bild2ByteHistogramm2(&p.m, -1, 5, -2, 9, 7, start.data(), hist.data(), 1, 4, 1), 5);
    EXPECT_EQ(hist, std::vector<int>({0, 1, 1, 1, 1, 0, 0}));
}

TEST(TablesHistogram, BayerSitesFollowTheRedPhase) {
    // 4 x 4 mosaic, value = 10 * row + column; bins of width 1 from 0 to 40.
    std::vector<uint16_t> v;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) v.push_back(static_cast<uint16_t>(10 * r + c));
    Ebene p(4, 4, v);
    const int n = 43;
    std::vector<int> start(n), red(n), green(n), blue(n);
    // Red phase 1 (red at even rows, odd columns); rectangle rows 0..2,
    // columns 0..2: the start aligns to column 1.
    EXPECT_EQ(Bild2ByteBayerHistogramm2(&p.m, 0, 3, 0, 3, n, start.data(), red.data(), green.data(),
                                        blue.data(), 0, 40, 1, 1),
              42);
    auto bins = [](const std::vector<int>& h) {
        std::vector<int> out;
        // Bin 0 is for values below 0, so bin i stands for value i - 1; a count is turned back
        // into that many copies of its value.
        for (size_t i = 0; i < h.size(); ++i)
            for (int k = 0; k < h[i]; ++k) out.push_back(static_cast<int>(i) - 1);
        return out;
    };
    // The alignment drops column 0, which leaves 3 x 2 sites: two red, one blue and three green.
    EXPECT_EQ(bins(red), std::vector<int>({1, 21}));
    EXPECT_EQ(bins(blue), std::vector<int>({12}));
    EXPECT_EQ(bins(green), std::vector<int>({2, 11, 22}));
}

TEST(TablesHistogram, BayerRejectsRectanglesReachingTheLastRowOrColumn) {
    Ebene p(4, 4, std::vector<uint16_t>(16, 5));
    std::vector<int> start(10), r(10, -1), g(10, -1), b(10, -1);
    auto run = [&](int rb, int re, int cb, int ce) {
        return Bild2ByteBayerHistogramm2(&p.m, rb, re, cb, ce, 10, start.data(), r.data(),
                                         g.data(), b.data(), 0, 7, 1, 0);
    };
    EXPECT_EQ(run(0, 4, 0, 3), 0);  // rowEnd = rows
    EXPECT_EQ(run(0, 3, 0, 4), 0);
    EXPECT_EQ(run(2, 1, 0, 3), 0);
    EXPECT_EQ(run(-1, 3, 0, 3), 0);
    EXPECT_EQ(r, std::vector<int>(10, -1));
    EXPECT_EQ(run(0, 3, 0, 3), 9);  // rowEnd = last row index: accepted
    // Value 5 falls into bin 5 - 0 + 1 = 6, and the 3 x 3 sites are spread over the three
    // channels, so the sum is 9.
    EXPECT_EQ(r[6] + g[6] + b[6], 9);
}

TEST(TablesHistogram, Auswertung) {
    const int values[3] = {10, 20, 30};
    const int counts[3] = {1, 2, 1};
    double mean = -1, sigma = -1;
    EXPECT_EQ(HistogrammAuswertung2(3, values, counts, mean, sigma), 1);
    EXPECT_DOUBLE_EQ(mean, 20.0);
    // The variance is divided by the total count, not by one less: (100 + 0 + 100) / 4 = 50.
    EXPECT_DOUBLE_EQ(sigma, std::sqrt(50.0));

    const int zeros[3] = {0, 0, 0};
    // With a total of 0 there is nothing to divide by; both results are set to 0, not left at
    // their old values.
    HistogrammAuswertung2(3, values, zeros, mean, sigma);
    EXPECT_EQ(mean, 0.0);
    EXPECT_EQ(sigma, 0.0);

    const int single[3] = {0, 7, 0};
    const int odd[3] = {3, 16383, 5};
    HistogrammAuswertung2(3, odd, single, mean, sigma);
    EXPECT_EQ(mean, 16383.0);
    EXPECT_EQ(sigma, 0.0);
}

TEST(TablesHistogram, BereichFindsNarrowestShare) {
    std::vector<int> counts = {5, 0, 10, 10, 10, 0, 0, 5};
    const std::vector<int> before = counts;
    int first = -1, last = -1;
    // Two neighbouring tens reach half the total, whether the end bins count (20 of 40) or not (15
    // of 30). Bins 2 to 3 and 3 to 4 are equally narrow, and the lower pair wins; both returned
    // indices are inclusive.
    EXPECT_EQ(HistogrammBereich2(8, counts.data(), 0.5, first, last), 1);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(last, 3);
    EXPECT_EQ(counts, before);  // extreme bins restored
}

TEST(TablesHistogram, BereichOnEmptyHistogramStops) {
    std::vector<int> counts(40, 0);
    int first = -1, last = -1;
    // An empty histogram is also answered with 1, so a caller can recognise this case by last <
    // first.
    EXPECT_EQ(HistogrammBereich2(40, counts.data(), 0.9, first, last), 1);
    EXPECT_EQ(first, 30);  // no occupied bin among the first 30
    EXPECT_EQ(last, 29);   // an empty range
    EXPECT_EQ(HistogrammBereich2(0, counts.data(), 0.9, first, last), 1);
}

TEST(TablesHistogram, Add) {
    const int a[2] = {1, 2}, b[2] = {10, 20}, c[2] = {100, 200}, d[2] = {1000, 2000};
    int sum[2];
    EXPECT_EQ(HistogrammAdd2(2, a, b, c, sum), 1);
    EXPECT_EQ(sum[1], 222);
    EXPECT_EQ(HistogrammAdd2(2, a, b, c, d, sum), 1);
    EXPECT_EQ(sum[0], 1111);
}

} // namespace
