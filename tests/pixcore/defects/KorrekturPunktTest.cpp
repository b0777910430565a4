/*
 * Checks four correctors of point, column and row defects on small 16-bit frames whose right
 * answer is known beforehand. Verfahren wraps a corrector in a function that builds a new object,
 * hands it the two offsets and runs it, and the PunktLinien tests put all four through the same
 * cases. The tests after them pin down the numeric rules on rows worked out by hand; those that
 * call an estimator directly must first bind an image with KorrekturBildInit. The last ones drive
 * BinningKorrektur of BlemishKorrektur2, where sensor columns and rows are divided down to binned
 * ones.
 */
#include "defects/BlemishKorrektur000.h"
#include "defects/BlemishKorrektur003.h"
#include "defects/BlemishKorrektur007.h"
#include "defects/BlemishKorrektur2.h"

#include "pixcore/KorrekturTestBild.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace korrekturtest;

namespace {

// One of the four point, column and row correctors behind a common face.
struct Verfahren {
    std::string name;
    std::function<int(CI2Matrix*, CBlemishPixel*, int rowOffset, int columnOffset)> run;
};

// Each run builds a new K and passes it the offsets before Korrektur. The second parameter pointer
// is null, as these correctors take only the two ints.
template <class K>
Verfahren Mit(const char* name) {
    return {name, [](CI2Matrix* im, CBlemishPixel* m, int ro, int co) {
                K k;
                int prm[2] = {ro, co};
                k.SetParameter(prm, nullptr);
                return k.Korrektur(im, m);
            }};
}

std::vector<Verfahren> Alle() {
    return {Mit<BlemishKorrektur000>("K000"), Mit<BlemishKorrektur003>("K003"), Mit<BlemishKorrektur007>("K007"),
            Mit<BlemishKorrektur2>("K2")};
}

class PunktLinien : public ::testing::TestWithParam<Verfahren> {};

// GoogleTest puts this string into the test name, so it must be unique and made of letters, digits
// and underscores.
std::string Name(const ::testing::TestParamInfo<Verfahren>& i) { return i.param.name; }

// A 48 x 64 map whose point, column and row defects lie at every border and
// corner and far enough apart that no prediction reads another defect, plus
// records wholly outside the image.
void FuelleKarte(CBlemishPixel2& m) {
    m.rows = 48;
    m.columns = 64;
    const int punkte[][2] = {{0, 0}, {0, 63}, {47, 0}, {47, 63}, {1, 1}, {20, 30}, {20, 2}, {2, 58}, {30, 57},
                             {-1, 5}, {48, 5},  {5, 64},  {5, -1}};
    for (const auto& p : punkte) m.pointCount = m.points->AddPunktDefekt(p[0], p[1]);
    // Column 63 runs from row -5 to 100 and must be clipped to 0 to 47; the last four records
    // touch no pixel of the image, being to the right, below, above and to the left of it.
    const int spalten[][3] = {{0, 5, 15},   {1, 25, 40}, {63, -5, 100}, {12, 20, 30}, {50, 0, 47},
                              {70, 0, 47},  {5, 48, 60}, {5, -10, -1},  {-1, 0, 47}};
    for (const auto& s : spalten) m.columnDefectCount = m.columnDefects->AddSpaltenDefekt(s[0], s[1], s[2]);
    const int zeilen[][3] = {{0, 20, 40}, {47, -3, 10}, {24, 40, 45}, {-2, 0, 63}, {5, 64, 70}, {5, -9, -1}};
    for (const auto& z : zeilen) m.rowDefectCount = m.rowDefects->AddZeilenDefekt(z[0], z[1], z[2]);
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Alle, PunktLinien, ::testing::ValuesIn(Alle()), Name);

TEST_P(PunktLinien, FlatBayerFrameComesBackFlat) {
    CBlemishPixel2 m;
    FuelleKarte(m);
    Bild b(48, 64);
    FlacheBayer(b);
    Pflanze(b, Abdeckung(m, 48, 64, 0, 0));
    ASSERT_GT(VomFlachen(b).maximum, 10000);
    EXPECT_EQ(GetParam().run(&b.m, &m, 0, 0), 1);
    const Abweichung a = VomFlachen(b);
    // Zero is asked, not a tolerance: with each colour constant over the frame the samples predict
    // the value exactly, with no rounding left over.
    EXPECT_EQ(a.maximum, 0) << "at " << a.row << ", " << a.column;
}

TEST_P(PunktLinien, StripWithOffsetsCorrectsItsOwnDefectsOnly) {
    // The image is rows 20 .. 35 and columns 30 .. 53 of the sensor. Each
    // sensor defect outside it would land on a bright mark if the offsets
    // were ignored, and repair it away.
    const int ro = 20, co = 30;
    CBlemishPixel2 m;
    m.pointCount = m.points->AddPunktDefekt(32, 42);                      // image (12, 12)
    m.pointCount = m.points->AddPunktDefekt(9, 4);                        // outside; mark (9, 4)
    m.columnDefectCount = m.columnDefects->AddSpaltenDefekt(51, 10, 50);  // image column 21, whole height
    m.columnDefectCount = m.columnDefects->AddSpaltenDefekt(6, 0, 15);    // outside; mark (12, 6)
    m.rowDefectCount = m.rowDefects->AddZeilenDefekt(21, -5, 40);         // image row 1, columns 0 .. 10
    m.rowDefectCount = m.rowDefects->AddZeilenDefekt(14, 0, 63);          // outside; mark (14, 16)
    Bild b(16, 24);
    FlacheBayer(b, ro, co);
    Pflanze(b, Abdeckung(m, 16, 24, ro, co));
    const int marken[][2] = {{9, 4}, {12, 6}, {14, 16}};
    // The marks are written last, over the flat frame, and keep five or more pixels from the
    // repaired defects along their row and column, to stay out of the samples the estimates read.
    for (const auto& k : marken) b.at(k[0], k[1]) = 9000;

    EXPECT_EQ(GetParam().run(&b.m, &m, ro, co), 1);
    for (const auto& k : marken) {
        EXPECT_EQ(b.at(k[0], k[1]), 9000);
        b.at(k[0], k[1]) = BayerWert(k[0] + ro, k[1] + co);
    }
    const Abweichung a = VomFlachen(b, ro, co);
    EXPECT_EQ(a.maximum, 0) << "at " << a.row << ", " << a.column;
}

TEST_P(PunktLinien, EmptyMapLeavesTheImageAlone) {
    CBlemishPixel2 m;
    Bild b(12, 12);
    for (size_t i = 0; i < b.pixels.size(); ++i) b.pixels[i] = static_cast<uint16_t>(i * 37 % 20000);
    const auto vorher = b.pixels;
    EXPECT_EQ(GetParam().run(&b.m, &m, 0, 0), 1);
    EXPECT_EQ(b.pixels, vorher);
}

TEST_P(PunktLinien, MissingImageOrMapIsRefused) {
    CBlemishPixel2 m;
    m.pointCount = m.points->AddPunktDefekt(1, 1);
    Bild b(8, 8, 100);
    // A size without pixels is an error and gives -1, while the default matrix below counts as an
    // empty image and gives 1.
    CI2Matrix ohneDaten;
    ohneDaten.rows = 8;
    ohneDaten.columns = 8;
    EXPECT_EQ(GetParam().run(nullptr, &m, 0, 0), -1);
    EXPECT_EQ(GetParam().run(&b.m, nullptr, 0, 0), -1);
    EXPECT_EQ(GetParam().run(&ohneDaten, &m, 0, 0), -1);
    CI2Matrix leer;  // no pixels, nothing to do
    EXPECT_EQ(GetParam().run(&leer, &m, 0, 0), 1);
}

TEST_P(PunktLinien, ImagesTooSmallForTheRulesStayInRangeAndInBounds) {
    // Below 7 pixels an axis may have no form on either side; nothing may be
    // read outside the image (the sanitizers watch) and written values stay
    // in range.
    const int groessen[][2] = {{1, 1}, {1, 9}, {9, 1}, {2, 3}, {4, 4}, {5, 5}, {6, 7}, {7, 6}};
    for (const auto& g : groessen) {
        CBlemishPixel2 m;
        for (int r = 0; r < g[0]; ++r)
            for (int c = 0; c < g[1]; ++c) m.pointCount = m.points->AddPunktDefekt(r, c);
        // The column records end one row past the image, and the row records start one column
        // before it and end one after it, so clipping is tested together with the small sizes.
        for (int c = 0; c < g[1]; ++c) m.columnDefectCount = m.columnDefects->AddSpaltenDefekt(c, 0, g[0]);
        for (int r = 0; r < g[0]; ++r) m.rowDefectCount = m.rowDefects->AddZeilenDefekt(r, -1, g[1]);
        Bild b(g[0], g[1]);
        for (size_t i = 0; i < b.pixels.size(); ++i) b.pixels[i] = static_cast<uint16_t>(i % 3 ? 65000 : 0);
        EXPECT_EQ(GetParam().run(&b.m, &m, 0, 0), 1);
        for (uint16_t v : b.pixels) {
            // 0 and 65000 are the input values and may remain where neither side offers a form;
            // any other value was written by the corrector and has to lie in 1 to 16383.
            if (v != 65000 && v != 0) {
                EXPECT_TRUE(v >= 1 && v <= 16383) << g[0] << " x " << g[1];
            }
        }
    }
}

TEST_P(PunktLinien, RecordsAndOffsetsAtTheEndsOfIntNeverOverflow) {
    CBlemishPixel2 m;
    m.pointCount = m.points->AddPunktDefekt(INT_MIN, INT_MAX);
    m.columnDefectCount = m.columnDefects->AddSpaltenDefekt(INT_MAX, INT_MIN, INT_MAX);
    m.rowDefectCount = m.rowDefects->AddZeilenDefekt(INT_MIN, INT_MIN, INT_MAX);
    Bild b(10, 10, 500);
    const auto vorher = b.pixels;
    // Here a plain int subtraction of offset from coordinate would overflow: INT_MIN - INT_MAX for
    // the point's row.
    EXPECT_EQ(GetParam().run(&b.m, &m, INT_MAX, INT_MIN), 1);
    // Now the records do hit the image: the point becomes INT_MIN - INT_MIN = 0 and INT_MAX -
    // INT_MAX = 0, and the column and row records reach column 0 and row 0. The pixels stay equal
    // because the frame is flat at 500 and its prediction is 500 again.
    EXPECT_EQ(GetParam().run(&b.m, &m, INT_MIN, INT_MAX), 1);
    EXPECT_EQ(b.pixels, vorher);
}

// ---------------------------------------------------------------- single rules

TEST(BlemishKorrektur, ColumnRuleWeightsByOppositeGradientOrTakesThePlainMean) {
    // Row: X(-3) .. X(3) = 100 300 120 [x] 200 139 500.
    // dR = 139 - 350 = -211, dL = 300 - 110 = 190.
    // Weighted (gL = 20, gR = 300): ((200 - 211) 20 + (120 + 190) 300) / 320 = 289.9 -> 289.
    // Plain: 160 + trunc(-21 / 2) = 150 (toward zero, not 149).
    const uint16_t zeile[7] = {100, 300, 120, 7, 200, 139, 500};
    Bild b(3, 7);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 7; ++c) b.at(r, c) = zeile[c];
    Bild b2 = b;
    CBlemishPixel2 m;
    m.columnDefectCount = m.columnDefects->AddSpaltenDefekt(3, 0, 2);
    BlemishKorrektur000 k000;
    BlemishKorrektur2 k2;
    EXPECT_EQ(k000.Korrektur(&b.m, &m), 1);
    EXPECT_EQ(k2.Korrektur(&b2.m, &m), 1);
    for (int r = 0; r < 3; ++r) {
        // The left side is the quieter one, |100 - 120| = 20 against |200 - 500| = 300. Its
        // prediction 120 + 190 = 310 therefore gets the weight 300 and the right one, 200 - 211 =
        // -11, only 20.
        EXPECT_EQ(b.at(r, 3), 289);
        EXPECT_EQ(b2.at(r, 3), 150);
    }
}

