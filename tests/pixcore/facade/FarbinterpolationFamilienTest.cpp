// The members of 014's family and the older class 14 through the facade:
// selection by id, full runs with border strips, direct runs, the count
// callback of the object and the border widths.
#include "FacadeFixture.h"

#include "demosaic/BMFarbinterpolation036bis040.h"
#include "demosaic/BMFarbinterpolation14und17.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using pvitest::Bereich;
using pvitest::Bild;
using pvitest::Ebene;
using pvitest::NeueFacade;
using pvitest::Rgb;

// 2202 is absent here because it reaches 014 only as the fallback of a direct run, tested further
// down.
const int kFamilie[] = {2015, 2027, 2032, 2034, 2035, 2036, 2037, 2038, 2041};

// The strips fill what an unmirrored member leaves, so a uniform colour
// comes back everywhere (036 to 040 within their integer truncation).
TEST(Familie014, UniformColourComesBackEverywhereThroughTheStrips) {
    // One facade serves all the ids, so each pass also has to replace the member left by the one
    // before.
    auto f = NeueFacade();
    for (int id : kFamilie) {
        SCOPED_TRACE(id);
        Bild bild(100, 104, 96, 98);
        bild.Mosaic(1, [](int, int) { return Rgb{3000, 2000, 1000}; });
        // Rows 1 to 96 and columns 3 to 100 give the 96 x 98 output. Even the widest border, 40,
        // leaves a core of 16 rows and 18 columns between the strips. The odd start checks that
        // phase 1 is still counted from the frame's origin.
        CBereich_Offset reg = Bereich(1, 3, 96, 100, 1);
        ASSERT_EQ(f->Farbinterpolation(id, &reg, &bild.raw.m, &bild.r.m, &bild.g.m, &bild.b.m), PVI_OK);
        for (int y = 0; y < 96; ++y)
            for (int x = 0; x < 98; ++x) {
                ASSERT_NEAR(bild.r.At(y, x), 3000, 4) << y << "," << x;
                ASSERT_NEAR(bild.g.At(y, x), 2000, 4) << y << "," << x;
                ASSERT_NEAR(bild.b.At(y, x), 1000, 4) << y << "," << x;
            }
    }
}

// Runs an id directly through the facade and class T by hand on equal mosaics, and demands equal
// planes. Both outputs start with the same fill value, so a pixel that only one run writes shows
// up as a difference too.
template <class T>
void DirektWieObjekt(int id) {
    SCOPED_TRACE(id);
    auto f = NeueFacade();
    Bild a(110, 120, 96, 100), b(110, 120, 96, 100);
    a.Textur(2);
    b.Textur(2);
    CBereich_Offset reg = Bereich(9, 11, 104, 110, 2);
    ASSERT_EQ(f->FarbinterpolationDirekt(id, &reg, &a.raw.m, &a.r.m, &a.g.m, &a.b.m, nullptr, nullptr, nullptr),
              PVI_OK);
    T objekt;
    // These values have to agree with what the facade gives its own object, or the planes may
    // differ although the right member ran. Int 8, the border switch, is 0: a direct run adds no
    // strips.
    int ints[9] = {0, 0, 2000, 100, 2, 1, 100, 1, 0};
    double d = 0.8;
    objekt.SetParameter(ints, &d);
    ASSERT_EQ(objekt.Interpolate(&reg, &b.raw.m, &b.r.m, &b.g.m, &b.b.m), 0);
    EXPECT_EQ(a.r.px, b.r.px);
    EXPECT_EQ(a.g.px, b.g.px);
    EXPECT_EQ(a.b.px, b.b.px);
}

// In this family the id is the class number plus 2001, as in 2027 for 026; 2202 is the exception.
TEST(Familie014, EachIdRunsItsMember) {
    DirektWieObjekt<BMFarbinterpolation014>(2015);
    DirektWieObjekt<BMFarbinterpolation014>(2202);  // the direct run's fallback
    DirektWieObjekt<BMFarbinterpolation026>(2027);
    DirektWieObjekt<BMFarbinterpolation031>(2032);
    DirektWieObjekt<BMFarbinterpolation034>(2035);
    DirektWieObjekt<BMFarbinterpolation036>(2037);
    DirektWieObjekt<BMFarbinterpolation040>(2041);
}

