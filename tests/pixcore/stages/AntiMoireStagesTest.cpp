// The anti-moire stages (blocks, forms, shared interface) and the
// column-defect transfer between defect maps.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "filters/PavetAntiMoireInterface1.h"
#include "pixcore/BlemishPixel.h"
#include "pixcore/DPAMA_Stages.h"
#include "pixcore/Matrizen.h"
#include "pixcore/PavetAntiMoireInterface.h"
#include "StufenFixture.h"

using stufentest::Lies;

namespace {

// The two sizes differ, so a stage that swapped rows and columns would show in the column counts
// recorded below.
constexpr int kZeilen = 40, kSpalten = 44;  // larger than the sigma window

// Builds a plane of values from 200 to 1099, below both grey limits used here. The seed shifts the
// pattern by 13 per step, so the three colour planes differ and a mixed-up channel changes the
// result. Pixel (0, 0) is 213 for seed 1 and 226 for seed 2. At x = 29, y = 0 with seed 1 the sum
// 899 + 13 = 912 wraps to 12, giving 212.
std::vector<uint16_t> Ebene(int saat) {
    std::vector<uint16_t> px(kZeilen * kSpalten);
    for (int y = 0; y < kZeilen; ++y)
        for (int x = 0; x < kSpalten; ++x)
            px[y * kSpalten + x] = static_cast<uint16_t>(200 + ((x * 31 + y * 17 + saat * 13) % 900));
    return px;
}

// Records which mask-moire form ran, then runs it.
class AufzeichnendesAntiMoire : public PavetAntiMoireInterface1 {
public:
    int MaskMoire(int id, int pixelsPerRow, CI1Matrix* m, CI1Matrix* in, CI1Matrix* out) override {
        // Recorded before the base class runs, so the record stands whatever the filter answers.
        Merke("rgb", id, pixelsPerRow, m, in->columns, out->columns);
        return PavetAntiMoireInterface1::MaskMoire(id, pixelsPerRow, m, in, out);
    }
    int MaskMoire(int id, CI1Matrix* m, CI1Matrix* r, CI1Matrix* g, CI1Matrix* b, CI1Matrix* ro, CI1Matrix* go,
                  CI1Matrix* bo) override {
        // The planar forms have no pixels-per-row argument and record 0 for it. The widths come
        // from the first input and the last output plane.
        Merke("byte", id, 0, m, r->columns, bo->columns);
        return PavetAntiMoireInterface1::MaskMoire(id, m, r, g, b, ro, go, bo);
    }
    int MaskMoire(int id, CI1Matrix* m, CI2Matrix* r, CI2Matrix* g, CI2Matrix* b, CI2Matrix* ro, CI2Matrix* go,
                  CI2Matrix* bo) override {
        Merke("word", id, 0, m, r->columns, bo->columns);
        return PavetAntiMoireInterface1::MaskMoire(id, m, r, g, b, ro, go, bo);
    }
    // These fields describe the latest call only, since each new one overwrites them.
    std::string form;
    int id = 0, pixelsPerRow = 0, maskeSpalten = 0, einSpalten = 0, ausSpalten = 0;
    // Borrowed from the caller and compared by address, which shows whether the mask was wrapped
    // in place or copied.
    uint8_t* maskeDaten = nullptr;

private:
    void Merke(const char* f, int i, int ppr, CI1Matrix* m, int ein, int aus) {
        form = f;
        id = i;
        pixelsPerRow = ppr;
        maskeSpalten = m->columns;
        maskeDaten = m->data;
        einSpalten = ein;
        ausSpalten = aus;
    }
};

// Filter has to write the stage's parameters to the interface before it runs. maxGrey is set as a
// plain field, so block 1999 can hold 4095 afterwards only if Filter passed it on.
TEST(DPAMA_SigmaMoire, BloeckeUndErgebnisWieDieSchnittstelle) {
    AufzeichnendesAntiMoire am;
    DPAMA_SigmaMoire s(&am);
    s.maxGrey = 4095;
    std::vector<uint16_t> r = Ebene(1), g = Ebene(2), b = Ebene(3);
    std::vector<uint16_t> ro(r.size()), go = ro, bo = ro;
    ASSERT_EQ(s.Filter(kSpalten, kZeilen, r.data(), g.data(), b.data(), ro.data(), go.data(), bo.data()), 0);
    EXPECT_EQ(Lies(&am, 8001).ints[0], 10);
    EXPECT_EQ(Lies(&am, 8001).ints[1], 50);
    EXPECT_EQ(Lies(&am, 1999).ints[0], 4095);

    // The same filter run directly on an interface with the same blocks.
    std::unique_ptr<PavetAntiMoireInterface> direkt(CreatePavetAntiMoireInterface(0x3fff));
    // Both blocks get the values read back above, and get them before SigmaMoire runs, so the two
    // interfaces filter under the same settings.
    int b1999[2] = {4095, 0}, b8001[2] = {10, 50};
    direkt->SetParameter(1999, b1999, nullptr);
    direkt->SetParameter(8001, b8001, nullptr);
    std::vector<uint16_t> rr(r.size()), gr = rr, br = rr;
    CI2Matrix m[6];
    uint16_t* daten[6] = {r.data(), g.data(), b.data(), rr.data(), gr.data(), br.data()};
    // Init takes rows before columns, the reverse of Filter. The matrices wrap the vectors'
    // memory, so the results land in rr, gr and br.
    for (int k = 0; k < 6; ++k) m[k].Init(kZeilen, kSpalten, daten[k]);
    ASSERT_EQ(direkt->SigmaMoire(8005, &m[0], &m[1], &m[2], &m[3], &m[4], &m[5]), 0);
    EXPECT_EQ(ro, rr);
    EXPECT_EQ(go, gr);
    EXPECT_EQ(bo, br);
    // Equality alone would also hold if neither side had written anything, because all outputs
    // start at zero.
    EXPECT_NE(go, std::vector<uint16_t>(go.size(), 0));
}

// The blocks keep what the stages do not hold.
TEST(DPAMA_MaskMoire, FormenUndBlock10001) {
    for (const char* form : {"word", "byte", "rgb"}) {
        SCOPED_TRACE(form);
        AufzeichnendesAntiMoire am;
        DPAMA_MaskMoire s(&am);
        std::vector<uint8_t> maske(kZeilen * kSpalten * 3, 0);
        // This value is neither the 0 of success nor the -1 of a missing interface, so a branch
        // that never stored a result would fail the check below.
        int e = -99;
        if (std::string(form) == "word") {
            std::vector<uint16_t> r = Ebene(1), g = Ebene(2), b = Ebene(3), ro(r.size()), go = ro, bo = ro;
            // The pixel type of the pointers picks the overload: uint16_t planes here, uint8_t
            // planes in the next branch.
            e = s.Filter(kSpalten, kZeilen, maske.data(), r.data(), g.data(), b.data(), ro.data(), go.data(),
                         bo.data());
        } else if (std::string(form) == "byte") {
            std::vector<uint8_t> p(kZeilen * kSpalten, 90), q = p, r = p, ro(p.size()), go = ro, bo = ro;
            e = s.Filter(kSpalten, kZeilen, maske.data(), p.data(), q.data(), r.data(), ro.data(), go.data(),
                         bo.data());
        } else {
            std::vector<uint8_t> ein(kZeilen * kSpalten * 3, 90), aus(ein.size());
            e = s.Filter(kSpalten, kZeilen, kSpalten, maske.data(), kSpalten * 3, ein.data(), kSpalten * 3,
                         aus.data());
            // The stage keeps the pixels per row in kind. That number stays at 44 while the
            // interleaved input matrix is 3 x 44 = 132 columns wide.
            EXPECT_EQ(s.kind, kSpalten);
            EXPECT_EQ(am.pixelsPerRow, kSpalten);
            EXPECT_EQ(am.einSpalten, kSpalten * 3);
        }
        EXPECT_EQ(e, 0);
        EXPECT_EQ(am.form, form);
        // All three forms use the same id and see the mask as 44 columns wide at the caller's own
        // address.
        EXPECT_EQ(am.id, 10002);
        EXPECT_EQ(am.maskeDaten, maske.data());
        EXPECT_EQ(am.maskeSpalten, kSpalten);
        EXPECT_EQ(Lies(&am, 10001).ints[0], 10);
        EXPECT_EQ(Lies(&am, 10001).ints[1], 128);
        EXPECT_EQ(Lies(&am, 1999).ints[0], 0x3fff);
    }
}

// A stage on a given interface leaves it alive; copies of a stage that made
// its own share it, and the last one releases it.
TEST(DPAMA_Stages, EigentumUndKopien) {
    // Lives on the stack and outlasts the stage in the inner scope, whose end runs the stage's
    // destructor. A stage that deleted a given interface would break the call that follows.
    AufzeichnendesAntiMoire am;
    {
        DPAMA_SigmaMoire s(&am);
        EXPECT_FALSE(s.ownsAntiMoire);
    }
    int ints[2] = {3, 4};
    EXPECT_EQ(am.SetParameter(8001, ints, nullptr), 0);  // still alive (ASan would see otherwise)

    std::vector<uint16_t> r = Ebene(1), g = Ebene(2), b = Ebene(3), ro(r.size()), go = ro, bo = ro;
    // Held on the heap so that it can be destroyed ahead of its copy.
    std::unique_ptr<DPAMA_SigmaMoire> eins(new DPAMA_SigmaMoire());
    ASSERT_TRUE(eins->ownsAntiMoire);
    // Changed before the copy is made, so the 7 has to travel with the copied stage.
    eins->sigmaPrm[0] = 7;
    DPAMA_SigmaMoire kopie(*eins);
    DPAMA_MaskMoire maske;
    DPAMA_MaskMoire maskenKopie(maske);
    // Assigns between two stages that already share one interface; the target must still point to
    // it afterwards.
    maskenKopie = maske;
    EXPECT_EQ(kopie.antiMoire, eins->antiMoire);
    EXPECT_EQ(maskenKopie.antiMoire, maske.antiMoire);
    // The first owner goes away here. The copy still has to filter and to write its own 7 into
    // block 8001 of the shared interface.
    eins.reset();
    EXPECT_EQ(kopie.sigmaPrm[0], 7);
    EXPECT_EQ(kopie.Filter(kSpalten, kZeilen, r.data(), g.data(), b.data(), ro.data(), go.data(), bo.data()), 0);
    EXPECT_EQ(Lies(kopie.antiMoire, 8001).ints[0], 7);
}

TEST(DPAMA_Stages, OhneSchnittstelleMinusEins) {
    DPAMA_SigmaMoire s(nullptr);
    DPAMA_MaskMoire m(nullptr);
    s.antiMoire = nullptr;  // as after a failed factory
    m.antiMoire = nullptr;
    // The outputs start at 7, so an untouched buffer can be told from one that was cleared. All
    // channels may share one buffer because no filter runs.
    std::vector<uint16_t> r = Ebene(1), ro(r.size(), 7);
    std::vector<uint8_t> maske(r.size(), 0);
    EXPECT_EQ(s.Filter(kSpalten, kZeilen, r.data(), r.data(), r.data(), ro.data(), ro.data(), ro.data()), -1);
    EXPECT_EQ(m.Filter(kSpalten, kZeilen, maske.data(), r.data(), r.data(), r.data(), ro.data(), ro.data(),
                       ro.data()),
              -1);
    EXPECT_EQ(ro, std::vector<uint16_t>(r.size(), 7));
    int a = 0, b = 0, c = 0;
    EXPECT_EQ(s.GetVersion(a, b, c), 1);
    // Folds the three version numbers into one value, for example 1, 1 and 5 into 115. The query
    // works although the stage has no interface.
    EXPECT_EQ(a * 100 + b * 10 + c, 115);
}

// Count, copy and append of column defects on a small map.
TEST(DPSF_Interface, SpaltenDefekteHinUndZurueck) {
    CBlemishPixel2 karte;
    karte.columnDefects->AddSpaltenDefekt(3, 0, 9);    // in range, clipped to rows 2..7
    karte.columnDefects->AddSpaltenDefekt(5, 4, 5);    // inside
    karte.columnDefects->AddSpaltenDefekt(6, 10, 12);  // rows outside
    karte.columnDefects->AddSpaltenDefekt(20, 2, 3);   // column outside
    // The defects are added directly to the inner list, so the map's own counter is set by hand.
    karte.columnDefectCount = 4;
    DPSF_Interface sf;
    int a = 0, b = 0, c = 0;
    EXPECT_EQ(sf.GetVersion(a, b, c), 1);
    EXPECT_EQ(a * 100 + b * 10 + c, 111);
    EXPECT_EQ(sf.GetLastError(), 1);

    // Column 3 and column 5 count. Column 6 starts at row 10, below the window, and column 20 lies
    // to its right.
    const int n = sf.GetColumnBlemishCount(0, 2, 10, 6, &karte);  // columns 0..9, rows 2..7
    ASSERT_EQ(n, 2);
    std::vector<uint16_t> spalten(n), zeilen(n), laengen(n);
    ASSERT_EQ(sf.GetColumnBlemish(0, 2, 10, 6, &karte, n, spalten.data(), zeilen.data(), laengen.data()), 2);
    EXPECT_EQ(spalten, (std::vector<uint16_t>{3, 5}));
    // Start rows are map rows, not offsets into the window. The defect on rows 0 to 9 is cut to 2
    // to 7, length 7 - 2 + 1 = 6; rows 4 to 5 stay whole with length 2.
    EXPECT_EQ(zeilen, (std::vector<uint16_t>{2, 4}));
    EXPECT_EQ(laengen, (std::vector<uint16_t>{6, 2}));
    EXPECT_EQ(karte.columnDefects->count, 4);  // the source map unchanged
    EXPECT_EQ(karte.columnDefectCount, 4);
    // maxCount limits the copy.
    EXPECT_EQ(sf.GetColumnBlemish(0, 2, 10, 6, &karte, 1, spalten.data(), zeilen.data(), laengen.data()), 1);

    CBlemishPixel2 ziel;
    ziel.columnDefects->AddSpaltenDefekt(8, 0, 0);
    ziel.columnDefectCount = 1;
    // The answer is the number of defects in the target afterwards, not the number added: nothing
    // added leaves 1, and two more give 3.
    EXPECT_EQ(sf.SetColumnBlemish(0, spalten.data(), zeilen.data(), laengen.data(), &ziel), 1);
    EXPECT_EQ(sf.SetColumnBlemish(n, spalten.data(), zeilen.data(), laengen.data(), &ziel), 3);
    EXPECT_EQ(sf.GetColumnBlemishCount(0, 0, 10, 10, &ziel), 3);
    // A window one column wide finds only the defect copied to column 3.
    EXPECT_EQ(sf.GetColumnBlemishCount(3, 2, 1, 6, &ziel), 1);

    // No map: -1 and nothing written.
    uint16_t w = 0xBEEF;
    EXPECT_EQ(sf.GetColumnBlemishCount(0, 0, 10, 10, nullptr), -1);
    EXPECT_EQ(sf.GetColumnBlemish(0, 0, 10, 10, nullptr, 1, &w, &w, &w), -1);
    EXPECT_EQ(sf.SetColumnBlemish(1, &w, &w, &w, nullptr), -1);
    EXPECT_EQ(w, 0xBEEF);
}

}  // namespace
