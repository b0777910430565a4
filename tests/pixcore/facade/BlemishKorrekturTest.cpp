// The defect corrections through the facade: the per-frame correction over
// the image and its border strips by id, with a read-out offset, block 503
// as the caller left it, failed strips; the cluster and simple corrections
// and the column corrections of binned frames.
#include "FacadeFixture.h"

#include "pixcore/KorrekturTestBild.h"

#include "base/Alloc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace korrekturtest;
using pvitest::NeueFacade;

const int kZeilen = 64, kSpalten = 96;

// What a map holds, in image coordinates; Karte moves it into the sensor.
struct Defekte {
    bool punkteUndLinien = true;  // points, columns and rows
    bool doppelspalten = true;
    bool cluster = true;
    bool randDefekte = true;  // double columns and clusters only the strips reach
};

// Every kind of defect apart enough that no correction reads another
// uncorrected one. The border ones lie closer to the edge than the
// corrections' own borders (nine pixels for double columns, four for
// clusters), so only the border strips can rebuild them, and far enough
// from the edge that their mirror images stay out of the lines the
// corrections read.
CBlemishPixel2 Karte(int ro, int co, Defekte d = {}) {
    CBlemishPixel2 m;
    m.rows = kZeilen + ro;
    m.columns = kSpalten + co;
    if (d.punkteUndLinien) {
        const int punkte[][2] = {{0, 0}, {1, 1}, {5, 20}, {63, 40}, {30, 2}, {50, 70}, {0, 95}, {40, 93}};
        for (const auto& p : punkte) m.pointCount = m.points->AddPunktDefekt(p[0] + ro, p[1] + co);
        const int spalten[][3] = {{30, 20, 40}, {60, -10, 25}, {95, 30, 50}};
        for (const auto& s : spalten)
            m.columnDefectCount = m.columnDefects->AddSpaltenDefekt(s[0] + co, s[1] + ro, s[2] + ro);
        const int zeilen[][3] = {{20, 35, 44}, {63, 0, 5}, {12, 74, 84}};
        for (const auto& z : zeilen)
            m.rowDefectCount = m.rowDefects->AddZeilenDefekt(z[0] + ro, z[1] + co, z[2] + co);
    }
    auto doppel = [&](int c, int r0, int r1) {
        m.doubleColumnCount = m.doubleColumns->AddSpaltenDefekt(c + co, r0 + ro, r1 + ro);
    };
    auto cluster = [&](int r, int c, int h, int w, const uint8_t* maske = nullptr) {
        m.clusterCount = maske ? m.clusters->AddClusterDefekt(r + ro, c + co, h, w, maske, w)
                               : m.clusters->AddClusterDefekt(r + ro, c + co, h, w);
    };
    if (d.doppelspalten) doppel(40, 45, 54);
    if (d.cluster) {
        const uint8_t L[] = {1, 1, 1, /**/ 1, 0, 0, /**/ 1, 0, 0};
        cluster(50, 35, 3, 3, L);
        cluster(30, 60, 4, 5);
    }
    if (d.randDefekte && d.doppelspalten) {
        doppel(5, 30, 50);   // left
        doppel(88, 10, 30);  // right
        doppel(70, 2, 14);   // into the top border
    }
    if (d.randDefekte && d.cluster) {
        cluster(20, 3, 2, 2);   // left
        cluster(55, 91, 2, 2);  // right
        cluster(3, 50, 2, 2);   // top
        cluster(59, 20, 2, 2);  // bottom
    }
    return m;
}

// A flat frame of the sensor window at (ro, co) with the map's defects
// planted.
struct Rahmen {
    Rahmen(const CBlemishPixel2& m, int ro, int co) : bild(kZeilen, kSpalten), ro(ro), co(co) {
        FlacheBayer(bild, ro, co);
        Pflanze(bild, Abdeckung(m, kZeilen, kSpalten, ro, co));
    }
    int Abstand() const { return VomFlachen(bild, ro, co).maximum; }
    Bild bild;
    int ro, co;
};

