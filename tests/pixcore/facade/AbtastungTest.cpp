// Half-size colour planes from a Bayer mosaic, smoothing and preview
// subsampling through the facade.
#include "FacadeFixture.h"

#include "base/Alloc.h"
#include "core/GaussFilter.h"
#include "core/GruenBild.h"
#include "filters/KastenFilter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using pvitest::Ebene;
using pvitest::kUnberuehrt;
using pvitest::NeueFacade;

// Every sample tells where it lies: 1000 x its site in the 2 x 2 cell
// (column parity + 2 x row parity) + 10 x cell row + cell column.
Ebene Orte(int rows, int cols) {
    // For example, row 3, column 4 lies in site 2 of cell (1, 2) and gets 2000 + 10 + 2 = 2012.
    // The values stay distinct up to ten cell columns, that is 20 image columns; wider mosaics
    // would repeat numbers between neighbouring cell rows.
    Ebene e(rows, cols);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) e.At(y, x) = static_cast<uint16_t>(1000 * ((y & 1) * 2 + (x & 1)) + 10 * (y / 2) + x / 2);
    return e;
}

// Expected plane: the site's samples, or the mean of two sites.
bool Ebene_ist(const Ebene& e, int site, int zweiterSite = -1) {
    for (int i = 0; i < e.m.rows; ++i)
        for (int j = 0; j < e.m.columns; ++j) {
            const int ort = 10 * i + j;
            // The mean of sites 1 and 2 in cell (1, 2) is (24 + 3000) >> 1 = 1512. Both parts of
            // the sum are even, so the shift loses nothing and the check does not depend on how
            // halves are rounded.
            const int soll = zweiterSite < 0 ? 1000 * site + ort : (2 * ort + 1000 * (site + zweiterSite)) >> 1;
            if (e.At(i, j) != soll) return false;
        }
    return true;
}

struct Halb {
    Halb(int rows, int cols) : p1(rows, cols), p2(rows, cols), p3(rows, cols) {}
    Ebene p1, p2, p3;
};

// Step and window length share one block, so each call sets both. PreviewAbtastung depends on the
// step, the smoothing on the length, and a test passes 0 for the one it does not need.
void Vorschau(PavetInterpolationsInterface1& f, int schritt, int laenge) {
    int ints[2] = {schritt, laenge};
    f.SetParameter(PVI_ID_VORSCHAU, ints, nullptr);
}

// The phase is the number of the red site in the cell. Flipping bit 0 moves to the neighbouring
// column and bit 1 to the neighbouring row, so phase 2 puts red at 2, the greens at 3 and 0 and
// blue at 1. The ids differ in which green they take: that of the red row, that of the blue row or
// the mean. 17005 leaves red and blue out, and the unknown 17099 behaves like 17002.
TEST(RGBAbtastung, ColourSitesPerIdAndPhase) {
    auto f = NeueFacade();
    const Ebene bayer = Orte(12, 16);
    for (int phase = 0; phase < 4; ++phase) {
        SCOPED_TRACE(phase);
        const int rot = phase, gruenR = phase ^ 1, gruenB = phase ^ 2, blau = phase ^ 3;
        Ebene roh(bayer);
        Halb h(6, 8);
        ASSERT_EQ(f->RGBAbtastung(17002, phase, &roh.m, &h.p1.m, &h.p2.m, &h.p3.m), PVI_OK);
        EXPECT_TRUE(Ebene_ist(h.p1, rot) && Ebene_ist(h.p2, gruenR) && Ebene_ist(h.p3, blau));
        ASSERT_EQ(f->RGBAbtastung(17099, phase, &roh.m, &h.p1.m, &h.p2.m, &h.p3.m), PVI_OK);
        EXPECT_TRUE(Ebene_ist(h.p1, rot) && Ebene_ist(h.p2, gruenR) && Ebene_ist(h.p3, blau));
        ASSERT_EQ(f->RGBAbtastung(17003, phase, &roh.m, &h.p1.m, &h.p2.m, &h.p3.m), PVI_OK);
        EXPECT_TRUE(Ebene_ist(h.p1, rot) && Ebene_ist(h.p2, gruenB) && Ebene_ist(h.p3, blau));
        ASSERT_EQ(f->RGBAbtastung(17004, phase, &roh.m, &h.p1.m, &h.p2.m, &h.p3.m), PVI_OK);
        EXPECT_TRUE(Ebene_ist(h.p1, rot) && Ebene_ist(h.p2, gruenR, gruenB) && Ebene_ist(h.p3, blau));
        ASSERT_EQ(f->RGBAbtastung(17005, phase, &roh.m, &h.p1.m, &h.p2.m, &h.p3.m), PVI_OK);
        EXPECT_TRUE(Ebene_ist(h.p1, gruenR) && Ebene_ist(h.p2, gruenR, gruenB) && Ebene_ist(h.p3, gruenB));
        // The mosaic is handed over as a non-const plane, so it is worth checking that sampling
        // leaves it unchanged.
        EXPECT_EQ(roh.px, bayer.px);
    }
    // Twenty calls have been made by now, yet the table has two entries: it does not pile up from
    // call to call.
    const CTimeTable* t = f->GetZeitTabelleFilter(0);
    ASSERT_EQ(t->count, 2);
    EXPECT_STREQ(t->texts[1], "RGBAbtastung : 12 16 0 0");
}

