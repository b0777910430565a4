// The defect and blinker operations refuse what they cannot use with 8 and
// change nothing; a series the multi-exposure search cannot use gets its
// own -1. The operations that run have their own tests.
#include "FacadeFixture.h"

#include "pixcore/BlemishTestKarte.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using pvitest::Ebene;
using pvitest::NeueFacade;

// Everything an operation may be handed, in the right sizes and in wrong
// ones. Whatever a call may write starts out filled, so a change shows.
struct Eingaben {
    Eingaben()
        : bild(12, 16, 1000), zweites(12, 16, 1000), drittes(12, 16, 1000), marke(12, 16, 7), klein(12, 15, 1000),
          ohneDaten(12, 16, 1000) {
        // The size stays 12 by 16, so the missing pointer is all that can be refused.
        ohneDaten.m.data = nullptr;
        // One word per row holds the 16 bits of a row (plus spare bits).
        for (CI4Matrix* m : {&maske, &kleineMaske}) m->Create(12, m == &maske ? 1 : 2);
        // The 12 values fill maske, which has one word in each row. kleineMaske has two words in a
        // row, so it is the wider one and differs from the image in that way.
        for (int i = 0; i < 12; ++i) maske.data[i] = 3;
        // The map starts with entries, so that a call which clears it is noticed as well as one
        // which adds to it.
        blemishtest::FillEveryKind(karte);
        bereich.Init(0, 0, 15, 11);
        // Columns 4 to 16 and rows 4 to 11. The last column of the images is 15, so the region
        // reaches just one column too far.
        ausserhalb.Init(4, 4, 16, 11);
        // The first two images match and the third is one column narrower: a count of 2 gives a
        // usable series, a count of 3 a mixed one. The pointers lead to this object's own planes,
        // so an Eingaben has to be used where it was built and not copied.
        serie[0] = &bild.m;
        serie[1] = &zweites.m;
        serie[2] = &klein.m;
    }
    // Everything the calls could have written, for comparing before and
    // after.
    std::vector<int> Zustand() const {
        // Map, planes and mask go into one list of numbers, so that a single comparison covers
        // them all. The order does not matter as long as both snapshots use the same one.
        std::vector<int> z = blemishtest::Flatten(karte);
        for (const Ebene* e : {&bild, &zweites, &drittes, &marke, &klein}) z.insert(z.end(), e->px.begin(), e->px.end());
        z.insert(z.end(), maske.data, maske.data + 12);
        return z;
    }

    Ebene bild, zweites, drittes, marke, klein, ohneDaten;
    CI4Matrix maske, kleineMaske;
    CBlemishPixel2 karte;
    CBereich bereich, ausserhalb;
    CI2Matrix* serie[3];
    // Three times for the three images; a series of two reads the first two.
    int belichtungen[3] = {10, 20, 40};
};

using P = PavetInterpolationsInterface1;

// A call with its name for the failure message. Facade and inputs are parameters and not captured,
// so that each call can be run on new ones.
struct Aufruf {
    std::string was;
    std::function<int(P&, Eingaben&)> lauf;
};