void SetzeVersatz(PavetInterpolationsInterface1* f, int ro, int co) {
    pvitest::AendereBlock(f, ID_BLEMISH_KORREKTUR_PRM, [&](int* ints, double*) {
        ints[0] = ro;
        ints[1] = co;
    });
}

}  // namespace

TEST(BlemishKorrektur, FlatFrameWithEveryDefectKindComesBackFlatCoreAndStrips) {
    // A non-zero read-out offset moves the map against the image; the
    // double-column correction 000 of chain 504 places its columns with it.
    for (int id : {504, 509, -1, 505}) {
        for (auto versatz : {std::make_pair(0, 0), std::make_pair(5, 11)}) {
            SCOPED_TRACE(testing::Message() << id << " at " << versatz.first << ", " << versatz.second);
            auto f = NeueFacade();
            SetzeVersatz(f.get(), versatz.first, versatz.second);
            CBlemishPixel2 m = Karte(versatz.first, versatz.second);
            Rahmen r(m, versatz.first, versatz.second);
            ASSERT_GT(r.Abstand(), 10000);
            ASSERT_EQ(f->BlemishKorrektur(id, &r.bild.m, &m), PVI_OK);
            const Abweichung a = VomFlachen(r.bild, r.ro, r.co);
            EXPECT_LE(a.maximum, 1) << "at " << a.row << ", " << a.column;
        }
    }
}

TEST(BlemishKorrektur, BorderDefectsNeedTheStrips) {
    // The chains on the whole image alone leave what lies inside their
    // borders; the facade's strips take it.
    CBlemishPixel2 m = Karte(0, 0, Defekte{false, true, true, true});
    Rahmen direkt(m, 0, 0), facade(m, 0, 0);
    auto f = NeueFacade();
    f->BlemishKorrekturKern(504, &direkt.bild.m, &m);
    EXPECT_GT(direkt.Abstand(), 10000);
    ASSERT_EQ(f->BlemishKorrektur(504, &facade.bild.m, &m), PVI_OK);
    EXPECT_LE(facade.Abstand(), 1);
}

TEST(BlemishKorrektur, ChainFiveHundredThreeCorrectsPointsAndLinesOnly) {
    CBlemishPixel2 m = Karte(0, 0);
    CBlemishPixel2 ohneLinien = Karte(0, 0, Defekte{false, true, true, true});
    const std::vector<uint8_t> bleibt = Abdeckung(ohneLinien, kZeilen, kSpalten, 0, 0);
    Rahmen r(m, 0, 0);
    const std::vector<uint16_t> vorher = r.bild.pixels;
    auto f = NeueFacade();
    ASSERT_EQ(f->BlemishKorrektur(503, &r.bild.m, &m), PVI_OK);
    for (int y = 0; y < kZeilen; ++y)
        for (int x = 0; x < kSpalten; ++x) {
            const size_t i = static_cast<size_t>(y) * kSpalten + x;
            if (bleibt[i])
                ASSERT_EQ(r.bild.pixels[i], vorher[i]) << y << ", " << x;
            else
                ASSERT_LE(std::abs(r.bild.pixels[i] - BayerWert(y, x)), 1) << y << ", " << x;
        }
}

