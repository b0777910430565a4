// The facade's high-frame pattern operations: core and border strips over
// the read-out patterns of the camera's fast modes.
#include "FacadeFixture.h"

#include "base/Alloc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace pvitest;

namespace {

// The kind decides the output's shape: A keeps the number of rows, the others double it, and Grau
// writes a single plane where the others write three.
enum class Art { A, B, D, Grau };

struct Fall {
    const char* name;
    Art art;
    int periode;
    int p;  // input columns per output column (D: per 4 output columns)
    // Null for the grey pattern, whose operation takes one output plane and so has another
    // signature; Lauf must check the kind before it calls through this pointer.
    int (PavetInterpolationsInterface1::*drei)(int, CBereich_Offset*, CI2Matrix*, CI2Matrix*, CI2Matrix*,
                                               CI2Matrix*);
};

using P = PavetInterpolationsInterface1;
// For A the column step p is half the period and for B and Grau a quarter: A12 has 6, B12 has 3.
// The step of D10 covers four output columns, so Ausgabe does not divide by it.
const Fall kFaelle[] = {
    {"A12", Art::A, 12, 6, &P::HFInterpolationA12},   {"A16", Art::A, 16, 8, &P::HFInterpolationA16},
    {"A4", Art::A, 4, 2, &P::HFInterpolationA4},      {"A8", Art::A, 8, 4, &P::HFInterpolationA8},
    {"A10", Art::A, 10, 5, &P::HFInterpolationA10},   {"B12", Art::B, 12, 3, &P::HFInterpolationB12},
    {"B16", Art::B, 16, 4, &P::HFInterpolationB16},   {"B4", Art::B, 4, 1, &P::HFInterpolationB4},
    {"B8", Art::B, 8, 2, &P::HFInterpolationB8},      {"D10", Art::D, 10, 10, &P::HFInterpolationD10},
    {"Grau8", Art::Grau, 8, 2, nullptr},
};

// Output size of a whole frame of the pattern.
void Ausgabe(const Fall& c, int rows, int cols, int& outRows, int& outCols) {
    // For 36 x 72 input A12 gives 36 x 12 and B12 gives 72 x 24; D10 turns 36 x 60 into 72 x 24.
    // The divisions round down, so incomplete steps at the right edge yield no column.
    outRows = c.art == Art::A ? rows : 2 * rows;
    outCols = c.art == Art::D ? cols * 4 / 10 : cols / c.p;
}

// Three distinct levels, so that exchanged planes or mixed colours show up as deviations.
const int kRot = 1000, kGruen = 2000, kBlau = 3000;

int Lauf(P& f, const Fall& c, int id, CBereich_Offset* reg, Bild& bild) {
    // The grey operation writes the green plane only; red and blue keep their initial content, and
    // a test must not check them.
    if (c.art == Art::Grau) return f.HFGrauInterpolationB8(id, reg, &bild.raw.m, &bild.g.m);
    return (f.*c.drei)(id, reg, &bild.raw.m, &bild.r.m, &bild.g.m, &bild.b.m);
}

// Positions of the plane whose value differs from v.
int Abweichungen(const Ebene& e, int v) {
    int n = 0;
    for (uint16_t x : e.px) n += x != v;
    return n;
}

}  // namespace

// A flat scene stays flat over the whole output, the border strips included,
// for every pattern and every id that names an object of its series.
TEST(FacadeHFMuster, FlatScenesStayFlatIncludingTheBorderStrips) {
    for (const Fall& c : kFaelle) {
        // D runs D002 whatever the id; the grey core's id only sets its width.
        std::vector<int> ids = {3014, 3015, 0};
        if (c.art == Art::Grau) ids = {3009, 3015};
        if (c.art == Art::A) ids = {3002, 3004, 3014};
        if (c.art == Art::B) ids = {3008, 3011, 3013, 3015};
        for (int id : ids) {
            auto f = NeueFacade();
            // Six periods give 12 output columns for A and 24 for all the other kinds, whatever
            // the period.
            const int rows = 36, cols = 6 * c.periode;
            int outRows = 0, outCols = 0;
            Ausgabe(c, rows, cols, outRows, outCols);
            Bild bild(rows, cols, outRows, outCols);
            if (c.art == Art::Grau)
                bild.Mosaic(0, [](int, int) { return Rgb{kGruen, kGruen, kGruen}; });
            else
                bild.Mosaic(0, [](int, int) { return Rgb{kRot, kGruen, kBlau}; });
            CBereich_Offset reg = Bereich(0, 0, rows - 1, cols - 1, 0);
            ASSERT_EQ(Lauf(*f, c, id, &reg, bild), PVI_OK) << c.name << " " << id;
            EXPECT_EQ(Abweichungen(bild.g, kGruen), 0) << c.name << " " << id;
            if (c.art != Art::Grau) {
                EXPECT_EQ(Abweichungen(bild.r, kRot), 0) << c.name << " " << id;
                EXPECT_EQ(Abweichungen(bild.b, kBlau), 0) << c.name << " " << id;
            }
            const auto s = Schritte(*f);
            const std::vector<std::string> erwartet = {"Start",       "Kernbereich",  "Linker Rand",
                                                       "Rechter Rand", "Oberer Rand", "Unterer Rand"};
            ASSERT_EQ(s.size(), erwartet.size()) << c.name;
            for (size_t i = 0; i < s.size(); ++i) {
                // The step ids count up without a gap: the core runs first, then the strips left,
                // right, top and bottom.
                EXPECT_EQ(s[i].first, static_cast<int>(i)) << c.name;
                EXPECT_EQ(s[i].second, erwartet[i]) << c.name;
            }
        }
    }
}

