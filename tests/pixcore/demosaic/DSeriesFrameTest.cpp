// Run frame of the D series: borders, passes, time table, counting and
// abort, sizes, allocation failures, the facade's parameter block.
#include "DSeriesFixture.h"

#include "base/Alloc.h"

#include <gtest/gtest.h>

#include <string>

using namespace dtest;

namespace {

std::vector<std::string> Labels(const BMFarbinterpolationD000& a) {
    std::vector<std::string> out;
    const CTimeTable* t = a.GetZeitTabelle();
    for (int i = 0; t && i < t->count; ++i) out.emplace_back(t->texts[i]);
    return out;
}

int Anzahl(const std::vector<std::string>& labels, const std::string& start) {
    int n = 0;
    for (const auto& l : labels) n += l.compare(0, start.size(), start) == 0 ? 1 : 0;
    return n;
}

}  // namespace

// GetMaxRand for the class defaults and for the facade's parameter block
// with several iteration and refinement counts (iterations above 10 count as
// 10, refinement passes above 6 as 6).
TEST(DSeriesFrame, MaxRandPerMemberAndIterations) {
    struct Fall {
        const char* name;
        int standard;       // class defaults
        int it0, it2, it6;  // iterations 0, 2, 6 with one refinement pass
        int it15;           // iterations 15
    };
    const Fall faelle[] = {
        {"D001", 32, 24, 32, 48, 64}, {"D004", 32, 24, 32, 48, 64}, {"D008", 32, 24, 32, 48, 64},
        {"D012", 28, 20, 28, 44, 60}, {"D013", 18, 18, 18, 18, 18}, {"D015", 18, 18, 18, 18, 18},
        {"D016", 18, 18, 18, 18, 18}, {"D017", 18, 18, 18, 18, 18}, {"D018", 18, 18, 18, 18, 18},
        {"D019", 18, 18, 18, 18, 18}, {"D030", 26, 22, 30, 46, 62}, {"D031", 26, 22, 30, 46, 62},
        {"D032", 26, 22, 30, 46, 62},
    };
    const auto alle = AlleMitglieder();
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        const Mitglied* m = nullptr;
        for (const auto& x : alle)
            if (std::string(x.name) == f.name) m = &x;
        ASSERT_NE(m, nullptr);
        auto g = m->make();
        EXPECT_EQ(g->Obj().GetMaxRand(), f.standard);
        const int its[] = {0, 2, 6, 15};
        const int erwartet[] = {f.it0, f.it2, f.it6, f.it15};
        for (int i = 0; i < 4; ++i) {
            std::vector<int> p = Block(its[i], 1);
            double d = 0.8;
            g->Obj().SetParameter(p.data(), &d);
            EXPECT_EQ(g->Obj().GetMaxRand(), erwartet[i]) << "iterations " << its[i];
        }
    }
    // D030 with six refinement passes: 4 + 2 x (6 + 8 + 2 x 2).
    BMFarbinterpolationD032 d32;
    std::vector<int> p = Block(2, 9);
    d32.SetParameter(p.data(), nullptr);
    EXPECT_EQ(d32.GetMaxRand(), 40);
}

// Every member's final working area lies GetMaxRand - 4 inside the set-up
// area (plus the column shifts of its grid), and the run makes exactly the
// passes GetMaxRand counts (one fewer for D016 to D019); one time-table
// entry per pass after "ParameterInitUndCheck".
TEST(DSeriesFrame, BorderPassesAndEntriesFollowGetMaxRand) {
    const int faelle[][2] = {{0, 1}, {2, 2}, {1, 3}, {10, 6}};  // iterations, refinement passes
    for (const Mitglied& m : AlleMitglieder())
        for (const auto& fall : faelle) {
            const int it = fall[0], k = fall[1];
            SCOPED_TRACE(std::string(m.name) + " it " + std::to_string(it) + " k " +
                         std::to_string(k));
            Bild bild(132, 140);
            Textur(bild, 16383, 7);
            CBereich_Offset reg = Ganz(132, 140, 0);
            auto g = m.make();
            BMFarbinterpolationD001& a = g->Obj();
            std::vector<int> p = Block(it, k);
            a.SetParameter(p.data(), nullptr);
            const int rand = a.GetMaxRand();
            const int durchlaeufe = a.passCount - m.weniger;
            ASSERT_EQ(g->Run(&reg, bild), 0);
            EXPECT_EQ(a.passIndex + 1, durchlaeufe);
            EXPECT_EQ(a.outFirstRow, rand - 4);
            EXPECT_EQ(a.outWorkRows, 132 - 2 * (rand - 4));
            EXPECT_EQ(a.outWorkColumns, 140 - 2 * (rand - 4));
            // The grid moves by an even number of columns in all.
            EXPECT_EQ((a.outFirstColumn - a.outFirstRow) % 2, 0);
            EXPECT_GE(a.outFirstColumn, a.outFirstRow);
            ASSERT_NE(a.GetZeitTabelle(), nullptr);
            EXPECT_EQ(a.GetZeitTabelle()->count, durchlaeufe + 1);
        }
}

