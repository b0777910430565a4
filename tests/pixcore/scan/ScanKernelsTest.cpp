#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "pixcore/Matrizen.h"
#include "scan/ScanKernels.h"

using namespace pixcore::scan;

namespace {

// A plane that frees itself, filled by f(r, c).
struct Ebene {
    CI2Matrix m;
    Ebene(int rows, int cols, const std::function<int(int, int)>& f = [](int, int) { return 0; }) {
        m.Create(rows, cols);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) m.data[r * cols + c] = static_cast<uint16_t>(f(r, c));
    }
    ~Ebene() { m.Clear(); }
    Ebene(const Ebene&) = delete;
    uint16_t operator()(int r, int c) const { return m.data[r * m.columns + c]; }
    uint16_t& operator()(int r, int c) { return m.data[r * m.columns + c]; }
    std::vector<uint16_t> Werte() const { return {m.data, m.data + m.rows * m.columns}; }
};

// A full-resolution scene of distinct colours.
int SzeneRot(int r, int c) { return 1000 + 37 * r + 11 * c; }
int SzeneGruen(int r, int c) { return 2000 + 13 * r + 29 * c; }
int SzeneBlau(int r, int c) { return 3000 + 7 * r + 41 * c; }

// A phase-0 raw frame (red at even row and column) sampled from the scene
// with the frame moved by (px, py) plane pixels.
int Abtastung(int px, int py, int r, int c) {
    const int R = r + py, C = c + px;
    if (r % 2 == 0 && c % 2 == 0) return SzeneRot(R, C);
    if (r % 2 == 1 && c % 2 == 1) return SzeneBlau(R, C);
    return SzeneGruen(R, C);
}

constexpr int kH = 8, kW = 10;  // raw frames; planes are 2 larger