// The default (17006): a full green plane in the second work plane, then
// colour differences against it, as the two functions give directly.
TEST(RGBAbtastung, DefaultBuildsTheGreenPlaneAndSamplesAgainstIt) {
    Ebene bayer(20, 24);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 24; ++x) bayer.At(y, x) = static_cast<uint16_t>(1000 + ((x * 53 + y * 29) & 0x3ff));
    for (int phase = 0; phase < 4; ++phase) {
        SCOPED_TRACE(phase);
        // A new facade for each phase keeps the second work plane of the previous phase from
        // standing in for one that was not built.
        auto f = NeueFacade();
        Ebene gruen(20, 24);
        Halb soll(10, 12), h(10, 12);
        // The last argument is 1 for phases 0 and 2 and 0 for phases 1 and 3, the column parity
        // opposite to that of the red site.
        ASSERT_EQ(SchachbrettFilter(&bayer.m, &gruen.m, (phase % 2 + 1) % 2), 0);
        C3I2Matrizen drei;
        // The three matrices are set up on the buffers of soll, so the reference result lands
        // there directly.
        drei.Init(10, 12, soll.p1.px.data(), soll.p2.px.data(), soll.p3.px.data());
        ASSERT_EQ(RGBAbtastungAusBayermatrix(phase, &bayer.m, &gruen.m, &drei), 0);
        for (int id : {17006, -1}) {
            ASSERT_EQ(f->RGBAbtastung(id, phase, &bayer.m, &h.p1.m, &h.p2.m, &h.p3.m), PVI_OK);
            EXPECT_EQ(h.p1.px, soll.p1.px);
            EXPECT_EQ(h.p2.px, soll.p2.px);
            EXPECT_EQ(h.p3.px, soll.p3.px);
        }
        // The second work plane keeps its buffer.
        EXPECT_EQ(f->arbeit[1].rows, 20);
        EXPECT_NE(f->arbeit[1].data, nullptr);
        {
            // The kept buffer has the right size and could be used again without an allocation.
            // Clearing it first forces a new one, which then fails.
            f->ClearArbeitsmatrizen();
            pfbase::AllocationFailureScope scope(1);
            EXPECT_EQ(f->RGBAbtastung(17006, phase, &bayer.m, &h.p1.m, &h.p2.m, &h.p3.m), PVI_FEHLER_SPEICHER);
        }
    }
}

// A 12 x 16 mosaic needs planes of 6 x 8. The three planes must also agree with each other: in the
// last case the third has a row more than needed and is still refused. Bad phases share the error
// code for sizes. The ids cover a single site, a mean and the default, which builds a green plane
// first.
TEST(RGBAbtastung, PlanesThatCannotHoldTheHalfImageAndUnknownPhasesAreRefused) {
    auto f = NeueFacade();
    Ebene bayer = Orte(12, 16);
    struct Fall {
        const char* name;
        int phase;
        int r1, c1, r3, c3;
    };
    const Fall faelle[] = {
        {"phase 4", 4, 6, 8, 6, 8},      {"phase -1", -1, 6, 8, 6, 8},
        {"too few rows", 0, 5, 8, 5, 8}, {"too few columns", 0, 6, 7, 6, 7},
        {"planes differ", 0, 6, 8, 7, 8},
    };
    for (const Fall& fall : faelle)
        for (int id : {17002, 17004, 17006}) {
            SCOPED_TRACE(::testing::Message() << fall.name << " " << id);
            Ebene p1(fall.r1, fall.c1), p2(fall.r1, fall.c1), p3(fall.r3, fall.c3);
            EXPECT_EQ(f->RGBAbtastung(id, fall.phase, &bayer.m, &p1.m, &p2.m, &p3.m), PVI_FEHLER_GROESSE);
            for (const Ebene* e : {&p1, &p2, &p3})
                for (uint16_t v : e->px) ASSERT_EQ(v, kUnberuehrt);
        }
    // One plane can stand in for several arguments here because the null pointer is refused before
    // any sampling.
    Ebene p(6, 8);
    EXPECT_EQ(f->RGBAbtastung(17002, 0, nullptr, &p.m, &p.m, &p.m), PVI_FEHLER_GROESSE);
    EXPECT_EQ(f->RGBAbtastung(17002, 0, &bayer.m, &p.m, nullptr, &p.m), PVI_FEHLER_GROESSE);
}

