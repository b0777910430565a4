// The parameter blocks of the colour-transformation interface in a caller's
// parameter list: one record per block under the key {1, block id, set}.
#include "pixcore/PavetFarbtransformationsInterface.h"

#include <cstdint>
#include <new>
#include <vector>

#include "core/PrmListeZugriff.h"
#include "core/ProzessPrm.h"

namespace {

// This interface's kind in lists shared with the other interfaces.
constexpr int kArt = 1;
const int kBloecke[] = {1000, 2000, 3000, 4000, 5000};

// The doubles a block's ints announce: rows x columns, twice for the pairs.
bool RecordVollstaendig(int id, const ProzessPrm& p) {
    const bool paar = id >= 3000 && id <= 5000;
    if (p.IPrmLen < (paar ? 4 : 3)) return false;
    const int64_t zellen = static_cast<int64_t>(p.IPrm[0]) * p.IPrm[1];
    return p.IPrm[0] > 0 && p.IPrm[1] > 0 && p.DPrmLen >= (paar ? 2 : 1) * zellen;
}

}  // namespace

int PavetFarbtransformationsInterface1::SetParameterInPrmListe(int id, int set, ProzessPrmListe* list) {
    if (!list) return kFtFehlerArgument;
    try {
        prmliste::Speichern(
            list, kArt, id, set, [&](int& i, int& d) { GetParameterLen(id, i, d); },
            [&](int* i, double* d) { GetParameter(id, i, d); }, [&](char* name) { GetParameterName(id, name); });
    } catch (const std::bad_alloc&) {
        return kFtFehlerSpeicher;
    }
    return 0;
}

int PavetFarbtransformationsInterface1::SetAlleParameterInPrmListe(ProzessPrmListe* list, int set) {
    for (int id : kBloecke)
        if (const int res = SetParameterInPrmListe(id, set, list)) return res;
    return 0;
}

int PavetFarbtransformationsInterface1::GetParameterAusPrmListe(int id, int set, ProzessPrmListe* list) {
    if (!list) return kFtFehlerArgument;
    try {
        ProzessPrm record;
        if (!prmliste::Finden(list, kArt, id, set, record)) return 0;
        // A record from a file or buffer may be shorter than its own ints
        // say; reading it would run past its arrays.
        for (int block : kBloecke)
            if (block == id && !RecordVollstaendig(id, record)) return kFtFehlerArgument;
        return SetParameter(id, record.IPrm, record.DPrm);
    } catch (const std::bad_alloc&) {
        return kFtFehlerSpeicher;
    }
}

int PavetFarbtransformationsInterface1::GetAlleParameterAusPrmListe(ProzessPrmListe* list, int set) {
    for (int id : kBloecke)
        if (const int res = GetParameterAusPrmListe(id, set, list)) return res;
    return 0;
}

int PavetFarbtransformationsInterface1::DelParameterInPrmListe(int id, int set, ProzessPrmListe* list) {
    if (!list) return kFtFehlerArgument;
    prmliste::Loeschen(list, kArt, id, set);
    return 0;
}

int PavetFarbtransformationsInterface1::GetParameterIdsAusPrmListe(int id, int max, int* count, int* sets,
                                                                   ProzessPrmListe* list) {
    if (!list || !count || (!sets && max > 0)) return kFtFehlerArgument;
    try {
        prmliste::Saetze(list, kArt, id, max, count, sets);
    } catch (const std::bad_alloc&) {
        return kFtFehlerSpeicher;
    }
    return 0;
}
