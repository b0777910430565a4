/*
 * Runs the facade's corrections of finished colour planes (distortion, tone mapping, colour noise,
 * RGB dynamics) on small synthetic images. An id selects the variant and -1 takes the parameter
 * block's default; some tests repeat the work with the underlying class or function and demand
 * identical samples. Except where separate output planes are passed, the operations overwrite
 * their input, so a reference copy has to exist before the call. Planes that differ in size from
 * their partners are refused with PVI_FEHLER_GROESSE.
 */
#include <gtest/gtest.h>

#include <vector>

#include "FacadeFixture.h"
#include "colour/RGBDynamikanpassung.h"
#include "core/FarbDifferenzDaempfung.h"
#include "filters/ToneMapping.h"

namespace {

using pvitest::AendereBlock;
using pvitest::Ebene;
using pvitest::NeueFacade;

// Three ramps with different slopes per plane, so a shifted row or column or a swapped plane
// changes the samples. Copies are deep: Ebene's copy constructor points the new matrix at its own
// samples.
struct Drei {
    Ebene r, g, b;
    Drei(int rows, int cols) : r(rows, cols, 0), g(rows, cols, 0), b(rows, cols, 0) {
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < cols; ++x) {
                r.At(y, x) = static_cast<uint16_t>(1000 + 50 * y + 7 * x);
                g.At(y, x) = static_cast<uint16_t>(2000 + 30 * y + 11 * x);
                b.At(y, x) = static_cast<uint16_t>(500 + 20 * y + 13 * x);
            }
    }
};

TEST(FarbbildFacade, DistortionIdsPickTheirCorrection) {
    auto f = NeueFacade();
    // Ints 1 and 2 are the columns and rows of the 7 x 9 planes below; the clearing of the doubles
    // has to come before the three ones are set.
    AendereBlock(f.get(), ID_VERZEICHNUNG_PRM, [](int* i, double* d) {
        i[0] = 0;
        i[1] = 9;
        i[2] = 7;
        std::fill(d, d + 20, 0.0);
        d[0] = d[4] = d[8] = 1;  // identity camera, no distortion
    });
    Drei ein(7, 9);
    Drei naechster = ein, interpoliert = ein;
    ASSERT_EQ(f->Verzeichnungskorrektur(19002, &naechster.r.m, &naechster.g.m, &naechster.b.m), PVI_OK);
    EXPECT_EQ(naechster.g.At(4, 5), ein.g.At(4, 5));
    // Block 18001's default (19003) interpolates: a fraction of 0 takes the
    // left and the upper neighbour.
    ASSERT_EQ(f->Verzeichnungskorrektur(-1, &interpoliert.r.m, &interpoliert.g.m, &interpoliert.b.m), PVI_OK);
    // Green at (4, 4) is 2164 and at (3, 5) 2145, so the result is 4309 >> 1 = 2154, while the
    // pixel itself held 2175.
    EXPECT_EQ(interpoliert.g.At(4, 5), (ein.g.At(4, 4) + ein.g.At(3, 5)) >> 1);
    Drei anders(7, 10);
    Drei aus(7, 10);
    // Images of another size than the tables: the correction's -1 is passed on.
    EXPECT_EQ(f->Verzeichnungskorrektur(19003, &anders.r.m, &anders.g.m, &anders.b.m, &aus.r.m, &aus.g.m, &aus.b.m), -1);
    Ebene klein(3, 3, 0);
    EXPECT_EQ(f->Verzeichnungskorrektur(19003, &ein.r.m, &klein.m, &ein.b.m), PVI_FEHLER_GROESSE);
}

