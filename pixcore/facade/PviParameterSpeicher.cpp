/*
 * Keeps one record of ints and doubles per parameter block, gives it starting values and copies it
 * in and out. An id is first reduced from alias to block id by Stamm; Index then finds its place
 * in kArten, which is also its place in saetze. The constructor takes the counts from that table,
 * and they decide how much Speichern and Lesen copy. Lengths and names are answered from the table
 * alone, without an object.
 */
#include "facade/PviParameterSpeicher.h"

#include "core/DualOutputKorrektur.h"
#include "pixcore/PavetInterpolationsInterface.h"

#include <cstring>
#include <initializer_list>

namespace {

// The counts must stay within PviBlockSatz::kInts and kDoubles, since the copies do not check them
// against the record's arrays.
struct BlockArt {
    int id;
    int ints;
    int doubles;
    const char* name;  // null: reported as unknown
};

// Order = record index. Counts are the values SetParameter and GetParameter
// move; a named block also reports them as its length.
constexpr BlockArt kArten[] = {
    {ID_BLEMISH_SUCHE_PRM, 5, 11, "ID_BLEMISH_SUCHE_PRM"},
    {ID_BLEMISH_SUCHE_BLK_PRM, 21, 3, "ID_BLEMISH_SUCHE_BLK_PRM"},
    {ID_BLEMISH_KORREKTUR_PRM, 4, 1, "ID_BLEMISH_KORREKTUR_PRM"},
    {ID_PVI_ALLGEMEIN_PRM, 2, 0, "ID_PVI_ALLGEMEIN_PRM"},
    {ID_BMINTERPOLATION_PRM, 9, 1, "ID_BMINTERPOLATION_PRM"},
    {ID_SIEBMOIREFILTER_PRM, 8, 0, "ID_SIEBMOIREFILTER_PRM"},
    {ID_BINNING_INTERPOLATION_PRM, 6, 0, "ID_BINNING_INTERPOLATION_PRM"},
    {ID_NOISEFILTER_PRM, 40, 6, "ID_NOISEFILTER_PRM"},
    {ID_BPMOIREFILTER_PRM, 4, 0, "ID_BPMOIREFILTER_PRM"},
    {PVI_ID_SIGMAMOIRE, 2, 0, nullptr},
    {ID_SCHAERFEFILTER_PRM, 14, 0, "ID_SCHAERFEFILTER_PRM"},
    {PVI_ID_FARBRAUSCHEN, 0, 9, nullptr},
    {PVI_ID_DESMEAR, 1, 3, nullptr},
    {PVI_ID_RGB_DYNAMIK, 0, 5, nullptr},
    {PVI_ID_AUSGANGSNAHT, 3, 1, nullptr},
    {PVI_ID_VORSCHAU, 2, 0, nullptr},
    {ID_PROCESSING_PRM, 11, 0, "ID_PROCESSING_PRM"},
    {ID_VERZEICHNUNG_PRM, 3, 20, "ID_VERZEICHNUNG_PRM"},
    {ID_HDRI_PRM, 1, 2, "ID_HDRI_PRM"},
};
// The number repeats kBloecke, which is private to the class. A new block needs a table row and
// both numbers raised.
static_assert(sizeof kArten / sizeof kArten[0] == 19, "one record per block");

const char kUnbekannt[] = "ID_UNBEKANNT_PRM";

// The block id an alias stands for.
int Stamm(int id) {
    // An id that is no alias comes back unchanged, even an unknown one; Index is what rejects it.
    switch (id) {
        case 2: case 5: case 7: case 9: case 10: return ID_BLEMISH_SUCHE_PRM;
        case 252: case 253: case 254: return ID_BLEMISH_SUCHE_BLK_PRM;
        case 503: case 504: case 505: case 506: case 507: case 508: case 509: return ID_BLEMISH_KORREKTUR_PRM;
        case PVI_ID_MAXGRAUWERT: return ID_PVI_ALLGEMEIN_PRM;
        case 5003: return ID_BINNING_INTERPOLATION_PRM;
        default: return id;
    }
}

// T is deduced from the array and from the list, so both must agree: lists for doubles have to be
// written as 10.0, not 10. Elements past the end of the list keep their value.
template <class T, size_t N>
void Setze(T (&ziel)[N], std::initializer_list<T> werte) {
    size_t i = 0;
    for (T v : werte)
        if (i < N) ziel[i++] = v;
}

}  // namespace

