// The dual-output estimator, its firmware table and the calibration
// interface around it.
#include "algorithms/DualOutputSplineSchaetzung.h"
#include "pixcore/DualOutputCalibrationInterface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using Schaetzung = DualOutputSplineSchaetzung001;

std::unique_ptr<DualOutputCalibrationInterface> NeueKalibrierung() {
    return std::unique_ptr<DualOutputCalibrationInterface>(CreateDualOutputCalibrationInterface(nullptr, 0x3fff, 4000));
}

// Value of one piece of a table at bin x: c points at its first coefficient.
double Spline(const int* c, int s, double x) {
    const int g = static_cast<int>(x / s);
    const double t = x / s - g, u = 1 - t;
    return (c[g] * u * u * u / 6 + c[g + 1] * (3 * t * t * t - 6 * t * t + 4) / 6 +
            c[g + 2] * (-3 * t * t * t + 3 * t * t + 3 * t + 1) / 6 + c[g + 3] * t * t * t / 6) /
           1024.0;
}

TEST(DualOutputSchaetzung, TableLengthsOfThePresets) {
    Schaetzung s;
    s.Init();
    EXPECT_EQ(s.GetAktSplineDefLen(), 46);
    for (int typ : {0, 1}) {
        s.SetKalibrierTyp(typ);
        s.Init();
        EXPECT_EQ(s.GetAktSplineDefLen(), typ == 0 ? 49 : 37);
    }
}

TEST(DualOutputSchaetzung, CheckFirmwareFormatCodes) {
    Schaetzung s;
    std::vector<int> gut(67, 0);
    gut[0] = 1;
    gut[1] = 64;
    gut[2] = 16;
    EXPECT_EQ(s.CheckFirmwareFormat(gut.data()), 0);
    EXPECT_EQ(s.GetAktSplineDefLen(gut.data()), 22);
    struct Fall {
        int wort, wert, code;
    };
    for (const Fall& f : {Fall{0, 0, 1}, Fall{1, 0, 2}, Fall{2, 62, 3}, Fall{2, 0, 3}}) {
        std::vector<int> t = gut;
        t[f.wort] = f.wert;
        EXPECT_EQ(s.CheckFirmwareFormat(t.data()), f.code) << f.wort;
    }
    std::vector<int> zwei = gut;
    zwei[0] = 2;
    zwei[22] = 0;
    zwei[23] = 4;
    EXPECT_EQ(s.CheckFirmwareFormat(zwei.data()), 23);
    zwei[22] = 8;
    zwei[23] = 0;
    EXPECT_EQ(s.CheckFirmwareFormat(zwei.data()), 24);
    // 19 + 2 + 43 + 3 words exceed 64: the piece's first coefficient.
    zwei[23] = 43;
    EXPECT_EQ(s.CheckFirmwareFormat(zwei.data()), 24);
    zwei[23] = 40;
    EXPECT_EQ(s.CheckFirmwareFormat(zwei.data()), 0);
}

TEST(DualOutputSchaetzung, HostileTablesAreNotReadPastSixtySevenWords) {
    Schaetzung s;
    // Exactly 67 words on the heap, so the sanitizer sees any read past them.
    std::unique_ptr<int[]> t(new int[67]);
    for (int i = 0; i < 67; ++i) t[i] = 1;
    t[0] = 0x7fffffff;  // endless pieces
    t[2] = 1;
    EXPECT_NE(s.CheckFirmwareFormat(t.get()), 0);
    EXPECT_GE(s.GetAktSplineDefLen(t.get()), 0);
    int kopf[4];
    std::vector<double> werte(64);
    s.ConvertFirmwareFormatInSchaetzWerte(t.get(), kopf, werte.data());
    for (int i = 0; i < 67; ++i) t[i] = -5;
    t[0] = 40;
    t[1] = 3;
    t[2] = 0x7ffffff0;
    EXPECT_EQ(s.CheckFirmwareFormat(t.get()), 3);
    s.GetAktSplineDefLen(t.get());
    s.ConvertFirmwareFormatInSchaetzWerte(t.get(), kopf, werte.data());
    auto k = NeueKalibrierung();
    k->GetAktSplineDefLen(t.get());
}

