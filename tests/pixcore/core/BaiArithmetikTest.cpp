/*
 * Exercises the grey-value routines on 16-bit planes: arithmetic on one or two images, shading,
 * histogram limits, insertion, shifted differences and changes of size. Small planes with
 * hand-computed results fix rounding, limiting and the meaning of the arguments. Many two-image
 * routines write the result over the second image, so some tests chain calls and the output of one
 * is the input of the next. Refusals are told by nonzero codes, which differ from routine to
 * routine.
 */
#include "core/BildAbtastung.h"
#include "core/BildEinfuegen.h"
#include "core/BildShading.h"
#include "core/GrauwertArithmetik.h"
#include "core/HistogrammGrenzen.h"
#include "pixcore/Matrizen.h"
#include "core/VersatzDifferenzen.h"

#include "pixcore/TestEbenen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

using pixtest::Ebene;

namespace {

using Plane = Ebene;

TEST(BaiArithmetik, ExportedRulesAndRefusals) {
    Plane a(1, 3, {5, 100, 60000}), b(1, 3, {1, 50, 60000}), small(1, 2);
    EXPECT_EQ(BildSumme(1, &a.m, &b.m), -1);
    // The first argument is the upper limit: 6, 150 and 120000 are all cut to 2, and the result
    // replaces the second image.
    EXPECT_EQ(BildSumme(2, &a.m, &b.m), 0);
    EXPECT_EQ(b.pixels, (std::vector<uint16_t>{2, 2, 2}));
    EXPECT_EQ(BildSummeShift(33, &a.m, &b.m), -2);
    EXPECT_EQ(BildSummeShift(-1, &a.m, &b.m), -1);
    EXPECT_EQ(BildSummeShift(1, &a.m, &small.m), -1);
    // Shifting a 32-bit value by 32 is undefined in C++, so the routine needs its own answer for
    // this count, while 33 is refused.
    EXPECT_EQ(BildSummeShift(32, &a.m, &b.m), 0);  // defined: nothing is left
    EXPECT_EQ(b.pixels, (std::vector<uint16_t>{0, 0, 0}));

    Plane in(1, 2, {50, 3}), io(1, 2, {100, 0});
    EXPECT_EQ(BildDifferenzRelativ(&in.m, &io.m), 0);
    EXPECT_EQ(io.pixels, (std::vector<uint16_t>{50, 300}));

    Plane img(1, 2, {100, 900});
    // A limit of 0 makes the complement refer to the image's own maximum 900, so 900 - 100 = 800,
    // and the return value is 1.
    EXPECT_EQ(GrauwertKomplement(0, &img.m), 1);
    EXPECT_EQ(img.pixels, (std::vector<uint16_t>{800, 0}));

    // Products beyond 32 bits keep their low 16 bits without overflow traps.
    Plane p(1, 1, 65535), q(1, 1, 65535);
    EXPECT_EQ(BildProdukt(&p.m, &q.m), 0);
    // 65535 squared is 4294836225, too large for int, so the factors are unsigned; the low 16 bits
    // are 1.
    EXPECT_EQ(q.pixels[0], uint16_t(65535u * 65535u));
    int lo = 0, hi = 0;
    Plane e(1, 4, {7, 3, 9, 3});
    EXPECT_EQ(BildExtrema(&e.m, lo, hi), 0);
    EXPECT_EQ(lo, 3);
    EXPECT_EQ(hi, 9);
    Plane empty(0, 0);
    EXPECT_EQ(BildMaximum(&empty.m, hi), -1);
    EXPECT_EQ(hi, 9);
}

TEST(BaiArithmetik, PointOperations) {
    Plane s(1, 2, {3, 1});
    EXPECT_EQ(GrauwertShiftLinks(0, &s.m), -1);
    EXPECT_EQ(GrauwertShiftLinks(32, &s.m), -1);
    EXPECT_EQ(s.pixels, (std::vector<uint16_t>{3, 1}));
    GrauwertMultiplikation(0.5f, &s.m);
    EXPECT_EQ(s.pixels, (std::vector<uint16_t>{1, 0}));

    Plane k(1, 2, {0, 4});
    // The numerator is 1 shifted left by 10, that is 1024; a grey value of 0 is divided as 1.
    GrauwertKehrwert(1, 10, &k.m);
    EXPECT_EQ(k.pixels, (std::vector<uint16_t>{1024, 256}));
    Plane bayer(2, 2, {2, 2, 2, 0});
    const int num[4] = {8, 16, 32, 64};
    BayerKehrwert(num, 0, &bayer.m);
    EXPECT_EQ(bayer.pixels, (std::vector<uint16_t>{4, 8, 16, 64}));

    Plane q(1, 2, {70, 40}), io(1, 2, {60, 60});
    // 100 · (70 - 50) / (60 - 50) = 200; the second pixel gives -100 and is limited to 0.
    BildQuotientUmNiveau(100, 50, &q.m, &io.m);
    EXPECT_EQ(io.pixels, (std::vector<uint16_t>{200, 0}));

}

// Every divisor the caller supplies is refused when it is 0, and the image
// keeps its values.
TEST(BaiArithmetik, ZeroDivisorsAreRefused) {
    struct Case {
        const char* what;
        std::function<int(CI2Matrix*, CI2Matrix*, CI2Matrix*)> run;
        int refused;
    };
    const Case cases[] = {
        {"BildMischung a + b = 0", [](CI2Matrix* in, CI2Matrix* io, CI2Matrix*) { return BildMischung(3, -3, in, io); }, -2},
        {"BildMischungMitEigengewicht max 0",
         [](CI2Matrix* in, CI2Matrix* io, CI2Matrix*) { return BildMischungMitEigengewicht(0, in, io); }, 2},
        {"BildMischungMitGewichtsbild max 0",
         [](CI2Matrix* in, CI2Matrix* io, CI2Matrix* w) { return BildMischungMitGewichtsbild(0, in, io, w); }, 2},
        {"BildProduktNormiert divisor 0",
         [](CI2Matrix* in, CI2Matrix* io, CI2Matrix*) { return BildProduktNormiert(0, in, io); }, -2},
    };
    for (const Case& c : cases) {
        Plane in(1, 2, {10, 20}), io(1, 2, {30, 40}), w(1, 2, {1, 1});
        EXPECT_EQ(c.run(&in.m, &io.m, &w.m), c.refused) << c.what;
        EXPECT_EQ(io.pixels, (std::vector<uint16_t>{30, 40})) << c.what;
    }
    // The same operations with a usable divisor.
    Plane in(1, 2, {10, 20}), io(1, 2, {30, 40}), w(1, 2, {0, 4});
    EXPECT_EQ(BildMischung(1, 3, &in.m, &io.m), 0);
    EXPECT_EQ(io.pixels, (std::vector<uint16_t>{25, 35}));
    // Weight 0 keeps the old 25, and weight 4 of 4 takes over the 20 of the input.
    EXPECT_EQ(BildMischungMitGewichtsbild(4, &in.m, &io.m, &w.m), 0);
    EXPECT_EQ(io.pixels, (std::vector<uint16_t>{25, 20}));
    EXPECT_EQ(BildProduktNormiert(10, &in.m, &io.m), 0);
    EXPECT_EQ(io.pixels, (std::vector<uint16_t>{25, 40}));
    // Two rows by one column hold as many pixels as the image, so the comparison must look at rows
    // and columns, not at the pixel count.
    Plane other(2, 1);
    EXPECT_EQ(BildMischungMitGewichtsbild(4, &in.m, &io.m, &other.m), 1);
}

TEST(BaiShading, CorrectionImagesMustHaveTheImageSize) {
    Plane image(2, 2, {100, 200, 300, 400}), black(2, 2, {10, 10, 10, 500}), smallBlack(1, 2, {1, 1});
    EXPECT_EQ(BlackShading(1000, 5, &image.m, &smallBlack.m), -1);
    EXPECT_EQ(image.pixels, (std::vector<uint16_t>{100, 200, 300, 400}));
    // Value minus black plus 5, held within 0 and 250: 300 - 10 + 5 = 295 becomes 250, and 400 -
    // 500 + 5 = -95 becomes 0.
    EXPECT_EQ(BlackShading(250, 5, &image.m, &black.m), 0);
    EXPECT_EQ(image.pixels, (std::vector<uint16_t>{95, 195, 250, 0}));

    Plane img2(1, 2, {150, 50}), gain(1, 2, {2, 2}), smallGain(1, 1, 2);
    EXPECT_EQ(WhiteShading(1000, 100, 1, &img2.m, &smallGain.m), -1);
    // The level is added back after the gain: (150 - 100) · 2 >> 1 = 50, plus 100 is 150 again.
    EXPECT_EQ(WhiteShading(1000, 100, 1, &img2.m, &gain.m), 0);
    EXPECT_EQ(img2.pixels, (std::vector<uint16_t>{150, 50}));  // (v - level) x 2 >> 1
    Plane img3(1, 2, {150, 50}), b3(1, 2, {50, 50});
    EXPECT_EQ(BlackWhiteShading(1000, 0, 0, &img3.m, &b3.m, &smallGain.m), -1);
    EXPECT_EQ(BlackWhiteShading(1000, 7, 0, &img3.m, &b3.m, &gain.m), 0);
    EXPECT_EQ(img3.pixels, (std::vector<uint16_t>{207, 7}));
}

TEST(BaiHistogramm, PercentileLimits) {
    Plane half(2, 2, {100, 200, 100, 200});
    struct Case {
        double percent;
        int limit;
    };
    // The limit is the largest grey value up to which no more than the given share of pixels lies:
    // at 50 percent 199 covers the two 100s, and 200 would already take in all four. With 0
    // percent it stops just below the smallest value.
    for (Case c : {Case{50.0, 199}, Case{100.0, 1023}, Case{0.0, 99}}) {
        int limit = -1;
        EXPECT_EQ(HistogrammGrenze(1023, c.percent, &half.m, limit), 0);
        EXPECT_EQ(limit, c.limit) << c.percent;
    }
    int limit = 5;
    EXPECT_EQ(HistogrammGrenze(-1, 50.0, &half.m, limit), -1);
    EXPECT_EQ(limit, 5);

    // Bayer: four sites, each value counted at its own site.
    Plane bayer(2, 4, {10, 20, 10, 20, 30, 40, 30, 40});
    int limits[4] = {};
    EXPECT_EQ(BayerHistogrammGrenzen(100, 0.0, &bayer.m, limits), 0);
    EXPECT_EQ(limits[0], 9);
    EXPECT_EQ(limits[1], 19);
    EXPECT_EQ(limits[2], 29);
    EXPECT_EQ(limits[3], 39);
}

TEST(BaiEinfuegen, PlacedAndCentredCopies) {
    Plane src(4, 4), dst(8, 8);
    for (int i = 0; i < 16; ++i) src.pixels[i] = uint16_t(i + 1);
    CPunkt at(6, 6);
    // Only the upper left 2 x 2 corner of the source fits; the rest is cut off, so (7, 7) gets the
    // value 6 from source place (1, 1).
    EXPECT_EQ(BildEinfuegen(&at, &src.m, &dst.m), 0);
    EXPECT_EQ(dst.pixels[6 * 8 + 6], 1);
    EXPECT_EQ(dst.pixels[7 * 8 + 7], 6);
    EXPECT_EQ(dst.pixels[5 * 8 + 6], 0);
    CPunkt outside(9, 0);
    EXPECT_EQ(BildEinfuegen(&outside, &src.m, &dst.m), -1);

    Plane big(10, 10), target(5, 5);
    for (int i = 0; i < 100; ++i) big.pixels[i] = uint16_t(i);
    EXPECT_EQ(BildEinfuegenZentriert(&big.m, &target.m), 0);
    EXPECT_EQ(target.pixels[4 * 5 + 4], 44);

    // Centred on a point: the source's middle lands there.
    Plane onto(8, 8);
    const int point[2] = {4, 4};
    EXPECT_EQ(BildEinfuegenUmPunkt(point, &src.m, &onto.m), 0);
    EXPECT_EQ(onto.pixels[2 * 8 + 2], 1);
    Plane x(8, 8);
    // Bit 14 is set to make the mask visible: 0x4001 xor 1 is 0x4000, and the mask 0x3fff leaves
    // 0.
    for (auto& v : x.pixels) v = 0x4001;
    EXPECT_EQ(BildXOREinfuegen(&at, &src.m, &x.m), 0);
    EXPECT_EQ(x.pixels[6 * 8 + 6], (0x4001 ^ 1) & 0x3fff);
}

TEST(BaiVersatz, ShiftedDifferences) {
    Plane in(1, 3, {10, 20, 15}), out(1, 3);
    // 100 plus the next value minus the own one: 100 + 20 - 10 = 110, 100 + 15 - 20 = 95; the last
    // pixel has no partner and gets the bare 100.
    EXPECT_EQ(ZeilenVersatzDifferenz(100, 1, &in.m, &out.m), 0);
    EXPECT_EQ(out.pixels, (std::vector<uint16_t>{110, 95, 100}));
    EXPECT_EQ(ZeilenVersatzDifferenz(100, -1, &in.m, &out.m), 0);
    EXPECT_EQ(out.pixels, (std::vector<uint16_t>{100, 90, 105}));
    Plane row(1, 3, {10, 20, 10});
    EXPECT_EQ(ZeilenVersatzDifferenzZumMittel(0, 1, &row.m, &out.m), 0);
    EXPECT_EQ(out.pixels, (std::vector<uint16_t>{0, 10, 0}));
    Plane col(3, 1, {10, 20, 15}), colOut(3, 1);
    EXPECT_EQ(SpaltenVersatzDifferenz(100, 1, &col.m, &colOut.m), 0);
    EXPECT_EQ(colOut.pixels, (std::vector<uint16_t>{110, 95, 100}));
    // Steps beyond the line and mismatched sizes are refused.
    EXPECT_EQ(ZeilenVersatzDifferenz(0, 4, &in.m, &out.m), -1);
    EXPECT_EQ(ZeilenVersatzDifferenzZumMittel(0, 2, &in.m, &out.m), -1);
    EXPECT_EQ(SpaltenVersatzDifferenz(0, 1, &in.m, &colOut.m), -1);
    EXPECT_EQ(out.pixels, (std::vector<uint16_t>{0, 10, 0}));
}

TEST(BaiAbtastung, Enlargement) {
    Plane in(2, 2, {1, 2, 3, 4}), five(5, 5), three(3, 3);
    // The 9s make the unused fifth row and column visible: 2 · 2 fills only four, and the
    // remainder must be cleared to 0.
    for (auto& v : five.pixels) v = 9;
    EXPECT_EQ(BildVergroesserung(2, &in.m, &five.m), 0);
    EXPECT_EQ(five.pixels[0], 1);
    EXPECT_EQ(five.pixels[1 * 5 + 3], 2);
    EXPECT_EQ(five.pixels[3 * 5 + 3], 4);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(five.pixels[4 * 5 + i], 0);
        EXPECT_EQ(five.pixels[i * 5 + 4], 0);
    }
    EXPECT_EQ(BildVergroesserung(2, &in.m, &three.m), -1);
    EXPECT_EQ(BildVergroesserung(0, &in.m, &five.m), -1);

