// Colour from binned frames: unmixing, the least-squares fit of a cell,
// the defect-column increment table, binning and thinning.
#include "demosaic/BMBinning.h"
#include "pixcore/BlemishDefekte.h"
#include "pixcore/Matrizen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const uint16_t kFrei = 0xBEEF;

struct Ebene {
    Ebene(int rows, int cols, uint16_t v = kFrei) : d(static_cast<size_t>(rows) * cols, v) { m.Init(rows, cols, d.data()); }
    uint16_t& operator()(int y, int x) { return d[static_cast<size_t>(y) * m.columns + x]; }
    bool Frei() const {
        for (uint16_t v : d)
            if (v != kFrei) return false;
        return true;
    }
    std::vector<uint16_t> d;
    CI2Matrix m;
};

struct Mischung {
    int srr, srb, sbr, sbb;
};

// Writes the cell's samples at (row, col) onwards by the roles of `phase`.
void Setze(Ebene& e, int row, int col, int phase, const Mischung& z) {
    for (int dr = 0; dr < 2; ++dr)
        for (int dc = 0; dc < 2; ++dc) {
            const bool rr = ((row + dr) & 1) == (phase >> 1), rs = ((col + dc) & 1) == (phase & 1);
            e(row + dr, col + dc) = static_cast<uint16_t>(rr ? (rs ? z.srr : z.srb) : (rs ? z.sbr : z.sbb));
        }
}

void Kachel(Ebene& e, int phase, const Mischung& z) {
    for (int y = 0; y + 1 < e.m.rows; y += 2)
        for (int x = 0; x + 1 < e.m.columns; x += 2) Setze(e, y, x, phase, z);
}

// n = 3 mixtures of (R, G, B) = (1200, 300, 600) and (1500, 900, 300).
const Mischung kZelleA{900, 400, 600, 500};
const Mischung kZelleB{1300, 700, 1100, 500};

using Drei = void (BMBinning::*)(CI2Matrix*, CI2Matrix*, CI2Matrix*, CI2Matrix*, int);
struct DreiArt {
    const char* name;
    Drei f;
};
const DreiArt kDrei[] = {{"CI1", &BMBinning::ReconstructionCI1}, {"CI2", &BMBinning::ReconstructionCI2},
                         {"CI3", &BMBinning::ReconstructionCI3}, {"CI4", &BMBinning::ReconstructionCI4},
                         {"CI7", &BMBinning::ReconstructionCI7}};

using Bay = void (BMBinning::*)(CI2Matrix*, CI2Matrix*, int);

}  // namespace

TEST(Binning, DefaultsAndFactorRefusal) {
    BMBinning b;
    EXPECT_EQ(b.maxWert, 16383);
    EXPECT_EQ(b.GetFactor(), 5);
    EXPECT_EQ(b.GetMode(), 1);
    EXPECT_EQ(b.modell, 3);
    EXPECT_EQ(b.SetFactor(3), 0);
    EXPECT_EQ(b.SetFactor(0), 1);
    EXPECT_EQ(b.SetFactor(-7), 1);
    EXPECT_EQ(b.GetFactor(), 3);
}

TEST(Binning, ExactUnmixingOfHandMadeSamples) {
    BMBinning b;
    b.SetFactor(3);
    // x = (2R + G) / 3, y = (R + 2G) / 3 with R = 900, G = 300
    EXPECT_EQ(b.Entmischung(700, 500), 900);
    EXPECT_EQ(b.Entmischung(500, 700), 300);
    EXPECT_EQ(b.Entmischung(100, 500), 0);
    EXPECT_EQ(b.Entmischung(16000, 0), 16383);
    // 64-bit arithmetic: a large factor with full-range samples
    b.SetFactor(40001);
    EXPECT_EQ(b.Entmischung(65535, 0), 16383);
    EXPECT_EQ(b.Entmischung(0, 65535), 0);
}

