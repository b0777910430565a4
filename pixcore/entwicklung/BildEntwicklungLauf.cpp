// The development run: the Bayer list on the raw image, the one
// Bayer-to-RGB step, then the RGB list, each step handed to the interface
// that does its work. Filters read one buffer and write the other; the
// buffers are chosen so that the developed image always ends in the
// caller's planes.
#include "entwicklung/BildEntwicklungInterface1.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "pixcore/Ablauf.h"
#include "pixcore/BildAlgorithmenInterface.h"
#include "pixcore/PavetFarbtransformationsInterface.h"
#include "pixcore/PavetInterpolationsInterface.h"

using B = BildEntwicklungInterface1;
using entwicklung::Geschuetzt;

namespace {

// The largest table the 16-bit tone tables can index.
constexpr int kLutGrenze = 65535;

// The three planes of a C3I2Matrizen as the facade takes them; the
// wrappers borrow the planes and never free them.
struct Ebenen {
    // m must not be null, as its fields are read at once. The callers below test with Gueltig
    // first.
    explicit Ebenen(const C3I2Matrizen* m) {
        r.Init(m->rows, m->columns, m->plane1);
        g.Init(m->rows, m->columns, m->plane2);
        b.Init(m->rows, m->columns, m->plane3);
    }
    CI2Matrix r, g, b;
};

// The corners are inclusive: 4 columns by 3 rows give the corners (0, 0) and (3, 2).
CBereich_Offset GanzesBild(int rows, int columns, int phase) {
    CBereich_Offset bereich;
    bereich.Init(0, 0, columns - 1, rows - 1);
    bereich.redPhase = phase;
    return bereich;
}

// Saturates instead of wrapping. Negating INT_MIN in 64 bits gives 2147483648, which comes back as
// 2147483647.
int Begrenzt(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }

// Tests pointers only; that the planes have the expected size is checked in Entwickle.
bool Gueltig(const C3I2Matrizen* m) { return m && m->plane1 && m->plane2 && m->plane3; }

}  // namespace

// ---- output size ----

int B::GetAusgabeGroesse(const int in[2], int out[2]) {
    // Both arrays are ordered columns, then rows. The result starts as the input size, and the
    // switch changes only what the conversion step changes.
    if (!in || !out) return BE_FEHLER_ARGUMENT;
    const int64_t spalten = in[0], zeilen = in[1];
    int64_t s = spalten, z = zeilen;
    // ints[1] is the type of the first entry and ints[4] its off field; 0 there means the step is
    // on.
    if (bayerRGBListe.ints[0] == 1 && bayerRGBListe.ints[4] == 0) {
        switch (bayerRGBListe.ints[1]) {
        case IDBE_BM_RGB_ABTASTUNG_I2:
            // Half the size, rounded down to an even number: 1030 columns give 515 and then 514.
            s = spalten / 2 - (spalten / 2) % 2;
            z = zeilen / 2 - (zeilen / 2) % 2;
            break;
        case IDBE_BM_RGB_BINNING: {
            int ni = 0, nd = 0;
            fassade->GetParameterLen(ID_BINNING_INTERPOLATION_PRM, ni, nd);
            // At least one element, so that ints[0] can be read below even when the facade reports
            // no integers.
            std::vector<int> ints(static_cast<size_t>(std::max(ni, 1)), 0);
            std::vector<double> doubles(static_cast<size_t>(std::max(nd, 1)), 0.0);
            fassade->GetParameter(ID_BINNING_INTERPOLATION_PRM, ints.data(), doubles.data());
            // The facade's binning reconstruction keeps the rows and takes
            // output column j from input columns f j and f j + 1, so the
            // frame fills (columns - 2) / f + 1 of them. A factor below 1
            // would divide by zero or flip the size.
            const int64_t f = std::max(ints[0], 1);
            // With 1288 columns and a factor of 4 this is 1286 / 4 + 1 = 322; the last output
            // column, 321, then reads input columns 1284 and 1285. Fewer than two columns hold no
            // pair and give 0.
            s = spalten >= 2 ? (spalten - 2) / f + 1 : 0;
            break;
        }
        // Rounded up, so a partial group of six rows still yields a row: 100 rows give 105 / 6 =
        // 17. The columns stay as they are.
        case IDBE_BM_RGB_HIGHFRAME_R26: z = (zeilen + 5) / 6; break;
        case IDBE_BM_RGB_HIGHFRAME_R26_2x:
            // 100 rows give 2 * 17 = 34. Doubling the columns may exceed an int, which is why the
            // sizes are kept in 64 bits until Begrenzt.
            z = 2 * ((zeilen + 5) / 6);
            s = 2 * spalten;
            break;
        default: break;
        }
    }
    out[0] = Begrenzt(s);
    out[1] = Begrenzt(z);
    return 0;
}