// ---------------------------------------------------------------------------
// Smoothing

struct Sechs {
    Sechs(int rows, int cols) : r(rows, cols), g(rows, cols), b(rows, cols), ro(rows, cols), go(rows, cols), bo(rows, cols) {
        // A fixed seed gives the same pseudo-random input in each test, with values below 16000.
        // The arithmetic is unsigned, so its overflow wraps in a defined way, and the shift drops
        // the lowest bits, which repeat quickly in such a generator. The three output planes are
        // left as constructed.
        uint32_t s = 11;
        for (Ebene* e : {&r, &g, &b})
            for (uint16_t& v : e->px) {
                s = s * 1103515245u + 12345u;
                v = static_cast<uint16_t>((s >> 8) % 16000);
            }
    }
    Ebene r, g, b, ro, go, bo;
};

// The result code reports an unknown algorithm although the outputs are filled with a copy. The
// same code comes back with untouched outputs when the window is too large, so callers cannot tell
// from it whether the planes were written.
TEST(Glaettung, LengthBelowOneCopiesAndSaysSo) {
    auto f = NeueFacade();
    Sechs s(12, 16);
    // Block 17001 has no values until a caller sets them.
    EXPECT_EQ(f->RGBAbtastung(17011, &s.r.m, &s.g.m, &s.b.m, &s.ro.m, &s.go.m, &s.bo.m), PVI_UNBEKANNTER_ALGORITHMUS);
    EXPECT_EQ(s.ro.px, s.r.px);
    EXPECT_EQ(s.go.px, s.g.px);
    EXPECT_EQ(s.bo.px, s.b.px);
}

TEST(Glaettung, IdChoosesBoxOrGaussMean) {
    for (int laenge : {1, 2}) {
        auto f = NeueFacade();
        Vorschau(*f, 0, laenge);
        Sechs s(12, 16);
        Ebene box(12, 16), gauss(12, 16);
        KastenFilter000 k;
        k.KastenMittelung(laenge, &s.g.m, &box.m);
        GaussFilter000 gf;
        ASSERT_EQ(gf.GaussMittelung(laenge, &s.g.m, &gauss.m), 1);
        // If both filters gave the same plane, the comparisons below could not show which one was
        // chosen.
        ASSERT_NE(box.px, gauss.px);
        // The unknown ids 17099 and -1 fall back to the box mean; of the ids tried here, 17012
        // alone selects the Gauss mean.
        for (int id : {17011, 17099, -1}) {
            ASSERT_EQ(f->RGBAbtastung(id, &s.r.m, &s.g.m, &s.b.m, &s.ro.m, &s.go.m, &s.bo.m), PVI_OK);
            EXPECT_EQ(s.go.px, box.px);
        }
        ASSERT_EQ(f->RGBAbtastung(17012, &s.r.m, &s.g.m, &s.b.m, &s.ro.m, &s.go.m, &s.bo.m), PVI_OK);
        EXPECT_EQ(s.go.px, gauss.px);
    }
}

// A window the planes cannot take, and planes of other sizes, are refused
// before anything is written.
TEST(Glaettung, RefusedWithoutWriting) {
    auto f = NeueFacade();
    // A window length of 20 does not fit into planes of 12 x 16.
    Vorschau(*f, 0, 20);
    for (int id : {17011, 17012}) {
        Sechs s(12, 16);
        EXPECT_EQ(f->RGBAbtastung(id, &s.r.m, &s.g.m, &s.b.m, &s.ro.m, &s.go.m, &s.bo.m), PVI_UNBEKANNTER_ALGORITHMUS);
        for (const Ebene* e : {&s.ro, &s.go, &s.bo})
            for (uint16_t v : e->px) ASSERT_EQ(v, kUnberuehrt);
    }
    // Back to a length that fits, so that the refusals below come from the sizes and the null
    // pointer, not from the window.
    Vorschau(*f, 0, 1);
    Sechs s(12, 16);
    Ebene anders(12, 14);
    EXPECT_EQ(f->RGBAbtastung(17011, &s.r.m, &s.g.m, &s.b.m, &s.ro.m, &anders.m, &s.bo.m), PVI_FEHLER_GROESSE);
    EXPECT_EQ(f->RGBAbtastung(17011, &s.r.m, &anders.m, &s.b.m, &s.ro.m, &s.go.m, &s.bo.m), PVI_FEHLER_GROESSE);
    EXPECT_EQ(f->RGBAbtastung(17011, &s.r.m, &s.g.m, nullptr, &s.ro.m, &s.go.m, &s.bo.m), PVI_FEHLER_GROESSE);
    for (uint16_t v : s.ro.px) ASSERT_EQ(v, kUnberuehrt);
}

