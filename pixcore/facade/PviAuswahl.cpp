// Operations the facade's runs share: the demosaicing object of a numbered
// series by number, the work planes, border widths, counts and time tables.
#include "facade/PavetInterpolationsInterface1.h"

#include "core/Numerik.h"
#include "demosaic/BMFarbinterpolation036bis040.h"
#include "demosaic/BMFarbinterpolation041bis043.h"
#include "demosaic/BMFarbinterpolationD030bisD032.h"
#include "facade/PviAlgorithmen.h"
#include "facade/PviRahmen.h"
#include "facade/RandBereiche.h"


namespace {

// Width for ids without an algorithm, and whenever the algorithm of an id
// cannot be had.
constexpr int kRandOhneAlgorithmus = 60;

// Every demosaicing object of the numbered series by its full facade id: the
// one place an id is tied to its class. A selection stores the series number
// (the id less the series' base).
template <class Basis>
struct Glied {
    // Full facade id, as callers pass it, not the series number that a selection stores.
    int id;
    // Builds a new object of the class and hands its ownership to the caller.
    std::unique_ptr<Basis> (*neu)();
};

// Wraps the typed construction so that each class of a series yields the same function type,
// returning a pointer to the base; only then can the classes share one table.
template <class Basis, class Klasse>
std::unique_ptr<Basis> Neu() {
    return pvi::Neu<Klasse>();
}

using B0xx = BMFarbinterpolation000;
using BD = BMFarbinterpolationD000;
using BG = BMFarbinterpolationG000;

// The class number is the id less 2001: 2015 gives 014 and 2044 gives 043. Gaps are ids without a
// class, so an entry cannot be found by its position.
const Glied<B0xx> kSerie0xx[] = {
    {2015, Neu<B0xx, BMFarbinterpolation014>}, {2018, Neu<B0xx, BMFarbinterpolation017>},
    {2027, Neu<B0xx, BMFarbinterpolation026>}, {2032, Neu<B0xx, BMFarbinterpolation031>},
    {2034, Neu<B0xx, BMFarbinterpolation033>}, {2035, Neu<B0xx, BMFarbinterpolation034>},
    {2036, Neu<B0xx, BMFarbinterpolation035>}, {2037, Neu<B0xx, BMFarbinterpolation036>},
    {2038, Neu<B0xx, BMFarbinterpolation037>}, {2041, Neu<B0xx, BMFarbinterpolation040>},
    {2042, Neu<B0xx, BMFarbinterpolation041>}, {2043, Neu<B0xx, BMFarbinterpolation042>},
    {2044, Neu<B0xx, BMFarbinterpolation043>},
};

// Here the class number is the id less 2101: 2105 gives D004, 2133 gives D032.
const Glied<BD> kSerieD[] = {
    {2105, Neu<BD, BMFarbinterpolationD004>}, {2109, Neu<BD, BMFarbinterpolationD008>},
    {2113, Neu<BD, BMFarbinterpolationD012>}, {2114, Neu<BD, BMFarbinterpolationD013>},
    {2116, Neu<BD, BMFarbinterpolationD015>}, {2117, Neu<BD, BMFarbinterpolationD016>},
    {2118, Neu<BD, BMFarbinterpolationD017>}, {2119, Neu<BD, BMFarbinterpolationD018>},
    {2120, Neu<BD, BMFarbinterpolationD019>}, {2131, Neu<BD, BMFarbinterpolationD030>},
    {2132, Neu<BD, BMFarbinterpolationD031>}, {2133, Neu<BD, BMFarbinterpolationD032>},
};

// Here the class number is the id less 2201, so 2202 gives G001.
const Glied<BG> kSerieG[] = {
    {2202, Neu<BG, BMFarbinterpolationG001>},
    {2203, Neu<BG, BMFarbinterpolationG002>},
};

// Linear search; N is deduced from the array, so a new table row needs no count changed elsewhere.
// The result points into the static table, or is null for an id the series lacks.
template <class Basis, std::size_t N>
const Glied<Basis>* GliedVon(const Glied<Basis> (&serie)[N], long long id) {
    for (const Glied<Basis>& g : serie)
        if (g.id == id) return &g;
    return nullptr;
}

// The object of series number `nummer`; a number the series does not have
// is the facade's unknown algorithm.
template <class Basis, std::size_t N>
std::unique_ptr<Basis> Neues(const Glied<Basis> (&serie)[N], int basis, int nummer) {
    // Widened before the addition, so an extreme series number cannot overflow int and is simply
    // not found.
    const Glied<Basis>* g = GliedVon(serie, static_cast<long long>(basis) + nummer);
    // The cast fixes the thrown type: the handlers catch int, and a catch clause would not convert
    // an enumerator.
    if (!g) throw static_cast<int>(PVI_UNBEKANNTER_ALGORITHMUS);
    return g->neu();
}

std::unique_ptr<B0xx> Neues0xx(int nummer) { return Neues(kSerie0xx, pvi::kBasis0xx, nummer); }
std::unique_ptr<BD> NeuesD(int nummer) { return Neues(kSerieD, pvi::kBasisD, nummer); }
std::unique_ptr<BG> NeuesG(int nummer) { return Neues(kSerieG, pvi::kBasisG, nummer); }

// The selection reports a failed allocation as the facade's int.
template <class F>
auto Erzeugt(F&& erzeuge) -> decltype(erzeuge()) {
    // Only bad_alloc is translated; an int thrown for an unknown number passes through unchanged.
    try {
        return erzeuge();
    } catch (const std::bad_alloc&) {
        throw static_cast<int>(PVI_FEHLER_SPEICHER);
    }
}

}  // namespace