// ---- the run ----

int B::Entwickle(CI2Matrix* bayer, C3I2Matrizen* rgb) {
    // The order inside matters: the lists are loaded first, because the step counts, the expected
    // size and the choice of buffers are all derived from them.
    return Geschuetzt([&]() -> int {
        if (!bayer || !bayer->data || bayer->rows < 1 || bayer->columns < 1 || !Gueltig(rgb))
            return BE_FEHLER_ARGUMENT;
        int ergebnis = 0;
        // Keeps the first error and lets the run go on, so a failed load or step does not keep the
        // later ones from running.
        auto merke = [&ergebnis](int r) {
            if (!ergebnis) ergebnis = r;
        };
        // Only lists whose selected set differs from the one noted at an earlier run are loaded.
        // geladeneAuswahl starts at -1, so a selection of 0 is loaded at the first run. The
        // selection is noted even if loading failed; the same selection is then not tried again.
        if (prmListe) {
            const int ids[3] = {IDBE_BM_I2_PIPELINE_PRM, IDBE_RGB_I2_PIPELINE_PRM, IDBE_BM_RGB_I2_PRM};
            for (int i = 0; i < 3; ++i)
                if (auswahl[i] != geladeneAuswahl[i]) {
                    merke(GetParameterAusPrmListe(ids[i], auswahl[i], prmListe));
                    geladeneAuswahl[i] = auswahl[i];
                }
        }
        eingabe = bayer;
        ausgabe = rgb;
        // Buffers of an earlier run may be gone; a step that runs before
        // the buffers are chosen finds none.
        quelle = ziel = nullptr;
        bayerBild = nullptr;
        // The steps append their times to this table, so without the reset the times of earlier
        // runs would add up.
        zeitTabelle->Reset();

        int nB = 0, nX = 0, nR = 0;
        AnzahlAktiveSchritte(nB, bayerListe.ints.data());
        AnzahlAktiveSchritte(nX, bayerRGBListe.ints.data());
        AnzahlAktiveSchritte(nR, rgbListe.ints.data());
        // Entries that are switched off do not count. With no active conversion the RGB planes
        // would stay unfilled, and a second one would upset the buffer order chosen below.
        if (nX != 1) return BE_KEIN_BAYER_RGB_SCHRITT;
        // Entries that are off count here too. LaufeListe reads only the first kLaufPlaetze
        // entries while the filter count below covers the whole list; a longer list could drop a
        // filter and leave the image in the work planes.
        for (const Schrittliste* l : {&bayerListe, &bayerRGBListe, &rgbListe})
            if (l->ints[0] > kLaufPlaetze) return BE_FEHLER_ARGUMENT;
        const int in[2] = {bayer->columns, bayer->rows};
        int soll[2] = {0, 0};
        GetAusgabeGroesse(in, soll);
        // The caller creates the planes beforehand in exactly the size GetAusgabeGroesse reports;
        // nothing here resizes them.
        if (rgb->columns != soll[0] || rgb->rows != soll[1]) return BE_FEHLER_ARGUMENT;

        int c = 0;
        // c is the number of active filters that need a second buffer. It decides whether the work
        // planes are needed and, further down, which buffer comes first.
        AnzahlZweitbildSchritte(c, rgbListe.ints.data());
        // The work planes are kept between runs and made anew only when the output size changes.
        if (c > 0 && (arbeitsEbenen.rows != rgb->rows || arbeitsEbenen.columns != rgb->columns)) {
            arbeitsEbenen.Clear();
            if (arbeitsEbenen.Create(rgb->rows, rgb->columns) != 0) {
                arbeitsEbenen.Clear();
                return BE_FEHLER_SPEICHER;
            }
        }

        {
            // The facade's general block is read, changed in its first two values and written
            // back, so its other values survive. The buffer has at least two integers because both
            // are assigned regardless of the reported length.
            int ni = 0, nd = 0;
            fassade->GetParameterLen(ID_PVI_ALLGEMEIN_PRM, ni, nd);
            std::vector<int> ints(static_cast<size_t>(std::max(ni, 2)), 0);
            std::vector<double> doubles(static_cast<size_t>(std::max(nd, 1)), 0.0);
            fassade->GetParameter(ID_PVI_ALLGEMEIN_PRM, ints.data(), doubles.data());
            ints[0] = korrekturInts[2];
            ints[1] = korrekturInts[0];
            merke(fassade->SetParameter(ID_PVI_ALLGEMEIN_PRM, ints.data(), doubles.data()));
        }

        // No copy is made: Bayer corrections change the caller's raw image.
        bayerBild = eingabe;
        if (nB > 0) merke(BayerSchritte());

        // The conversion writes to ziel and swaps, and each filter does the same. With c = 1 the
        // conversion fills the work planes and the filter the caller's planes. With c = 2 the
        // order is caller, work, caller. With c = 0 both pointers name the caller's planes and the
        // swap has no effect.
        if (c == 0) {
            quelle = ziel = ausgabe;
        } else if (c % 2 == 0) {
            quelle = &arbeitsEbenen;
            ziel = ausgabe;
        } else {
            quelle = ausgabe;
            ziel = &arbeitsEbenen;
        }
        merke(BayerRGBSchritte());
        if (nR > 0) merke(RGBSchritte());
        return ergebnis;
    });
}

