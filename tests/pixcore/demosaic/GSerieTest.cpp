// The plane-by-plane G series: green plane, colour differences in the
// colour rows and between them, colour = green + difference.
#include "DemosaicFixture.h"
#include "demosaic/BMFarbinterpolationG.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

using namespace demotest;

namespace {

std::unique_ptr<BMFarbinterpolationG001> Neu(int id) {
    if (id == 2) return std::make_unique<BMFarbinterpolationG002>();
    return std::make_unique<BMFarbinterpolationG001>();
}

uint32_t Fnv(const std::vector<uint16_t>& v, uint32_t h = 2166136261u) {
    for (uint16_t x : v) {
        h = (h ^ (x & 0xff)) * 16777619u;
        h = (h ^ (x >> 8)) * 16777619u;
    }
    return h;
}

std::vector<int> g_counts;
int g_abortAt = -1;
int Zaehler(int count, int) {
    g_counts.push_back(count);
    return count == g_abortAt ? 1 : 0;
}

}  // namespace

// A uniform colour comes back exactly for every phase: the green
// checkerboard must sit on the green sites, also with red in the odd rows.
TEST(GSerie, UniformColourForEveryPhase) {
    const Rgb farben[] = {{700, 700, 700}, {1000, 2000, 3000}, {16000, 40, 9000}};
    for (int id : {1, 2})
        for (int phase = 0; phase < 4; ++phase)
            for (const Rgb& f : farben) {
                Bild bild(9, 12);
                bild.Mosaic(phase, [&](int, int) { return f; });
                auto g = Neu(id);
                ASSERT_EQ(g->Interpolate(phase, &bild.mBay, &bild.mR, &bild.mG, &bild.mB), 0);
                for (int y = 0; y < 9; ++y)
                    for (int x = 0; x < 12; ++x) {
                        SCOPED_TRACE("G00" + std::to_string(id) + " phase " + std::to_string(phase) + " at " +
                                     std::to_string(y) + "," + std::to_string(x));
                        ASSERT_EQ(bild.R(y, x), f.r);
                        ASSERT_EQ(bild.G(y, x), f.g);
                        ASSERT_EQ(bild.B(y, x), f.b);
                    }
            }
}

TEST(GSerie, GoldenOnAGeneratedMosaic) {
    struct Fall {
        int id, phase;
        uint32_t hash;
    };
    const Fall faelle[] = {{1, 0, 1191860856u}, {1, 3, 501580308u}, {2, 1, 1701073635u}, {2, 2, 2881932095u}};
    for (const Fall& f : faelle) {
        Bild bild(11, 14);
        uint32_t s = 12345;
        for (uint16_t& v : bild.bay) {
            s = s * 1103515245u + 12345u;
            v = static_cast<uint16_t>((s >> 8) % 16384);
        }
        auto g = Neu(f.id);
        ASSERT_EQ(g->Interpolate(f.phase, &bild.mBay, &bild.mR, &bild.mG, &bild.mB), 0);
        EXPECT_FALSE(bild.AnyUntouched());
        const uint32_t h = Fnv(bild.b, Fnv(bild.g, Fnv(bild.r)));
        EXPECT_EQ(h, f.hash) << "G00" << f.id << " phase " << f.phase;
    }
}

