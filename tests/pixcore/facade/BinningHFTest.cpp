// The binned read-out and the high-frame row interpolations through the
// facade.
#include "FacadeFixture.h"

#include <gtest/gtest.h>

using namespace pvitest;

namespace {

// n = 3 mixtures of (R, G, B) = (1200, 300, 600) at phase 0.
void Kachel(Ebene& e) {
    for (int y = 0; y < e.m.rows; ++y)
        for (int x = 0; x < e.m.columns; ++x) {
            static const uint16_t kZelle[2][2] = {{900, 400}, {600, 500}};
            e.At(y, x) = kZelle[y & 1][x & 1];
        }
}

bool Alle(const Ebene& e, int v) {
    for (uint16_t x : e.px)
        if (x != v) return false;
    return true;
}

}  // namespace

TEST(FacadeBinning, ReconstructionsFollowTheIdAndTheDefectSwitch) {
    auto f = NeueFacade();
    EXPECT_EQ(f->binning.GetFactor(), 3);
    Ebene raw(4, 24, 0);
    Kachel(raw);
    // The planes come in the order red, green, blue and reach the object
    // as blue, green, red.
    for (int id : {5003, 5004}) {
        Ebene r(4, 6), g(4, 6), b(4, 6);
        ASSERT_EQ(f->BinningInterpolation(id, 0, &raw.m, &r.m, &g.m, &b.m), PVI_OK);
        EXPECT_TRUE(Alle(r, 1200) && Alle(g, 300) && Alle(b, 600)) << id;
    }
    Ebene r(4, 6), g(4, 6), b(4, 6);
    ASSERT_EQ(f->BinningInterpolationOhneUnterabtastung(0, 0, &raw.m, &r.m, &g.m, &b.m), PVI_OK);
    EXPECT_TRUE(Alle(r, 1200) && Alle(g, 300) && Alle(b, 600));

    // A defect map switches to the table variants (mode 3 for 5003).
    CBlemishPixel2 karte;
    karte.columnDefects->AddSpaltenDefekt(6, 0, 3);
    ASSERT_EQ(f->SetBinningBlemishPixel(&karte), PVI_OK);
    Ebene r3(4, 6), g3(4, 6), b3(4, 6);
    ASSERT_EQ(f->BinningInterpolation(5003, 0, &raw.m, &r3.m, &g3.m, &b3.m), PVI_OK);
    EXPECT_EQ(f->binning.GetMode(), 3);
    EXPECT_EQ(f->binning.Inkremente()[1], 8);
    EXPECT_TRUE(Alle(r3, 1200));
    ASSERT_EQ(f->SetBinningBlemishPixel(nullptr), PVI_OK);

    Ebene bayer(4, 6);
    ASSERT_EQ(f->BinningRekonstruktion(0, 0, &raw.m, &bayer.m), PVI_OK);
    EXPECT_EQ(bayer.At(0, 0), 1200);
    EXPECT_EQ(bayer.At(0, 1), 300);
    EXPECT_EQ(bayer.At(1, 1), 600);

    // A refused phase writes nothing.
    Ebene rx(4, 6), gx(4, 6), bx(4, 6);
    ASSERT_EQ(f->BinningInterpolation(5004, 4, &raw.m, &rx.m, &gx.m, &bx.m), PVI_OK);
    EXPECT_TRUE(Alle(rx, kUnberuehrt) && Alle(gx, kUnberuehrt) && Alle(bx, kUnberuehrt));
    EXPECT_EQ(f->BinningInterpolation(5004, 0, nullptr, &rx.m, &gx.m, &bx.m), PVI_FEHLER_GROESSE);
}

TEST(FacadeBinning, CreateAndThinWithTheBlockFactor) {
    auto f = NeueFacade();
    Ebene in(10, 10, 0);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) in.At(y, x) = static_cast<uint16_t>(10 * y + x);
    int block[6] = {5, 0, 1, 1, 1, 1};
    ASSERT_EQ(f->SetParameter(5003, block, nullptr), PVI_OK);
    EXPECT_EQ(f->binning.GetFactor(), 5);
    Ebene out(2, 10);
    ASSERT_EQ(f->CreateBinning(5002, &in.m, &out.m), PVI_OK);
    EXPECT_EQ(out.At(0, 3), 23);  // mean of rows 0..4
    EXPECT_EQ(out.At(1, 0), 70);
    Ebene duenn(10, 2);
    ASSERT_EQ(f->BinningThinning(0, &in.m, &duenn.m), PVI_OK);
    EXPECT_EQ(duenn.At(3, 1), 35);
}

TEST(FacadeHF, RowInterpolationsRunAFreshObjectWithTheFacadeSettings) {
    auto f = NeueFacade(5000);
    Ebene raw(2, 10, 0);
    for (int x = 0; x < 10; ++x) {
        raw.At(0, x) = static_cast<uint16_t>(x % 2 ? 100 : 16000);
        raw.At(1, x) = static_cast<uint16_t>(x % 2 ? 10 : 3000);
    }
    CBereich_Offset reg = Bereich(0, 0, 1, 9, 0);
    Ebene r(3, 4), g(3, 4), b(3, 4);
    ASSERT_EQ(f->HFZeilenInterpolation_10_4__1_1(0, &reg, &raw.m, &r.m, &g.m, &b.m), PVI_OK);
    EXPECT_EQ(r.At(1, 0), 5000);  // the facade's maximum grey value
    EXPECT_EQ(b.At(0, 0), 1);
    EXPECT_EQ(r.At(2, 3), r.At(1, 3));  // the border switch mirrors the rows below
    const auto s = Schritte(*f);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].second, "Start");
    EXPECT_EQ(s[1].second, "Kernbereich");

    int aus[1] = {0};
    ASSERT_EQ(f->SetParameter(3001, aus, nullptr), PVI_OK);
    Ebene r2(3, 4), g2(3, 4), b2(3, 4);
    ASSERT_EQ(f->HFZeilenInterpolation_10_4__1_2(0, &reg, &raw.m, &r2.m, &g2.m, &b2.m), PVI_OK);
    EXPECT_EQ(g2.At(1, 0), (g2.At(0, 0) + g2.At(2, 0)) >> 1);
    Ebene r3(2, 2), g3(2, 2), b3(2, 2);
    ASSERT_EQ(f->HFZeilenInterpolation_10_2__1_1(0, &reg, &raw.m, &r3.m, &g3.m, &b3.m), PVI_OK);
    EXPECT_EQ(r3.At(0, 0), 16000);
    Ebene falsch(3, 5);
    EXPECT_EQ(f->HFZeilenInterpolation_10_8__1_2(0, &reg, &raw.m, &r.m, &g.m, &falsch.m), 8);
}