TEST(ScanKernels, TwoByTwoScanRestoresTheScene) {
    Ebene rot(kH + 2, kW + 2), gruen(kH + 2, kW + 2), blau(kH + 2, kW + 2);
    Ebene r4(kH + 2, kW + 2), zg(kH + 2, kW + 2), sg(kH + 2, kW + 2), b4(kH + 2, kW + 2);
    const int lagen[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    for (const auto& l : lagen) {
        Ebene raw(kH, kW, [&](int r, int c) { return Abtastung(l[1], l[0], r, c); });
        RGBScanPosition pos(l[1], l[0], 2, 2);
        ASSERT_EQ(AssembleScanCell3(0, &pos, &raw.m, &rot.m, &gruen.m, &blau.m), 0);
        ASSERT_EQ(AssembleScanCell4(0, &pos, &raw.m, &r4.m, &zg.m, &sg.m, &b4.m), 0);
    }
    // Every position all four frames reach: rows and columns 1 .. size - 2.
    for (int r = 1; r <= kH - 1; ++r)
        for (int c = 1; c <= kW - 1; ++c) {
            EXPECT_EQ(rot(r, c), SzeneRot(r, c)) << r << "," << c;
            EXPECT_EQ(blau(r, c), SzeneBlau(r, c)) << r << "," << c;
            EXPECT_EQ(gruen(r, c), 2 * SzeneGruen(r, c)) << r << "," << c;
            EXPECT_EQ(r4(r, c), rot(r, c));
            EXPECT_EQ(b4(r, c), blau(r, c));
            EXPECT_EQ(zg(r, c), SzeneGruen(r, c));
            EXPECT_EQ(sg(r, c), SzeneGruen(r, c));
        }
}

TEST(ScanKernels, FittingDropsTheLastCellsAndSkipsCellsOutside) {
    // A plane as wide and high as the frame: the last two rows and columns
    // of the frame are not used.
    Ebene raw(6, 8, [](int r, int c) { return 1 + r * 8 + c; });
    Ebene rot(6, 8), gruen(6, 8), blau(6, 8);
    RGBScanPosition pos;
    ASSERT_EQ(AssembleScanCell3(0, &pos, &raw.m, &rot.m, &gruen.m, &blau.m), 0);
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 8; ++c) {
            const bool benutzt = r < 4 && c < 6;
            EXPECT_EQ(rot(r, c) != 0, benutzt && r % 2 == 0 && c % 2 == 0) << r << "," << c;
            EXPECT_EQ(blau(r, c) != 0, benutzt && r % 2 == 1 && c % 2 == 1) << r << "," << c;
        }
    // Positions that push cells off the planes, steps of 0 or less: only
    // cells wholly inside are written, nothing beyond the planes.
    for (RGBScanPosition p : {RGBScanPosition(-3, 0, 2, 2), RGBScanPosition(5, 4, 2, 2), RGBScanPosition(0, 0, 0, 0),
                              RGBScanPosition(7, 5, -2, -2), RGBScanPosition(0, 0, 6, 6)}) {
        Ebene a(6, 8), b(6, 8), c(6, 8);
        EXPECT_EQ(AssembleScanCell3(0, &p, &raw.m, &a.m, &b.m, &c.m), 0);
        RGBRotPosition q(p.x0, p.y0, p.sx, p.sy);
        EXPECT_EQ(AssembleRotCellRowGreen(3, &q, &raw.m, &a.m, &b.m, &c.m), 0);
        EXPECT_EQ(AssembleRotCellColumnGreen(0, &q, &raw.m, &a.m, &b.m, &c.m), 0);
    }
    RGBScanPosition links(-1, 0, 2, 2);
    Ebene a(6, 8), b(6, 8), c(6, 8);
    AssembleScanCell3(0, &links, &raw.m, &a.m, &b.m, &c.m);
    EXPECT_EQ(a(0, 1), raw(0, 2));  // the first cell would start at column -1
    EXPECT_EQ(b(0, 0), 0);
    // A phase outside 0..3 is refused and writes nothing.
    EXPECT_EQ(AssembleScanCell3(4, &pos, &raw.m, &a.m, &b.m, &c.m), -1);
    EXPECT_EQ(AssembleScanCell3(-1, &pos, &raw.m, &a.m, &b.m, &c.m), -1);
}

TEST(ScanKernels, RotatedPlacements) {
    // One cell, phase 0: R G / G B with hx = 1 and sy = 4 (hy = 2).
    Ebene raw(2, 2, [](int r, int c) { return 10 + 10 * (2 * r + c); });  // R 10, G 20, G 30, B 40
    Ebene rot(6, 6), gruen(6, 6), blau(6, 6);
    RGBRotPosition pos(2, 2, 2, 4);
    ASSERT_EQ(AssembleRotCell(0, &pos, &raw.m, &rot.m, &gruen.m, &blau.m), 0);
    // Bottom pixels one row (hx) below, not two (hy).
    EXPECT_EQ(rot(2, 2), 10);
    EXPECT_EQ(gruen(2, 3), 20);
    EXPECT_EQ(gruen(3, 2), 30);
    EXPECT_EQ(blau(3, 3), 40);
    // Relative to red, phase 3 (red bottom right): row green left, column
    // green above, blue up-left.
    Ebene r2(6, 6), g2(6, 6), b2(6, 6), g3(6, 6);
    ASSERT_EQ(AssembleRotCellRowGreen(3, &pos, &raw.m, &r2.m, &g2.m, &b2.m), 0);
    EXPECT_EQ(r2(2, 2), 40);
    EXPECT_EQ(g2(2, 1), 30);
    EXPECT_EQ(b2(1, 1), 10);
    ASSERT_EQ(AssembleRotCellColumnGreen(3, &pos, &raw.m, &r2.m, &g3.m, &b2.m), 0);
    EXPECT_EQ(g3(1, 2), 20);
    EXPECT_EQ(g3(2, 1), 0);
}