// Calls with an argument the operation cannot use.
std::vector<Aufruf> Abgelehnte() {
    // An entry spoils one argument and leaves the rest in matching sizes, so that the refusal can
    // be traced to it. For a new operation, add one entry for each argument it checks; two faults
    // in one entry would hide which of them was noticed.
    return {
        {"BlemishSuchen ohne Bild", [](P& f, Eingaben& e) { return f.BlemishSuchen(11, nullptr, &e.karte); }},
        {"BlemishSuchen Bild ohne Daten",
         [](P& f, Eingaben& e) { return f.BlemishSuchen(11, &e.ohneDaten.m, &e.karte); }},
        {"BlemishSuchen ohne Karte", [](P& f, Eingaben& e) { return f.BlemishSuchen(11, &e.bild.m, nullptr); }},
        {"PixelBlemishSuchen ohne Karte", [](P& f, Eingaben& e) { return f.PixelBlemishSuchen(7, &e.bild.m, nullptr); }},
        {"PixelBlemishSuchen2 ohne Bild", [](P& f, Eingaben& e) { return f.PixelBlemishSuchen2(5, nullptr, &e.karte); }},
        {"ScanBlinkerSuche Bereich ausserhalb",
         [](P& f, Eingaben& e) { return f.ScanBlinkerSuche(252, &e.ausserhalb, &e.bild.m, &e.marke.m); }},
        {"ScanBlinkerSuche Markenbild anderer Groesse",
         [](P& f, Eingaben& e) { return f.ScanBlinkerSuche(252, &e.bild.m, &e.klein.m); }},
        {"ScanBlinkerSuche ohne Bild", [](P& f, Eingaben& e) { return f.ScanBlinkerSuche(252, nullptr, &e.marke.m); }},
        {"BlinkerSuche ohne Bereich",
         [](P& f, Eingaben& e) { return f.BlinkerSuche(259, nullptr, &e.bild.m, &e.karte); }},
        {"BlinkerSuche ohne Karte", [](P& f, Eingaben& e) { return f.BlinkerSuche(-1, &e.bild.m, nullptr); }},
        {"BlinkerSuche Bild ohne Daten",
         [](P& f, Eingaben& e) { return f.BlinkerSuche(-1, &e.ohneDaten.m, &e.karte); }},
        {"BlinkerSucheUndKorrektur Ausgabe anderer Groesse",
         [](P& f, Eingaben& e) { return f.BlinkerSucheUndKorrektur(261, &e.bild.m, &e.klein.m); }},
        {"BlinkerSucheUndKorrektur ohne Ausgabe",
         [](P& f, Eingaben& e) { return f.BlinkerSucheUndKorrektur(261, &e.bild.m, nullptr); }},
        {"BlinkerSucheUndKorrektur Bild ohne Daten",
         [](P& f, Eingaben& e) { return f.BlinkerSucheUndKorrektur(261, &e.ohneDaten.m); }},
        {"ExtractBlinkerPixel ohne Karte",
         [](P& f, Eingaben& e) { return f.ExtractBlinkerPixel(5, &e.marke.m, nullptr, 0, 0); }},
        {"ExtractBlinkerPixel ohne Markenbild",
         [](P& f, Eingaben& e) { return f.ExtractBlinkerPixel(5, nullptr, &e.karte, 0, 0); }},
        {"BlinkerSuche4Shot Ebenen verschieden gross",
         [](P& f, Eingaben& e) { return f.BlinkerSuche4Shot(252, &e.bild.m, &e.klein.m, &e.drittes.m, &e.marke.m); }},
        {"BlinkerSuche4Shot Markenbild anderer Groesse",
         [](P& f, Eingaben& e) { return f.BlinkerSuche4Shot(252, &e.bild.m, &e.zweites.m, &e.drittes.m, &e.klein.m); }},
        {"BlinkerSuche4Shot Markenbild in Bildgroesse, Bereich kleiner",
         [](P& f, Eingaben& e) {
             // Columns 0 to 14 make the region 15 wide, while the mark image has the 16 columns of
             // the full image. The mark image has to fit the region and not the image, so this is
             // refused although all the planes agree.
             CBereich teil;
             teil.Init(0, 0, 14, 11);
             return f.BlinkerSuche4Shot(252, &teil, &e.bild.m, &e.zweites.m, &e.drittes.m, &e.marke.m);
         }},
        {"BlinkerSuche4Shot Bereich ausserhalb",
         [](P& f, Eingaben& e) {
             // The region ends at column 16 of an image whose last column is 15. This is the form
             // that writes to a map, so the map has to stay unchanged too.
             return f.BlinkerSuche4Shot(252, &e.ausserhalb, &e.bild.m, &e.zweites.m, &e.drittes.m, &e.karte);
         }},
        {"BlinkerSuche4Shot ohne Karte",
         [](P& f, Eingaben& e) {
             // The cast picks the form that takes a map. A bare nullptr would fit the form with a
             // mark image just as well, and the call would not compile.
             return f.BlinkerSuche4Shot(252, &e.bild.m, &e.zweites.m, &e.drittes.m, static_cast<CBlemishPixel2*>(nullptr));
         }},
        {"RauschBlinkerMarkieren Referenz anderer Groesse",
         [](P& f, Eingaben& e) { return f.RauschBlinkerMarkieren(282, &e.bild.m, &e.klein.m, &e.maske); }},
        {"RauschBlinkerMarkieren Maske anderer Groesse",
         [](P& f, Eingaben& e) { return f.RauschBlinkerMarkieren(282, &e.bild.m, &e.zweites.m, &e.kleineMaske); }},
        {"RauschBlinkerMarkieren ohne Maske",
         [](P& f, Eingaben& e) { return f.RauschBlinkerMarkieren(282, &e.bild.m, nullptr); }},
        {"RauschBlinkerKorrigieren Maske anderer Groesse",
         [](P& f, Eingaben& e) { return f.RauschBlinkerKorrigieren(282, &e.bild.m, &e.kleineMaske); }},
        {"BlemishNLPSuchen ohne Karte",
         [](P& f, Eingaben& e) { return f.BlemishNLPSuchen(202, 2, e.serie, e.belichtungen, nullptr); }},
        {"BlemishSpaltenSuche ohne Karte", [](P& f, Eingaben& e) { return f.BlemishSpaltenSuche(273, &e.bild.m, nullptr); }},
        {"BlemishKorrektur ohne Bild", [](P& f, Eingaben& e) { return f.BlemishKorrektur(509, nullptr, &e.karte); }},
        {"BlemishKorrektur Bild ohne Daten",
         [](P& f, Eingaben& e) { return f.BlemishKorrektur(504, &e.ohneDaten.m, &e.karte); }},
        {"BlemishKorrektur ohne Karte", [](P& f, Eingaben& e) { return f.BlemishKorrektur(-1, &e.bild.m, nullptr); }},
        {"BlemishClusterKorrektur ohne Karte",
         [](P& f, Eingaben& e) { return f.BlemishClusterKorrektur(504, &e.bild.m, nullptr); }},
        {"BlemishKorrekturEinfach ohne Bild",
         [](P& f, Eingaben& e) { return f.BlemishKorrekturEinfach(503, nullptr, &e.karte); }},
        {"SpaltenKorrektur Spaltenfaktor 0",
         [](P& f, Eingaben& e) { return f.SpaltenKorrektur(509, 0, 1, &e.bild.m, &e.karte); }},
        {"SpaltenKorrektur2 Zeilenfaktor -1",
         [](P& f, Eingaben& e) { return f.SpaltenKorrektur2(509, 2, -1, &e.bild.m, &e.karte); }},
        {"SpaltenKorrektur ohne Karte",
         [](P& f, Eingaben& e) { return f.SpaltenKorrektur(509, 2, 2, &e.bild.m, nullptr); }},
        {"BlemishKorrektur4Shot Ebenen verschieden gross",
         [](P& f, Eingaben& e) { return f.BlemishKorrektur4Shot(805, 0, &e.bild.m, &e.zweites.m, &e.klein.m, &e.karte); }},
        {"BlemishKorrektur4Shot Bayerphase 4",
         [](P& f, Eingaben& e) { return f.BlemishKorrektur4Shot(805, 4, &e.bild.m, &e.zweites.m, &e.drittes.m, &e.karte); }},
        {"BlemishKorrekturRGB ohne Blau",
         [](P& f, Eingaben& e) { return f.BlemishKorrekturRGB(802, &e.bild.m, &e.zweites.m, nullptr, &e.karte); }},
    };
}

