// Four-shot corrections: a defective sensor pixel spoils a 2 x 2 block of
// the plane its Bayer phase selects.
#include "defects/RGBBlemishClusterKorrektur000.h"
#include "defects/RGBBlemishKorrektur.h"

#include "base/Alloc.h"
#include "pixcore/BlemishPixel.h"
#include "pixcore/DreiEbenen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Ebene = pixtest::Ebene;

// Ratios of powers of two, so the ratio estimates are exact.
constexpr uint16_t kErste = 1000, kGruen = 2000, kDritte = 500;
// No plane value the tests build comes near this: Textur peaks at 2000 + 29 * 47 + 18 * 13 = 3597.
// A 9000 left after a run is therefore an unrepaired pixel.
constexpr uint16_t kDefekt = 9000;

struct Ebenen : pixtest::DreiEbenen {
    Ebenen(int rows, int columns) : DreiEbenen(rows, columns, kErste, kGruen, kDritte) {}
    void Block(int p, int r, int c, uint16_t v = kDefekt) { DreiEbenen::Block(p, r, c, v); }
};

// The plane a sensor pixel at (r, c) spoils with red pixels at `phase`:
// first (0) at the red phase, third (2) at the opposite one, else green.
int EbeneVon(int r, int c, int phase) {
    // p numbers the four parities: 0 even/even, 1 even row and odd column, 2 odd row and even
    // column, 3 odd/odd. phase ^ 3 flips both bits and so names the diagonal partner. With phase
    // 1, (10, 11) gives p = 1 and plane 0, (11, 10) gives p = 2 = 1 ^ 3 and plane 2, and (10, 10)
    // gives green.
    const int p = (c & 1) + 2 * (r & 1);
    return p == phase ? 0 : (p == (phase ^ 3) ? 2 : 1);
}

// Runs a fresh corrector per call, so no state carries over between cases. The phase has to be set
// before Korrektur, and the planes are repaired in place. A completed run answers 1 here.
int Korrigiere002(Ebenen& e, CBlemishPixel& m, int phase) {
    RGBBlemishKorrektur002 k;
    k.phase = phase;
    return k.Korrektur(&e.f.m, &e.g.m, &e.t.m, &m);
}

// The cluster corrector counts differently from 002: 0 is its answer to a completed run, and the
// tests below expect other values for refusals and failures.
int KorrigiereCluster(Ebenen& e, CBlemishPixel1& m, int phase) {
    RGBBlemishClusterKorrektur000 k;
    k.phase = phase;
    return k.Korrektur(&e.f.m, &e.g.m, &e.t.m, &m);
}

}  // namespace

TEST(RGBBlemishKorrektur002, WithPhaseZeroEachParityRepairsItsPlaneAndLeavesTheOthers) {
    struct Fall {
        int r, c, ebene;
    };
    // Even row and column: first plane; odd and odd: third; else green.
    for (const Fall& f : {Fall{10, 10, 0}, Fall{11, 11, 2}, Fall{10, 11, 1}, Fall{11, 10, 1}}) {
        SCOPED_TRACE(testing::Message() << f.r << "," << f.c);
        // Checks the helper against the hand-written table first, since later tests place their
        // blocks by EbeneVon alone.
        ASSERT_EQ(EbeneVon(f.r, f.c, 0), f.ebene);
        CBlemishPixel m;
        // The map holds its count apart from the list, so the new count that the Add call returns
        // has to be stored in pointCount by hand.
        m.pointCount = m.points->AddPunktDefekt(f.r, f.c);
        Ebenen e(30, 30);
        e.Block(f.ebene, f.r, f.c);
        EXPECT_EQ(Korrigiere002(e, m, 0), 1);
        EXPECT_TRUE(e.Flach());
        // A block in any other plane is not the point's: only the point's
        // plane is written.
        for (int andere = 0; andere < 3; ++andere) {
            if (andere == f.ebene) continue;
            Ebenen o(30, 30);
            o.Block(andere, f.r, f.c);
            // Taken after the foreign block is planted, so the comparison demands that this block
            // survives. The point's own plane is left out because the repair may rewrite it.
            Ebenen vorher = o;
            EXPECT_EQ(Korrigiere002(o, m, 0), 1);
            for (int p = 0; p < 3; ++p) {
                if (p == f.ebene) continue;
                EXPECT_EQ(o.Von(p).pixels, vorher.Von(p).pixels) << p;
            }
        }
    }
}