TEST(Binning, FitOnAFlatSensor) {
    struct Fall {
        int n, v, erwartet;
    };
    // 13 has no row of its own: the general rule gives v / 13 per part.
    const Fall faelle[] = {{3, 1000, 999}, {5, 1000, 1000}, {9, 1000, 999}, {13, 1000, 988}, {15, 1000, 990}};
    for (const Fall& f : faelle) {
        BMBinning b;
        b.SetFactor(f.n);
        Ebene in(2, 2 * f.n, static_cast<uint16_t>(f.v));
        Ebene r(2, 2), g(2, 2), bl(2, 2);
        b.ReconstructionCI1(&in.m, &bl.m, &g.m, &r.m, 0);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(r.d[i], f.erwartet) << f.n;
            EXPECT_EQ(g.d[i], f.erwartet) << f.n;
            EXPECT_EQ(bl.d[i], f.erwartet) << f.n;
        }
    }
}

// A frame tiled with one mixed cell: every reconstruction gives the
// sensor's colours at every pixel it writes, for every phase.
TEST(Binning, EveryReconstructionOnATiledFrame) {
    for (int phase = 0; phase < 4; ++phase) {
        for (const DreiArt& a : kDrei) {
            SCOPED_TRACE(std::string(a.name) + " phase " + std::to_string(phase));
            BMBinning b;
            b.SetFactor(3);
            Ebene in(4, 20);
            Kachel(in, phase, kZelleA);
            Ebene r(4, 6), g(4, 6), bl(4, 6);
            (b.*a.f)(&in.m, &bl.m, &g.m, &r.m, phase);
            for (size_t i = 0; i < r.d.size(); ++i) {
                ASSERT_EQ(r.d[i], 1200) << i;
                ASSERT_EQ(g.d[i], 300) << i;
                ASSERT_EQ(bl.d[i], 600) << i;
            }
        }
        for (Bay f : {&BMBinning::ReconstructionCI5, &BMBinning::ReconstructionCI6, &BMBinning::Reconstruction}) {
            for (int modell : {1, 2, 3}) {
                BMBinning b;
                b.SetFactor(3);
                b.modell = modell;
                Ebene in(4, 20);
                Kachel(in, phase, kZelleA);
                Ebene out(4, 6);
                (b.*f)(&in.m, &out.m, phase);
                for (int y = 0; y < 4; ++y)
                    for (int x = 0; x < 6; ++x) {
                        const bool rr = (y & 1) == (phase >> 1), rs = (x & 1) == (phase & 1);
                        const int soll = rr && rs ? 1200 : (!rr && !rs ? 600 : 300);
                        ASSERT_EQ(out(y, x), soll) << "phase " << phase << " model " << modell << " " << y << "," << x;
                    }
            }
        }
    }
}

// The second block of CI1 reads columns 2n, 2n + 1; with a defect at 2n
// the table variant CI3 moves it to 2n + 2.
TEST(Binning, BlocksTakeTheirOwnCellAndStepAroundDefects) {
    BMBinning b;
    b.SetFactor(3);
    Ebene in(2, 12);
    Kachel(in, 0, kZelleA);
    Setze(in, 0, 6, 0, kZelleB);
    Ebene r(2, 4), g(2, 4), bl(2, 4);
    b.ReconstructionCI1(&in.m, &bl.m, &g.m, &r.m, 0);
    EXPECT_EQ(r(0, 0), 1200);
    EXPECT_EQ(r(1, 3), 1500);
    EXPECT_EQ(g(1, 2), 900);
    EXPECT_EQ(bl(0, 3), 300);

    SpaltenDefektVektor defekte;
    defekte.AddSpaltenDefekt(6, 0, 1);
    b.SetRowDefect(&defekte);
    Kachel(in, 0, kZelleA);
    Setze(in, 0, 8, 0, kZelleB);
    b.ReconstructionCI3(&in.m, &bl.m, &g.m, &r.m, 0);
    EXPECT_EQ(b.GetMode(), 3);
    EXPECT_EQ(r(0, 2), 1500);
    EXPECT_EQ(g(1, 3), 900);
    EXPECT_EQ(bl(1, 2), 300);
}