TEST(BlemishKorrektur, IdsOutsideTheNamedChainsRunTheirChain) {
    // A textured frame, where the chains give different results.
    pvitest::Bild textur(kZeilen, kSpalten);
    textur.Textur(0);
    CBlemishPixel2 m = Karte(0, 0);
    const std::vector<uint8_t> abdeckung = Abdeckung(m, kZeilen, kSpalten, 0, 0);
    for (size_t i = 0; i < abdeckung.size(); ++i)
        if (abdeckung[i]) textur.raw.px[i] = Defektwert(static_cast<int>(i));
    auto lauf = [&](int id, int standard) {
        auto f = NeueFacade();
        pvitest::AendereBlock(f.get(), ID_PROCESSING_PRM, [&](int* ids, double*) { ids[7] = standard; });
        pvitest::Ebene e = textur.raw;
        EXPECT_EQ(f->BlemishKorrektur(id, &e.m, &m), PVI_OK);
        return e.px;
    };
    const auto k504 = lauf(504, 509), k505 = lauf(505, 509), k509 = lauf(509, 509);
    ASSERT_NE(k504, k509);
    ASSERT_NE(k504, k505);
    EXPECT_EQ(lauf(-1, 509), k509);
    EXPECT_EQ(lauf(-1, 505), k505);
    for (int id : {506, 507, 508, 0, 600}) EXPECT_EQ(lauf(id, 509), k504) << id;
}

TEST(BlemishKorrektur, BlockFiveHundredThreeIsAsTheCallerSetItAndTheStepsAreLabelled) {
    auto f = NeueFacade();
    int ints[4] = {5, 11, 700, 350};
    double d[1] = {0.25};
    f->SetParameter(503, ints, d);
    CBlemishPixel2 m = Karte(5, 11);
    Rahmen r(m, 5, 11);
    ASSERT_EQ(f->BlemishKorrektur(509, &r.bild.m, &m), PVI_OK);
    int zurueck[4] = {};
    double dz[1] = {};
    f->GetParameter(503, zurueck, dz);
    EXPECT_EQ(std::vector<int>(zurueck, zurueck + 4), std::vector<int>(ints, ints + 4));
    EXPECT_EQ(dz[0], 0.25);
    // Every correction holds the caller's offsets again.
    EXPECT_EQ(f->dsKorrektur000.rowOffset, 5);
    EXPECT_EQ(f->dsKorrektur000.columnOffset, 11);
    EXPECT_EQ(f->dsKorrektur004.columnOffset, 11);
    EXPECT_EQ(f->korrektur2.rowOffset, 5);
    EXPECT_EQ(f->clusterKorrektur3.columnOffset, 11);
    EXPECT_EQ(f->clusterGlaettung2.rowOffset, 5);

    const CTimeTable* t = f->schrittTabelle.get();
    const char* labels[] = {"Start", "Kernbereich", "Linker Rand", "Rechter Rand", "Oberer Rand", "Unterer Rand"};
    ASSERT_EQ(t->count, 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(t->ids[i], i);
        EXPECT_STREQ(t->texts[i], labels[i]);
    }
}

TEST(BlemishKorrektur, FramesSmallerThanTheStripMarginAreReadOnlyInside) {
    for (auto groesse : {std::make_pair(1, 1), std::make_pair(1, 40), std::make_pair(5, 7), std::make_pair(30, 3)}) {
        const int rows = groesse.first, columns = groesse.second;
        SCOPED_TRACE(testing::Message() << rows << " x " << columns);
        Bild b(rows, columns);
        FlacheBayer(b);
        CBlemishPixel2 m;
        m.pointCount = m.points->AddPunktDefekt(rows / 2, columns / 2);
        m.columnDefectCount = m.columnDefects->AddSpaltenDefekt(columns - 1, 0, rows - 1);
        m.clusterCount = m.clusters->AddClusterDefekt(0, 0, 2, 2);
        auto f = NeueFacade();
        EXPECT_EQ(f->BlemishKorrektur(504, &b.m, &m), PVI_OK);
        for (uint16_t v : b.pixels) EXPECT_LE(v, 16383);
    }
}

