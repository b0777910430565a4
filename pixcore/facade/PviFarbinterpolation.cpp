// Demosaicing through the facade: the chosen algorithm runs on the core of
// the region, then once per border strip on a temporary copy of the strip
// with its surroundings, mirrored where they leave the frame, so that the
// strip's pixels see real neighbours (or their mirror images) instead of the
// algorithm's own border filling.
#include "facade/PavetInterpolationsInterface1.h"

#include "core/BildFunktionen.h"
#include "demosaic/BMFarbinterpolation041bis043.h"
#include "demosaic/BMFarbinterpolationD030bisD032.h"
#include "facade/PviAlgorithmen.h"
#include "facade/PviRahmen.h"
#include "facade/RandBereiche.h"

#include <array>

int PavetInterpolationsInterface1::PruefeBereich(const CBereich* region, const CI2Matrix* raw,
                                                  std::initializer_list<const CI2Matrix*> planes) {
    if (!region || !raw || !raw->data || raw->rows <= 0 || raw->columns <= 0) return PVI_FEHLER_GROESSE;
    if (region->firstRow < 0 || region->firstColumn < 0 || region->lastRow < region->firstRow ||
        region->lastColumn < region->firstColumn || region->lastRow >= raw->rows ||
        region->lastColumn >= raw->columns)
        return PVI_FEHLER_GROESSE;
    const CI2Matrix* erste = *planes.begin();
    for (const CI2Matrix* p : planes)
        if (!p || !p->data || p->rows != erste->rows || p->columns != erste->columns ||
            p->rows < region->Rows() || p->columns < region->Columns())
            return PVI_FEHLER_GROESSE;
    return PVI_OK;
}

// ---------------------------------------------------------------------------
// Colour planes

int PavetInterpolationsInterface1::FarbinterpolationKern(int id, CBereich_Offset* region, CI2Matrix* raw,
                                                         CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue) {
    return pvi::Geschuetzt([&] {
        if (pvi::IstZeilenpuffer(id)) {
            // A line-buffer variant lives for this one run only.
            auto lauf = [&](auto objekt) {
                objekt->maxGrey = MaxGrauwert();
                return objekt->Interpolate(region, raw, red, green, blue);
            };
            if (id == 2019) return lauf(pvi::Neu<BMFarbinterpolation017_ZBS01>());
            if (id == 2020) return lauf(pvi::Neu<BMFarbinterpolation017_ZBS02>());
            return lauf(pvi::Neu<BMFarbinterpolation017_ZBS03>());
        }
        if (pvi::IstD(id)) {
            WaehleFarbinterpolationD(id - pvi::kBasisD);
            return objektD->Interpolate(region, raw, red, green, blue);
        }
        if (pvi::IstG(id)) {
            WaehleFarbinterpolationG(id - pvi::kBasisG);
            if (raw->rows == red->rows && raw->columns == red->columns)
                return objektG->Interpolate(region->redPhase, raw, red, green, blue);
            // The region alone, in a work plane of its size; its phase is
            // the one at the region's origin.
            CI2Matrix& ausschnitt = arbeit[1];
            if (ausschnitt.rows != region->Rows() || ausschnitt.columns != region->Columns() || !ausschnitt.data) {
                ausschnitt.Clear();
                if (ausschnitt.Create(region->Rows(), region->Columns()) != 0) return static_cast<int>(PVI_FEHLER_SPEICHER);
            }
            if (BVA_CopyMatrix(region, raw, &ausschnitt) != 0) return static_cast<int>(PVI_FEHLER_GROESSE);
            return objektG->Interpolate(region->PhaseAtOrigin(), &ausschnitt, red, green, blue);
        }
        // Every id without an object of its own runs 017 (2018).
        WaehleFarbinterpolation((pvi::Ist0xx(id) ? id : 2018) - pvi::kBasis0xx);
        return objekt0xx->Interpolate(region, raw, red, green, blue);
    });
}

template <size_t N, class K>
int PavetInterpolationsInterface1::Randstreifen(int strip, int id, CBereich_Offset* region, CI2Matrix* raw,
                                                const std::array<CI2Matrix*, N>& outputs, K&& kern) {
    RandBereiche000 raender(raw, region);
    raender.SetRand(GetMaxRand(id));
    CBereich_Offset quelle, ziel;
    raender.GetRandBereich(strip, &quelle, &ziel);
    const int rows = quelle.Rows(), columns = quelle.Columns();
    // The raw copy first, then one plane per output.
    pvi::StreifenEbenen<N + 1> ebenen;
    // The raw copy writes every sample of its plane: only a refused copy
    // leaves it to be cleared.
    if (!ebenen.Create(rows, columns, 1)) return PVI_FEHLER_SPEICHER;
    CBereich_Offset bereich;
    bereich.Init(0, 0, columns - 1, rows - 1);
    bereich.redPhase = quelle.redPhase;
    if (raender.CreateBrcAlgRandCopy(&quelle, raw, &ebenen.m[0]) != 1) ebenen.Loesche(0);
    const int result = kern(&bereich, &ebenen.m[0], &ebenen.m[1]);
    // A strip that failed leaves the output as the core run wrote it: its
    // temporary planes hold nothing worth copying.
    if (result == PVI_OK)
        for (size_t i = 0; i < N; ++i) raender.CopyBrc(&ziel, &ebenen.m[i + 1], outputs[i]);
    streifenZeilen = rows;
    streifenSpalten = columns;
    return result;
}

