// Noise and sharpening filters through the facade, chosen by id. The
// in-place forms copy the caller's planes into the work planes and filter
// them back into the caller's planes; the region forms filter a region of
// input planes into output planes, the whole planes when the outputs have
// the inputs' size, else through work planes of the region's size. The
// noise classes filter from copies either way, so the caller's inputs keep
// their values.
//
// Every form checks its planes and region before anything is written and
// refuses what does not fit with PVI_FEHLER_GROESSE. The noise and
// sharpening filters report their own failures (abort, allocation, window,
// size) as results, which the forms pass on.
#include "facade/PavetInterpolationsInterface1.h"

#include "core/BildFunktionen.h"
#include "core/FarbDifferenzen.h"
#include "facade/PviSchritte.h"
#include "filters/ADProcessing001.h"
#include "filters/KantenGlaettung.h"
#include "filters/RauschfilterKrmGlt.h"
#include "filters/RauschfilterLMZeile.h"
#include "filters/SchaerfeFilter.h"

#include <initializer_list>
#include <memory>

namespace {

using P = PavetInterpolationsInterface1;

enum class Form { kBayer, kDrei, kEine };

// Releases the work planes a region form sized for itself on every way out.
struct ArbeitsebenenFrei {
    P& f;
    bool aktiv = false;
    ~ArbeitsebenenFrei() {
        if (aktiv) f.ClearArbeitsmatrizen();
    }
};

// The checked region of an input plane into work plane `ziel`.
void Kopiere(const CBereich* region, const CI2Matrix* quelle, CI2Matrix* ziel) {
    // The callers checked that the region lies inside the plane; a refusal
    // here would leave the work plane unfilled.
    if (BVA_CopyMatrix(region, quelle, ziel) != 0) throw static_cast<int>(PVI_FEHLER_GROESSE);
}

// One run of a noise filter class on a region, the planes checked: from the
// inputs directly when the first output has the first input's size, else
// from work planes holding the region. `vorbereiten` hands the filter what
// its class takes beyond block 6001, the monitor and the overall table.
template <class F, class V>
int RauschKlasse(P& f, Form form, std::unique_ptr<F> filter, V&& vorbereiten, CBereich_Offset* region,
                 CI2Matrix* const* in, CI2Matrix* const* out) {
    PviBlockSatz* b = f.parameter.Satz(ID_NOISEFILTER_PRM);
    filter->SetParameter(b->ints, b->doubles);
    vorbereiten(*filter);
    filter->SetAblaufUeberwachung(&f.monitor);
    filter->SetZeitTabelle(f.gesamtTabelle.get());

    CI2Matrix* quelle[3] = {in[0], in[1], in[2]};
    ArbeitsebenenFrei frei{f};
    // The classes use the planes they filter from as work planes, so they
    // filter from copies: the work planes hold the region for outputs of
    // the region's size; for outputs of the inputs' size whole copies of
    // the inputs, unless these are the facade's own work planes (the
    // in-place forms). The caller's inputs keep their values, and outputs
    // that are the inputs get what separate outputs get.
    struct Kopien {
        CI2Matrix m[3];
        ~Kopien() {
            for (CI2Matrix& e : m) e.Clear();
        }
    } ganz;
    const int n = form == Form::kDrei ? 3 : 1;
    if (!pvi::GleichGross(in[0], out[0])) {
        frei.aktiv = true;
        if (form == Form::kDrei) {
            if (f.CreateArbeitsmatrizenBereich(region) != 0) return PVI_FEHLER_SPEICHER;
            for (int i = 0; i < 3; ++i) {
                Kopiere(region, in[i], &f.arbeit[i]);
                quelle[i] = &f.arbeit[i];
            }
        } else {
            if (f.CreateArbeitsmatrixBereich(region) != 0) return PVI_FEHLER_SPEICHER;
            Kopiere(region, in[0], &f.arbeit[1]);
            quelle[0] = &f.arbeit[1];
        }
    } else if (!f.IstArbeitsebene(in[0])) {
        for (int i = 0; i < n; ++i) {
            if (ganz.m[i].Create(in[i]->rows, in[i]->columns) != 0) return PVI_FEHLER_SPEICHER;
            SchnelleBildCopy(in[i], &ganz.m[i]);
            quelle[i] = &ganz.m[i];
        }
    }

    int count = form == Form::kDrei ? filter->GetMaxSendCount(nullptr, quelle[0])
                                    : filter->GetMaxSendCount0(nullptr, frei.aktiv ? out[0] : quelle[0]);
    // The mosaic is filtered as its four colour lattices, one after another.
    if (form == Form::kBayer) count *= 4;
    f.monitor.ResetCounter();
    f.monitor.maxCount = count;

    int result;
    if (form == Form::kBayer)
        result = filter->FilterungBayermask(quelle[0], out[0]);
    else if (form == Form::kEine)
        result = filter->Filterung(quelle[0], out[0]);
    else
        result = filter->Filterung(quelle[0], quelle[1], quelle[2], out[0], out[1], out[2]);
    // After a failure or an abort the callback is not asked again.
    if (result == PVI_OK) f.monitor.CompleteMonitoring();
    return result;
}


// A shared table that could not be rebuilt for the filter's values: the
// filter would refuse its pass only after writing the outputs, so the run
// ends here, before anything is written.
void Gebaut(int tabelle) {
    if (tabelle == PVI_FEHLER_SPEICHER) throw static_cast<int>(PVI_FEHLER_SPEICHER);
}

// The member filters and the diffusion write outputs of the region's size;
// an output of the input's size takes the whole input as the region, as the
// filter classes above do.
CBereich_Offset Wirksam(const CBereich_Offset* region, const CI2Matrix* in, const CI2Matrix* out) {
    CBereich_Offset b = *region;
    if (out->rows != region->Rows() || out->columns != region->Columns()) {
        b.Init(0, 0, in->columns - 1, in->rows - 1);
        b.flag = region->flag;
        b.redPhase = region->redPhase;
    }
    return b;
}

// The edge-preserving (6002) or SUSAN filter member on each plane, set as
// block 6001 and the grey value last left them; no monitor. The region is
// copied into the output first, so a run the filter refuses (a span
// without a window, a grey value of 0) leaves the input's values; the
// first refusal is the result, as with the other noise filters.
int MaskenFilter(P& f, Form form, bool pavet, CBereich_Offset* region, CI2Matrix* const* in,
                 CI2Matrix* const* out) {
    const int n = form == Form::kDrei ? 3 : 1;
    int ergebnis = PVI_OK;
    for (int i = 0; i < n; ++i) {
        CBereich_Offset b = Wirksam(region, in[i], out[i]);
        Kopiere(&b, in[i], out[i]);
        int r;
        if (pavet && form == Form::kBayer)
            r = f.pavet.WorkBM(&b, in[i], out[i]);
        else if (pavet)
            r = f.pavet.Work(&b, in[i], out[i]);
        else if (form == Form::kBayer)
            r = f.susan.WorkBM(&b, in[i], out[i]);
        else
            r = f.susan.WorkCI(&b, in[i], out[i]);
        if (ergebnis == PVI_OK) ergebnis = r;
    }
    return ergebnis;
}

// 6004 on three planes: SUSAN on green only, red and blue carried as
// offset differences to green so they follow the smoothed green.
int SusanAufGruen(P& f, CBereich_Offset* region, CI2Matrix* const* in, CI2Matrix* const* out) {
    CBereich_Offset b = Wirksam(region, in[0], out[0]);
    ArbeitsebenenFrei frei{f, true};
    if (f.CreateArbeitsmatrixBereich(&b) != 0) return PVI_FEHLER_SPEICHER;
    Kopiere(&b, in[0], out[0]);
    Kopiere(&b, in[1], &f.arbeit[1]);
    Kopiere(&b, in[2], out[2]);
    const int maxGrey = f.MaxGrauwert();
    FarbDifferenzen(&f.arbeitsBereich, out[0], &f.arbeit[1], out[2], maxGrey);
    // A refused run keeps the unfiltered green, so the sums give red and
    // blue back as they were, and the refusal is the result.
    const int ergebnis = f.susan.WorkCI(&f.arbeitsBereich, &f.arbeit[1], out[1]);
    if (ergebnis != 0) Kopiere(&f.arbeitsBereich, &f.arbeit[1], out[1]);
    FarbSummenMitGrenze(&f.arbeitsBereich, out[0], out[1], out[2], maxGrey);
    return ergebnis;
}

// 6006: a fresh diffusion filter from block 6001 on copies of the region,
// counting through the callback installed on the facade's monitor. A
// callback that asks to stop ends the run with the filter's 1.
int Diffusion(P& f, Form form, CBereich_Offset* region, CI2Matrix* const* in, CI2Matrix* const* out) {
    std::unique_ptr<ADProcessing001> ad = pvi::Neu<ADProcessing001>();
    PviBlockSatz* block = f.parameter.Satz(ID_NOISEFILTER_PRM);
    ad->SetParameter(block->ints, block->doubles);
    CBereich_Offset b = Wirksam(region, in[0], out[0]);
    ad->SetBayerPhaseUndGwMax(&b, f.MaxGrauwert());
    const int count = ad->GetMaxSendCount(nullptr, form == Form::kBayer ? out[0] : in[0]);
    f.monitor.ResetCounter();
    f.monitor.maxCount = count;
    const int n = form == Form::kDrei ? 3 : 1;
    for (int i = 0; i < n; ++i) Kopiere(&b, in[i], out[i]);
    const int result = form == Form::kBayer ? ad->DenoiseBayermask(out[0], f.monitor.countMsg)
                                            : ad->Denoise(out[0], out[1], out[2], f.monitor.countMsg);
    if (result == PVI_OK) f.monitor.CompleteMonitoring();
    return result;
}

// The noise filter of an id: a class built for the call, the diffusion, or
// one of the two member filters (SUSAN for every id outside the table).
int RauschId(P& f, Form form, int id, CBereich_Offset* region, CI2Matrix* const* in, CI2Matrix* const* out) {
    auto lauf = [&](auto filter, auto vorbereiten) {
        return RauschKlasse(f, form, std::move(filter), vorbereiten, region, in, out);
    };
    // The colour-difference classes also take the maximum grey value.
    auto grau = [&f](RauschfilterLM000& r) {
        PviBlockSatz* allgemein = f.parameter.Satz(ID_PVI_ALLGEMEIN_PRM);
        r.SetParameterPVIA(allgemein->ints, allgemein->doubles);
    };
    auto keine = [](auto&) {};
    switch (id) {
        case 6005: return lauf(pvi::Neu<RauschfilterLM000>(), grau);
        case 6007: return lauf(pvi::Neu<RauschfilterLM001>(), grau);
        case 6008: return lauf(pvi::Neu<RauschfilterLM002>(), grau);
        case 6009: return lauf(pvi::Neu<RauschfilterLM003>(), grau);
        case 6010: return lauf(pvi::Neu<RauschfilterLM010>(), grau);
        case 6011: return lauf(pvi::Neu<RauschfilterLM013>(), grau);
        case 6016: return lauf(pvi::Neu<RauschfilterKrmGlt000>(), keine);
        case 6017: return lauf(pvi::Neu<RauschfilterKrmGlt001>(), keine);
        case 6018: return lauf(pvi::Neu<RauschfilterKrmGlt002>(), keine);
        case 6019: return lauf(pvi::Neu<RauschfilterLM003A>(), grau);
        case 6020:
            return lauf(pvi::Neu<RauschfilterLM003B>(), [&f, grau](RauschfilterLM003B& r) {
                grau(r);
                Gebaut(r.SetWurzelLuts(&f.wurzelLuts));
            });
        case 6002: return MaskenFilter(f, form, true, region, in, out);
        case 6004:
            if (form == Form::kDrei) return SusanAufGruen(f, region, in, out);
            return MaskenFilter(f, form, false, region, in, out);
        case 6006:
            if (form == Form::kEine) return MaskenFilter(f, form, false, region, in, out);
            return Diffusion(f, form, region, in, out);
        default: return MaskenFilter(f, form, false, region, in, out);
    }
}

// A sharpening filter set up from block 11001, the grey value and the
// facade's monitor and overall table; `tabellen` hands it the shared tables.
template <class F, class T>
int Schaerfen(P& f, std::unique_ptr<F> filter, T&& tabellen, CI2Matrix* rIn, CI2Matrix* gIn, CI2Matrix* bIn,
              CI2Matrix* rOut, CI2Matrix* gOut, CI2Matrix* bOut) {
    PviBlockSatz* b = f.parameter.Satz(ID_SCHAERFEFILTER_PRM);
    PviBlockSatz* allgemein = f.parameter.Satz(ID_PVI_ALLGEMEIN_PRM);
    filter->SetParameter(b->ints, b->doubles);
    filter->SetParameterPVIA(allgemein->ints, allgemein->doubles);
    filter->SetAblaufUeberwachung(&f.monitor);
    filter->SetZeitTabelle(f.gesamtTabelle.get());
    tabellen(*filter);
    f.monitor.maxCount = filter->GetMaxSendCount(&f.arbeitsBereich, rIn);
    const int result = filter->Schaerfung(rIn, gIn, bIn, rOut, gOut, bOut);
    if (result == PVI_OK) f.monitor.CompleteMonitoring();
    return result;
}

// Start label (the region's last minus first row and column, then its
// first row and column), both tables reset.
void RegionStart(P& f, const CBereich_Offset* region) {
    f.schrittTabelle->Reset();
    f.gesamtTabelle->Reset();
    pvi::Label(*f.schrittTabelle, 0, "Start : %d %d %d %d", region->lastRow - region->firstRow,
               region->lastColumn - region->firstColumn, region->firstRow, region->firstColumn);
}

void RegionEnde(P& f, const CBereich_Offset* region, int id) {
    pvi::Label(*f.schrittTabelle, id, "Ende : %d %d %d %d", region->lastRow - region->firstRow,
               region->lastColumn - region->firstColumn, region->firstRow, region->firstColumn);
}

// Outputs take either the input's size (filtered directly) or the region's
// (filtered through work planes); anything else cannot hold the result.
int PruefeAusgabe(const CBereich* region, const CI2Matrix* in, const CI2Matrix* out) {
    if (pvi::GleichGross(in, out)) return PVI_OK;
    return out->rows == region->Rows() && out->columns == region->Columns() ? PVI_OK : PVI_FEHLER_GROESSE;
}

// The in-place frame: the planes copied into the work planes (sized to the
// first and kept afterwards), then `lauf` filters them back into the
// caller's planes. A run of its own (`beginnen`) starts both tables with
// its "Start" label: the noise filters add their steps to the overall
// table, which holds the record of this operation only.
template <class Lauf>
int AmOrt(P& f, const char* ende, bool beginnen, int id, std::initializer_list<CI2Matrix*> ebenen, Lauf&& lauf) {
    const int rows = (*ebenen.begin())->rows, columns = (*ebenen.begin())->columns;
    int naechste = 0;
    if (beginnen) {
        f.schrittTabelle->Reset();
        f.gesamtTabelle->Reset();
        pvi::Label(*f.schrittTabelle, naechste++, "Start : %d %d %d %d", rows, columns, 0, 0);
        f.operationLaeuft = true;
    }
    const int result = pvi::Geschuetzt([&] {
        if (f.CreateArbeitsmatrizen(columns, rows) != 0) return static_cast<int>(PVI_FEHLER_SPEICHER);
        int i = 0;
        for (CI2Matrix* e : ebenen) Kopiere(&f.arbeitsBereich, e, &f.arbeit[i++]);
        pvi::Label(*f.schrittTabelle, naechste++, "CopyMatrix : %d %d %d %d", rows, columns, 0, 0);
        return lauf();
    });
    pvi::Label(*f.schrittTabelle, naechste, ende, id, rows, columns, 0, 0);
    f.operationLaeuft = false;
    return result;
}

// The whole of a plane as a region.
CBereich Ganz(const CI2Matrix* m) {
    CBereich b;
    b.Init(0, 0, m ? m->columns - 1 : -1, m ? m->rows - 1 : -1);
    return b;
}

}  // namespace

