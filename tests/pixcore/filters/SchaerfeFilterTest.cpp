// Sharpening with desaturation and edge smoothing.
#include "filters/KantenGlaettung.h"
#include "filters/SchaerfeFilter.h"

#include "Abbruch.h"
#include "pixcore/TestEbenen.h"
#include "base/Alloc.h"
#include "pixcore/Ablauf.h"
#include "core/DaempfungsLuts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using pixtest::Ebene;
using pixtest::SechsEbenen;
using pixtest::Zufall;

namespace {

using V = std::vector<uint16_t>;
// Largest 14-bit grey value. Colour differences are kept as colour + (m + 1) - green, and the
// desaturation draws them towards m.
const int m = 16383;

// Three input and three output planes for one run. The sharpening filters use the inputs as work
// planes, so a second run needs a freshly built image.
struct Bild : SechsEbenen {
    using SechsEbenen::SechsEbenen;
    template <class F>
    int Lauf(F& f) { return f.Schaerfung(&rIn.m, &gIn.m, &bIn.m, &rOut.m, &gOut.m, &bOut.m); }
};

// The facade's block 11001 defaults: n 1, S = E = 1, s = e = 1, no
// pre-smoothing, Gauss means, L 256, a 256, b = c = 6.
std::vector<int> Standard() { return {1, 1, 1, 1, 1, 0, 0, 1, 1, 1, 256, 256, 6, 6}; }

// Grey image with a vertical step from 4000 to 8000 at column 6.
Bild Kante() {
    Bild b(10, 12);
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 12; ++j) {
            const uint16_t v = j < 6 ? 4000 : 8000;
            b.rIn.at(i, j) = b.gIn.at(i, j) = b.bIn.at(i, j) = v;
        }
    return b;
}

// Runs the same step image through all six variants. At column 5 the box mean over 3 columns is
// about 5333, the detail -1333 and the correction -1333 >> 1 = -667, so green falls to 3333;
// column 6 rises in the same way.
TEST(SchaerfeFilter, RaisesEdgeContrastAndGreyStaysGrey) {
    std::vector<std::unique_ptr<SchaerfeFilter000>> filters;
    filters.push_back(std::make_unique<SchaerfeFilter000>());
    filters.push_back(std::make_unique<SchaerfeFilter001>());
    filters.push_back(std::make_unique<SchaerfeFilter002>());
    filters.push_back(std::make_unique<SchaerfeFilter003>());
    DaempfungsLut000 lut;
    WurzelLuts000 roots;
    auto f4 = std::make_unique<SchaerfeFilter004>();
    auto f5 = std::make_unique<SchaerfeFilter005>();
    std::vector<int> ints = Standard();
    // The tables of 004 and 005 are attached through the concrete types, before the move leaves
    // only a pointer to the base class. The parameters come first, since the tables are made from
    // them.
    f4->SetParameter(ints.data(), nullptr);
    f5->SetParameter(ints.data(), nullptr);
    f4->SetDaempfungsLut(&lut);
    f5->SetDaempfungsLut(&lut);
    f5->SetWurzelLuts(&roots);
    filters.push_back(std::move(f4));
    filters.push_back(std::move(f5));
    for (auto& f : filters) {
        f->SetParameter(ints.data(), nullptr);
        Bild b = Kante();
        ASSERT_EQ(b.Lauf(*f), 0);
        for (int i = 0; i < 10; ++i) {
            EXPECT_LT(b.gOut.at(i, 5), 4000);
            EXPECT_GT(b.gOut.at(i, 6), 8000);
            // Columns 0 and 11 see only their own level, so the mean equals the pixel, the detail
            // is 0 and nothing moves.
            EXPECT_EQ(b.gOut.at(i, 0), 4000);
            EXPECT_EQ(b.gOut.at(i, 11), 8000);
            for (int j = 0; j < 12; ++j) {
                EXPECT_EQ(b.rOut.at(i, j), b.bOut.at(i, j));
                // Equal red and green give the difference m + 1; the pivot m
                // pulls it to m wherever the desaturation step is 1 or more,
                // so red ends one below green there, never further.
                const int diff = b.gOut.at(i, j) - b.rOut.at(i, j);
                EXPECT_TRUE(diff == 0 || diff == 1) << i << "," << j;
                if (j == 5 || j == 6) {
                    EXPECT_EQ(diff, 1);
                }
                if (j == 0 || j == 11) {
                    EXPECT_EQ(diff, 0);
                }
            }
        }
    }
}

