// The defect corrections in the orders the processing facade runs them:
// chain 509 (BlemishKorrektur007, BlemishDSKorrektur004, cluster correction
// and smoothing) and chain 504 (BlemishKorrektur2, BlemishDSKorrektur000 and
// the same cluster steps), each object fed the same parameter block.
#include "defects/BlemishClusterGlaettung2.h"
#include "defects/BlemishClusterKorrektur3.h"
#include "defects/BlemishDSKorrektur000.h"
#include "defects/BlemishDSKorrektur004.h"
#include "defects/BlemishKorrektur000.h"
#include "defects/BlemishKorrektur003.h"
#include "defects/BlemishKorrektur007.h"
#include "defects/BlemishKorrektur2.h"

#include "pixcore/KorrekturTestBild.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace korrekturtest;

namespace {

// Ints 0 and 1: row and column offset of the image in the sensor; 2 and 3:
// the cluster thresholds; double 0: the gain decay.
struct Block {
    Block(int ro, int co) : ints{ro, co, 800, 400}, doubles{0.5} {}
    int ints[4];
    double doubles[1];
};

// Builds a fresh corrector for each step, so a step shares only the image, the map and the
// parameter block with the one before it.
template <class K>
int Schritt(CI2Matrix* im, CBlemishPixel2* m, Block& p) {
    K k;
    k.SetParameter(p.ints, p.doubles);
    return k.Korrektur(im, m);
}

// The smoothing works on the pixels the cluster correction has just written, so the two calls must
// keep this order. Both run even if the first one fails, and the result is 1 only if both gave 1.
int Cluster(CI2Matrix* im, CBlemishPixel2* m, Block& p) {
    BlemishClusterKorrektur3 k;
    BlemishClusterGlaettung2 g;
    k.SetParameter(p.ints, p.doubles);
    g.SetParameter(p.ints, p.doubles);
    const int a = k.Korrektur(im, m);
    const int b = g.Glaettung(im, m);
    return a == 1 && b == 1 ? 1 : -1;
}

// The double-column step runs even if the first step fails, since both results are taken before
// the test; the cluster steps run only after two successes. A return of -1 can therefore leave an
// image that is already partly changed.
int Kette509(CI2Matrix* im, CBlemishPixel2* m, int ro, int co) {
    Block p(ro, co);
    const int a = Schritt<BlemishKorrektur007>(im, m, p);
    const int b = Schritt<BlemishDSKorrektur004>(im, m, p);
    return a == 1 && b == 1 ? Cluster(im, m, p) : -1;
}

int Kette504(CI2Matrix* im, CBlemishPixel2* m, int ro, int co) {
    Block p(ro, co);
    const int a = Schritt<BlemishKorrektur2>(im, m, p);
    const int b = Schritt<BlemishDSKorrektur000>(im, m, p);
    return a == 1 && b == 1 ? Cluster(im, m, p) : -1;
}

struct Lauf {
    std::string name;
    std::function<int(CI2Matrix*, CBlemishPixel2*, int, int)> run;
    // Entries that include a cluster step use 0; the point, line and double-column correctors on
    // their own use 1.
    int minimum;  // lowest value it may write
};

std::vector<Lauf> Laeufe() {
    // The argument serves only to carry a type: decltype names its class, and the returned
    // function captures nothing and builds its own corrector on each call.
    auto einzeln = [](auto tag) {
        using K = decltype(tag);
        return [](CI2Matrix* im, CBlemishPixel2* m, int ro, int co) {
            Block p(ro, co);
            return Schritt<K>(im, m, p);
        };
    };
    return {
        {"Kette509", Kette509, 0},
        {"Kette504", Kette504, 0},
        {"K000", einzeln(BlemishKorrektur000{}), 1},
        {"K003", einzeln(BlemishKorrektur003{}), 1},
        {"K007", einzeln(BlemishKorrektur007{}), 1},
        {"K2", einzeln(BlemishKorrektur2{}), 1},
        {"DS000", einzeln(BlemishDSKorrektur000{}), 1},
        {"DS004", einzeln(BlemishDSKorrektur004{}), 1},
        {"Cluster3", [](CI2Matrix* im, CBlemishPixel2* m, int ro, int co) {
             Block p(ro, co);
             BlemishClusterKorrektur3 k;
             k.SetParameter(p.ints, p.doubles);
             return k.Korrektur(im, m);
         }, 0},
        {"Glaettung2", [](CI2Matrix* im, CBlemishPixel2* m, int ro, int co) {
             Block p(ro, co);
             BlemishClusterGlaettung2 g;
             g.SetParameter(p.ints, p.doubles);
             return g.Glaettung(im, m);
         }, 0},
    };
}

// A sensor of 64 x 96 with every kind of defect, apart enough that no
// correction reads another defect; the right half (columns 48 ..) holds its
// own set so it can be corrected as a strip.
void SensorKarte(CBlemishPixel2& m) {
    m.rows = 64;
    m.columns = 96;
    const int punkte[][2] = {{0, 0}, {5, 20}, {63, 40}, {30, 2}, {50, 70}, {0, 95}, {40, 93}};
    for (const auto& p : punkte) m.pointCount = m.points->AddPunktDefekt(p[0], p[1]);
    // Rows -10 to 25 and 30 to 70 run past the sensor's rows 0 to 63, so these columns also test
    // the clipping at top and bottom.
    const int spalten[][3] = {{10, 0, 63}, {30, 20, 40}, {60, -10, 25}, {95, 30, 70}};
    for (const auto& s : spalten) m.columnDefectCount = m.columnDefects->AddSpaltenDefekt(s[0], s[1], s[2]);
    const int zeilen[][3] = {{20, 35, 44}, {63, 0, 5}, {12, 75, 90}};
    for (const auto& z : zeilen) m.rowDefectCount = m.rowDefects->AddZeilenDefekt(z[0], z[1], z[2]);
    const int doppel[][3] = {{20, 45, 54}, {84, 30, 50}};
    for (const auto& d : doppel) m.doubleColumnCount = m.doubleColumns->AddSpaltenDefekt(d[0], d[1], d[2]);
    // The mask is read row by row: the first row and the first column are set, an L of five pixels
    // out of nine.
    const uint8_t L[] = {1, 1, 1, /**/ 1, 0, 0, /**/ 1, 0, 0};
    m.clusterCount = m.clusters->AddClusterDefekt(50, 35, 3, 3, L, 3);
    m.clusterCount = m.clusters->AddClusterDefekt(30, 60, 4, 5);
    m.clusterCount = m.clusters->AddClusterDefekt(55, 85, 2, 2);
}

} // namespace