// These three tests only look at the tables. They build nothing and leave the current selection
// alone, so they can be asked before deciding to select.
bool pvi::Ist0xx(int id) { return GliedVon(kSerie0xx, id) != nullptr; }
bool pvi::IstD(int id) { return GliedVon(kSerieD, id) != nullptr; }
bool pvi::IstG(int id) { return GliedVon(kSerieG, id) != nullptr; }

// ---------------------------------------------------------------------------
// Selection

template <class T, class Neu, class Verbinde>
void PavetInterpolationsInterface1::Waehle(std::unique_ptr<T>& objekt, int& aktuell, int nummer, Neu&& neu,
                                           Verbinde&& verbinde) {
    PviBlockSatz* b = parameter.Satz(ID_BMINTERPOLATION_PRM);
    // Asking again for the selected number reuses the object, along with the counts and other
    // state it holds; a different number replaces it.
    if (nummer != aktuell || !objekt) {
        // The old object goes before the new one is built, so the two never need memory together.
        // Empty pointer and -1 also mean that a throw further down leaves nothing selected, and
        // the next call starts afresh.
        objekt.reset();
        aktuell = -1;
        std::unique_ptr<T> neues = Erzeugt([&] { return neu(nummer); });
        verbinde(*neues);
        // A new object gets grey maximum and parameters whether or not the blocks are marked as
        // set, since it has no earlier values to keep.
        neues->maxGrey = MaxGrauwert();
        neues->SetParameter(b->ints, b->doubles);
        // The member takes the object only once it is fully set up; if a step above throws, the
        // local pointer frees it.
        objekt = std::move(neues);
        aktuell = nummer;
    }
    // Runs for a reused object too, which is how a block set after the object was built reaches
    // it. With the mark clear, the object keeps the values it has.
    if (parameter.Satz(ID_PVI_ALLGEMEIN_PRM)->gesetzt) objekt->maxGrey = MaxGrauwert();
    if (b->gesetzt) objekt->SetParameter(b->ints, b->doubles);
}

// Takes the series number, not the facade id. An unknown number or a failed allocation leaves as a
// thrown int, so the 0 returned only ever means success.
int PavetInterpolationsInterface1::WaehleFarbinterpolation(int nummer) {
    Waehle(objekt0xx, nummer0xx, nummer, Neues0xx, [this](BMFarbinterpolation000& o) {
        // The last of the two calls decides the mode: a new object reports
        // only while a context callback is installed. The context itself
        // reaches it only through SetParameter(1005).
        o.SetCountMsg(reinterpret_cast<void*>(monitor.countMsg));
        o.SetCountMsgmC(reinterpret_cast<void*>(monitor.countMsgmC));
        // Callbacks and interval are copied here when the object is built; selecting the same
        // number again does not run this step.
        o.interval = monitor.interval;
    });
    return 0;
}