// Calls the pass alone on 1 x 1 planes. With d = G - M it adds t = (S d) >> s to green and moves
// each colour difference towards m by h = |E d| >> e. The row with S = 3 has d = 10, hence t = 30
// and green 130, while h = 10 would carry m + 4 to m - 6 and stops at m.
TEST(SchaerfeFilter, PassOnSinglePixels) {
    struct Fall { int G, M, S, s, E, e, D, gOut, dOut; };
    const Fall faelle[] = {
        {100, 103, 1, 1, 1, 1, m + 1, 98, m},       // d -3: t -2 (towards minus infinity), h 1
        {100, 101, 1, 1, 1, 1, m + 10, 99, m + 10}, // d -1: t -1, h 0
        {100, 90, 1, 1, 1, 1, m - 20, 105, m - 15}, // d 10: t 5, h 5
        {100, 90, 3, 0, 1, 0, m + 4, 130, m},       // never past m
        {100, 90, 0, 0, 0, 0, m + 4, 100, m + 4},   // S = 0, E = 0
        {10, 200, 1, 0, 1, 0, m, 0, m},             // clamped to 0; m stays m
        {16000, 0, 1, 0, 0, 0, m, m, m},            // clamped to m
    };
    for (const Fall& c : faelle) {
        Ebene r(1, 1, static_cast<uint16_t>(c.D)), g(1, 1, static_cast<uint16_t>(c.G)), b(1, 1, static_cast<uint16_t>(c.D));
        // The green output plane goes in holding the mean M and comes out holding the sharpened
        // green; the pass overwrites its own input there.
        Ebene ro(1, 1), go(1, 1, static_cast<uint16_t>(c.M)), bo(1, 1);
        SchaerfeFilter000 f;
        int ints[14] = {1, c.S, c.s, c.E, c.e};
        f.SetParameter(ints, nullptr);
        // The pass has no arguments and takes its planes from these members, so they have to be
        // set before the call.
        f.redIn = &r.m;
        f.greenIn = &g.m;
        f.blueIn = &b.m;
        f.redOut = &ro.m;
        f.greenOut = &go.m;
        f.blueOut = &bo.m;
        ASSERT_EQ(f.SchaerfungPlusEntsaettigung(), 0);
        EXPECT_EQ(go.at(0, 0), c.gOut) << c.G << " " << c.M;
        // Red and blue leave this pass still as differences; green is added back in a later step
        // of the run.
        EXPECT_EQ(ro.at(0, 0), c.dOut) << c.G << " " << c.M;
        EXPECT_EQ(bo.at(0, 0), c.dOut);
    }
}

