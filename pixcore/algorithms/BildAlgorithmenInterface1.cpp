// Life cycle, version and the parameter groups of the image-algorithms
// interface, and their transfer to and from parameter lists.
#include "algorithms/BildAlgorithmenInterface1.h"

#include "core/BildDWT01.h"
#include "core/BildFFT01.h"
#include "core/ProzessPrm.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace {

// Every parameter group by its id: its sizes, its name and the member that
// holds it. The one place an id is tied to its group.
struct GruppenForm {
    int id;
    // SetParameter and GetParameter copy exactly these many leading entries, so a row has to stay
    // within ints[21] and doubles[20] and within kLargestInts and kLargestDoubles.
    int nInts;
    int nDoubles;
    const char* name;
    BildAlgorithmenGruppe BildAlgorithmenInterface1::*gruppe;
};

const GruppenForm kGruppen[] = {
    {IDBA_WAVELET_PRM, 2, 0, "IDBA_WAVELET_PRM", &BildAlgorithmenInterface1::wavelet1000},
    {IDBA_REKURSIVER_TIEFPASS_PRM, 8, 0, "IDBA_REKURSIVER_TIEFPASS_PRM", &BildAlgorithmenInterface1::lowPass1100},
    {IDBA_CLUSTERUNG_PRM, 1, 0, "IDBA_CLUSTERUNG_PRM", &BildAlgorithmenInterface1::clustering1200},
    {IDBA_FOURIER_PRM, 2, 2, "IDBA_FOURIER_PRM", &BildAlgorithmenInterface1::fourier1300},
    {IDBA_LUT_PRM, 1, 8, "IDBA_LUT_PRM", &BildAlgorithmenInterface1::lut1400},
};

// Counts that let a caller size buffers for any group.
constexpr int kLargestInts = 8, kLargestDoubles = 8;
// Has to hold the largest group, because GetParameter fills these buffers by the group's counts
// without knowing their size.
constexpr int kListBuffer = 100;
const char* const kUnbekannt = "IDBA_UNBEKANNT_PRM";

const GruppenForm* Form(int id) {
    for (const GruppenForm& g : kGruppen)
        if (g.id == id) return &g;
    return nullptr;
}

// Zeroes the whole group first, so entries beyond the given lists read as 0. With set left false,
// GetParameter still hands the defaults out, but InitDWT does not pass them to the wavelet object.
void Defaults(BildAlgorithmenGruppe& g, std::initializer_list<int> ints, std::initializer_list<double> doubles) {
    std::memset(&g, 0, sizeof g);
    std::copy(ints.begin(), ints.end(), g.ints);
    std::copy(doubles.begin(), doubles.end(), g.doubles);
    g.set = false;
}

} // namespace

// Turns any exception of the constructor into a null pointer, which the caller has to test for.
// Nothing here keeps the new object, so deleting it falls to the caller.
BildAlgorithmenInterface* CreateBildAlgorithmenInterface(int) {
    try {
        return new BildAlgorithmenInterface1();
    } catch (...) {
        return nullptr;
    }
}

// The first three values repeat the 3, 34 and 1 of GetVersion as separate literals; a version
// change has to touch both.
int GetBildAlgorithmenVersion(int& a, int& b, int& c, int& d, int& e, int& f, int& g) {
    a = 3;
    b = 34;
    c = 1;
    d = 1;
    e = 1;
    f = 34;
    g = 1;
    return 0;
}

// Only the time table is created at once, since Logged uses it without a null check. With the
// low-pass defaults a step runs in mode 2 with 32 as its a, and the filter is set up by
// SetParameter(12, 6, 1, 6, 6).
BildAlgorithmenInterface1::BildAlgorithmenInterface1()
    : timeTable(new CTimeTable()), fourier(nullptr), wavelet(nullptr), lowPass(nullptr) {
    Defaults(wavelet1000, {0, 0}, {});
    // The eighth int is the camera core's frame count; nothing here reads it.
    Defaults(lowPass1100, {2, 12, 6, 32, 6, 1, 6, 0}, {});
    Defaults(clustering1200, {1000}, {});
    Defaults(fourier1300, {1, 0}, {1.0 / 16383.0, 255.0});
    Defaults(lut1400, {0}, {1.0, 1.0, 1.0, 0.5, 1.0, 0.0, 1.0, 0.0});
}

BildAlgorithmenInterface1::~BildAlgorithmenInterface1() {
    reference.Clear();
    FreeLowPass();
    delete wavelet;
    delete fourier;
    delete timeTable;
}

int BildAlgorithmenInterface1::GetVersion(int& major, int& minor, int& build) {
    major = 3;
    minor = 34;
    build = 1;
    return 0;
}

int BildAlgorithmenInterface1::GetLastError() { return 0; }

CTimeTable* BildAlgorithmenInterface1::GetTimeTable() { return timeTable; }

// The table is shared by all objects; applying its member pointer to this object yields this
// object's own values.
BildAlgorithmenGruppe* BildAlgorithmenInterface1::Gruppe(int id) {
    const GruppenForm* form = Form(id);
    return form ? &(this->*form->gruppe) : nullptr;
}

BildFFT01& BildAlgorithmenInterface1::Fourier() {
    if (!fourier) fourier = new BildFFT01();
    return *fourier;
}

// The settings are handed over on every call, not just at creation, so values stored later reach
// an existing wavelet object with the next InitDWT.
int BildAlgorithmenInterface1::InitDWT(int value) {
    if (!wavelet) wavelet = new BildDWT01();
    if (wavelet1000.set) wavelet->SetParameter(wavelet1000.ints);
    return value;
}

