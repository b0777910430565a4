// The development pipeline's object: construction, parameter blocks, the
// blocks as numbered sets in a parameter list, the step catalogue and the
// delegation of step parameters to the interface that runs the step.
#include "entwicklung/BildEntwicklungInterface1.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "core/PrmListeZugriff.h"
#include "core/ProzessPrm.h"
#include "pixcore/Ablauf.h"
#include "pixcore/BildAlgorithmenInterface.h"
#include "pixcore/PavetFarbtransformationsInterface.h"
#include "pixcore/PavetInterpolationsInterface.h"

using B = BildEntwicklungInterface1;

namespace {

// The pipeline's kind in lists shared with its three interfaces.
constexpr int kArt = 3;
// 16383, the same value korrekturInts[2] starts with; all three interfaces are created with it.
constexpr int kMaxGrau = 0x3fff;
// Records are loaded through buffers of this size; longer ones are not.
constexpr int kPuffer = 100;
// Saving and loading all blocks goes through these ids in this order and stops at the first error.
const int kAlleBloecke[] = {1000, 2000, 3000, 4000, 5000};

// Says which object holds a step's parameters, not which one runs it: IDBE_BM_RGB_ABTASTUNG_I2 is
// run by the facade but is listed as Keine, so no set is stored or loaded for it.
enum class Heimat { Keine, Fassade, Farbe, Algorithmen, Pipeline };

// One row of the catalogue. klasse is 0 for steps on the raw image, 1 for Bayer to RGB and 2 for
// RGB steps; block is the parameter id within heimat and has no use when that is Keine.
struct Schritt {
    const char* name;
    int klasse;
    Heimat heimat;
    int block;
    std::vector<int> ids;
    std::vector<int> vorgaben;
};

// A row's position is its type number: IDBE_RGB_NOISE_FILTER is row 6, and GetSchrittTyp returns 6
// for it. New rows belong at the end, since one in the middle would shift every type after it. The
// table is built at the first call and not changed afterwards, so pointers into it stay valid.
const std::vector<Schritt>& Katalog() {
    static const std::vector<Schritt> katalog = {
        {"IDBE_BM_RGB_INTERPOLATION_I2", 1, Heimat::Fassade, 2000, {2015, 2018, 2133, 2202, 2203}, {2133, 2133, 2202}},
        {"IDBE_BM_BLACK_SHADING", 0, Heimat::Keine, 0, {}, {}},
        {"IDBE_BM_WHITE_SHADING", 0, Heimat::Keine, 0, {}, {}},
        {"IDBE_BM_BLACK_WHITE_SHADING", 0, Heimat::Keine, 0, {}, {}},
        {"IDBE_BM_BLEMISH_KORREKTUR", 0, Heimat::Fassade, 501, {}, {}},
        {"IDBE_BM_BLINKER_KORREKTUR", 0, Heimat::Fassade, 251, {}, {}},
        {"IDBE_RGB_NOISE_FILTER", 2, Heimat::Fassade, 6001, {6005, 6009, 6020}, {6020, 6020, 6005}},
        {"IDBE_RGB_SHARP_FILTER", 2, Heimat::Fassade, 11001, {11011, 11012, 11013}, {11013, 11013, 11012}},
        {"IDBE_RGB_OFFSET_KORREKTUR", 2, Heimat::Fassade, 14001, {}, {}},
        {"IDBE_RGB_FARBTRANSFORMATION_M", 2, Heimat::Farbe, 1000, {}, {0}},
        {"IDBE_RGB_FARBTRANSFORMATION", 2, Heimat::Farbe, 2000, {0, 1, 2, 3}, {0, 2, 0}},
        {"IDBE_RGB_FARBTRANSFORMATION_RG", 2, Heimat::Farbe, 3000, {0}, {0, 0, 0}},
        {"IDBE_RGB_FARBTRANSFORMATION_BG", 2, Heimat::Farbe, 4000, {0}, {0, 0, 0}},
        {"IDBE_RGB_FARBTRANSFORMATION_RB", 2, Heimat::Farbe, 5000, {0}, {0, 0, 0}},
        {"IDBE_RGB_LUTTRANSFORMATION", 2, Heimat::Algorithmen, IDBA_LUT_PRM, {0}, {0}},
        {"IDBE_BM_WHITE_CORRECTION", 0, Heimat::Pipeline, 4000, {0}, {0}},
        {"IDBE_BM_RGB_ABTASTUNG_I2", 1, Heimat::Keine, 0, {17002, 17003, 17004, 17005, 17006}, {17006, 17006, 17004}},
        {"IDBE_RGB_OFFSET_KORREKTUR2", 2, Heimat::Keine, 0, {0, 1}, {}},
        {"IDBE_RGB_FARBTRANSFORMATION_MIT_WEISS", 2, Heimat::Farbe, 2000, {0, 1, 2, 3}, {0, 2, 0}},
        {"IDBE_BM_RGB_BINNING", 1, Heimat::Fassade, 5001, {5004}, {5004, 5004, 5004}},
        {"IDBE_BM_RGB_HIGHFRAME_R26", 1, Heimat::Fassade, 3001, {3014}, {3014, 3014, 3014}},
        {"IDBE_BM_RGB_HIGHFRAME_R26_2x", 1, Heimat::Fassade, 3001, {3015}, {3015, 3015, 3015}},
    };
    return katalog;
}

// Null for a type outside the catalogue. There are 22 rows but kTypen allows 80, so a type can be
// in range for aktuellerSatz and still have no entry.
const Schritt* Eintrag(int type) {
    const auto& k = Katalog();
    return type >= 0 && type < static_cast<int>(k.size()) ? &k[static_cast<size_t>(type)] : nullptr;
}

}  // namespace