TEST(Familie014, BorderWidthsAndTimeTablesComeFromTheMembers) {
    auto f = NeueFacade();
    const struct {
        int id, rand;
    } faelle[] = {{2015, 12}, {2027, 18}, {2032, 16}, {2034, 18}, {2035, 18},
                  {2036, 18}, {2037, 40}, {2038, 40}, {2041, 40}};
    // The widths are asked for before any run, so they cannot depend on an earlier demosaicing.
    for (const auto& fall : faelle) EXPECT_EQ(f->GetMaxRand(fall.id), fall.rand) << fall.id;
    Bild bild(100, 104, 96, 98);
    bild.Textur(0);
    CBereich_Offset reg = Bereich(0, 0, 95, 97, 0);
    ASSERT_EQ(f->Farbinterpolation(2027, &reg, &bild.raw.m, &bild.r.m, &bild.g.m, &bild.b.m), PVI_OK);
    const CTimeTable* t = f->GetZeitTabelle(2027);
    ASSERT_NE(t, nullptr);
    // Compares addresses: the facade hands out the current object's own table, not a copy.
    EXPECT_EQ(t, static_cast<CTimeTable*>(f->objekt0xx->timeTable));
    ASSERT_GT(t->count, 0);
    EXPECT_STREQ(t->texts[0], "Start BMI");
}

// Kept at file scope because a plain function pointer cannot capture a counter.
int gAufrufe = 0;
// A result other than 0 asks the running object to stop.
int Abbrechen(int, int, uintptr_t) {
    ++gAufrufe;
    return 1;
}

TEST(Familie014, CountCallbackOf036EndsTheRunWithItsCode) {
    auto f = NeueFacade();
    // The callback travels as an integer, and SetAblaufParameter is given the address of that
    // integer.
    uintptr_t cb = reinterpret_cast<uintptr_t>(&Abbrechen);
    f->SetAblaufParameter(PVI_ID_COUNTMSG_MC, &cb);
    Bild bild(100, 104, 96, 98);
    bild.Textur(0);
    CBereich_Offset reg = Bereich(0, 0, 95, 97, 0);
    gAufrufe = 0;
    EXPECT_EQ(f->Farbinterpolation(2037, &reg, &bild.raw.m, &bild.r.m, &bild.g.m, &bild.b.m), PVI_ABBRUCH_OBJEKT);
    // Exactly one call: the first 1 returned already ends the run.
    EXPECT_EQ(gAufrufe, 1);
    // Members before 036 count nothing, so the callback never stops them.
    EXPECT_EQ(f->Farbinterpolation(2036, &reg, &bild.raw.m, &bild.r.m, &bild.g.m, &bild.b.m), PVI_OK);
    EXPECT_EQ(gAufrufe, 1);
}

TEST(Klasse14, Id1015RunsTheEmbeddedClassWithTheCallersPlanesAndMapping) {
    auto f = NeueFacade(0x3ff0);
    EXPECT_EQ(f->farbinterpolation14.maxGrey, 0x3ff0);
    Bild a(40, 44), b(40, 44);
    a.Textur(1);
    b.Textur(1);
    CBereich_Offset reg = Bereich(0, 0, 39, 43, 1);
    // The older class needs two work planes of the caller's; without them the direct run refuses
    // the size.
    Ebene v(40, 44, 0), h(40, 44, 0), v2(40, 44, 0), h2(40, 44, 0);
    CBereichsAbbildung abb, abb2;
    ASSERT_EQ(f->FarbinterpolationDirekt(1015, &reg, &a.raw.m, &a.r.m, &a.g.m, &a.b.m, &v.m, &h.m, &abb), PVI_OK);
    BMFarbinterpolation14 k;
    k.maxGrey = 0x3ff0;
    // The class reports success as 1, which the facade turns into PVI_OK. Its grey maximum is set
    // by hand above because this object stands outside the facade.
    ASSERT_EQ(k.Interpolate(&reg, &b.raw.m, &b.r.m, &b.g.m, &b.b.m, &v2.m, &h2.m, &abb2), 1);
    EXPECT_EQ(a.r.px, b.r.px);
    EXPECT_EQ(a.g.px, b.g.px);
    EXPECT_EQ(a.b.px, b.b.px);
    EXPECT_EQ(v.px, v2.px);
    EXPECT_EQ(h.px, h2.px);
    EXPECT_EQ(abb.firstRow, abb2.firstRow);
    EXPECT_EQ(abb.outputColumnCount, abb2.outputColumnCount);
    // The mapping tells where the valid output begins: row 2, although the region starts at row 0.
    EXPECT_EQ(abb.firstRow, 2);
    // The grey value set later reaches the class as well.
    int grau[2] = {0xfff, 0};
    f->SetParameter(1999, grau, nullptr);
    EXPECT_EQ(f->farbinterpolation14.maxGrey, 0xfff);
}

}  // namespace