// Series the multi-exposure search refuses with its own code.
std::vector<Aufruf> VerweigerteSerien() {
    // A map is given in each entry, because a missing map is answered with 8, as in the list
    // above, and not with -1. What is wrong here is the series itself: its count, its images or
    // its exposure times.
    return {
        {"ein Bild", [](P& f, Eingaben& e) { return f.BlemishNLPSuchen(202, 1, e.serie, e.belichtungen, &e.karte); }},
        {"keine Bilder", [](P& f, Eingaben& e) { return f.BlemishNLPSuchen(202, 2, nullptr, e.belichtungen, &e.karte); }},
        {"Bilder verschieden gross",
         [](P& f, Eingaben& e) { return f.BlemishNLPSuchen(202, 3, e.serie, e.belichtungen, &e.karte); }},
        {"ohne Belichtungen", [](P& f, Eingaben& e) { return f.BlemishNLPSuchen(202, 2, e.serie, nullptr, &e.karte); }},
        {"fehlendes Bild",
         [](P& f, Eingaben& e) {
             // Hides the member of the same name. The count 2 includes the null entry, so the
             // search has to look at each pointer and not just at the array.
             CI2Matrix* serie[2] = {&e.bild.m, nullptr};
             return f.BlemishNLPSuchen(202, 2, serie, e.belichtungen, &e.karte);
         }},
        {"Bild ohne Daten",
         [](P& f, Eingaben& e) {
             // The second image has the right size but no data, so comparing sizes alone would let
             // it through.
             CI2Matrix* serie[2] = {&e.bild.m, &e.ohneDaten.m};
             return f.BlemishNLPSuchen(202, 2, serie, e.belichtungen, &e.karte);
         }},
    };
}

void Pruefe(const std::vector<Aufruf>& aufrufe, int erwartet) {
    for (const Aufruf& a : aufrufe) {
        // Names the call in a failure message; the checks below stand on the same lines for all
        // calls and would not tell them apart.
        SCOPED_TRACE(a.was);
        // Facade and inputs are new for each call, so that a change made by one call cannot be
        // blamed on the next.
        auto f = NeueFacade();
        Eingaben e;
        // Taken before the call and compared after it: a refusal must come before the first write
        // to an image, the map or the mask.
        const std::vector<int> vorher = e.Zustand();
        int block[4];
        double d[1];
        // The settings under 503 are read before and after, since a refused call must not leave
        // changed parameters behind. The double is there because the query takes one; it is not
        // compared.
        f->GetParameter(503, block, d);
        EXPECT_EQ(a.lauf(*f, e), erwartet);
        EXPECT_EQ(e.Zustand(), vorher);
        int nachher[4];
        f->GetParameter(503, nachher, d);
        EXPECT_EQ(std::vector<int>(nachher, nachher + 4), std::vector<int>(block, block + 4));
        // A refusal must not leave the facade marked as busy.
        EXPECT_FALSE(f->operationLaeuft);
        // No step was recorded, so the arguments were turned down before the operation began its
        // work.
        EXPECT_EQ(f->schrittTabelle->count, 0);
    }
}

}  // namespace

TEST(BlemishArgumente, WhatAnOperationCannotUseIsRefusedWithEightAndNothingChanges) {
    // The expected code is the size error for null pointers, factors and phases as well, not just
    // for sizes that differ.
    Pruefe(Abgelehnte(), PVI_FEHLER_GROESSE);
}

TEST(BlemishArgumente, SeriesTheMultiExposureSearchRefusesAnswerItsCodeAndChangeNothing) {
    // -1 keeps an unusable series apart from an unusable argument; the same checks for unchanged
    // inputs and settings apply.
    Pruefe(VerweigerteSerien(), -1);
}
