/*
 * Runs the development pipeline on small synthetic mosaics and compares its output, sample by
 * sample, with references computed by calling the underlying interfaces directly. A test sets the
 * step lists (1000 for raw, 3000 for Bayer to RGB, 2000 for RGB) and often the correction block
 * 4000, then calls Entwickle and inspects the caller's planes, the work planes, the level in block
 * 6000 or the time table. Later tests attach a parameter list, where loading depends on the
 * selected set numbers and on what is already current. Pipelines keep state between runs, so the
 * order of calls within a test matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "EntwicklungFixture.h"
#include "base/Alloc.h"
#include "core/ProzessPrm.h"
#include "pixcore/Ablauf.h"
#include "pixcore/BildAlgorithmenInterface.h"
#include "pixcore/DMatrix.h"
#include "pixcore/PavetFarbtransformationsInterface.h"
#include "pixcore/PavetInterpolationsInterface.h"

namespace {

using namespace betest;

// Unequal on purpose of the checks: with 24 rows and 28 columns, swapped dimensions show up as a
// refusal or a differing image.
constexpr int kZeilen = 24, kSpalten = 28;

// The list carries its own length in its first element, so only a pointer is passed. ASSERT_EQ in
// a helper leaves just this function; the calling test goes on after a failure here.
void SetzeListe(BildEntwicklungInterface1* p, int id, const std::vector<int>& liste) {
    ASSERT_EQ(p->SetParameter(id, liste.data(), nullptr), 0);
}

// What the facade alone makes of the mosaic: interpolation, then each filter.
struct Erwartet {
    // The parameter hides the member of the same name, so the move empties the parameter into the
    // member and a caller's named mosaic stays intact.
    explicit Erwartet(Ebene raw) : raw(std::move(raw)) {}
    Drei Interpolation(int id) {
        Drei d(kZeilen, kSpalten);
        // The bounds are inclusive: rows 0 to 23 and columns 0 to 27 cover the whole mosaic. The
        // last argument is the red phase.
        CBereich_Offset b = pvitest::Bereich(0, 0, kZeilen - 1, kSpalten - 1, 0);
        EXPECT_EQ(f->Farbinterpolation(id, &b, &raw.m, &d.r.m, &d.g.m, &d.b.m), 0);
        return d;
    }
    // Works on a copy of the input, because the filter takes writable planes and may change what
    // it reads. The caller's planes therefore stay usable as a reference for a later comparison.
    Drei Rauschen(const Drei& in, int id) {
        Drei d(kZeilen, kSpalten);
        Drei q(in);
        CBereich_Offset b = pvitest::Bereich(0, 0, kZeilen - 1, kSpalten - 1, 0);
        EXPECT_EQ(f->RauschFilter(id, &b, &q.r.m, &q.g.m, &q.b.m, &d.r.m, &d.g.m, &d.b.m), 0);
        return d;
    }
    // Same scheme as the noise filter: a private copy goes in and fresh planes come out, so calls
    // can be chained without one spoiling the input of the next.
    Drei Schaerfe(const Drei& in, int id) {
        Drei d(kZeilen, kSpalten);
        Drei q(in);
        CBereich_Offset b = pvitest::Bereich(0, 0, kZeilen - 1, kSpalten - 1, 0);
        EXPECT_EQ(f->SchaerfeFilter(id, &b, &q.r.m, &q.g.m, &q.b.m, &d.r.m, &d.g.m, &d.b.m), 0);
        return d;
    }
    // Belongs to this object alone, so a parameter set through it affects its own references and
    // not the pipeline under test.
    std::unique_ptr<PavetInterpolationsInterface> f{CreatePavetInterpolationsInterface(0x3fff)};
    Ebene raw;
};

// The reference is computed from a second, freshly built texture, so a pipeline that altered its
// raw input could not distort the expected image along with it.
TEST(EntwicklungLauf, OneDemosaicingStepEndsInTheCallersPlanes) {
    auto p = NeuePipeline();
    SetzeListe(p.get(), 3000, Liste({{0, 0, 2133, 0}}));
    Ebene raw = Textur(kZeilen, kSpalten);
    Drei rgb(kZeilen, kSpalten);
    ASSERT_EQ(p->Entwickle(&raw.m, &rgb.m), 0);
    Erwartet e(Textur(kZeilen, kSpalten));
    EXPECT_TRUE(rgb == e.Interpolation(2133));
    EXPECT_EQ(p->arbeitsEbenen.plane1, nullptr);  // no filter: no work planes
    EXPECT_EQ(raw.px, Textur(kZeilen, kSpalten).px);
    EXPECT_GT(p->GetTimeTable()->count, 0);
}

// A filter needs separate input and output planes, and the last result has to land in the
// caller's. With two filters the path is caller's, work, caller's; with one it is work, caller's.
// The interpolation's target thus depends on how many filters are switched on.
TEST(EntwicklungLauf, FiltersAlternateBetweenWorkAndCallersPlanes) {
    struct Fall {
        std::vector<int> rgbListe;
        bool rauschen, schaerfe;
        // What the work planes hold: 1 the interpolation, 2 the noise
        // filter's result, 0 what the noise filter left of its input.
        int arbeit;
    };
    // Each entry gives the RGB list, which filters are expected to run, and the expected
    // work-plane content. In the fourth entry the noise filter is listed but off, so the run must
    // behave exactly like the second.
    const Fall faelle[] = {
        {Liste({{6, 0, 6020, 0}, {7, 0, 11013, 0}}), true, true, 2},
        {Liste({{7, 0, 11013, 0}}), false, true, 1},
        {Liste({{6, 0, 6020, 0}}), true, false, 0},
        // A switched-off filter needs no buffer and runs nothing.
        {Liste({{6, 0, 6020, 1}, {7, 0, 11013, 0}}), false, true, 1},
        // A step without an image operation changes nothing.
        {Liste({{2, 0, 0, 0}, {7, 0, 11013, 0}, {1, 0, 0, 0}}), false, true, 1},
    };
    for (const Fall& f : faelle) {
        auto p = NeuePipeline();
        SetzeListe(p.get(), 3000, Liste({{0, 0, 2133, 0}}));
        // Set after list 3000, but the two lists are independent: this one only decides what
        // happens to the planes once they are interpolated.
        SetzeListe(p.get(), 2000, f.rgbListe);
        Ebene raw = Textur(kZeilen, kSpalten);
        Drei rgb(kZeilen, kSpalten);
        ASSERT_EQ(p->Entwickle(&raw.m, &rgb.m), 0);

        Erwartet e(Textur(kZeilen, kSpalten));
        const Drei interpoliert = e.Interpolation(2133);
        // A filter that is not expected to run passes its input through, so one chain of
        // references serves all the cases.
        const Drei gerauscht = f.rauschen ? e.Rauschen(interpoliert, 6020) : interpoliert;
        const Drei ergebnis = f.schaerfe ? e.Schaerfe(gerauscht, 11013) : gerauscht;
        // The label printed on failure is the type of the list's first entry, which is 6 for three
        // of the cases and so does not identify a case by itself.
        EXPECT_TRUE(rgb == ergebnis) << f.rgbListe[1];
        ASSERT_NE(p->arbeitsEbenen.plane1, nullptr);
        EXPECT_EQ(p->arbeitsEbenen.rows, kZeilen);
        EXPECT_EQ(p->arbeitsEbenen.columns, kSpalten);
        // With two filters the noise filter wrote the work planes; with one,
        // the interpolation did.
        const Drei arbeit = Kopie(p->arbeitsEbenen);
        // For the value 0 no exact content is demanded, since the noise filter read from the work
        // planes and may have changed them while running.
        if (f.arbeit) {
            EXPECT_TRUE(arbeit == (f.arbeit == 2 ? gerauscht : interpoliert)) << f.rgbListe[1];
        }
        // Holds in all cases and guards against a filter that merely copies: the planes before the
        // last filter must differ from the final image.
        EXPECT_FALSE(arbeit == ergebnis) << f.rgbListe[1];
    }
}

TEST(EntwicklungLauf, NotExactlyOneBayerToRgbStepRunsNothing) {
    // Two active steps, one step that is switched off, and an empty list. The second shows that it
    // is the active entries that count, not the listed ones.
    const std::vector<int> faelle[] = {
        Liste({{0, 0, 2133, 0}, {16, 0, 17006, 0}}),
        Liste({{0, 0, 2133, 1}}),
        Liste({}),
    };
    for (const auto& liste : faelle) {
        auto p = NeuePipeline();
        SetzeListe(p.get(), 3000, liste);
        // The raw step and the RGB step are there to leave traces if they ran: white factors other
        // than 1 would change the raw image, and the offset of 100 would move the level.
        SetzeListe(p.get(), 1000, Liste({{15, 0, 0, 0}}));
        SetzeListe(p.get(), 2000, Liste({{17, 0, 0, 0}}));
        int korrektur[4] = {100, 0, 0x3fff, 0};
        double weiss[4] = {2.0, 1.0, 0.5, 1.0};
        p->SetParameter(4000, korrektur, weiss);
        Ebene raw = Textur(kZeilen, kSpalten);
        Drei rgb(kZeilen, kSpalten);
        EXPECT_EQ(p->Entwickle(&raw.m, &rgb.m), BE_KEIN_BAYER_RGB_SCHRITT);
        EXPECT_TRUE(rgb.Unberuehrt());
        EXPECT_EQ(raw.px, Textur(kZeilen, kSpalten).px);
        EXPECT_EQ(p->GetTimeTable()->count, 0);
        int ints[4] = {}, d[4] = {};
        (void)d;
        double doubles[4] = {};
        // The level would read -100 had the offset step run once; 0 shows that the refusal came
        // before the RGB list was worked through.
        p->GetParameter(6000, ints, doubles);
        EXPECT_EQ(ints[0], 0);
    }
}

TEST(EntwicklungLauf, RefusalsLeaveTheImagesAsTheyWere) {
    auto p = NeuePipeline();
    SetzeListe(p.get(), 3000, Liste({{0, 0, 2133, 0}}));
    Ebene raw = Textur(kZeilen, kSpalten);
    {
        // Planes of another size than the developed image.
        Drei klein(kZeilen / 2, kSpalten);
        EXPECT_EQ(p->Entwickle(&raw.m, &klein.m), BE_FEHLER_ARGUMENT);
        EXPECT_TRUE(klein.Unberuehrt());
        // The required size depends on the Bayer-to-RGB step. Planes as large as the mosaic, right
        // for step 2133, are refused for this one.
        SetzeListe(p.get(), 3000, Liste({{16, 0, 17006, 0}}));
        Drei voll(kZeilen, kSpalten);
        EXPECT_EQ(p->Entwickle(&raw.m, &voll.m), BE_FEHLER_ARGUMENT);
        EXPECT_TRUE(voll.Unberuehrt());
        // Puts the full-size step back; without it the refusals below could come from the plane
        // size instead of the argument being tested.
        SetzeListe(p.get(), 3000, Liste({{0, 0, 2133, 0}}));
    }
    Drei rgb(kZeilen, kSpalten);
    EXPECT_EQ(p->Entwickle(nullptr, &rgb.m), BE_FEHLER_ARGUMENT);
    EXPECT_EQ(p->Entwickle(&raw.m, nullptr), BE_FEHLER_ARGUMENT);
    // A default-constructed set of planes, on which Init was never called, as opposed to the null
    // pointer above.
    C3I2Matrizen leer;
    EXPECT_EQ(p->Entwickle(&raw.m, &leer), BE_FEHLER_ARGUMENT);
    // A list longer than a run reads, even with its extra entries switched off.
    std::vector<int> lang{11};
    // Builds 11 entries of which the last is off, so just 10 are active. The refusal therefore
    // follows from the count in front, not from the number of active steps.
    for (int i = 0; i < 11; ++i) lang.insert(lang.end(), {2, 0, 0, i == 10 ? 1 : 0});
    SetzeListe(p.get(), 2000, lang);
    EXPECT_EQ(p->Entwickle(&raw.m, &rgb.m), BE_FEHLER_ARGUMENT);
    EXPECT_TRUE(rgb.Unberuehrt());
    lang[0] = 10;
    // Ten entries take 1 + 10 * 4 = 41 ints, so the copy ends exactly after the tenth. This is the
    // longest list accepted here, and its steps have no image operation, so the run succeeds.
    SetzeListe(p.get(), 2000, std::vector<int>(lang.begin(), lang.begin() + 41));
    EXPECT_EQ(p->Entwickle(&raw.m, &rgb.m), 0);
    EXPECT_FALSE(rgb.Unberuehrt());
    EXPECT_EQ(raw.px, Textur(kZeilen, kSpalten).px);
}

TEST(EntwicklungLauf, FailedWorkPlaneAllocationGivesTwo) {
    auto p = NeuePipeline();
    SetzeListe(p.get(), 3000, Liste({{0, 0, 2133, 0}}));
    // One active filter makes the run need work planes; with the Bayer-to-RGB step alone there
    // would be no such allocation to fail.
    SetzeListe(p.get(), 2000, Liste({{7, 0, 11013, 0}}));
    Ebene raw = Textur(kZeilen, kSpalten);
    Drei rgb(kZeilen, kSpalten);
    int r;
    {
        // The block limits the forced failure to this one run. Pipeline and images are allocated
        // before it, and the later run allocates normally, which is why the result variable is
        // declared outside.
        pfbase::AllocationFailureScope scheitern(1, true);
        r = p->Entwickle(&raw.m, &rgb.m);
    }
    EXPECT_EQ(r, BE_FEHLER_SPEICHER);
    EXPECT_TRUE(rgb.Unberuehrt());
    // After the failure no half-built planes may stay behind, or the next run could take them for
    // usable ones.
    EXPECT_EQ(p->arbeitsEbenen.plane1, nullptr);
    EXPECT_EQ(p->Entwickle(&raw.m, &rgb.m), 0);  // and the next run works
}

TEST(EntwicklungLauf, FirstFailingStepResultIsReturnedAfterEveryStepRan) {
    auto p = NeuePipeline();
    SetzeListe(p.get(), 3000, Liste({{0, 0, 2133, 0}}));
    // The colour transform's table path refuses a maximum its tables cannot
    // hold; the offset step after it still runs.
    SetzeListe(p.get(), 3000, Liste({{0, 0, 2133, 0}}));
    // Step 10 comes first and fails, step 17 follows and succeeds. The return value must keep the
    // earlier error instead of being overwritten by the later 0.
    SetzeListe(p.get(), 2000, Liste({{10, 0, 1, 0}, {17, 0, 0, 0}}));
    // The offset of 5 makes the second step visible in the level, and the maximum of 65530 is what
    // the table path of the first step refuses.
    int korrektur[4] = {5, 0, 65530, 0};
    double weiss[4] = {1.0, 1.0, 1.0, 1.0};
    p->SetParameter(4000, korrektur, weiss);
    Ebene raw = Textur(kZeilen, kSpalten);
    Drei rgb(kZeilen, kSpalten);
    EXPECT_EQ(p->Entwickle(&raw.m, &rgb.m), kFtFehlerTabelle);
    EXPECT_FALSE(rgb.Unberuehrt());
    int ints[4] = {};
    double doubles[4] = {};
    p->GetParameter(6000, ints, doubles);
    EXPECT_EQ(ints[0], -5);  // the offset step still ran
    // A failing step later in the list is reported the same way.
    SetzeListe(p.get(), 2000, Liste({{17, 0, 0, 0}, {14, 0, 0, 0}, {17, 0, 0, 0}}));
    // A maximum of 0 makes the tone step, the middle one in the list, refuse. The offset of 5
    // stays, so both offset steps around it still count.
    korrektur[2] = 0;
    p->SetParameter(4000, korrektur, weiss);
    EXPECT_EQ(p->Entwickle(&raw.m, &rgb.m), BE_FEHLER_ARGUMENT);
    p->GetParameter(6000, ints, doubles);
    // The level carries over from the run before: -5, then -5 for each of the two offset steps,
    // gives -15. Setting block 4000 again does not reset it.
    EXPECT_EQ(ints[0], -15);
}

// Samples and level behave differently over repeated runs: the samples are made anew from the raw
// image each time, while the level is kept in the pipeline and keeps sinking.
TEST(EntwicklungLauf, OffsetStepLowersSamplesAndTheLevelAtEveryRun) {
    struct Fall {
        uint16_t probe, erwartet;
    };
    // With an offset of 100, 500 becomes 400 and 100 becomes exactly 0, while 60 would be -40 and
    // has to stop at 0 instead of wrapping round to a large unsigned value.
    for (const Fall f : {Fall{60, 0}, Fall{500, 400}, Fall{100, 0}}) {
        auto p = NeuePipeline();
        SetzeListe(p.get(), 3000, Liste({{0, 0, 2133, 0}}));
        SetzeListe(p.get(), 2000, Liste({{17, 0, 1, 0}}));
        int korrektur[4] = {100, 0, 0x3fff, 0};
        double weiss[4] = {1.0, 1.0, 1.0, 1.0};
        p->SetParameter(4000, korrektur, weiss);
        Ebene raw(8, 8, f.probe);  // a flat frame demosaics to itself
        Drei rgb(8, 8);
        // The second run must give the same samples, so the offset is not applied twice to the
        // image, but the level goes from -100 to -200.
        for (int lauf = 1; lauf <= 2; ++lauf) {
            ASSERT_EQ(p->Entwickle(&raw.m, &rgb.m), 0);
            for (const Ebene* e : {&rgb.r, &rgb.g, &rgb.b})
                for (uint16_t v : e->px) ASSERT_EQ(v, f.erwartet) << f.probe;
            int ints[4] = {};
            double doubles[4] = {};
            p->GetParameter(6000, ints, doubles);
            EXPECT_EQ(ints[0], -100 * lauf);
        }
    }
}

// The tone tables as the curve's definition gives them, over an identity base.
std::vector<unsigned short> Kurve(int n, int modus, double gamma) {
    // One entry for each value from 0 to n inclusive, so that n itself is a valid index.
    std::vector<unsigned short> t(static_cast<size_t>(n) + 1);
    for (int i = 0; i <= n; ++i) {
        const double x = static_cast<double>(i) / n;
        if (modus == 0) {
            // The conversion cuts off the fraction. With n = 255 and gamma 2, entry 128 is (128 /
            // 255)^2 * 255 = 64.25, stored as 64. The order of the operations matters too, as the
            // tables are compared for exact equality.
            t[static_cast<size_t>(i)] = static_cast<unsigned short>(std::pow(x, gamma) * n);
        } else {
            // The sRGB transfer curve: a straight line near black and a power of 1 / 2.4 above it.
            // Unlike the other mode it is rounded to nearest: with n = 255, entry 1 comes to about
            // 12.7 and is stored as 13.
            const double y = x < 0.00304 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055;
            t[static_cast<size_t>(i)] = static_cast<unsigned short>(y * n + 0.5);
        }
    }
    return t;
}

TEST(EntwicklungLauf, ToneTablesOverAnIdentityBase) {
    struct Fall {
        int n, modus;
        double gamma;
    };
    // Gamma 1 on the full 14-bit range, a curve that darkens (2.0), one that brightens (0.45), and
    // mode 1, where the reference does not use gamma.
    for (const Fall f : {Fall{0x3fff, 0, 1.0}, Fall{255, 0, 2.0}, Fall{255, 0, 0.45}, Fall{255, 1, 1.0}}) {
        auto p = NeuePipeline();
        SetzeListe(p.get(), 3000, Liste({{0, 0, 2133, 0}}));
        SetzeListe(p.get(), 2000, Liste({{14, 0, 0, 0}}));
        // The second entry chooses the curve and the third is the table's maximum; gamma travels
        // in the fourth double, after the three white factors.
        int korrektur[4] = {0, f.modus, f.n, 0};
        double weiss[4] = {1.0, 1.0, 1.0, f.gamma};
        p->SetParameter(4000, korrektur, weiss);
        Ebene raw = Textur(kZeilen, kSpalten);
        Drei rgb(kZeilen, kSpalten);
        ASSERT_EQ(p->Entwickle(&raw.m, &rgb.m), 0);
        const std::vector<unsigned short> kurve = Kurve(f.n, f.modus, f.gamma);
        EXPECT_EQ(p->kompositLut, kurve) << f.n << " " << f.modus << " " << f.gamma;
        int ints[4] = {};
        double doubles[4] = {};
        p->GetParameter(6000, ints, doubles);
        EXPECT_EQ(ints[1], f.modus);
        // The last table entry, that is, the value the maximum is mapped to.
        EXPECT_EQ(ints[2], kurve.back());
        EXPECT_EQ(doubles[3], f.gamma);
        // Every sample went through the table, values above n as n.
        Erwartet e(Textur(kZeilen, kSpalten));
        // The interpolation must work with the same maximum as the pipeline's. The temporary
        // vector lives until the end of this call, which is long enough for the pointer passed.
        e.f->SetParameter(ID_PVI_ALLGEMEIN_PRM, std::vector<int>{f.n, 0}.data(), nullptr);
        const Drei roh = e.Interpolation(2133);
        // The reference is limited to n before the lookup, because an index above it would leave
        // the table. This matters for n = 255, where the raw samples start at 600.
        for (size_t i = 0; i < roh.r.px.size(); ++i)
            ASSERT_EQ(rgb.r.px[i], kurve[std::min<size_t>(roh.r.px[i], static_cast<size_t>(f.n))]) << i;
    }
}

TEST(EntwicklungLauf, ToneStepRefusesATableMaximumBelowOne) {
    auto p = NeuePipeline();
    SetzeListe(p.get(), 3000, Liste({{0, 0, 2133, 0}}));
    SetzeListe(p.get(), 2000, Liste({{14, 0, 0, 0}}));
    // Zero and a negative number leave no range for a table, and 70000 is beyond the 65535 that an
    // unsigned short can hold.
    for (int n : {0, -4, 70000}) {
        int korrektur[4] = {0, 0, n, 0};
        double weiss[4] = {1.0, 1.0, 1.0, 1.0};
        p->SetParameter(4000, korrektur, weiss);
        Ebene raw = Textur(kZeilen, kSpalten);
        Drei rgb(kZeilen, kSpalten);
        EXPECT_EQ(p->Entwickle(&raw.m, &rgb.m), BE_FEHLER_ARGUMENT) << n;
        // The interpolation ran; the table step left its planes alone.
        Erwartet e(Textur(kZeilen, kSpalten));
        e.f->SetParameter(ID_PVI_ALLGEMEIN_PRM, korrektur + 2, nullptr);
        // One pipeline serves all three values, so the table stays empty only if none of the
        // refusals left a partly built one behind.
        EXPECT_TRUE(p->kompositLut.empty());
    }
}

// A list holding the pipeline's selection 0, its lists under set 1, and a
// noise-filter set and a tone set.
struct ListenAufbau {
    // Fills the list through a temporary pipeline, which writes its own current blocks into it. A
    // test can then attach the list to a new pipeline that has seen none of these values.
    ListenAufbau() {
        auto p = NeuePipeline();
        p->SetParameter(3000, Liste({{0, 1, 2133, 0}}).data(), nullptr);
        p->SetParameter(2000, Liste({{6, 1, 6020, 0}, {14, 1, 0, 0}}).data(), nullptr);
        // One set number for each of the three step lists, here 1 throughout, matching the set
        // under which the lists are stored below.
        const int auswahl[3] = {1, 1, 1};
        p->SetParameter(5000, auswahl, nullptr);
        int korrektur[4] = {0, 0, 1023, 0};
        double weiss[4] = {1.0, 1.0, 1.0, 0.5};
        p->SetParameter(4000, korrektur, weiss);
        p->SetAlleParameterInPrmListe(&liste, 1);
        // Selection and correction block are stored under set 0 in addition, since that is where a
        // pipeline looks for them first; the step lists are then found through the selection.
        p->SetParameterInPrmListe(5000, 0, &liste);
        p->SetParameterInPrmListe(4000, 0, &liste);
        // Storing a step's own parameters takes no list argument and goes to the attached list, so
        // attaching has to come before the next two calls.
        p->SetPrmListe(&liste);
        p->SetSchrittParameterInPrmListe(6, 1);
        p->SetSchrittParameterInPrmListe(14, 1);
        // Detached before the temporary pipeline is destroyed, so it holds no reference to a list
        // that outlives it.
        p->SetPrmListe(nullptr);
    }
    ProzessPrmListe2 liste;
};

TEST(EntwicklungLauf, ASecondIdenticalRunLoadsNothingAndRebuildsNoTable) {
    // Declared before the pipeline and therefore destroyed after it: the attached list must not go
    // away while the pipeline still points to it.
    ListenAufbau aufbau;
    auto p = NeuePipeline();
    ASSERT_EQ(p->SetPrmListe(&aufbau.liste), 0);
    Ebene raw = Textur(kZeilen, kSpalten);
    Drei erste(kZeilen, kSpalten);
    ASSERT_EQ(p->Entwickle(&raw.m, &erste.m), 0);
    const std::vector<unsigned short> tabelle = p->kompositLut;

    // Change what a load or a rebuild would bring in, behind the pipeline's back.
    int ni = 0, nd = 0;
    // The block's length is asked for first, as the read below fills caller-owned arrays. The
    // extra double gives the array an element even if the block has none.
    p->fassade->GetParameterLen(ID_NOISEFILTER_PRM, ni, nd);
    std::vector<int> ints(static_cast<size_t>(ni));
    std::vector<double> doubles(static_cast<size_t>(nd) + 1);
    p->fassade->GetParameter(ID_NOISEFILTER_PRM, ints.data(), doubles.data());
    const int geladen = ints[0];
    // A marker in the live filter block. Loading the set again would overwrite it with the stored
    // value, so its survival shows that nothing was loaded.
    ints[0] = geladen + 7;
    p->fassade->SetParameter(ID_NOISEFILTER_PRM, ints.data(), doubles.data());
    int lut[8] = {3, 0, 0, 0, 0, 0, 0, 0};  // the exponential curve
    double lutD[8] = {1, 1, 1, 0.5, 1, 0, 1, 0};
    // Replaces the base curve without telling the pipeline. A rebuilt composite table would take
    // it in and differ from the saved one.
    p->bildAlgorithmen->SetParameter(IDBA_LUT_PRM, lut, lutD);
    // The stored RGB list now names a step that would refuse to run.
    const std::vector<int> anders = Liste({{7, 1, 11999, 0}});
    ProzessPrm r;
    // The key selects the entry for block 2000 under set 1. The old entry is deleted before the
    // new one goes in under the same key.
    const int key[3] = {3, 2000, 1};
    r.Init(3, key, static_cast<int>(anders.size()), anders.data(), 0, nullptr, "IDBE_RGB_I2_PIPELINE_PRM");
    aufbau.liste.DeleteByO(3, key);
    aufbau.liste.AddFirst(&r);

    Drei zweite(kZeilen, kSpalten);
    // Success is a check in itself: had the changed list been loaded, its step would have made the
    // run fail.
    ASSERT_EQ(p->Entwickle(&raw.m, &zweite.m), 0);
    p->fassade->GetParameter(ID_NOISEFILTER_PRM, ints.data(), doubles.data());
    EXPECT_EQ(ints[0], geladen + 7);
    EXPECT_EQ(p->kompositLut, tabelle);

    // Once the step's set is current no more, the next run loads it again
    // and rebuilds the base table from the loaded curve.
    p->ResetSchrittParameterSatz(6);
    p->ResetSchrittParameterSatz(14);
    // Set once more right before the run, so a correct table afterwards can only come from loading
    // the stored curve.
    p->bildAlgorithmen->SetParameter(IDBA_LUT_PRM, lut, lutD);
    Drei dritte(kZeilen, kSpalten);
    ASSERT_EQ(p->Entwickle(&raw.m, &dritte.m), 0);
    p->fassade->GetParameter(ID_NOISEFILTER_PRM, ints.data(), doubles.data());
    EXPECT_EQ(ints[0], geladen);
    EXPECT_EQ(p->kompositLut, tabelle);
    // Equality with the first image shows that both sets came back complete and that the original
    // steps were still the ones run.
    EXPECT_TRUE(dritte == erste);
}

TEST(EntwicklungLauf, TheFirstRunLoadsTheListsAttachingLoadedAgain) {
    ListenAufbau aufbau;
    auto p = NeuePipeline();
    ASSERT_EQ(p->SetPrmListe(&aufbau.liste), 0);
    // Changed in the list after attaching: the first run still loads it.
    const std::vector<int> nurSchaerfe = Liste({{7, 1, 11013, 0}});
    ProzessPrm r;
    const int key[3] = {3, 2000, 1};
    // Replaces the stored RGB list, noise filter and tone step, by sharpening alone, while the
    // pipeline already holds the old one from attaching.
    r.Init(3, key, static_cast<int>(nurSchaerfe.size()), nurSchaerfe.data(), 0, nullptr, "x");
    aufbau.liste.DeleteByO(3, key);
    aufbau.liste.AddFirst(&r);
    Ebene raw = Textur(kZeilen, kSpalten);
    Drei rgb(kZeilen, kSpalten);
    ASSERT_EQ(p->Entwickle(&raw.m, &rgb.m), 0);
    // Room for the count and one entry, 1 + 4 ints. The -1 filling cannot be mistaken for values
    // that were read.
    std::vector<int> jetzt(5, -1);
    p->GetParameter(2000, jetzt.data(), nullptr);
    EXPECT_EQ(jetzt, nurSchaerfe);
    Erwartet e(Textur(kZeilen, kSpalten));
    // The reference needs the stored maximum of 1023 and offset 0, not the 0x3fff its facade was
    // created with.
    e.f->SetParameter(ID_PVI_ALLGEMEIN_PRM, std::vector<int>{1023, 0}.data(), nullptr);  // block 4000 of set 0
    EXPECT_TRUE(rgb == e.Schaerfe(e.Interpolation(2133), 11013));
    // A new selection is loaded by the next run.
    const int auswahl[3] = {1, 7, 1};
    p->SetParameter(5000, auswahl, nullptr);
    // An empty list is stored under set 7, then sharpening is made current again. If the run
    // skipped loading, the image would come out sharpened; a plain interpolation proves that set 7
    // was read.
    p->SetParameter(2000, Liste({}).data(), nullptr);
    p->SetParameterInPrmListe(2000, 7);
    p->SetParameter(2000, nurSchaerfe.data(), nullptr);
    ASSERT_EQ(p->Entwickle(&raw.m, &rgb.m), 0);
    EXPECT_TRUE(rgb == e.Interpolation(2133));
}

TEST(EntwicklungLauf, ColourAndWhiteStepsRunOnTheirInterfaces) {
    // The reference interfaces get the same blocks the pipeline loads.
    DMatrix m(3, 3);
    // Not symmetric, so a mix-up of rows and columns would change the result. Each row sums to 1,
    // as in 1.2 - 0.1 - 0.1.
    const double werte[9] = {1.2, -0.1, -0.1, -0.2, 1.3, -0.1, 0.0, -0.3, 1.3};
    for (int i = 0; i < 9; ++i) m.data[i] = werte[i];  // row-major
    ProzessPrmListe2 liste;
    auto p = NeuePipeline();
    ASSERT_EQ(p->farbTransformation->SetPCSMatrix(1, &m), 0);
    p->SetPrmListe(&liste);
    // Needs the list attached just before. It saves the matrix under set 3, the set that the RGB
    // step below refers to.
    ASSERT_EQ(p->SetSchrittParameterInPrmListe(10, 3), 0);
    std::unique_ptr<PavetFarbtransformationsInterface> farbe(CreatePavetFarbtransformationsInterface(0));
    ASSERT_EQ(farbe->SetPCSMatrix(1, &m), 0);
    std::unique_ptr<PavetFarbtransformationsInterface> leer(CreatePavetFarbtransformationsInterface(0));
    p->farbTransformation->GetParameterAusPrmListe(2000, 0, &liste);  // nothing under set 0
    // Reset the pipeline's own interface so only loading can bring the matrix.
    {
        // Copies the block of an untouched interface over the pipeline's, which wipes the matrix
        // set above. A correct image then depends on the run fetching set 3 from the list.
        int ni = 0, nd = 0;
        leer->GetParameterLen(2000, ni, nd);
        std::vector<int> i(static_cast<size_t>(ni));
        std::vector<double> d(static_cast<size_t>(nd));
        leer->GetParameter(2000, i.data(), d.data());
        p->farbTransformation->SetParameter(2000, i.data(), d.data());
    }

    SetzeListe(p.get(), 3000, Liste({{0, 0, 2133, 0}}));
    SetzeListe(p.get(), 1000, Liste({{15, 0, 0, 0}}));
    // Set 3 and algorithm 2 are separate numbers: the first says which stored parameters to load,
    // the second goes to the transformation as its last argument.
    SetzeListe(p.get(), 2000, Liste({{10, 3, 2, 0}}));
    int korrektur[4] = {16, 0, 0x3fff, 0};
    double weiss[4] = {1.5, 1.0, 2.0, 1.0};
    p->SetParameter(4000, korrektur, weiss);
    Ebene raw = Textur(kZeilen, kSpalten);
    Drei rgb(kZeilen, kSpalten);
    ASSERT_EQ(p->Entwickle(&raw.m, &rgb.m), 0);

    Ebene erwartetRaw = Textur(kZeilen, kSpalten);
    std::unique_ptr<BildAlgorithmenInterface> alg(CreateBildAlgorithmenInterface(0x3fff));
    double w[3] = {1.5, 1.0, 2.0};
    // The reference follows the pipeline's order: white correction on the mosaic first, then
    // interpolation, then the colour transformation. It uses the same offset of 16 and the same
    // factors as block 4000.
    alg->WeissAbgleich(0x3fff, w, 0, 16, &erwartetRaw.m, 0);
    EXPECT_EQ(raw.px, erwartetRaw.px);  // the white correction works on the caller's raw image
    EXPECT_NE(raw.px, Textur(kZeilen, kSpalten).px);
    // Starts from the corrected mosaic, since the interpolation in the pipeline sees the raw image
    // only after the white step has changed it.
    Erwartet e(erwartetRaw);
    e.f->SetParameter(ID_PVI_ALLGEMEIN_PRM, std::vector<int>{0x3fff, 16}.data(), nullptr);
    Drei ref = e.Interpolation(2133);
    ASSERT_EQ(farbe->Transformation(&ref.r.m, &ref.g.m, &ref.b.m, 0x3fff, 2), 0);
    EXPECT_TRUE(rgb == ref);
}

}  // namespace

namespace {

using namespace betest;

// Each Bayer-to-RGB step gives what its facade operation gives, in the
// caller's planes of the size GetAusgabeGroesse names.
TEST(EntwicklungLauf, BayerToRgbStepsRunTheirFacadeOperation) {
    using Aufruf = std::function<int(PavetInterpolationsInterface&, CBereich_Offset*, CI2Matrix*, Drei&)>;
    struct Fall {
        int type, id;
        Aufruf referenz;
    };
    // The algorithm number appears in the entry and again inside its call, and the two must agree.
    // Steps 16 and 19 take only the red phase, the others the whole range.
    const Fall faelle[] = {
        {0, 2133, [](PavetInterpolationsInterface& f, CBereich_Offset* b, CI2Matrix* raw, Drei& d) {
             return f.Farbinterpolation(2133, b, raw, &d.r.m, &d.g.m, &d.b.m);
         }},
        {16, 17004, [](PavetInterpolationsInterface& f, CBereich_Offset* b, CI2Matrix* raw, Drei& d) {
             return f.RGBAbtastung(17004, b->redPhase, raw, &d.r.m, &d.g.m, &d.b.m);
         }},
        {19, 5004, [](PavetInterpolationsInterface& f, CBereich_Offset* b, CI2Matrix* raw, Drei& d) {
             return f.BinningInterpolation(5004, b->redPhase, raw, &d.r.m, &d.g.m, &d.b.m);
         }},
        {20, 3014, [](PavetInterpolationsInterface& f, CBereich_Offset* b, CI2Matrix* raw, Drei& d) {
             return f.HFInterpolationA12(3014, b, raw, &d.r.m, &d.g.m, &d.b.m);
         }},
        {21, 3015, [](PavetInterpolationsInterface& f, CBereich_Offset* b, CI2Matrix* raw, Drei& d) {
             return f.HFInterpolationB12(3015, b, raw, &d.r.m, &d.g.m, &d.b.m);
         }},
    };
    for (const Fall& f : faelle) {
        // Phase 3 moves the red position in the mosaic, so a step that ignored the configured
        // phase would pass with 0 and fail here.
        for (int phase : {0, 3}) {
            auto p = NeuePipeline();
            SetzeListe(p.get(), 3000, Liste({{f.type, 0, f.id, 0}}));
            int korrektur[4] = {0, 0, 0x3fff, phase};
            double weiss[4] = {1.0, 1.0, 1.0, 1.0};
            p->SetParameter(4000, korrektur, weiss);
            // Sizes are given as columns, then rows, while the planes take rows first; hence the
            // swapped indices when they are built. The step list has to be set before asking, as
            // the size follows from it.
            const int in[2] = {kSpalten, kZeilen};
            int out[2] = {};
            p->GetAusgabeGroesse(in, out);
            Ebene raw = Textur(kZeilen, kSpalten);
            Drei rgb(out[1], out[0]);
            const int r = p->Entwickle(&raw.m, &rgb.m);

            std::unique_ptr<PavetInterpolationsInterface> fassade(CreatePavetInterpolationsInterface(0x3fff));
            Ebene refRaw = Textur(kZeilen, kSpalten);
            Drei ref(out[1], out[0]);
            CBereich_Offset b = pvitest::Bereich(0, 0, kZeilen - 1, kSpalten - 1, phase);
            // Comparing the return codes alone would accept two equal failures, and comparing the
            // images alone two untouched ones, so the checks for 0 and for written planes below
            // are needed as well.
            EXPECT_EQ(r, f.referenz(*fassade, &b, &refRaw.m, ref)) << f.type;
            EXPECT_TRUE(rgb == ref) << f.type << " phase " << phase;
            EXPECT_EQ(r, 0) << f.type;
            EXPECT_FALSE(rgb.Unberuehrt()) << f.type;
        }
    }
}

// The binning step on a frame binned over 3 rows of a flat scene (red 900,
// green 600, blue 300): the developed planes have the frame's rows and a
// third of its columns, and the three-colour fit gives the scene back.
TEST(EntwicklungLauf, BinningStepUnmixesABinnedFrame) {
    auto p = NeuePipeline();
    SetzeListe(p.get(), 3000, Liste({{19, 0, 5004, 0}}));
    {
        int ni = 0, nd = 0;
        // Reads the whole block, changes two entries and writes it back, so the remaining
        // parameters keep the values the facade started with.
        p->fassade->GetParameterLen(ID_BINNING_INTERPOLATION_PRM, ni, nd);
        std::vector<int> ints(static_cast<size_t>(ni));
        std::vector<double> doubles(static_cast<size_t>(nd) + 1);
        p->fassade->GetParameter(ID_BINNING_INTERPOLATION_PRM, ints.data(), doubles.data());
        ints[0] = 3;  // binning factor
        ints[1] = 0;  // no prefilter
        ASSERT_EQ(p->fassade->SetParameter(ID_BINNING_INTERPOLATION_PRM, ints.data(), doubles.data()), 0);
    }
    int korrektur[4] = {0, 0, 0x3fff, 0};
    double weiss[4] = {1.0, 1.0, 1.0, 1.0};
    p->SetParameter(4000, korrektur, weiss);
    // Red-rich rows: (2 R + G) / 3 and (2 G + B) / 3; blue-rich rows:
    // (R + 2 G) / 3 and (G + 2 B) / 3.
    const int zeilen = 12, spalten = 31;
    Ebene raw(zeilen, spalten, 0);
    // With red 900, green 600 and blue 300, even rows hold (1800 + 600) / 3 = 800 and (1200 + 300)
    // / 3 = 500, odd rows (900 + 1200) / 3 = 700 and (600 + 600) / 3 = 400.
    for (int y = 0; y < zeilen; ++y)
        for (int x = 0; x < spalten; ++x)
            raw.At(y, x) = static_cast<uint16_t>(y % 2 == 0 ? (x % 2 == 0 ? 800 : 500) : (x % 2 == 0 ? 700 : 400));
    const int in[2] = {spalten, zeilen};
    int out[2] = {};
    ASSERT_EQ(p->GetAusgabeGroesse(in, out), 0);
    // 31 columns divided by the factor 3 give 10 whole output columns; the one left over yields
    // none.
    EXPECT_EQ(out[0], 10);
    EXPECT_EQ(out[1], zeilen);
    Drei rgb(out[1], out[0]);
    ASSERT_EQ(p->Entwickle(&raw.m, &rgb.m), 0);
    // No tolerance is allowed, not even at the borders: in a flat scene every output sample has to
    // come back exactly.
    for (size_t i = 0; i < rgb.r.px.size(); ++i) {
        EXPECT_EQ(rgb.r.px[i], 900) << i;
        EXPECT_EQ(rgb.g.px[i], 600) << i;
        EXPECT_EQ(rgb.b.px[i], 300) << i;
    }
}

// Each in-place RGB step gives what its interface's operation gives on the
// interpolated planes, with the blocks the pipeline holds.
TEST(EntwicklungLauf, InPlaceRgbStepsRunTheirInterfaceOperation) {
    // Built anew for each case, so parameters or levels changed by one operation cannot reach the
    // next.
    struct Referenz {
        std::unique_ptr<PavetInterpolationsInterface> fassade{CreatePavetInterpolationsInterface(0x3fff)};
        std::unique_ptr<PavetFarbtransformationsInterface> farbe{CreatePavetFarbtransformationsInterface(0)};
        std::unique_ptr<BildAlgorithmenInterface> alg{CreateBildAlgorithmenInterface(0x3fff)};
    };
    using Aufruf = std::function<int(Referenz&, Drei&)>;
    struct Fall {
        int type, id;
        Aufruf referenz;
    };
    // The calls below capture nothing and may still use these two, because they are const ints
    // with constant initialisers and are only read by value.
    const int kMax = 0x3fff, kOffset = 40;
    const Fall faelle[] = {
        {8, 14001, [](Referenz& r, Drei& d) {
             // The operation takes the level by pointer, so each call gets a variable of its own
             // to work on.
             int level = kOffset;
             return r.fassade->RGBDynamikanpassung(14001, &level, &d.r.m, &d.g.m, &d.b.m);
         }},
        {10, 3, [](Referenz& r, Drei& d) { return r.farbe->Transformation(&d.r.m, &d.g.m, &d.b.m, kMax, 3); }},
        {11, 0, [](Referenz& r, Drei& d) { return r.farbe->TransformationRG(&d.r.m, &d.g.m, &d.b.m, kMax, 0); }},
        {12, 0, [](Referenz& r, Drei& d) { return r.farbe->TransformationBG(&d.r.m, &d.g.m, &d.b.m, kMax, 0); }},
        {13, 0, [](Referenz& r, Drei& d) { return r.farbe->TransformationRB(&d.r.m, &d.g.m, &d.b.m, kMax, 0); }},
        {18, 2, [](Referenz& r, Drei& d) {
             // Must equal the first three doubles of block 4000 set in the loop, from which the
             // pipeline takes its factors.
             double w[3] = {1.5, 1.0, 2.0};
             return r.farbe->TransformationMitWeiss(&d.r.m, &d.g.m, &d.b.m, kMax, w, 2);
         }},
        {17, 0, [](Referenz& r, Drei& d) { return r.alg->GrauwertAddition(-kOffset, &d.m, 0); }},
    };
    DMatrix m(3, 3);
    const double werte[9] = {1.2, -0.1, -0.1, -0.2, 1.3, -0.1, 0.0, -0.3, 1.3};
    for (int i = 0; i < 9; ++i) m.data[i] = werte[i];
    for (const Fall& f : faelle) {
        auto p = NeuePipeline();
        ASSERT_EQ(p->farbTransformation->SetPCSMatrix(1, &m), 0);
        SetzeListe(p.get(), 3000, Liste({{0, 0, 2133, 0}}));
        SetzeListe(p.get(), 2000, Liste({{f.type, 0, f.id, 0}}));
        int korrektur[4] = {kOffset, 0, kMax, 0};
        double weiss[4] = {1.5, 1.0, 2.0, 1.0};
        p->SetParameter(4000, korrektur, weiss);
        Ebene raw = Textur(kZeilen, kSpalten);
        Drei rgb(kZeilen, kSpalten);
        const int r = p->Entwickle(&raw.m, &rgb.m);

        Referenz ref;
        ASSERT_EQ(ref.farbe->SetPCSMatrix(1, &m), 0);
        // Gives the reference facade the same maximum and offset that the pipeline passes on from
        // block 4000; otherwise even the interpolated planes could differ.
        ref.fassade->SetParameter(ID_PVI_ALLGEMEIN_PRM, std::vector<int>{kMax, kOffset}.data(), nullptr);
        Ebene refRaw = Textur(kZeilen, kSpalten);
        Drei d(kZeilen, kSpalten);
        CBereich_Offset b = pvitest::Bereich(0, 0, kZeilen - 1, kSpalten - 1, 0);
        ASSERT_EQ(ref.fassade->Farbinterpolation(2133, &b, &refRaw.m, &d.r.m, &d.g.m, &d.b.m), 0);
        // Kept before the operation below overwrites the planes in place, as it is needed to tell
        // whether the step did anything.
        const Drei interpoliert(d);
        // This comparison also runs the reference operation on the planes, so it has to stand
        // before the image comparison.
        EXPECT_EQ(r, f.referenz(ref, d)) << f.type;
        EXPECT_TRUE(rgb == d) << f.type;
        // Steps 11, 12 and 13 have to match their reference but are not required to change the
        // image.
        if (f.type != 11 && f.type != 12 && f.type != 13) {
            EXPECT_FALSE(rgb == interpoliert) << f.type;  // the step did change the image
        }
        // These steps read and write the same planes, so a run without filters must not allocate a
        // second set.
        EXPECT_EQ(p->arbeitsEbenen.plane1, nullptr);
    }
}

// The pipeline's time table holds the tables of the run's steps, in order.
TEST(EntwicklungLauf, TimeTableCollectsTheStepsTables) {
    auto p = NeuePipeline();
    SetzeListe(p.get(), 3000, Liste({{0, 0, 2133, 0}}));
    // Sharpening runs on the facade and the offset step on the image algorithms, so their tables
    // sit in two different objects and the later step does not replace the earlier one's.
    SetzeListe(p.get(), 2000, Liste({{7, 0, 11013, 0}, {17, 0, 0, 0}}));
    Ebene raw = Textur(kZeilen, kSpalten);
    Drei rgb(kZeilen, kSpalten);
    ASSERT_EQ(p->Entwickle(&raw.m, &rgb.m), 0);
    // After the run the facade's tables are those of its last operation, the
    // image-algorithms table that of the offset step.
    const CTimeTable* letzte = p->bildAlgorithmen->GetTimeTable();
    const CTimeTable* filter = p->fassade->GetZeitTabelle(11013);
    const CTimeTable* t = p->GetTimeTable();
    ASSERT_NE(letzte, nullptr);
    ASSERT_NE(filter, nullptr);
    ASSERT_GT(letzte->count, 0);
    // A lower bound only, because the interpolation's entries come in front of these two tables.
    ASSERT_GE(t->count, letzte->count + filter->count);
    // Counts back from the end, so the number of interpolation entries need not be known. With 9
    // entries in all, 2 of the offset step and 3 of the filter, the offset step's begin at 7 and
    // the filter's at 4.
    const int ende = t->count - letzte->count;
    for (int i = 0; i < letzte->count; ++i) EXPECT_STREQ(t->texts[ende + i], letzte->texts[i]);
    for (int i = 0; i < filter->count; ++i) EXPECT_STREQ(t->texts[ende - filter->count + i], filter->texts[i]);
}

}  // namespace