// ---- groups ----

int BildAlgorithmenInterface1::SetParameter(int id, int* ints, double* doubles) {
    // An unknown id or a missing array stores nothing and still answers 0, so the result does not
    // tell the caller whether the values were taken.
    const GruppenForm* form = Form(id);
    BildAlgorithmenGruppe* g = Gruppe(id);
    if (!form || !g || !ints || (form->nDoubles > 0 && !doubles)) return 0;
    std::copy(ints, ints + form->nInts, g->ints);
    if (form->nDoubles > 0) std::copy(doubles, doubles + form->nDoubles, g->doubles);
    g->set = true;
    return 0;
}

int BildAlgorithmenInterface1::GetParameter(int id, int* ints, double* doubles) {
    const GruppenForm* form = Form(id);
    const BildAlgorithmenGruppe* g = Gruppe(id);
    if (!form || !g) return 0;
    if (ints) std::copy(g->ints, g->ints + form->nInts, ints);
    if (doubles && form->nDoubles > 0) std::copy(g->doubles, g->doubles + form->nDoubles, doubles);
    return 0;
}

int BildAlgorithmenInterface1::GetParameterLen(int id, int& nInts, int& nDoubles) {
    const GruppenForm* form = Form(id);
    nInts = form ? form->nInts : kLargestInts;
    nDoubles = form ? form->nDoubles : kLargestDoubles;
    return 0;
}

// Copies without a length check: the longest name, IDBA_REKURSIVER_TIEFPASS_PRM, needs 29
// characters with its terminator.
int BildAlgorithmenInterface1::GetParameterName(int id, char* name) {
    const GruppenForm* form = Form(id);
    std::strcpy(name, form ? form->name : kUnbekannt);
    return 0;
}

// ---- parameter lists ----

int BildAlgorithmenInterface1::SetParameterInPrmListe(int id, int set, ProzessPrmListe* list) {
    if (!list) return 0;
    return Guarded([&] {
        int key[3] = {2, id, set};
        int nInts = 0, nDoubles = 0;
        // Zeroed because GetParameter leaves them alone for an unknown id; such an id yields a
        // record of 8 zero ints and 8 zero doubles.
        int ints[kListBuffer] = {};
        double doubles[kListBuffer] = {};
        char name[256] = {};
        GetParameterLen(id, nInts, nDoubles);
        GetParameter(id, ints, doubles);
        GetParameterName(id, name);
        ProzessPrm record;
        record.Init(3, key, nInts, ints, nDoubles, doubles, name);
        // The record under this key goes before the new one is added, so that saving a set again
        // replaces it.
        list->DeleteByO(3, key);
        list->AddFirst(&record);
        return 0;
    });
}

int BildAlgorithmenInterface1::SetAlleParameterInPrmListe(ProzessPrmListe* list, int set) {
    // Stops at the first nonzero result; groups already written stay in the list.
    for (const GruppenForm& g : kGruppen)
        if (int r = SetParameterInPrmListe(g.id, set, list)) return r;
    return 0;
}

int BildAlgorithmenInterface1::GetParameterAusPrmListe(int id, int set, ProzessPrmListe* list) {
    if (!list) return 0;
    return Guarded([&] {
        int key[3] = {2, id, set};
        ProzessPrm record;
        // A missing record is no error: the group keeps its values and its set flag.
        if (list->GetPrmByO(3, key, &record) != 0) return 0;
        // The group's current values fill what a short record lacks; a long
        // record gives only what the group holds.
        int ints[kListBuffer] = {};
        double doubles[kListBuffer] = {};
        GetParameter(id, ints, doubles);
        int nInts = 0, nDoubles = 0;
        GetParameterLen(id, nInts, nDoubles);
        // A low-pass record with 5 ints replaces entries 0 to 4, as min(5, 8) is 5, and entries 5
        // to 7 keep their current values.
        std::copy(record.IPrm, record.IPrm + std::min(record.IPrmLen, nInts), ints);
        std::copy(record.DPrm, record.DPrm + std::min(record.DPrmLen, nDoubles), doubles);
        // Storing through SetParameter also marks the group as set, so a loaded wavelet group
        // reaches the wavelet object with the next InitDWT.
        SetParameter(id, ints, doubles);
        return 0;
    });
}

int BildAlgorithmenInterface1::GetAlleParameterAusPrmListe(ProzessPrmListe* list, int set) {
    for (const GruppenForm& g : kGruppen)
        if (int r = GetParameterAusPrmListe(g.id, set, list)) return r;
    return 0;
}

int BildAlgorithmenInterface1::DelParameterInPrmListe(int id, int set, ProzessPrmListe* list) {
    if (!list) return 0;
    int key[3] = {2, id, set};
    list->DeleteByO(3, key);
    return 0;
}

int BildAlgorithmenInterface1::GetParameterIdsAusPrmListe(int id, int max, int& count, int* sets,
                                                         ProzessPrmListe* list) {
    // Set before the null test, so count is defined on every return.
    count = 0;
    if (!list) return 0;
    return Guarded([&] {
        ProzessPrm record;
        for (int i = 0; i < list->count; ++i) {
            if (list->GetPrmByIndex(i, &record) != 0) break;
            // The length test comes first because shorter keys lack the entries read after it.
            // Matches beyond max are dropped silently: with max 2, matching sets 4, 7 and 9 give 4
            // and 7 and a count of 2.
            if (record.OPrmLen >= 3 && record.OPrm[0] == 2 && record.OPrm[1] == id && count < max)
                sets[count++] = record.OPrm[2];
        }
        return 0;
    });
}
