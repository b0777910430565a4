/*
 * Drives the image algorithms through BildAlgorithmenInterface and checks what this layer adds to
 * the routines: parameter groups addressed by an id, their storage in a parameter list, Fourier
 * and wavelet objects made on first use, a step log, and thrown numbers turned into return values.
 * SetParameter only stores a group; an operation that uses it hands the values to its working
 * object when it runs. Groups travel between interfaces as list records with the key 2, id, set
 * number. Since a refusal by a routine can come back as 0, tests judge such calls by the image.
 */
#include "pixcore/BildAlgorithmenInterface.h"
#include "algorithms/BildAlgorithmenInterface1.h"
#include "core/BildDWT01.h"
#include "core/BildFFT01.h"
#include "pixcore/Matrizen.h"
#include "core/ProzessPrm.h"

#include "base/Alloc.h"

#include "pixcore/TestEbenen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using pixtest::Ebene;

namespace {

using Plane = Ebene;

class BaiInterface : public ::testing::Test {
protected:
    // The factory returns a raw pointer that the fixture owns from here on, so a test has its own
    // groups, log and working objects.
    std::unique_ptr<BildAlgorithmenInterface> bai{CreateBildAlgorithmenInterface(0x3fff)};
    std::unique_ptr<ProzessPrmListe> list{CreateProzessPrmListe()};
    // Gives access to state the interface does not show, such as the set flags. The unchecked cast
    // relies on the factory building this class.
    BildAlgorithmenInterface1& impl() { return static_cast<BildAlgorithmenInterface1&>(*bai); }