TEST(BlemishKorrektur, NearBorderColumnPredictionsAreClampedToOneAnd16383) {
    struct Fall {
        uint16_t x1, x2, x3;
        int erwartet;
    };
    // Column 1 takes the right-hand form X(1) + X(2) - half(X(1), X(3)).
    const Fall faelle[] = {{16383, 16383, 0, 16383}, {0, 0, 16383, 1}, {1000, 1200, 800, 1300}};
    // First case: half of 16383 + 0 is 8191, so 16383 + 16383 - 8191 = 24575 is cut to 16383.
    // Second: 0 + 0 - 8191 is raised to 1. Third: 1000 + 1200 - 900 = 1300 passes unchanged.
    // Column 1 has a single column to its left, too few for the form from that side.
    for (const Fall& f : faelle) {
        for (int art = 0; art < 2; ++art) {
            Bild b(3, 8, 500);
            for (int r = 0; r < 3; ++r) {
                b.at(r, 2) = f.x1;
                b.at(r, 3) = f.x2;
                b.at(r, 4) = f.x3;
            }
            CBlemishPixel2 m;
            m.columnDefectCount = m.columnDefects->AddSpaltenDefekt(1, 0, 2);
            BlemishKorrektur000 k000;
            BlemishKorrektur2 k2;
            EXPECT_EQ(art ? k2.Korrektur(&b.m, &m) : k000.Korrektur(&b.m, &m), 1);
            for (int r = 0; r < 3; ++r) EXPECT_EQ(b.at(r, 1), f.erwartet) << art;
        }
    }
}