// ---------------------------------------------------------------------------
// Noise, region forms

int P::RauschFilterEineEbene(bool bayer, int id, CBereich_Offset* region, CI2Matrix* in, CI2Matrix* out) {
    int geprueft = PruefeBereich(region, in, {in});
    if (geprueft == PVI_OK) geprueft = PruefeBereich(region, in, {out});
    if (geprueft == PVI_OK) geprueft = PruefeAusgabe(region, in, out);
    if (geprueft != PVI_OK) {
        operationLaeuft = false;
        return geprueft;
    }
    RegionStart(*this, region);
    operationLaeuft = true;
    CI2Matrix* const ein[3] = {in, nullptr, nullptr};
    CI2Matrix* const aus[3] = {out, nullptr, nullptr};
    const Form form = bayer ? Form::kBayer : Form::kEine;
    const int result = pvi::Geschuetzt([&] { return RauschId(*this, form, id, region, ein, aus); });
    RegionEnde(*this, region, 1);
    operationLaeuft = false;
    return result;
}

// A negative id is not replaced in these two forms: like every id outside
// the table it names the SUSAN filter.
int P::RauschFilterBayermask(int id, CBereich_Offset* region, CI2Matrix* in, CI2Matrix* out) {
    return RauschFilterEineEbene(true, id, region, in, out);
}