// Runs the active entries in list order and goes on after a failure; the first error is the
// result.
int B::LaufeListe(const Schrittliste& liste) {
    // The list methods can also be called outside Entwickle, where the length has not been
    // checked, so the limit is applied again.
    const int n = std::min(liste.ints[0], static_cast<int>(kLaufPlaetze));
    int ergebnis = 0;
    for (int i = 0; i < n; ++i) {
        // Entry i starts at 1 + 4 i, behind the count: entry 2 at index 9. Its four values are
        // type, set, algorithm and off.
        const int* e = &liste.ints[static_cast<size_t>(1 + 4 * i)];
        if (e[3] != 0) continue;
        const int r = SchrittAusfuehren(e[0], e[1], e[2]);
        if (!ergebnis) ergebnis = r;
    }
    return ergebnis;
}

// Caught here as well, so that a throw becomes this list's result and Entwickle still reaches the
// later lists.
int B::BayerSchritte() {
    return Geschuetzt([&] { return LaufeListe(bayerListe); });
}

int B::BayerRGBSchritte() {
    return Geschuetzt([&] { return LaufeListe(bayerRGBListe); });
}

int B::RGBSchritte() {
    return Geschuetzt([&] { return LaufeListe(rgbListe); });
}

// Brings the step's parameter set up to date, then runs the step. The catch keeps a throw within
// this one step, so LaufeListe can go on with the next entry.
int B::SchrittAusfuehren(int type, int set, int algorithm) {
    return Geschuetzt([&]() -> int {
        int laden = 0;
        if (type >= 0 && type < kTypen && aktuellerSatz[type] != set)
            laden = GetSchrittParameterAusPrmListe(type, set);
        int r = 0;
        switch (type) {
        case IDBE_BM_RGB_INTERPOLATION_I2: r = SchrittFarbInterpolation(algorithm); break;
        case IDBE_BM_RGB_ABTASTUNG_I2: r = SchrittRGBAbtastung(algorithm); break;
        case IDBE_BM_RGB_BINNING: r = SchrittBinning(algorithm); break;
        case IDBE_BM_RGB_HIGHFRAME_R26: r = SchrittHighframe(algorithm); break;
        case IDBE_BM_RGB_HIGHFRAME_R26_2x: r = SchrittHighframe2x(algorithm); break;
        case IDBE_BM_WHITE_CORRECTION: r = SchrittWeissKorrektur(algorithm); break;
        case IDBE_RGB_NOISE_FILTER: r = SchrittRauschFilter(algorithm); break;
        case IDBE_RGB_SHARP_FILTER: r = SchrittSchaerfeFilter(algorithm); break;
        case IDBE_RGB_OFFSET_KORREKTUR: r = SchrittOffsetKorrektur(algorithm); break;
        case IDBE_RGB_OFFSET_KORREKTUR2: r = SchrittOffsetKorrektur2(algorithm); break;
        case IDBE_RGB_FARBTRANSFORMATION: r = SchrittFarbTransformationPCS(algorithm); break;
        case IDBE_RGB_FARBTRANSFORMATION_RG: r = SchrittFarbTransformationRG(algorithm); break;
        case IDBE_RGB_FARBTRANSFORMATION_BG: r = SchrittFarbTransformationBG(algorithm); break;
        case IDBE_RGB_FARBTRANSFORMATION_RB: r = SchrittFarbTransformationRB(algorithm); break;
        case IDBE_RGB_FARBTRANSFORMATION_MIT_WEISS: r = SchrittFarbTransformationMitWeiss(algorithm); break;
        case IDBE_RGB_LUTTRANSFORMATION: r = SchrittLutTransformation(algorithm); break;
        default: break;  // shading, defect and blinker corrections, the monitor transform: no work
        }
        // The step runs even if its set could not be loaded; the load error is reported only when
        // the step itself gave none.
        return r ? r : laden;
    });
}