using entwicklung::Geschuetzt;

// ---- the abstract base ----

BildEntwicklungInterface::BildEntwicklungInterface()
    : bildAlgorithmen(nullptr), fassade(nullptr), farbTransformation(nullptr) {}

// Frees nothing: the base only sets the three interface pointers to null, and the derived class
// creates and deletes them.
BildEntwicklungInterface::~BildEntwicklungInterface() = default;

// ---- construction ----

B::BildEntwicklungInterface1() : zeitTabelle(nullptr) {
    // -1 stands for no set loaded, so the first use of a step with set 0 loads its parameters.
    std::fill(std::begin(aktuellerSatz), std::end(aktuellerSatz), -1);
    // A missing interface would be dereferenced by the first step that
    // needs it: refuse the whole object instead.
    struct Aufraeumen {
        B* b;
        bool fertig = false;
        // When a constructor throws, the object's own destructor does not run, so this guard has
        // to free what was already made. Pointers not yet assigned are null, and deleting null
        // does nothing.
        ~Aufraeumen() {
            if (fertig) return;
            delete b->bildAlgorithmen;
            delete b->fassade;
            delete b->farbTransformation;
            delete b->zeitTabelle;
        }
    } aufraeumen{this};
    bildAlgorithmen = CreateBildAlgorithmenInterface(kMaxGrau);
    fassade = CreatePavetInterpolationsInterface(kMaxGrau);
    farbTransformation = CreatePavetFarbtransformationsInterface(kMaxGrau);
    zeitTabelle = new CTimeTable();
    // The guard frees the parts that were made, and CreateBildEntwicklungInterface turns the
    // exception into a null result.
    if (!bildAlgorithmen || !fassade || !farbTransformation) throw std::bad_alloc();
    // From here on the destructor is responsible. Anything that may throw has to stay above this
    // line, or the guard would no longer clean up.
    aufraeumen.fertig = true;
}

// prmListe is not deleted, because the object only borrows it from the caller of SetPrmListe.
B::~BildEntwicklungInterface1() {
    arbeitsEbenen.Clear();
    delete bildAlgorithmen;
    delete fassade;
    delete farbTransformation;
    delete zeitTabelle;
}

