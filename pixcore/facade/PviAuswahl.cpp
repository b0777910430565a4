// Operations the facade's runs share: the demosaicing object of a numbered
// series by number, the work planes, border widths, counts and time tables.
#include "facade/PavetInterpolationsInterface1.h"

#include "core/Numerik.h"
#include "demosaic/BMFarbinterpolation036.h"
#include "demosaic/BMFarbinterpolation041.h"
#include "demosaic/BMFarbinterpolationD032.h"
#include "facade/PviAlgorithmen.h"
#include "facade/PviRahmen.h"
#include "facade/RandBereiche.h"


namespace {

// Width for ids without an algorithm, and whenever the algorithm of an id
// cannot be had.
constexpr int kRandOhneAlgorithmus = 60;

std::unique_ptr<BMFarbinterpolation000> Neues0xx(int nummer) {
    switch (nummer) {
        case 14: return pvi::Neu<BMFarbinterpolation014>();
        case 17: return pvi::Neu<BMFarbinterpolation017>();
        case 26: return pvi::Neu<BMFarbinterpolation026>();
        case 31: return pvi::Neu<BMFarbinterpolation031>();
        case 33: return pvi::Neu<BMFarbinterpolation033>();
        case 34: return pvi::Neu<BMFarbinterpolation034>();
        case 35: return pvi::Neu<BMFarbinterpolation035>();
        case 36: return pvi::Neu<BMFarbinterpolation036>();
        case 37: return pvi::Neu<BMFarbinterpolation037>();
        case 40: return pvi::Neu<BMFarbinterpolation040>();
        case 41: return pvi::Neu<BMFarbinterpolation041>();
        case 42: return pvi::Neu<BMFarbinterpolation042>();
        case 43: return pvi::Neu<BMFarbinterpolation043>();
        default: throw static_cast<int>(PVI_UNBEKANNTER_ALGORITHMUS);
    }
}

std::unique_ptr<BMFarbinterpolationD000> NeuesD(int nummer) {
    switch (nummer) {
        case 4: return pvi::Neu<BMFarbinterpolationD004>();
        case 8: return pvi::Neu<BMFarbinterpolationD008>();
        case 12: return pvi::Neu<BMFarbinterpolationD012>();
        case 13: return pvi::Neu<BMFarbinterpolationD013>();
        case 15: return pvi::Neu<BMFarbinterpolationD015>();
        case 16: return pvi::Neu<BMFarbinterpolationD016>();
        case 17: return pvi::Neu<BMFarbinterpolationD017>();
        case 18: return pvi::Neu<BMFarbinterpolationD018>();
        case 19: return pvi::Neu<BMFarbinterpolationD019>();
        case 30: return pvi::Neu<BMFarbinterpolationD030>();
        case 31: return pvi::Neu<BMFarbinterpolationD031>();
        case 32: return pvi::Neu<BMFarbinterpolationD032>();
        default: throw static_cast<int>(PVI_UNBEKANNTER_ALGORITHMUS);
    }
}

std::unique_ptr<BMFarbinterpolationG000> NeuesG(int nummer) {
    switch (nummer) {
        case 1: return pvi::Neu<BMFarbinterpolationG001>();
        case 2: return pvi::Neu<BMFarbinterpolationG002>();
        default: throw static_cast<int>(PVI_UNBEKANNTER_ALGORITHMUS);
    }
}

// The selection reports a failed allocation as the facade's int.
template <class F>
auto Erzeugt(F&& erzeuge) -> decltype(erzeuge()) {
    try {
        return erzeuge();
    } catch (const std::bad_alloc&) {
        throw static_cast<int>(PVI_FEHLER_SPEICHER);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Selection

template <class T, class Neu, class Verbinde>
void PavetInterpolationsInterface1::Waehle(std::unique_ptr<T>& objekt, int& aktuell, int nummer, Neu&& neu,
                                           Verbinde&& verbinde) {
    PviBlockSatz* b = parameter.Satz(ID_BMINTERPOLATION_PRM);
    if (nummer != aktuell || !objekt) {
        objekt.reset();
        aktuell = -1;
        std::unique_ptr<T> neues = Erzeugt([&] { return neu(nummer); });
        verbinde(*neues);
        neues->maxGrey = MaxGrauwert();
        neues->SetParameter(b->ints, b->doubles);
        objekt = std::move(neues);
        aktuell = nummer;
    }
    if (parameter.Satz(ID_PVI_ALLGEMEIN_PRM)->gesetzt) objekt->maxGrey = MaxGrauwert();
    if (b->gesetzt) objekt->SetParameter(b->ints, b->doubles);
}

int PavetInterpolationsInterface1::WaehleFarbinterpolation(int nummer) {
    Waehle(objekt0xx, nummer0xx, nummer, Neues0xx, [this](BMFarbinterpolation000& o) {
        // The last of the two calls decides the mode: a new object reports
        // only while a context callback is installed. The context itself
        // reaches it only through SetParameter(1005).
        o.SetCountMsg(reinterpret_cast<void*>(monitor.countMsg));
        o.SetCountMsgmC(reinterpret_cast<void*>(monitor.countMsgmC));
        o.interval = monitor.interval;
    });
    return 0;
}

int PavetInterpolationsInterface1::WaehleFarbinterpolationD(int nummer) {
    Waehle(objektD, nummerD, nummer, NeuesD, [this](BMFarbinterpolationD000& o) { o.SetAblaufUeberwachung(&monitor); });
    return 0;
}

int PavetInterpolationsInterface1::WaehleFarbinterpolationG(int nummer) {
    Waehle(objektG, nummerG, nummer, NeuesG, [this](BMFarbinterpolationG000& o) { o.SetAblaufUeberwachung(&monitor); });
    return 0;
}

// ---------------------------------------------------------------------------
// Work planes

int PavetInterpolationsInterface1::InitArbeitsmatrizen(CBereich_Offset* region, CI2Matrix* image) {
    if (!region || !image || image->rows < 0 || image->columns < 0) return PVI_FEHLER_GROESSE;
    FreeArbeitsmatrizen();
    for (CI2Matrix& m : arbeit)
        if (m.Create(image->rows, image->columns) != 0) {
            FreeArbeitsmatrizen();
            return PVI_FEHLER_SPEICHER;
        }
    arbeitsBereich = *region;
    arbeitsBereich.Init(0, 0, image->columns - 1, image->rows - 1);
    // The phase of the red pixels for a plane that starts at the region's
    // first row and column.
    arbeitsBereich.redPhase = region->PhaseAtOrigin();
    return 0;
}

int PavetInterpolationsInterface1::FreeArbeitsmatrizen() {
    for (CI2Matrix& m : arbeit) m.Clear();
    return 0;
}

int PavetInterpolationsInterface1::AddSiebmoireZeitTabelle(CTimeTable* table) {
    if (table) table->AddTimeTable(&sieb006.timeTable);
    return 0;
}

namespace {

// Sizes one plane; a plane that cannot be had is left empty.
bool Groesse(CI2Matrix& m, int rows, int columns) {
    if (m.rows == rows && m.columns == columns && (m.data || static_cast<long long>(rows) * columns == 0))
        return true;
    if (m.Create(rows, columns) == 0) return true;
    m.Clear();
    return false;
}

}  // namespace

int PavetInterpolationsInterface1::CreateArbeitsmatrix(int columns, int rows) {
    if (!Groesse(arbeit[1], rows, columns)) return PVI_FEHLER_SPEICHER;
    arbeitsBereich.Init(0, 0, columns - 1, rows - 1);
    return 0;
}

int PavetInterpolationsInterface1::CreateArbeitsmatrixBereich(CBereich* region) {
    if (!region) return PVI_FEHLER_GROESSE;
    return CreateArbeitsmatrix(region->lastColumn - region->firstColumn + 1, region->lastRow - region->firstRow + 1);
}

int PavetInterpolationsInterface1::CreateArbeitsmatrizen(int columns, int rows) {
    for (CI2Matrix& m : arbeit)
        if (!Groesse(m, rows, columns)) return PVI_FEHLER_SPEICHER;
    arbeitsBereich.Init(0, 0, columns - 1, rows - 1);
    return 0;
}

int PavetInterpolationsInterface1::CreateArbeitsmatrizenBereich(CBereich* region) {
    if (!region) return PVI_FEHLER_GROESSE;
    return CreateArbeitsmatrizen(region->lastColumn - region->firstColumn + 1,
                                 region->lastRow - region->firstRow + 1);
}

int PavetInterpolationsInterface1::ClearArbeitsmatrizen() { return FreeArbeitsmatrizen(); }

// ---------------------------------------------------------------------------
// Border widths

template <class F>
bool PavetInterpolationsInterface1::FrageAlgorithmus(int id, F&& frage) {
    try {
        if (pvi::IstMit0xxRand(id)) {
            WaehleFarbinterpolation(id - pvi::kBasis0xx);
            frage(*objekt0xx);
            return true;
        }
        if (pvi::IstD(id)) {
            WaehleFarbinterpolationD(id - pvi::kBasisD);
            frage(*objektD);
            return true;
        }
        if (pvi::IstG(id)) {
            WaehleFarbinterpolationG(id - pvi::kBasisG);
            frage(*objektG);
            return true;
        }
    } catch (int) {
    } catch (const std::bad_alloc&) {
    }
    return false;
}

int PavetInterpolationsInterface1::GetMaxRand(int id) {
    const int hfRand = hf.GetMaxRand(id);
    if (hfRand >= 0) return hfRand;
    int w = kRandOhneAlgorithmus;
    FrageAlgorithmus(id, [&w](auto& objekt) { w = objekt.GetMaxRand(); });
    return w;
}

// ---------------------------------------------------------------------------
// Time tables

CTimeTable* PavetInterpolationsInterface1::ZeitTabelleVon(int id) {
    switch (id) {
        case 10: return clusterSuche4->GetTimeTable();
        case 11: return clusterSuche5->GetTimeTable();
        case 252: return blinker001.GetTimeTable();
        case 253: return blinker002.GetTimeTable();
        case 254: return blinker003.GetTimeTable();
        case 256: return blinker005.GetTimeTable();
        case 257: return blinkerA001.GetTimeTable();
        case 258: return blinkerA002.GetTimeTable();
        case 259: return blinkerB001.GetTimeTable();
        case 272: return spaltenSuche1->GetTimeTable();
        case 273: return spaltenSuche2->GetTimeTable();
        case 4003: case 4004: case 4006: case 4007: case 4008: return &SiebFilter(id).timeTable;
        case 7002: case 7003: return nullptr;  // the band-pass filters are built per call
        case 8004: return sigma003.timeTable;
        case 8005: return sigma004.timeTable;
        case 9002: return farbGlaettung001.timeTable;
        case 9003: return farbGlaettung002.timeTable;
        default: break;
    }
    if (pvi::Ist0xx(id)) {
        WaehleFarbinterpolation(id - pvi::kBasis0xx);
        return objekt0xx->timeTable;
    }
    if (pvi::IstD(id)) {
        WaehleFarbinterpolationD(id - pvi::kBasisD);
        return objektD->GetZeitTabelle();
    }
    if (pvi::IstG(id)) {
        WaehleFarbinterpolationG(id - pvi::kBasisG);
        return objektG->ZeitTabelle();
    }
    return ersatzTabelle.get();
}

CTimeTable* PavetInterpolationsInterface1::GetZeitTabelle(int id) {
    try {
        return ZeitTabelleVon(id);
    } catch (int) {
    } catch (const std::bad_alloc&) {
    }
    return nullptr;
}

namespace {

// Ids whose own table all three queries answer.
bool EigeneTabelle(int id) {
    switch (id) {
        case 4003: case 4004: case 4006: case 4007: case 4008: case 8004: case 8005: case 9002: case 9003:
            return true;
        default: return false;
    }
}

}  // namespace

CTimeTable* PavetInterpolationsInterface1::GetZeitTabelleFilter(int id) {
    return EigeneTabelle(id) ? GetZeitTabelle(id) : schrittTabelle.get();
}

CTimeTable* PavetInterpolationsInterface1::GetTimeTable(int id) {
    return EigeneTabelle(id) ? GetZeitTabelle(id) : gesamtTabelle.get();
}

// ---------------------------------------------------------------------------
// Counts

int PavetInterpolationsInterface1::GetMaxSendCount(int id, CBereich_Offset* region, CI2Matrix* image) {
    if (id == 4007 || id == 4008) return SiebFilter(id).GetMaxSendCount(region, image);
    int count = 0;
    FrageAlgorithmus(id, [&](auto& objekt) { count = objekt.GetMaxSendCount(region, image); });
    return count;
}

int PavetInterpolationsInterface1::GetMaxSendCountMitRand(int id, CBereich_Offset* region, CI2Matrix* image) {
    const int kern = GetMaxSendCount(id, region, image);
    const int w = GetMaxRand(id);
    if (w == 0 || !region || !image) return kern;
    RandBereiche000 raender(image, region);
    raender.SetRand(w);
    // A strip counts as a frame of its own with its first pixel's phase.
    auto streifen = [&](bool links) {
        CBereich_Offset quelle, ziel;
        if (links)
            raender.GetLinkenRandBereich(&quelle, &ziel);
        else
            raender.GetOberenRandBereich(&quelle, &ziel);
        CBereich_Offset bereich;
        bereich.Init(0, 0, quelle.lastColumn - quelle.firstColumn, quelle.lastRow - quelle.firstRow);
        bereich.flag = 0;
        bereich.redPhase = quelle.redPhase;
        CI2Matrix bild;
        bild.Init(bereich.lastRow + 1, bereich.lastColumn + 1, nullptr);
        return static_cast<long long>(GetMaxSendCount(id, &bereich, &bild));
    };
    const long long links = streifen(true);
    const long long oben = streifen(false);
    return pixcore::ToInt(kern + 2 * links + 2 * oben);
}

int PavetInterpolationsInterface1::SetSendCount(int id, int count1, int count2, int count3, int total) {
    monitor.ResetCounter();
    monitor.maxCount = total;
    if (id == 4007 || id == 4008) {
        RGBMoireFilter002& f = SiebFilter(id);
        f.pixelRest = count1;
        f.startRest = count2;
        f.count = count3;
        f.maxCount = total;
    }
    if (pvi::Ist0xx(id)) {
        try {
            WaehleFarbinterpolation(id - pvi::kBasis0xx);
            objekt0xx->pixelRest = count1;
            objekt0xx->carriedRest = count2;
            objekt0xx->counter = count3;
            objekt0xx->maxCount = total;
        } catch (int) {
        } catch (const std::bad_alloc&) {
        }
    }
    return 0;
}

int PavetInterpolationsInterface1::GetSendCount(int id, int* count1, int* count2, int* count3) {
    if (id == 4007 || id == 4008) {
        const RGBMoireFilter002& f = SiebFilter(id);
        if (count1) *count1 = f.pixelRest;
        if (count2) *count2 = f.startRest;
        if (count3) *count3 = f.count;
        return 0;
    }
    if (!pvi::Ist0xx(id)) return 0;
    try {
        WaehleFarbinterpolation(id - pvi::kBasis0xx);
        if (count1) *count1 = objekt0xx->pixelRest;
        if (count2) *count2 = objekt0xx->carriedRest;
        if (count3) *count3 = objekt0xx->counter;
    } catch (int) {
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
