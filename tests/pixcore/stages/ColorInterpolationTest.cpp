// The colour stages before filtering: the demosaicing variants and their
// sieve switch, the band intervals of block 4001, the moire filters' lone
// maxGrey write and the ints block 2000 shares with colour smoothing.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pixcore/DPAP_ColorInterpolation.h"
#include "pixcore/Matrizen.h"
#include "pixcore/PavetInterpolationsInterface.h"
#include "StufenFixture.h"

using stufentest::AufzeichnendeFacade;
using stufentest::Lies;

namespace {

// Rows and columns differ, so a stage that swaps the two would fail the size checks below.
constexpr int kZeilen = 12, kSpalten = 16;

// Fills a plane with a repeating pattern between 300 and 1099; the seed shifts it by 7 per step so
// the planes differ. With seed 0, column 1 of row 0 gives 300 + 41 = 341, and the last pixel gives
// 300 + (615 + 209) % 800 = 324. No pixel is 0, which keeps input apart from untouched output.
std::vector<uint16_t> Ebene(int saat) {
    std::vector<uint16_t> px(kZeilen * kSpalten);
    for (int y = 0; y < kZeilen; ++y)
        for (int x = 0; x < kSpalten; ++x)
            px[y * kSpalten + x] = static_cast<uint16_t>(300 + ((x * 41 + y * 19 + saat * 7) % 800));
    return px;
}

// Records the runs and the blocks they saw.
class FarbFacade : public AufzeichnendeFacade {
public:
    // One facade call. The b2000 fields hold ints 0, 4 and 6 of block 2000 as they stood during
    // the call, so a later push can't blur what that run worked with. The two sizes are those of
    // the first output plane, or 0 when the call has none.
    struct Lauf {
        std::string art;
        int id;
        int b2000_0, b2000_4, b2000_6;
        bool mitRegion;
        int ausZeilen, ausSpalten;
    };
    // Logs the call and writes no pixels, so tests with this facade can judge ids, blocks and
    // sizes but not image content.
    int Farbinterpolation(int id, CBereich_Offset* r, CI2Matrix*, CI2Matrix* o, CI2Matrix*, CI2Matrix*) override {
        return Merke("Farbinterpolation", id, r, o);
    }
    // Three input planes come first here, so the recorded output is the fourth matrix, not the
    // second as in Farbinterpolation.
    int AntiSiebMoire(int id, CBereich_Offset* r, CI2Matrix*, CI2Matrix*, CI2Matrix*, CI2Matrix* o, CI2Matrix*,
                      CI2Matrix*) override {
        return Merke("AntiSiebMoire", id, r, o);
    }
    int BandpassAntiMoire(int id, CBereich_Offset* r, CI2Matrix*, CI2Matrix*, CI2Matrix*, CI2Matrix* o, CI2Matrix*,
                          CI2Matrix*) override {
        return Merke("BandpassAntiMoire", id, r, o);
    }
    // This operation takes no region; passing nullptr to Merke leaves mitRegion false.
    int SigmaMoire(int id, CI2Matrix*, CI2Matrix*, CI2Matrix*, CI2Matrix* o, CI2Matrix*, CI2Matrix*) override {
        return Merke("SigmaMoire", id, nullptr, o);
    }
    int FarbGlaettung(int id, CI2Matrix*, CI2Matrix*, CI2Matrix*, CI2Matrix* o, CI2Matrix*, CI2Matrix*) override {
        return Merke("FarbGlaettung", id, nullptr, o);
    }
    // Returns a number derived from the id, so the caller's result shows which algorithm was
    // asked: 2018 gives 20 and 2133 gives 21. The query is logged as a run too, and counts towards
    // the size of laeufe.
    int GetMaxRand(int id) override {
        Merke("GetMaxRand", id, nullptr, nullptr);
        return id / 100;
    }
    std::vector<Lauf> laeufe;

private:
    // Reads block 2000 back from this same facade before storing the run, which captures what the
    // stage pushed ahead of the call. The brace list follows the field order of Lauf, so the two
    // must change together. The 0 returned is what the stages pass on as success.
    int Merke(const char* art, int id, CBereich_Offset* r, CI2Matrix* o) {
        const stufentest::Block b = Lies(this, 2000);
        laeufe.push_back({art, id, b.ints[0], b.ints[4], b.ints[6], r != nullptr, o ? o->rows : 0,
                          o ? o->columns : 0});
        return 0;
    }
};

// Inputs and outputs for one stage call. Members initialise in declaration order: raw must stand
// before o1, which takes its size, and o1 before o2 and o3, which copy it. The outputs start at
// zero.
struct Puffer {
    std::vector<uint16_t> raw = Ebene(0), a = Ebene(1), b = Ebene(2), c = Ebene(3);
    std::vector<uint16_t> o1 = std::vector<uint16_t>(raw.size()), o2 = o1, o3 = o1;
};

using Variante = std::function<int(DPAP_ColorInterpolation&, Puffer&, CBereich_Offset*)>;
// Wraps a member function in a lambda, so variants with the same parameter list fit in one table.
// The stage takes columns before rows, the reverse of CI2Matrix::Init.
#define VARIANTE(name)                                                                                         \
    [](DPAP_ColorInterpolation& s, Puffer& p, CBereich_Offset* r) {                                            \
        return s.name(kSpalten, kZeilen, p.raw.data(), r, p.o1.data(), p.o2.data(), p.o3.data());             \
    }

// Each named form: its algorithm id and the sieve switch it leaves.
TEST(DPAP_ColorInterpolation, VariantenIdsUndSiebSchalter) {
    struct Fall {
        const char* name;
        Variante lauf;
        int id, schalter;
    };
    // Plain and Mac forms share an id except for the Last pair, 2119 and 2120. The sieve forms
    // reuse the ids 2133 and 2119 and differ from the plain ones in the switch they leave at 1.
    const Fall faelle[] = {
        {"InterpolatePur", VARIANTE(InterpolatePur), 2133, 0},
        {"InterpolatePurMac", VARIANTE(InterpolatePurMac), 2133, 0},
        {"InterpolatePurTest", VARIANTE(InterpolatePurTest), 2041, 0},
        {"InterpolatePurMacTest", VARIANTE(InterpolatePurMacTest), 2041, 0},
        {"InterpolatePurLast", VARIANTE(InterpolatePurLast), 2119, 0},
        {"InterpolatePurMacLast", VARIANTE(InterpolatePurMacLast), 2120, 0},
        {"InterpolateWithAntiSieveMoire", VARIANTE(InterpolateWithAntiSieveMoire), 2133, 1},
        {"InterpolateWithAntiSieveMoireLast", VARIANTE(InterpolateWithAntiSieveMoireLast), 2119, 1},
    };
    for (const Fall& c : faelle) {
        SCOPED_TRACE(c.name);
        FarbFacade f;
        DPAP_ColorInterpolation s(&f);
        // Starts the switch at the opposite of the expected value, so the check passes only if the
        // variant itself writes it: a variant expected to leave 0 begins with 1.
        s.sieveMoireOn = 1 - c.schalter;
        Puffer p;
        CBereich_Offset bereich;
        // The corners are inclusive and given as left, top, right, bottom: columns 2 to 11 make
        // 10, rows 1 to 8 make 8.
        bereich.Init(2, 1, 11, 8);  // 8 rows, 10 columns
        ASSERT_EQ(c.lauf(s, p, &bereich), 0);
        // InterpolateFast keeps the switch the variant left.
        ASSERT_EQ(s.InterpolateFast(kSpalten, kZeilen, p.raw.data(), &bereich, p.o1.data(), p.o2.data(),
                                    p.o3.data()),
                  0);
        // The first run is the variant's, the second InterpolateFast's; both must have reached the
        // facade.
        ASSERT_EQ(f.laeufe.size(), 2u);
        EXPECT_EQ(f.laeufe[0].id, c.id);
        EXPECT_EQ(f.laeufe[0].b2000_0, c.schalter);
        EXPECT_EQ(f.laeufe[0].ausZeilen, 8);
        EXPECT_EQ(f.laeufe[0].ausSpalten, 10);
        EXPECT_EQ(f.laeufe[1].id, 2018);
        // InterpolateFast has its own id but pushes the switch as it finds it, so calling a
        // variant first changes what a later fast run does.
        EXPECT_EQ(f.laeufe[1].b2000_0, c.schalter);
        EXPECT_EQ(s.sieveMoireOn, c.schalter);
    }
}

// The default bands as pushed, and the push's blocks and order.
TEST(DPAP_ColorInterpolation, VorgabeIntervalleUndBlock2000) {
    AufzeichnendeFacade f;
    // Both blocks are read before the push, as the reference for the ints that the push must leave
    // alone.
    const stufentest::Block b2000 = Lies(&f, 2000), b4001 = Lies(&f, 4001);
    DPAP_ColorInterpolation s(&f);
    // The parameter transfers report success as 1, whereas the image operations report it as 0.
    ASSERT_EQ(s.UpdateParameterToInterface(), 1);
    EXPECT_EQ(f.reihenfolge, (std::vector<int>{2000, 4001, 1999}));
    const stufentest::Block n4001 = Lies(&f, 4001);
    // The bands are kept as centre and width but pushed as lower and upper bound: 10 and 20 become
    // 0 and 20, 4500 and 1000 become 4000 and 5000, 450 and 1000 become -50 and 950. A negative
    // lower bound is not cut off at 0.
    const int intervalle[8] = {0, 20, 4000, 5000, 0, 2, -50, 950};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(n4001.ints[i], intervalle[i]) << i;
    // The push must carry over the rest of the block unchanged; filling it with zeros would wipe
    // settings held by the facade.
    for (int i = 8; i < 40; ++i) EXPECT_EQ(n4001.ints[i], b4001.ints[i]) << i;
    const stufentest::Block n2000 = Lies(&f, 2000);
    // Pairs of index and expected value. Ints 2 and 3 are missing because the stage doesn't own
    // them; they are compared with the earlier reading instead.
    const std::vector<std::pair<int, int>> gehalten = {{0, 1}, {1, 1}, {4, 2}, {5, 8}, {6, 100}, {7, 1}, {8, 1}};
    for (auto [i, w] : gehalten) EXPECT_EQ(n2000.ints[i], w) << i;
    EXPECT_EQ(n2000.ints[2], b2000.ints[2]);
    EXPECT_EQ(n2000.ints[3], b2000.ints[3]);

    // The pull turns the intervals back into pairs (odd widths lose their
    // last unit) and reads block 2000.
    DPAP_ColorInterpolation t(&f);
    // Both members get values the block doesn't hold, so the 1 and 100 checked below can only come
    // from the pull.
    t.sieveMoireOn = 7;
    t.interpolationPrm6 = 0;
    ASSERT_EQ(t.UpdateParameterFromInterface(), 1);
    // The centre lies midway between the bounds and the width is their distance: -50 and 950 give
    // 450 and 1000.
    const int paare[8] = {10, 20, 4500, 1000, 1, 2, 450, 1000};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(t.sieveBands[i], paare[i]) << i;
    EXPECT_EQ(t.sieveMoireOn, 1);
    EXPECT_EQ(t.interpolationPrm6, 100);
}

// Band widths: truncating halves, a width of 1 gives [centre, centre], and
// extreme values stay in the int range.
TEST(DPAP_ColorInterpolation, BandIntervalle) {
    struct Fall {
        int mitte, breite, lo, hi;
    };
    // Half the width, truncated toward zero, is taken off and added to the centre: 100 with width
    // 3 gives 99 and 101. A negative width turns the bounds round without sorting them: -5 halves
    // to -2, so -7 gives -5 and -9. Near the ends of int the sum stops at the limit: INT_MAX with
    // width 4 keeps INT_MAX as its upper bound.
    const Fall faelle[] = {{100, 1, 100, 100},
                           {100, 3, 99, 101},
                           {-7, -5, -5, -9},
                           {0, 0, 0, 0},
                           {INT_MAX, 4, INT_MAX - 2, INT_MAX},
                           {INT_MIN, INT_MAX, INT_MIN, INT_MIN + INT_MAX / 2}};
    for (const Fall& c : faelle) {
        AufzeichnendeFacade f;
        DPAP_ColorInterpolation s(&f);
        // Entries 6 and 7 are the centre and width of the fourth band, which lands in ints 6 and 7
        // of block 4001.
        s.sieveBands[6] = c.mitte;
        s.sieveBands[7] = c.breite;
        ASSERT_EQ(s.UpdateParameterToInterface(), 1);
        const stufentest::Block b = Lies(&f, 4001);
        EXPECT_EQ(b.ints[6], c.lo) << c.mitte << " " << c.breite;
        EXPECT_EQ(b.ints[7], c.hi) << c.mitte << " " << c.breite;
    }
}

TEST(DPAP_ColorInterpolation, GetMaxRandNachDemPush) {
    FarbFacade f;
    DPAP_ColorInterpolation s(&f);
    // The expected borders are the facade's id / 100, so 20 and 21 prove that the facade's answer
    // comes back unchanged.
    EXPECT_EQ(s.GetMaxRandInterpolateFast(), 20);
    EXPECT_EQ(s.GetMaxRandInterpolatePur(), 21);
    ASSERT_EQ(f.laeufe.size(), 2u);
    EXPECT_EQ(f.laeufe[0].id, 2018);
    EXPECT_EQ(f.laeufe[1].id, 2133);
    // Each query pushes all three blocks first, so the border is asked for with the stage's
    // current members and not with whatever the facade held before.
    EXPECT_EQ(f.reihenfolge, (std::vector<int>{2000, 4001, 1999, 2000, 4001, 1999}));
}

// With the real facade the stage gives what the facade gives.
TEST(DPAP_ColorInterpolation, WieDieFacade) {
    // The test owns the facade and the stage just borrows the pointer, so the facade is declared
    // first and outlives the stage.
    std::unique_ptr<PavetInterpolationsInterface> f(CreatePavetInterpolationsInterface(0x3fff));
    DPAP_ColorInterpolation s(f.get());
    Puffer p;
    CBereich_Offset ganz;
    ganz.Init(0, 0, kSpalten - 1, kZeilen - 1);
    ASSERT_EQ(s.InterpolatePur(kSpalten, kZeilen, p.raw.data(), &ganz, p.o1.data(), p.o2.data(), p.o3.data()), 0);
    // A second buffer set gets the same raw pattern, because Ebene depends on nothing but its
    // seed, while its outputs stay separate from the stage's.
    Puffer ref;
    CI2Matrix raw, r, g, b;
    raw.Init(kZeilen, kSpalten, ref.raw.data());
    r.Init(kZeilen, kSpalten, ref.o1.data());
    g.Init(kZeilen, kSpalten, ref.o2.data());
    b.Init(kZeilen, kSpalten, ref.o3.data());
    // This direct call has to follow the stage's run: the stage has already pushed its blocks into
    // the same facade, so both runs work with equal parameters.
    ASSERT_EQ(f->Farbinterpolation(2133, &ganz, &raw, &r, &g, &b), 0);
    EXPECT_EQ(p.o1, ref.o1);
    EXPECT_EQ(p.o2, ref.o2);
    EXPECT_EQ(p.o3, ref.o3);
    // Without this check, a facade that writes nothing would pass, since two sets of zero planes
    // are equal too.
    EXPECT_NE(p.o2, std::vector<uint16_t>(p.o2.size(), 0));
}

// Each sieve filter writes its half of block 4001 and leaves the other.
TEST(DPAP_AntiSieveMoire, JederFilterSeineHaelfte) {
    // The field von is the first of the four ints the filter writes: 0 for 4007 and 4 for 4008.
    struct Fall {
        bool absolut;
        int id, von;
    };
    for (const Fall& c : {Fall{true, 4007, 0}, Fall{false, 4008, 4}}) {
        SCOPED_TRACE(c.id);
        FarbFacade f;
        std::vector<int> vorher(40, 0);
        // The markers 1000 to 1007 match none of the default bounds, so a written int can be told
        // from one that was kept.
        for (int i = 0; i < 8; ++i) vorher[i] = 1000 + i;
        f.SetParameter(4001, vorher.data(), nullptr);
        // Drops the setup write from the log, which should hold the filter's own writes.
        f.reihenfolge.clear();
        const stufentest::Block b1999 = Lies(&f, 1999);
        DPAP_AntiSieveMoire s(&f);
        s.maxGrey = 4095;
        s.generalValue = 3;
        Puffer p;
        CBereich_Offset bereich;
        bereich.Init(0, 0, 7, 5);
        const int e = c.absolut ? s.FilterAbsolut(kSpalten, kZeilen, p.a.data(), p.b.data(), p.c.data(), &bereich,
                                                  p.o1.data(), p.o2.data(), p.o3.data())
                                : s.FilterRelativ(kSpalten, kZeilen, p.a.data(), p.b.data(), p.c.data(), &bereich,
                                                  p.o1.data(), p.o2.data(), p.o3.data());
        ASSERT_EQ(e, 0);
        // The grey limit goes out before the bands, and block 2000 isn't pushed at all, unlike in
        // the interpolation stage.
        EXPECT_EQ(f.reihenfolge, (std::vector<int>{1999, 4001}));
        const stufentest::Block b = Lies(&f, 4001);
        const int intervalle[8] = {0, 20, 4000, 5000, 0, 2, -50, 950};
        // For 4008, int 4 must be the default bound 0 while int 3 keeps its marker 1003; for 4007
        // it is the other way round.
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(b.ints[i], i >= c.von && i < c.von + 4 ? intervalle[i] : vorher[i]) << i;
        const stufentest::Block n1999 = Lies(&f, 1999);
        EXPECT_EQ(n1999.ints[0], 4095);
        EXPECT_EQ(f.geschrieben[1999].back().ints[1], b1999.ints[1]);  // int 1 keeps the facade's value
        ASSERT_EQ(f.laeufe.size(), 1u);
        EXPECT_EQ(f.laeufe[0].art, "AntiSiebMoire");
        EXPECT_EQ(f.laeufe[0].id, c.id);
        EXPECT_EQ(f.laeufe[0].ausZeilen, 6);
        EXPECT_EQ(f.laeufe[0].ausSpalten, 8);
    }
}

// The other filters: their blocks, ids and output sizes; none calls the push.
TEST(DPAP_MoireFilter, BloeckeUndIds) {
    FarbFacade f;
    Puffer p;
    CBereich_Offset bereich;
    bereich.Init(1, 1, 4, 3);  // 3 rows, 4 columns

    DPAP_BandpassAntiMoire bp(&f);
    bp.maxGrey = 1000;
    // Changes a single entry, so the push is seen to carry both a set value and, in int 0, a
    // default.
    bp.bandpassPrm[3] = 444;
    ASSERT_EQ(bp.Filter(kSpalten, kZeilen, p.a.data(), p.b.data(), p.c.data(), &bereich, p.o1.data(), p.o2.data(),
                        p.o3.data()),
              0);
    EXPECT_EQ(f.reihenfolge, (std::vector<int>{1999, 7001}));
    EXPECT_EQ(Lies(&f, 7001).ints[0], 1);
    EXPECT_EQ(Lies(&f, 7001).ints[3], 444);
    EXPECT_EQ(Lies(&f, 1999).ints[0], 1000);

    // Both filters share this facade; clearing the log separates the second filter's writes from
    // the first's.
    f.reihenfolge.clear();
    DPAP_SigmaMoire sm(&f);
    ASSERT_EQ(sm.Filter(kSpalten, kZeilen, p.a.data(), p.b.data(), p.c.data(), p.o1.data(), p.o2.data(),
                        p.o3.data()),
              0);
    EXPECT_EQ(f.reihenfolge, (std::vector<int>{1999, 8001}));
    EXPECT_EQ(Lies(&f, 8001).ints[0], 10);
    EXPECT_EQ(Lies(&f, 8001).ints[1], 50);
    // The bandpass filter left 1000 in this block. Seeing the sigma stage's own default here
    // proves that it writes its limit again and doesn't inherit the previous one.
    EXPECT_EQ(Lies(&f, 1999).ints[0], 0x3fff);

    ASSERT_EQ(f.laeufe.size(), 2u);
    EXPECT_EQ(f.laeufe[0].art, "BandpassAntiMoire");
    EXPECT_EQ(f.laeufe[0].id, 7003);
    EXPECT_EQ(f.laeufe[0].ausZeilen, 3);
    EXPECT_EQ(f.laeufe[0].ausSpalten, 4);
    EXPECT_EQ(f.laeufe[1].art, "SigmaMoire");
    EXPECT_EQ(f.laeufe[1].id, 8005);
    // With no region to narrow them, the output planes have the full image size.
    EXPECT_EQ(f.laeufe[1].ausZeilen, kZeilen);
    EXPECT_EQ(f.laeufe[1].ausSpalten, kSpalten);
}

// Colour smoothing and demosaicing share ints 4 and 6 of block 2000: the
// last to push decides them for the next interpolation.
TEST(DPAP_ColorSmoothing, TeiltInts4Und6MitDerInterpolation) {
    FarbFacade f;
    Puffer p;
    // Both stages work on one facade but keep their own members, so a push by one is invisible to
    // the other until it pulls.
    DPAP_ColorInterpolation ci(&f);
    DPAP_ColorSmoothing cs(&f);
    cs.smoothingPrm[0] = 33;
    cs.smoothingPrm[1] = 66;
    const stufentest::Block vorher = Lies(&f, 2000);
    ASSERT_EQ(cs.Smoothing(kSpalten, kZeilen, p.a.data(), p.b.data(), p.c.data(), p.o1.data(), p.o2.data(),
                           p.o3.data()),
              0);
    EXPECT_EQ(f.reihenfolge, (std::vector<int>{1999, 2000}));
    const stufentest::Block nach = Lies(&f, 2000);
    // Smoothing changes two ints and must preserve the other 38, among them the sieve switch in
    // int 0.
    for (int i = 0; i < 40; ++i) EXPECT_EQ(nach.ints[i], i == 4 ? 33 : i == 6 ? 66 : vorher.ints[i]) << i;
    ASSERT_EQ(cs.SmoothingMac(kSpalten, kZeilen, p.a.data(), p.b.data(), p.c.data(), p.o1.data(), p.o2.data(),
                              p.o3.data()),
              0);
    // A pull of the interpolation stage now sees the smoothing values ...
    ASSERT_EQ(ci.UpdateParameterFromInterface(), 1);
    // The pull overwrites the interpolation stage's own settings, so pulling after a smoothing run
    // makes the smoothing values stick in its later pushes.
    EXPECT_EQ(ci.interpolationPrm4, 33);
    EXPECT_EQ(ci.interpolationPrm6, 66);
    // ... and its own run puts its members back.
    ci.interpolationPrm4 = 2;
    ci.interpolationPrm6 = 100;
    // The null region is passed on as null, which the last check of this test confirms. The run
    // pushes before it calls the facade, so the recorded ints are 2 and 100 again.
    ASSERT_EQ(ci.InterpolateFast(kSpalten, kZeilen, p.raw.data(), nullptr, p.o1.data(), p.o2.data(), p.o3.data()),
              0);
    ASSERT_EQ(f.laeufe.size(), 3u);
    EXPECT_EQ(f.laeufe[0].id, 9002);
    EXPECT_EQ(f.laeufe[0].b2000_4, 33);
    EXPECT_EQ(f.laeufe[1].id, 9003);
    EXPECT_EQ(f.laeufe[2].b2000_4, 2);
    EXPECT_EQ(f.laeufe[2].b2000_6, 100);
    EXPECT_FALSE(f.laeufe[2].mitRegion);
}

TEST(DPAP_ColorSmoothing, OhneFacadeMinusEins) {
    Puffer p;
    const Puffer vorher;
    DPAP_ColorInterpolation ci(nullptr);
    DPAP_ColorSmoothing cs(nullptr);
    DPAP_AntiSieveMoire as(nullptr);
    // Cleared after construction, so the calls below meet a null facade whatever the constructor
    // makes of its null argument.
    ci.facade = nullptr;  // as after a failed factory
    cs.facade = nullptr;
    as.facade = nullptr;
    EXPECT_EQ(ci.InterpolatePur(kSpalten, kZeilen, p.raw.data(), nullptr, p.o1.data(), p.o2.data(), p.o3.data()), -1);
    EXPECT_EQ(ci.GetMaxRandInterpolateFast(), -1);
    EXPECT_EQ(cs.Smoothing(kSpalten, kZeilen, p.a.data(), p.b.data(), p.c.data(), p.o1.data(), p.o2.data(),
                           p.o3.data()),
              -1);
    EXPECT_EQ(as.FilterAbsolut(kSpalten, kZeilen, p.a.data(), p.b.data(), p.c.data(), nullptr, p.o1.data(),
                               p.o2.data(), p.o3.data()),
              -1);
    // A refused call must not write to the output: o1 still equals the zero plane of a fresh
    // buffer set.
    EXPECT_EQ(p.o1, vorher.o1);
}

}  // namespace