// Exchanges the pointers, not the pixels. Steps that work in place must not call it, or the next
// step would read the wrong buffer.
void B::Tauschen() { std::swap(quelle, ziel); }

void B::ZeitTabelleAnhaengen(const CTimeTable* t) {
    if (t) zeitTabelle->AddTimeTable(t);
}

// ---- Bayer to RGB ----

int B::BayerNachRGB(int type, int algorithm) {
    // Reads the raw image and writes ziel, so quelle is not tested. The swap at the end makes the
    // result the source of the first RGB step.
    if (!bayerBild || !Gueltig(ziel)) return BE_FEHLER_ARGUMENT;
    Ebenen z(ziel);
    const int phase = korrekturInts[3];
    // The region covers the input image, whose size may differ from that of the output planes.
    CBereich_Offset bereich = GanzesBild(bayerBild->rows, bayerBild->columns, phase);
    int r = 0;
    switch (type) {
    case IDBE_BM_RGB_INTERPOLATION_I2:
        r = fassade->Farbinterpolation(algorithm, &bereich, bayerBild, &z.r, &z.g, &z.b);
        ZeitTabelleAnhaengen(fassade->GetZeitTabelleFilter(algorithm));
        ZeitTabelleAnhaengen(fassade->GetTimeTable(algorithm));
        break;
    case IDBE_BM_RGB_ABTASTUNG_I2:
        r = fassade->RGBAbtastung(algorithm, phase, bayerBild, &z.r, &z.g, &z.b);
        ZeitTabelleAnhaengen(fassade->GetZeitTabelleFilter(algorithm));
        break;
    case IDBE_BM_RGB_BINNING:
        r = fassade->BinningInterpolation(algorithm, phase, bayerBild, &z.r, &z.g, &z.b);
        ZeitTabelleAnhaengen(fassade->GetZeitTabelleFilter(algorithm));
        break;
    case IDBE_BM_RGB_HIGHFRAME_R26:
        r = fassade->HFInterpolationA12(algorithm, &bereich, bayerBild, &z.r, &z.g, &z.b);
        ZeitTabelleAnhaengen(fassade->GetZeitTabelleFilter(algorithm));
        break;
    // Reached for IDBE_BM_RGB_HIGHFRAME_R26_2x, the one remaining type the wrappers below pass.
    default:
        r = fassade->HFInterpolationB12(algorithm, &bereich, bayerBild, &z.r, &z.g, &z.b);
        ZeitTabelleAnhaengen(fassade->GetZeitTabelleFilter(algorithm));
        break;
    }
    // Swapped even when the call failed: the remaining filters count on this exchange to end in
    // the caller's planes.
    Tauschen();
    return r;
}

int B::SchrittFarbInterpolation(int algorithm) { return BayerNachRGB(IDBE_BM_RGB_INTERPOLATION_I2, algorithm); }
int B::SchrittRGBAbtastung(int algorithm) { return BayerNachRGB(IDBE_BM_RGB_ABTASTUNG_I2, algorithm); }
int B::SchrittBinning(int algorithm) { return BayerNachRGB(IDBE_BM_RGB_BINNING, algorithm); }
int B::SchrittHighframe(int algorithm) { return BayerNachRGB(IDBE_BM_RGB_HIGHFRAME_R26, algorithm); }
int B::SchrittHighframe2x(int algorithm) { return BayerNachRGB(IDBE_BM_RGB_HIGHFRAME_R26_2x, algorithm); }

// ---- Bayer corrections ----