TEST(DSeriesFrame, D001LabelsOfADefaultRun) {
    Bild bild(80, 90);
    Textur(bild, 16383, 3);
    CBereich_Offset reg = Ganz(80, 90, 0);
    BMFarbinterpolationD001 a;
    ASSERT_EQ(a.Interpolate(&reg, &bild.mBay, &bild.mR, &bild.mG, &bild.mB), 0);
    const std::vector<std::string> labels = Labels(a);
    ASSERT_EQ(labels.size(), 15u);
    const std::string anteile = "FarbtonAufRotBerechnung... KntAnz 0 ExtAnz 0 : 80 90 0 0 ";
    const char* erwartet[] = {"ParameterInitUndCheck : 80 90 0 0 ",
                              "GruenAufBlauInterpolation... : 80 90 0 0 ",
                              anteile.c_str(),
                              "GruenWichtungAufRot... : 80 90 0 0 ",
                              "2. IP GruenAufBlauInterpolation... : 80 90 0 0 ",
                              anteile.c_str(),
                              "2. IP GruenWichtungAufRot... : 80 90 0 0 ",
                              "RotWertAnpassungAnGruenRichtung... : 80 90 0 0 ",
                              anteile.c_str()};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(labels[i], erwartet[i]) << i;
    EXPECT_EQ(labels[9], "FarbtonGlaettung... : 80 90 0 0 ");
    EXPECT_EQ(labels[10].compare(0, 22, "FarbtonGlaettung1... A"), 0);
    EXPECT_EQ(labels[11], "FarbtonGlaettung... : 80 90 0 0 ");
    EXPECT_EQ(labels[13], "FarbtonInterpolation... : 80 90 0 0 ");
    EXPECT_EQ(labels[14], "FarbBerechnung... : 80 90 0 0 ");
    for (int i = 0; i < 15; ++i) EXPECT_EQ(a.GetZeitTabelle()->ids[i], i);

    // Without smoothing: ten passes, no smoothing labels.
    std::vector<int> p = Block(0, 1);
    a.SetParameter(p.data(), nullptr);
    ASSERT_EQ(a.Interpolate(&reg, &bild.mBay, &bild.mR, &bild.mG, &bild.mB), 0);
    EXPECT_EQ(a.GetZeitTabelle()->count, 11);
    EXPECT_EQ(Anzahl(Labels(a), "FarbtonGlaettung"), 0);
}