int PavetInterpolationsInterface1::WaehleFarbinterpolationD(int nummer) {
    // Unlike the 0xx series, the object is given the address of the facade's monitor rather than
    // copies of its fields.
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
    // Checked before anything is freed, so a refused call leaves the present planes as they were.
    // Zero rows or columns are accepted.
    if (!region || !image || image->rows < 0 || image->columns < 0) return PVI_FEHLER_GROESSE;
    // Frees the old planes first, so old and new ones are not held at once.
    FreeArbeitsmatrizen();
    for (CI2Matrix& m : arbeit)
        if (m.Create(image->rows, image->columns) != 0) {
            // All or nothing: planes already created are given back when a later one fails.
            FreeArbeitsmatrizen();
            return PVI_FEHLER_SPEICHER;
        }
    arbeitsBereich = *region;
    // Bounds are inclusive: an image of 100 rows and 200 columns gives last column 199 and last
    // row 99.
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

// A null table is ignored and still answers 0.
int PavetInterpolationsInterface1::AddSiebmoireZeitTabelle(CTimeTable* table) {
    if (table) table->AddTimeTable(&sieb006.timeTable);
    return 0;
}

namespace {

// Sizes one plane; a plane that cannot be had is left empty.
bool Groesse(CI2Matrix& m, int rows, int columns) {
    // A plane of the right size is kept, contents included. Missing data counts as right only when
    // there are no pixels, such as 0 x 640; the product is widened so that it cannot overflow int.
    if (m.rows == rows && m.columns == columns && (m.data || static_cast<long long>(rows) * columns == 0))
        return true;
    if (m.Create(rows, columns) == 0) return true;
    m.Clear();
    return false;
}

}  // namespace

// Sizes only the plane at index 1 and leaves the others alone. On failure the area keeps its old
// bounds. The order here is columns, rows, while the sizing helper takes rows first.
int PavetInterpolationsInterface1::CreateArbeitsmatrix(int columns, int rows) {
    if (!Groesse(arbeit[1], rows, columns)) return PVI_FEHLER_SPEICHER;
    arbeitsBereich.Init(0, 0, columns - 1, rows - 1);
    return 0;
}

int PavetInterpolationsInterface1::CreateArbeitsmatrixBereich(CBereich* region) {
    if (!region) return PVI_FEHLER_GROESSE;
    // The region's bounds are inclusive, hence the added one: columns 10 to 19 make 10.
    return CreateArbeitsmatrix(region->lastColumn - region->firstColumn + 1, region->lastRow - region->firstRow + 1);
}

int PavetInterpolationsInterface1::CreateArbeitsmatrizen(int columns, int rows) {
    // Stops at the first plane that cannot be had; the area is moved only after every plane has
    // its size.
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
    // Reached for an id of no series and after a caught failure alike. The caller's variable then
    // keeps its preset value, which serves as the default answer.
    return false;
}

int PavetInterpolationsInterface1::GetMaxRand(int id) {
    const int hfRand = hf.GetMaxRand(id);
    // A negative width means that this object does not answer for the id, and the numbered series
    // are asked next; 0 is a valid answer.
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
    // An id that nobody claims gets the substitute table rather than null.
    return ersatzTabelle.get();
}

CTimeTable* PavetInterpolationsInterface1::GetZeitTabelle(int id) {
    try {
        return ZeitTabelleVon(id);
    } catch (int) {
    } catch (const std::bad_alloc&) {
    }
    // A selection that failed answers null, unlike an unknown id, which gets the substitute table.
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

// Ids outside the short list share the step table here and the overall table in the next method.
// For id 11, GetZeitTabelle gives the cluster search's own table, this method the step table and
// GetTimeTable the overall one.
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
    // Stays 0 for an id without an algorithm or when its object cannot be had.
    int count = 0;
    FrageAlgorithmus(id, [&](auto& objekt) { count = objekt.GetMaxSendCount(region, image); });
    return count;
}

int PavetInterpolationsInterface1::GetMaxSendCountMitRand(int id, CBereich_Offset* region, CI2Matrix* image) {
    const int kern = GetMaxSendCount(id, region, image);
    // For an id without an algorithm this may be the default width, yet the total remains 0,
    // because the strips are counted by the same method as the frame.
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
        // The strip is moved to start at 0, 0; the differences of inclusive bounds are its last
        // column and last row.
        bereich.Init(0, 0, quelle.lastColumn - quelle.firstColumn, quelle.lastRow - quelle.firstRow);
        bereich.flag = 0;
        bereich.redPhase = quelle.redPhase;
        CI2Matrix bild;
        // Carries sizes without pixels, so the count asked for below has to come from the
        // dimensions alone.
        bild.Init(bereich.lastRow + 1, bereich.lastColumn + 1, nullptr);
        return static_cast<long long>(GetMaxSendCount(id, &bereich, &bild));
    };
    const long long links = streifen(true);
    const long long oben = streifen(false);
    // Left and top stand for right and bottom too, hence the doubling: a core of 100 with strips
    // of 10 and 20 gives 100 + 20 + 40 = 160. The sum is formed in long long and narrowed once at
    // the end.
    return pixcore::ToInt(kern + 2 * links + 2 * oben);
}

int PavetInterpolationsInterface1::SetSendCount(int id, int count1, int count2, int count3, int total) {
    monitor.ResetCounter();
    // The monitor takes the total for every id; the three single counts are stored only for
    // filters 4007 and 4008 and for the 0xx series.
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
            // Selecting first puts the counts into the object that a later run of the same number
            // reuses. Selecting another 0xx number in between discards them with the object.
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

// Hands back the three counts in the order SetSendCount takes them; each pointer may be null. The
// result is 0 even when the id keeps no such counts or its object cannot be had, and the outputs
// are then left untouched, so callers should preset them.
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
        // May build the object if another number was selected; the counts read are then those of a
        // new object, not of an earlier run.
        WaehleFarbinterpolation(id - pvi::kBasis0xx);
        if (count1) *count1 = objekt0xx->pixelRest;
        if (count2) *count2 = objekt0xx->carriedRest;
        if (count3) *count3 = objekt0xx->counter;
    } catch (int) {
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