// All records start zeroed and unmarked, so only values other than that need stating below. Blocks
// not mentioned, such as the distortion block, stay at zero.
PviParameterSpeicher::PviParameterSpeicher() : saetze{} {
    for (int i = 0; i < kBloecke; ++i) {
        saetze[i].nInts = kArten[i].ints;
        saetze[i].nDoubles = kArten[i].doubles;
    }
    PviBlockSatz* b = Satz(ID_BLEMISH_SUCHE_BLK_PRM);
    Setze(b->doubles, {0.5, 0.5, 0.5});
    b->ints[15] = 2;
    b->ints[16] = b->ints[17] = 8;

    b = Satz(ID_PVI_ALLGEMEIN_PRM);
    // The factory replaces the 0x3fff (16383) with the range it is given.
    Setze(b->ints, {0x3fff, 50});
    b->gesetzt = true;

    b = Satz(ID_BMINTERPOLATION_PRM);
    Setze(b->ints, {0, 0, 2000, 100, 2, 1, 100, 1, 0});
    b->doubles[0] = 0.8;
    b->gesetzt = true;

    // The binning object's factor as it is built, though the factory then
    // runs binning with 3; the flag off, the four values 1.
    Setze(Satz(ID_BINNING_INTERPOLATION_PRM)->ints, {5, 0, 1, 1, 1, 1});
    // Kept where the noise filter leaves it.
    Satz(ID_NOISEFILTER_PRM)->doubles[1] = 0.05;
    Setze(Satz(ID_SCHAERFEFILTER_PRM)->ints, {1, 1, 1, 1, 1, 0, 0, 1, 1, 1, 256, 256, 6, 6});
    Setze(Satz(PVI_ID_FARBRAUSCHEN)->doubles, {10.0, 10.0, 10.0, 0.5, 2.0, 0.0, 2.0, 0.5, 3.0});
    b = Satz(PVI_ID_DESMEAR);
    b->ints[0] = 7;
    Setze(b->doubles, {100.0, 197.5, 42.0});
    b = Satz(PVI_ID_RGB_DYNAMIK);
    // The last three add up to 1: 0.2989 + 0.5866 + 0.1145.
    Setze(b->doubles, {0.125, 0.5, 0.2989, 0.5866, 0.1145});
    b->gesetzt = true;
    b = Satz(PVI_ID_AUSGANGSNAHT);
    // A temporary object writes its own defaults into the record, so they are not repeated here.
    CDualOutputCorrectionRR00().GetParameter(b->ints, b->doubles);
    // Default ids for id -1; the tone mapping's has no default (0).
    Setze(Satz(ID_PROCESSING_PRM)->ints, {2133, 6009, 11013, 7003, 14003, 12009, 259, 509, 19003, 17006, 0});
    b = Satz(ID_HDRI_PRM);
    b->ints[0] = 3;
    Setze(b->doubles, {0.4, 0.2});
}

// -1 for an id without a block; callers must test for it before indexing.
int PviParameterSpeicher::Index(int id) {
    const int stamm = Stamm(id);
    for (int i = 0; i < kBloecke; ++i)
        if (kArten[i].id == stamm) return i;
    return -1;
}

// Points into the store itself: writing through it changes the block, and it stays valid as long
// as the store lives.
PviBlockSatz* PviParameterSpeicher::Satz(int id) {
    const int i = Index(id);
    return i < 0 ? nullptr : &saetze[i];
}

const PviBlockSatz* PviParameterSpeicher::Satz(int id) const {
    const int i = Index(id);
    return i < 0 ? nullptr : &saetze[i];
}

bool PviParameterSpeicher::Speichern(int id, const int* ints, const double* doubles) {
    PviBlockSatz* b = Satz(id);
    // A null array is accepted where the block has no values of that kind: the sieve block, 8 ints
    // and 0 doubles, can be stored with doubles null.
    if (!b || (b->nInts > 0 && !ints) || (b->nDoubles > 0 && !doubles)) return false;
    // The count is tested because memcpy must not be given a null pointer, even for zero bytes.
    if (b->nInts > 0) std::memcpy(b->ints, ints, b->nInts * sizeof(int));
    if (b->nDoubles > 0) std::memcpy(b->doubles, doubles, b->nDoubles * sizeof(double));
    return true;
}

bool PviParameterSpeicher::Lesen(int id, int* ints, double* doubles) const {
    const PviBlockSatz* b = Satz(id);
    if (!b || (b->nInts > 0 && !ints) || (b->nDoubles > 0 && !doubles)) return false;
    // Entries of the caller's array beyond the block's count are left untouched.
    if (b->nInts > 0) std::memcpy(ints, b->ints, b->nInts * sizeof(int));
    if (b->nDoubles > 0) std::memcpy(doubles, b->doubles, b->nDoubles * sizeof(double));
    return true;
}

void PviParameterSpeicher::Laenge(int id, int& ints, int& doubles) {
    // This alias shares the general block's record but is reported as unknown. Other aliases
    // answer for their block: 503 gives 4 and 1.
    const int i = id == PVI_ID_MAXGRAUWERT ? -1 : Index(id);
    // A block without a name reports the maximum sizes, not its own: PVI_ID_SIGMAMOIRE moves 2
    // ints but answers 40 and 20.
    if (i >= 0 && kArten[i].name) {
        ints = kArten[i].ints;
        doubles = kArten[i].doubles;
    } else {
        ints = PviBlockSatz::kInts;
        doubles = PviBlockSatz::kDoubles;
    }
}

const char* PviParameterSpeicher::Name(int id) {
    // The text returned is constant and must not be freed.
    const int i = id == PVI_ID_MAXGRAUWERT ? -1 : Index(id);
    return i >= 0 && kArten[i].name ? kArten[i].name : kUnbekannt;
}