TEST(BlemishKorrektur, TiesTakeTheVerticalEstimateInTheBaseAndTheHorizontalIn003) {
    // Row 4 holds 100, column 4 holds 200: both directions are perfectly
    // quiet and disagree.
    auto kreuz = [] {
        Bild b(9, 9, 150);
        for (int i = 0; i < 9; ++i) {
            b.at(4, i) = 100;
            b.at(i, 4) = 200;
        }
        b.at(4, 4) = 7;
        return b;
    };
    CBlemishPixel2 m;
    m.pointCount = m.points->AddPunktDefekt(4, 4);
    struct Fall {
        Verfahren v;
        int erwartet;
    };
    const Fall faelle[] = {{Mit<BlemishKorrektur000>("000"), 200},
                           {Mit<BlemishKorrektur2>("2"), 200},
                           {Mit<BlemishKorrektur003>("003"), 100},
                           {Mit<BlemishKorrektur007>("007"), 100}};
    for (const Fall& f : faelle) {
        Bild b = kreuz();
        EXPECT_EQ(f.v.run(&b.m, &m, 0, 0), 1);
        // 200 means the column was taken and 100 the row; a mix of the two would give something
        // between, such as 150.
        EXPECT_EQ(b.at(4, 4), f.erwartet) << f.v.name;
    }
}