int P::RauschFilter(int id, CBereich_Offset* region, CI2Matrix* in, CI2Matrix* out) {
    return RauschFilterEineEbene(false, id, region, in, out);
}

int P::RauschFilter(int id, CBereich_Offset* region, CI2Matrix* redIn, CI2Matrix* greenIn, CI2Matrix* blueIn,
                    CI2Matrix* redOut, CI2Matrix* greenOut, CI2Matrix* blueOut) {
    int geprueft = PruefeBereich(region, redIn, {redIn, greenIn, blueIn});
    if (geprueft == PVI_OK) geprueft = PruefeBereich(region, redIn, {redOut, greenOut, blueOut});
    if (geprueft == PVI_OK) geprueft = PruefeAusgabe(region, redIn, redOut);
    if (geprueft != PVI_OK) {
        operationLaeuft = false;
        return geprueft;
    }
    // Nested in the in-place form, which labels the run itself.
    const bool aussen = !operationLaeuft;
    if (aussen) {
        RegionStart(*this, region);
        operationLaeuft = true;
    }
    if (id < 0) id = parameter.Satz(ID_PROCESSING_PRM)->ints[1];
    CI2Matrix* const ein[3] = {redIn, greenIn, blueIn};
    CI2Matrix* const aus[3] = {redOut, greenOut, blueOut};
    const int result = pvi::Geschuetzt([&] { return RauschId(*this, Form::kDrei, id, region, ein, aus); });
    RegionEnde(*this, region, aussen ? 1 : 0);
    operationLaeuft = false;
    return result;
}