TEST(DualOutputSchaetzung, RoundingHalfAwayFromZero) {
    Schaetzung s;
    int kopf[4] = {0, 3, 64, 64};  // one interval, four coefficients
    double werte[64] = {0.5 / 1024, -0.5 / 1024, 0.0, 2.7 / 1024};
    std::vector<int> t(67, -99);
    s.ConvertSchaetzWerteInFirmwareFormat(kopf, werte, t.data());
    EXPECT_EQ(std::vector<int>(t.begin(), t.begin() + 7), (std::vector<int>{1, 64, 1, 1, -1, 0, 3}));
    EXPECT_EQ(t[7], -99);
}

TEST(DualOutputStatistik, BinningWithMinimumCountAndRounding) {
    DualOutputStatistik001 st(63);
    EXPECT_EQ(st.BinAnzahl(16), 4);
    // Bin 0 of channel 0: three samples (below the minimum of 4); bin 1:
    // differences summing to -27 over 10 samples; bin 2: 5 over 2 = 2.5.
    std::vector<int> l, r;
    for (int i = 0; i < 3; ++i) {
        l.push_back(2);
        r.push_back(0);
    }
    for (int i = 0; i < 10; ++i) {
        l.push_back(20);
        r.push_back(i < 7 ? 23 : 22);
    }
    l.push_back(40);
    r.push_back(38);
    l.push_back(41);
    r.push_back(38);
    std::vector<int> z(l.size(), 0);
    st.SetLinksSchnitt(static_cast<int>(l.size()), l.data(), z.data(), z.data(), z.data());
    st.SetRechtsSchnitt(static_cast<int>(r.size()), r.data(), z.data(), z.data(), z.data());
    ASSERT_EQ(st.UpdateDiff(), 0);
    int n = 0;
    std::vector<int> b(4), d[4], c[4];
    for (int k = 0; k < 4; ++k) {
        d[k].assign(4, 9);
        c[k].assign(4, 9);
    }
    st.GetDiff(n, b.data(), d[0].data(), d[1].data(), d[2].data(), d[3].data(), 16, 4);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(d[0], (std::vector<int>{0, -2, 0, 0}));
    st.GetDiff(n, b.data(), d[0].data(), d[1].data(), d[2].data(), d[3].data(), 16, 2);
    EXPECT_EQ(d[0], (std::vector<int>{2, -2, 3, 0}));
    st.GetAnz(n, b.data(), c[0].data(), c[1].data(), c[2].data(), c[3].data(), 16, 0);
    EXPECT_EQ(c[0], (std::vector<int>{3, 10, 2, 0}));
    // Cuts of different length add nothing.
    st.SetRechtsSchnitt(2, r.data(), z.data(), z.data(), z.data());
    EXPECT_EQ(st.UpdateDiff(), 1);
    st.GetAnz(n, b.data(), c[0].data(), c[1].data(), c[2].data(), c[3].data(), 16, 0);
    EXPECT_EQ(c[0], (std::vector<int>{3, 10, 2, 0}));
    // Bin width 1 gives L + 1 bins; below 1 counts as 1.
    EXPECT_EQ(st.BinAnzahl(1), 64);
    EXPECT_EQ(st.BinAnzahl(0), 64);
}

TEST(DualOutputSchaetzung, ColumnShiftMovesBothBandsTwice) {
    Schaetzung s;
    CBereich b;
    b.Init(100, 0, 119, 99);  // left band 100..119; right band W - 119 .. W - 100
    s.SetParameterMessung(&b, 16, 4);
    s.SetMessbereichTyp(1);
    const int W = 400;
    int spalte = 110;
    s.Init(W, 1, &spalte);
    EXPECT_EQ(s.SpaltenVersatz(), 10);  // left band ends at 109, one left of it
    // 291 lies in the right band moved by 10 (291..310): the bands move again.
    int zwei[2] = {110, 291};
    s.Init(W, 2, zwei);
    EXPECT_EQ(s.SpaltenVersatz(), 11);
    // Columns outside the image are ignored.
    int fremd[2] = {-5, 5000};
    s.Init(W, 2, fremd);
    EXPECT_EQ(s.SpaltenVersatz(), 0);
}

TEST(DualOutputSchaetzung, CountVectorsOfAnotherLengthAreRefused) {
    Schaetzung s;
    s.Init();
    std::vector<int> c(512, 5);
    s.SetAnzVektoren(512, c.data(), c.data(), c.data(), c.data());
    int n = 0;
    std::vector<int> out[4];
    for (auto& o : out) o.assign(1024, -1);
    s.GetAnzVektoren(n, out[0].data(), out[1].data(), out[2].data(), out[3].data());
    EXPECT_EQ(n, 1024);
    EXPECT_NE(out[0][0], 5);
}