int B::SchrittWeissKorrektur(int algorithm) {
    if (!bayerBild) return BE_FEHLER_ARGUMENT;
    // The caller's raw image is corrected in place.
    double weiss[3] = {korrekturDoubles[0], korrekturDoubles[1], korrekturDoubles[2]};
    // weiss is a copy, so the call cannot change the correction block's own factors.
    const int r = bildAlgorithmen->WeissAbgleich(korrekturInts[2], weiss, korrekturInts[3], korrekturInts[0],
                                                 bayerBild, algorithm);
    ZeitTabelleAnhaengen(bildAlgorithmen->GetTimeTable());
    return r;
}

// ---- RGB steps ----

int B::SchrittRauschFilter(int algorithm) {
    // Reads quelle and writes ziel. A step of this kind must also be named in BrauchtZweitbild, or
    // the buffers are chosen for the wrong number of swaps.
    if (!Gueltig(quelle) || !Gueltig(ziel)) return BE_FEHLER_ARGUMENT;
    Ebenen q(quelle), z(ziel);
    CBereich_Offset bereich = GanzesBild(quelle->rows, quelle->columns, 0);
    const int r = fassade->RauschFilter(algorithm, &bereich, &q.r, &q.g, &q.b, &z.r, &z.g, &z.b);
    ZeitTabelleAnhaengen(fassade->GetZeitTabelle(algorithm));
    Tauschen();
    return r;
}

int B::SchrittSchaerfeFilter(int algorithm) {
    if (!Gueltig(quelle) || !Gueltig(ziel)) return BE_FEHLER_ARGUMENT;
    Ebenen q(quelle), z(ziel);
    CBereich_Offset bereich = GanzesBild(quelle->rows, quelle->columns, 0);
    const int r = fassade->SchaerfeFilter(algorithm, &bereich, &q.r, &q.g, &q.b, &z.r, &z.g, &z.b);
    ZeitTabelleAnhaengen(fassade->GetZeitTabelle(algorithm));
    Tauschen();
    return r;
}

// Works in place on quelle, so there is no swap and BrauchtZweitbild does not count it.
int B::SchrittOffsetKorrektur(int algorithm) {
    if (!Gueltig(quelle)) return BE_FEHLER_ARGUMENT;
    Ebenen q(quelle);
    // The facade may change the level it is given; the block keeps its own.
    int niveau = korrekturInts[0];
    const int r = fassade->RGBDynamikanpassung(algorithm, &niveau, &q.r, &q.g, &q.b);
    ZeitTabelleAnhaengen(fassade->GetZeitTabelle(algorithm));
    return r;
}

// Subtracts the offset by adding its negative: an offset of 64 adds -64 to the planes and lowers
// inoutInts[0] by 64. Both sums are formed in 64 bits and saturated.
int B::SchrittOffsetKorrektur2(int algorithm) {
    if (!Gueltig(quelle)) return BE_FEHLER_ARGUMENT;
    const int offset = korrekturInts[0];
    const int r = bildAlgorithmen->GrauwertAddition(Begrenzt(-static_cast<int64_t>(offset)), quelle, algorithm);
    // Lowered at every run, as the developed image's level drops each time.
    inoutInts[0] = Begrenzt(static_cast<int64_t>(inoutInts[0]) - offset);
    ZeitTabelleAnhaengen(bildAlgorithmen->GetTimeTable());
    return r;
}

// Shared body of the colour steps that differ only in the plane operation. They change quelle in
// place, with korrekturInts[2] as the fourth argument.
int B::FarbSchritt(FarbOperation op, int algorithm) {
    if (!Gueltig(quelle)) return BE_FEHLER_ARGUMENT;
    Ebenen q(quelle);
    PavetFarbtransformationsInterface& transformation = *farbTransformation;
    const int r = (transformation.*op)(&q.r, &q.g, &q.b, korrekturInts[2], algorithm);
    ZeitTabelleAnhaengen(farbTransformation->GetTimeTable());
    return r;
}

// The cast selects the overload that takes three planes and two integers, the only shape
// FarbSchritt can call.
int B::SchrittFarbTransformationPCS(int algorithm) {
    return FarbSchritt(static_cast<FarbOperation>(&PavetFarbtransformationsInterface::Transformation), algorithm);
}

int B::SchrittFarbTransformationRG(int algorithm) {
    return FarbSchritt(static_cast<FarbOperation>(&PavetFarbtransformationsInterface::TransformationRG), algorithm);
}

int B::SchrittFarbTransformationBG(int algorithm) {
    return FarbSchritt(static_cast<FarbOperation>(&PavetFarbtransformationsInterface::TransformationBG), algorithm);
}