TEST(BlemishKorrektur, OffsetsPlaceMapRowsIntoImageRows) {
    // Row offset 10: map row 10 is image row 0, map row 5 lies above.
    CBlemishPixel2 m;
    m.pointCount = m.points->AddPunktDefekt(10, 3);
    m.rowDefectCount = m.rowDefects->AddZeilenDefekt(10, 17, 19);
    m.rowDefectCount = m.rowDefects->AddZeilenDefekt(5, 0, 19);
    m.columnDefectCount = m.columnDefects->AddSpaltenDefekt(12, -50, 50);  // whole height
    m.columnDefectCount = m.columnDefects->AddSpaltenDefekt(9, -50, 9);    // ends above
    Bild b(12, 20);
    FlacheBayer(b, 10, 0);
    b.at(0, 3) = 3;
    for (int c = 17; c <= 19; ++c) b.at(0, c) = 16000;
    for (int r = 0; r < 12; ++r) b.at(r, 12) = 3;
    BlemishKorrektur003 k;
    int prm[2] = {10, 0};
    k.SetParameter(prm, nullptr);
    ASSERT_EQ(k.Korrektur(&b.m, &m), 1);
    EXPECT_EQ(VomFlachen(b, 10, 0).maximum, 0);
    // The single steps report what they did.
    EXPECT_EQ(k.PunktdefektKorrektur(0), 1);
    EXPECT_EQ(k.ZeilendefektKorrektur(0), 1);
    // Map row 5 is image row 5 - 10 = -5, so nothing is repaired and the result is 0. The image
    // and map given to Korrektur stay bound, which is what lets these calls work by record index.
    EXPECT_EQ(k.ZeilendefektKorrektur(1), 0);
    EXPECT_EQ(k.SpaltendefektKorrektur(0), 1);
    EXPECT_EQ(k.SpaltendefektKorrektur(1), 0);
    EXPECT_EQ(k.PunktdefektKorrektur(5), 0);  // no such record
    EXPECT_EQ(k.PunktdefektKorrektur(-1), 0);
}