TEST(DualOutputSchaetzung, DifferenceImagesBringTheVectorsToTheirSize) {
    Schaetzung s;
    // An image wider than the 1024 bins the vectors hold.
    const int C = 4000, R = 4;
    std::vector<uint16_t> px(static_cast<size_t>(C) * R, 8192);
    for (int i = 0; i < C / 2; ++i) {
        px[2 * i] = static_cast<uint16_t>(i);
        px[2 * C + 2 * i] = static_cast<uint16_t>(8192 + (i % 7) - 3);
    }
    CI2Matrix m;
    m.Init(R, C, px.data());
    ASSERT_EQ(s.SetDiffBild(0, &m), 0);
    EXPECT_EQ(s.BinAnzahl(), C / 2);
    std::vector<uint16_t> zurueck(px.size(), 0);
    CI2Matrix z;
    z.Init(R, C, zurueck.data());
    ASSERT_EQ(s.GetDiffBild(0, &z), 0);
    for (int i = 0; i < C / 2; ++i) {
        ASSERT_EQ(zurueck[2 * C + 2 * i], px[2 * C + 2 * i]) << i;
        ASSERT_EQ(zurueck[C + 2 * i + 1], i);
    }
    EXPECT_EQ(s.SetDiffBild(-1, &m), 1);
    EXPECT_EQ(s.SetDiffBild(1, &m), 2);
    CI2Matrix schmal;
    schmal.Init(4, 10, zurueck.data());
    EXPECT_EQ(s.GetDiffBild(0, &schmal), 3);
}

TEST(DualOutputSchaetzung, EstimatesNeedingMoreThanSixtyFourValuesAreRefused) {
    Schaetzung s;
    s.SetKalibrierTyp(5);  // keep the estimation parameters as set
    int steps[16] = {8, 8}, lengths[16] = {512, 512}, modes[16] = {1, 1};
    s.SetParameterSchaetzung(-1, 64, 2, steps, lengths, modes);
    s.Init();
    int kopf[4] = {7, 7, 7, 7};
    std::vector<double> werte(64, 1.5);
    EXPECT_EQ(s.SchaetzeSplinePrm(0, kopf, werte.data()), 1);
    EXPECT_EQ(std::vector<int>(kopf, kopf + 4), (std::vector<int>{7, 7, 7, 7}));
    EXPECT_EQ(werte, std::vector<double>(64, 1.5));
    // More than 16 pieces are clamped to 16.
    int viele[20] = {};
    s.SetParameterSchaetzung(-1, 64, 20, viele, viele, viele);
    int sel, haupt, p, a[16], b[16], c[16];
    s.GetParameterSchaetzung(sel, haupt, p, a, b, c);
    EXPECT_EQ(p, 16);
}

// Row pair p of image k has level 8 p + 4 (k mod 2) in every channel left
// of the middle, and that level minus f(level) right of it.
double Versatz(double level) { return 25.0 * std::sin(level * 3.14159265358979 / 20000.0); }

