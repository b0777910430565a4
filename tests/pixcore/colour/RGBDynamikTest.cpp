#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "pixcore/TestFarbEbenen.h"
#include "colour/RGBDynamikanpassung.h"

using pixtest::Ebenen;
using pixtest::Pixel;

namespace {

// Adapts a one-row image of the given pixels.
std::vector<Pixel> Anpassen(RGBDynamikanpassungIfc& a, int level, const std::vector<Pixel>& px) {
    Ebenen e(px);
    EXPECT_EQ(a.Anpassung(level, &e.mr, &e.mg, &e.mb), 0);
    return e.Pixels();
}

class RGBDynamik : public ::testing::TestWithParam<bool> {
protected:
    std::unique_ptr<RGBDynamikanpassung000> Neu() {
        if (GetParam()) return std::make_unique<RGBDynamikanpassung001>();
        return std::make_unique<RGBDynamikanpassung000>();
    }
};

TEST_P(RGBDynamik, ReferenceGreyLandsOnTarget) {
    // Level 1000: target 125, black 500; the grey (1000, 1000, 1000) is the
    // reference level after the stretch.
    auto a = Neu();
    EXPECT_EQ(Anpassen(*a, 1000, {{1000, 1000, 1000}})[0], (Pixel{125, 125, 125}));
}

TEST_P(RGBDynamik, MaximumStaysMaximum) {
    auto a = Neu();
    EXPECT_EQ(Anpassen(*a, 1000, {{16383, 16383, 16383}})[0], (Pixel{16383, 16383, 16383}));
}

TEST_P(RGBDynamik, AtOrBelowBlackBecomesZero) {
    auto a = Neu();
    const auto out = Anpassen(*a, 1000, {{500, 500, 500}, {0, 400, 500}});
    EXPECT_EQ(out[0], (Pixel{0, 0, 0}));
    EXPECT_EQ(out[1], (Pixel{0, 0, 0}));
}

TEST_P(RGBDynamik, ChannelRatiosAboveBlackAreKept) {
    // Above the black level 500 the channels stand 4 : 2 : 1; one gain for
    // the pixel keeps that ratio (up to truncation).
    auto a = Neu();
    const auto out = Anpassen(*a, 1000, {{4500, 2500, 1500}, {8500, 4500, 2500}});
    for (const Pixel& p : out) {
        ASSERT_GT(p[2], 100);
        EXPECT_NEAR(p[0], 4.0 * p[2], 4.0);
        EXPECT_NEAR(p[1], 2.0 * p[2], 2.0);
    }
}

TEST_P(RGBDynamik, LevelOutputAndParameters) {
    auto a = Neu();
    int level = 1000;
    CI2Matrix leer;
    EXPECT_EQ(a->AnpassungMitPegel(&level, &leer, &leer, &leer), 0);
    EXPECT_EQ(level, 125);

    double werte[5] = {0.25, 0.4, 0.3, 0.6, 0.1};
    EXPECT_EQ(a->SetParameter(nullptr, werte), 0);
    double zurueck[5] = {};
    EXPECT_EQ(a->GetParameter(nullptr, zurueck), 0);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(zurueck[i], werte[i]);
    int gw = 4095;
    EXPECT_EQ(a->SetGwMax(&gw, nullptr), 0);
    EXPECT_EQ(a->gwMax, 4095);
}

TEST_P(RGBDynamik, DegenerateLevelLeavesPlanesAlone) {
    // Black factor 1 with the level at the maximum leaves no range: g - b = 0.
    auto a = Neu();
    double werte[5] = {0.125, 1.0, 0.2989, 0.5866, 0.1145};
    a->SetParameter(nullptr, werte);
    EXPECT_EQ(Anpassen(*a, 16383, {{100, 200, 300}})[0], (Pixel{100, 200, 300}));
}

TEST_P(RGBDynamik, MaximumBeyondTheTableDoesNotReadPastIt) {
    auto a = Neu();
    int gw = 1000000;
    a->SetGwMax(&gw, nullptr);
    const auto out = Anpassen(*a, 1000, {{65535, 65535, 65535}});
    EXPECT_GT(out[0][0], 0);
}

INSTANTIATE_TEST_SUITE_P(ExaktUndTabelle, RGBDynamik, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Tabelle" : "Exakt"; });

TEST(RGBDynamikVarianten, TableVariantDividesByTheTruncatedLuma) {
    // Luma 1547.22 of (2000, 2000, 2000): exact division gives 1181, the
    // reciprocal of 1547 a slightly larger gain and 1182.
    RGBDynamikanpassung000 exakt;
    RGBDynamikanpassung001 tabelle;
    EXPECT_EQ(Anpassen(exakt, 1000, {{2000, 2000, 2000}})[0][0], 1181);
    EXPECT_EQ(Anpassen(tabelle, 1000, {{2000, 2000, 2000}})[0][0], 1182);
}

}  // namespace