int B::SchrittFarbTransformationRB(int algorithm) {
    return FarbSchritt(static_cast<FarbOperation>(&PavetFarbtransformationsInterface::TransformationRB), algorithm);
}

// Stands apart from FarbSchritt because the operation also takes the three white factors, which
// FarbOperation has no place for.
int B::SchrittFarbTransformationMitWeiss(int algorithm) {
    if (!Gueltig(quelle)) return BE_FEHLER_ARGUMENT;
    Ebenen q(quelle);
    double weiss[3] = {korrekturDoubles[0], korrekturDoubles[1], korrekturDoubles[2]};
    const int r = farbTransformation->TransformationMitWeiss(&q.r, &q.g, &q.b, korrekturInts[2], weiss, algorithm);
    ZeitTabelleAnhaengen(farbTransformation->GetTimeTable());
    return r;
}

// ---- tone tables ----

int B::ErzeugeBasisLut() {
    // The table is indexed from 0 to n inclusive and so has n + 1 entries: 16384 for n = 16383.
    return Geschuetzt([&]() -> int {
        const int n = korrekturInts[2];
        if (n < 1 || n > kLutGrenze) return BE_FEHLER_ARGUMENT;
        // The new table is allocated before the old one is given up; if that throws, basisLut and
        // lutMaximum still belong together.
        std::vector<unsigned short>(static_cast<size_t>(n) + 1, 0).swap(basisLut);
        lutMaximum = n;
        bildAlgorithmen->CreateLut(n, basisLut.data());
        // Tells ErzeugeLuts to rebuild the composite table even if curve and maximum are
        // unchanged.
        basisErneuert = true;
        return 0;
    });
}

// Rebuilds only what changed since the last call: the base table for a new maximum, the curve for
// a new maximum, mode or gamma, and the composite when either was rebuilt.
int B::ErzeugeLuts() {
    return Geschuetzt([&]() -> int {
        const int n = korrekturInts[2];
        if (n < 1 || n > kLutGrenze) return BE_FEHLER_ARGUMENT;
        bool erneuern = false;
        if (n != lutMaximum || basisLut.empty()) {
            if (const int r = ErzeugeBasisLut()) return r;
            erneuern = true;
        }
        const int modus = korrekturInts[1];
        const double gamma = korrekturDoubles[3];
        // Gamma is compared exactly. It also triggers a rebuild in the sRGB mode, where the curve
        // does not use it.
        if (modus != kurveInGebrauch || gamma != gammaInGebrauch) erneuern = true;
        if (erneuern) {
            std::vector<unsigned short>(static_cast<size_t>(n) + 1, 0).swap(kurvenLut);
            if (modus == 0)
                bildAlgorithmen->CreatePotenzLut(n, gamma, kurvenLut.data(), 0);
            else
                bildAlgorithmen->CreateSRGBLut(n, kurvenLut.data(), 0);
            kurveInGebrauch = modus;
            gammaInGebrauch = gamma;
        }
        if (basisErneuert || erneuern) {
            std::vector<unsigned short>(static_cast<size_t>(n) + 1, 0).swap(kompositLut);
            // A gamma below 0 lets the curve rise above n; the base table
            // ends there.
            for (int i = 0; i <= n; ++i)
                kompositLut[static_cast<size_t>(i)] = basisLut[std::min<size_t>(kurvenLut[static_cast<size_t>(i)], n)];
        }
        // Cleared only once the composite contains the new base table; an allocation that fails
        // above leaves the flag set for the next call.
        basisErneuert = false;
        return 0;
    });
}

// Applies curve and base table in one lookup per pixel, in place on quelle. The tables must be
// current first, since lutMaximum and the length of kompositLut come from them.
int B::SchrittLutTransformation(int algorithm) {
    if (!Gueltig(quelle)) return BE_FEHLER_ARGUMENT;
    if (const int r = ErzeugeLuts()) return r;
    const int r = bildAlgorithmen->LookUpTransformation2(lutMaximum, kompositLut.data(), quelle, algorithm);
    // The in/out block reports what was applied: the curve mode, the output value for the highest
    // input, and gamma.
    inoutInts[1] = kurveInGebrauch;
    inoutInts[2] = kompositLut[static_cast<size_t>(lutMaximum)];
    inoutDoubles[3] = gammaInGebrauch;
    ZeitTabelleAnhaengen(bildAlgorithmen->GetTimeTable());
    return r;
}
