// The facade's numbered parameter sets in a caller's parameter list: one
// record per block under the key {0, block id, set}. Loading goes through
// SetParameter, so a loaded block has every effect of setting it.
#include <new>

#include "core/PrmListeZugriff.h"
#include "core/ProzessPrm.h"
#include "facade/PavetInterpolationsInterface1.h"

using P = PavetInterpolationsInterface1;

namespace {

constexpr int kArt = 0;
// Saved and loaded together, the general block first so that the maximum
// grey value reaches the objects before the other blocks.
constexpr int kGruppe[] = {1999, 1, 251, 501, 2000, 4001, 7001, 5001, 6001, 11001, 18001, 19001, 20001};
// Records are loaded through buffers of this size; longer ones are not.
constexpr int kPuffer = 100;

}  // namespace

int P::SetParameterInPrmListe(int id, int set, ProzessPrmListe* list) {
    if (!list) return PVI_FEHLER_GROESSE;
    try {
        prmliste::Speichern(
            list, kArt, id, set, [&](int& i, int& d) { GetParameterLen(id, i, d); },
            [&](int* i, double* d) { GetParameter(id, i, d); }, [&](char* name) { GetParameterName(id, name); });
    } catch (const std::bad_alloc&) {
        return PVI_FEHLER_SPEICHER;
    }
    return 0;
}

int P::SetAlleParameterInPrmListe(ProzessPrmListe* list, int set) {
    for (int id : kGruppe)
        if (const int r = SetParameterInPrmListe(id, set, list)) return r;
    return 0;
}

int P::GetParameterAusPrmListe(int id, int set, ProzessPrmListe* list) {
    if (!list) return PVI_FEHLER_GROESSE;
    try {
        ProzessPrm record;
        if (!prmliste::Finden(list, kArt, id, set, record)) return 0;
        if (record.IPrmLen > kPuffer || record.DPrmLen > kPuffer || record.OPrmLen > kPuffer) return 0;
        // Zeroed buffers: a record shorter than its block gives zeros for the
        // values it does not hold instead of reading past its arrays.
        int o[kPuffer] = {}, ints[kPuffer] = {};
        double doubles[kPuffer] = {};
        char name[ProzessPrm::kNameLength];
        record.GetPrm(o, ints, doubles, name);
        return SetParameter(id, ints, doubles);
    } catch (const std::bad_alloc&) {
        return PVI_FEHLER_SPEICHER;
    }
}

int P::GetAlleParameterAusPrmListe(ProzessPrmListe* list, int set) {
    for (int id : kGruppe)
        if (const int r = GetParameterAusPrmListe(id, set, list)) return r;
    return 0;
}

int P::DelParameterInPrmListe(int id, int set, ProzessPrmListe* list) {
    if (!list) return PVI_FEHLER_GROESSE;
    prmliste::Loeschen(list, kArt, id, set);
    return 0;
}

int P::GetParameterIdsAusPrmListe(int id, int maxCount, int* count, int* sets, ProzessPrmListe* list) {
    if (!list || !count || (!sets && maxCount > 0)) return PVI_FEHLER_GROESSE;
    try {
        prmliste::Saetze(list, kArt, id, maxCount, count, sets);
    } catch (const std::bad_alloc&) {
        return PVI_FEHLER_SPEICHER;
    }
    return 0;
}