TEST(SchaerfeFilter, ParametersAndStepCounts) {
    SchaerfeFilter005 f;
    // Half width 0 is raised to 1 and the negative shifts -2 and -1 become 0; the other entries
    // come back as given.
    int ints[14] = {0, 3, -2, 4, -1, 2, 3, 0, 1, 0, 16, 100, 5, 7};
    f.SetParameter(ints, nullptr);
    int back[14] = {};
    f.GetParameter(back, nullptr);
    EXPECT_EQ(std::vector<int>(back, back + 14), (std::vector<int>{1, 3, 0, 4, 0, 2, 3, 0, 1, 0, 16, 100, 5, 7}));
    int pvia[1] = {4095};
    f.SetParameterPVIA(pvia, nullptr);
    pvia[0] = 0;
    f.GetParameterPVIA(pvia, nullptr);
    EXPECT_EQ(pvia[0], 4095);

    SchaerfeFilter000 f0;
    SchaerfeFilter002 f2;
    SchaerfeFilter003 f3;
    EXPECT_EQ(f0.GetMaxSendCount(nullptr, nullptr), 4);
    EXPECT_EQ(f2.GetMaxSendCount(nullptr, nullptr), 6);
    struct Fall { int p, q, count; };
    // A half width of 0 switches that pre-smoothing off. The extra steps do not add up: p alone
    // costs 2, q alone 3, but both together 4 and not 5.
    for (const Fall& c : {Fall{0, 0, 4}, Fall{2, 0, 6}, Fall{0, 1, 7}, Fall{1, 1, 8}}) {
        int p[14] = {1, 1, 1, 1, 1, c.p, c.q, 0, 0, 0};
        f3.SetParameter(p, nullptr);
        EXPECT_EQ(f3.GetMaxSendCount(nullptr, nullptr), c.count);
        // The run makes exactly that many monitor steps.
        AblaufUeberwachung mon(5);
        f3.SetAblaufUeberwachungUndZeitTabelle(&mon, nullptr);
        Bild b = Kante();
        ASSERT_EQ(b.Lauf(f3), 0);
        EXPECT_EQ(mon.count, c.count) << c.p << " " << c.q;
    }
}

// No maximum is set here, so the 16383 in the texts is the filter's initial one. The shifts are
// logged as divisors: s = 1 gives 1/2 and e = 2 gives 1/4.
TEST(SchaerfeFilter, TimeTableEntries) {
    SchaerfeFilter000 f;
    int ints[14] = {1, 1, 1, 1, 2};
    f.SetParameter(ints, nullptr);
    CTimeTable t;
    f.SetZeitTabelle(&t);
    Bild b = Kante();
    ASSERT_EQ(b.Lauf(f), 0);
    const char* expected[] = {"Start Schaerfung : 1 1 0 0 ",  // logged before the region is set
                              "FarbDifferenzen = 16383  : 10 10 0 0 ",
                              "KastenMittelung FilterLen = 1  : 10 10 0 0 ",
                              "SchaerfungPlusEntsaettigung S 1/2 E 1/4  : 10 10 0 0 ",
                              "FarbSummenMitGrenze GwMax= 16383  : 10 10 0 0 "};
    ASSERT_EQ(t.count, 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(std::string(t.texts[i]), expected[i]);
    EXPECT_EQ(t.ids[4], 4);
}

TEST(SchaerfeFilter, DampingShrinksSmallDetailOnly) {
    // A faint step (detail well below L) is sharpened by 003 but hardly by
    // 004; with L <= 16 the table is the identity and 004 equals 003.
    auto faint = [] {
        // A step of only 40 keeps every detail below L = 256, in the range that the table damps.
        Bild b(8, 10);
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 10; ++j) b.rIn.at(i, j) = b.gIn.at(i, j) = b.bIn.at(i, j) = j < 5 ? 5000 : 5040;
        return b;
    };
    std::vector<int> ints = Standard();
    ints[1] = 2;
    ints[2] = 0;
    SchaerfeFilter003 f3;
    f3.SetParameter(ints.data(), nullptr);
    Bild a = faint();
    ASSERT_EQ(a.Lauf(f3), 0);
    DaempfungsLut000 lut;
    SchaerfeFilter004 f4;
    f4.SetParameter(ints.data(), nullptr);
    EXPECT_EQ(f4.SetDaempfungsLut(&lut), 0);
    Bild b = faint();
    ASSERT_EQ(b.Lauf(f4), 0);
    EXPECT_LT(a.gOut.at(3, 4), 5000);
    EXPECT_GT(b.gOut.at(3, 4), a.gOut.at(3, 4));
    ints[10] = 16;
    // The table stays attached and SetDaempfungsLut is not called again, so the new L must reach
    // it through SetParameter or the run.
    f4.SetParameter(ints.data(), nullptr);
    Bild c = faint();
    ASSERT_EQ(c.Lauf(f4), 0);
    EXPECT_EQ(c.gOut.values(), a.gOut.values());
    EXPECT_EQ(c.rOut.values(), a.rOut.values());
}