TEST(RGBBlemishKorrektur002, ColumnsAndRowsRepairTheBlocksOfEveryPixelOfTheLine) {
    for (int phase = 0; phase < 4; ++phase)
        for (int lage : {10, 11}) {
            SCOPED_TRACE(testing::Message() << "phase " << phase << " line " << lage);
            CBlemishPixel m;
            m.columnDefectCount = m.columnDefects->AddSpaltenDefekt(lage, 5, 18);  // an even number of rows
            m.rowDefectCount = m.rowDefects->AddZeilenDefekt(lage + 14, 5, 17);      // and an odd one
            Ebenen e(34, 34);
            // Both ends are inclusive: 14 rows here, 13 columns below. The plane changes from
            // pixel to pixel along a line. In column 10 at phase 0, even rows spoil the first
            // plane and odd rows green.
            for (int r = 5; r <= 18; ++r) e.Block(EbeneVon(r, lage, phase), r, lage);
            for (int c = 5; c <= 17; ++c) e.Block(EbeneVon(lage + 14, c, phase), lage + 14, c);
            EXPECT_EQ(Korrigiere002(e, m, phase), 1);
            EXPECT_TRUE(e.Flach());
        }
}

TEST(RGBBlemishKorrektur002, OneIndexCorrectionsAnswerZeroAndMarginDefectsAreSkipped) {
    CBlemishPixel m;
    m.pointCount = m.points->AddPunktDefekt(10, 10);
    m.pointCount = m.points->AddPunktDefekt(2, 10);   // border row
    m.pointCount = m.points->AddPunktDefekt(10, 26);  // columns - 4
    Ebenen e(30, 30);
    // All three points sit at even rows and columns, which selects the first plane at phase 0. The
    // corrector's phase is not set here, so the repair of (10, 10) also relies on 0 being its
    // initial value.
    e.Block(0, 10, 10);
    e.Block(0, 2, 10);
    e.Block(0, 10, 26);
    RGBBlemishKorrektur002 k;
    EXPECT_EQ(k.Korrektur(&e.f.m, &e.g.m, &e.t.m, &m), 1);
    // The zero is the answer for the repaired point as well as for the two skipped ones, so it
    // says nothing about whether a pixel was written. The pixel values below decide that.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(k.PunktdefektKorrektur(i), 0);
    EXPECT_EQ(e.f.at(10, 10), kErste);
    EXPECT_EQ(e.f.at(2, 10), kDefekt);
    EXPECT_EQ(e.f.at(10, 26), kDefekt);
}

TEST(RGBBlemishKorrektur002, EstimatesOfADarkReferenceAreHeldInsideTheRange) {
    // Reference 0 (counts as 1) beside a bright plane: the ratios are
    // 65535 and the products pass the int range.
    uint16_t ref[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    uint16_t plane[8] = {65535, 65535, 65535, 0, 0, 65535, 65535, 65535};
    // The defective pair is at indexes 3 and 4, with three neighbours on either side. A ratio of
    // 65535 times this reference is 4294836225, about twice the largest int.
    ref[3] = ref[4] = 65535;
    RGBBlemishKorrektur002 k;
    // Starting from zero, the positive checks show both that the outputs were written and that no
    // estimate wrapped to a negative value.
    int a = 0, b = 0;
    float q = 0;
    EXPECT_EQ(k.ZweiPixelKorrelation(ref + 3, plane + 3, 1, a, b, q), 0);
    EXPECT_GT(a, 0);
    EXPECT_GT(b, 0);
    EXPECT_GT(q, 0.0f);
}

TEST(RGBBlemishClusterKorrektur000, RestoresAFlatImageUnderAMask) {
    // Three rows of four; zeros are good pixels inside the cluster's rectangle and get no block
    // below.
    const uint8_t maske[] = {1, 1, 0, 1, /**/ 0, 1, 1, 1, /**/ 1, 0, 0, 1};
    for (int phase = 0; phase < 4; ++phase) {
        SCOPED_TRACE(phase);
        CBlemishPixel1 m;
        m.clusterCount = m.clusters->AddClusterDefekt(12, 14, 3, 4, maske, 4);
        m.clusterCount = m.clusters->AddClusterDefekt(24, 6, 2, 2);  // solid: every plane
        Ebenen e(34, 34);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                if (maske[y * 4 + x]) e.Block(EbeneVon(12 + y, 14 + x, phase), 12 + y, 14 + x);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) e.Block(EbeneVon(24 + y, 6 + x, phase), 24 + y, 6 + x);
        EXPECT_EQ(KorrigiereCluster(e, m, phase), 0);
        EXPECT_TRUE(e.Flach());
    }
}