TEST(DSeriesFrame, ShareInterpolationFormFollowsTheGreyRange) {
    struct Fall {
        int maxGrey;
        const char* label;
    };
    const Fall faelle[] = {{0x3fff, "FarbtonInterpolationInt..."},
                           {0x4000, "FarbtonInterpolationFloat..."}};
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.maxGrey);
        Bild bild(80, 90);
        Textur(bild, 16383, 5);
        CBereich_Offset reg = Ganz(80, 90, 0);
        BMFarbinterpolationD015 d15;
        BMFarbinterpolationD019 d19;
        d15.maxGrey = d19.maxGrey = f.maxGrey;
        ASSERT_EQ(d15.Interpolate(&reg, &bild.mBay, &bild.mR, &bild.mG, &bild.mB), 0);
        EXPECT_EQ(Anzahl(Labels(d15), f.label), 1);
        ASSERT_EQ(d19.Interpolate(&reg, &bild.mBay, &bild.mR, &bild.mG, &bild.mB), 0);
        EXPECT_EQ(Anzahl(Labels(d19), f.label), 3);  // default: two iterations, three passes
    }
    // D018 runs two share passes without smoothing, three with it.
    Bild bild(80, 90);
    Textur(bild, 16383, 5);
    CBereich_Offset reg = Ganz(80, 90, 0);
    BMFarbinterpolationD018 d18;
    ASSERT_EQ(d18.Interpolate(&reg, &bild.mBay, &bild.mR, &bild.mG, &bild.mB), 0);
    EXPECT_EQ(Anzahl(Labels(d18), "FarbtonInterpolation..."), 3);
    std::vector<int> p = Block(0, 1);
    d18.SetParameter(p.data(), nullptr);
    ASSERT_EQ(d18.Interpolate(&reg, &bild.mBay, &bild.mR, &bild.mG, &bild.mB), 0);
    EXPECT_EQ(Anzahl(Labels(d18), "FarbtonInterpolation..."), 2);
}

TEST(DSeriesFrame, ParametersAreLimitedAsTheFacadeBlockIsRead) {
    BMFarbinterpolationD016 a;
    int p[9] = {0, 0, 2000, 100, 15, -3, -5, 7, 0};
    a.SetParameter(p, nullptr);
    int q[9] = {};
    a.GetParameter(q, nullptr);
    EXPECT_EQ(q[4], 10);  // iterations at most 10
    EXPECT_EQ(q[5], -3);  // the offset's lower bound applies in a run
    EXPECT_EQ(q[6], 0);   // a negative peak threshold is 0
    EXPECT_EQ(q[7], 6);   // refinement passes at most 6
    EXPECT_EQ(q[2], 0);   // fields the series does not read stay as they were
    // Refinement passes below 1 count as 1: otherwise no pass would ever
    // write the green plane.
    p[7] = 0;
    a.SetParameter(p, nullptr);
    a.GetParameter(q, nullptr);
    EXPECT_EQ(q[7], 1);
    // A share offset of 0 or below behaves as 1.
    Bild b1(80, 90), b2(80, 90);
    Textur(b1, 16383, 9);
    Textur(b2, 16383, 9);
    CBereich_Offset reg = Ganz(80, 90, 0);
    BMFarbinterpolationD001 x, y;
    int px[9] = {0, 0, 0, 0, 2, -4, 0, 1, 0};
    int py[9] = {0, 0, 0, 0, 2, 1, 0, 1, 0};
    x.SetParameter(px, nullptr);
    y.SetParameter(py, nullptr);
    ASSERT_EQ(x.Interpolate(&reg, &b1.mBay, &b1.mR, &b1.mG, &b1.mB), 0);
    ASSERT_EQ(y.Interpolate(&reg, &b2.mBay, &b2.mR, &b2.mG, &b2.mB), 0);
    EXPECT_EQ(b1.r, b2.r);
    EXPECT_EQ(b1.b, b2.b);
}

// The counter of the monitor reaches the estimate of GetMaxSendCount (less
// the 1 it adds) where the run makes every pass it counts.
TEST(DSeriesFrame, ProgressCountMatchesTheEstimate) {
    for (const Mitglied& m : AlleMitglieder()) {
        SCOPED_TRACE(m.name);
        Bild bild(300, 320);
        Textur(bild, 16383, 11);
        CBereich_Offset reg = Ganz(300, 320, 0);
        auto g = m.make();
        BMFarbinterpolationD001& a = g->Obj();
        AblaufUeberwachung mon;
        mon.SetSendCountIntervall(1000);  // the run sets its own step size
        mon.maxCount = 1 << 30;
        a.SetAblaufUeberwachung(&mon);
        const int schaetzung = a.GetMaxSendCount(&reg, &bild.mBay);
        ASSERT_EQ(g->Run(&reg, bild), 0);
        EXPECT_EQ(mon.pixelsPerCount, 10000);
        if (m.weniger == 0)
            EXPECT_EQ(mon.count, schaetzung - 1);
        else
            EXPECT_LT(mon.count, schaetzung - 1);
        EXPECT_GT(mon.count, 0);
    }
}