// With block 3001 at 0 the three-plane border is zeroed outside the core of
// the id's width; the grey plane keeps what the core computed.
TEST(FacadeHFMuster, BorderSwitchOffZeroesTheThreePlaneBorderOnly) {
    auto f = NeueFacade();
    int aus[1] = {0};
    ASSERT_EQ(f->SetParameter(3001, aus, nullptr), PVI_OK);
    const int rows = 36, cols = 72;
    Bild bild(rows, cols, 2 * rows, cols / 3);
    bild.Mosaic(0, [](int, int) { return Rgb{kRot, kGruen, kBlau}; });
    CBereich_Offset reg = Bereich(0, 0, rows - 1, cols - 1, 0);
    ASSERT_EQ(f->HFInterpolationB12(3015, &reg, &bild.raw.m, &bild.r.m, &bild.g.m, &bild.b.m), PVI_OK);
    // The width of 6 counts output columns, and twice that in rows because this pattern doubles
    // them. Of 72 x 24 output pixels the core is rows 12 to 59 and columns 6 to 17.
    const int w = f->GetMaxRand(3015);
    ASSERT_EQ(w, 6);
    for (int y = 0; y < 2 * rows; ++y)
        for (int x = 0; x < cols / 3; ++x) {
            const bool kern = y >= 2 * w && y < 2 * rows - 2 * w && x >= w && x < cols / 3 - w;
            // Pixels outside the core must be 0, not the marker value they held before, so the
            // operation has to clear them actively.
            ASSERT_EQ(bild.r.At(y, x), kern ? kRot : 0) << y << " " << x;
            ASSERT_EQ(bild.b.At(y, x), kern ? kBlau : 0) << y << " " << x;
        }
    const auto s = Schritte(*f);
    // With the border off no strip steps are recorded, only the start and the core.
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[1].second, "Kernbereich");

    // D: fixed widths 2 (columns) and 4 (rows) whatever the id.
    Bild d(rows, 60, 2 * rows, 24);
    d.Mosaic(0, [](int, int) { return Rgb{kRot, kGruen, kBlau}; });
    CBereich_Offset regD = Bereich(0, 0, rows - 1, 59, 0);
    ASSERT_EQ(f->HFInterpolationD10(3002, &regD, &d.raw.m, &d.r.m, &d.g.m, &d.b.m), PVI_OK);
    for (int y = 0; y < 2 * rows; ++y)
        for (int x = 0; x < 24; ++x) {
            // The two widths times 4 give 8 columns and 16 rows, so the core is rows 16 to 55 and
            // columns 8 to 15. The id 3002 passed here has no influence on that.
            const bool kern = y >= 16 && y < 2 * rows - 16 && x >= 8 && x < 24 - 8;
            ASSERT_EQ(d.g.At(y, x), kern ? kGruen : 0) << y << " " << x;
        }

    Bild grau(rows, 48, 2 * rows, 24);
    grau.Mosaic(0, [](int, int) { return Rgb{kGruen, kGruen, kGruen}; });
    CBereich_Offset regG = Bereich(0, 0, rows - 1, 47, 0);
    ASSERT_EQ(f->HFGrauInterpolationB8(3015, &regG, &grau.raw.m, &grau.g.m), PVI_OK);
    // This counts the pixels that are not 0; a count equal to the plane's size means that not one
    // was cleared.
    EXPECT_EQ(Abweichungen(grau.g, 0), static_cast<int>(grau.g.px.size()));  // nothing zeroed
    EXPECT_EQ(grau.g.At(rows, 12), kGruen);
}