TEST(BlemishKorrektur, StripWithoutItsTemporaryImageGivesTwoAndStaysAsItWas) {
    // No clusters: the four strip copies are the run's only allocations.
    CBlemishPixel2 m = Karte(0, 0, Defekte{true, true, false, true});
    Rahmen r(m, 0, 0);
    auto f = NeueFacade();
    {
        pfbase::AllocationFailureScope fail(1);  // the left strip's
        EXPECT_EQ(f->BlemishKorrektur(504, &r.bild.m, &m), PVI_FEHLER_SPEICHER);
    }
    // The left double column stays, the right one is rebuilt by its strip.
    EXPECT_EQ(r.bild.at(40, 5), Defektwert(40 * kSpalten + 5));
    EXPECT_LE(std::abs(r.bild.at(20, 88) - BayerWert(20, 88)), 1);
    int ints[4];
    double d[1];
    f->GetParameter(503, ints, d);
    EXPECT_EQ(ints[0], 0);
    EXPECT_EQ(ints[1], 0);
    // The next run completes it.
    ASSERT_EQ(f->BlemishKorrektur(504, &r.bild.m, &m), PVI_OK);
    EXPECT_LE(r.Abstand(), 1);
}

TEST(BlemishKorrektur, AFacadeThatCorrectedALargerFrameCorrectsTheNextAsAFreshOne) {
    // The strips of the larger noisy frame leave their copy behind; the
    // next frame's strips must read nothing of it.
    CBlemishPixel2 gross;
    gross.rows = 3 * kZeilen;
    gross.columns = 2 * kSpalten;
    for (int i = 0; i < 40; ++i)
        gross.pointCount = gross.points->AddPunktDefekt((i * 29) % gross.rows, (i * 53) % gross.columns);
    for (int id : {504, 509}) {
        SCOPED_TRACE(id);
        Bild erstes(gross.rows, gross.columns);
        for (size_t i = 0; i < erstes.pixels.size(); ++i)
            erstes.pixels[i] = static_cast<uint16_t>((i * 2654435761u >> 7) & 0x3FFF);
        CBlemishPixel2 m = Karte(0, 0);
        Rahmen wieder(m, 0, 0), frisch(m, 0, 0);
        auto f = NeueFacade();
        ASSERT_EQ(f->BlemishKorrektur(id, &erstes.m, &gross), PVI_OK);
        ASSERT_EQ(f->BlemishKorrektur(id, &wieder.bild.m, &m), PVI_OK);
        ASSERT_EQ(NeueFacade()->BlemishKorrektur(id, &frisch.bild.m, &m), PVI_OK);
        EXPECT_EQ(wieder.bild.pixels, frisch.bild.pixels);
        EXPECT_LE(wieder.Abstand(), 1);
    }
}

TEST(BlemishKorrektur, ClusterWithoutWorkBuffersGivesTwoAndTheRestIsCorrected) {
    CBlemishPixel2 m = Karte(0, 0, Defekte{true, true, true, false});
    Rahmen r(m, 0, 0);
    auto f = NeueFacade();
    {
        pfbase::AllocationFailureScope fail(1, true);
        EXPECT_EQ(f->BlemishKorrektur(509, &r.bild.m, &m), PVI_FEHLER_SPEICHER);
    }
    EXPECT_LE(std::abs(r.bild.at(5, 20) - BayerWert(5, 20)), 1);  // a point
    EXPECT_LE(std::abs(r.bild.at(50, 40) - BayerWert(50, 40)), 1);  // the double column
    EXPECT_EQ(r.bild.at(31, 61), Defektwert(31 * kSpalten + 61));   // a cluster
}

TEST(BlemishClusterKorrektur, ChainsWithAndWithoutTheClusterSteps) {
    struct Fall {
        int id;
        bool cluster;
    } faelle[] = {{503, false}, {504, true}, {505, true}, {509, true}, {600, false}};
    for (const Fall& fall : faelle) {
        SCOPED_TRACE(fall.id);
        CBlemishPixel2 m = Karte(0, 0, Defekte{true, false, true, false});
        Rahmen r(m, 0, 0);
        auto f = NeueFacade();
        ASSERT_EQ(f->BlemishClusterKorrektur(fall.id, &r.bild.m, &m), PVI_OK);
        EXPECT_LE(std::abs(r.bild.at(5, 20) - BayerWert(5, 20)), 1);
        const int cluster = std::abs(r.bild.at(31, 61) - BayerWert(31, 61));
        if (fall.cluster)
            EXPECT_LE(cluster, 1);
        else
            EXPECT_GT(cluster, 1000);
        EXPECT_EQ(f->schrittTabelle->count, 0);
    }
}

