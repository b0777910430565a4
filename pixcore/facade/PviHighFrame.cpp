// The high-frame pattern operations: a frame of a fast read-out mode comes
// in column groups of a fixed period; the high-frame objects demosaic a few
// columns of every period. Each run is the core on the pattern-adjusted
// area, then (with block 3001 on) the four border strips, each on a
// mirrored temporary copy of its surroundings, so that the strips see real
// neighbours instead of the objects' own border handling.
#include "facade/PavetInterpolationsInterface1.h"

#include "core/BildFunktionen.h"
#include "facade/PviPruefen.h"
#include "facade/PviRahmen.h"
#include "facade/RandBereiche.h"

#include <array>

using P = PavetInterpolationsInterface1;

namespace {

// Indexes into the facade's hfMuster array. HFMusterLauf writes the slots and the border code
// reads them back, so both sides depend on this order.
enum Muster { kPeriode, kS, kP, kFr, kFc };

// The series differ in their border class, the sizes of a strip's
// temporary planes and whether a strip's destination snaps to the planes.
enum class Serie { A, B, D, Grau };

// Sets the strip widths on a border object. The downcast for series D holds because MitRandklasse
// builds a RandBereiche003 for exactly that series; another pairing there would make the cast
// undefined behaviour.
void SetzeRand(P& f, Serie serie, RandBereiche001& rb, int id) {
    if (serie == Serie::D)
        static_cast<RandBereiche003&>(rb).SetRand(2, 4);  // the D core's fixed widths
    else
        rb.SetRand(f.GetMaxRand(id));
}

// Runs `mitRaendern` with the series' border class built on (raw, region)
// with the pattern ints it takes.
template <class F>
int MitRandklasse(const int* m, Serie serie, CI2Matrix* raw, CBereich_Offset* region, F&& mitRaendern) {
    // The border object lives on this stack frame, so the callback must not keep the reference it
    // receives. Series A takes just kS and kP, which is why it is unaffected by kFr and kFc values
    // left by an earlier run.
    switch (serie) {
        case Serie::A: {
            RandBereiche001 rb(raw, region, m[kS], m[kP]);
            return mitRaendern(rb);
        }
        case Serie::D: {
            RandBereiche003 rb(raw, region, m[kS], m[kP], m[kFr], m[kFc]);
            return mitRaendern(rb);
        }
        // Series B and Grau share this case.
        default: {
            RandBereiche002 rb(raw, region, m[kS], m[kP], m[kFr], m[kFc]);
            return mitRaendern(rb);
        }
    }
}

// One border strip of a series with N output planes.
template <size_t N, class K>
int Streifen(P& f, Serie serie, int strip, int id, CBereich_Offset* region, CI2Matrix* raw,
             const std::array<CI2Matrix*, N>& outputs, K&& kern) {
    // Computes one strip in four steps: find its source and destination areas, copy the source out
    // of raw, run the kernel on the copy, and copy the results into the outputs. It builds its own
    // border object from the same raw and region, so it takes nothing from the one MitRand holds.
    const int* m = f.hfMuster;
    return MitRandklasse(m, serie, raw, region, [&](RandBereiche001& rb) {
        SetzeRand(f, serie, rb, id);
        CBereich_Offset quelle, ziel;
        rb.GetRandBereich(strip, &quelle, &ziel);
        if (serie != Serie::A) {
            // Outside series A the destination is stretched to the planes' last column and row,
            // except that the left strip keeps its own last column and the top strip its own last
            // row. Stretching those two would let them overwrite the core. The first plane can
            // stand for the others because Pruefe demands equal sizes.
            if (strip != pvi::kLinks) ziel.lastColumn = outputs[0]->columns - 1;
            if (strip != pvi::kOben) ziel.lastRow = outputs[0]->rows - 1;
        }
        const long long rows = quelle.Rows(), columns = quelle.Columns();
        // Guards the division below against a zero step.
        const int p = m[kP] > 0 ? m[kP] : 1;
        // Series A keeps the rows and divides the columns by the step: with A12 the step is 6, so
        // a strip of 8 rows and 24 columns gives 8 by 4. The long long type keeps the products
        // below from overflowing an int.
        long long ausZeilen = rows, ausSpalten = columns / p;
        // These two series multiply the rows by kFr, which is 2, and keep the column division:
        // with B16 the step is 4, so 10 rows and 32 columns give 20 by 8.
        if (serie == Serie::B || serie == Serie::Grau) ausZeilen = rows * m[kFr];
        if (serie == Serie::D) {
            // D10 has s = 2, p = 10 and both factors 4, so 12 rows and 40 columns give 24 rows (12
            // * 4 / 2) and 16 columns (40 * 4 / 10). Multiplying before dividing keeps the
            // fraction until the last step.
            ausZeilen = rows * m[kFr] / (m[kS] > 0 ? m[kS] : 1);
            ausSpalten = columns * m[kFc] / p;
        }
        // Integer division can reach zero: a strip 5 columns wide with step 6 has no output column
        // and is refused here. The upper bound of 1048576 per side also makes the later casts of
        // the output sizes to int lossless.
        if (ausZeilen <= 0 || ausSpalten <= 0 || ausZeilen > 1 << 20 || ausSpalten > 1 << 20)
            return static_cast<int>(PVI_FEHLER_GROESSE);
        pvi::StreifenEbenen<1> roh;
        pvi::StreifenEbenen<N> aus;
        if (!roh.Create(static_cast<int>(rows), static_cast<int>(columns)) ||
            !aus.Create(static_cast<int>(ausZeilen), static_cast<int>(ausSpalten)))
            return static_cast<int>(PVI_FEHLER_SPEICHER);
        rb.CreateBrcAlgRandCopy(&quelle, raw, &roh.m[0]);
        // The kernel sees the copy as a frame of its own, so its area starts at 0, 0 and ends
        // inclusively at size minus one. The red phase must come from the source area, or the
        // kernel would read the copy's colour pattern with the wrong offset.
        CBereich_Offset bereich;
        bereich.Init(0, 0, static_cast<int>(columns) - 1, static_cast<int>(rows) - 1);
        bereich.redPhase = quelle.redPhase;
        std::array<CI2Matrix*, N> temp;
        for (size_t i = 0; i < N; ++i) temp[i] = &aus.m[i];
        const int result = kern(&bereich, &roh.m[0], temp);
        int kopiert = 1;
        for (size_t i = 0; i < N; ++i) kopiert = rb.CopyBrc(&ziel, temp[i], outputs[i]);
        if (kopiert != 1) f.schrittTabelle->AddEintrag(2, "Randcopy - Fehler");
        return result;
    });
}

// Core, then the strips or the cleared border.
template <size_t N, class K, class S>
int MitRand(P& f, Serie serie, int id, CBereich_Offset* region, CI2Matrix* raw,
            const std::array<CI2Matrix*, N>& outputs, K&& kern, S&& streifen) {
    // Runs the kernel on the border class's area, then either computes the strips or clears the
    // border. The kernel takes a non-const pointer, so it gets a copy and rb.area stays as the
    // border class set it.
    return MitRandklasse(f.hfMuster, serie, raw, region, [&](RandBereiche001& rb) {
        CBereich_Offset area = rb.area;
        const int result = kern(&area, raw, outputs);
        // "Kernbereich" is entered once on each path that returns normally: here for grey, before
        // the strips for the colour series with borders on, and after the clearing with borders
        // off.
        if (serie == Serie::Grau) f.schrittTabelle->AddEintrag(1, "Kernbereich");
        if (f.hfRandSchalter != 0) {
            if (serie != Serie::Grau) f.schrittTabelle->AddEintrag(1, "Kernbereich");
            int r = PVI_OK;
            // With borders on, the strips decide the return value. An entry is written after its
            // strip has succeeded, so after a failure the last entry shows how far the run came.
            for (const pvi::StreifenLauf& s : pvi::kStreifenFolge) {
                r = streifen(static_cast<int>(s.streifen));
                // A strip without its temporary planes ends the run.
                if (r != PVI_OK) return r;
                f.schrittTabelle->AddEintrag(s.eintrag, s.label);
            }
            return r;
        }
        // This return must stay ahead of the clearing: the grey series has a single output plane,
        // and outputs[1] and outputs[2] below would read past the array.
        if (serie == Serie::Grau) return result;
        // The widths have to be set on this object first, since the strips' objects are separate
        // and the inner rectangle is derived from it next. Zeros are then written around that
        // rectangle in the three planes.
        SetzeRand(f, serie, rb, id);
        CBereich kernBereich;
        rb.SetKernBrc(&kernBereich);
        SetMatrixRand(&kernBereich, 0, outputs[0], outputs[1], outputs[2]);
        f.schrittTabelle->AddEintrag(1, "Kernbereich");
        return result;
    });
}

// What every pattern operation checks before it changes anything: a region
// that starts inside the frame and present planes of one size. A region
// reaching past the frame's end (the camera core hands over one row and
// column more) is moved into the frame by the border class.
int Pruefe(CBereich_Offset* region, CI2Matrix* raw, std::initializer_list<const CI2Matrix*> planes) {
    // The null tests come first because the next condition reads through raw and region. With 480
    // rows, a region ending at row 480 passes but one starting there is refused; a region of one
    // row or column is accepted.
    if (!pvi::Bild(raw) || !region || !pvi::GleicheBilder(planes)) return PVI_FEHLER_GROESSE;
    if (region->firstRow < 0 || region->firstColumn < 0 || region->firstRow >= raw->rows ||
        region->firstColumn >= raw->columns || region->lastRow < region->firstRow ||
        region->lastColumn < region->firstColumn)
        return PVI_FEHLER_GROESSE;
    return PVI_OK;
}

}  // namespace