    // The buffer must hold the longest group read here, 8 numbers; the doubles are left out by
    // passing null. GetParameterLen then tells how much of the -99 filling to cut off.
    std::vector<int> Ints(int id) {
        std::vector<int> v(21, -99);
        bai->GetParameter(id, v.data(), nullptr);
        int n, d;
        bai->GetParameterLen(id, n, d);
        v.resize(n);
        return v;
    }
    std::vector<std::vector<int>> Keys() {
        std::vector<std::vector<int>> keys;
        for (ProzessPrmKnoten* n = list->first; n; n = n->next)
            keys.emplace_back(n->prm.OPrm, n->prm.OPrm + n->prm.OPrmLen);
        return keys;
    }
    std::vector<std::string> Log() {
        std::vector<std::string> texts;
        CTimeTable* t = bai->GetTimeTable();
        for (int i = 0; i < t->count; ++i) texts.push_back(t->texts[i]);
        return texts;
    }
};

TEST_F(BaiInterface, Versions) {
    int a, b, c, d, e, f, g;
    ASSERT_EQ(bai->GetVersion(a, b, c), 0);
    EXPECT_EQ(std::vector<int>({a, b, c}), std::vector<int>({3, 34, 1}));
    ASSERT_EQ(GetBildAlgorithmenVersion(a, b, c, d, e, f, g), 0);
    EXPECT_EQ(std::vector<int>({a, b, c, d, e, f, g}), std::vector<int>({3, 34, 1, 1, 1, 34, 1}));
    EXPECT_EQ(bai->GetLastError(), 0);
}

TEST_F(BaiInterface, GroupsFreshSetAndGet) {
    struct Group {
        int id;
        const char* name;
        std::vector<int> ints;
        std::vector<double> doubles;
    };
    const Group groups[] = {
        {1000, "IDBA_WAVELET_PRM", {0, 0}, {}},
        {1100, "IDBA_REKURSIVER_TIEFPASS_PRM", {2, 12, 6, 32, 6, 1, 6, 0}, {}},
        {1200, "IDBA_CLUSTERUNG_PRM", {1000}, {}},
        {1300, "IDBA_FOURIER_PRM", {1, 0}, {1.0 / 16383.0, 255.0}},
        {1400, "IDBA_LUT_PRM", {0}, {1.0, 1.0, 1.0, 0.5, 1.0, 0.0, 1.0, 0.0}},
    };
    for (const Group& g : groups) {
        int n = -1, nd = -1;
        char name[64] = {};
        bai->GetParameterLen(g.id, n, nd);
        EXPECT_EQ(n, int(g.ints.size())) << g.id;
        EXPECT_EQ(nd, int(g.doubles.size())) << g.id;
        bai->GetParameterName(g.id, name);
        EXPECT_STREQ(name, g.name);
        std::vector<int> ints(n);
        // One place more than the group has, as a guard; it also gives groups without doubles a
        // real buffer.
        std::vector<double> doubles(nd + 1, -1.0);
        EXPECT_EQ(bai->GetParameter(g.id, ints.data(), doubles.data()), 0);
        EXPECT_EQ(ints, g.ints) << g.id;
        EXPECT_EQ(std::vector<double>(doubles.begin(), doubles.begin() + nd), g.doubles) << g.id;
        EXPECT_EQ(doubles[nd], -1.0);  // nothing beyond the group's count

        std::vector<int> setInts(n);
        std::vector<double> setDoubles(nd);
        // Numbers such as 3, 10, 17 are stored as they come, without a check of their meaning: the
        // wavelet group returns kind 3, although BildDWT01 itself turns an unknown kind such as 7
        // into 0.
        for (int i = 0; i < n; ++i) setInts[i] = 7 * i + 3;
        for (int i = 0; i < nd; ++i) setDoubles[i] = 0.5 * i - 1;
        EXPECT_EQ(bai->SetParameter(g.id, setInts.data(), setDoubles.empty() ? nullptr : setDoubles.data()), 0);
        bai->GetParameter(g.id, ints.data(), doubles.data());
        EXPECT_EQ(ints, setInts) << g.id;
        EXPECT_EQ(std::vector<double>(doubles.begin(), doubles.begin() + nd), setDoubles) << g.id;
    }
}

TEST_F(BaiInterface, UnknownGroupIds) {
    for (int id : {999, 0, -1, 1500}) {
        int n = 0, nd = 0;
        char name[64] = {};
        bai->GetParameterLen(id, n, nd);
        // An unknown id still reports 8 and 8, so buffers sized by this answer have real room.
        // Neither these lengths nor the 0 from SetParameter tell that the id is wrong; the name
        // does.
        EXPECT_EQ(n, 8);
        EXPECT_EQ(nd, 8);
        bai->GetParameterName(id, name);
        EXPECT_STREQ(name, "IDBA_UNBEKANNT_PRM");
        int ints[8] = {1, 1, 1, 1, 1, 1, 1, 1};
        double doubles[8] = {};
        EXPECT_EQ(bai->SetParameter(id, ints, doubles), 0);
        int out[8] = {-5, -5, -5, -5, -5, -5, -5, -5};
        bai->GetParameter(id, out, doubles);
        EXPECT_EQ(out[0], -5);
    }
    EXPECT_EQ(Ints(1100), (std::vector<int>{2, 12, 6, 32, 6, 1, 6, 0}));
    EXPECT_FALSE(impl().lowPass1100.set);
}

TEST_F(BaiInterface, GroupsInAParameterList) {
    bai->SetParameterInPrmListe(1300, 1, list.get());
    bai->SetParameterInPrmListe(1100, 5, list.get());
    bai->SetParameterInPrmListe(1100, 5, list.get());
    // The second write of group 1100, set 5 replaces the first record instead of adding another,
    // and new records go to the front.
    EXPECT_EQ(Keys(), (std::vector<std::vector<int>>{{2, 1100, 5}, {2, 1300, 1}}));
    ProzessPrm r;
    ASSERT_EQ(list->GetPrmByIndex(0, &r), 0);
    EXPECT_STREQ(r.name, "IDBA_REKURSIVER_TIEFPASS_PRM");
    EXPECT_EQ(r.IPrmLen, 8);
    EXPECT_EQ(r.DPrmLen, 0);

    // Set numbers come out in list order: the last written first.
    for (int set : {9, 3, 7}) bai->SetParameterInPrmListe(1000, set, list.get());
    int sets[4] = {}, count = -1;
    bai->GetParameterIdsAusPrmListe(1000, 4, count, sets, list.get());
    EXPECT_EQ(count, 3);
    EXPECT_EQ(std::vector<int>(sets, sets + 3), (std::vector<int>{7, 3, 9}));
    bai->GetParameterIdsAusPrmListe(1000, 2, count, sets, list.get());
    // The count is what was written, not what the list holds: with room for 2 the third set goes
    // unmentioned.
    EXPECT_EQ(count, 2);

    bai->DelParameterInPrmListe(1000, 3, list.get());
    bai->DelParameterInPrmListe(1000, 3, list.get());
    bai->GetParameterIdsAusPrmListe(1000, 4, count, sets, list.get());
    EXPECT_EQ(count, 2);
}

TEST_F(BaiInterface, LoadingAllGroupsTouchesOnlyThoseInTheList) {
    int ints[2] = {0, 2};
    double doubles[2] = {0.5, 9.0};
    std::unique_ptr<BildAlgorithmenInterface> other(CreateBildAlgorithmenInterface(0));
    other->SetParameter(1300, ints, doubles);
    other->SetParameterInPrmListe(1300, 4, list.get());
    // Loads set 4 of those groups the list has. Groups without such a record keep their values and
    // their set flag stays false, so defaults can still be told from loaded values.
    bai->GetAlleParameterAusPrmListe(list.get(), 4);
    EXPECT_EQ(Ints(1300), (std::vector<int>{0, 2}));
    EXPECT_TRUE(impl().fourier1300.set);
    EXPECT_FALSE(impl().wavelet1000.set);
    EXPECT_FALSE(impl().lowPass1100.set);
    EXPECT_EQ(Ints(1100), (std::vector<int>{2, 12, 6, 32, 6, 1, 6, 0}));
    bai->GetAlleParameterAusPrmListe(list.get(), 5);  // no such set: nothing changes
    EXPECT_EQ(Ints(1300), (std::vector<int>{0, 2}));
}

TEST_F(BaiInterface, RecordsOfOtherLengthsGiveWhatFits) {
    std::vector<int> many(50, 4);
    int key[3] = {2, 1000, 0};
    ProzessPrm big;
    // The record is built by hand because SetParameterInPrmListe would write the group's own
    // length. Of the 50 numbers the first two are taken, and group 1100 must not change.
    big.Init(3, key, 50, many.data(), 0, nullptr, "IDBA_WAVELET_PRM");
    list->AddFirst(&big);
    bai->GetParameterAusPrmListe(1000, 0, list.get());
    EXPECT_EQ(Ints(1000), (std::vector<int>{4, 4}));
    EXPECT_EQ(Ints(1100), (std::vector<int>{2, 12, 6, 32, 6, 1, 6, 0}));

    int shortInts[3] = {0, 11, 5};
    int key2[3] = {2, 1100, 0};
    ProzessPrm few;
    // Three of eight numbers: 0, 11, 5 replace the first three, and the other five keep their
    // defaults. The name x does not matter, as the record is found by its key.
    few.Init(3, key2, 3, shortInts, 0, nullptr, "x");
    list->AddFirst(&few);
    bai->GetParameterAusPrmListe(1100, 0, list.get());
    EXPECT_EQ(Ints(1100), (std::vector<int>{0, 11, 5, 32, 6, 1, 6, 0}));
}

TEST_F(BaiInterface, WaveletGroupActsFromTheNextWaveletOperation) {
    Plane in(4, 4), out(4, 4);
    for (int i = 0; i < 16; ++i) in.pixels[i] = uint16_t(i * 3);
    EXPECT_EQ(impl().wavelet, nullptr);
    // The first wavelet operation makes the object; until then the pointer is null.
    EXPECT_EQ(bai->WaveletZeilen(&in.m, &out.m, 0), 0);
    ASSERT_NE(impl().wavelet, nullptr);
    EXPECT_EQ(impl().wavelet->transformKind, 0);
    int haar[2] = {1, 2};
    bai->SetParameter(1000, haar, nullptr);
    // Setting the group does not reach the existing object; the next wavelet operation passes it
    // on.
    EXPECT_EQ(impl().wavelet->transformKind, 0);
    bai->WaveletRueck(&in.m, &out.m, 0);
    EXPECT_EQ(impl().wavelet->transformKind, 1);
    EXPECT_EQ(impl().wavelet->coefficientRule, 2);
    EXPECT_EQ(impl().InitDWT(17), 17);
}

TEST_F(BaiInterface, FourierGroupReachesOnlyTheDeconvolution) {
    Plane in(4, 4), kernel(4, 4), out(4, 4);
    for (int i = 0; i < 16; ++i) in.pixels[i] = uint16_t(100 + i);
    kernel.pixels[10] = 1;
    int ints[2] = {0, 2};
    double doubles[2] = {0.0, 3.0};
    bai->SetParameter(1300, ints, doubles);
    bai->FourierBetrag(&in.m, &out.m, 0);
    ASSERT_NE(impl().fourier, nullptr);
    // Still 0 although the group says 2: the magnitude operation makes the object but does not
    // apply the group.
    EXPECT_EQ(impl().fourier->outputMode, 0);
    EXPECT_EQ(bai->FourierEntfaltung(&in.m, &kernel.m, &out.m, 0), 0);
    EXPECT_EQ(impl().fourier->outputMode, 2);
    EXPECT_FALSE(impl().fourier->smoothing);
    EXPECT_EQ(impl().fourier->regularisation, 3.0);
}

TEST_F(BaiInterface, LookUpTables) {
    std::vector<unsigned short> lut(11, 77);
    int generator[1] = {9};
    double d[8] = {1, 1, 2.0, 0.5, 1, 0, 1, 0};
    bai->SetParameter(1400, generator, d);
    // Generator 9 is unknown: the table keeps its 77s, and the result is 0 all the same.
    EXPECT_EQ(bai->CreateLut(10, lut.data()), 0);
    EXPECT_EQ(lut, std::vector<unsigned short>(11, 77));
    generator[0] = 2;
    bai->SetParameter(1400, generator, d);
    bai->CreateLut(10, lut.data());
    EXPECT_EQ(lut[5], 2);  // 10 x 0.5^2, truncated
    generator[0] = 0;
    bai->SetParameter(1400, generator, d);
    bai->CreateLut(10, lut.data());
    EXPECT_EQ(lut[7], 7);

    // The inverse of doubling halves, and the step is logged under the table name.
    std::vector<unsigned short> twice(11);
    // Entries run up to 20, beyond the maximum 10, so only the lower half of the table matters for
    // the inverse: 4 goes to 2, 10 to 5.
    for (int i = 0; i <= 10; ++i) twice[i] = (unsigned short)(2 * i);
    Plane img(1, 3, {0, 4, 10});
    EXPECT_EQ(bai->InverseLookUpTransformation2(10, twice.data(), &img.m, 0), 0);
    EXPECT_EQ(img.pixels, (std::vector<uint16_t>{0, 2, 5}));
    EXPECT_EQ(Log(), (std::vector<std::string>{"Start", "LookUpTransformation2"}));
}

TEST_F(BaiInterface, ThrownIntsAndRefusalsComeBackAsResults) {
    Plane in(8, 8), out(4, 4), same(8, 8);
    // A wrong output size answers 8 and a first argument of 0 answers 7, so the codes tell the two
    // causes apart.
    EXPECT_EQ(bai->KastenMittelung(1, &in.m, &out.m, 0), 8);
    EXPECT_EQ(bai->KastenMittelung(0, &in.m, &same.m, 0), 7);
    EXPECT_EQ(bai->KastenMittelung(1, &in.m, &same.m, 0), 0);
    // Refusals of the routines themselves give 0; the image shows them.
    Plane a(1, 2, {10, 20}), b(1, 2, {30, 40});
    // The routine itself returns -2 for the divisor 0, which the interface does not pass on.
    EXPECT_EQ(bai->BildProduktNormiert(0, &a.m, &b.m, 0), 0);
    EXPECT_EQ(bai->BildMischung(1, -1, &a.m, &b.m, 0), 0);
    EXPECT_EQ(b.pixels, (std::vector<uint16_t>{30, 40}));
    // Raw-buffer box means take the input's size for the output: refused
    // when the output is another size.
    for (auto& v : out.pixels) v = 5;
    EXPECT_EQ(bai->TKastenMittelung000(1, &in.m, &out.m, 0), 0);
    EXPECT_EQ(out.pixels, std::vector<uint16_t>(16, 5));
    for (auto& v : in.pixels) v = 40;
    EXPECT_EQ(bai->TKastenMittelung000(1, &in.m, &same.m, 0), 0);
    EXPECT_EQ(same.pixels[27], 40);
}

TEST_F(BaiInterface, LoggedSteps) {
    Plane p1(1, 2, {5, 1}), p2(1, 2, {5, 1}), p3(1, 2, {5, 1});
    C3I2Matrizen planes;
    planes.Init(1, 2, p1.pixels.data(), p2.pixels.data(), p3.pixels.data());
    // planes views the buffers of p1 to p3, so the result shows in p3: 5 - 2 = 3, while 1 - 2 is
    // limited to 0.
    EXPECT_EQ(bai->GrauwertAddition(-2, &planes, 1), 0);
    EXPECT_EQ(p3.pixels, (std::vector<uint16_t>{3, 0}));
    EXPECT_EQ(Log(), (std::vector<std::string>{"Start", "GrauwertAddition"}));
    Plane bayer(2, 2, {100, 100, 100, 100});
    double whites[3] = {1.0, 1.0, 1.0};
    EXPECT_EQ(bai->WeissAbgleich(0x3fff, whites, 0, 0, &bayer.m, 1), 0);
    // The log holds only the latest logged operation; GrauwertAddition is gone.
    EXPECT_EQ(Log(), (std::vector<std::string>{"Start", "WeissAbgleich"}));
    // Operations that keep no log leave it alone.
    bai->GrauwertShiftRechts(1, &bayer.m, 0);
    EXPECT_EQ(Log().back(), "WeissAbgleich");
}

TEST_F(BaiInterface, ClusteringTakesItsLabelCountFromTheGroup) {
    // Three separate dots; with room for 4 labels the third shares the
    // unnumbered label and comes out as 0.
    Plane in(1, 5, {9, 0, 9, 0, 9}), labels(1, 5);
    EXPECT_EQ(bai->PixelClusterung(5, &in.m, &labels.m, 0), 0);
    EXPECT_EQ(labels.pixels, (std::vector<uint16_t>{1, 0, 2, 0, 3}));
    int k[1] = {4};
    bai->SetParameter(1200, k, nullptr);
    bai->PixelClusterung(5, &in.m, &labels.m, 0);
    EXPECT_EQ(labels.pixels, (std::vector<uint16_t>{1, 0, 2, 0, 0}));
}

// The forwarding operations take their arguments in another order than the
// routines they run; each case shows the order by its result.
TEST_F(BaiInterface, ForwardedArgumentsKeepTheirMeaning) {
    Plane dot(3, 3, {0, 0, 0, 0, 8, 0, 0, 0, 0}), sharp(3, 3);
    bai->GaussSchaerfungsFilter(10, &dot.m, &sharp.m, 0);
    EXPECT_EQ(sharp.pixels[4], 10);  // 12, limited by max

    Plane r(1, 1, 10), g(1, 1, 10), b(1, 1, 10);
    double whites[3] = {1.0, 2.0, 1.0};
    // Channels are raised to the largest white: R and B by 2.0 / 1.0 to 20, while G with 2.0 / 2.0
    // stays 10.
    bai->WeissAbgleichRGB(1000, whites, 0, &r.m, &g.m, &b.m, 0);
    EXPECT_EQ(r.pixels[0], 20);
    EXPECT_EQ(g.pixels[0], 10);
    EXPECT_EQ(b.pixels[0], 20);

    Plane in(4, 4), sub(2, 2);
    for (int i = 0; i < 16; ++i) in.pixels[i] = uint16_t(i);
    // Step 2, first row 1, first column 0. With the two offsets swapped the result would be 1, 3,
    // 9, 11.
    bai->BildUnterAbtastung(2, 1, 0, &in.m, &sub.m, 0);
    EXPECT_EQ(sub.pixels, (std::vector<uint16_t>{4, 6, 12, 14}));

    Plane d(1, 3, {1, 5, 9});
    bai->Digitalisierung(5, 0, 100, &d.m, 0);
    EXPECT_EQ(d.pixels, (std::vector<uint16_t>{0, 100, 100}));

    Plane w(1, 2, {0, 16383});
    // The 8 is the number of output bits, so the maximum 16383 maps to 256 - 1 = 255.
    bai->WurzelTransformation(16383, 8, &w.m, 0);
    EXPECT_EQ(w.pixels[1], 255);

    Plane s0(1, 1, 0), s1(1, 1, 0), s2(1, 1, 0);
    bai->SRGBTransformation(16383, &s0.m, &s1.m, &s2.m, 0);
    EXPECT_EQ(s0.pixels[0], 0);
    bai->SRGBTransformation(16383, &s0.m, &s1.m, &s2.m, 1);
    EXPECT_GT(s0.pixels[0], 0);  // 0 looked up as 1

    Plane bayer(8, 8);
    for (auto& v : bayer.pixels) v = 300;
    bayer.pixels[8 + 1] = 900;  // one site of phase 3
    const size_t site = 8 + 1;
    bai->BayerFarbeGaussMittelung(0, 1, &bayer.m, 0);
    EXPECT_EQ(bayer.pixels[site], 900);  // other phases untouched
    // This call smooths phase 3 as well, from sites of the same phase: the peak at row 1, column 1
    // feeds row 1, column 3, while pixel 0 stays at 300 although it touches the peak diagonally.
    bai->BayerGaussMittelung(1, &bayer.m, 0);
    EXPECT_LT(bayer.pixels[site], 900);
    EXPECT_GT(bayer.pixels[8 + 3], 300);  // smoothed within its own phase
    EXPECT_EQ(bayer.pixels[0], 300);

    Plane phaseGreen(2, 2, {0, 50, 50, 0}), green(2, 2);
    EXPECT_EQ(bai->SchachbrettFilter(1, &phaseGreen.m, &green.m, 0), 0);
    EXPECT_EQ(Log(), (std::vector<std::string>{"Start", "SchachbrettFilter"}));
}

TEST(BaiInterfaceAlloc, ExhaustedMemoryReturnsTheAllocationCode) {
    std::unique_ptr<BildAlgorithmenInterface> bai(CreateBildAlgorithmenInterface(0x3fff));
    Plane frame(2, 2, {1, 2, 3, 4});
    {
        // Allocation is made to fail only within these braces; frame was made before them, and the
        // plane and call after them get memory again.
        pfbase::AllocationFailureScope fail(1);
        EXPECT_EQ(bai->InitRekursivenTiefpassReferenz(&frame.m, 0), 2);
    }
    Plane out(2, 2);
    // The failed call must not leave a half-made reference behind, so asking for it gives 1.
    EXPECT_EQ(bai->GetRekursivenTiefpassReferenz(&out.m, 0), 1);  // no reference was kept
}

} // namespace