TEST(RGBBlemishClusterKorrektur000, MarginClustersAreSkipped) {
    CBlemishPixel1 m;
    m.clusterCount = m.clusters->AddClusterDefekt(3, 10, 2, 2);   // row 3
    // Columns 29 and 30 are covered, and 30 is 34 - 4. One column in the margin is enough to skip
    // the whole cluster.
    m.clusterCount = m.clusters->AddClusterDefekt(10, 29, 2, 2);  // reaches columns - 4
    Ebenen e(34, 34);
    e.Block(0, 3, 10);
    e.Block(0, 10, 29);
    const std::vector<uint16_t> vorher = e.Alle();
    RGBBlemishClusterKorrektur000 k;
    // A skipped cluster is no failure of the run: Korrektur still answers 0, while the
    // single-cluster calls below answer -1. Those take only an index and so work on the planes and
    // map of this run.
    EXPECT_EQ(k.Korrektur(&e.f.m, &e.g.m, &e.t.m, &m), 0);
    EXPECT_EQ(k.ClusterdefektKorrektur(0), -1);
    EXPECT_EQ(k.ClusterdefektKorrektur(1), -1);
    EXPECT_EQ(e.Alle(), vorher);
}

namespace {

// A textured scene: the repair's choices show in its values.
Ebenen Textur() {
    // The values depend on row and column alone, so two calls give equal scenes. The patience test
    // needs this to compare two separate runs pixel by pixel.
    Ebenen e(48, 48);
    for (int r = 0; r < 48; ++r)
        for (int c = 0; c < 48; ++c) {
            e.f.at(r, c) = static_cast<uint16_t>(1000 + 37 * c + ((r * 13 + c * 7) % 23) * 11);
            e.g.at(r, c) = static_cast<uint16_t>(2000 + 29 * r + ((r * 5 + c * 17) % 19) * 13);
            e.t.at(r, c) = static_cast<uint16_t>(700 + 11 * (r + c) + ((r * c) % 17) * 9);
        }
    return e;
}

void Pflanze(Ebenen& e, const ClusterDefekt& k, int phase) {
    // The mask is read with the cluster's width as its row stride, also for clusters added without
    // a mask, so the list must supply a filled one for them.
    for (int y = 0; y < k.height; ++y)
        for (int x = 0; x < k.width; ++x)
            if (k.mask[y * k.width + x]) e.Block(EbeneVon(k.row + y, k.column + x, phase), k.row + y, k.column + x);
}

}  // namespace

namespace {

// Every cluster leaves the patience used up, as one that could not be
// peeled does.
class Erschoepfend : public RGBBlemishClusterKorrektur000 {
public:
    int ClusterdefektKorrektur(int index) override {
        const int r = RGBBlemishClusterKorrektur000::ClusterdefektKorrektur(index);
        // Set after the base repair, so the first cluster is treated normally and only its
        // successor meets the spent value. Unless Korrektur renews the patience for each cluster,
        // the second one starts at -1.
        patience = -1;
        return r;
    }
};

}  // namespace