// ---------------------------------------------------------------------------
// Preview

TEST(Vorschau, StepsAroundOne) {
    auto f = NeueFacade();
    // 13 x 17 is not a multiple of the step 4 used below, so the preview has to round up: rows 0,
    // 4, 8 and 12 give four, columns 0 to 16 give five.
    Sechs s(13, 17);
    // Below 1: nothing written.
    EXPECT_EQ(f->PreviewAbtastung(0, &s.r.m, &s.g.m, &s.b.m, &s.ro.m, &s.go.m, &s.bo.m), PVI_UNBEKANNTER_ALGORITHMUS);
    for (uint16_t v : s.ro.px) ASSERT_EQ(v, kUnberuehrt);
    // 1: a copy, still 7.
    Vorschau(*f, 1, 0);
    EXPECT_EQ(f->PreviewAbtastung(0, &s.r.m, &s.g.m, &s.b.m, &s.ro.m, &s.go.m, &s.bo.m), PVI_UNBEKANNTER_ALGORITHMUS);
    EXPECT_EQ(s.ro.px, s.r.px);
    EXPECT_EQ(s.bo.px, s.b.px);
    // 4: every fourth pixel of every fourth row from (0, 0).
    Vorschau(*f, 4, 0);
    Ebene r(4, 5), g(4, 5), b(4, 5);
    // The id 123 has no special meaning here, and the step alone determines the result.
    EXPECT_EQ(f->PreviewAbtastung(123, &s.r.m, &s.g.m, &s.b.m, &r.m, &g.m, &b.m), PVI_OK);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 5; ++j) {
            EXPECT_EQ(r.At(i, j), s.r.At(4 * i, 4 * j));
            EXPECT_EQ(b.At(i, j), s.b.At(4 * i, 4 * j));
        }
    // Both entries carry the size of the input, not that of the 4 x 5 preview.
    const CTimeTable* t = f->GetZeitTabelleFilter(0);
    ASSERT_EQ(t->count, 2);
    EXPECT_STREQ(t->texts[0], "Start : 13 17 0 0");
    EXPECT_STREQ(t->texts[1], "Ende : 13 17 0 0");
}

TEST(Vorschau, OutputsThatCannotHoldThePreviewAreRefused) {
    auto f = NeueFacade();
    Sechs s(13, 17);
    Vorschau(*f, 4, 0);
    // The preview needs four rows and the green plane has three. The other two would fit, yet they
    // must stay untouched, so all sizes have to be checked before the first write.
    Ebene klein(3, 5), ok(4, 5);
    EXPECT_EQ(f->PreviewAbtastung(0, &s.r.m, &s.g.m, &s.b.m, &ok.m, &klein.m, &ok.m), PVI_FEHLER_GROESSE);
    for (uint16_t v : ok.px) ASSERT_EQ(v, kUnberuehrt);
    Vorschau(*f, 1, 0);
    // For a plain copy a larger plane is refused too: one extra row is enough, so the sizes have
    // to match exactly.
    Ebene gross(14, 17);
    EXPECT_EQ(f->PreviewAbtastung(0, &s.r.m, &s.g.m, &s.b.m, &s.ro.m, &s.go.m, &gross.m), PVI_FEHLER_GROESSE);
    for (uint16_t v : s.ro.px) ASSERT_EQ(v, kUnberuehrt);
    EXPECT_EQ(f->PreviewAbtastung(0, &s.r.m, nullptr, &s.b.m, &s.ro.m, &s.go.m, &s.bo.m), PVI_FEHLER_GROESSE);
    // A huge step is a one-pixel preview, not an overflow.
    Vorschau(*f, 0x7fffffff, 0);
    // Rounding up as rows + step - 1 would exceed the int range with this step. The expected
    // result is the single pixel at (0, 0).
    Ebene eins(1, 1), e2(1, 1), e3(1, 1);
    EXPECT_EQ(f->PreviewAbtastung(0, &s.r.m, &s.g.m, &s.b.m, &eins.m, &e2.m, &e3.m), PVI_OK);
    EXPECT_EQ(eins.At(0, 0), s.r.At(0, 0));
}

}  // namespace