// ---------------------------------------------------------------------------
// Noise, in place

int P::RauschFilter(int id, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue) {
    const CBereich ganz = Ganz(red);
    const int geprueft = PruefeBereich(&ganz, red, {red, green, blue});
    if (geprueft != PVI_OK) return geprueft;
    if (id < 0) id = parameter.Satz(ID_PROCESSING_PRM)->ints[1];
    return AmOrt(*this, "RauschFilter %d : %d %d %d %d", true, id, {red, green, blue}, [&] {
        return RauschFilter(id, &arbeitsBereich, &arbeit[0], &arbeit[1], &arbeit[2], red, green, blue);
    });
}

int P::RauschFilter(int id, CI2Matrix* plane) {
    const CBereich ganz = Ganz(plane);
    const int geprueft = PruefeBereich(&ganz, plane, {plane});
    if (geprueft != PVI_OK) return geprueft;
    if (id < 0) id = parameter.Satz(ID_PROCESSING_PRM)->ints[1];
    // The region form starts the tables afresh with its own labels.
    return AmOrt(*this, "RauschFilter %d : %d %d %d %d", true, id, {plane},
                 [&] { return RauschFilter(id, &arbeitsBereich, &arbeit[0], plane); });
}

// ---------------------------------------------------------------------------
// Sharpening