template <class S>
int PavetInterpolationsInterface1::MitRandstreifen(int id, S&& streifen) {
    for (const pvi::StreifenLauf& s : pvi::kStreifenFolge) {
        const int result = streifen(s.streifen);
        if (result != PVI_OK) return result;
        int c1 = 0, c2 = 0, c3 = 0;
        GetSendCount(id, &c1, &c2, &c3);
        Eintrag(s.eintrag, s.labelMitZahlen, streifenZeilen, streifenSpalten, c1, c3);
    }
    return PVI_OK;
}

int PavetInterpolationsInterface1::FarbinterpolationRandstreifen(int strip, int id, CBereich_Offset* region,
                                                                 CI2Matrix* raw, CI2Matrix* red, CI2Matrix* green,
                                                                 CI2Matrix* blue) {
    return Randstreifen<3>(strip, id, region, raw, {red, green, blue},
                           [&](CBereich_Offset* b, CI2Matrix* r, CI2Matrix* planes) {
                               return FarbinterpolationKern(id, b, r, &planes[0], &planes[1], &planes[2]);
                           });
}

int PavetInterpolationsInterface1::FarbinterpolationMitRand(int id, CBereich_Offset* region, CI2Matrix* raw,
                                                            CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue) {
    int result = FarbinterpolationKern(id, region, raw, red, green, blue);
    if (result != PVI_OK) return result;
    int c1 = 0, c2 = 0, c3 = 0;
    GetSendCount(id, &c1, &c2, &c3);
    const int w = GetMaxRand(id);
    Eintrag(1, "Kernbereich : %d %d %d %d", region->Rows(), region->Columns(), c1, c3);
    AddZeitTabelle(GetZeitTabelle(id));
    if (randSchalter != 0 && w != 0)
        return MitRandstreifen(id, [&](int strip) {
            return FarbinterpolationRandstreifen(strip, id, region, raw, red, green, blue);
        });
    if (randSchalter == 0 && w > 0) {
        // Without strips the border the algorithm filled by itself is cleared.
        RandBereiche000 raender(raw, region);
        raender.SetRand(w);
        CBereich kern;
        raender.SetKernBrc(&kern);
        SetMatrixRand(&kern, 0, red, green, blue);
    }
    return PVI_OK;
}

int PavetInterpolationsInterface1::Farbinterpolation(int id, CBereich_Offset* region, CI2Matrix* raw,
                                                     CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue) {
    const int geprueft = PruefeBereich(region, raw, {red, green, blue});
    if (geprueft != PVI_OK) return geprueft;
    farbinterpolationLaeuft = true;
    const int result = pvi::Geschuetzt([&] {
        Start(region);
        if (id < 0) id = parameter.Satz(ID_PROCESSING_PRM)->ints[0];
        int total = GetMaxSendCountMitRand(id, region, raw);
        if (siebMoireEin && id != 2018 && id < 2105) return FarbinterpolationMitSieb(id, region, raw, red, green, blue, total);
        SetSendCount(id, 0, 0, 0, total);
        const int r = FarbinterpolationMitRand(id, region, raw, red, green, blue);
        // After a failure or an abort the callback is not asked again.
        if (r == PVI_OK) monitor.CompleteMonitoring();
        return r;
    });
    // A failed run keeps no work planes.
    if (result != PVI_OK) FreeArbeitsmatrizen();
    parameter.Satz(ID_BMINTERPOLATION_PRM)->gesetzt = false;
    farbinterpolationLaeuft = false;
    return result;
}

namespace {

// A step's non-zero result ends the run as a thrown int.
void Wirf(int result) {
    if (result != 0) throw result;
}

}  // namespace

// Demosaicing into the work planes, then the sieve filter from them into
// the outputs, sharing one count.
int PavetInterpolationsInterface1::FarbinterpolationMitSieb(int id, CBereich_Offset* region, CI2Matrix* raw,
                                                            CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue,
                                                            int total) {
    const int filter = zweiterSiebFilter ? 4008 : 4007;
    Wirf(InitArbeitsmatrizen(region, red));
    total += GetMaxSendCount(filter, &arbeitsBereich, &arbeit[0]);
    SetSendCount(id, 0, 0, 0, total);
    Wirf(FarbinterpolationMitRand(id, region, raw, &arbeit[0], &arbeit[1], &arbeit[2]));
    int c1 = 0, c2 = 0, c3 = 0;
    GetSendCount(id, &c1, &c2, &c3);
    SetSendCount(filter, c1, c2, c3, total);
    Wirf(AntiSiebMoire(filter, &arbeitsBereich, &arbeit[0], &arbeit[1], &arbeit[2], red, green, blue));
    GetSendCount(filter, &c1, &c2, &c3);
    Eintrag(6, "Siebmoire : %d %d %d %d", arbeitsBereich.Rows(), arbeitsBereich.Columns(), c1, c3);
    Eintrag(7, "SendCounter : %d %d %d %d", 1, 1, c3, total);
    monitor.CompleteMonitoring();
    FreeArbeitsmatrizen();
    return PVI_OK;
}

