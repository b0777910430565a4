// The stages after demosaicing: sharpening, dark-value colour noise, RGB
// dynamics, destitching and the preview path with its block-17001 sizes.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pixcore/DPAP_FilterStages.h"
#include "pixcore/Matrizen.h"
#include "pixcore/PavetInterpolationsInterface.h"
#include "StufenFixture.h"

using stufentest::AufzeichnendeFacade;
using stufentest::Lies;

namespace {

// Unequal again, so that swapped dimensions show up in the recorded sizes.
constexpr int kZeilen = 8, kSpalten = 10;

// Records each run: its operation, id, the planes it got and block 17001.
class FilterFacade : public AufzeichnendeFacade {
public:
    // Fields after id have defaults, so an override can leave out trailing values it doesn't have.
    // The matrix in erste is held by pointer, not copied: it must still exist when a test reads
    // its data or size after the run.
    struct Lauf {
        std::string art;
        int id;
        int a = 0;  // level or phase
        CI2Matrix* erste = nullptr;
        int ausZeilen = 0, ausSpalten = 0;
        int v0 = 0, v1 = 0;  // block 17001
    };
    int SchaerfeFilter(int id, CBereich*, CI2Matrix* i, CI2Matrix*, CI2Matrix*, CI2Matrix* o, CI2Matrix*,
                       CI2Matrix*) override {
        return Merke({"SchaerfeFilter", id, 0, i, o->rows, o->columns});
    }
    // There are no output matrices because the planes are changed in place; the sizes therefore
    // stay 0 in the record.
    int FarbRauschTiefenwertFilter(int id, CBereich*, CI2Matrix* r, CI2Matrix*, CI2Matrix*) override {
        return Merke({"FarbRauschTiefenwertFilter", id, 0, r});
    }
    int RGBDynamikanpassung(int id, int level, CI2Matrix* r, CI2Matrix*, CI2Matrix*) override {
        return Merke({"RGBDynamikanpassung", id, level, r});
    }
    int Destitch(int id, CI2Matrix* image) override { return Merke({"Destitch", id, 0, image}); }
    // Samples one Bayer plane into three colour planes, so the output size comes from p1, the
    // second matrix.
    int RGBAbtastung(int id, int phase, CI2Matrix* bayer, CI2Matrix* p1, CI2Matrix*, CI2Matrix*) override {
        return Merke({"RGBAbtastung", id, phase, bayer, p1->rows, p1->columns});
    }
    // The overload that takes three planes is logged under its own name, RGBAbtastung3, so a test
    // can tell which of the two a stage chose.
    int RGBAbtastung(int id, CI2Matrix* r, CI2Matrix*, CI2Matrix*, CI2Matrix* o, CI2Matrix*, CI2Matrix*) override {
        return Merke({"RGBAbtastung3", id, 0, r, o->rows, o->columns});
    }
    int PreviewAbtastung(int id, CI2Matrix* r, CI2Matrix*, CI2Matrix*, CI2Matrix* o, CI2Matrix*,
                         CI2Matrix*) override {
        return Merke({"PreviewAbtastung", id, 0, r, o->rows, o->columns});
    }
    std::vector<Lauf> laeufe;
    // Returned by each run. A test sets a non-zero value to see whether the stage hands the
    // facade's result on unchanged.
    int ergebnis = 0;

private:
    // Takes the record by value and adds ints 0 and 1 of block 17001 as they stand during the
    // call, which shows the sizes this very run would use.
    int Merke(Lauf l) {
        const stufentest::Block b = Lies(this, 17001);
        l.v0 = b.ints[0];
        l.v1 = b.ints[1];
        laeufe.push_back(l);
        return ergebnis;
    }
};

struct Puffer {
    // The other five planes are copies of a with their own storage; a must stay first, since
    // members initialise in this order.
    std::vector<uint16_t> a = std::vector<uint16_t>(kZeilen * kSpalten, 500), b = a, c = a, d = a, e = a, f = a;
};

TEST(DPAP_SharpeningFilter, BlockPlaetzeUndIds) {
    FilterFacade f;
    const stufentest::Block vorher = Lies(&f, 11001);
    DPAP_SharpeningFilter s(&f);
    // Ten different values make a swapped position visible.
    for (int k = 0; k < 10; ++k) s.sharpeningPrm[k] = 100 + k;
    Puffer p;
    CBereich_Offset bereich;
    bereich.Init(1, 2, 6, 4);  // 3 rows, 6 columns
    f.ergebnis = 44;
    EXPECT_EQ(s.SharpeningFilter(kSpalten, kZeilen, p.a.data(), p.b.data(), p.c.data(), &bereich, p.d.data(),
                                 p.e.data(), p.f.data()),
              44);
    // This overload names the algorithm for one call; the member algorithmId must still be 11013
    // afterwards.
    EXPECT_EQ(s.SharpeningFilter(11002, kSpalten, kZeilen, p.a.data(), p.b.data(), p.c.data(), &bereich, p.d.data(),
                                 p.e.data(), p.f.data()),
              44);
    // The stage's own block goes out before 1999 here, the reverse of the moire filters' order.
    EXPECT_EQ(f.reihenfolge, (std::vector<int>{11001, 1999, 11001, 1999}));
    const stufentest::Block b = Lies(&f, 11001);
    // Member k is stored in int platz[k], not in int k: member 1 goes to int 5, which then holds
    // 101, and member 6 goes to int 1, which holds 106.
    const int platz[10] = {0, 5, 6, 7, 8, 9, 1, 2, 3, 4};
    for (int k = 0; k < 10; ++k) EXPECT_EQ(b.ints[platz[k]], 100 + k) << k;
    // Ints 10 to 13 lie beyond the stage's ten members, so the push must hand them back as it
    // found them.
    for (int i = 10; i < 14; ++i) EXPECT_EQ(b.ints[i], vorher.ints[i]) << i;
    ASSERT_EQ(f.laeufe.size(), 2u);
    EXPECT_EQ(f.laeufe[0].id, 11013);
    EXPECT_EQ(f.laeufe[1].id, 11002);
    EXPECT_EQ(f.laeufe[0].ausZeilen, 3);
    EXPECT_EQ(f.laeufe[0].ausSpalten, 6);
    EXPECT_EQ(s.algorithmId, 11013);

    // A second stage pulls the block and must undo the reordering, so push and pull have to use
    // the same table of positions.
    DPAP_SharpeningFilter t(&f);
    ASSERT_EQ(t.UpdateParameterFromInterface(), 1);
    for (int k = 0; k < 10; ++k) EXPECT_EQ(t.sharpeningPrm[k], 100 + k) << k;
    DPAP_SharpeningFilter d;
    EXPECT_EQ(std::vector<int>(d.sharpeningPrm, d.sharpeningPrm + 10),
              (std::vector<int>{1, 0, 0, 1, 1, 1, 1, 0, 1, 1}));
}

// Double 8 carries deepRatio x deepLimit; the pull divides it back.
TEST(DPAP_ColorNoiseDeepValueFilter, VerhaeltnisHinUndZurueck) {
    struct Fall {
        double limit, ratio, d8;
    };
    // The third column is limit times ratio: 4.0 x 1.5 = 6.0. These products are exact in binary,
    // so the pushed value can be compared with plain equality.
    const Fall faelle[] = {{2.0, 1.0, 2.0}, {4.0, 1.5, 6.0}, {0.5, 3.0, 1.5}};
    for (const Fall& c : faelle) {
        FilterFacade f;
        DPAP_ColorNoiseDeepValueFilter s(&f);
        s.deepLimit = c.limit;
        s.deepRatio = c.ratio;
        s.deepPrm1 = 7.0;
        std::vector<uint16_t> p(kZeilen * kSpalten, 1), q = p, r = p;
        ASSERT_EQ(s.ColorNoiseDeepValueFilter(kSpalten, kZeilen, p.data(), q.data(), r.data(), nullptr), 0);
        EXPECT_EQ(f.reihenfolge, (std::vector<int>{12001, 1999}));
        const stufentest::Block b = Lies(&f, 12001);
        EXPECT_EQ(b.doubles[8], c.d8);
        EXPECT_EQ(b.doubles[4], c.limit);
        EXPECT_EQ(b.doubles[1], 7.0);
        ASSERT_EQ(f.laeufe.size(), 1u);
        EXPECT_EQ(f.laeufe[0].id, 12009);
        // The facade gets the caller's own memory, so the filter overwrites its input and a caller
        // who needs the original must copy it first.
        EXPECT_EQ(f.laeufe[0].erste->data, p.data());  // in place

        DPAP_ColorNoiseDeepValueFilter t(&f);
        ASSERT_EQ(t.UpdateParameterFromInterface(), 1);
        // Dividing double 8 by double 4 restores the ratio, here 6.0 / 4.0 = 1.5. Limit and ratio
        // must therefore be pulled from the same state of the block.
        EXPECT_DOUBLE_EQ(t.deepRatio, c.ratio);
        EXPECT_EQ(t.deepLimit, c.limit);
        EXPECT_EQ(t.deepPrm1, 7.0);
    }
    // Double 4 of 0 (or less) reads back as a ratio of 1.
    for (double d4 : {0.0, -2.0}) {
        FilterFacade f;
        std::vector<int> ints(40, 0);
        std::vector<double> doubles(20, 0.0);
        doubles[4] = d4;
        doubles[8] = 5.0;
        f.SetParameter(12001, ints.data(), doubles.data());
        DPAP_ColorNoiseDeepValueFilter t(&f);
        // Set to a value that is neither the fallback nor a possible quotient, so the 1.0 must
        // come from the pull.
        t.deepRatio = 9.0;
        ASSERT_EQ(t.UpdateParameterFromInterface(), 1);
        EXPECT_EQ(t.deepRatio, 1.0);
    }
}

TEST(DPAP_RGBDynamicAdaption, OPOhnePush) {
    FilterFacade f;
    DPAP_RGBDynamicAdaption s(&f);
    std::vector<uint16_t> p(kZeilen * kSpalten, 1), q = p, r = p;
    ASSERT_EQ(s.RGBDynamicAdaption(kSpalten, kZeilen, 3, p.data(), q.data(), r.data()), 0);
    EXPECT_EQ(f.reihenfolge, (std::vector<int>{14001, 1999}));
    const stufentest::Block b = Lies(&f, 14001);
    // The defaults as pushed, in member order; the pull at the end reads the last of them back.
    const double erwartet[5] = {0.125, 0.5, 0.2989, 0.5866, 0.1145};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(b.doubles[i], erwartet[i]) << i;
    // The OP form runs with whatever the block holds.
    s.dynamicsPrm[0] = 9.0;
    // The member now says 9.0 but the block still holds 0.125. The log is emptied so that a push
    // by the OP form would be noticed.
    f.reihenfolge.clear();
    ASSERT_EQ(s.RGBDynamicAdaptionOP(kSpalten, kZeilen, 5, p.data(), q.data(), r.data()), 0);
    EXPECT_TRUE(f.reihenfolge.empty());
    // A changed member has no effect on an OP run: callers must push first, through the update or
    // a normal run.
    EXPECT_EQ(Lies(&f, 14001).doubles[0], 0.125);
    ASSERT_EQ(f.laeufe.size(), 2u);
    EXPECT_EQ(f.laeufe[0].id, 14003);
    EXPECT_EQ(f.laeufe[0].a, 3);
    EXPECT_EQ(f.laeufe[1].a, 5);
    DPAP_RGBDynamicAdaption t(&f);
    // Zeroed beforehand, so that 0.1145 proves the pull and not the constructor's default.
    t.dynamicsPrm[4] = 0.0;
    ASSERT_EQ(t.UpdateParameterFromInterface(), 1);
    EXPECT_EQ(t.dynamicsPrm[4], 0.1145);
}

TEST(DPAP_Destitch, IdsUndBlock16001) {
    for (int id : {16003, 16002}) {
        FilterFacade f;
        DPAP_Destitch s(&f);
        // This stage takes its algorithm from the member, so it must be set before the call; both
        // ids have to reach the facade unchanged.
        s.algorithmId = id;
        s.seamMode = 2;
        std::vector<uint16_t> raw(kZeilen * kSpalten, 100);
        ASSERT_EQ(s.Destitch(kSpalten, kZeilen, raw.data()), 0);
        ASSERT_EQ(f.laeufe.size(), 1u);
        EXPECT_EQ(f.laeufe[0].id, id);
        // The raw plane is handed over without a copy, and the operation has no separate output,
        // so the result lands in the caller's buffer.
        EXPECT_EQ(f.laeufe[0].erste->data, raw.data());
        EXPECT_EQ(f.laeufe[0].erste->rows, kZeilen);
        EXPECT_EQ(f.laeufe[0].erste->columns, kSpalten);
        const stufentest::Block b = Lies(&f, 16001);
        EXPECT_EQ(b.ints[0], 576);
        EXPECT_EQ(b.ints[1], 40);
        EXPECT_EQ(b.ints[2], 2);
        EXPECT_EQ(b.doubles[0], 2.6);
        EXPECT_EQ(s.ParameterConversion(kSpalten, kZeilen, raw.data()), 0);
        // A fresh stage pulls the block: 2 is the value set above, while 2.6 is a default that has
        // made the round trip.
        DPAP_Destitch t(&f);
        ASSERT_EQ(t.UpdateParameterFromInterface(), 1);
        EXPECT_EQ(t.seamMode, 2);
        EXPECT_EQ(t.factor, 2.6);
    }
}

// Block 17001 before and after sampling, and the ids of the preview path.
TEST(DPAP_Preview, GroessenVorUndNachDerAbtastung) {
    FilterFacade f;
    const stufentest::Block b1999 = Lies(&f, 1999);
    DPAP_Preview s(&f);
    // The planes of p take the sampled and filtered images, those of q the final reduced ones.
    Puffer p, q;
    std::vector<uint16_t> raw(kZeilen * kSpalten, 100);
    // Reads the block anew at each call, so every comparison sees the latest push.
    auto paar = [&] {
        const stufentest::Block b = Lies(&f, 17001);
        return std::make_pair(b.ints[0], b.ints[1]);
    };
    ASSERT_EQ(s.UpdateParameterPreviewToInterface(), 1);
    EXPECT_EQ(paar(), std::make_pair(8, 4));
    ASSERT_EQ(s.UpdateParameterThumbnailToInterface(), 1);
    EXPECT_EQ(paar(), std::make_pair(16, 8));

    // Has to come before sampling, because the stage samples into these planes: 4 columns by 3
    // rows are the sizes the first run reports. The first three planes take the samples, the last
    // three the filtered result.
    EXPECT_EQ(s.SetFilterRGBMatrixes(4, 3, p.a.data(), p.b.data(), p.c.data(), p.d.data(), p.e.data(), p.f.data()), 0);
    ASSERT_EQ(s.RGBAbtastung(kSpalten, kZeilen, raw.data(), 2), 0);
    // Successful sampling marks the image as already halved, and from here on the pushed sizes are
    // halved too: the preview goes from 8 and 4 to 4 and 2, the thumbnail from 16 and 8 to 8 and
    // 4.
    EXPECT_EQ(s.sampledFlag, 1);
    ASSERT_EQ(s.PreviewFilterung(), 0);
    EXPECT_EQ(paar(), std::make_pair(4, 2));
    // Each step pushes its own sizes into the shared block just before it runs, so preview and
    // thumbnail calls can alternate.
    ASSERT_EQ(s.ThumbnailFilterung(), 0);
    EXPECT_EQ(paar(), std::make_pair(8, 4));
    ASSERT_EQ(s.PreviewAbtastung(2, 1, q.a.data(), q.b.data(), q.c.data()), 0);
    ASSERT_EQ(s.ThumbnailAbtastung(2, 1, q.a.data(), q.b.data(), q.c.data()), 0);

    // Sampling, two filter runs and two reductions; the two bare updates above reach no image
    // operation.
    ASSERT_EQ(f.laeufe.size(), 5u);
    EXPECT_EQ(f.laeufe[0].art, "RGBAbtastung");
    EXPECT_EQ(f.laeufe[0].id, 17002);
    EXPECT_EQ(f.laeufe[0].a, 2);
    EXPECT_EQ(f.laeufe[0].erste->data, raw.data());
    EXPECT_EQ(f.laeufe[0].ausZeilen, 3);
    EXPECT_EQ(f.laeufe[0].ausSpalten, 4);
    EXPECT_EQ(f.laeufe[1].art, "RGBAbtastung3");
    EXPECT_EQ(f.laeufe[1].id, 17012);  // preview filter on
    EXPECT_EQ(f.laeufe[1].v0, 4);
    EXPECT_EQ(f.laeufe[2].id, 17011);  // thumbnail filter off
    EXPECT_EQ(f.laeufe[2].v0, 8);
    EXPECT_EQ(f.laeufe[3].art, "PreviewAbtastung");
    EXPECT_EQ(f.laeufe[3].id, 17031);
    EXPECT_EQ(f.laeufe[3].v0, 4);
    EXPECT_EQ(f.laeufe[3].v1, 2);
    // The reduction reads the filter's output, not the sampled planes, so filtering has to be done
    // first.
    EXPECT_EQ(f.laeufe[3].erste->data, p.d.data());  // the filtered planes
    EXPECT_EQ(f.laeufe[3].ausZeilen, 1);
    // The thumbnail reduction pushes its own size again; without that it would run with the
    // preview's 4.
    EXPECT_EQ(f.laeufe[4].v0, 8);

    // New planes start unsampled again.
    s.SetFilterRGBMatrixes(4, 3, p.a.data(), p.b.data(), p.c.data(), p.d.data(), p.e.data(), p.f.data());
    // Setting planes resets the sampled mark, so the sizes return to their full values until the
    // next sampling.
    ASSERT_EQ(s.UpdateParameterPreviewToInterface(), 1);
    EXPECT_EQ(paar(), std::make_pair(8, 4));
    // Unlike the other stages tested here, the preview path writes no grey limit, and the block
    // must end as it began.
    EXPECT_EQ(f.geschrieben.count(1999), 0u);
    EXPECT_EQ(Lies(&f, 1999).ints, b1999.ints);
}

TEST(DPAP_Preview, GroessenRegeln) {
    struct Fall {
        int preview, thumb, preview2, thumb2, sampled;
        std::pair<int, int> v, t;
    };
    // A preview size of -1 means half the thumbnail size: 15 gives 7. A second size of -1 means
    // half the first, so 7 gives 3. After sampling the first size is halved before the second is
    // derived: 20 becomes 10, then 5. For -5 the shift rounds down to -3, whose truncated half is
    // -1, while the thumbnail's second size is -5 / 2 = -2.
    const Fall faelle[] = {
        {20, 16, -1, -1, 0, {20, 10}, {16, 8}},
        {20, 16, 7, 3, 0, {20, 7}, {16, 3}},
        {20, 16, -1, -1, 1, {10, 5}, {8, 4}},
        {-1, 15, -1, -1, 0, {7, 3}, {15, 7}},
        {-1, 15, -1, -1, 1, {3, 1}, {7, 3}},
        {-1, -5, -1, -1, 0, {-3, -1}, {-5, -2}},  // negative sizes: arithmetic shift, truncating halves
    };
    for (const Fall& c : faelle) {
        FilterFacade f;
        DPAP_Preview s(&f);
        s.previewSize = c.preview;
        s.thumbnailSize = c.thumb;
        s.previewSize2 = c.preview2;
        s.thumbnailSize2 = c.thumb2;
        // Sets the mark directly, so the size rules can be checked without running a sampling.
        s.sampledFlag = c.sampled;
        ASSERT_EQ(s.UpdateParameterPreviewToInterface(), 1);
        stufentest::Block b = Lies(&f, 17001);
        EXPECT_EQ(std::make_pair(b.ints[0], b.ints[1]), c.v) << c.preview << " " << c.sampled;
        // Pushed after the preview sizes into the same two ints, so the block has to be read again
        // before comparing.
        ASSERT_EQ(s.UpdateParameterThumbnailToInterface(), 1);
        b = Lies(&f, 17001);
        EXPECT_EQ(std::make_pair(b.ints[0], b.ints[1]), c.t) << c.thumb << " " << c.sampled;
    }
}

TEST(DPAP_Preview, AbtastungsArten) {
    struct Fall {
        int art, id;
    };
    // Kinds 1 and 2 have their own ids; any other value here, including the out-of-range 3 and -1,
    // falls back to 17002 instead of failing.
    for (const Fall& c : {Fall{0, 17002}, Fall{1, 17003}, Fall{2, 17004}, Fall{3, 17002}, Fall{-1, 17002}}) {
        FilterFacade f;
        f.ergebnis = 8;
        DPAP_Preview s(&f);
        s.samplingKind = c.art;
        std::vector<uint16_t> raw(kZeilen * kSpalten, 100);
        EXPECT_EQ(s.RGBAbtastung(kSpalten, kZeilen, raw.data(), 0), 8);  // the facade's result
        ASSERT_EQ(f.laeufe.size(), 1u);
        EXPECT_EQ(f.laeufe[0].id, c.id) << c.art;
    }
}

TEST(DPAP_FilterStages, OhneFacadeMinusEins) {
    std::vector<uint16_t> p(kZeilen * kSpalten, 1);
    const std::vector<uint16_t> vorher = p;
    DPAP_Destitch d(nullptr);
    DPAP_Preview v(nullptr);
    DPAP_RGBDynamicAdaption r(nullptr);
    d.facade = nullptr;  // as after a failed factory
    v.facade = nullptr;
    r.facade = nullptr;
    EXPECT_EQ(d.Destitch(kSpalten, kZeilen, p.data()), -1);
    EXPECT_EQ(v.RGBAbtastung(kSpalten, kZeilen, p.data(), 0), -1);
    // A refused sampling must not set the mark, or later size pushes would halve for an image that
    // was never sampled.
    EXPECT_EQ(v.sampledFlag, 0);
    EXPECT_EQ(v.UpdateParameterPreviewToInterface(), -1);
    EXPECT_EQ(v.PreviewFilterung(), -1);
    EXPECT_EQ(r.RGBDynamicAdaptionOP(kSpalten, kZeilen, 1, p.data(), p.data(), p.data()), -1);
    // The same buffer was passed to all the image calls above, so one comparison covers them.
    EXPECT_EQ(p, vorher);
}

}  // namespace