int P::SchaerfeFilterKern(int id, CI2Matrix* rIn, CI2Matrix* gIn, CI2Matrix* bIn, CI2Matrix* rOut,
                          CI2Matrix* gOut, CI2Matrix* bOut) {
    monitor.ResetCounter();
    auto keine = [](auto&) {};
    auto lauf = [&](auto filter, auto tabellen) {
        return Schaerfen(*this, std::move(filter), tabellen, rIn, gIn, bIn, rOut, gOut, bOut);
    };
    switch (id) {
        case 11002: return lauf(pvi::Neu<SchaerfeFilter000>(), keine);
        case 11004: return lauf(pvi::Neu<SchaerfeFilter002>(), keine);
        case 11005: return lauf(pvi::Neu<SchaerfeFilter003>(), keine);
        case 11006: return lauf(pvi::Neu<KantenGlaettung000>(), keine);
        case 11007: return lauf(pvi::Neu<KantenGlaettung001>(), keine);
        case 11008: return lauf(pvi::Neu<KantenGlaettung002>(), keine);
        case 11009: return lauf(pvi::Neu<KantenGlaettung003>(), keine);
        case 11010: return lauf(pvi::Neu<KantenGlaettung004>(), keine);
        case 11011: return lauf(pvi::Neu<KantenGlaettung005>(), keine);
        case 11012:
            return lauf(pvi::Neu<SchaerfeFilter004>(),
                        [this](SchaerfeFilter004& s) { Gebaut(s.SetDaempfungsLut(&daempfungsLut)); });
        case 11013:
            return lauf(pvi::Neu<SchaerfeFilter005>(), [this](SchaerfeFilter005& s) {
                Gebaut(s.SetDaempfungsLut(&daempfungsLut));
                Gebaut(s.SetWurzelLuts(&wurzelLuts));
            });
        default:
            // 11003 and every id not listed.
            return lauf(pvi::Neu<SchaerfeFilter001>(), keine);
    }
}