namespace {
int g_abbruchBei;
int Rueckruf(int count, int) { return count >= g_abbruchBei ? 1 : 0; }
}  // namespace

// A callback that asks to stop unwinds the run with the monitor's abort
// code; the object releases its work planes (the sanitizer would report a
// leak) and serves the next run as a new one would.
TEST(DSeriesFrame, AbortPassesTheMonitorsCodeOnAndTheObjectStaysUsable) {
    for (const Mitglied& m : AlleMitglieder()) {
        SCOPED_TRACE(m.name);
        Bild bild(200, 220);
        Textur(bild, 16383, 13);
        CBereich_Offset reg = Ganz(200, 220, 0);
        auto g = m.make();
        AblaufUeberwachung mon(5);
        mon.interval = 1;
        mon.maxCount = 1 << 30;
        mon.SetCountMsg(reinterpret_cast<void*>(&Rueckruf));
        g_abbruchBei = 3;
        g->Obj().SetAblaufUeberwachung(&mon);
        int code = 0;
        try {
            g->Run(&reg, bild);
        } catch (int c) {
            code = c;
        }
        EXPECT_EQ(code, 5);

        Bild frisch(200, 220), wieder(200, 220);
        Textur(frisch, 16383, 13);
        Textur(wieder, 16383, 13);
        g->Obj().SetAblaufUeberwachung(nullptr);
        ASSERT_EQ(g->Run(&reg, wieder), 0);
        auto neu = m.make();
        ASSERT_EQ(neu->Run(&reg, frisch), 0);
        EXPECT_EQ(wieder.r, frisch.r);
        EXPECT_EQ(wieder.g, frisch.g);
        EXPECT_EQ(wieder.b, frisch.b);
    }
}

// Missing or mismatched planes, and planes too small for the area the
// region sets up, give 8 and leave the planes alone.
TEST(DSeriesFrame, BadSizesGiveEightAndWriteNothing) {
    struct Fall {
        const char* name;
        int outRows, outCols;  // planes
        int rDiff;             // extra columns of the red plane
        bool ohneRegion, ohneMosaik;
    };
    const Fall faelle[] = {
        {"planes shorter than the area", 79, 90, 0, false, false},
        {"planes narrower than the area", 80, 88, 0, false, false},
        {"planes of different sizes", 80, 90, 2, false, false},
        {"no region", 80, 90, 0, true, false},
        {"no mosaic", 80, 90, 0, false, true},
    };
    for (const Fall& f : faelle)
        for (const Mitglied& m : AlleMitglieder()) {
            SCOPED_TRACE(std::string(f.name) + " " + m.name);
            Bild bild(80, 90, f.outRows, f.outCols);
            Textur(bild, 16383, 1);
            std::vector<uint16_t> rot(static_cast<size_t>(f.outRows) * (f.outCols + f.rDiff),
                                      demotest::kUnberuehrt);
            CI2Matrix mRot;
            mRot.Init(f.outRows, f.outCols + f.rDiff, rot.data());
            CBereich_Offset reg = Ganz(80, 90, 0);
            auto g = m.make();
            const int rc = g->Obj().Interpolate(f.ohneRegion ? nullptr : &reg,
                                                f.ohneMosaik ? nullptr : &bild.mBay,
                                                f.rDiff ? &mRot : &bild.mR, &bild.mG, &bild.mB);
            EXPECT_EQ(rc, BM_FEHLER_GROESSE);
            EXPECT_TRUE(bild.PlanesUntouched());
        }
    // Missing planes.
    BMFarbinterpolationD032 a;
    Bild bild(80, 90);
    CBereich_Offset reg = Ganz(80, 90, 0);
    EXPECT_EQ(a.Interpolate(&reg, &bild.mBay, nullptr, &bild.mG, &bild.mB), BM_FEHLER_GROESSE);
    EXPECT_EQ(a.Interpolate(&reg, &bild.mBay, &bild.mR, nullptr, &bild.mB), BM_FEHLER_GROESSE);
}