// Each operation sets the pattern ints it needs; the others keep theirs.
TEST(FacadeHFMuster, PatternIntsKeepWhatTheLastOperationSet) {
    auto f = NeueFacade();
    const int rows = 24;
    Bild b(rows, 60, 2 * rows, 24);
    b.Mosaic(0, [](int, int) { return Rgb{kRot, kGruen, kBlau}; });
    // All four operations share this 48-column region and the same output planes. A4 needs the
    // most width, 48 / 2 = 24 columns, which is just what the planes have.
    CBereich_Offset reg = Bereich(0, 0, rows - 1, 47, 0);
    auto muster = [&] { return std::vector<int>(f->hfMuster, f->hfMuster + 5); };
    ASSERT_EQ(f->HFInterpolationD10(3015, &reg, &b.raw.m, &b.r.m, &b.g.m, &b.b.m), PVI_OK);
    EXPECT_EQ(muster(), (std::vector<int>{10, 2, 10, 4, 4}));
    ASSERT_EQ(f->HFInterpolationA16(3002, &reg, &b.raw.m, &b.r.m, &b.g.m, &b.b.m), PVI_OK);
    // The first three ints are this operation's own, with the period 16 and the column step 8. The
    // two 4s at the end are left over from D10.
    EXPECT_EQ(muster(), (std::vector<int>{16, 1, 8, 4, 4}));
    ASSERT_EQ(f->HFInterpolationB12(3015, &reg, &b.raw.m, &b.r.m, &b.g.m, &b.b.m), PVI_OK);
    EXPECT_EQ(muster(), (std::vector<int>{12, 1, 3, 2, 1}));
    ASSERT_EQ(f->HFInterpolationA4(3014, &reg, &b.raw.m, &b.r.m, &b.g.m, &b.b.m), PVI_OK);
    // Here the closing 2 and 1 come from B12 in the same way, so the result of this check depends
    // on the order of the calls.
    EXPECT_EQ(muster(), (std::vector<int>{4, 1, 2, 2, 1}));
}

TEST(FacadeHFMuster, A16With3002RunsA001AndA12RunsThePeriod12Object) {
    auto f = NeueFacade();
    const int rows = 24, cols = 96;
    Bild b(rows, cols, rows, cols / 6);
    b.Textur(0);
    CBereich_Offset reg = Bereich(0, 0, rows - 1, cols - 1, 0);
    int aus[1] = {0};
    // Switching the border off keeps the strips out, so the objects' state checked below comes
    // from the core run alone.
    ASSERT_EQ(f->SetParameter(3001, aus, nullptr), PVI_OK);
    ASSERT_EQ(f->HFInterpolationA12(3002, &reg, &b.raw.m, &b.r.m, &b.g.m, &b.b.m), PVI_OK);
    EXPECT_GT(f->hf.hf001.outColumnCount, 0);
    // An object's column count is still 0 while it has not run, which shows which of the two did
    // the work. This only holds before the A16 call, so the order matters.
    EXPECT_EQ(f->hf.a001.outColumnCount, 0);
    Bild c(rows, cols, rows, cols / 8);
    c.Textur(0);
    ASSERT_EQ(f->HFInterpolationA16(3002, &reg, &c.raw.m, &c.r.m, &c.g.m, &c.b.m), PVI_OK);
    EXPECT_EQ(f->hf.a001.period, 16);
    EXPECT_GT(f->hf.a001.outColumnCount, 0);
    // ... while the border width of 3002 is still that of the period-12 object.
    EXPECT_EQ(f->GetMaxRand(3002), f->hf.hf001.GetMaxRand());
}

TEST(FacadeHFMuster, RefusesWhatItCannotRunAndChangesNothing) {
    auto f = NeueFacade();
    Bild b(24, 48, 48, 16);
    b.Textur(0);
    // Each region starts outside the 24 x 48 frame or, in the last case, ends before it starts. An
    // end beyond the frame is no reason for refusal by itself, as the wider region further down
    // shows.
    for (CBereich_Offset aussen : {Bereich(-1, 0, 23, 47, 0), Bereich(24, 0, 30, 47, 0), Bereich(0, 48, 23, 50, 0),
                                   Bereich(9, 0, 8, 47, 0)})
        EXPECT_EQ(f->HFInterpolationB12(3015, &aussen, &b.raw.m, &b.r.m, &b.g.m, &b.b.m), PVI_FEHLER_GROESSE);
    EXPECT_EQ(f->HFInterpolationB12(3015, nullptr, &b.raw.m, &b.r.m, &b.g.m, &b.b.m), PVI_FEHLER_GROESSE);
    CBereich_Offset reg = Bereich(0, 0, 23, 47, 0);
    // One column short of the 48 / 3 = 16 needed. Only blue gets this plane, so all three outputs
    // have to be checked, not just the first.
    Ebene klein(48, 15);
    EXPECT_EQ(f->HFInterpolationB12(3015, &reg, &b.raw.m, &b.r.m, &b.g.m, &klein.m), PVI_FEHLER_GROESSE);
    EXPECT_EQ(f->HFGrauInterpolationB8(3015, &reg, nullptr, &b.g.m), PVI_FEHLER_GROESSE);
    EXPECT_TRUE(b.Unberuehrt());
    // On a new facade these ints are zero; that they still are shows that input is refused before
    // the pattern is set.
    EXPECT_EQ(std::vector<int>(f->hfMuster, f->hfMuster + 5), (std::vector<int>{0, 0, 0, 0, 0}));

    // The camera core's region ends one row and column past the frame: the
    // run stays inside it and fills the planes as for the exact region.
    Bild flach(24, 48, 48, 16), genau(24, 48, 48, 16);
    for (Bild* x : {&flach, &genau}) x->Mosaic(0, [](int, int) { return Rgb{kRot, kGruen, kBlau}; });
    // Ends are inclusive, so 24 and 48 lie one past the last row 23 and the last column 47.
    CBereich_Offset weiter = Bereich(0, 0, 24, 48, 0);
    ASSERT_EQ(f->HFInterpolationB12(3015, &weiter, &flach.raw.m, &flach.r.m, &flach.g.m, &flach.b.m), PVI_OK);
    ASSERT_EQ(f->HFInterpolationB12(3015, &reg, &genau.raw.m, &genau.r.m, &genau.g.m, &genau.b.m), PVI_OK);
    EXPECT_EQ(flach.g.px, genau.g.px);
}