TEST(Binning, IncrementTableAroundDefectColumns) {
    BMBinning b;
    b.SetFactor(3);
    b.SetMode(3);  // cells of 2n = 6 columns
    EXPECT_TRUE(b.Inkremente().empty());  // no defect list: the natural grid
    SpaltenDefektVektor v;
    for (int c : {25, 0, 1, 9, 12, 14, 15}) v.AddSpaltenDefekt(c, 0, 10);
    b.SetRowDefect(&v);
    const auto& t = b.Inkremente();
    ASSERT_EQ(t.size(), 2222u);
    // cell 2 (column 12): 12 and the pair 14/15 are defective, so it moves
    // by 4 and cell 3 returns to 18; cell 4 (24) moves by 2 for 25.
    const int16_t erwartet[] = {6, 6, 10, 2, 8, 4, 6, 6};
    for (int j = 0; j < 8; ++j) EXPECT_EQ(t[j], erwartet[j]) << j;
    for (size_t j = 8; j < t.size(); ++j) ASSERT_EQ(t[j], 6) << j;

    BMBinning kopie(b);
    SpaltenDefektVektor nur01;
    nur01.AddSpaltenDefekt(0, 0, 1);
    nur01.AddSpaltenDefekt(1, 0, 1);
    b.SetRowDefect(&nur01);  // columns 0 and 1 are ignored
    for (int16_t e : b.Inkremente()) ASSERT_EQ(e, 6);
    EXPECT_EQ(kopie.Inkremente()[2], 10);  // the copy keeps its own table

    b.SetMode(4);  // pixel steps of n
    for (int16_t e : b.Inkremente()) ASSERT_EQ(e, 3);
    b.SetRowDefect(nullptr);
    EXPECT_TRUE(b.Inkremente().empty());
}

TEST(Binning, CI5OddSizes) {
    BMBinning b;
    b.SetFactor(3);
    Ebene in(3, 8);
    for (int x = 0; x < 8; ++x) {
        in(0, x) = static_cast<uint16_t>(100 + 10 * x);
        in(1, x) = static_cast<uint16_t>(80 + 5 * x);
        in(2, x) = static_cast<uint16_t>(120 + x);
    }
    Ebene out(3, 3);
    b.ReconstructionCI5(&in.m, &out.m, 0);
    // Column 2 from the first column of the next cell (input column 6);
    // row 2 from input rows 1 and 2 with the roles exchanged.
    EXPECT_EQ(out.d, (std::vector<uint16_t>{120, 135, 210, 60, 60, 60, 160, 157, 142}));
}

TEST(Binning, EdgeCopiesOfCI2AndCI7) {
    BMBinning b;
    b.SetFactor(3);
    Ebene in(2, 12);
    Kachel(in, 0, kZelleA);
    Setze(in, 0, 2, 0, kZelleB);  // CI7 pixel 2 and CI7's copy into column 3
    Ebene r(2, 4), g(2, 4), bl(2, 4);
    b.ReconstructionCI7(&in.m, &bl.m, &g.m, &r.m, 0);
    EXPECT_EQ(r(0, 2), 1500);
    EXPECT_EQ(r(0, 3), 1500);  // the last column copies its left neighbour
    EXPECT_EQ(r(1, 3), 1500);  // the last row copies the row above
    EXPECT_EQ(r(1, 0), r(0, 0));
    Ebene r2(2, 4), g2(2, 4), b2(2, 4);
    b.ReconstructionCI2(&in.m, &b2.m, &g2.m, &r2.m, 0);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(r2(1, x), r2(0, x));
}

