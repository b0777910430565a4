// The row-wise colour-difference noise filters: orientation and size of
// every plane around the transpositions, lengths that do not fit either
// orientation, the repeated stage B of 003A and the square-root law of
// 003B.
#include "filters/RauschfilterLMZeile.h"

#include "pixcore/TestEbenen.h"
#include "base/Alloc.h"
#include "core/DaempfungsLuts.h"
#include "pixcore/Ablauf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using pixtest::Ebene;
using pixtest::SechsEbenen;
using pixtest::Zufall;

namespace {

using V = std::vector<uint16_t>;

// Block 6001 as the classes are built, with one change.
template <class F, class Aendern>
void Parameter(F& f, Aendern aendern) {
    int ints[40] = {};
    f.GetParameter(ints, nullptr);
    aendern(ints);
    f.SetParameter(ints, nullptr);
}

void Verrauscht(SechsEbenen& b, uint32_t seed) {
    const int n = b.rIn.m.rows * b.rIn.m.columns;
    const V r = Zufall(n, 300, seed), g = Zufall(n, 300, seed + 1), bl = Zufall(n, 300, seed + 2);
    for (int i = 0; i < n; ++i) {
        b.rIn.pixels[i] = static_cast<uint16_t>(3000 + r[i] + (i % 7) * 40);
        b.gIn.pixels[i] = static_cast<uint16_t>(5000 + g[i] + (i % 5) * 60);
        b.bIn.pixels[i] = static_cast<uint16_t>(2000 + bl[i]);
    }
}

void Format(const Ebene& e, int rows, int columns) {
    EXPECT_EQ(e.m.rows, rows);
    EXPECT_EQ(e.m.columns, columns);
}

double Streuung(const Ebene& e) {
    double s = 0, s2 = 0;
    for (uint16_t v : e.pixels) {
        s += v;
        s2 += double(v) * v;
    }
    const double n = static_cast<double>(e.pixels.size());
    return std::sqrt(s2 / n - (s / n) * (s / n));
}

// With every threshold 0 each stage keeps its input, so whatever comes out
// has gone through both transpositions: a non-square image must come back
// as it was, in its own orientation, and every plane keeps its format.
TEST(RauschfilterLMZeile, NonSquareImagesKeepOrientationAndSize) {
    RauschfilterLM002 l2;
    RauschfilterLM003 l3;
    RauschfilterLM013 l13;
    RauschfilterLM003B l3b;
    WurzelLuts000 luts;
    l3b.SetWurzelLuts(&luts);
    RauschfilterLM003* klassen[] = {&l3, &l13, &l3b};
    auto lauf = [&](int i, auto&& f) {
        if (i == 0) return f(static_cast<RauschfilterLM002&>(l2));
        return f(static_cast<RauschfilterLM002&>(*klassen[i - 1]));
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        lauf(i, [](RauschfilterLM002& f) {
            Parameter(f, [](int* ints) { ints[16] = ints[17] = ints[18] = 0; });
            return 0;
        });
        SechsEbenen b(12, 20);
        Verrauscht(b, 3u);
        const SechsEbenen vorher(b);
        ASSERT_EQ(lauf(i, [&](RauschfilterLM002& f) {
                      return f.Filterung(&b.rIn.m, &b.gIn.m, &b.bIn.m, &b.rOut.m, &b.gOut.m, &b.bOut.m);
                  }),
                  0);
        EXPECT_EQ(b.rOut.values(), vorher.rIn.values());
        EXPECT_EQ(b.gOut.values(), vorher.gIn.values());
        EXPECT_EQ(b.bOut.values(), vorher.bIn.values());
        for (const Ebene* e : {&b.rIn, &b.gIn, &b.bIn, &b.rOut, &b.gOut, &b.bOut}) Format(*e, 12, 20);

        Ebene in(vorher.gIn), out(12, 20);
        ASSERT_EQ(lauf(i, [&](RauschfilterLM002& f) { return f.Filterung(&in.m, &out.m); }), 0);
        EXPECT_EQ(out.values(), vorher.gIn.values());
        Format(in, 12, 20);
        Format(out, 12, 20);

        Ebene mosaik(vorher.rIn), aus(12, 20);
        ASSERT_EQ(lauf(i, [&](RauschfilterLM002& f) { return f.FilterungBayermask(&mosaik.m, &aus.m); }), 0);
        EXPECT_EQ(aus.values(), vorher.rIn.values());
        EXPECT_EQ(mosaik.values(), vorher.rIn.values());  // only read
        Format(mosaik, 12, 20);
    }
}

// With working thresholds a non-square image is smoothed in both
// directions: the noise of every output plane drops, whichever way round.
TEST(RauschfilterLMZeile, NonSquareImagesAreSmoothedBothWays) {
    for (auto form : {std::pair<int, int>{12, 30}, std::pair<int, int>{30, 12}}) {
        SCOPED_TRACE(form.first);
        RauschfilterLM003 f;
        Parameter(f, [](int* ints) { ints[16] = ints[17] = ints[18] = 400; });
        SechsEbenen b(form.first, form.second);
        const int n = form.first * form.second;
        const V g = Zufall(n, 200, 77u);
        for (int i = 0; i < n; ++i) {
            b.gIn.pixels[i] = static_cast<uint16_t>(5000 + g[i]);
            b.rIn.pixels[i] = static_cast<uint16_t>(4000 + g[(i * 7) % n]);
            b.bIn.pixels[i] = static_cast<uint16_t>(6000 + g[(i * 11) % n]);
        }
        const SechsEbenen vorher(b);
        ASSERT_EQ(f.Filterung(&b.rIn.m, &b.gIn.m, &b.bIn.m, &b.rOut.m, &b.gOut.m, &b.bOut.m), 0);
        EXPECT_LT(Streuung(b.gOut), 0.5 * Streuung(vorher.gIn));
        EXPECT_LT(Streuung(b.rOut), 0.5 * Streuung(vorher.rIn));
        EXPECT_LT(Streuung(b.bOut), 0.5 * Streuung(vorher.bIn));
        // Smoothing rows only would leave the column means' spread; both
        // passes remove most of it along either direction.
        for (int r = 1; r < form.first - 1; ++r)
            EXPECT_NEAR(b.gOut.at(r, form.second / 2), b.gOut.at(r - 1, form.second / 2), 120);
    }
}

// 2 length + 1 must fit rows - 2 and columns - 2 in both orientations.
TEST(RauschfilterLMZeile, ALengthTooLongForEitherOrientationReturnsSeven) {
    struct Fall {
        int rows, columns, length, soll;
    };
    for (const Fall& c : {Fall{12, 20, 4, 0}, Fall{12, 20, 5, 7}, Fall{20, 12, 5, 7}, Fall{20, 12, 4, 0}}) {
        SCOPED_TRACE(testing::Message() << c.rows << "x" << c.columns << " length " << c.length);
        RauschfilterLM003 f;
        Parameter(f, [&](int* ints) {
            for (int i = 4; i <= 15; i += 2) {
                ints[i] = 0;  // row means
                ints[i + 1] = c.length;
            }
        });
        SechsEbenen b(c.rows, c.columns);
        Verrauscht(b, 9u);
        EXPECT_EQ(f.Filterung(&b.rIn.m, &b.gIn.m, &b.bIn.m, &b.rOut.m, &b.gOut.m, &b.bOut.m), c.soll);
        Ebene in(b.gIn), out(c.rows, c.columns);
        EXPECT_EQ(f.Filterung(&in.m, &out.m), c.soll);
        for (const Ebene* e : {&b.rIn, &b.gIn, &b.bIn, &b.rOut, &b.gOut, &b.bOut, &in, &out})
            Format(*e, c.rows, c.columns);
        EXPECT_EQ(f.work4.data, nullptr);
        EXPECT_EQ(f.work6.data, nullptr);
    }
    // A Bayer lattice of a 20 x 24 mosaic is 10 x 12: length 4 is too long.
    RauschfilterLM003 f;
    Parameter(f, [](int* ints) { ints[5] = ints[7] = 4; });
    Ebene mosaik(20, 24, uint16_t{100}), aus(20, 24);
    EXPECT_EQ(f.FilterungBayermask(&mosaik.m, &aus.m), 7);
    Parameter(f, [](int* ints) { ints[5] = ints[7] = 3; });
    EXPECT_EQ(f.FilterungBayermask(&mosaik.m, &aus.m), 0);
}

TEST(RauschfilterLMZeile, RepeatedStageBWithOneRepetitionIsLM003) {
    SechsEbenen a(16, 18), b(16, 18), c(16, 18);
    Verrauscht(a, 21u);
    Verrauscht(b, 21u);
    Verrauscht(c, 21u);
    RauschfilterLM003 l3;
    RauschfilterLM003A eins, zwei;
    Parameter(zwei, [](int* ints) { ints[19] = 2; });
    EXPECT_EQ(eins.GetMaxSendCount(nullptr, nullptr), 65);
    EXPECT_EQ(zwei.GetMaxSendCount(nullptr, nullptr), 105);
    ASSERT_EQ(l3.Filterung(&a.rIn.m, &a.gIn.m, &a.bIn.m, &a.rOut.m, &a.gOut.m, &a.bOut.m), 0);
    ASSERT_EQ(eins.Filterung(&b.rIn.m, &b.gIn.m, &b.bIn.m, &b.rOut.m, &b.gOut.m, &b.bOut.m), 0);
    EXPECT_EQ(a.rOut.values(), b.rOut.values());
    EXPECT_EQ(a.gOut.values(), b.gOut.values());
    EXPECT_EQ(a.bOut.values(), b.bOut.values());

    AblaufUeberwachung mon(5);
    mon.maxCount = 1000;
    zwei.SetAblaufUeberwachung(&mon);
    ASSERT_EQ(zwei.Filterung(&c.rIn.m, &c.gIn.m, &c.bIn.m, &c.rOut.m, &c.gOut.m, &c.bOut.m), 0);
    EXPECT_EQ(mon.count, 105);
    EXPECT_EQ(c.gOut.values(), a.gOut.values());  // green has no stage B
    EXPECT_NE(c.rOut.values(), a.rOut.values());

    // A count below 1 runs as 1.
    for (int r : {0, -4}) {
        RauschfilterLM003A f;
        Parameter(f, [r](int* ints) { ints[19] = r; });
        EXPECT_EQ(f.GetMaxSendCount(nullptr, nullptr), 65);
        SechsEbenen d(16, 18);
        Verrauscht(d, 21u);
        ASSERT_EQ(f.Filterung(&d.rIn.m, &d.gIn.m, &d.bIn.m, &d.rOut.m, &d.gOut.m, &d.bOut.m), 0);
        EXPECT_EQ(d.rOut.values(), a.rOut.values()) << r;
    }
    int back[40] = {};
    zwei.GetParameter(back, nullptr);
    EXPECT_EQ(back[19], 2);
}

TEST(RauschfilterLM003B, WithoutTablesTheRunsAreRefusedUntouched) {
    RauschfilterLM003B f;
    EXPECT_EQ(f.UpdateWurzelLuts(), 1);
    EXPECT_EQ(f.tableB, nullptr);
    SechsEbenen b(12, 14, 100, 200, 300);
    const SechsEbenen vorher(b);
    EXPECT_EQ(f.Filterung(&b.rIn.m, &b.gIn.m, &b.bIn.m, &b.rOut.m, &b.gOut.m, &b.bOut.m), -1);
    EXPECT_EQ(f.Filterung(&b.gIn.m, &b.gOut.m), -1);
    EXPECT_EQ(f.FilterungBayermask(&b.gIn.m, &b.gOut.m), -1);
    for (int i = 0; i < 3; ++i) {
        const Ebene* jetzt[] = {&b.rIn, &b.gIn, &b.bIn, &b.rOut, &b.gOut, &b.bOut};
        const Ebene* alt[] = {&vorher.rIn, &vorher.gIn, &vorher.bIn, &vorher.rOut, &vorher.gOut, &vorher.bOut};
        for (int j = 0; j < 6; ++j) EXPECT_EQ(jetzt[j]->values(), alt[j]->values());
    }
    Ebene x(2, 2, uint16_t{50}), l(2, 2, uint16_t{10});
    EXPECT_EQ(f.WichtungsBerechnungA(&l.m, &x.m), -1);
    EXPECT_EQ(x.values(), V(4, 50));
}

TEST(RauschfilterLM003B, WeightsFollowTheSquareRootLaw) {
    WurzelLuts000 luts;
    RauschfilterLM003B f;
    EXPECT_EQ(f.SetWurzelLuts(&luts), 0);
    EXPECT_EQ(luts.x0, 256);
    EXPECT_EQ(luts.g2, 6);
    // Below the level a the difference is kept; above it it shrinks with
    // sqrt(a / v): at 1024 by half, at 4096 by a quarter.
    Ebene l1(1, 4, V{150, 1124, 4496, 16383}), x(1, 4, V{100, 1024, 4096, 16283});
    f.WichtungsBerechnungA(&l1.m, &x.m);
    EXPECT_EQ(x.values(), (V{50, 50, 100, 12}));
    // Colour differences: their distance from neutral m picks the entry.
    const int m = 16383;
    Ebene l3(1, 3, V{m + 100, m + 1124, m - 1124}), y(1, 3, V{m, m + 1024, m - 1024});
    f.WichtungsBerechnungB(&l3.m, &y.m);
    EXPECT_EQ(y.values(), (V{100, 50, 50}));

    // Parameters: ints 35 to 37 refresh the shared tables; a shift outside
    // 0..30 is held there.
    Parameter(f, [](int* ints) {
        ints[35] = 64;
        ints[37] = 40;
    });
    EXPECT_EQ(luts.x0, 64);
    EXPECT_EQ(luts.g2, 40);
    Ebene l(1, 1, V{65535}), z(1, 1, V{0});
    f.WichtungsBerechnungA(&l.m, &z.m);
    EXPECT_EQ(z.at(0, 0), static_cast<uint16_t>((int64_t{65535} * luts.falling[0]) >> 30));
    Parameter(f, [](int* ints) { ints[37] = -3; });
    Ebene l4(1, 1, V{70}), z4(1, 1, V{10});
    f.WichtungsBerechnungA(&l4.m, &z4.m);
    EXPECT_EQ(z4.at(0, 0), 60 * luts.falling[10]);
    int back[40] = {};
    f.GetParameter(back, nullptr);
    EXPECT_EQ(back[35], 64);
    EXPECT_EQ(back[36], 6);
    EXPECT_EQ(back[37], -3);
}

// Noise that grows with the square root of the level: a fixed threshold
// smooths the dark half and leaves the bright half's noise, the normalised
// differences smooth both alike.
TEST(RauschfilterLM003B, DarkAndBrightNoiseAreSmoothedAlike) {
    const int R = 24, C = 48;
    Ebene bild(R, C);
    const V n = Zufall(R * C, 1000, 5u);
    for (int r = 0; r < R; ++r)
        for (int c = 0; c < C; ++c) {
            const double level = c < C / 2 ? 400.0 : 12000.0;
            // Uniform noise of spread 3 sqrt(level).
            const double rausch = (n[r * C + c] / 1000.0 - 0.5) * 6.0 * std::sqrt(level);
            bild.at(r, c) = static_cast<uint16_t>(level + rausch);
        }
    auto haelfte = [&](const Ebene& e, bool hell) {
        double s = 0, s2 = 0;
        int k = 0;
        for (int r = 3; r < R - 3; ++r)
            for (int c = hell ? C / 2 + 3 : 3; c < (hell ? C - 3 : C / 2 - 3); ++c) {
                s += e.at(r, c);
                s2 += double(e.at(r, c)) * e.at(r, c);
                ++k;
            }
        return std::sqrt(s2 / k - (s / k) * (s / k));
    };
    auto verhaeltnis = [&](RauschfilterLM003& f, bool hell) {
        Ebene in(bild), out(R, C);
        EXPECT_EQ(f.Filterung(&in.m, &out.m), 0);
        return haelfte(out, hell) / haelfte(bild, hell);
    };
    WurzelLuts000 luts;
    RauschfilterLM003 fest;
    RauschfilterLM003B wurzel;
    wurzel.SetWurzelLuts(&luts);
    for (RauschfilterLM003* f : {&fest, static_cast<RauschfilterLM003*>(&wurzel)})
        Parameter(*f, [](int* ints) { ints[16] = 40; });
    const double festDunkel = verhaeltnis(fest, false), festHell = verhaeltnis(fest, true);
    const double wurzelDunkel = verhaeltnis(wurzel, false), wurzelHell = verhaeltnis(wurzel, true);
    EXPECT_LT(festDunkel, 0.4);
    EXPECT_GT(festHell, 2 * festDunkel);
    EXPECT_LT(wurzelDunkel, 0.4);
    EXPECT_LT(wurzelHell, 1.3 * wurzelDunkel);
}

TEST(RauschfilterLM003B, TablesThatCannotBeBuiltAreReported) {
    WurzelLuts000 luts;
    RauschfilterLM003B f;
    Parameter(f, [](int* ints) { ints[35] = 100; });
    {
        pfbase::AllocationFailureScope fail(1);
        EXPECT_EQ(f.SetWurzelLuts(&luts), 2);
    }
    EXPECT_EQ(f.tableB, nullptr);
    SechsEbenen b(12, 14, 100, 200, 300);
    {
        pfbase::AllocationFailureScope fail(1);
        EXPECT_EQ(f.Filterung(&b.gIn.m, &b.gOut.m), 2);
    }
    EXPECT_EQ(b.gOut.values(), V(12 * 14, 0));
    EXPECT_EQ(f.Filterung(&b.gIn.m, &b.gOut.m), 0);
}

} // namespace

// Stage A's complement weights are max(0, thr - D): a threshold below 1
// gives no weight at all, never the complement to the plane's own maximum.
TEST(RauschfilterLMZeile, AThresholdBelowOneGivesNoComplementWeight) {
    RauschfilterLM003 lm003;
    RauschfilterLM013 lm013;
    for (RauschfilterLM003* f : {static_cast<RauschfilterLM003*>(&lm003), static_cast<RauschfilterLM003*>(&lm013)})
        for (int thr : {0, -1, -500}) {
            SCOPED_TRACE(::testing::Message() << (f == &lm003 ? "003" : "013") << " threshold " << thr);
            SechsEbenen b(12, 12);
            Verrauscht(b, 11u);
            Ebene D(12, 12), E(12, 12), N(12, 12, 0x5555), P(12, 12);
            ASSERT_EQ(f->FilterAT(&b.gIn.m, &b.gOut.m, &D.m, &E.m, &N.m, &P.m, thr, 1, 2, 1, 2), 0);
            EXPECT_EQ(N.values(), V(N.pixels.size(), 0));
        }
}