// Calls the damping directly, without a run, so the parameters and both tables have to be in place
// first. The root tables hold their factors times 64, hence the shifts by 6.
TEST(SchaerfeFilter, NoiseRelativeDamping) {
    DaempfungsLut000 lut;
    WurzelLuts000 roots;
    SchaerfeFilter005 f;
    std::vector<int> ints = Standard();
    f.SetParameter(ints.data(), nullptr);
    f.SetDaempfungsLut(&lut);
    f.SetWurzelLuts(&roots);
    // Below the threshold a the detail is not rescaled, then damped and
    // scaled by sqrt(M / a): A[64] = 8 * 64 / 16 = 32, so r = table[k] / 2.
    EXPECT_EQ(f.GedaempftesDetail(100, 64), lut.table[100] * 32 >> 6);
    // The sign is applied after the shift. Shifting a negative product would round away from zero:
    // -(3 * 32 >> 6) is -1, but (-3 * 32) >> 6 is -2.
    EXPECT_EQ(f.GedaempftesDetail(-100, 64), -(lut.table[100] * 32 >> 6));
    EXPECT_EQ(f.GedaempftesDetail(300, 64), 300);  // |k| >= L passes
    // Above a: k = d * B[M] >> c with B[1024] = 64 * 16 / 32 = 32: k = d / 2.
    EXPECT_EQ(f.GedaempftesDetail(200, 1024), lut.table[100] * roots.rising[1024] >> 6);
    // A mean above the grey range reads the last entry instead of past it.
    EXPECT_EQ(f.GedaempftesDetail(40, 60000), f.GedaempftesDetail(40, m));
}

TEST(SchaerfeFilter, ErrorsAreReturned) {
    SchaerfeFilter001 f;
    std::vector<int> ints = Standard();
    f.SetParameter(ints.data(), nullptr);
    Bild b = Kante();
    Ebene odd(10, 11, 9);
    // The green output has 11 columns instead of 12. The sizes are checked before any plane is
    // written, as the next two checks show.
    EXPECT_EQ(f.Schaerfung(&b.rIn.m, &b.gIn.m, &b.bIn.m, &b.rOut.m, &odd.m, &b.bOut.m), 8);
    EXPECT_EQ(odd.values(), V(110, 9));
    EXPECT_EQ(b.rIn.at(0, 0), 4000);  // no differences formed

    AblaufUeberwachung mon(5);
    BeimErstenSchrittAbbrechen(mon);
    f.SetAblaufUeberwachung(&mon);
    EXPECT_EQ(b.Lauf(f), 5);
    // The monitor would otherwise stop the later run of f before it reaches the mean that is to
    // fail.
    f.SetAblaufUeberwachung(nullptr);

    ints[0] = 11;  // a Gauss mean of half width 11 does not fit 12 columns
    f.SetParameter(ints.data(), nullptr);
    Bild c = Kante();
    EXPECT_EQ(c.Lauf(f), 7);
    SchaerfeFilter000 box;
    ints[0] = 5;  // window 11 > columns - 2
    box.SetParameter(ints.data(), nullptr);
    Bild d = Kante();
    EXPECT_EQ(d.Lauf(box), 7);
    // Back to a valid half width, so that only the failed allocation can end the next run.
    ints[0] = 1;
    box.SetParameter(ints.data(), nullptr);
    {
        pfbase::AllocationFailureScope fail(1);
        Bild e = Kante();
        EXPECT_EQ(e.Lauf(box), 2);
    }
    // 004 and 005 without their tables.
    SchaerfeFilter004 f4;
    SchaerfeFilter005 f5;
    Bild g = Kante(), h = Kante();
    // 7 also reports a table that is not attached. 005 needs both of its tables: with the damping
    // table alone it still refuses.
    EXPECT_EQ(g.Lauf(f4), 7);
    DaempfungsLut000 lut;
    f5.SetDaempfungsLut(&lut);
    EXPECT_EQ(h.Lauf(f5), 7);
    EXPECT_EQ(f4.UpdateDaempfungsLut(), 1);
    EXPECT_EQ(f5.UpdateWurzelLuts(), 1);
}