// ---------------------------------------------------------------------------
// Cores: the objects report nothing but what they throw.

int P::HFInterpolationKernA(int id, CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* red, CI2Matrix* green,
                            CI2Matrix* blue) {
    // Works with the period last given to hf.SetPeriodeA, so the public operation has to set it
    // before the core or any strip runs.
    hf.InterpolateA(id, region, raw, red, green, blue);
    return PVI_OK;
}
int P::HFInterpolationKernB(int id, CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* red, CI2Matrix* green,
                            CI2Matrix* blue) {
    hf.InterpolateB(id, region, raw, red, green, blue);
    return PVI_OK;
}
// The id is unused and stays in the signature so that the macros below can call the three colour
// kernels alike.
int P::HFInterpolationKernD(int, CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* red, CI2Matrix* green,
                            CI2Matrix* blue) {
    hf.d002.Interpolate(region, raw, red, green, blue);
    return PVI_OK;
}
// The id has no influence here either. The grey run goes straight to one of the objects in hf,
// after HFGrauInterpolationB8 has set the period for series B.
int P::HFInterpolationKernEinzel(int, CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* grey) {
    hf.b001.InterpolateGrau(region, raw, grey);
    return PVI_OK;
}

// ---------------------------------------------------------------------------
// Strips

#define PVI_HF_STREIFEN(Name, Kern, S)                                                                          \
    int P::Name(int strip, int id, CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* red, CI2Matrix* green,  \
                CI2Matrix* blue) {                                                                              \
        return Streifen<3>(*this, S, strip, id, region, raw, {red, green, blue},                               \
                           [&](CBereich_Offset* b, CI2Matrix* r, const std::array<CI2Matrix*, 3>& o) {          \
                               return Kern(id, b, r, o[0], o[1], o[2]);                                         \
                           });                                                                                  \
    }
