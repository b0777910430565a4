// The binning stage as the camera core drives it: binning members set
// directly, Interpolate with the core's phase code, and the smear runs.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Alloc.h"
#include "pixcore/BlemishPixel.h"
#include "pixcore/DPAP_Binning.h"
#include "pixcore/Matrizen.h"
#include "pixcore/PavetInterpolationsInterface.h"
#include "StufenFixture.h"

using stufentest::AufzeichnendeFacade;
using stufentest::Lies;

namespace {

// Six rows divide evenly by the factor 3 that most tests here use, so Create can produce 6 / 3 = 2
// full rows from this frame.
constexpr int kRawZeilen = 6, kRawSpalten = 40, kAusZeilen = 6, kAusSpalten = 8;
// Raw() yields values from 300 to 999, so this fill word (48879) cannot be mistaken for a copied
// input pixel.
constexpr uint16_t kUnberuehrt = 0xBEEF;

// Builds the same frame on each call, which lets a test compare its input with a fresh Raw() to
// prove that a run did not write to it. Row 1, column 2 holds 300 + (2 * 53 + 29) % 700 = 435.
std::vector<uint16_t> Raw() {
    std::vector<uint16_t> px(kRawZeilen * kRawSpalten);
    for (int y = 0; y < kRawZeilen; ++y)
        for (int x = 0; x < kRawSpalten; ++x)
            px[y * kRawSpalten + x] = static_cast<uint16_t>(300 + ((x * 53 + y * 29) % 700));
    return px;
}

// Three output planes that start filled with kUnberuehrt. The initializers of g and b copy r, so r
// has to stay declared first, because members are initialized in declaration order.
struct Ebenen {
    std::vector<uint16_t> r = std::vector<uint16_t>(kAusZeilen * kAusSpalten, kUnberuehrt);
    std::vector<uint16_t> g = r, b = r;
    bool operator==(const Ebenen& o) const { return r == o.r && g == o.g && b == o.b; }
    // Compares with a newly built object, so a single word written to one of the planes makes this
    // false.
    bool Unberuehrt() const { return *this == Ebenen(); }
};

// The camera core's set-up of the binning members.
void WieDieKamera(DPAP_Binning& s, int faktor) {
    // Only entries 0 to 4 are replaced. Entry 5 keeps the stage's default of 1 unless a test sets
    // it, and Referenz copies all six entries, so the default counts there too.
    const int werte[5] = {faktor, 0, 1, 1, 2};
    std::copy(werte, werte + 5, s.binningPrm);
}

// The facade's own reconstruction with the red-phase word, on a facade
// given the same block 5001.
Ebenen Referenz(const int* block5001, int wort, bool ohneUnterabtastung = false) {
    // A new facade for each call keeps parameters pushed by the stage under test out of the
    // reference.
    std::unique_ptr<PavetInterpolationsInterface> f(CreatePavetInterpolationsInterface(0x3fff));
    std::vector<int> ints(40, 0);
    std::vector<double> doubles(20, 0.0);
    // The whole block is read first, so writing it back with six replaced entries leaves entries 6
    // to 39 and the doubles at the facade's own values.
    f->GetParameter(5001, ints.data(), doubles.data());
    std::copy(block5001, block5001 + 6, ints.begin());
    f->SetParameter(5001, ints.data(), doubles.data());
    std::vector<uint16_t> raw = Raw();
    Ebenen e;
    CI2Matrix m, r, g, b;
    // Init takes rows before columns, whereas the stage's runs take the width first. Swapping them
    // here would describe a 40 by 6 frame over the same 240 words.
    m.Init(kRawZeilen, kRawSpalten, raw.data());
    r.Init(kAusZeilen, kAusSpalten, e.r.data());
    g.Init(kAusZeilen, kAusSpalten, e.g.data());
    b.Init(kAusZeilen, kAusSpalten, e.b.data());
    const int ergebnis = ohneUnterabtastung ? f->BinningInterpolationOhneUnterabtastung(5004, wort, &m, &r, &g, &b)
                                            : f->BinningInterpolation(5004, wort, &m, &r, &g, &b);
    // This has to be EXPECT and not ASSERT, since a fatal gtest assertion cannot be used in a
    // function that returns a value.
    EXPECT_EQ(ergebnis, 0);
    return e;
}

// Phase codes 1 to 4 reach the facade as the red-phase words 1, 0, 2, 3.
TEST(DPAP_Binning, InterpolateWieDieKameraMitAllenPhasen) {
    struct Fall {
        int code, wort;
    };
    const Fall faelle[] = {{1, 1}, {2, 0}, {3, 2}, {4, 3}};
    // One facade serves all the stages below. It is declared before them and therefore destroyed
    // after them, so the pointer each stage holds stays valid.
    std::unique_ptr<PavetInterpolationsInterface> f(CreatePavetInterpolationsInterface(0x3fff));
    for (const Fall& c : faelle) {
        SCOPED_TRACE(c.code);
        DPAP_Binning stufe(f.get());
        WieDieKamera(stufe, 3);
        std::vector<uint16_t> raw = Raw();
        Ebenen e;
        EXPECT_EQ(stufe.Interpolate(kRawSpalten, kRawZeilen, c.code, raw.data(), kAusSpalten, kAusZeilen,
                                    e.r.data(), e.g.data(), e.b.data()),
                  0);
        // The run must leave the raw frame as it was.
        EXPECT_EQ(raw, Raw());
        EXPECT_TRUE(e == Referenz(stufe.binningPrm, c.wort));
        // Taking the code itself (or code - 1) as the word would give other planes.
        for (int falsch : {c.code - 1, c.code}) {
            // Code 1 checks word 0, code 2 checks words 1 and 2, and code 3 checks word 3. Code 4
            // checks nothing, because 3 is the right word and 4 lies beyond the largest word.
            if (falsch != c.wort && falsch <= 3) {
                EXPECT_FALSE(e == Referenz(stufe.binningPrm, falsch)) << falsch;
            }
        }
        EXPECT_EQ(Lies(f.get(), 5001).ints[0], 3);
    }
    // The variant without subsampling translates the code in the same way: code 2 must match the
    // reference made with word 0.
    DPAP_Binning stufe(f.get());
    WieDieKamera(stufe, 3);
    std::vector<uint16_t> raw = Raw();
    Ebenen e;
    EXPECT_EQ(stufe.InterpolateWithoutSubsampling(kRawSpalten, kRawZeilen, 2, raw.data(), kAusSpalten, kAusZeilen,
                                                  e.r.data(), e.g.data(), e.b.data()),
              0);
    EXPECT_TRUE(e == Referenz(stufe.binningPrm, 0, true));
}

// Other codes are refused before anything is bound or pushed.
TEST(DPAP_Binning, AnderePhasencodesWerdenAbgewiesen) {
    AufzeichnendeFacade f;
    // Snapshot taken before a stage exists, for the comparison after the loop.
    const stufentest::Block vorher = Lies(&f, 5001);
    // 0 and 5 are the direct neighbours of the valid range 1 to 4; the other two lie further
    // outside it on either side.
    for (int code : {0, 5, -1, 1 << 30}) {
        DPAP_Binning stufe(&f);
        WieDieKamera(stufe, 2);
        std::vector<uint16_t> raw = Raw();
        Ebenen e;
        EXPECT_EQ(stufe.Interpolate(kRawSpalten, kRawZeilen, code, raw.data(), kAusSpalten, kAusZeilen, e.r.data(),
                                    e.g.data(), e.b.data()),
                  PVI_FEHLER_GROESSE)
            << code;
        EXPECT_EQ(stufe.InterpolateWithoutSubsampling(kRawSpalten, kRawZeilen, code, raw.data(), kAusSpalten,
                                                      kAusZeilen, e.r.data(), e.g.data(), e.b.data()),
                  PVI_FEHLER_GROESSE)
            << code;
        EXPECT_TRUE(e.Unberuehrt());
        // A null data pointer shows that the stage's raw matrix was not bound to the caller's
        // frame by either refused call.
        EXPECT_EQ(stufe.raw.data, nullptr);
    }
    EXPECT_TRUE(f.reihenfolge.empty());
    EXPECT_EQ(Lies(&f, 5001).ints, vorher.ints);
}

// Block 5001 and, after a smear push, block 13001 follow binningPrm[0];
// every other entry keeps the facade's value.
TEST(DPAP_Binning, BloeckeFolgenDemBinningFaktor) {
    AufzeichnendeFacade f;
    const stufentest::Block b5001 = Lies(&f, 5001), b13001 = Lies(&f, 13001);
    DPAP_Binning stufe(&f);
    WieDieKamera(stufe, 3);
    // Differs from the default 1, so the check below notices if the sixth entry is not pushed.
    stufe.binningPrm[5] = 4;
    std::vector<uint16_t> raw = Raw();
    Ebenen e;
    ASSERT_EQ(stufe.Interpolate(kRawSpalten, kRawZeilen, 1, raw.data(), kAusSpalten, kAusZeilen, e.r.data(),
                                e.g.data(), e.b.data()),
              0);
    // The run pushes exactly these two blocks, in this order.
    EXPECT_EQ(f.reihenfolge, (std::vector<int>{5001, 1999}));
    const stufentest::Block n5001 = Lies(&f, 5001);
    const int erwartet[6] = {3, 0, 1, 1, 2, 4};
    for (int i = 0; i < 40; ++i) EXPECT_EQ(n5001.ints[i], i < 6 ? erwartet[i] : b5001.ints[i]) << i;
    EXPECT_EQ(Lies(&f, 13001).ints, b13001.ints);  // no smear push yet

    // Empties the record so that the next comparison sees only what the smear run pushes.
    f.reihenfolge.clear();
    stufe.smearPrm[0] = 1.5;
    EXPECT_EQ(stufe.DesmearPur(kRawSpalten, kRawZeilen, raw.data()), 0);
    EXPECT_EQ(f.reihenfolge, (std::vector<int>{13001, 1999}));
    const stufentest::Block n13001 = Lies(&f, 13001);
    // Of the integers only entry 0 changes: it takes the factor from binningPrm[0], while the
    // other binning entries do not reach this block.
    for (int i = 0; i < 40; ++i) EXPECT_EQ(n13001.ints[i], i == 0 ? 3 : b13001.ints[i]) << i;
    // Only the first value was set above; 257.0 and 27.44 are the stage's defaults and are pushed
    // along with it.
    const double smear[3] = {1.5, 257.0, 27.44};
    for (int i = 0; i < 20; ++i) EXPECT_EQ(n13001.doubles[i], i < 3 ? smear[i] : b13001.doubles[i]) << i;

    // The pulls take the blocks back.
    DPAP_Binning andere(&f);
    EXPECT_EQ(andere.UpdateParameterFromInterface(), 1);
    EXPECT_EQ(std::vector<int>(andere.binningPrm, andere.binningPrm + 6), std::vector<int>(erwartet, erwartet + 6));
    // The 9 must be overwritten by the 3 stored in block 13001, which shows that the smear pull
    // also writes the shared binning factor and not just smearPrm.
    andere.binningPrm[0] = 9;
    EXPECT_EQ(andere.UpdateParameterSmearFromInterface(), 1);
    EXPECT_EQ(andere.binningPrm[0], 3);
    EXPECT_EQ(andere.smearPrm[0], 1.5);
}

// WieDieKamera overwrites the first five binning entries, so of these integer defaults only the
// last one reaches the runs in the other tests.
TEST(DPAP_Binning, Voreinstellungen) {
    DPAP_Binning stufe;
    EXPECT_EQ(std::vector<int>(stufe.binningPrm, stufe.binningPrm + 6), (std::vector<int>{7, 1, 1, 1, 2, 1}));
    EXPECT_EQ(stufe.binningDefectValue, 0u);
    EXPECT_EQ(std::vector<double>(stufe.smearPrm, stufe.smearPrm + 3), (std::vector<double>{0.0, 257.0, 27.44}));
}

// The defect map travels as a pointer-wide word; 0 switches it off.
TEST(DPAP_Binning, DefektkarteAlsZeigerwort) {
    AufzeichnendeFacade f;
    DPAP_Binning stufe(&f);
    CBlemishPixel2 karte;
    karte.columnDefects->AddSpaltenDefekt(6, 0, 3);
    // The defect was added directly to the column vector, so the map's separate count is set by
    // hand here; it is the value read back from the facade below.
    karte.columnDefectCount = 1;
    // The word is just the map's address, so the map has to outlive each push made while the word
    // is set.
    stufe.binningDefectValue = reinterpret_cast<uintptr_t>(&karte);
    EXPECT_EQ(stufe.UpdateParameterToInterface(), 1);
    EXPECT_TRUE(f.binningDefekte);
    EXPECT_EQ(f.binningKarte.columnDefectCount, 1);
    stufe.binningDefectValue = 0;
    // Clearing the member alone does not reach the facade; the switch-off takes effect with this
    // push.
    EXPECT_EQ(stufe.UpdateParameterToInterface(), 1);
    EXPECT_FALSE(f.binningDefekte);
}

// Records the desmear ids the stage hands on.
class DesmearFacade : public AufzeichnendeFacade {
public:
    int DesmearPur(int id, CI2Matrix* image) override { return Merke("DesmearPur", id, image); }
    int Desmear(int id, CI2Matrix* image) override { return Merke("Desmear", id, image); }
    int DesmearPurKodak(int id, CI2Matrix* image) override { return Merke("DesmearPurKodak", id, image); }
    int DesmearKodak(int id, CI2Matrix* image) override { return Merke("DesmearKodak", id, image); }
    std::string art;
    int id = 0;
    CI2Matrix gesehen;

private:
    // Notes the call and answers a number derived from the id, 43 for 13003 and 42 for 13002, so a
    // result that the stage replaced by 0 or -1 would show. No pixels are touched.
    int Merke(const char* a, int i, CI2Matrix* image) {
        art = a;
        id = i;
        // Copies the matrix header, so its size and data pointer can still be checked after the
        // stage's run has returned.
        gesehen = *image;
        return 40 + i % 10;
    }
};

TEST(DPAP_Binning, DesmearIdsUndBindung) {
    struct Fall {
        const char* art;
        std::function<int(DPAP_Binning&, uint16_t*)> lauf;
        int id;
    };
    const Fall faelle[] = {
        {"DesmearPur", [](DPAP_Binning& s, uint16_t* p) { return s.DesmearPur(kRawSpalten, kRawZeilen, p); }, 13003},
        {"Desmear", [](DPAP_Binning& s, uint16_t* p) { return s.Desmear(kRawSpalten, kRawZeilen, p); }, 13003},
        {"DesmearPurKodak", [](DPAP_Binning& s, uint16_t* p) { return s.DesmearPurKodak(kRawSpalten, kRawZeilen, p); },
         13002},
        {"DesmearKodak", [](DPAP_Binning& s, uint16_t* p) { return s.DesmearKodak(kRawSpalten, kRawZeilen, p); },
         13002},
    };
    for (const Fall& c : faelle) {
        DesmearFacade f;
        DPAP_Binning stufe(&f);
        std::vector<uint16_t> raw = Raw();
        EXPECT_EQ(c.lauf(stufe, raw.data()), 40 + c.id % 10) << c.art;  // the facade's result unchanged
        EXPECT_EQ(f.art, c.art);
        EXPECT_EQ(f.id, c.id) << c.art;
        // The lambdas pass width then height; the matrix must arrive with them in the right
        // places.
        EXPECT_EQ(f.gesehen.rows, kRawZeilen);
        EXPECT_EQ(f.gesehen.columns, kRawSpalten);
        EXPECT_EQ(f.gesehen.data, raw.data());
    }
}

TEST(DPAP_Binning, CreateWieDieFacade) {
    std::unique_ptr<PavetInterpolationsInterface> f(CreatePavetInterpolationsInterface(0x3fff));
    DPAP_Binning stufe(f.get());
    WieDieKamera(stufe, 3);
    // The output has room for all 240 words although only 2 * 40 = 80 are asked for. Comparing it
    // whole with a reference of equal size also covers the 160 words behind the result.
    std::vector<uint16_t> raw = Raw(), aus(kRawZeilen * kRawSpalten, kUnberuehrt);
    // Rows are binned: a third as many at factor 3.
    ASSERT_EQ(stufe.Create(kRawSpalten, kRawZeilen, raw.data(), kRawSpalten, kRawZeilen / 3, aus.data()), 0);
    std::vector<uint16_t> ref(aus.size(), kUnberuehrt);
    CI2Matrix in, out;
    in.Init(kRawZeilen, kRawSpalten, raw.data());
    out.Init(kRawZeilen / 3, kRawSpalten, ref.data());
    ASSERT_EQ(f->CreateBinning(5002, &in, &out), 0);
    EXPECT_EQ(aus, ref);
    // Guards against both runs succeeding without writing anything, which would make the
    // comparison above pass.
    EXPECT_NE(aus, std::vector<uint16_t>(aus.size(), kUnberuehrt));
}

TEST(DPAP_Binning, OhneFacadeMinusEins) {
    // With allocation failing from the first request on, the stage cannot make its own facade.
    pfbase::AllocationFailureScope scheitern(1, true);
    DPAP_Binning stufe;
    // Disarmed before the runs, so that their -1 comes from the null facade and not from an
    // allocation failing inside them.
    pfbase::DisarmAllocationFailure();
    ASSERT_EQ(stufe.facade, nullptr);
    std::vector<uint16_t> raw = Raw();
    Ebenen e;
    EXPECT_EQ(stufe.Interpolate(kRawSpalten, kRawZeilen, 1, raw.data(), kAusSpalten, kAusZeilen, e.r.data(),
                                e.g.data(), e.b.data()),
              -1);
    EXPECT_EQ(stufe.Create(kRawSpalten, kRawZeilen, raw.data(), kAusSpalten, kAusZeilen, e.r.data()), -1);
    EXPECT_EQ(stufe.Desmear(kRawSpalten, kRawZeilen, raw.data()), -1);
    EXPECT_EQ(stufe.UpdateParameterSmearToInterface(), -1);
    EXPECT_EQ(stufe.UpdateParameterSmearFromInterface(), -1);
    EXPECT_TRUE(e.Unberuehrt());
    EXPECT_EQ(raw, Raw());
}

}  // namespace