// Phase 1: red in the odd columns, so column 0 of the red rows copies
// column 1; blue then sits in the even columns and, with an even column
// count, the last column of the blue rows copies the one before.
TEST(GSerie, EdgeColumnCopies) {
    BMFarbinterpolationG001 g;
    g.rows = 4;
    g.columns = 6;
    Bild bild(4, 6);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) bild.X(y, x) = static_cast<uint16_t>(100 + 10 * x + y);
    std::fill(bild.g.begin(), bild.g.end(), 50);
    g.FarbdifferenzInFarbzeile(1, &bild.mBay, &bild.mG, &bild.mR);
    g.FarbdifferenzInFarbzeile(~1 & 3, &bild.mBay, &bild.mG, &bild.mB);
    // red rows 0 and 2, red columns 1, 3, 5
    for (int y : {0, 2}) {
        EXPECT_EQ(bild.R(y, 1), 110 + y - 50);
        EXPECT_EQ(bild.R(y, 0), bild.R(y, 1));
        EXPECT_EQ(bild.R(y, 2), ((110 + y - 50) + (130 + y - 50)) >> 1);
        EXPECT_EQ(bild.R(y, 5), 150 + y - 50);
    }
    // blue rows 1 and 3, blue columns 0, 2, 4; column 5 copies column 4
    for (int y : {1, 3}) {
        EXPECT_EQ(bild.B(y, 0), 100 + y - 50);
        EXPECT_EQ(bild.B(y, 4), 140 + y - 50);
        EXPECT_EQ(bild.B(y, 5), bild.B(y, 4));
    }
}

TEST(GSerie, EdgeRowCopiesAndFlooredMeans) {
    BMFarbinterpolationG001 g;
    g.rows = 5;
    g.columns = 2;
    Bild bild(5, 2);
    auto setze = [&](int y, int16_t a, int16_t b) {
        bild.r[y * 2] = static_cast<uint16_t>(a);
        bild.r[y * 2 + 1] = static_cast<uint16_t>(b);
    };
    // red in the odd rows (phase 2): rows 1 and 3 carry differences
    setze(1, -3, 7);
    setze(3, 0, -8);
    g.FarbdifferenzInGruenzeile(2, &bild.mR);
    auto d = [&](int y, int x) { return static_cast<int16_t>(bild.r[y * 2 + x]); };
    EXPECT_EQ(d(0, 0), -3);
    EXPECT_EQ(d(0, 1), 7);
    EXPECT_EQ(d(2, 0), -2);  // (-3 + 0) >> 1 rounds down
    EXPECT_EQ(d(2, 1), -1);
    EXPECT_EQ(d(4, 0), 0);  // the last row is no colour row: copy of row 3
    EXPECT_EQ(d(4, 1), -8);

    // red in the even rows with an even row count: the last row copies
    g.rows = 4;
    Bild b2(4, 2);
    b2.r[0] = 10;
    b2.r[4] = 20;
    b2.r[1] = b2.r[5] = 0;
    g.FarbdifferenzInGruenzeile(0, &b2.mR);
    EXPECT_EQ(b2.r[2], 15);
    EXPECT_EQ(b2.r[6], 20);
}

TEST(GSerie, ReconstructionLimitsAndDifferenceSaturation) {
    BMFarbinterpolationG001 g;
    g.rows = 1;
    g.columns = 4;
    Bild bild(1, 4);
    bild.g = {100, 100, 16000, 0};
    bild.r = {static_cast<uint16_t>(int16_t(-150)), static_cast<uint16_t>(int16_t(-100)), 1000, 5};
    g.FarbRekonstruktion(&bild.mG, &bild.mR);
    EXPECT_EQ(bild.R(0, 0), 1);  // below minus green: the minimum grey value
    EXPECT_EQ(bild.R(0, 1), 1);
    EXPECT_EQ(bild.R(0, 2), 16383);
    EXPECT_EQ(bild.R(0, 3), 5);

    // A difference beyond the 16-bit range is held at its end, not wrapped.
    Bild b2(1, 2);
    b2.bay = {65535, 0};
    b2.g = {0, 65535};
    g.columns = 2;
    g.FarbdifferenzInFarbzeile(0, &b2.mBay, &b2.mG, &b2.mR);
    EXPECT_EQ(static_cast<int16_t>(b2.r[0]), 32767);
    g.FarbdifferenzInFarbzeile(1, &b2.mBay, &b2.mG, &b2.mB);
    EXPECT_EQ(static_cast<int16_t>(b2.b[1]), -32768);
}

