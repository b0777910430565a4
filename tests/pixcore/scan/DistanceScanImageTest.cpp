/*
 * Checks the measurement of the shift between two images and the correction of piezo commands,
 * with synthetic pictures whose true shift is known. A smooth brightness function is sampled into
 * a raw frame, a measurer is set up by reading, changing and writing back its parameter arrays,
 * and two frames with a region go into DistanceMeasure. Failures arrive as a thrown int, which the
 * tests catch and compare with 9. The PixelPosKalibrierung tests need no images: they start from a
 * grid of positions on an exactly linear map and look at the rewritten commands.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "pixcore/Matrizen.h"
#include "pixcore/PavetInterpolationsInterface.h"
#include "scan/DistanceScanImage.h"
#include "scan/PixelPosKalibrierung.h"

namespace {

constexpr int kGroesse = 96;

// A grey raw frame (every Bayer site the same value): a bright disc with a
// soft edge on a dark ground, its centre moved by (ox, oy) pixels.
struct Bild {
    CI2Matrix m;
    explicit Bild(std::function<double(double, double)> f) {
        m.Create(kGroesse, kGroesse);
        for (int r = 0; r < kGroesse; ++r)
            for (int c = 0; c < kGroesse; ++c) m.data[r * kGroesse + c] = static_cast<uint16_t>(std::lround(f(c, r)));
    }
    ~Bild() { m.Clear(); }
};

std::function<double(double, double)> Scheibe(double ox, double oy) {
    return [=](double x, double y) {
        // Brightness is 9000 well inside, 1000 well outside and 5000 at radius 26. The centre 47.5
        // is the middle of 96 pixels, so the unshifted edge spans 21.5 to 73.5 and lies inside the
        // default region of 12 to 83.
        const double d = std::hypot(x - 47.5 - ox, y - 47.5 - oy);
        return 1000 + 8000 * 0.5 * (1 - std::tanh((d - 26) / 3.0));
    };
}

struct Region : CBereich_Offset {
    Region(int a = 12, int b = 83) {
        Init(a, a, b, b);
        redPhase = 0;
    }
};

template <class M>
std::unique_ptr<M> Messer() {
    auto m = std::make_unique<M>(nullptr);
    int ints[7];
    double doubles[4];
    // Reading the defaults first matters, because SetParameter takes both arrays whole and the
    // entries not set here would otherwise be uninitialised.
    m->GetParameter(ints, doubles);
    ints[1] = 100;  // edge pixels of one disc
    m->SetParameter(ints, doubles);
    return m;
}

TEST(DistanceScanImage, EachMeasurerFindsAKnownShift) {
    Bild a(Scheibe(0, 0)), b(Scheibe(0.6, -0.4));
    Region reg;
    // The brightness change at an edge gives minus the content's shift.
    const double erwartetX = -0.6, erwartetY = 0.4;
    for (int fit : {0, 1}) {
        auto m = Messer<DistanceScanImage004>();
        int ints[7];
        double d[4];
        m->GetParameter(ints, d);
        ints[6] = fit;
        m->SetParameter(ints, d);
        double dx = 0, dy = 0;
        ASSERT_EQ(m->DistanceMeasure(&reg, &a.m, &b.m, dx, dy), 0);
        EXPECT_NEAR(dx, erwartetX, 0.1) << "fit " << fit;
        EXPECT_NEAR(dy, erwartetY, 0.1) << "fit " << fit;
    }
    for (int art : {5, 6}) {
        std::unique_ptr<DistanceScanImage005> m;
        if (art == 5)
            m = Messer<DistanceScanImage005>();
        else
            m = Messer<DistanceScanImage006>();
        double dx = 0, dy = 0;
        ASSERT_EQ(m->DistanceMeasure(&reg, &a.m, &b.m, dx, dy), 0);
        EXPECT_NEAR(dx, erwartetX, 0.15) << art;
        EXPECT_NEAR(dy, erwartetY, 0.15) << art;
    }
}

TEST(DistanceScanImage, FailuresThrowNine) {
    Region reg;
    Bild flach([](double, double) { return 4000.0; });
    Bild schwarz([](double, double) { return 0.0; });
    // The brightness depends on x alone, so the gradients have no y part and the shift along y
    // cannot be determined.
    Bild streifen([](double x, double) { return 1000 + 8000 * 0.5 * (1 + std::tanh((std::fmod(x, 24.0) - 12) / 2.0)); });
    Bild scheibe(Scheibe(0, 0));
    auto m = Messer<DistanceScanImage003>();
    double dx, dy;
    struct Fall {
        const char* name;
        CI2Matrix *a, *b;
    };
    for (const Fall& f : {Fall{"flat", &flach.m, &flach.m}, Fall{"black", &schwarz.m, &scheibe.m},
                          Fall{"one direction", &streifen.m, &streifen.m}, Fall{"identical, circle fit", &scheibe.m, &scheibe.m}}) {
        // Stays -1 if nothing is thrown, so a run that returns normally fails the comparison as
        // well.
        int code = -1;
        try {
            m->DistanceMeasure(&reg, f.a, f.b, dx, dy);
        } catch (int e) {
            code = e;
        }
        EXPECT_EQ(code, 9) << f.name;
    }
    // The axis measurer: vertical edges only leave the y axis without samples.
    auto a = Messer<DistanceScanImage005>();
    int code = -1;
    try {
        a->DistanceMeasure(&reg, &streifen.m, &streifen.m, dx, dy);
    } catch (int e) {
        code = e;
    }
    EXPECT_EQ(code, 9);
    // Identical images with the direct fit: no shift.
    int ints[7];
    double d[4];
    m->GetParameter(ints, d);
    // The same pair failed above with the circle fit, because a shift of zero shrinks the circle
    // to a point; the direct fit has an answer.
    ints[6] = 1;
    m->SetParameter(ints, d);
    ASSERT_EQ(m->DistanceMeasure(&reg, &scheibe.m, &scheibe.m, dx, dy), 0);
    EXPECT_NEAR(dx, 0, 1e-9);
    EXPECT_NEAR(dy, 0, 1e-9);
    // Runs the measurer cannot make: tiny regions, wild smoothing.
    Region klein(10, 11);
    code = -1;
    try {
        m->DistanceMeasure(&klein, &scheibe.m, &scheibe.m, dx, dy);
    } catch (int e) {
        code = e;
    }
    EXPECT_EQ(code, 9);
    ints[5] = 101;
    // This call stands outside the try block: the excessive value is accepted here and refused
    // only by the measurement.
    m->SetParameter(ints, d);
    code = -1;
    try {
        m->DistanceMeasure(&reg, &scheibe.m, &scheibe.m, dx, dy);
    } catch (int e) {
        code = e;
    }
    EXPECT_EQ(code, 9);
}

TEST(DistanceScanImage, TheLineWalkChainsImagesAndCorrectsCommands) {
    // A 2 x 2 grid: images at (0, 0), (0.5, 0), (0, 0.5), (0.5, 0.5).
    const double lage[4][2] = {{0, 0}, {0.5, 0}, {0, 0.5}, {0.5, 0.5}};
    std::vector<std::unique_ptr<Bild>> bilder;
    CI2Matrix raw[4];
    for (int k = 0; k < 4; ++k) {
        bilder.push_back(std::make_unique<Bild>(Scheibe(lage[k][0], lage[k][1])));
        raw[k] = bilder.back()->m;
    }
    PiezoPxlPos ziele[4], gemessen[4];
    // Wanted pixel positions lie 1 apart while the pictures move by only 0.5, so there is an error
    // to correct. Image 3 is wanted at (11, 11) and should be measured at about (10.5, 10.5).
    for (int k = 0; k < 4; ++k) ziele[k].Init(100 + 20 * (k % 2), 100 + 20 * (k / 2), 10 + (k % 2), 10 + (k / 2));
    double mittel[4] = {0, 0, 0, 0};
    Region reg;
    auto m = Messer<DistanceScanImage004>();
    int ints[7];
    double d[4];
    m->GetParameter(ints, d);
    ints[4] = 1;  // the camera's position method
    ints[6] = 1;
    m->SetParameter(ints, d);
    ASSERT_EQ(m->PositionsKorrektur(&reg, 2, 2, raw, ziele, gemessen, mittel), 0);
    for (int k = 0; k < 4; ++k) {
        // Positions accumulate from image 0's wanted position.
        EXPECT_NEAR(gemessen[k].pixelX, 10 + lage[k][0], 0.1) << k;
        EXPECT_NEAR(gemessen[k].pixelY, 10 + lage[k][1], 0.1) << k;
        EXPECT_GT(mittel[k], 1000) << k;
    }
    EXPECT_EQ(m->timeTable->count, m->GetMaxSendCount(2, 2));
    // Corrected commands are whole numbers within the limits.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(ziele[k].piezoX, std::trunc(ziele[k].piezoX));

    // One image per line is refused before anything changes.
    PiezoPxlPos vorher = ziele[1];
    int code = -1;
    try {
        m->PositionsKorrektur(&reg, 1, 4, raw, ziele, gemessen, mittel);
    } catch (int e) {
        code = e;
    }
    EXPECT_EQ(code, 9);
    EXPECT_EQ(ziele[1].piezoX, vorher.piezoX);
}

TEST(DistanceScanImage, ThresholdFromTheTopBins) {
    auto m = Messer<DistanceScanImage003>();
    CI2Matrix rampe;
    rampe.Create(40, 40);
    for (int r = 0; r < 40; ++r)
        for (int c = 0; c < 40; ++c) rampe.data[r * 40 + c] = static_cast<uint16_t>(100 + 10 * c);
    // The ramp is put straight into the work slot, so the calibration runs without a measurement
    // before it. The slot must be emptied again before rampe is cleared, or m would keep the
    // address of released samples.
    m->work[0].Init(40, 40, rampe.data);
    m->lineStartSlot = 0;
    int ints[7];
    double d[4];
    m->GetParameter(ints, d);
    ints[1] = 1000;  // 38 x 38 = 1444 pixels all in bin 10
    m->SetParameter(ints, d);
    ASSERT_EQ(m->SchwellenKalibrierung(), 0);
    EXPECT_EQ(m->threshold, 81);
    // More edge pixels than the 1444 inner ones can supply, so no threshold satisfies the request.
    ints[1] = 2000;
    m->SetParameter(ints, d);
    int code = -1;
    try {
        m->SchwellenKalibrierung();
    } catch (int e) {
        code = e;
    }
    EXPECT_EQ(code, 9);
    m->work[0].Init(0, 0, nullptr);
    rampe.Clear();

    // The three results fit (value + 1) * 100, so -1 to 1 maps onto 0 to 200 with zero in the
    // middle.
    EXPECT_EQ(m->GetGradIndex(0, 100), 100);
    EXPECT_EQ(m->GetGradIndex(1, 100), 200);
    EXPECT_EQ(m->GetGradIndex(-1, 100), 0);
}

TEST(DistanceScanImage, MaximumGreyFollowsTheFacadesGeneralBlock) {
    std::unique_ptr<PavetInterpolationsInterface> f(CreatePavetInterpolationsInterface(4095));
    DistanceScanImage003 mit(f.get());
    EXPECT_EQ(mit.maxGrey, 4095);
    DistanceScanImage003 ohne(nullptr);
    EXPECT_EQ(ohne.maxGrey, 16383);
}

TEST(DistanceScanImage, EdgeMarks) {
    Bild streifen([](double x, double y) {
        return 1000 + 4000 * 0.5 * (1 + std::tanh((std::fmod(x, 24.0) - 12) / 2.0)) +
               4000 * 0.5 * (1 + std::tanh((std::fmod(y + 6, 32.0) - 16) / 2.0));
    });
    Region reg;
    CI2Matrix gruen, marken;
    // Both planes have the size of the region, 72 by 72, not of the frame; a plane of another size
    // is refused further down.
    gruen.Create(reg.Rows(), reg.Columns());
    marken.Create(reg.Rows(), reg.Columns());
    auto m = Messer<DistanceScanImage006>();
    const int zahl = m->KantenMarkierung(&reg, &streifen.m, &gruen, &marken);
    EXPECT_GT(zahl, 0);
    int voll = 0, halb = 0;
    for (int i = 0; i < reg.Rows() * reg.Columns(); ++i) {
        voll += marken.data[i] == 16383;
        halb += marken.data[i] == 16383 / 2;
    }
    EXPECT_GT(voll, 0);  // vertical edges: horizontal gradient
    EXPECT_GT(halb, 0);  // horizontal edges
    // Ties the return value to the plane: the count must equal the pixels carrying one of the two
    // mark values.
    EXPECT_EQ(voll + halb, zahl);
    CI2Matrix falsch;
    falsch.Create(5, 5);
    int code = -1;
    try {
        m->KantenMarkierung(&reg, &streifen.m, &gruen, &falsch);
    } catch (int e) {
        code = e;
    }
    EXPECT_EQ(code, 9);
    falsch.Clear();
    gruen.Clear();
    marken.Clear();
}

// A 3 x 3 grid whose lines run along x, measured through pixel = 2 piezo + 1.
struct Gitter {
    PiezoPxlPos M[9], T[9];
    double gewollt[9][2];
    Gitter(double stoerung) {
        for (int k = 0; k < 9; ++k) {
            gewollt[k][0] = 50 + 20 * (k % 3);
            gewollt[k][1] = 60 + 20 * (k / 3);
            // Point 0 stays undisturbed. With a disturbance of 3, point 4 is wanted at (70, 80)
            // but commanded to (73, 77), so it is measured at pixel (147, 155) while its target is
            // (141, 161).
            const double px = gewollt[k][0] + (k ? stoerung : 0), py = gewollt[k][1] - (k ? stoerung : 0);
            M[k].Init(px, py, 2 * px + 1, 2 * py + 1);
            T[k].Init(px, py, 2 * gewollt[k][0] + 1, 2 * gewollt[k][1] + 1);
        }
    }
};

TEST(PixelPosKalibrierung, ModelsOnALinearMap) {
    Gitter g(3);
    PixelPosKalibrierung001 m1;
    ASSERT_EQ(m1.PiezoPosUpdate(3, 3, g.M, g.T), 0);
    for (int k = 0; k < 9; ++k) {
        EXPECT_EQ(g.T[k].piezoX, g.gewollt[k][0]) << k;
        EXPECT_EQ(g.T[k].piezoY, g.gewollt[k][1]) << k;
    }
    Gitter auf(0);  // every point already on target
    PixelPosKalibrierung000 m0;
    ASSERT_EQ(m0.PiezoPosUpdate(3, 3, auf.M, auf.T), 0);
    for (int k = 0; k < 9; ++k) EXPECT_EQ(auf.T[k].piezoX, auf.gewollt[k][0]) << k;
    for (int k : {0, 4}) EXPECT_EQ(auf.T[k].piezoY, auf.gewollt[k][1]);

    // A first line running along y: 002 and 003 refuse and change nothing.
    Gitter quer(3);
    // Swapping the wanted pixels turns the first line from (101, 121), (141, 121), (181, 121) into
    // one with constant x.
    for (int k = 0; k < 9; ++k) std::swap(quer.T[k].pixelX, quer.T[k].pixelY);
    PixelPosKalibrierung002 m2;
    PixelPosKalibrierung003 m3;
    const double vorher = quer.T[4].piezoX;
    EXPECT_EQ(m2.PiezoPosUpdate(3, 3, quer.M, quer.T), 1);
    EXPECT_EQ(m3.PiezoPosUpdate(3, 3, quer.M, quer.T), 1);
    EXPECT_EQ(quer.T[4].piezoX, vorher);

    // 002 and 003 correct a line whose span came out 10 % long.
    for (PixelPosKalibrierung000* m : std::initializer_list<PixelPosKalibrierung000*>{&m2, &m3}) {
        Gitter h(0);
        for (int k = 0; k < 3; ++k) {
            // The first line is stretched about its first point: 70 becomes 72 and 90 becomes 94,
            // so its end is measured at pixel 189 instead of 181. The commands in T must carry the
            // same error, being the ones that led to M.
            const double px = 50 + 1.1 * (h.gewollt[k][0] - 50);
            h.M[k].Init(px, h.gewollt[k][1], 2 * px + 1, 2 * h.gewollt[k][1] + 1);
            h.T[k].piezoX = px;
        }
        ASSERT_EQ(m->PiezoPosUpdate(3, 3, h.M, h.T), 0);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(h.T[k].piezoX, h.gewollt[k][0]) << k;
    }

    // Fewer than two points per line, or one line for 000: refused.
    Gitter kurz(3);
    EXPECT_EQ(m1.PiezoPosUpdate(1, 9, kurz.M, kurz.T), 1);
    EXPECT_EQ(m0.PiezoPosUpdate(9, 1, kurz.M, kurz.T), 1);
    EXPECT_EQ(kurz.T[3].piezoX, kurz.M[3].piezoX);

    // Two images measured at the same place: no span to divide by, the
    // commands as used.
    Gitter null(3);
    // The first line's ends now coincide, so its pixel span is 0. The command 73 then comes back
    // only rounded: trunc(73 + 0.5) = 73.
    null.M[2].pixelX = null.M[0].pixelX;
    null.M[2].pixelY = null.M[0].pixelY;
    PixelPosKalibrierung001 n1;
    ASSERT_EQ(n1.PiezoPosUpdate(3, 3, null.M, null.T), 0);
    EXPECT_EQ(null.T[1].piezoX, std::trunc(null.M[1].piezoX + 0.5));
}

TEST(PixelPosKalibrierung, RoundingAndRecords) {
    PiezoPxlPos M[2], T[2];
    T[0].Init(254.6, -0.4, 0, 0);
    T[1].Init(255.9, -0.6, 0, 0);
    PixelPosKalibrierung000 m;
    // GrenzPruefung is called on its own here, so the grid size and the two arrays are set by
    // hand.
    m.perLine = 2;
    m.lines = 1;
    m.T = T;
    m.M = M;
    m.GrenzPruefung();
    // The expected values follow from adding a half, cutting the fraction and holding the result
    // to 0 to 255: 254.6 gives 255, 255.9 gives 256 and is held at 255, -0.6 gives -0.1 and ends
    // at 0.
    EXPECT_EQ(T[0].piezoX, 255);
    EXPECT_EQ(T[1].piezoX, 255);
    EXPECT_EQ(T[0].piezoY, 0);
    EXPECT_EQ(T[1].piezoY, 0);
    // NaN compares false with any limit, so a plain range check would let it through; it is
    // expected to become 0, while infinity stops at the upper limit.
    T[0].Init(std::nan(""), INFINITY, 0, 0);
    m.GrenzPruefung();
    EXPECT_EQ(T[0].piezoX, 0);
    EXPECT_EQ(T[0].piezoY, 255);

    PiezoPxlPos a(5, 6, 7, 8), b(1, 2, 3, 4), s, d;
    s.InitSumme(&a, &b);
    d.InitDifferenz(&a, &b);
    EXPECT_EQ(s.piezoX, 4);
    EXPECT_EQ(s.pixelY, d.pixelY);
}

}  // namespace

namespace {

TEST(DistanceScanImage, ShiftPlotOfOneImageAgainstItself) {
    Bild a(Scheibe(0, 0));
    Region reg;
    auto m = Messer<DistanceScanImage003>();
    int ints[7];
    double d[4];
    m->GetParameter(ints, d);
    ints[6] = 1;
    m->SetParameter(ints, d);
    CI2Matrix plot;
    plot.Create(64, 80);
    ASSERT_EQ(m->GradientenVerschiebungsHistogramm(&reg, &a.m, 2, 0, &plot), 0);
    // A two-pixel shift is beyond the edges' linear range: close, a little short.
    EXPECT_NEAR(m->dx, 2, 0.25);
    EXPECT_NEAR(m->dy, 0, 0.15);
    EXPECT_EQ(reg.firstColumn, 12 + 2 + 2);  // shrunk by 2, then moved by 2
    // The circle passes through the plot centre; its far point lies dx x
    // (80 / 4) columns to the right.
    int kreis = 0, rechts = 0;
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 80; ++c)
            if (plot.data[r * 80 + c] == 1000) {
                ++kreis;
                rechts = std::max(rechts, c);
            }
    EXPECT_GT(kreis, 20);
    // The centre column is 40 and one pixel of shift is 20 columns. At dx = 1.9 the far point is
    // at column 78; a full 2 would give 80, just past the last column 79.
    EXPECT_NEAR(rechts, 40 + 20 * m->dx, 2);
    plot.Clear();
}

}  // namespace
