// The defect stage: its push, the blinker loop, the map-based runs, the
// hot-pixel runs and the buffer fill, on real facades (one records what the
// stage does around the blinker loop).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <numeric>
#include <vector>

#include "base/Alloc.h"
#include "pixcore/BlemishPixel.h"
#include "pixcore/DPAP_Blemishes.h"
#include "pixcore/Matrizen.h"
#include "pixcore/PavetInterpolationsInterface.h"
#include "StufenFixture.h"

using stufentest::AufzeichnendeFacade;
using stufentest::Lies;

namespace {

// The last blinker Szene can place is on row 42 and the rightmost in column 55, so both sizes
// leave a margin around them.
constexpr int kBreite = 64, kHoehe = 48;

// A flat frame with `n` (at most 20) bright blinkers far apart from each
// other and from the border, on both column parities.
std::vector<uint16_t> Szene(int n, uint16_t grund = 1000) {
    std::vector<uint16_t> px(kBreite * kHoehe, grund);
    // Five blinkers go on each row, twelve pixels apart, with odd i shifted one column to the
    // right. Number 1 lands on row 6, column 19, and number 5 on row 18, column 7. With n above 20
    // the next row would be 54, past the end of the frame.
    for (int i = 0; i < n; ++i) px[(6 + (i / 5) * 12) * kBreite + 6 + (i % 5) * 12 + (i % 2)] = 6000;
    return px;
}

// Records the blinker loop: the threshold (block 251 int 9) each search
// saw, whether it searched a region, the finds each correction got and the
// corrections' results. Without `korrigieren` the correction leaves the
// frame alone and answers 100, 101, ..., so every round finds the same.
class BlinkerFacade : public AufzeichnendeFacade {
public:
    using PavetInterpolationsInterface1::BlemishKorrektur;
    using PavetInterpolationsInterface1::BlinkerSuche;

    int BlinkerSuche(int id, CI2Matrix* image, CBlemishPixel2* map) override {
        Suche(id, false);
        // Raised around the base's search so that, if that search goes through the virtual region
        // form below, the inner call is not recorded as a second search.
        imGanzen = true;
        // The qualified name calls the base directly; an unqualified call would come back to this
        // override without end.
        const int r = PavetInterpolationsInterface1::BlinkerSuche(id, image, map);
        imGanzen = false;
        return r;
    }
    int BlinkerSuche(int id, CBereich* region, CI2Matrix* image, CBlemishPixel2* map) override {
        // Only a region search that the stage itself started is recorded here.
        if (!imGanzen) Suche(id, true);
        return PavetInterpolationsInterface1::BlinkerSuche(id, region, image, map);
    }
    int BlemishKorrektur(int id, CI2Matrix* image, CBlemishPixel2* map) override {
        korrekturIds.push_back(id);
        // Read before the correction runs, so it is the number of finds handed over by the search.
        gefunden.push_back(map->pointCount);
        // The substitute answer uses the size before this result is appended, so the first
        // correction answers 100 and the second 101.
        const int r = korrigieren ? PavetInterpolationsInterface1::BlemishKorrektur(id, image, map)
                                  : 100 + static_cast<int>(ergebnisse.size());
        ergebnisse.push_back(r);
        return r;
    }