// ---------------------------------------------------------------- edge smoothing

std::unique_ptr<KantenGlaettung000> Kanten(int variant) {
    switch (variant) {
    case 0: return std::make_unique<KantenGlaettung000>();
    case 1: return std::make_unique<KantenGlaettung001>();
    case 2: return std::make_unique<KantenGlaettung002>();
    case 3: return std::make_unique<KantenGlaettung003>();
    case 4: return std::make_unique<KantenGlaettung004>();
    default: return std::make_unique<KantenGlaettung005>();
    }
}

// On a flat image each mean equals its pixel, so no rule may change anything. Three different
// levels would reveal exchanged planes.
TEST(KantenGlaettung, FlatImageComesBackUnchanged) {
    for (int variant = 0; variant <= 5; ++variant)
        for (int type : {0, 1}) {
            Bild b(9, 10);
            b.rIn.fill(3000);
            b.gIn.fill(5000);
            b.bIn.fill(9000);
            auto f = Kanten(variant);
            int ints[14] = {1, 0, 0, 0, 0, 0, 0, type};
            f->SetParameter(ints, nullptr);
            ASSERT_EQ(b.Lauf(*f), 0);
            EXPECT_EQ(b.rOut.values(), V(90, 3000)) << variant;
            EXPECT_EQ(b.gOut.values(), V(90, 5000)) << variant;
            EXPECT_EQ(b.bOut.values(), V(90, 9000)) << variant;
        }
}

// Checks the rules on single pixels. 000 weights the colour's mean C with |G - M| and the colour A
// with |A - C|. 001 scales the distance of A from m by |A - m| / (|A - m| + |G - M|), 002 applies
// both one after the other, and 004 does not use A.
TEST(KantenGlaettung, PixelRules) {
    // A colour difference, green, the colour's mean and green's mean.
    struct Fall { int variant, A, G, C, M, out; };
    const Fall faelle[] = {
        {0, 500, 100, 700, 100, 500},   // green flat: the colour stays
        {0, 500, 130, 500, 100, 500},   // colour equals its mean
        {0, 500, 130, 600, 100, 523},   // (30*600 + 100*500) / 130
        {1, m, 400, 0, 100, m},         // at m it stays m
        {1, m + 50, 100, 0, 100, m + 50},  // w = 0: unchanged
        {1, m + 50, 150, 0, 100, m + 25},  // 50*50/100 + m
        {1, m - 30, 160, 0, 100, m - 10},  // -30*30/90 + m
        {2, m + 40, 120, m + 20, 100, m + 18},  // B = (20*(m+20) + 20*(m+40))/40 = m+30, then 30*30/50
        {4, 0, 700, 600, 500, 800},     // C + G - M
        {4, 0, 100, 50, 500, 0},        // clamped at 0
        {4, 0, 16000, 16000, 100, m},   // clamped at m
    };
    for (const Fall& c : faelle) {
        Ebene a(1, 1, static_cast<uint16_t>(c.A)), g(1, 1, static_cast<uint16_t>(c.G));
        // The plane with the colour's mean is also the output, so the result is read from cm.
        Ebene cm(1, 1, static_cast<uint16_t>(c.C)), gm(1, 1, static_cast<uint16_t>(c.M));
        auto f = Kanten(c.variant);
        ASSERT_EQ(f->Glaettung0(&a.m, &g.m, &cm.m, &gm.m), 0);
        EXPECT_EQ(cm.at(0, 0), c.out) << c.variant << " " << c.A;
    }
    KantenGlaettung003 k3;
    Ebene a(1, 2, V{m + 60, m - 60}), w(1, 2, V{60, 0}), out(1, 2);
    // 003 takes the weight ready made from a plane: 60 * 60 / (60 + 60) + m = m + 30, and a weight
    // of 0 leaves the pixel alone.
    ASSERT_EQ(k3.Glaettung1(&a.m, &w.m, &out.m), 0);
    EXPECT_EQ(out.values(), (V{m + 30, m - 60}));
    KantenGlaettung005 k5;
    Ebene aa(1, 2, V{100, 100}), mean(1, 2, V{400, 400}), p(1, 2, V{30, 0}), q(1, 2, V{10, 0});
    ASSERT_EQ(k5.GradientenGlaettung(&aa.m, &mean.m, &p.m, &q.m), 0);
    EXPECT_EQ(mean.values(), (V{175, 100}));  // (100*30 + 400*10)/40; P + Q = 0 gives A
}