TEST(BlemishKorrektur, DirectionEstimatorOf003) {
    // Row 100 300 120 [x] 200 139 500 (samples three each side):
    // L = 190, R = -211, cL = 30, cR = 110, c = (110 x 190 - 30 x 211) / 140 = 104,
    // e = 160 + 104 = 264, q = 45 + 401 + 80 + 125 + 36 = 687.
    Bild b(1, 7);
    const uint16_t zeile[7] = {100, 300, 120, 7, 200, 139, 500};
    std::copy(zeile, zeile + 7, b.pixels.begin());
    BlemishKorrektur003 k3;
    BlemishKorrektur007 k7;  // too short for its fit: falls back to the same estimate
    for (BlemishKorrektur003* k : {static_cast<BlemishKorrektur003*>(&k3), static_cast<BlemishKorrektur003*>(&k7)}) {
        // The estimator gets only a pointer and a step, so the image has to be bound first for it
        // to know where the row ends. Success is 0 here, not 1 as for Korrektur.
        ASSERT_EQ(k->KorrekturBildInit(&b.m), 0);
        // The call also leaves its estimate and a quality in the object, where the next call
        // overwrites them.
        EXPECT_EQ(k->RichtungsKorrektur(&b.at(0, 3), 1), 264);
        EXPECT_EQ(k->lastEstimate, 264);
        EXPECT_DOUBLE_EQ(k->lastQuality, 687.0);
    }
}

TEST(BlemishKorrektur, LeastSquaresEstimatorOf007) {
    // P(-4) .. P(4) = 900 400 1000 450 [x] 500 1100 420 980: S = 2813500,
    // T = 4495600, f = 1900, l = 3150, D = 16084500, E = 1082.05, F = 2.329.
    Bild b(1, 9);
    const uint16_t zeile[9] = {900, 400, 1000, 450, 7, 500, 1100, 420, 980};
    std::copy(zeile, zeile + 9, b.pixels.begin());
    BlemishKorrektur007 k7;
    BlemishKorrektur003 k3;
    ASSERT_EQ(k7.KorrekturBildInit(&b.m), 0);
    ASSERT_EQ(k3.KorrekturBildInit(&b.m), 0);
    // With four samples on each side the fit can run; 1082.05 is cut to 1082. The answer 1050 of
    // BlemishKorrektur003 on the same row, the mean of 1000 and 1100, shows that no fallback took
    // place.
    EXPECT_EQ(k7.RichtungsKorrektur(&b.at(0, 4), 1), 1082);
    EXPECT_NEAR(k7.lastQuality, 18174.1468, 1e-3);
    EXPECT_EQ(k3.RichtungsKorrektur(&b.at(0, 4), 1), 1050);
    EXPECT_DOUBLE_EQ(k3.lastQuality, 215.0);
    // The other colour all zero: the fit is singular and 003 answers.
    Bild z(1, 9);
    const uint16_t nur[9] = {900, 0, 1000, 0, 7, 0, 1100, 0, 980};
    std::copy(nur, nur + 9, z.pixels.begin());
    k7.KorrekturBildInit(&z.m);
    k3.KorrekturBildInit(&z.m);
    const int e3 = k3.RichtungsKorrektur(&z.at(0, 4), 1);
    const double q3 = k3.lastQuality;
    EXPECT_EQ(k7.RichtungsKorrektur(&z.at(0, 4), 1), e3);
    EXPECT_DOUBLE_EQ(k7.lastQuality, q3);
}