// The row interpolations take no notice of their id.
TEST(FacadeHFMuster, RowInterpolationsGiveTheSameResultForEveryId) {
    auto f = NeueFacade();
    // Four output columns for every ten input columns make 8 out of 20. The comparison relies on
    // both images getting the same texture.
    Bild a(4, 20, 5, 8), b(4, 20, 5, 8);
    a.Textur(0);
    b.Textur(0);
    CBereich_Offset reg = Bereich(0, 0, 3, 19, 0);
    ASSERT_EQ(f->HFZeilenInterpolation_10_4__1_2(3014, &reg, &a.raw.m, &a.r.m, &a.g.m, &a.b.m), PVI_OK);
    // No object has the id -5, yet the call must succeed and match the one with 3014.
    ASSERT_EQ(f->HFZeilenInterpolation_10_4__1_2(-5, &reg, &b.raw.m, &b.r.m, &b.g.m, &b.b.m), PVI_OK);
    EXPECT_EQ(a.r.px, b.r.px);
    EXPECT_EQ(a.g.px, b.g.px);
    EXPECT_EQ(a.b.px, b.b.px);
}

// A strip whose temporary planes cannot be had ends the run with 2; the
// binning prefilter likewise.
TEST(FacadeHFMuster, StripPlanesThatCannotBeHadAnswer2) {
    auto f = NeueFacade();
    const int rows = 24, cols = 48;
    Bild b(rows, cols, 2 * rows, cols / 3);
    b.Mosaic(0, [](int, int) { return Rgb{kRot, kGruen, kBlau}; });
    CBereich_Offset reg = Bereich(0, 0, rows - 1, cols - 1, 0);
    {
        // The border is left at its default here, since with block 3001 at 0 no strip would run.
        // The failure ends with the braces, so the later runs can allocate again.
        pfbase::AllocationFailureScope scope(1, true);
        EXPECT_EQ(f->HFInterpolationB12(3015, &reg, &b.raw.m, &b.r.m, &b.g.m, &b.b.m), PVI_FEHLER_SPEICHER);
    }
    int block[6] = {3, 1, 3, 0, 0, 0};
    ASSERT_EQ(f->SetParameter(5003, block, nullptr), PVI_OK);
    // The planes have 48 / 3 = 16 columns and as many rows as the input.
    Ebene p1(rows, 16), p2(rows, 16), p3(rows, 16);
    {
        pfbase::AllocationFailureScope scope(1, true);
        EXPECT_EQ(f->BinningInterpolation(5004, 0, &b.raw.m, &p1.m, &p2.m, &p3.m), PVI_FEHLER_SPEICHER);
    }
    // The prefilter needs its memory before any result is written, so the output still holds the
    // marker value.
    EXPECT_EQ(Abweichungen(p1, kUnberuehrt), 0);
    // Afterwards both run again.
    EXPECT_EQ(f->HFInterpolationB12(3015, &reg, &b.raw.m, &b.r.m, &b.g.m, &b.b.m), PVI_OK);
    // A full check of the plane, strips included, shows that the failed run left nothing behind
    // that spoils the next one.
    EXPECT_EQ(Abweichungen(b.r, kRot), 0);
    EXPECT_EQ(f->BinningInterpolation(5004, 0, &b.raw.m, &p1.m, &p2.m, &p3.m), PVI_OK);
}