TEST(DualOutputKalibrierung, EndToEndTableReproducesTheOffset) {
    auto k = NeueKalibrierung();
    ASSERT_TRUE(k);
    int b1000[7] = {16, 4, 1, 8, 0, 23, 3999};
    k->SetParameter(IDDO_MESSUNG_PRM, b1000, nullptr);
    int b2000[52] = {0};  // ramp presets
    k->GetParameter(IDDO_SCHAETZUNG_PRM, b2000, nullptr);
    b2000[0] = 0;
    k->SetParameter(IDDO_SCHAETZUNG_PRM, b2000, nullptr);
    k->Init();
    const int W = 64, H = 4000;
    std::vector<uint16_t> px(static_cast<size_t>(W) * H);
    // Images 2 and 3 cover the levels above 16000 (those at or above the
    // level limit are dropped).
    for (int bild = 0; bild < 4; ++bild) {
        for (int r = 0; r < H; ++r) {
            const int level = 8 * (r / 2) + 4 * (bild % 2) + 16000 * (bild / 2);
            const int rechts = static_cast<int>(std::lround(level - Versatz(level)));
            for (int c = 0; c < W; ++c)
                px[static_cast<size_t>(r) * W + c] = static_cast<uint16_t>(c < W / 2 ? level : std::max(rechts, 0));
        }
        k->AddBild(0, W, H, px.data());
    }
    std::vector<int> t(67, 0);
    k->SchaetzeSplinePrm(0, t.data());
    Schaetzung pruef;
    ASSERT_EQ(pruef.CheckFirmwareFormat(t.data()), 0);
    EXPECT_EQ(t[0], 4);
    EXPECT_EQ(pruef.GetAktSplineDefLen(t.data()), 49);
    EXPECT_EQ(k->GetAktSplineDefLen(), 49);
    // Main spline over all bins; the bin's samples average at level 16 i + 6.
    for (int i = 0; i < 1024; ++i) EXPECT_NEAR(Spline(t.data() + 3, t[1], i), Versatz(16 * i + 6), 1.0) << i;
    int pos = 3 + t[2] + 3;
    for (int p = 1; p < t[0]; ++p) {
        const int s = t[pos], N = t[pos + 1];
        for (int i = 0; i < N * s; ++i)
            EXPECT_NEAR(Spline(t.data() + pos + 2, s, i), Versatz(16 * i + 6), 1.0) << p << " " << i;
        pos += 2 + N + 3;
    }
    // Estimate to table and back within 1/1024.
    int kopf[4];
    std::vector<double> werte(64);
    pruef.ConvertFirmwareFormatInSchaetzWerte(t.data(), kopf, werte.data());
    std::vector<int> wieder(67, 0);
    pruef.ConvertSchaetzWerteInFirmwareFormat(kopf, werte.data(), wieder.data());
    EXPECT_EQ(wieder, t);
}

TEST(DualOutputKalibrierung, BlocksAfterCreationUnknownIdsAndPresets) {
    auto k = NeueKalibrierung();
    int v[4];
    k->GetVersion(v[0], v[1], v[2], v[3]);
    EXPECT_EQ(std::vector<int>(v, v + 4), (std::vector<int>{1, 1, 4, 1}));
    EXPECT_EQ(k->GetLastError(), 0);
    int b1000[7], b2000[52];
    k->GetParameter(IDDO_MESSUNG_PRM, b1000, nullptr);
    k->GetParameter(IDDO_SCHAETZUNG_PRM, b2000, nullptr);
    EXPECT_EQ(std::vector<int>(b1000, b1000 + 7), (std::vector<int>{16, 4, 0, 0, 0, 0, 0}));
    std::vector<int> erwartet(52, 0);
    erwartet[0] = 2;
    erwartet[1] = -1;
    erwartet[2] = 64;
    EXPECT_EQ(std::vector<int>(b2000, b2000 + 52), erwartet);
    int a = -3, b = -3;
    k->GetParameterLen(3000, a, b);
    EXPECT_EQ(a, -3);
    EXPECT_EQ(b, -3);
    k->GetParameterLen(2000, a, b);
    EXPECT_EQ(a, 52);
    EXPECT_EQ(b, 0);
    // An unknown id changes nothing (also no pending flag: Init keeps the
    // estimator's own type 2 presets).
    int fremd[52];
    for (int& x : fremd) x = 1;
    k->SetParameter(3000, fremd, nullptr);
    k->Init();
    EXPECT_EQ(k->GetAktSplineDefLen(), 46);
    // Type 1 in the block: Init applies it, then its presets replace the
    // block's pieces.
    b2000[0] = 1;
    b2000[3] = 1;
    b2000[4] = 4;
    b2000[20] = 1000;
    k->SetParameter(IDDO_SCHAETZUNG_PRM, b2000, nullptr);
    k->Init();
    EXPECT_EQ(k->GetAktSplineDefLen(), 37);
    // The flag stays: a later Init applies the block again.
    k->SetParameter(IDDO_SCHAETZUNG_PRM, b2000, nullptr);
    k->Init();
    EXPECT_EQ(k->GetAktSplineDefLen(), 37);
    // A refused estimate leaves the caller's table.
    b2000[0] = 9;
    b2000[3] = 2;
    b2000[4] = b2000[5] = 8;
    b2000[20] = b2000[21] = 512;
    b2000[36] = b2000[37] = 1;
    k->SetParameter(IDDO_SCHAETZUNG_PRM, b2000, nullptr);
    k->Init();
    std::vector<int> t(67, 4242);
    EXPECT_EQ(k->SchaetzeSplinePrm(0, t.data()), 0);
    EXPECT_EQ(t, std::vector<int>(67, 4242));
}

}  // namespace