    Plane g(2, 2, {10, 20, 30, 40}), out(4, 4);
    EXPECT_EQ(BildVergroesserung2(&g.m, &out.m), 0);
    // Places between two inputs take their mean, and 25 is the mean of all four; beyond the last
    // input the values repeat.
    EXPECT_EQ(out.pixels, (std::vector<uint16_t>{10, 15, 20, 20, 20, 25, 30, 30, 30, 35, 40, 40, 30, 35, 40, 40}));

    // Step 3 works as step 2; red at odd row, even column (phase 2).
    Plane bayer(4, 4), r(2, 2), gr(2, 2), b(2, 2);
    // Values equal 4 · row + column, so the results name their sites: 4, 6 for red, 5, 7 for the
    // green in red's rows, 1, 3 for blue.
    for (int i = 0; i < 16; ++i) bayer.pixels[i] = uint16_t(i);
    EXPECT_EQ(BayerUnterAbtastung(3, 2, &bayer.m, &r.m, &gr.m, &b.m), 0);
    EXPECT_EQ(r.pixels, (std::vector<uint16_t>{4, 6, 12, 14}));
    EXPECT_EQ(gr.pixels, (std::vector<uint16_t>{5, 7, 13, 15}));
    EXPECT_EQ(b.pixels, (std::vector<uint16_t>{1, 3, 9, 11}));
}

} // namespace