TEST(Korrekturkette, FlatFrameWithEveryDefectKindComesBackFlat) {
    for (auto kette : {Kette509, Kette504}) {
        CBlemishPixel2 m;
        SensorKarte(m);
        Bild b(64, 96);
        FlacheBayer(b);
        Pflanze(b, Abdeckung(m, 64, 96, 0, 0));
        // Without this check a coverage that marked nothing would let the test pass with no defect
        // in the image.
        ASSERT_GT(VomFlachen(b).maximum, 10000);
        EXPECT_EQ(kette(&b.m, &m, 0, 0), 1);
        const Abweichung a = VomFlachen(b);
        EXPECT_LE(a.maximum, 1) << "at " << a.row << ", " << a.column;
    }
}

TEST(Korrekturkette, StripOfTheSensorCorrectsWithTheSameMap) {
    // The right half as its own image, column offset 48.
    for (auto kette : {Kette509, Kette504}) {
        CBlemishPixel2 m;
        SensorKarte(m);
        Bild b(64, 48);
        FlacheBayer(b, 0, 48);
        // The frame, the coverage, the chain and the comparison must all get the same offset.
        // Sensor point (50, 70) then lands at image column 22, while (5, 20) falls at -28 and is
        // left out.
        Pflanze(b, Abdeckung(m, 64, 48, 0, 48));
        EXPECT_EQ(kette(&b.m, &m, 0, 48), 1);
        const Abweichung a = VomFlachen(b, 0, 48);
        EXPECT_LE(a.maximum, 1) << "at " << a.row << ", " << a.column;
    }
}