// Green goes through 004 unchanged and all three inputs survive the run, unlike with the
// sharpening filters.
TEST(KantenGlaettung, GreenAndInputsOf004) {
    Bild b(8, 8);
    const V noise = Zufall(64, 4000, 4u);
    for (int k = 0; k < 64; ++k) {
        b.rIn.pixels[k] = static_cast<uint16_t>(1000 + noise[k]);
        b.gIn.pixels[k] = static_cast<uint16_t>(2000 + noise[(k * 7) % 64]);
        b.bIn.pixels[k] = static_cast<uint16_t>(3000 + noise[(k * 5) % 64]);
    }
    const V r = b.rIn.values(), g = b.gIn.values(), bl = b.bIn.values();
    KantenGlaettung004 f;
    ASSERT_EQ(b.Lauf(f), 0);
    EXPECT_EQ(b.gOut.values(), g);
    EXPECT_EQ(b.rIn.values(), r);
    EXPECT_EQ(b.gIn.values(), g);
    EXPECT_EQ(b.bIn.values(), bl);
    EXPECT_NE(b.rOut.values(), r);
}

TEST(KantenGlaettung, StepsAndErrors) {
    // 003 announces all it counts, the start among them.
    const int counts[6] = {8, 8, 8, 8, 6, 10};
    const int steps[6] = {9, 9, 9, 8, 7, 11};  // the first entry counts too
    for (int v = 0; v <= 5; ++v) {
        auto f = Kanten(v);
        EXPECT_EQ(f->GetMaxSendCount(nullptr, nullptr), counts[v]);
        AblaufUeberwachung mon(5);
        CTimeTable t;
        f->SetAblaufUeberwachung(&mon);
        f->SetZeitTabelle(&t);
        Bild b = Kante();
        ASSERT_EQ(b.Lauf(*f), 0);
        EXPECT_EQ(mon.count, steps[v]) << v;
        EXPECT_EQ(std::string(t.texts[0]).rfind("Start Schaerfung", 0), 0u);
    }
    KantenGlaettung000 f;
    int ints[14] = {0, 0, 0, 0, 0, 0, 0, 0};
    f.SetParameter(ints, nullptr);
    int back[14] = {};
    f.GetParameter(back, nullptr);
    // A half width of 0 is raised to 1, while type 0 is a valid choice and stays.
    EXPECT_EQ(back[0], 1);
    EXPECT_EQ(back[7], 0);
    Bild b = Kante();
    Ebene odd(9, 12);
    EXPECT_EQ(f.Schaerfung(&b.rIn.m, &b.gIn.m, &odd.m, &b.rOut.m, &b.gOut.m, &b.bOut.m), 8);
    AblaufUeberwachung mon(5);
    BeimErstenSchrittAbbrechen(mon);
    f.SetAblaufUeberwachung(&mon);
    EXPECT_EQ(b.Lauf(f), 5);
    f.SetAblaufUeberwachung(nullptr);
    ints[0] = 6;  // box window 13 on 12 columns
    f.SetParameter(ints, nullptr);
    Bild c = Kante();
    EXPECT_EQ(c.Lauf(f), 7);
}

} // namespace