// Each expansion binds the id into a kernel call for Streifen. The planes o[0] to o[2] are the
// strip's temporary ones, not the caller's red, green and blue, which Streifen fills afterwards.
PVI_HF_STREIFEN(HFInterpolationRandstreifenA, HFInterpolationKernA, Serie::A)
PVI_HF_STREIFEN(HFInterpolationRandstreifenB, HFInterpolationKernB, Serie::B)
PVI_HF_STREIFEN(HFInterpolationRandstreifenD, HFInterpolationKernD, Serie::D)
#undef PVI_HF_STREIFEN

int P::HFInterpolationRandstreifenEinzel(int strip, int id, CBereich_Offset* region, CI2Matrix* raw,
                                         CI2Matrix* grey) {
    return Streifen<1>(*this, Serie::Grau, strip, id, region, raw, {grey},
                       [&](CBereich_Offset* b, CI2Matrix* r, const std::array<CI2Matrix*, 1>& o) {
                           return HFInterpolationKernEinzel(id, b, r, o[0]);
                       });
}

// ---------------------------------------------------------------------------
// Core and border

#define PVI_HF_MITRAND(Name, Kern, Rand, S)                                                                     \
    int P::Name(int id, CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* red, CI2Matrix* green,             \
                CI2Matrix* blue) {                                                                              \
        return MitRand<3>(                                                                                      \
            *this, S, id, region, raw, {red, green, blue},                                                      \
            [&](CBereich_Offset* b, CI2Matrix* r, const std::array<CI2Matrix*, 3>& o) {                         \
                return Kern(id, b, r, o[0], o[1], o[2]);                                                        \
            },                                                                                                  \
            [&](int strip) { return Rand(strip, id, region, raw, red, green, blue); });                         \
    }
// The kernel lambda works on the area and planes MitRand hands it, while the strip lambda passes
// on the caller's original region and full planes. The strips need the original, since each
// derives its own areas from it.
PVI_HF_MITRAND(HFInterpolationMitRandA, HFInterpolationKernA, HFInterpolationRandstreifenA, Serie::A)
PVI_HF_MITRAND(HFInterpolationMitRandB, HFInterpolationKernB, HFInterpolationRandstreifenB, Serie::B)
PVI_HF_MITRAND(HFInterpolationMitRandD, HFInterpolationKernD, HFInterpolationRandstreifenD, Serie::D)
#undef PVI_HF_MITRAND