TEST(Korrekturkette, RandomMapsTouchOnlyTheirDefectsAndWriteOnlyGreyValues) {
    // Random 16-bit frames, maps with records inside, across and far
    // outside the image, and counts that claim more than the vectors hold.
    uint32_t s = 20261217;
    // Returns 0 to n - 1 for n above 0. The unsigned arithmetic wraps, which the generator relies
    // on, and the low eight bits are shifted out because they repeat with short periods in a
    // generator of this kind.
    auto zufall = [&s](int n) {
        s = s * 1664525u + 1013904223u;
        return static_cast<int>((s >> 8) % static_cast<uint32_t>(n));
    };
    const std::vector<Lauf> laeufe = Laeufe();
    for (int runde = 0; runde < 25; ++runde) {
        const int rows = 8 + zufall(40), columns = 8 + zufall(50);
        const int ro = zufall(7) - 3, co = zufall(7) - 3;
        // Sensor rows from six above the image to six below it: zufall(rows + 12) - 6 gives -6 to
        // rows + 5, and the offset moves that into sensor coordinates.
        auto r = [&] { return zufall(rows + 12) - 6 + ro; };
        auto c = [&] { return zufall(columns + 12) - 6 + co; };
        CBlemishPixel2 m;
        for (int i = 0; i < 30; ++i) m.pointCount = m.points->AddPunktDefekt(r(), c());
        for (int i = 0; i < 6; ++i) {
            const int a = r();
            m.columnDefectCount = m.columnDefects->AddSpaltenDefekt(c(), a, a + zufall(rows + 4));
            const int b = c();
            m.rowDefectCount = m.rowDefects->AddZeilenDefekt(r(), b, b + zufall(columns + 4));
            const int d = r();
            m.doubleColumnCount = m.doubleColumns->AddSpaltenDefekt(c(), d, d + zufall(rows + 4));
            std::vector<uint8_t> maske(36);
            for (auto& x : maske) x = static_cast<uint8_t>(zufall(3) != 0);
            m.clusterCount = m.clusters->AddClusterDefekt(r(), c(), 1 + zufall(6), 1 + zufall(6), maske.data(), 6);
        }
        // The return value is not stored, so the count stays as the loop left it and this far
        // record lies within the count only when the next line raises it.
        m.points->AddPunktDefekt(1 << 30, -(1 << 30));
        m.pointCount += zufall(2) * 50;  // more than the vector holds
        m.clusterCount += zufall(2) * 5;

        Bild vorlage(rows, columns);
        for (auto& v : vorlage.pixels) v = static_cast<uint16_t>(zufall(65536));
        const std::vector<uint8_t> abdeckung = Abdeckung(m, rows, columns, ro, co);

        for (const Lauf& l : laeufe) {
            Bild b = vorlage;
            // Points the matrix at the pixels of this copy, so that every run starts from the same
            // template and leaves it unchanged for the comparison.
            b.m.Init(rows, columns, b.pixels.data());
            EXPECT_EQ(l.run(&b.m, &m, ro, co), 1) << l.name;
            for (size_t i = 0; i < b.pixels.size(); ++i) {
                // The random template holds values above 16383, so the range checks can apply only
                // to pixels that a run has changed.
                if (b.pixels[i] == vorlage.pixels[i]) continue;
                ASSERT_TRUE(abdeckung[i]) << l.name << " wrote outside the defects at " << i / columns << ", "
                                          << i % columns << " (round " << runde << ")";
                ASSERT_GE(b.pixels[i], l.minimum) << l.name;
                ASSERT_LE(b.pixels[i], 16383) << l.name;
            }
        }
    }
}