int P::SchaerfeFilter(int id, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue) {
    const CBereich ganz = Ganz(red);
    const int geprueft = PruefeBereich(&ganz, red, {red, green, blue});
    if (geprueft != PVI_OK) return geprueft;
    if (id < 0) id = parameter.Satz(ID_PROCESSING_PRM)->ints[2];
    // Only a run of its own starts the step table; the filters restart the
    // overall table with their own steps.
    return AmOrt(*this, "SchaerfeFilter %d : %d %d %d %d", !operationLaeuft, id, {red, green, blue}, [&] {
        return SchaerfeFilterKern(id, &arbeit[0], &arbeit[1], &arbeit[2], red, green, blue);
    });
}

int P::SchaerfeFilter(int id, CBereich* region, CI2Matrix* redIn, CI2Matrix* greenIn, CI2Matrix* blueIn,
                      CI2Matrix* redOut, CI2Matrix* greenOut, CI2Matrix* blueOut) {
    int geprueft = PruefeBereich(region, redIn, {redIn, greenIn, blueIn});
    if (geprueft == PVI_OK) geprueft = PruefeBereich(region, redIn, {redOut, greenOut, blueOut});
    // The filter writes outputs of the region's size.
    if (geprueft == PVI_OK && (redOut->rows != region->Rows() || redOut->columns != region->Columns()))
        geprueft = PVI_FEHLER_GROESSE;
    if (geprueft != PVI_OK) {
        operationLaeuft = false;
        return geprueft;
    }
    // Sizes this time, not last minus first.
    const int rows = region->Rows(), columns = region->Columns();
    schrittTabelle->Reset();
    pvi::Label(*schrittTabelle, 0, "Start : %d %d %d %d", rows, columns, region->firstRow, region->firstColumn);
    operationLaeuft = true;
    if (id < 0) id = parameter.Satz(ID_PROCESSING_PRM)->ints[2];
    bool kopiert = false;
    const int result = pvi::Geschuetzt([&] {
        ArbeitsebenenFrei frei{*this, true};
        if (CreateArbeitsmatrizenBereich(region) != 0) return static_cast<int>(PVI_FEHLER_SPEICHER);
        CI2Matrix* ebenen[3] = {redIn, greenIn, blueIn};
        for (int i = 0; i < 3; ++i) Kopiere(region, ebenen[i], &arbeit[i]);
        pvi::Label(*schrittTabelle, 1, "CopyMatrix : %d %d %d %d", rows, columns, region->firstRow,
                   region->firstColumn);
        kopiert = true;
        return SchaerfeFilterKern(id, &arbeit[0], &arbeit[1], &arbeit[2], redOut, greenOut, blueOut);
    });
    pvi::Label(*schrittTabelle, kopiert ? 2 : 1, "SchaerfeFilter %d : %d %d %d %d", id, rows, columns,
               region->firstRow, region->firstColumn);
    operationLaeuft = false;
    return result;
}