int P::HFInterpolationMitRandEinzel(int id, CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* grey) {
    return MitRand<1>(
        *this, Serie::Grau, id, region, raw, {grey},
        [&](CBereich_Offset* b, CI2Matrix* r, const std::array<CI2Matrix*, 1>& o) {
            return HFInterpolationKernEinzel(id, b, r, o[0]);
        },
        [&](int strip) { return HFInterpolationRandstreifenEinzel(strip, id, region, raw, grey); });
}

// ---------------------------------------------------------------------------
// Public pattern operations

int P::HFMusterLauf(int periode, int s, int p, int fr, int fc, const std::function<int()>& lauf) {
    // The pattern is stored in the facade because the border code reads it from there during lauf,
    // so it has to be complete before lauf starts. One facade therefore holds one pattern at a
    // time.
    hfMuster[kPeriode] = periode;
    hfMuster[kS] = s;
    hfMuster[kP] = p;
    // Series A passes 0 for both factors, which leaves the old values in place; no step of an A
    // run reads them.
    if (fr > 0) {
        hfMuster[kFr] = fr;
        hfMuster[kFc] = fc;
    }
    return pvi::Geschuetzt([&] {
        schrittTabelle->Reset();
        schrittTabelle->AddEintrag(0, "Start");
        return lauf();
    });
}

// Periode configures the interpolation objects and Schritt the border code, so the two must match:
// in series A the step is half the period, in series B a quarter. A refused call returns before
// the period, the pattern or the step table changes.
#define PVI_HF_A(Name, Periode, Schritt)                                                                          \
    int P::Name(int id, CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* red, CI2Matrix* green,              \
                CI2Matrix* blue) {                                                                               \
        const int geprueft = Pruefe(region, raw, {red, green, blue});                                            \
        if (geprueft != PVI_OK) return geprueft;                                                                 \
        hf.SetPeriodeA(Periode);                                                                                 \
        return HFMusterLauf(Periode, 1, Schritt, 0, 0,                                                           \
                            [&] { return HFInterpolationMitRandA(id, region, raw, red, green, blue); });          \
    }
PVI_HF_A(HFInterpolationA12, 12, 6)
PVI_HF_A(HFInterpolationA16, 16, 8)
PVI_HF_A(HFInterpolationA4, 4, 2)
PVI_HF_A(HFInterpolationA8, 8, 4)
PVI_HF_A(HFInterpolationA10, 10, 5)
#undef PVI_HF_A

#define PVI_HF_B(Name, Periode, Schritt)                                                                          \
    int P::Name(int id, CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* red, CI2Matrix* green,              \
                CI2Matrix* blue) {                                                                               \
        const int geprueft = Pruefe(region, raw, {red, green, blue});                                            \
        if (geprueft != PVI_OK) return geprueft;                                                                 \
        hf.SetPeriodeB(Periode);                                                                                 \
        return HFMusterLauf(Periode, 1, Schritt, 2, 1,                                                           \
                            [&] { return HFInterpolationMitRandB(id, region, raw, red, green, blue); });          \
    }
PVI_HF_B(HFInterpolationB12, 12, 3)
PVI_HF_B(HFInterpolationB16, 16, 4)
PVI_HF_B(HFInterpolationB4, 4, 1)
PVI_HF_B(HFInterpolationB8, 8, 2)
#undef PVI_HF_B

int P::HFInterpolationD10(int id, CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* red, CI2Matrix* green,
                          CI2Matrix* blue) {
    const int geprueft = Pruefe(region, raw, {red, green, blue});
    if (geprueft != PVI_OK) return geprueft;
    hf.SetPeriodeD(10);
    // Here the output grows to twice the rows and shrinks to four tenths of the columns, which is
    // why D needs s and both factors.
    return HFMusterLauf(10, 2, 10, 4, 4, [&] { return HFInterpolationMitRandD(id, region, raw, red, green, blue); });
}

int P::HFGrauInterpolationB8(int id, CBereich_Offset* region, CI2Matrix* raw, CI2Matrix* grey) {
    const int geprueft = Pruefe(region, raw, {grey});
    if (geprueft != PVI_OK) return geprueft;
    hf.SetPeriodeB(8);
    // The pattern equals that of HFInterpolationB8, so a strip of 6 rows and 16 columns becomes 12
    // by 8, in one plane instead of three.
    return HFMusterLauf(8, 1, 2, 2, 1, [&] { return HFInterpolationMitRandEinzel(id, region, raw, grey); });
}