    bool korrigieren = true;
    std::vector<int> schwelle, suchIds, korrekturIds, gefunden, ergebnisse;
    std::vector<bool> mitBereich;

private:
    // Reads the threshold back from the facade at the moment of the search, so it records the
    // value in force there and not the one in the stage's members.
    void Suche(int id, bool bereich) {
        suchIds.push_back(id);
        mitBereich.push_back(bereich);
        schwelle.push_back(Lies(this, ID_BLEMISH_SUCHE_BLK_PRM).ints[9]);
    }
    bool imGanzen = false;
};

TEST(DPAP_Blemishes, PushSchreibtNurSeineEintraegeUndLiestBlock1999) {
    AufzeichnendeFacade f;
    std::vector<int> allgemein(40, 0);
    // A value the stage has to pick up from the facade as its maxGrey.
    allgemein[0] = 4095;
    f.SetParameter(1999, allgemein.data(), nullptr);
    const stufentest::Block b251 = Lies(&f, 251), b501 = Lies(&f, 501);
    // Emptied before the stage is built, so the order checked below also covers pushes made by its
    // constructor.
    f.reihenfolge.clear();

    DPAP_Blemishes stufe(&f);
    // All eleven values differ from one another, so an entry written to the wrong place cannot go
    // unnoticed.
    const int suche[6] = {11, 12, 13, 14, 15, 16}, suche2[3] = {21, 22, 23}, korrektur[2] = {31, 32};
    std::copy(suche, suche + 6, stufe.blinkerSearchPrm);
    std::copy(suche2, suche2 + 3, stufe.blinkerSearchPrm2);
    std::copy(korrektur, korrektur + 2, stufe.correctionPrm);
    EXPECT_EQ(stufe.UpdateParameterToInterface(), 1);

    EXPECT_EQ(f.reihenfolge, (std::vector<int>{251, 501}));  // never 1999
    EXPECT_EQ(stufe.maxGrey, 4095);
    EXPECT_EQ(stufe.generalValue, 50);
    const stufentest::Block n251 = Lies(&f, 251), n501 = Lies(&f, 501);
    for (int i = 0; i < 40; ++i) {
        // Starts from the facade's old value and replaces it only in the two ranges the stage
        // owns. Entry 12 expects suche[3] = 14, entry 19 expects suche2[1] = 22, and entries 15 to
        // 17 between the ranges stay as they were.
        int erwartet = b251.ints[i];
        if (i >= 9 && i <= 14) erwartet = suche[i - 9];
        if (i >= 18 && i <= 20) erwartet = suche2[i - 18];
        EXPECT_EQ(n251.ints[i], erwartet) << "251 int " << i;
        EXPECT_EQ(n501.ints[i], i < 2 ? korrektur[i] : b501.ints[i]) << "501 int " << i;
    }
    EXPECT_EQ(n251.doubles, b251.doubles);

    // The pull takes the blocks back.
    DPAP_Blemishes andere(&f);
    EXPECT_EQ(andere.UpdateParameterFromInterface(), 1);
    EXPECT_EQ(std::vector<int>(andere.blinkerSearchPrm, andere.blinkerSearchPrm + 6),
              std::vector<int>(suche, suche + 6));
    EXPECT_EQ(std::vector<int>(andere.blinkerSearchPrm2, andere.blinkerSearchPrm2 + 3),
              std::vector<int>(suche2, suche2 + 3));
    EXPECT_EQ(andere.correctionPrm[0], 31);
    EXPECT_EQ(andere.correctionPrm[1], 32);
    EXPECT_EQ(andere.maxGrey, 4095);
}

// The blinker loop tests below rest on these defaults: threshold 256, limit 10, five rounds and
// threshold factor 5.
TEST(DPAP_Blemishes, Voreinstellungen) {
    DPAP_Blemishes stufe;
    EXPECT_EQ(std::vector<int>(stufe.blinkerSearchPrm, stufe.blinkerSearchPrm + 6),
              (std::vector<int>{256, 500, 1, 1, 5, 5}));
    EXPECT_EQ(std::vector<int>(stufe.blinkerSearchPrm2, stufe.blinkerSearchPrm2 + 3), (std::vector<int>{20, 4, 2}));
    EXPECT_EQ(stufe.blinkerLimit, 10);
    EXPECT_EQ(stufe.blinkerRounds, 5);
    EXPECT_EQ(stufe.blinkerTotal, 0);
    EXPECT_EQ(stufe.thresholdFactor, 5);
    EXPECT_EQ(stufe.hotSpotAlgorithmId, 283);
    EXPECT_EQ(stufe.defects.sizeHint, 10000);
}

// Few blinkers: one round corrects them all.
TEST(DPAP_Blemishes, WenigeBlinkerBrauchenEineRunde) {
    BlinkerFacade f;
    DPAP_Blemishes stufe(&f);
    std::vector<uint16_t> bild = Szene(4);
    // A stale total. The whole-frame run has to start counting from zero, so 4 is expected below
    // and not 103.
    stufe.blinkerTotal = 99;
    EXPECT_EQ(stufe.BlinkerSearchAndCorrect(kBreite, kHoehe, bild.data()), 0);
    ASSERT_EQ(f.suchIds, std::vector<int>{259});
    EXPECT_EQ(f.korrekturIds, std::vector<int>{509});
    EXPECT_EQ(f.gefunden, std::vector<int>{4});
    EXPECT_EQ(stufe.blinkerTotal, 4);
    EXPECT_EQ(f.schwelle, std::vector<int>{256});
    EXPECT_EQ(bild, Szene(0));  // corrected in place
    EXPECT_EQ(stufe.defects.pointCount, 0);  // the stage's own map is not touched
}

// Many blinkers in every round: the regular rounds, then one with the raised
// threshold, whose finds are not counted; the result is the last
// correction's. The raised threshold stays until the next push.
TEST(DPAP_Blemishes, VieleBlinkerBekommenDieLetzteRunde) {
    struct Fall {
        int runden, faktor;
        int erwarteteSuchen, letzteSchwelle;
    };
    // Each case expects one search more than its rounds, and a last threshold of 256 times the
    // factor: 256 * 5 = 1280 and 256 * 3 = 768.
    for (const Fall& c : {Fall{5, 5, 6, 1280}, Fall{2, 3, 3, 768}, Fall{1, 5, 2, 1280}}) {
        SCOPED_TRACE(c.runden);
        BlinkerFacade f;
        // The blinkers stay in the frame, so no round gets below the limit and the loop has to use
        // up its rounds.
        f.korrigieren = false;
        DPAP_Blemishes stufe(&f);
        stufe.blinkerRounds = c.runden;
        stufe.thresholdFactor = c.faktor;
        std::vector<uint16_t> bild = Szene(12);
        // Six corrections answer 100 to 105, so the case with five rounds returns 105.
        EXPECT_EQ(stufe.BlinkerSearchAndCorrect(kBreite, kHoehe, bild.data()), 100 + c.erwarteteSuchen - 1);
        ASSERT_EQ(static_cast<int>(f.suchIds.size()), c.erwarteteSuchen);
        std::vector<int> schwelle(c.erwarteteSuchen - 1, 256);
        schwelle.push_back(c.letzteSchwelle);
        EXPECT_EQ(f.schwelle, schwelle);
        ASSERT_EQ(static_cast<int>(f.gefunden.size()), c.erwarteteSuchen);
        // The case only works if the finds exceed the default limit of 10; otherwise the loop
        // would end after one round.
        EXPECT_GT(f.gefunden[0], 10);
        // Leaves out the last entry, the round with the raised threshold. Five regular rounds of
        // 12 finds give 60.
        EXPECT_EQ(stufe.blinkerTotal, std::accumulate(f.gefunden.begin(), f.gefunden.end() - 1, 0));
        EXPECT_EQ(Lies(&f, 251).ints[9], c.letzteSchwelle);
        stufe.UpdateParameterToInterface();
        // The push brings 256 back because the loop raised the value only in the facade and left
        // the stage's own blinkerSearchPrm[0] alone.
        EXPECT_EQ(Lies(&f, 251).ints[9], 256);
    }
}

// A round finding exactly the limit ends the loop; one above goes on.
TEST(DPAP_Blemishes, GrenzeEntscheidetNachAnzahl) {
    struct Fall {
        int grenze, suchen;
    };
    // Twelve finds do not exceed a limit of 12, so one search is enough. They do exceed 11, which
    // leads to five regular rounds and the raised one.
    for (const Fall& c : {Fall{12, 1}, Fall{11, 6}}) {
        BlinkerFacade f;
        f.korrigieren = false;
        DPAP_Blemishes stufe(&f);
        stufe.blinkerLimit = c.grenze;
        std::vector<uint16_t> bild = Szene(12);
        stufe.BlinkerSearchAndCorrect(kBreite, kHoehe, bild.data());
        EXPECT_EQ(static_cast<int>(f.suchIds.size()), c.suchen) << c.grenze;
    }
}

TEST(DPAP_Blemishes, BereichsformLaesstDieSummeStehen) {
    BlinkerFacade f;
    DPAP_Blemishes stufe(&f);
    std::vector<uint16_t> bild = Szene(7);
    CBereich bereich;
    // Both corners are inclusive, so this covers rows 0 to 23. Five of the seven blinkers are on
    // row 6 and two on row 18.
    bereich.Init(0, 0, kBreite - 1, 23);  // the top half: the blinkers on rows 6 and 18
    // An arbitrary mark: this form must neither reset it nor add its seven finds to it.
    stufe.blinkerTotal = 77;
    EXPECT_EQ(stufe.BlinkerSearchAndCorrect(kBreite, kHoehe, bild.data(), &bereich), 0);
    EXPECT_EQ(stufe.blinkerTotal, 77);
    EXPECT_EQ(f.mitBereich, std::vector<bool>{true});
    EXPECT_EQ(f.gefunden, std::vector<int>{7});
    EXPECT_EQ(bild, Szene(0));
}

// The stage's map drives the map-based correction exactly as the facade's
// own call with that map does.
TEST(DPAP_Blemishes, KarteAusDemPufferKorrigiert) {
    CBlemishPixel2 karte;
    karte.rows = kHoehe;
    karte.columns = kBreite;
    PunktDefektVektor punkte(4);
    // The arguments are row, then column; the damaged pixels of the frame below are placed at the
    // same positions.
    punkte.AddPunktDefekt(5, 7);
    punkte.AddPunktDefekt(10, 20);
    karte.AddPunktDefektVektor(&punkte);
    std::vector<uint16_t> worte(4096, 0);
    const int geschrieben = karte.WriteToBuffer(static_cast<int>(worte.size()), worte.data());
    ASSERT_GT(geschrieben, 0);

    DPAP_Blemishes stufe;
    // Here 0 means success, unlike WriteToBuffer, which answers the number of words written.
    ASSERT_EQ(stufe.ReadFromBuffer(static_cast<int>(worte.size()), worte.data()), 0);
    EXPECT_EQ(stufe.defects.pointCount, 2);
    std::vector<uint16_t> zurueck(4096, 0);
    EXPECT_EQ(stufe.WriteToBuffer(static_cast<int>(zurueck.size()), zurueck.data()), geschrieben);
    // Words 2 and 3 carry the time of writing.
    EXPECT_EQ(std::vector<uint16_t>(zurueck.begin() + 4, zurueck.end()),
              std::vector<uint16_t>(worte.begin() + 4, worte.end()));

    std::vector<uint16_t> bild(kBreite * kHoehe);
    // The background runs from 900 to 1099, so the two pixels set next, 9000 and 0, stand out on
    // either side of it.
    for (size_t i = 0; i < bild.size(); ++i) bild[i] = static_cast<uint16_t>(900 + (i * 7) % 200);
    bild[5 * kBreite + 7] = 9000;
    bild[10 * kBreite + 20] = 0;
    // Copied before the stage corrects the frame in place, so both corrections start from the same
    // damaged pixels.
    std::vector<uint16_t> referenz = bild;
    EXPECT_EQ(stufe.BlemishCorrect(kBreite, kHoehe, bild.data()), 0);

    std::unique_ptr<PavetInterpolationsInterface> f(CreatePavetInterpolationsInterface(0x3fff));
    CI2Matrix m;
    m.Init(kHoehe, kBreite, referenz.data());
    ASSERT_EQ(f->BlemishKorrektur(509, &m, &stufe.defects), 0);
    EXPECT_EQ(bild, referenz);
    // Shows that the correction really changed the bright pixel; two runs that did nothing would
    // also give equal frames.
    EXPECT_NE(bild[5 * kBreite + 7], 9000);

    // A short buffer leaves the map as it was.
    EXPECT_NE(stufe.ReadFromBuffer(2, worte.data()), 0);
    EXPECT_EQ(stufe.defects.pointCount, 2);
}

TEST(DPAP_Blemishes, HotSpotLaeufeSchiebenNurBlock1999OderNichts) {
    AufzeichnendeFacade f;
    DPAP_Blemishes stufe(&f);
    std::vector<uint16_t> bild = Szene(2), bild2 = Szene(0);
    // The mask packs 32 pixels into a word, with a spare word per row.
    constexpr int kWorte = kBreite / 32 + 1;
    // 64 / 32 + 1 = 3 words per row, so 144 words for the 48 rows. The width passed to
    // SetHotSpotMBuffer counts these words, not pixels.
    std::vector<uint32_t> maske(kWorte * kHoehe, 0);
    EXPECT_EQ(stufe.SetHotSpotMBuffer(kWorte, kHoehe, maske.data()), 1);
    EXPECT_EQ(stufe.hotSpotMask.rows, kHoehe);
    EXPECT_EQ(stufe.hotSpotMask.columns, kWorte);
    EXPECT_EQ(stufe.hotSpotMask.data, reinterpret_cast<int32_t*>(maske.data()));
    // The stage only refers to the caller's words, so the vector has to stay alive for as long as
    // the mask is used.
    EXPECT_FALSE(stufe.hotSpotMask.owns);

    f.reihenfolge.clear();
    EXPECT_EQ(stufe.HotSpotMark(kBreite, kHoehe, bild.data(), bild2.data()), 0);
    EXPECT_EQ(f.reihenfolge, std::vector<int>{1999});
    f.reihenfolge.clear();
    EXPECT_EQ(stufe.HotSpotMark(kBreite, kHoehe, bild.data()), 0);
    EXPECT_EQ(f.reihenfolge, std::vector<int>{1999});
    f.reihenfolge.clear();
    // The correction run needs no push, not even of the general block that both marking forms
    // send.
    EXPECT_EQ(stufe.HotSpotCorrect(kBreite, kHoehe, bild.data()), 0);
    EXPECT_TRUE(f.reihenfolge.empty());
}

TEST(DPAP_Blemishes, BlinkerPufferFuellen) {
    DPAP_Blemishes stufe;
    EXPECT_EQ(stufe.InitBlinkerBuffer(), 0);  // nothing bound
    // Four words more than the frame needs, filled with 7, show whether the clearing runs past the
    // end: words 0 to 3071 must become 0 and words 3072 to 3075 stay 7.
    std::vector<uint16_t> puffer(kBreite * kHoehe + 4, 7);
    EXPECT_EQ(stufe.SetBlinkerBuffer(kBreite, kHoehe, puffer.data()), 0);
    EXPECT_EQ(stufe.InitBlinkerBuffer(), 0);
    for (size_t i = 0; i < puffer.size(); ++i) EXPECT_EQ(puffer[i], i < size_t{kBreite * kHoehe} ? 0 : 7) << i;

    std::vector<uint16_t> leer(4, 7);
    // An empty buffer with a valid pointer counts as success and nothing is written.
    stufe.SetBlinkerBuffer(0, 0, leer.data());
    EXPECT_EQ(stufe.InitBlinkerBuffer(), 0);
    EXPECT_EQ(leer, std::vector<uint16_t>(4, 7));
    // A size without data is refused, whereas the stage that had nothing bound at the start
    // answered 0.
    stufe.SetBlinkerBuffer(kBreite, kHoehe, nullptr);
    EXPECT_EQ(stufe.InitBlinkerBuffer(), PVI_FEHLER_GROESSE);
}

// Scan search into the blinker buffer, then the 4-shot correction that first
// adds the buffer's blinkers to the stage's map.
TEST(DPAP_Blemishes, ScanSucheUndPufferKorrektur) {
    DPAP_Blemishes stufe;
    std::vector<uint16_t> bild = Szene(3);
    std::vector<uint16_t> marken(kBreite * kHoehe, 0);
    // The search writes its marks here, so the buffer must be bound before the run.
    stufe.SetBlinkerBuffer(kBreite, kHoehe, marken.data());
    EXPECT_EQ(stufe.ScanBlinkerSearch(kBreite, kHoehe, bild.data()), 0);
    int markiert = 0;
    for (uint16_t v : marken) markiert += v != 0;
    EXPECT_EQ(markiert, 3);
    // The planes are flat, so the three defects expected at the end can only come from the marks
    // in the buffer.
    std::vector<uint16_t> r = Szene(0), g = Szene(0), b = Szene(0);
    EXPECT_EQ(stufe.defects.pointCount, 0);
    stufe.blinkerExtractId = 0;  // the marks' threshold: every marked pixel
    EXPECT_EQ(stufe.BlinkerBufferCorrect4Shot(kBreite, kHoehe, 0, r.data(), g.data(), b.data()), 0);
    EXPECT_EQ(stufe.defects.pointCount, 3);
}

// The scan search over a region marks into a blinker buffer of the
// region's size, at region positions.
TEST(DPAP_Blemishes, ScanSucheImBereich) {
    DPAP_Blemishes stufe;
    std::vector<uint16_t> bild = Szene(3);  // blinkers at row 6, columns 6, 19 and 30
    CBereich bereich;
    bereich.Init(2, 3, 40, 30);  // columns 2 to 40, rows 3 to 30
    // Both ends count: 40 - 2 + 1 = 39 columns and 30 - 3 + 1 = 28 rows.
    const int breite = 39, hoehe = 28;
    std::vector<uint16_t> marken(breite * hoehe, 0);
    stufe.SetBlinkerBuffer(breite, hoehe, marken.data());
    EXPECT_EQ(stufe.ScanBlinkerSearch(kBreite, kHoehe, bild.data(), &bereich), 0);
    std::vector<uint16_t> erwartet(breite * hoehe, 0);
    // Frame positions are shifted by the region's corner: the blinker at row 6, column 6 becomes
    // row 3, column 4, which is word 3 * 39 + 4 = 121.
    for (int spalte : {6, 19, 30}) erwartet[(6 - 3) * breite + spalte - 2] = 1;
    EXPECT_EQ(marken, erwartet);
}

TEST(DPAP_Blemishes, KopienTeilenKarteUndFacade) {
    // The shared facade has to survive whichever holder is destroyed first, so both orders are
    // run.
    for (bool kopieZuerst : {true, false}) {
        auto original = std::make_unique<DPAP_Blemishes>();
        std::vector<uint32_t> maske(4, 0);
        original->SetHotSpotMBuffer(2, 2, maske.data());
        original->blinkerSearchPrm[0] = 300;
        auto kopie = std::make_unique<DPAP_Blemishes>(*original);
        // Built with default members first, so the assignment has to replace the facade and map it
        // already holds by those of the original.
        auto zugewiesen = std::make_unique<DPAP_Blemishes>();
        *zugewiesen = *original;
        for (DPAP_Blemishes* k : {kopie.get(), zugewiesen.get()}) {
            EXPECT_EQ(k->facade, original->facade);
            EXPECT_EQ(k->defects.points, original->defects.points);
            EXPECT_EQ(k->hotSpotMask.data, original->hotSpotMask.data);
            EXPECT_FALSE(k->hotSpotMask.owns);
            EXPECT_EQ(k->blinkerSearchPrm[0], 300);
        }
        (kopieZuerst ? kopie : original).reset();
        zugewiesen.reset();
        DPAP_Blemishes& bleibt = kopieZuerst ? *original : *kopie;
        // Pushes through the shared facade after the two other holders are gone; it must still be
        // alive and take the survivor's 300.
        EXPECT_EQ(bleibt.UpdateParameterToInterface(), 1);
        EXPECT_EQ(Lies(bleibt.facade, 251).ints[9], 300);
    }
}

TEST(DPAP_Blemishes, OhneFacadeAntwortetJederLaufMinusEins) {
    pfbase::AllocationFailureScope scheitern(1, true);
    DPAP_Blemishes stufe;
    // Later allocations work again, so each -1 below is owed to the missing facade.
    pfbase::DisarmAllocationFailure();
    ASSERT_EQ(stufe.facade, nullptr);
    std::vector<uint16_t> a = Szene(1), b = Szene(0), c = Szene(0);
    const std::vector<uint16_t> vorher = a;
    CBereich bereich;
    bereich.Init(0, 0, 3, 3);
    // The lambdas capture by reference and run one after another on the same stage and frames, so
    // an early run that changed a would show in the final comparison.
    const std::vector<std::function<int()>> laeufe = {
        [&] { return stufe.UpdateParameterToInterface(); },
        [&] { return stufe.UpdateParameterFromInterface(); },
        [&] { return stufe.BlemishCorrect(kBreite, kHoehe, a.data()); },
        [&] { return stufe.BlemishCorrectColumn(kBreite, kHoehe, 1, 1, a.data()); },
        [&] { return stufe.BlemishCorrectColumn2(kBreite, kHoehe, 1, 1, a.data()); },
        [&] { return stufe.BlemishCorrect(kBreite, kHoehe, a.data(), b.data(), c.data()); },
        [&] { return stufe.BlemishCorrect4Shot(kBreite, kHoehe, 0, a.data(), b.data(), c.data()); },
        [&] { return stufe.BlinkerSearchAndCorrect(kBreite, kHoehe, a.data()); },
        [&] { return stufe.BlinkerSearchAndCorrect(kBreite, kHoehe, a.data(), &bereich); },
        [&] { return stufe.ScanBlinkerSearch(kBreite, kHoehe, a.data()); },
        [&] { return stufe.ScanBlinkerSearch(kBreite, kHoehe, a.data(), &bereich); },
        [&] { return stufe.BlinkerSearch4Shot(kBreite, kHoehe, a.data(), b.data(), c.data()); },
        [&] { return stufe.BlinkerBufferCorrect4Shot(kBreite, kHoehe, 0, a.data(), b.data(), c.data()); },
        [&] { return stufe.HotSpotMark(kBreite, kHoehe, a.data()); },
        [&] { return stufe.HotSpotMark(kBreite, kHoehe, a.data(), b.data()); },
        [&] { return stufe.HotSpotCorrect(kBreite, kHoehe, a.data()); },
    };
    // The error is already set before the first run, which means it comes from the construction;
    // the sixteen refused runs must not change it.
    EXPECT_EQ(stufe.GetLastError(), 1);
    for (size_t i = 0; i < laeufe.size(); ++i) EXPECT_EQ(laeufe[i](), -1) << i;
    EXPECT_EQ(stufe.GetLastError(), 1);
    EXPECT_EQ(a, vorher);
}

}  // namespace