TEST(Binning, RefusedPhaseOrShortInputWritesNothing) {
    for (const DreiArt& a : kDrei) {
        SCOPED_TRACE(a.name);
        BMBinning b;
        b.SetFactor(3);
        Ebene gross(4, 20, 500);
        Ebene klein(4, 5, 500);   // fewer columns than the cells need
        Ebene flach(3, 20, 500);  // fewer rows
        Ebene r(4, 6), g(4, 6), bl(4, 6), andere(4, 5);
        (b.*a.f)(&gross.m, &bl.m, &g.m, &r.m, 4);
        (b.*a.f)(&gross.m, &bl.m, &g.m, &r.m, -1);
        (b.*a.f)(&klein.m, &bl.m, &g.m, &r.m, 0);
        (b.*a.f)(&flach.m, &bl.m, &g.m, &r.m, 0);
        (b.*a.f)(&gross.m, &bl.m, &g.m, &andere.m, 0);
        (b.*a.f)(&gross.m, &bl.m, nullptr, &r.m, 0);
        EXPECT_TRUE(r.Frei() && g.Frei() && bl.Frei() && andere.Frei());
        // more cells per row than the table holds
        Ebene breit(2, 3 * 2300, 500);
        Ebene rb(2, 2300), gb(2, 2300), bb(2, 2300);
        if (a.f == &BMBinning::ReconstructionCI4) {
            b.ReconstructionCI4(&breit.m, &bb.m, &gb.m, &rb.m, 0);
            EXPECT_TRUE(rb.Frei());
        }
    }
    for (Bay f : {&BMBinning::ReconstructionCI5, &BMBinning::ReconstructionCI6, &BMBinning::Reconstruction}) {
        BMBinning b;
        b.SetFactor(3);
        Ebene gross(4, 20, 500), klein(4, 5, 500), flach(3, 20, 500);
        Ebene out(4, 6);
        (b.*f)(&gross.m, &out.m, 5);
        (b.*f)(&klein.m, &out.m, 0);
        (b.*f)(&flach.m, &out.m, 0);
        (b.*f)(nullptr, &out.m, 0);
        EXPECT_TRUE(out.Frei());
    }
}

TEST(Binning, CreateBinningAndThinning) {
    BMBinning b;
    Ebene in(6, 4);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 4; ++x) in(y, x) = static_cast<uint16_t>(10 * y + x);
    Ebene out(2, 4);
    for (int n : {4, 1, 0, -3}) {
        EXPECT_EQ(b.CreateBinning(&in.m, &out.m, n), 1) << n;
        EXPECT_TRUE(out.Frei());
    }
    Ebene zuGross(3, 4);
    EXPECT_EQ(b.CreateBinning(&in.m, &zuGross.m, 3), 1);
    EXPECT_TRUE(zuGross.Frei());
    ASSERT_EQ(b.CreateBinning(&in.m, &out.m, 3), 0);
    // rows 0..2 mean 10, rows 3..5 mean 40, plus the column
    EXPECT_EQ(out.d, (std::vector<uint16_t>{10, 11, 12, 13, 40, 41, 42, 43}));

    Ebene t(6, 1);
    EXPECT_EQ(b.Thinning(&in.m, &t.m, 1, 1), 1);
    EXPECT_EQ(b.Thinning(&in.m, &t.m, 0, 2), 1);
    EXPECT_EQ(b.Thinning(&in.m, &t.m, 3, 0), 1);
    Ebene zuKlein(2, 2);
    EXPECT_EQ(b.Thinning(&in.m, &zuKlein.m, 3, 1), 1);
    EXPECT_TRUE(t.Frei() && zuKlein.Frei());
    ASSERT_EQ(b.Thinning(&in.m, &t.m, 3, 1), 0);
    EXPECT_EQ(t.d, (std::vector<uint16_t>{0, 10, 20, 30, 40, 50}));
    Ebene t2(2, 2);
    ASSERT_EQ(b.Thinning(&in.m, &t2.m, 2, 3), 0);
    EXPECT_EQ(t2.d, (std::vector<uint16_t>{0, 2, 30, 32}));
}