TEST(RGBBlemishClusterKorrektur000, WhenTheFirstClusterExhaustsThePatienceTheSecondIsStillRepaired) {
    CBlemishPixel1 beide, zweiter;
    beide.clusterCount = beide.clusters->AddClusterDefekt(6, 6, 9, 14);
    beide.clusterCount = beide.clusters->AddClusterDefekt(30, 20, 5, 6);
    zweiter.clusterCount = zweiter.clusters->AddClusterDefekt(30, 20, 5, 6);
    Ebenen a = Textur(), b = Textur();
    // Scene a carries both clusters, scene b only the second. They lie in rows 6 to 14 and 30 to
    // 34, far enough apart for the window compared below to show the second repair alone.
    Pflanze(a, beide.clusters->data[0], 0);
    Pflanze(a, beide.clusters->data[1], 0);
    Pflanze(b, beide.clusters->data[1], 0);
    Erschoepfend k;
    EXPECT_EQ(k.Korrektur(&a.f.m, &a.g.m, &a.t.m, &beide), 0);
    EXPECT_EQ(KorrigiereCluster(b, zweiter, 0), 0);
    // The second cluster's surroundings come out as in a run of its own.
    for (int r = 26; r < 40; ++r)
        for (int c = 16; c < 30; ++c) {
            SCOPED_TRACE(testing::Message() << r << "," << c);
            ASSERT_EQ(a.f.at(r, c), b.f.at(r, c));
            ASSERT_EQ(a.g.at(r, c), b.g.at(r, c));
            ASSERT_EQ(a.t.at(r, c), b.t.at(r, c));
        }
    // Covers the first cluster too: even with its patience spent, no defect value may remain
    // anywhere.
    for (Ebene* p : {&a.f, &a.g, &a.t})
        for (uint16_t v : p->pixels) ASSERT_NE(v, kDefekt);
}

TEST(RGBBlemishClusterKorrektur000, AClusterWithoutMarkImagesStaysAsItWasAndTheRunGoesOn) {
    CBlemishPixel1 m;
    m.clusterCount = m.clusters->AddClusterDefekt(8, 8, 2, 3);
    m.clusterCount = m.clusters->AddClusterDefekt(20, 20, 2, 3);
    Ebenen e(34, 34);
    Pflanze(e, m.clusters->data[0], 0);
    Pflanze(e, m.clusters->data[1], 0);
    const std::vector<uint16_t> vorher = e.Alle();
    {
        pfbase::AllocationFailureScope scheitern(2);  // the first cluster's second mark image
        // The 2 reports the failed cluster without ending the run; the cluster at row 20 is still
        // repaired.
        EXPECT_EQ(KorrigiereCluster(e, m, 0), 2);
    }
    for (int r = 0; r < 34; ++r)
        for (int c = 0; c < 34; ++c) {
            const size_t i = static_cast<size_t>(r) * 34 + c;
            // Row 16 separates the clusters: above it even the planted 9000s must be unchanged,
            // from it on all is flat. Alle() lists the planes one after another, so green starts
            // at 34 * 34 = 1156.
            if (r < 16) {
                ASSERT_EQ(e.f.pixels[i], vorher[i]);
                ASSERT_EQ(e.g.pixels[i], vorher[i + 34 * 34]);
                ASSERT_EQ(e.t.pixels[i], vorher[i + 2 * 34 * 34]);
            } else {
                ASSERT_EQ(e.f.pixels[i], kErste);
                ASSERT_EQ(e.g.pixels[i], kGruen);
                ASSERT_EQ(e.t.pixels[i], kDritte);
            }
        }
}

TEST(RGBBlemishClusterKorrektur000, PlanesOfAnotherSizeOrNoMapAreRefused) {
    CBlemishPixel1 m;
    m.clusterCount = m.clusters->AddClusterDefekt(8, 8, 2, 3);
    Ebenen e(34, 34);
    Pflanze(e, m.clusters->data[0], 0);
    const std::vector<uint16_t> vorher = e.Alle();
    // One row short. It is tried in each plane position, and the final comparison shows that a
    // refusal comes before any write.
    Ebene klein(33, 34, kGruen);
    RGBBlemishClusterKorrektur000 k;
    EXPECT_EQ(k.Korrektur(&e.f.m, &klein.m, &e.t.m, &m), -1);
    EXPECT_EQ(k.Korrektur(&e.f.m, &e.g.m, &klein.m, &m), -1);
    EXPECT_EQ(k.Korrektur(&e.f.m, &e.g.m, &e.t.m, nullptr), -1);
    RGBBlemishKorrektur002 p;
    EXPECT_EQ(p.Korrektur(&klein.m, &e.g.m, &e.t.m, &m), -1);
    EXPECT_EQ(e.Alle(), vorher);
}