// A region whose passes leave no cell is no error: nothing is written.
TEST(DSeriesFrame, AreaTooSmallForThePassesWritesNothing) {
    for (const Mitglied& m : AlleMitglieder()) {
        SCOPED_TRACE(m.name);
        Bild bild(6, 8);
        Flach(bild, 500);
        CBereich_Offset reg = Ganz(6, 8, 0);
        auto g = m.make();
        EXPECT_EQ(g->Run(&reg, bild), 0);
        EXPECT_TRUE(bild.PlanesUntouched());
    }
}

TEST(DSeriesFrame, FailedWorkPlaneAllocationGivesTwo) {
    for (int n = 1; n <= 3; ++n)
        for (const Mitglied& m : AlleMitglieder()) {
            SCOPED_TRACE(std::string(m.name) + " allocation " + std::to_string(n));
            Bild bild(80, 90);
            Textur(bild, 16383, 1);
            CBereich_Offset reg = Ganz(80, 90, 0);
            auto g = m.make();
            int rc;
            {
                pfbase::AllocationFailureScope fail(n);
                rc = g->Run(&reg, bild);
            }
            EXPECT_EQ(rc, BM_FEHLER_SPEICHER);
            EXPECT_TRUE(bild.PlanesUntouched());
            EXPECT_EQ(g->Run(&reg, bild), 0);
        }
}

// Without its time table an object still runs; it only logs nothing.
TEST(DSeriesFrame, ObjectWithoutTimeTableRuns) {
    std::unique_ptr<BMFarbinterpolationD032> a;
    {
        pfbase::AllocationFailureScope fail(1);
        a.reset(new BMFarbinterpolationD032);
    }
    EXPECT_EQ(a->GetZeitTabelle(), nullptr);
    Bild bild(80, 90);
    Flach(bild, 700);
    CBereich_Offset reg = Ganz(80, 90, 0);
    ASSERT_EQ(a->Interpolate(&reg, &bild.mBay, &bild.mR, &bild.mG, &bild.mB), 0);
    EXPECT_EQ(bild.G(40, 45), 700);
    EXPECT_EQ(bild.R(40, 45), 700);
}

// A region that starts one column into the mosaic, with the red phase on
// odd columns, gives the same planes as the same scene without that column.
TEST(DSeriesFrame, RegionOffsetAndPhaseMoveTheWorkingArea) {
    for (const Mitglied& m : AlleMitglieder()) {
        SCOPED_TRACE(m.name);
        Bild gerade(90, 100);
        Textur(gerade, 16383, 17);
        Bild versetzt(91, 101, 90, 100);
        for (int y = 0; y < 90; ++y)
            for (int x = 0; x < 100; ++x) versetzt.X(y + 1, x + 1) = gerade.X(y, x);
        CBereich_Offset reg0 = Ganz(90, 100, 0);
        CBereich_Offset reg3;
        reg3.Init(1, 1, 100, 90);
        reg3.redPhase = 3;
        auto a = m.make();
        auto b = m.make();
        ASSERT_EQ(a->Run(&reg0, gerade), 0);
        ASSERT_EQ(b->Run(&reg3, versetzt), 0);
        EXPECT_EQ(gerade.r, versetzt.r);
        EXPECT_EQ(gerade.g, versetzt.g);
        EXPECT_EQ(gerade.b, versetzt.b);
        // A region starting on the wrong parity for its phase starts one
        // row and one column later.
        CBereich_Offset reg1;
        reg1.Init(1, 1, 99, 89);
        reg1.redPhase = 0;
        Bild c(90, 100, 89, 99);
        Textur(c, 16383, 17);
        auto d = m.make();
        ASSERT_EQ(d->Run(&reg1, c), 0);
        EXPECT_EQ(d->Obj().outFirstRow, 1 + d->Obj().GetMaxRand() - 4);
    }
}