TEST(BlemishKorrektur, EstimatorsNeverWrapIntoTheNeighbouringRow) {
    // Every row is flat at its own level; samples taken from the row above
    // or below would pull the estimate toward another level.
    Bild b(16, 12);
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 12; ++c) b.at(r, c) = static_cast<uint16_t>(1000 + 100 * r);
    BlemishKorrektur003 k3;
    BlemishKorrektur007 k7;
    for (BlemishKorrektur003* k : {static_cast<BlemishKorrektur003*>(&k3), static_cast<BlemishKorrektur003*>(&k7)}) {
        k->KorrekturBildInit(&b.m);
        // The pixel before (6, 0) in memory is the last of row 5, which holds 1500; reading it
        // would pull the estimate below 1600.
        EXPECT_EQ(k->RichtungsKorrektur(&b.at(6, 0), 1), 1600);
        EXPECT_DOUBLE_EQ(k->lastQuality, 1.0);
        EXPECT_EQ(k->RichtungsKorrektur(&b.at(6, 11), 1), 1600);
        EXPECT_EQ(k->RichtungsKorrektur(&b.at(6, 1), 1), 1600);
        EXPECT_EQ(k->RichtungsKorrektur(&b.at(6, 10), 1), 1600);
    }
    for (Verfahren v : {Mit<BlemishKorrektur003>("003"), Mit<BlemishKorrektur007>("007")}) {
        Bild d = b;
        CBlemishPixel2 m;
        m.pointCount = m.points->AddPunktDefekt(8, 0);
        m.pointCount = m.points->AddPunktDefekt(9, 11);
        m.columnDefectCount = m.columnDefects->AddSpaltenDefekt(0, 4, 10);
        m.columnDefectCount = m.columnDefects->AddSpaltenDefekt(11, 4, 10);
        // Rows 4 to 10 include the two point defects at rows 8 and 9, so those pixels have damaged
        // neighbours above and below and the right level must come from their row.
        for (int r = 4; r <= 10; ++r) d.at(r, 0) = d.at(r, 11) = 3;
        EXPECT_EQ(v.run(&d.m, &m, 0, 0), 1);
        EXPECT_EQ(d.pixels, b.pixels) << v.name;
    }
}

TEST(BlemishKorrektur, CoordinateFormWorksWithoutAMap) {
    Bild b(10, 10);
    FlacheBayer(b);
    b.at(5, 5) = 16000;
    BlemishKorrektur007 k;
    int prm[2] = {3, 3};  // offsets do not apply to image coordinates
    k.SetParameter(prm, nullptr);
    EXPECT_EQ(k.KorrekturBildInit(&b.m), 0);
    EXPECT_EQ(k.PunktdefektKorrektur(0), 0);  // no map
    EXPECT_EQ(k.PunktdefektKorrektur(10, 5), 0);
    EXPECT_EQ(k.PunktdefektKorrektur(5, -1), 0);
    // If the offsets of 3 were applied, the repair would go to (2, 2) and 16000 would remain at
    // (5, 5) for the check below to find.
    EXPECT_EQ(k.PunktdefektKorrektur(5, 5), 1);
    EXPECT_EQ(VomFlachen(b).maximum, 0);
    EXPECT_EQ(k.KorrekturBildInit(nullptr), -1);
}

TEST(BlemishKorrektur, ParametersAreTheTwoOffsets) {
    int ein[2] = {7, -3}, aus[2] = {0, 0};
    BlemishKorrektur007 k;
    BlemishKorrektur2 k2;
    EXPECT_EQ(k.SetParameter(ein, nullptr), 1);
    EXPECT_EQ(k.GetParameter(aus, nullptr), 1);
    EXPECT_EQ(aus[0], 7);
    EXPECT_EQ(aus[1], -3);
    EXPECT_EQ(k2.SetParameter(ein, nullptr), 1);
    EXPECT_EQ(k2.GetParameter(aus, nullptr), 1);
    EXPECT_EQ(aus[1], -3);
    // Only the int pointer is required; the calls above passed null for the doubles and succeeded.
    EXPECT_EQ(k.SetParameter(nullptr, nullptr), -1);
    EXPECT_EQ(k2.GetParameter(nullptr, nullptr), -1);
}

// ---------------------------------------------------------------- binning

namespace {

// A binned flat frame with a bad binned column from row `von` to `bis`.
struct Binning {
    Binning(int column, int von, int bis) : b(12, 8) {
        FlacheBayer(b);
        for (int r = von; r <= bis; ++r) b.at(r, column) = 16000;
    }
    Bild b;
};

} // namespace