TEST(BlemishKorrekturEinfach, PointsAndLinesWhateverTheId) {
    for (int id : {509, -1}) {
        CBlemishPixel2 m = Karte(0, 0, Defekte{true, false, true, false});
        Rahmen r(m, 0, 0);
        auto f = NeueFacade();
        ASSERT_EQ(f->BlemishKorrekturEinfach(id, &r.bild.m, &m), PVI_OK);
        EXPECT_LE(std::abs(r.bild.at(25, 30) - BayerWert(25, 30)), 1);
        EXPECT_GT(std::abs(r.bild.at(31, 61) - BayerWert(31, 61)), 1000);
    }
}

namespace {

// A binned frame of one grey level whose binned columns 3 and 7 are
// defective; the map holds the sensor columns 2 + 6 and 2 + 15 (column
// offset 2 in block 501) over every sensor row.
struct Gebinnt {
    Gebinnt() : bild(16, 12) {
        for (uint16_t& v : bild.pixels) v = 1000;
        for (int y = 0; y < 16; ++y) bild.at(y, 3) = bild.at(y, 7) = 5000;
        m.columnDefectCount = m.columnDefects->AddSpaltenDefekt(8, 0, 31);
        m.columnDefectCount = m.columnDefects->AddSpaltenDefekt(17, 0, 31);
    }
    bool Korrigiert(int spalte) const {
        for (int y = 0; y < 16; ++y)
            if (bild.at(y, spalte) != 1000) return false;
        return true;
    }
    bool Unberuehrt(int spalte) const {
        for (int y = 0; y < 16; ++y)
            if (bild.at(y, spalte) != 5000) return false;
        return true;
    }
    Bild bild;
    CBlemishPixel2 m;
};

void SetzeBinningWert5(PavetInterpolationsInterface1* f, int wert) {
    pvitest::AendereBlock(f, ID_BINNING_INTERPOLATION_PRM, [wert](int* ints, double*) { ints[5] = wert; });
}

}  // namespace

TEST(SpaltenKorrektur, ColumnFactorTwoTakesTheFirstSensorColumnOfEachBinnedColumn) {
    // Offset columns 6 and 15: 6 / 2 = 3 is corrected, 15 is odd and
    // skipped; int 5 of block 5001 changes nothing here.
    for (int wert5 : {0, 1}) {
        auto f = NeueFacade();
        SetzeVersatz(f.get(), 0, 2);
        SetzeBinningWert5(f.get(), wert5);
        Gebinnt g;
        ASSERT_EQ(f->SpaltenKorrektur(509, 2, 2, &g.bild.m, &g.m), PVI_OK);
        EXPECT_TRUE(g.Korrigiert(3));
        EXPECT_TRUE(g.Unberuehrt(7));
        ASSERT_EQ(f->schrittTabelle->count, 2);
        EXPECT_STREQ(f->schrittTabelle->texts[0], "Start");
        EXPECT_STREQ(f->schrittTabelle->texts[1], "Spaltenkorrektur");
    }
}