TEST(ScanKernels, SaturationCountsPerRawPixel) {
    const int max = 4095;
    Ebene zaehler(4, 4);
    Ebene r(6, 6), zg(6, 6), sg(6, 6), b(6, 6);
    RGBScanPosition pos;
    // Frame k saturates pixels whose index is at most 4k.
    for (int k = 0; k < 3; ++k) {
        Ebene raw(4, 4, [&](int rr, int c) { return rr * 4 + c <= 4 * k ? max : 100; });
        ASSERT_EQ(AssembleScanCell4Sat(0, &pos, &raw.m, &r.m, &zg.m, &sg.m, &b.m, max, &zaehler.m), 0);
    }
    for (int i = 0; i < 16; ++i) {
        const int erwartet = i == 0 ? 3 : i <= 4 ? 2 : i <= 8 ? 1 : 0;
        EXPECT_EQ(zaehler.m.data[i], erwartet) << i;
    }
    // A count plane smaller than the raw frame is refused; nothing changes.
    Ebene klein(3, 4), raw(4, 4, [](int, int) { return max; });
    const auto vorher = r.Werte();
    EXPECT_EQ(AssembleScanCell4Sat(0, &pos, &raw.m, &r.m, &zg.m, &sg.m, &b.m, max, &klein.m), -1);
    EXPECT_EQ(r.Werte(), vorher);
    EXPECT_EQ(klein.Werte(), std::vector<uint16_t>(12, 0));
}

TEST(ScanKernels, MirrorRegionsPerPhase) {
    // 8 x 8 planes, steps 2: a = c = 6. Regions (first column, first row,
    // last column, last row) per phase and plane.
    struct R4 {
        int fc, fr, lc, lr;
    };
    const R4 tabelle[4][4] = {
        {{0, 0, 5, 5}, {1, 0, 6, 5}, {0, 1, 5, 6}, {1, 1, 6, 6}},
        {{1, 0, 6, 5}, {0, 0, 5, 5}, {1, 1, 6, 6}, {0, 1, 5, 6}},
        {{0, 1, 5, 6}, {1, 1, 6, 6}, {0, 0, 6, 6}, {1, 0, 6, 5}},
        {{1, 1, 6, 6}, {0, 1, 5, 6}, {1, 0, 6, 5}, {0, 0, 5, 5}},
    };
    auto muster = [](int r, int c) { return 1 + r * 8 + c; };
    for (int phase : {0, 1, 2, 3, 9}) {
        Ebene p1(8, 8, muster), p2(8, 8, muster), p3(8, 8, muster), p4(8, 8, muster);
        RGBScanPosition pos;
        ASSERT_EQ(MirrorPlaneBorders(phase, &pos, &p1.m, &p2.m, &p3.m, &p4.m), 0);
        const Ebene* ebenen[4] = {&p1, &p2, &p3, &p4};
        for (int k = 0; k < 4; ++k) {
            const R4& e = tabelle[phase > 3 ? 0 : phase][k];
            for (int r = 0; r < 8; ++r)
                for (int c = 0; c < 8; ++c) {
                    // Mirrored with the edge row and column repeated.
                    const int qr = r < e.fr ? 2 * e.fr - 1 - r : r > e.lr ? 2 * e.lr + 1 - r : r;
                    const int qc = c < e.fc ? 2 * e.fc - 1 - c : c > e.lc ? 2 * e.lc + 1 - c : c;
                    EXPECT_EQ((*ebenen[k])(r, c), muster(qr, qc)) << phase << " plane " << k << " " << r << "," << c;
                }
        }
    }
}