TEST(BlemishKorrektur2, BinningMapsSensorColumnsAndWidensByOneRow) {
    struct Fall {
        int column, first, last, columnFactor, rowFactor, columnOffset;
        int binnedColumn, from, to;  // repaired binned rows; from -1: none
        int single;                  // result of the single step
    };
    // Third case traced, with integer division: 9 / 3 = 3 is the binned column, and rows 4 / 2 - 1
    // = 1 to 7 / 2 + 1 = 4 are repaired. Sixth case: rows 30 / 3 - 1 = 9 to 40 / 3 + 1 = 14,
    // clipped to 11.
    const Fall faelle[] = {
        {6, 9, 14, 3, 3, 0, 2, 2, 5, 1},    // rows 9 / 3 - 1 .. 14 / 3 + 1
        {7, 9, 14, 3, 3, 0, 2, -1, -1, 1},  // not the first sensor column of its binned column
        {9, 4, 7, 3, 2, 0, 3, 1, 4, 1},
        {8, 9, 14, 3, 3, 2, 2, 2, 5, 1},    // column offset raised by the factor minus one
        {0, 0, 0, 1, 1, 0, 0, 0, 1, 1},     // the row above is clipped to row 0
        {6, 30, 40, 3, 3, 0, 2, 9, 11, 1},  // runs past the bottom
        {6, 36, 40, 3, 3, 0, 2, 11, 11, 1},
        {6, 39, 40, 3, 3, 0, 2, -1, -1, 0}, // starts two binned rows below the image
        {30, 0, 11, 3, 3, 0, 7, -1, -1, 0}, // binned column 10 lies outside
    };
    for (const Fall& f : faelle) {
        // The whole binned column is bad, so rows outside the repaired range keep 16000 and show
        // exactly where the correction begins and ends.
        Binning bin(f.binnedColumn, 0, 11);
        const std::vector<uint16_t> vorher = bin.b.pixels;
        SpaltenDefektVektor v;
        v.AddSpaltenDefekt(f.column, f.first, f.last);
        BlemishKorrektur2 k;
        int prm[2] = {0, f.columnOffset};
        k.SetParameter(prm, nullptr);
        const int rc = f.columnFactor == f.rowFactor ? k.BinningKorrektur(&bin.b.m, &v, f.columnFactor)
                                                     : k.BinningKorrektur(&bin.b.m, &v, f.columnFactor, f.rowFactor);
        EXPECT_EQ(rc, 0);
        for (int r = 0; r < 12; ++r)
            for (int c = 0; c < 8; ++c) {
                const bool repariert = c == f.binnedColumn && f.from >= 0 && r >= f.from && r <= f.to;
                EXPECT_EQ(bin.b.at(r, c), repariert ? BayerWert(r, c) : vorher[static_cast<size_t>(r) * 8 + c])
                    << "column " << f.column << " rows " << f.first << ".." << f.last << " at " << r << ", " << c;
            }
        // Runs after the pixel comparison, since it may write too. For sensor column 7 it returns
        // 1 although BinningKorrektur left the image alone, so its result does not tell whether
        // the column is the first of its binned column.
        EXPECT_EQ(k.SpaltendefektKorrektur2(0, f.columnFactor, f.rowFactor), f.single) << f.column;
    }
}

TEST(BlemishKorrektur2, BinningRefusesFactorsBelowOneAndMissingInput) {
    Binning bin(2, 0, 11);
    const std::vector<uint16_t> vorher = bin.b.pixels;
    SpaltenDefektVektor v;
    v.AddSpaltenDefekt(6, 0, 30);
    BlemishKorrektur2 k;
    EXPECT_EQ(k.BinningKorrektur(&bin.b.m, &v, 0), -1);
    EXPECT_EQ(k.BinningKorrektur(&bin.b.m, &v, -3), -1);
    EXPECT_EQ(k.BinningKorrektur(&bin.b.m, &v, 3, 0), -1);
    EXPECT_EQ(k.BinningKorrektur(&bin.b.m, &v, 0, 2), -1);
    EXPECT_EQ(k.BinningKorrektur(nullptr, &v, 3), -1);
    EXPECT_EQ(k.BinningKorrektur(&bin.b.m, nullptr, 3), -1);
    EXPECT_EQ(bin.b.pixels, vorher);
    EXPECT_EQ(k.SpaltendefektKorrektur2(0, 0), -1);
    // The refused calls leave the object usable. Column 6 maps to 6 / 3 = 2, and rows 0 to 30 give
    // 0 / 3 - 1, clipped to 0, up to 30 / 3 + 1 = 11, so the whole bad column is repaired.
    EXPECT_EQ(k.BinningKorrektur(&bin.b.m, &v, 3), 0);
    EXPECT_EQ(VomFlachen(bin.b).maximum, 0);
}