TEST(SpaltenKorrektur, SecondFormWithBinningValueFiveTakesTheLastSensorColumn) {
    struct Fall {
        int wert5;
        int korrigiert, unberuehrt;
    } faelle[] = {{1, 7, 3}, {0, 3, 7}, {2, 3, 7}};
    for (const Fall& fall : faelle) {
        SCOPED_TRACE(fall.wert5);
        auto f = NeueFacade();
        SetzeVersatz(f.get(), 7, 2);
        SetzeBinningWert5(f.get(), fall.wert5);
        Gebinnt g;
        // Rows shift by the row offset too: the defects reach every binned
        // row only from sensor row 7 on.
        g.m.columnDefects->data[0].lastRow = g.m.columnDefects->data[1].lastRow = 40;
        ASSERT_EQ(f->SpaltenKorrektur2(509, 2, 2, &g.bild.m, &g.m), PVI_OK);
        EXPECT_TRUE(g.Korrigiert(fall.korrigiert));
        EXPECT_TRUE(g.Unberuehrt(fall.unberuehrt));
        EXPECT_EQ(f->korrektur2.rowOffset, 7);
        EXPECT_EQ(f->korrektur2.columnOffset, 2);
    }
}

TEST(BlemishKorrekturTeil, PartsInOrderOnFacadesWithTheSameBlockGiveTheWholeCorrection) {
    for (int id : {504, 509, -1}) {
        SCOPED_TRACE(id);
        CBlemishPixel2 m = Karte(5, 11);
        Rahmen ganz(m, 5, 11), einer(m, 5, 11), zwei(m, 5, 11);
        auto f = NeueFacade(), a = NeueFacade(), b = NeueFacade();
        for (auto* x : {f.get(), a.get(), b.get()}) SetzeVersatz(x, 5, 11);
        ASSERT_EQ(f->BlemishKorrektur(id, &ganz.bild.m, &m), PVI_OK);
        ASSERT_LE(ganz.Abstand(), 1);
        for (int part = 0; part < 5; ++part) EXPECT_EQ(f->BlemishKorrekturTeil(part, id, &einer.bild.m, &m), PVI_OK);
        EXPECT_EQ(einer.bild.pixels, ganz.bild.pixels);
        // Core, left and top on one facade, right and bottom on the other.
        for (int part = 0; part < 5; ++part)
            EXPECT_EQ((part == 2 || part == 4 ? b : a)->BlemishKorrekturTeil(part, id, &zwei.bild.m, &m), PVI_OK);
        EXPECT_EQ(zwei.bild.pixels, ganz.bild.pixels);
        // Each strip's run put the caller's block back.
        EXPECT_EQ(b->korrektur2.rowOffset, 5);
        EXPECT_EQ(b->korrektur2.columnOffset, 11);
    }
}

TEST(BlemishKorrekturTeil, UnknownPartOrMissingImageGivesEightAndChangesNothing) {
    CBlemishPixel2 m = Karte(0, 0);
    Rahmen r(m, 0, 0);
    const std::vector<uint16_t> vorher = r.bild.pixels;
    auto f = NeueFacade();
    for (int part : {-1, 5, 100}) EXPECT_EQ(f->BlemishKorrekturTeil(part, 504, &r.bild.m, &m), PVI_FEHLER_GROESSE);
    EXPECT_EQ(f->BlemishKorrekturTeil(0, 504, nullptr, &m), PVI_FEHLER_GROESSE);
    EXPECT_EQ(f->BlemishKorrekturTeil(1, 504, &r.bild.m, nullptr), PVI_FEHLER_GROESSE);
    EXPECT_EQ(r.bild.pixels, vorher);
}

TEST(BlemishStreifenGetrennt, PairsApartFromTwiceTheStripAndItsMarginOn) {
    // A strip writes its 20 lines and reads 20 + 42 from its edge: the
    // strips of a pair are apart from 82 lines on.
    struct Fall {
        int rows, columns, bits;
    };
    const Fall faelle[] = {{82, 82, 3},  {81, 82, 1},   {82, 81, 2},    {81, 81, 0},  {64, 96, 1},
                           {1024, 1360, 3}, {1, 1, 0}, {0, 100, 0}, {100, -1, 0}};
    auto f = NeueFacade();
    for (const Fall& c : faelle)
        EXPECT_EQ(f->BlemishStreifenGetrennt(c.rows, c.columns), c.bits) << c.rows << " x " << c.columns;
}