TEST(ScanKernels, PhaseMeansAndBalance) {
    const int L = 100, M = 16383;
    RGBScanPosition pos;  // 2 x 2 phases
    // Phase of (r, c): c % 2 + 2 (r % 2).
    auto werte = [](int p0, int p1, int p2, int p3) {
        return [=](int r, int c) {
            const int ph = c % 2 + 2 * (r % 2);
            return ph == 0 ? p0 : ph == 1 ? p1 : ph == 2 ? p2 : p3;
        };
    };
    // Equal phases keep their values.
    {
        auto f = [](int r, int c) { return 1000 + 100 * (r / 2) + 10 * (c / 2); };
        Ebene a(8, 8, f), b(8, 8, f), c(8, 8, f), d(8, 8, f);
        const auto vorher = a.Werte();
        ASSERT_EQ(ScanBalanceKernel(&pos, L, M, &a.m, &b.m, &c.m, &d.m), 0);
        EXPECT_EQ(a.Werte(), vorher);
        EXPECT_EQ(d.Werte(), vorher);
    }
    // Phase 3 dimmed by 2 around L comes back; phase 2 (below 2L, so no
    // pixel counts and its mean is 0) keeps its values instead of a negative gain.
    {
        auto f = werte(1100, 1100, 50, 600);
        Ebene a(8, 8, f), b(8, 8, f), c(8, 8, f), d(8, 8, f);
        double m[4][4];
        CBereich ganz;
        ganz.Init(0, 0, 7, 7);
        // Phase 2 fails the bounds in every plane.
        ASSERT_EQ(ScanPhaseMeans(&pos, &ganz, &a.m, &b.m, &c.m, &d.m, 2 * L, M - 1, 4, m[0], m[1], m[2], m[3]), 0);
        EXPECT_EQ(m[0][0], 1100);
        EXPECT_EQ(m[0][2], 0);
        EXPECT_EQ(m[3][3], 600);
        ASSERT_EQ(ScanBalanceKernel(&pos, L, M, &a.m, &b.m, &c.m, &d.m), 0);
        for (const Ebene* e : {&a, &b, &c, &d})
            for (int r = 0; r < 8; ++r)
                for (int cc = 0; cc < 8; ++cc) EXPECT_EQ((*e)(r, cc), werte(1100, 1100, 50, 1100)(r, cc)) << r << "," << cc;
    }
    // A phase mean equal to the offset: gain 1, not infinite.
    {
        const double mittel[4] = {500, 100, 500, 500};
        const double* const m[4] = {mittel, mittel, mittel, mittel};
        double g[4][4];
        double* const gains[4] = {g[0], g[1], g[2], g[3]};
        ASSERT_EQ(ScanPhaseGains(4, 100, m, gains), 0);
        EXPECT_EQ(g[0][1], 1.0);
        EXPECT_EQ(g[0][0], 1.0);
    }
    // More than 40 phases, or fewer outputs than phases, are refused.
    Ebene a(8, 8), b(8, 8), c(8, 8), d(8, 8);
    double m[4][64];
    CBereich ganz;
    ganz.Init(0, 0, 7, 7);
    RGBScanPosition gross(0, 0, 7, 7);
    EXPECT_EQ(ScanPhaseMeans(&gross, &ganz, &a.m, &b.m, &c.m, &d.m, 0, M, 49, m[0], m[1], m[2], m[3]), -1);
    EXPECT_EQ(ScanPhaseMeans(&pos, &ganz, &a.m, &b.m, &c.m, &d.m, 0, M, 3, m[0], m[1], m[2], m[3]), -1);
    EXPECT_EQ(ScanBalanceKernel(&gross, L, M, &a.m, &b.m, &c.m, &d.m), -1);
}