// The argument is ignored. The caller owns the result and deletes it, as GetBildEntwicklungVersion
// does; null means that memory ran out.
BildEntwicklungInterface* CreateBildEntwicklungInterface(int) {
    try {
        return new BildEntwicklungInterface1();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Asks a temporary object for its version. If none can be made, the preset 1, 0, 0 stands, so the
// call still returns 0.
int GetBildEntwicklungVersion(int& a, int& b, int& c, int& d, int& e, int& f, int& g) {
    BildEntwicklungInterface* p = CreateBildEntwicklungInterface(0);
    a = 1;
    b = 0;
    c = 0;
    if (p) {
        p->GetVersion(a, b, c);
        delete p;
    }
    d = 1;
    e = 1;
    f = b;
    g = c;
    return 0;
}

int B::GetVersion(int& major, int& minor, int& build) {
    major = 1;
    minor = 0;
    build = 0;
    return 0;
}

// Errors are reported through the return values; no last error is stored.
int B::GetLastError() { return 0; }

// The table stays the object's property. Entwickle resets it, so its contents last only until the
// next run gets that far.
CTimeTable* B::GetTimeTable() { return zeitTabelle; }

// ---- parameter blocks ----

B::Schrittliste* B::ListeVon(int id) {
    // Separates the three step lists, whose length varies, from the blocks of fixed length. Null
    // means that id names no list.
    switch (id) {
    case IDBE_BM_I2_PIPELINE_PRM: return &bayerListe;
    case IDBE_RGB_I2_PIPELINE_PRM: return &rgbListe;
    case IDBE_BM_RGB_I2_PRM: return &bayerRGBListe;
    default: return nullptr;
    }
}

// Copies a block into the object. For a list, doubles is not looked at; the correction and in/out
// blocks need both arrays with four values each. An unknown id changes nothing and gives 0.
int B::SetParameter(int id, const int* ints, const double* doubles) {
    if (Schrittliste* liste = ListeVon(id)) {
        // The count decides how much is copied into fixed storage: a count
        // beyond it would write past the list.
        if (!ints || ints[0] < 0 || ints[0] > liste->Plaetze()) return BE_FEHLER_ARGUMENT;
        // The count and four values per entry: a count of 3 copies 13 integers. Older entries
        // behind them stay in storage but are no longer read.
        std::copy(ints, ints + 4 * ints[0] + 1, liste->ints.begin());
        return 0;
    }
    switch (id) {
    case IDBE_BILD_KORREKTUR_PRM:
        if (!ints || !doubles) return BE_FEHLER_ARGUMENT;
        std::copy(ints, ints + 4, korrekturInts);
        std::copy(doubles, doubles + 4, korrekturDoubles);
        return 0;
    case IDBE_BILD_INOUT_PRM:
        if (!ints || !doubles) return BE_FEHLER_ARGUMENT;
        std::copy(ints, ints + 4, inoutInts);
        std::copy(doubles, doubles + 4, inoutDoubles);
        return 0;
    case IDBE_PIPELINE_AUSWAHL_PRM:
        if (!ints) return BE_FEHLER_ARGUMENT;
        // Only the numbers are stored. The lists they select are loaded by the next Entwickle,
        // provided a parameter list is set.
        std::copy(ints, ints + 3, auswahl);
        return 0;
    default: return 0;
    }
}

// The caller provides room according to GetParameterLen. An unknown id leaves the arrays untouched
// and gives 0.
int B::GetParameter(int id, int* ints, double* doubles) {
    if (const Schrittliste* liste = ListeVon(id)) {
        if (!ints) return BE_FEHLER_ARGUMENT;
        std::copy(liste->ints.begin(), liste->ints.begin() + liste->Laenge(), ints);
        return 0;
    }
    switch (id) {
    case IDBE_BILD_KORREKTUR_PRM:
        if (!ints || !doubles) return BE_FEHLER_ARGUMENT;
        std::copy(korrekturInts, korrekturInts + 4, ints);
        std::copy(korrekturDoubles, korrekturDoubles + 4, doubles);
        return 0;
    case IDBE_BILD_INOUT_PRM:
        if (!ints || !doubles) return BE_FEHLER_ARGUMENT;
        std::copy(inoutInts, inoutInts + 4, ints);
        std::copy(inoutDoubles, inoutDoubles + 4, doubles);
        return 0;
    case IDBE_PIPELINE_AUSWAHL_PRM:
        if (!ints) return BE_FEHLER_ARGUMENT;
        std::copy(auswahl, auswahl + 3, ints);
        return 0;
    default: return 0;
    }
}

int B::GetParameterLen(int id, int& ints, int& doubles) {
    if (const Schrittliste* liste = ListeVon(id)) {
        // The length in use, not the capacity: a list with 3 entries reports 13. Ask again after
        // the list has changed.
        ints = liste->Laenge();
        doubles = 0;
        return 0;
    }
    switch (id) {
    case IDBE_BILD_KORREKTUR_PRM:
    case IDBE_BILD_INOUT_PRM:
        ints = 4;
        doubles = 4;
        return 0;
    case IDBE_PIPELINE_AUSWAHL_PRM:
        ints = 3;
        doubles = 0;
        return 0;
    default:
        // An unknown id gets the largest current length, so a buffer of this size fits whichever
        // block is read at present.
        ints = std::max({bayerListe.Laenge(), rgbListe.Laenge(), bayerRGBListe.Laenge(), 4});
        doubles = 4;
        return 0;
    }
}

// name needs room for the longest text, IDBE_PIPELINE_AUSWAHL_PRM, with its terminator: 26
// characters. An unknown id gets a substitute name instead of an error.
int B::GetParameterName(int id, char* name) {
    if (!name) return BE_FEHLER_ARGUMENT;
    const char* text = "IDBE_UNBEKANNT_PRM";
    switch (id) {
    case IDBE_BM_I2_PIPELINE_PRM: text = "IDBE_BM_I2_PIPELINE_PRM"; break;
    case IDBE_RGB_I2_PIPELINE_PRM: text = "IDBE_RGB_I2_PIPELINE_PRM"; break;
    case IDBE_BM_RGB_I2_PRM: text = "IDBE_BM_RGB_I2_PRM"; break;
    case IDBE_BILD_KORREKTUR_PRM: text = "IDBE_BILD_KORREKTUR_PRM"; break;
    case IDBE_PIPELINE_AUSWAHL_PRM: text = "IDBE_PIPELINE_AUSWAHL_PRM"; break;
    case IDBE_BILD_INOUT_PRM: text = "IDBE_BILD_INOUT_PRM"; break;
    default: break;
    }
    std::strcpy(name, text);
    return 0;
}

// ---- blocks as sets in a parameter list ----

int B::SetParameterInPrmListe(int id, int set, ProzessPrmListe* list) {
    // Without a list there is nothing to do, and that is no error. The three callbacks supply
    // length, values and name of the block as they stand now.
    if (!list) return 0;
    return Geschuetzt([&] {
        prmliste::Speichern(
            list, kArt, id, set, [&](int& i, int& d) { GetParameterLen(id, i, d); },
            [&](int* i, double* d) { GetParameter(id, i, d); }, [&](char* name) { GetParameterName(id, name); });
        return 0;
    });
}

// Stops at the first error; blocks stored before it stay in the list.
int B::SetAlleParameterInPrmListe(ProzessPrmListe* list, int set) {
    for (int id : kAlleBloecke)
        if (const int r = SetParameterInPrmListe(id, set, list)) return r;
    return 0;
}

int B::GetParameterAusPrmListe(int id, int set, ProzessPrmListe* list) {
    if (!list) return 0;
    return Geschuetzt([&] {
        ProzessPrm record;
        // A missing record is no error: the block keeps its present values.
        if (!prmliste::Finden(list, kArt, id, set, record)) return 0;
        // 24 entries take 97 integers and fit; 25 take 101, and such a record is passed over with
        // result 0.
        if (record.IPrmLen > kPuffer || record.DPrmLen > kPuffer || record.OPrmLen > kPuffer) return 0;
        // A step list from a file may announce more entries than the record
        // holds; its count would read past the record's values.
        if (ListeVon(id) && (record.IPrmLen < 1 || record.IPrm[0] < 0 || 4 * record.IPrm[0] + 1 > record.IPrmLen))
            return static_cast<int>(BE_FEHLER_ARGUMENT);
        // Zeroed buffers: a shorter record gives zeros for what it lacks.
        int o[kPuffer] = {}, ints[kPuffer] = {};
        double doubles[kPuffer] = {};
        char name[ProzessPrm::kNameLength];
        record.GetPrm(o, ints, doubles, name);
        // SetParameter applies the capacity of the particular list: 16 entries pass the checks
        // above but are refused for bayerRGBListe, which holds 15.
        return SetParameter(id, ints, doubles);
    });
}

// Stops at the first error, so blocks loaded before it are already in force.
int B::GetAlleParameterAusPrmListe(ProzessPrmListe* list, int set) {
    for (int id : kAlleBloecke)
        if (const int r = GetParameterAusPrmListe(id, set, list)) return r;
    return 0;
}

// These forms work on the list given to SetPrmListe. While none is set they change nothing and
// return 0.
int B::SetParameterInPrmListe(int id, int set) { return SetParameterInPrmListe(id, set, prmListe); }
int B::SetAlleParameterInPrmListe(int set) { return SetAlleParameterInPrmListe(prmListe, set); }
int B::GetParameterAusPrmListe(int id, int set) { return GetParameterAusPrmListe(id, set, prmListe); }
int B::GetAlleParameterAusPrmListe(int set) { return GetAlleParameterAusPrmListe(prmListe, set); }

// count is cleared first, so that it is defined on every early return. sets may be null only if
// max is 0 or less.
int B::GetParameterIdsAusPrmListe(int id, int max, int& count, int* sets, ProzessPrmListe* list) {
    count = 0;
    if (!sets && max > 0) return BE_FEHLER_ARGUMENT;
    if (!list) return 0;
    return Geschuetzt([&] {
        prmliste::Saetze(list, kArt, id, max, &count, sets);
        return 0;
    });
}

int B::GetParameterIdsAusPrmListe(int id, int max, int& count, int* sets) {
    return GetParameterIdsAusPrmListe(id, max, count, sets, prmListe);
}

int B::DelParameterInPrmListe(int id, int set, ProzessPrmListe* list) {
    if (list) prmliste::Loeschen(list, kArt, id, set);
    return 0;
}

int B::DelParameterInPrmListe(int id, int set) { return DelParameterInPrmListe(id, set, prmListe); }

// The list is borrowed and must live as long as it is set here; null detaches it and leaves the
// loaded blocks as they are.
int B::SetPrmListe(ProzessPrmListe* list) {
    prmListe = list;
    if (!list) return 0;
    // The selection is not recorded as loaded: the first run loads the
    // lists once more.
    int r = GetParameterAusPrmListe(IDBE_PIPELINE_AUSWAHL_PRM, 0, list);
    const int ids[3] = {IDBE_BM_I2_PIPELINE_PRM, IDBE_RGB_I2_PIPELINE_PRM, IDBE_BM_RGB_I2_PRM};
    // The selection has to be loaded before this loop, because it names the set to take for each
    // list. An error does not stop the remaining loads; the first one is returned.
    for (int i = 0; i < 3; ++i) {
        const int ri = GetParameterAusPrmListe(ids[i], auswahl[i], list);
        if (!r) r = ri;
    }
    const int rk = GetParameterAusPrmListe(IDBE_BILD_KORREKTUR_PRM, 0, list);
    return r ? r : rk;
}

int B::GetPrmListe(ProzessPrmListe*& list) {
    list = prmListe;
    return 0;
}

// ---- step parameters, delegated to the interface that runs the step ----

int B::SetSchrittParameterInPrmListe(int type, int set) {
    // Stores the current values of the object that holds the step's parameters. Steps can share a
    // block: both high-frame rows use 3001, so storing one under a set also stores the other's.
    const Schritt* s = Eintrag(type);
    if (!s || !prmListe) return 0;
    switch (s->heimat) {
    case Heimat::Fassade: return fassade->SetParameterInPrmListe(s->block, set, prmListe);
    case Heimat::Farbe: return farbTransformation->SetParameterInPrmListe(s->block, set, prmListe);
    case Heimat::Algorithmen: return bildAlgorithmen->SetParameterInPrmListe(s->block, set, prmListe);
    case Heimat::Pipeline: return SetParameterInPrmListe(s->block, set, prmListe);
    case Heimat::Keine: return 0;
    }
    return 0;
}

// Loads a step's set unless it is already the current one, which spares the lookup when runs
// repeat with the same sets.
int B::GetSchrittParameterAusPrmListe(int type, int set) {
    if (type < 0 || type >= kTypen) return 0;
    if (aktuellerSatz[type] == set) return 0;
    // Noted before loading, so a failed load, or a call without a list, also counts as done.
    // Another set number or ResetSchrittParameterSatz makes the next call load again.
    aktuellerSatz[type] = set;
    const Schritt* s = Eintrag(type);
    if (!s || !prmListe) return 0;
    switch (s->heimat) {
    case Heimat::Fassade: return fassade->GetParameterAusPrmListe(s->block, set, prmListe);
    case Heimat::Farbe: return farbTransformation->GetParameterAusPrmListe(s->block, set, prmListe);
    case Heimat::Algorithmen: {
        const int r = bildAlgorithmen->GetParameterAusPrmListe(s->block, set, prmListe);
        // The base table is made by this interface and has to follow its newly loaded parameters.
        // ErzeugeLuts then renews the composite table, because basisErneuert is set.
        const int rb = ErzeugeBasisLut();
        return r ? r : rb;
    }
    case Heimat::Pipeline: return GetParameterAusPrmListe(s->block, set, prmListe);
    case Heimat::Keine: return 0;
    }
    return 0;
}

// Removes the stored record only. aktuellerSatz is left alone, so the step goes on with the values
// it has.
int B::DelSchrittParameterInPrmListe(int type, int set) {
    const Schritt* s = Eintrag(type);
    if (!s || !prmListe) return 0;
    switch (s->heimat) {
    case Heimat::Fassade: return fassade->DelParameterInPrmListe(s->block, set, prmListe);
    case Heimat::Farbe: return farbTransformation->DelParameterInPrmListe(s->block, set, prmListe);
    case Heimat::Algorithmen: return bildAlgorithmen->DelParameterInPrmListe(s->block, set, prmListe);
    case Heimat::Pipeline: return DelParameterInPrmListe(s->block, set, prmListe);
    case Heimat::Keine: return 0;
    }
    return 0;
}

// The same rules for count and sets as in GetParameterIdsAusPrmListe. The facade and the colour
// interface take count by address, the other two by reference.
int B::GetSchrittParameterIdsAusPrmListe(int type, int max, int& count, int* sets) {
    count = 0;
    if (!sets && max > 0) return BE_FEHLER_ARGUMENT;
    const Schritt* s = Eintrag(type);
    if (!s || !prmListe) return 0;
    switch (s->heimat) {
    case Heimat::Fassade: return fassade->GetParameterIdsAusPrmListe(s->block, max, &count, sets, prmListe);
    case Heimat::Farbe: return farbTransformation->GetParameterIdsAusPrmListe(s->block, max, &count, sets, prmListe);
    case Heimat::Algorithmen: return bildAlgorithmen->GetParameterIdsAusPrmListe(s->block, max, count, sets, prmListe);
    case Heimat::Pipeline: return GetParameterIdsAusPrmListe(s->block, max, count, sets, prmListe);
    case Heimat::Keine: return 0;
    }
    return 0;
}

// Needed when a stored record was changed under the same set number: without the reset the step
// would skip loading it.
int B::ResetSchrittParameterSatz(int type) {
    if (type >= 0 && type < kTypen) aktuellerSatz[type] = -1;
    return 0;
}

// ---- step catalogue ----

int B::GetAlgorithmusIds(int type, int, int& count, int* ids) {
    // The list opens with -1 for every type, known or not, so ids must have room for at least one
    // value. IDBE_RGB_NOISE_FILTER gives -1, 6005, 6009, 6020 and a count of 4; the longest rows
    // need room for 6.
    count = 0;
    if (!ids) return BE_FEHLER_ARGUMENT;
    ids[count++] = -1;
    if (const Schritt* s = Eintrag(type))
        for (int id : s->ids) ids[count++] = id;
    return 0;
}

// Gives none to three values and, unlike GetAlgorithmusIds, puts no -1 in front. ids may be null
// when the type is unknown or has no defaults.
int B::GetAlgorithmusVorgaben(int type, int, int& count, int* ids) {
    count = 0;
    const Schritt* s = Eintrag(type);
    if (!s) return 0;
    if (!ids && !s->vorgaben.empty()) return BE_FEHLER_ARGUMENT;
    for (int id : s->vorgaben) ids[count++] = id;
    return 0;
}

// name needs room for 38 characters: the longest, IDBE_RGB_FARBTRANSFORMATION_MIT_WEISS, has 37
// and the terminator.
int B::GetSchrittName(int type, char* name) {
    if (!name) return BE_FEHLER_ARGUMENT;
    const Schritt* s = Eintrag(type);
    std::strcpy(name, s ? s->name : "IDBE_NO_FUNKTION");
    return 0;
}

// The name must match exactly. An unknown name is reported by type -1, not by the result; the
// substitute name from GetSchrittName also gives -1.
int B::GetSchrittTyp(int& type, const char* name) {
    type = -1;
    if (!name) return 0;
    const auto& k = Katalog();
    for (size_t i = 0; i < k.size(); ++i)
        if (std::strcmp(k[i].name, name) == 0) {
            type = static_cast<int>(i);
            break;
        }
    return 0;
}

// An unknown type gives class -1 and still returns 0.
int B::GetSchrittKlasse(int type, int& klasse) {
    const Schritt* s = Eintrag(type);
    klasse = s ? s->klasse : -1;
    return 0;
}

// ---- packing and counting step lists ----

int B::LeseSchrittliste(const int* list, int& count, int* types, int* sets, int* algorithms, int* offs) {
    // Splits a packed list into one array per field. Entry 1, for example, is read from indices 5
    // to 8. For a count of 0 the arrays may be null.
    count = 0;
    if (!list) return BE_FEHLER_ARGUMENT;
    count = list[0] > 0 ? list[0] : 0;
    if (count > 0 && (!types || !sets || !algorithms || !offs)) {
        count = 0;
        return BE_FEHLER_ARGUMENT;
    }
    for (int i = 0; i < count; ++i) {
        types[i] = list[1 + 4 * i];
        sets[i] = list[2 + 4 * i];
        algorithms[i] = list[3 + 4 * i];
        offs[i] = list[4 + 4 * i];
    }
    return 0;
}

// The inverse of LeseSchrittliste. list must hold 4 * count + 1 integers, which cannot be checked
// here. A negative count is an error, and nothing is written then.
int B::SchreibeSchrittliste(int* list, int count, const int* types, const int* sets, const int* algorithms,
                            const int* offs) {
    if (!list || count < 0 || (count > 0 && (!types || !sets || !algorithms || !offs))) return BE_FEHLER_ARGUMENT;
    list[0] = count;
    for (int i = 0; i < count; ++i) {
        list[1 + 4 * i] = types[i];
        list[2 + 4 * i] = sets[i];
        list[3 + 4 * i] = algorithms[i];
        list[4 + 4 * i] = offs[i];
    }
    return 0;
}

// Names the steps that read quelle, write ziel and swap. It has to agree with the step methods,
// because Entwickle picks the first buffer from this count. The Bayer conversion swaps too but is
// allowed for there separately.
int B::BrauchtZweitbild(int& out, int type) {
    out = type == IDBE_RGB_NOISE_FILTER || type == IDBE_RGB_SHARP_FILTER ? 1 : 0;
    return 0;
}

// Counts active filters only: noise on, sharpening off, noise on gives 2. A negative count in
// list[0] gives 0.
int B::AnzahlZweitbildSchritte(int& out, const int* list) {
    out = 0;
    if (!list) return BE_FEHLER_ARGUMENT;
    for (int i = 0; i < list[0]; ++i) {
        int zweit = 0;
        BrauchtZweitbild(zweit, list[1 + 4 * i]);
        if (zweit && list[4 + 4 * i] == 0) ++out;
    }
    return 0;
}

// An entry is active when its fourth value is 0; its type is not examined, so steps without any
// work count as well.
int B::AnzahlAktiveSchritte(int& out, const int* list) {
    out = 0;
    if (!list) return BE_FEHLER_ARGUMENT;
    for (int i = 0; i < list[0]; ++i)
        if (list[4 + 4 * i] == 0) ++out;
    return 0;
}
