#pragma once
// The parameter blocks of an interface in a caller's parameter list: one
// record per block under the key {interface kind, block id, set number}.
// Shared by the interfaces that keep numbered parameter sets.
#include <cstdint>
#include <vector>

#include "core/ProzessPrm.h"

namespace prmliste {

// Builds the record of a block from the interface's own length, value and
// name queries, deletes the first record of that key and adds the new one
// at the front. Throws std::bad_alloc.
template <class Laenge, class Werte, class Name>
void Speichern(ProzessPrmListe* list, int art, int id, int set, Laenge laenge, Werte werte, Name name) {
    int nInts = 0, nDoubles = 0;
    laenge(nInts, nDoubles);
    std::vector<int> ints(static_cast<size_t>(nInts > 0 ? nInts : 0) + 1, 0);
    std::vector<double> doubles(static_cast<size_t>(nDoubles > 0 ? nDoubles : 0) + 1, 0.0);
    char text[ProzessPrm::kNameLength] = {};
    werte(ints.data(), doubles.data());
    name(text);
    const int key[3] = {art, id, set};
    ProzessPrm record;
    record.Init(3, key, nInts, ints.data(), nDoubles, doubles.data(), text);
    list->DeleteByO(3, key);
    list->AddFirst(&record);
}

// The first record of the key; false when there is none.
inline bool Finden(ProzessPrmListe* list, int art, int id, int set, ProzessPrm& record) {
    const int key[3] = {art, id, set};
    return list->GetPrmByO(3, key, &record) == 0;
}

inline void Loeschen(ProzessPrmListe* list, int art, int id, int set) {
    const int key[3] = {art, id, set};
    list->DeleteByO(3, key);
}

// The set numbers stored for a block, first record first, at most `max`.
// Throws std::bad_alloc.
inline void Saetze(ProzessPrmListe* list, int art, int id, int max, int* count, int* sets) {
    *count = 0;
    ProzessPrm record;
    for (int i = 0; i < list->count && *count < max; ++i) {
        if (list->GetPrmByIndex(i, &record) != 0) break;
        if (record.OPrmLen >= 3 && record.OPrm[0] == art && record.OPrm[1] == id) sets[(*count)++] = record.OPrm[2];
    }
}

}  // namespace prmliste
