// The piezo calibration stage: what it hands the piezo-scan interface, the
// rounding of the corrected commands, grids of any size, and the real
// measurement through the stage.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "pixcore/DPSC_Piezo.h"
#include "pixcore/Matrizen.h"
#include "pixcore/PavetInterpolationsInterface.h"
#include "pixcore/PavetPiezoScanKalibrierungsInterface.h"
#include "scan/PavetPiezoScanKalibrierungsInterface1.h"
#include "scan/PixelPosKalibrierung.h"
#include "StufenFixture.h"

using stufentest::Lies;

namespace {

// A piezo-scan interface whose calibration step records what it was handed
// and answers with given corrected commands, measured positions and result.
class SkriptPiezo : public PavetPiezoScanKalibrierungsInterface1 {
public:
    SkriptPiezo() : PavetPiezoScanKalibrierungsInterface1(nullptr) {}
    using PavetPiezoScanKalibrierungsInterface1::CalibrationStep;

    int CalibrationStep(int id, CBereich_Offset* region, int perLine, int lines, CI2Matrix* images,
                        PiezoPxlPos* targets, PiezoPxlPos* measured, double*) override {
        ++aufrufe;
        this->id = id;
        this->region = region;
        n = perLine * lines;
        block11001 = Lies(this, 11001);
        bilder.assign(images, images + n);
        ziele.assign(targets, targets + n);
        gemessenVorher.assign(measured, measured + n);
        for (int k = 0; k < n; ++k) {
            targets[k].piezoX = korrigiertX.empty() ? 0 : korrigiertX[k % korrigiertX.size()];
            targets[k].piezoY = 1000.0 + k;
            measured[k].pixelX = 0.25 * k;
            measured[k].pixelY = -0.5 * k;
        }
        return ergebnis;
    }