TEST(GSerie, RefusesBadArgumentsWithoutWriting) {
    for (int id : {1, 2}) {
        auto g = Neu(id);
        Bild gut(6, 6);
        Bild schmal(6, 6, 6, 5);
        EXPECT_EQ(g->Interpolate(0, &schmal.mBay, &schmal.mR, &schmal.mG, &schmal.mB), 8);
        EXPECT_EQ(g->Interpolate(0, &gut.mBay, &gut.mR, nullptr, &gut.mB), 8);
        EXPECT_EQ(g->Interpolate(4, &gut.mBay, &gut.mR, &gut.mG, &gut.mB), 8);
        EXPECT_EQ(g->Interpolate(-1, &gut.mBay, &gut.mR, &gut.mG, &gut.mB), 8);
        CI2Matrix leer;
        EXPECT_EQ(g->Interpolate(0, &gut.mBay, &leer, &gut.mG, &gut.mB), 8);
        for (const Bild* b : {&gut, &schmal})
            for (const auto* v : {&b->r, &b->g, &b->b})
                for (uint16_t x : *v) ASSERT_EQ(x, kUnberuehrt);
    }
}

TEST(GSerie, MonitorCountsEveryStageAndCanAbort) {
    for (int id : {1, 2}) {
        auto g = Neu(id);
        EXPECT_EQ(g->GetMaxSendCount(nullptr, nullptr), id == 1 ? 4 : 5);
        EXPECT_EQ(g->GetMaxRand(), 0);
        AblaufUeberwachung m(77);
        m.SetCountMsg(reinterpret_cast<void*>(&Zaehler));
        m.interval = 1;
        m.maxCount = 100;
        g->SetAblaufUeberwachung(&m);
        Bild bild(6, 8);
        bild.Mosaic(0, [](int, int) { return Rgb{10, 20, 30}; });
        g_counts.clear();
        g_abortAt = -1;
        ASSERT_EQ(g->Interpolate(0, &bild.mBay, &bild.mR, &bild.mG, &bild.mB), 0);
        EXPECT_EQ(g_counts, id == 1 ? (std::vector<int>{1, 2, 3, 4}) : (std::vector<int>{1, 2, 3, 4, 5}));

        m.ResetCounter();
        g_counts.clear();
        g_abortAt = 2;
        try {
            g->Interpolate(0, &bild.mBay, &bild.mR, &bild.mG, &bild.mB);
            ADD_FAILURE() << "no abort";
        } catch (int code) {
            EXPECT_EQ(code, 77);
        }
        EXPECT_EQ(g_counts, (std::vector<int>{1, 2}));
    }
}

TEST(GSerie, TimeTableNumbersFromZeroAndCopiesOwnTheirTable) {
    BMFarbinterpolationG002 g;
    Bild bild(4, 6);
    bild.Mosaic(1, [](int, int) { return Rgb{5, 6, 7}; });
    ASSERT_EQ(g.Interpolate(1, &bild.mBay, &bild.mR, &bild.mG, &bild.mB), 0);
    const CTimeTable* t = g.ZeitTabelle();
    ASSERT_EQ(t->count, 6);
    EXPECT_EQ(t->ids[0], 0);
    EXPECT_STREQ(t->texts[0], "Start : 4 6 0 0 ");
    EXPECT_STREQ(t->texts[2], "SchaerfungGruen... : 4 6 0 0 ");
    EXPECT_EQ(t->ids[5], 5);
    {
        BMFarbinterpolationG002 kopie(g);
        EXPECT_NE(kopie.ZeitTabelle(), g.ZeitTabelle());
        BMFarbinterpolationG002 zugewiesen;
        zugewiesen = g;
        EXPECT_EQ(zugewiesen.ZeitTabelle()->count, 6);
    }
    // The entry number keeps counting over runs; the table restarts.
    ASSERT_EQ(g.Interpolate(1, &bild.mBay, &bild.mR, &bild.mG, &bild.mB), 0);
    EXPECT_EQ(g.ZeitTabelle()->ids[0], 6);
    EXPECT_EQ(g.ZeitTabelle()->count, 6);
}