TEST(DSeriesFrame, GreenOnlyRunOfD018AndD030) {
    struct Fall {
        const char* name;
        std::function<BMFarbinterpolationD018*()> make;
    };
    const Fall faelle[] = {{"D018", [] { return new BMFarbinterpolationD018; }},
                           {"D032", [] { return new BMFarbinterpolationD032; }}};
    for (const Fall& f : faelle)
        for (int k : {1, 2, 3}) {
            SCOPED_TRACE(std::string(f.name) + " k " + std::to_string(k));
            std::unique_ptr<BMFarbinterpolationD018> a(f.make());
            std::vector<int> p = Block(1, k);
            a->SetParameter(p.data(), nullptr);
            Bild bild(80, 90);
            Flach(bild, 1234);
            CBereich_Offset reg = Ganz(80, 90, 0);
            const int rand = a->GetMaxRand();
            ASSERT_EQ(a->InterpolateGruen(&reg, &bild.mBay, &bild.mG), 0);
            for (int y = rand; y < 80 - rand; ++y)
                for (int x = rand; x < 90 - rand; ++x)
                    ASSERT_EQ(bild.G(y, x), 1234) << y << " " << x;
            // Red and blue are the object's own temporary planes.
            for (size_t i = 0; i < bild.r.size(); ++i) {
                ASSERT_EQ(bild.r[i], demotest::kUnberuehrt);
                ASSERT_EQ(bild.b[i], demotest::kUnberuehrt);
            }
            EXPECT_EQ(a->GetZeitTabelle()->count, 4 + k);
            EXPECT_GT(a->GetMaxSendCountGruen(&reg, &bild.mBay), 1);
        }
    // Its own allocation failure is thrown as 2; a bad green plane is 8.
    BMFarbinterpolationD018 a;
    Bild bild(80, 90);
    CBereich_Offset reg = Ganz(80, 90, 0);
    int code = 0;
    try {
        pfbase::AllocationFailureScope fail(2);
        a.InterpolateGruen(&reg, &bild.mBay, &bild.mG);
    } catch (int c) {
        code = c;
    }
    EXPECT_EQ(code, BM_FEHLER_SPEICHER);
    EXPECT_EQ(a.InterpolateGruen(&reg, &bild.mBay, nullptr), BM_FEHLER_GROESSE);
    // An area too small for its passes leaves green alone.
    Bild klein(8, 8);
    CBereich_Offset rk = Ganz(8, 8, 0);
    EXPECT_EQ(a.InterpolateGruen(&rk, &klein.mBay, &klein.mG), 0);
    EXPECT_TRUE(klein.PlanesUntouched());
}

// Regions of many sizes, offsets and phases, some reaching past the mosaic,
// with planes exactly of the region's size: no run reads or writes outside
// its planes (the address sanitizer watches every buffer's edges).
TEST(DSeriesFrame, RegionsOfAnyShapeStayInsideThePlanes) {
    uint32_t s = 4711;
    auto zufall = [&s](int n) {
        s = s * 1103515245u + 12345u;
        return static_cast<int>((s >> 16) % static_cast<uint32_t>(n));
    };
    int gerechnet = 0;
    for (const Mitglied& m : AlleMitglieder())
        for (int fall = 0; fall < 12; ++fall) {
            const int zeilen = 40 + zufall(90), spalten = 40 + zufall(90);
            CBereich_Offset reg;
            const int r0 = zufall(9) - 4, c0 = zufall(9) - 4;
            const int h = 1 + zufall(zeilen + 6), w = 1 + zufall(spalten + 6);
            reg.Init(c0, r0, c0 + w - 1, r0 + h - 1);
            reg.redPhase = zufall(4);
            SCOPED_TRACE(std::string(m.name) + " case " + std::to_string(fall));
            Bild bild(zeilen, spalten, h, w);
            Textur(bild, 16383, static_cast<uint32_t>(fall));
            auto g = m.make();
            std::vector<int> p = Block(zufall(4), 1 + zufall(6));
            g->Obj().SetParameter(p.data(), nullptr);
            const int rc = g->Run(&reg, bild);
            EXPECT_TRUE(rc == 0 || rc == BM_FEHLER_GROESSE) << rc;
            gerechnet += rc == 0 && !bild.PlanesUntouched();
        }
    EXPECT_GT(gerechnet, 40);  // most cases leave cells to compute
}