TEST(ScanKernels, OutputCombinations) {
    auto plan = [](int v) { return [v](int r, int c) { return v + r + 2 * c; }; };
    CBereich reg;
    reg.Init(1, 1, 5, 4);  // columns 1..5, rows 1..4
    // Copy: p3 becomes the green mean, the region goes into the outputs.
    {
        Ebene p1(6, 7, plan(100)), p2(6, 7, plan(200)), p3(6, 7, plan(301)), p4(6, 7, plan(400));
        Ebene o1(4, 5), o2(4, 5), o3(4, 5);
        ASSERT_EQ(ScanOutputCopy(&reg, &p1.m, &p2.m, &p3.m, &p4.m, &o1.m, &o2.m, &o3.m), 0);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 5; ++c) {
                EXPECT_EQ(o1(r, c), p1(r + 1, c + 1));
                EXPECT_EQ(o2(r, c), (plan(200)(r + 1, c + 1) + plan(301)(r + 1, c + 1)) >> 1);
                EXPECT_EQ(o3(r, c), p4(r + 1, c + 1));
            }
    }
    // Smoothed: flat planes stay flat.
    {
        auto flach = [](int v) { return [v](int, int) { return v; }; };
        Ebene p1(6, 7, flach(100)), p2(6, 7, flach(200)), p3(6, 7, flach(301)), p4(6, 7, flach(400));
        Ebene o1(4, 5), o2(4, 5), o3(4, 5);
        ASSERT_EQ(ScanOutputSmoothed(&reg, &p1.m, &p2.m, &p3.m, &p4.m, &o1.m, &o2.m, &o3.m), 0);
        EXPECT_EQ(o1.Werte(), std::vector<uint16_t>(20, 100));
        EXPECT_EQ(o2.Werte(), std::vector<uint16_t>(20, 250));
        EXPECT_EQ(o3.Werte(), std::vector<uint16_t>(20, 400));
        // Outputs too small for the region: refused.
        Ebene k(3, 5);
        EXPECT_EQ(ScanOutputSmoothed(&reg, &p1.m, &p2.m, &p3.m, &p4.m, &o1.m, &k.m, &o3.m), -1);
    }
}

TEST(ScanKernels, GreenMerges) {
    struct Fall {
        const char* name;
        int aMitte, aRand, bMitte, bRand, erwartet;
    };
    // 3 x 3 planes, only the centre is merged.
    for (const Fall& f : {Fall{"A flat, B curved: A kept", 100, 100, 200, 100, 100},
                          Fall{"A curved, B flat: B taken", 200, 100, 100, 100, 100},
                          Fall{"both flat: mean", 100, 100, 300, 300, 200},
                          // 16-bit samples times a Laplacian pass 2^31.
                          Fall{"large values", 65535, 0, 65535, 65535, 65535}}) {
        Ebene a(3, 3, [&](int r, int c) { return r == 1 && c == 1 ? f.aMitte : f.aRand; });
        Ebene b(3, 3, [&](int r, int c) { return r == 1 && c == 1 ? f.bMitte : f.bRand; });
        CBereich reg;
        reg.Init(0, 0, 2, 2);
        ASSERT_EQ(MergeGreenLaplaceWeighted(&reg, &a.m, &b.m), 0);
        EXPECT_EQ(a(1, 1), f.erwartet) << f.name;
        EXPECT_EQ(a(0, 0), f.aRand) << f.name;
    }
    // Smooth-weighted: flat greens merge to their mean; full planes are cut
    // to the region first.
    Ebene g1(6, 6, [](int, int) { return 100; }), g2(6, 6, [](int, int) { return 301; });
    Ebene merged(4, 4), mean(4, 4);
    CBereich reg;
    reg.Init(1, 1, 4, 4);
    ASSERT_EQ(MergeGreenSmoothWeighted(&reg, &g1.m, &g2.m, &merged.m, &mean.m), 0);
    EXPECT_EQ(merged.Werte(), std::vector<uint16_t>(16, 200));
    EXPECT_EQ(mean.Werte(), std::vector<uint16_t>(16, 200));
    // Outputs of another size are refused.
    Ebene falsch(3, 4);
    EXPECT_EQ(MergeGreenSmoothWeighted(&reg, &g1.m, &g2.m, &falsch.m, &mean.m), -1);
}