    int aufrufe = 0, id = 0, n = -1, ergebnis = 0;
    CBereich_Offset* region = nullptr;
    stufentest::Block block11001;
    std::vector<CI2Matrix> bilder;
    std::vector<PiezoPxlPos> ziele, gemessenVorher;
    std::vector<double> korrigiertX;
};

// The caller's side of one calibration step.
struct Schritt {
    explicit Schritt(int n, int breite = 8, int hoehe = 6)
        : puffer(n, std::vector<uint16_t>(breite * hoehe, 0)), frames(n), px(n), py(n), pixX(n), pixY(n),
          neuX(n, -7), neuY(n, -7), gemX(n, -7.0), gemY(n, -7.0) {
        for (int k = 0; k < n; ++k) {
            frames[k] = puffer[k].data();
            px[k] = 100 + 10 * k;
            py[k] = 50 - k;
            pixX[k] = 0.5 * k;
            pixY[k] = 2.0 + k;
        }
    }
    int Lauf(DPSC_Piezo& s, CBereich_Offset* r, int perLine, int lines, int breite = 8, int hoehe = 6) {
        return s.CalibrationStep(r, perLine, lines, breite, hoehe, frames.data(), px.data(), py.data(), pixX.data(),
                                 pixY.data(), neuX.data(), neuY.data(), gemX.data(), gemY.data());
    }
    std::vector<std::vector<uint16_t>> puffer;
    std::vector<uint16_t*> frames;
    std::vector<int> px, py;
    std::vector<double> pixX, pixY;
    std::vector<int> neuX, neuY;
    std::vector<double> gemX, gemY;
};

// Runs `lauf` with the stage's runs going to `skript`; the stage's own
// interface is put back afterwards.
template <class F>
void MitSkript(DPSC_Piezo& s, SkriptPiezo& skript, F&& lauf) {
    PavetPiezoScanKalibrierungsInterface* eigenes = s.piezo;
    s.piezo = &skript;
    lauf();
    s.piezo = eigenes;
}

// A 3 x 3 grid: nine frames with their commands and positions go in, the
// corrected commands come back rounded half up, the measured positions as
// they are, also when the interface answers an error.
TEST(DPSC_Piezo, KalibrierschrittAufDreiMalDrei) {
    DPSC_Piezo stufe;
    SkriptPiezo skript;
    skript.korrigiertX = {127.5, 127.49, 0.5, 0.49, 255.0, 254.999, 1.5, 99.5000001, 3.0};
    const int gerundet[9] = {128, 127, 1, 0, 255, 255, 2, 100, 3};
    for (int ergebnis : {0, 9, 5}) {
        SCOPED_TRACE(ergebnis);
        skript.ergebnis = ergebnis;
        Schritt s(9);
        CBereich_Offset bereich;
        int r = -99;
        MitSkript(stufe, skript, [&] { r = s.Lauf(stufe, &bereich, 3, 3, 8, 6); });
        EXPECT_EQ(r, ergebnis);
        EXPECT_EQ(skript.id, 11004);
        EXPECT_EQ(skript.region, &bereich);
        ASSERT_EQ(skript.n, 9);
        for (int k = 0; k < 9; ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(skript.bilder[k].rows, 6);
            EXPECT_EQ(skript.bilder[k].columns, 8);
            EXPECT_EQ(skript.bilder[k].data, s.frames[k]);
            for (const PiezoPxlPos& p : {skript.ziele[k], skript.gemessenVorher[k]}) {
                EXPECT_EQ(p.piezoX, s.px[k]);
                EXPECT_EQ(p.piezoY, s.py[k]);
                EXPECT_EQ(p.pixelX, s.pixX[k]);
                EXPECT_EQ(p.pixelY, s.pixY[k]);
            }
            EXPECT_EQ(s.neuX[k], gerundet[k]);
            EXPECT_EQ(s.neuY[k], 1000 + k);
            EXPECT_EQ(s.gemX[k], 0.25 * k);
            EXPECT_EQ(s.gemY[k], -0.5 * k);
        }
    }
}

// The push carries the members into block 11001 in the block's own order
// (smoothing half-width int 5, position method int 4), then maxGrey.
TEST(DPSC_Piezo, PushFuelltBlock11001) {
    DPSC_Piezo stufe;
    SkriptPiezo skript;
    Schritt s(1);
    MitSkript(stufe, skript, [&] { s.Lauf(stufe, nullptr, 1, 1); });
    EXPECT_EQ(std::vector<int>(skript.block11001.ints.begin(), skript.block11001.ints.begin() + 7),
              (std::vector<int>{30, 1000, 10, 100, 1, 2, 1}));
    EXPECT_EQ(std::vector<double>(skript.block11001.doubles.begin(), skript.block11001.doubles.begin() + 4),
              (std::vector<double>{0, 255, 0, 255}));

    stufe.edgeTolerance = 31;
    stufe.edgePixelCount = 32;
    stufe.minimumSamples = 33;
    stufe.reservedValue = 34;
    stufe.smoothingHalfWidth = 35;
    stufe.positionMethod = 36;
    stufe.fitMethod = 37;
    const double grenzen[4] = {1.5, 2.5, 3.5, 4.5};
    std::copy(grenzen, grenzen + 4, stufe.piezoLimits);
    stufe.maxGrey = 4095;
    EXPECT_EQ(stufe.UpdateParameterToInterface(), 1);
    const stufentest::Block b = Lies(stufe.piezo, 11001);
    EXPECT_EQ(std::vector<int>(b.ints.begin(), b.ints.begin() + 7), (std::vector<int>{31, 32, 33, 34, 36, 35, 37}));
    EXPECT_EQ(std::vector<double>(b.doubles.begin(), b.doubles.begin() + 4), std::vector<double>(grenzen, grenzen + 4));
    EXPECT_EQ(Lies(stufe.piezo, 1999).ints[0], 4095);

    DPSC_Piezo andere;
    andere.piezo->SetParameter(11001, const_cast<int*>(b.ints.data()), const_cast<double*>(b.doubles.data()));
    EXPECT_EQ(andere.UpdateParameterFromInterface(), 1);
    EXPECT_EQ(andere.smoothingHalfWidth, 35);
    EXPECT_EQ(andere.positionMethod, 36);
    EXPECT_EQ(andere.fitMethod, 37);
    EXPECT_EQ(andere.piezoLimits[3], 4.5);
}

// An empty grid still reaches the interface and writes nothing; more than
// 100 frames all go in and all come back.
TEST(DPSC_Piezo, GitterGroessen) {
    struct Fall {
        int perLine, lines;
    };
    for (const Fall& c : {Fall{0, 3}, Fall{3, 0}, Fall{11, 10}, Fall{1, 101}}) {
        SCOPED_TRACE(testing::Message() << c.perLine << " x " << c.lines);
        DPSC_Piezo stufe;
        SkriptPiezo skript;
        skript.korrigiertX = {7.5};
        const int n = c.perLine * c.lines;
        Schritt s(std::max(n, 1));
        int r = -99;
        MitSkript(stufe, skript, [&] { r = s.Lauf(stufe, nullptr, c.perLine, c.lines); });
        EXPECT_EQ(r, 0);
        EXPECT_EQ(skript.aufrufe, 1);
        EXPECT_EQ(skript.n, n);
        if (n == 0) {
            EXPECT_EQ(s.neuX[0], -7);
            EXPECT_EQ(s.gemX[0], -7.0);
        } else {
            for (int k = 0; k < n; ++k) {
                ASSERT_EQ(skript.bilder[k].data, s.frames[k]) << k;
                ASSERT_EQ(s.neuX[k], 8) << k;
                ASSERT_EQ(s.gemY[k], -0.5 * k) << k;
            }
        }
    }
}

// Negative counts and missing arrays are refused before the interface is
// called; nothing is written.
TEST(DPSC_Piezo, UngueltigeSchritteWerdenAbgewiesen) {
    DPSC_Piezo stufe;
    SkriptPiezo skript;
    struct Fall {
        int perLine, lines;
        bool ohneAusgabe;
    };
    for (const Fall& c : {Fall{-1, 3, false}, Fall{3, -1, false}, Fall{-2, -2, false}, Fall{2, 2, true},
                          Fall{1 << 20, 1 << 20, false}}) {
        Schritt s(4);
        int r = 0;
        MitSkript(stufe, skript, [&] {
            r = stufe.CalibrationStep(nullptr, c.perLine, c.lines, 8, 6, s.frames.data(), s.px.data(), s.py.data(),
                                      s.pixX.data(), s.pixY.data(), s.neuX.data(),
                                      c.ohneAusgabe ? nullptr : s.neuY.data(), s.gemX.data(), s.gemY.data());
        });
        EXPECT_EQ(r, -1) << c.perLine << " " << c.lines;
        EXPECT_EQ(s.neuX, std::vector<int>(4, -7));
    }
    EXPECT_EQ(skript.aufrufe, 0);
}

// ---- with the real piezo-scan interface ----

constexpr int kGroesse = 96;

// A grey raw frame: a bright disc with a soft edge, its centre moved by (ox, oy).
std::vector<uint16_t> Scheibe(double ox, double oy) {
    std::vector<uint16_t> px(kGroesse * kGroesse);
    for (int r = 0; r < kGroesse; ++r)
        for (int c = 0; c < kGroesse; ++c) {
            const double d = std::hypot(c - 47.5 - ox, r - 47.5 - oy);
            px[r * kGroesse + c] = static_cast<uint16_t>(std::lround(1000 + 4000 * (1 - std::tanh((d - 26) / 3.0))));
        }
    return px;
}

struct Region : CBereich_Offset {
    Region() { Init(12, 12, 83, 83); }
};

// Measurement settings that suit the small soft-edged disc: the
// interface's own, with 100 edge pixels.
void FuerDieScheibe(DPSC_Piezo& s) {
    s.edgeTolerance = 100;
    s.edgePixelCount = 100;
    s.minimumSamples = 0;
    s.smoothingHalfWidth = 1;
    s.positionMethod = 0;
    s.fitMethod = 0;
}

// The same measurement through the stage and straight on an interface with
// the same block: the same answer.
TEST(DPSC_Piezo, AbstandMessenDurchDieStufe) {
    std::unique_ptr<PavetInterpolationsInterface> f(CreatePavetInterpolationsInterface(0x3fff));
    DPSC_Piezo stufe(f.get());
    FuerDieScheibe(stufe);
    std::vector<uint16_t> a = Scheibe(0, 0), b = Scheibe(0.6, -0.4);
    Region reg;
    double dx = 0, dy = 0;
    ASSERT_EQ(stufe.MeasureImageDistance(&reg, kGroesse, kGroesse, a.data(), b.data(), dx, dy), 0);
    EXPECT_NEAR(dx, -0.6, 0.15);
    EXPECT_NEAR(dy, 0.4, 0.15);

    std::unique_ptr<PavetPiezoScanKalibrierungsInterface> p(CreatePavetPiezoScanKalibrierungsInterface(nullptr));
    const stufentest::Block block = Lies(stufe.piezo, 11001);
    p->SetParameter(11001, const_cast<int*>(block.ints.data()), const_cast<double*>(block.doubles.data()));
    CI2Matrix ma, mb;
    ma.Init(kGroesse, kGroesse, a.data());
    mb.Init(kGroesse, kGroesse, b.data());
    double rx = 0, ry = 0;
    ASSERT_EQ(p->MeasureImageDistance(11004, &reg, &ma, &mb, rx, ry), 0);
    EXPECT_EQ(dx, rx);
    EXPECT_EQ(dy, ry);
}

// A 3 x 3 grid of frames shifted by known amounts through the real
// interface: the stage's outputs are the interface's, rounded half up.
TEST(DPSC_Piezo, EchterKalibrierschritt) {
    DPSC_Piezo stufe;
    FuerDieScheibe(stufe);
    std::vector<std::vector<uint16_t>> bilder;
    std::vector<uint16_t*> frames;
    std::vector<int> px, py;
    std::vector<double> pixX, pixY;
    for (int k = 0; k < 9; ++k) {
        const double ox = 0.5 * (k % 3), oy = 0.5 * (k / 3);
        bilder.push_back(Scheibe(ox, oy));
        px.push_back(100 + 20 * (k % 3));
        py.push_back(100 + 20 * (k / 3));
        pixX.push_back(10 + ox);
        pixY.push_back(10 + oy);
    }
    for (auto& b : bilder) frames.push_back(b.data());
    std::vector<int> neuX(9, -1), neuY(9, -1);
    std::vector<double> gemX(9, -1), gemY(9, -1);
    Region reg;
    const int r = stufe.CalibrationStep(&reg, 3, 3, kGroesse, kGroesse, frames.data(), px.data(), py.data(),
                                        pixX.data(), pixY.data(), neuX.data(), neuY.data(), gemX.data(), gemY.data());

    std::unique_ptr<PavetPiezoScanKalibrierungsInterface> p(CreatePavetPiezoScanKalibrierungsInterface(nullptr));
    const stufentest::Block block = Lies(stufe.piezo, 11001);
    p->SetParameter(11001, const_cast<int*>(block.ints.data()), const_cast<double*>(block.doubles.data()));
    std::vector<CI2Matrix> m(9);
    std::vector<PiezoPxlPos> ziele(9), gemessen(9);
    std::vector<double> mittel(9);
    for (int k = 0; k < 9; ++k) {
        m[k].Init(kGroesse, kGroesse, frames[k]);
        ziele[k] = gemessen[k] = PiezoPxlPos(px[k], py[k], pixX[k], pixY[k]);
    }
    ASSERT_EQ(p->CalibrationStep(11004, &reg, 3, 3, m.data(), ziele.data(), gemessen.data(), mittel.data()), r);
    EXPECT_EQ(r, 0);
    for (int k = 0; k < 9; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(neuX[k], static_cast<int>(ziele[k].piezoX + 0.5));
        EXPECT_EQ(neuY[k], static_cast<int>(ziele[k].piezoY + 0.5));
        EXPECT_EQ(gemX[k], gemessen[k].pixelX);
        EXPECT_EQ(gemY[k], gemessen[k].pixelY);
    }
    // The first line's frames lie half a pixel apart in x.
    EXPECT_NEAR(gemX[1] - gemX[0], 0.5, 0.15);
    EXPECT_NEAR(gemY[3] - gemY[0], 0.5, 0.15);
}

}  // namespace