int PavetInterpolationsInterface1::FarbinterpolationDirekt(int id, CBereich_Offset* region, CI2Matrix* raw,
                                                           CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue,
                                                           CI2Matrix* workV, CI2Matrix* workH,
                                                           CBereichsAbbildung* mapping) {
    const int geprueft = PruefeBereich(region, raw, {red, green, blue});
    if (geprueft != PVI_OK) return geprueft;
    if (id == 1015) {
        // The older class answers 1 for a run; its size refusal is the
        // facade's own code.
        const int r = farbinterpolation14.Interpolate(region, raw, red, green, blue, workV, workH, mapping);
        return r == 1 ? static_cast<int>(PVI_OK) : r;
    }
    const int result = pvi::Geschuetzt([&] {
        if (pvi::IstD(id)) {
            WaehleFarbinterpolationD(id - pvi::kBasisD);
            return objektD->Interpolate(region, raw, red, green, blue);
        }
        // The G series is not in this library; every id not listed runs 014
        // (2015).
        const int gewaehlt = pvi::Ist0xx(id) ? id : 2015;
        WaehleFarbinterpolation(gewaehlt - pvi::kBasis0xx);
        // 031 and 033 to 037 and 040 (2032, 2034 to 2038, 2041) hand over to
        // the first sieve filter when sieving is on.
        const bool mitSieb = gewaehlt == 2032 || (gewaehlt >= 2034 && gewaehlt <= 2038) || gewaehlt == 2041;
        if (!siebMoireEin || !mitSieb)
            return objekt0xx->Interpolate(region, raw, red, green, blue);
        Wirf(InitArbeitsmatrizen(region, red));
        Wirf(objekt0xx->Interpolate(region, raw, &arbeit[0], &arbeit[1], &arbeit[2]));
        Wirf(sieb002.Korrektur(&arbeitsBereich, &arbeit[0], &arbeit[1], &arbeit[2], red, green, blue));
        FreeArbeitsmatrizen();
        return static_cast<int>(PVI_OK);
    });
    if (result != PVI_OK) FreeArbeitsmatrizen();
    return result;
}

// ---------------------------------------------------------------------------
// Green plane

int PavetInterpolationsInterface1::GruenInterpolationKern(int, CBereich_Offset* region, CI2Matrix* raw,
                                                          CI2Matrix* green) {
    // Whatever the id, the green of D018; the id only sets the border width
    // and the count.
    return pvi::Geschuetzt([&] { return pvi::Neu<BMFarbinterpolationD018>()->InterpolateGruen(region, raw, green); });
}

int PavetInterpolationsInterface1::GruenInterpolationRandstreifen(int strip, int id, CBereich_Offset* region,
                                                                  CI2Matrix* raw, CI2Matrix* green) {
    return Randstreifen<1>(strip, id, region, raw, {green},
                           [&](CBereich_Offset* b, CI2Matrix* r, CI2Matrix* planes) {
                               return GruenInterpolationKern(id, b, r, &planes[0]);
                           });
}

int PavetInterpolationsInterface1::GruenInterpolationMitRand(int id, CBereich_Offset* region, CI2Matrix* raw,
                                                             CI2Matrix* green) {
    const int result = GruenInterpolationKern(id, region, raw, green);
    if (result != PVI_OK) return result;
    int c1 = 0, c2 = 0, c3 = 0;
    GetSendCount(id, &c1, &c2, &c3);
    Eintrag(1, "Kernbereich : %d %d %d %d", region->Rows(), region->Columns(), c1, c3);
    AddZeitTabelle(GetZeitTabelle(id));
    return MitRandstreifen(id, [&](int strip) {
        return GruenInterpolationRandstreifen(strip, id, region, raw, green);
    });
}

int PavetInterpolationsInterface1::GruenBildInterpolation(int id, CBereich_Offset* region, CI2Matrix* raw,
                                                          CI2Matrix* green) {
    const int geprueft = PruefeBereich(region, raw, {green});
    if (geprueft != PVI_OK) return geprueft;
    farbinterpolationLaeuft = gruenInterpolationLaeuft = true;
    const int result = pvi::Geschuetzt([&] {
        Start(region);
        const int total = GetMaxSendCountMitRand(id, region, raw);
        SetSendCount(id, 0, 0, 0, total);
        const int r = GruenInterpolationMitRand(id, region, raw, green);
        if (r == PVI_OK) monitor.UpdatePixelCounter(total);
        return r;
    });
    farbinterpolationLaeuft = gruenInterpolationLaeuft = false;
    return result;
}

void PavetInterpolationsInterface1::Start(const CBereich_Offset* region) {
    gesamtTabelle->Reset();
    schrittTabelle->Reset();
    Eintrag(0, "Start : %d %d %d %d", region->Rows(), region->Columns(), 0, 0);
}