// A 7 x 7 colour plane and a 5 x 5 green patch for the region (1, 1, 5, 5);
// the pixel that is interpolated is P(3, 3) with G(2, 2):
// P: centre 500, 300 two rows up and down, 0 two columns left and right
// (so the vertical direction wins: Pv 400 < Ph 1000).
// G: centre 200, 150 two rows up and down (Gv 100, Laplacian 100).
struct Flecken {
    Ebene p{7, 7, [](int r, int c) {
                if (r == 3 && c == 3) return 500;
                if (c == 3 && (r == 1 || r == 5)) return 300;
                return 0;
            }};
    Ebene g{5, 5, [](int r, int c) {
                if (r == 2 && c == 2) return 200;
                if (c == 2 && (r == 0 || r == 4)) return 150;
                return 170;
            }};
    CBereich reg;
    Flecken() { reg.Init(1, 1, 5, 5); }
};

TEST(ScanKernels, GuidedColourInterpolationOnAPatch) {
    // Ev = 200 + ((600 - 300) >> 1) = 350.
    // 15003: (400 x 350 + 100 x 500) / 500 = 380.
    // 15004: Dv = |400 - 100| = 300: (400 x 350 + 300 x 500) / 700 = 414.
    // gated: 100 << 1 = 200 < 400 blends (380); 100 << 2 = 400 does not (500).
    struct Fall {
        const char* name;
        std::function<int(Flecken&, CI2Matrix*)> lauf;
        int erwartet;
    };
    const int M = 16383;
    for (const Fall& f :
         {Fall{"green Laplace", [&](Flecken& x, CI2Matrix* o) { return InterpolateColourGreenLaplace(&x.reg, M, &x.p.m, &x.g.m, o); }, 380},
          Fall{"Laplace difference", [&](Flecken& x, CI2Matrix* o) { return InterpolateColourLaplaceDifference(&x.reg, M, &x.p.m, &x.g.m, o); }, 414},
          Fall{"gated, shift 1", [&](Flecken& x, CI2Matrix* o) { return InterpolateColourGated(&x.reg, M, 1, &x.p.m, &x.g.m, o); }, 380},
          Fall{"gated, shift 2", [&](Flecken& x, CI2Matrix* o) { return InterpolateColourGated(&x.reg, M, 2, &x.p.m, &x.g.m, o); }, 500},
          Fall{"limited to the maximum", [&](Flecken& x, CI2Matrix* o) { return InterpolateColourGreenLaplace(&x.reg, 350, &x.p.m, &x.g.m, o); }, 350}}) {
        Flecken x;
        Ebene out(5, 5, [](int, int) { return 9999; });
        ASSERT_EQ(f.lauf(x, &out.m), 0) << f.name;
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 5; ++c)
                if (r == 2 && c == 2)
                    EXPECT_EQ(out(r, c), f.erwartet) << f.name;
                else
                    EXPECT_EQ(out(r, c), x.p(r + 1, c + 1)) << f.name << " border " << r << "," << c;
    }
}

TEST(ScanKernels, InPlaceInterpolationNeedsTheFullWidth) {
    Flecken x;
    // In place: P and G full planes of one size; the region spans the width.
    Ebene g(7, 7, [&](int r, int c) { return r >= 1 && r <= 5 && c >= 1 && c <= 5 ? x.g(r - 1, c - 1) : 170; });
    CBereich schmal;
    schmal.Init(1, 1, 5, 5);
    const auto vorher = x.p.Werte();
    EXPECT_EQ(InterpolateColourGatedInPlace(&schmal, 16383, 1, &x.p.m, &g.m), -1);
    EXPECT_EQ(x.p.Werte(), vorher);
    CBereich breit;
    breit.Init(0, 1, 6, 5);
    ASSERT_EQ(InterpolateColourGatedInPlace(&breit, 16383, 1, &x.p.m, &g.m), 0);
    EXPECT_EQ(x.p(3, 3), 380);
    EXPECT_EQ(x.p(1, 3), 300);  // outside the inner rows
}

}  // namespace