TEST(FarbbildFacade, ToneMappingModesAndIds) {
    auto f = NeueFacade();
    Drei drei(12, 12);
    Drei direkt = drei;
    ASSERT_EQ(f->ToneMapping(20003, &drei.r.m, &drei.g.m, &drei.b.m), PVI_OK);
    ASSERT_TRUE(f->toneMapping);
    EXPECT_EQ(f->toneMapping->mode, 5);
    // The same local mapping run directly with block 20001's values.
    CToneMapping t;
    t.SetParameter(0.4, 0.2, 3);
    t.Init(12, 12, 5, 0);
    std::vector<uint16_t> r(144), g(144), b(144);
    ASSERT_EQ(t.MapLocalRGB(direkt.r.px.data(), direkt.g.px.data(), direkt.b.px.data(), r.data(), g.data(), b.data()), 0);
    EXPECT_EQ(drei.r.px, r);
    EXPECT_EQ(drei.b.px, b);
    // A single plane goes in this time; one dark pixel on a flat ground has to stay darker,
    // whatever the curve's exact values.
    Ebene eine(12, 12, 3000);
    eine.At(5, 5) = 100;
    ASSERT_EQ(f->ToneMapping(-1, &eine.m), PVI_OK);  // int 10 unset: global
    EXPECT_EQ(f->toneMapping->mode, 1);
    EXPECT_GT(eine.At(0, 0), eine.At(5, 5));
}

TEST(FarbbildFacade, ColourNoiseIdsAndTableLength) {
    auto f = NeueFacade();
    Drei a(16, 16), b(16, 16);
    CBereich region;
    region.Init(0, 0, 15, 15);
    ASSERT_EQ(f->FarbRauschTiefenwertFilter(12008, &region, &a.r.m, &a.g.m, &a.b.m), PVI_OK);
    // Default doubles: the table length is trunc(10) x 3.0 = 30.
    FarbDifferenzDaempfung006(&region, 30, 10.0, 0.5, 2.0, 0.5, 0.0, 2.0, &b.r.m, &b.g.m, &b.b.m);
    EXPECT_EQ(a.r.px, b.r.px);
    Drei c(16, 16), d(16, 16);
    // 12010 matches the 002 function; the 0x3fff given to it equals NeueFacade's default grey
    // maximum.
    ASSERT_EQ(f->FarbRauschTiefenwertFilter(12010, &region, &c.r.m, &c.g.m, &c.b.m), PVI_OK);
    FarbDifferenzDaempfung002(&region, 0x3fff, 10.0, 10.0, 10.0, 0.5, 2.0, 0.5, 0.0, 2.0, &d.r.m, &d.g.m, &d.b.m);
    EXPECT_EQ(c.b.px, d.b.px);
}

TEST(FarbbildFacade, RgbDynamicsSwitchesItsObject) {
    auto f = NeueFacade();
    Drei a(8, 8);
    ASSERT_EQ(f->RGBDynamikanpassung(14002, 100, &a.r.m, &a.g.m, &a.b.m), PVI_OK);
    EXPECT_EQ(f->rgbDynamikArt, 14002);
    RGBDynamikanpassung000* erstes = f->rgbDynamik.get();
    ASSERT_EQ(f->RGBDynamikanpassung(14003, 100, &a.r.m, &a.g.m, &a.b.m), PVI_OK);
    EXPECT_EQ(f->rgbDynamikArt, 14003);
    // The object's type shows the switch; an address would not, since a new object may reuse the
    // old one's memory.
    EXPECT_NE(dynamic_cast<RGBDynamikanpassung001*>(f->rgbDynamik.get()), nullptr);
    ASSERT_EQ(f->RGBDynamikanpassung(14002, 100, &a.r.m, &a.g.m, &a.b.m), PVI_OK);
    EXPECT_EQ(dynamic_cast<RGBDynamikanpassung001*>(f->rgbDynamik.get()), nullptr);
    (void)erstes;
    int level = 1000;
    // Given a pointer, the call also writes the adapted level back through it.
    ASSERT_EQ(f->RGBDynamikanpassung(14002, &level, &a.r.m, &a.g.m, &a.b.m), PVI_OK);
    EXPECT_EQ(level, 125);  // trunc(1000 x 0.125 + 0.5)
    Ebene klein(4, 4, 0);
    EXPECT_EQ(f->RGBDynamikanpassung(14002, 100, &a.r.m, &klein.m, &a.b.m), PVI_FEHLER_GROESSE);
}

}  // namespace
