/*
 * Runs a list of noise-filter passes over one image or three planes, all steered by one parameter
 * record. The record is checked first, so a bad pass count or code is refused before the stage is
 * touched. Each pass loads a parameter set and an algorithm id into the shared stage, filters
 * input to output, and copies the output back if another pass follows. With several passes the
 * caller's input buffers are therefore overwritten.
 */
#include "pixcore/NoiseReduction.h"

#include "pixcore/DPAP_NoiseFilter.h"
#include "pixcore/Matrizen.h"

#include "core/ProzessPrm.h"
#include "facade/PviRahmen.h"

#include <cstddef>
#include <cstring>

namespace {

// Record layout: ints 0 to 49 are set 0, 50 to 99 set 1, int 100 the pass count, and the codes
// start at 101.
enum {
    kRecordInts = 120,
    kRecordDoubles = 40,
    kSatzInts = 50,
    kSatzDoubles = 20,
    kPassAnzahl = 100,
    kErsterCode = 101,
    kCodes = 20,
    kAbgewiesen = -1
};

// Checks everything a run reads before the first pass: the record, the pass
// count and codes. Answers the pass count (0 or more) or -1.
int PruefeRecord(const ProzessPrm* record) {
    if (!record || !record->IPrm || record->IPrmLen <= kPassAnzahl) return kAbgewiesen;
    const int passes = record->IPrm[kPassAnzahl];
    if (passes <= 0) return 0;
    // Subtracting from the length avoids an overflow on a huge count; a record of 120 ints allows
    // at most 19 passes.
    if (passes > record->IPrmLen - kErsterCode) return kAbgewiesen;
    for (int i = 0; i < passes; ++i) {
        const int code = record->IPrm[kErsterCode + i];
        if (code < 0 || code >= kCodes) return kAbgewiesen;
    }
    return passes;
}

// Widening before the product keeps large images from overflowing int; callers refuse negative
// sizes first, as those would wrap to huge counts.
std::size_t Pixel(int width, int height) { return static_cast<std::size_t>(width) * static_cast<std::size_t>(height); }

void Kopiere(uint16_t* ziel, const uint16_t* quelle, std::size_t n) {
    if (n > 0 && ziel != quelle) std::memmove(ziel, quelle, n * sizeof(uint16_t));
}

// The passes: the record's set and algorithm into the stage, one filter run,
// then the result back into the input for the next pass.
template <class Lauf, class Zurueck>
int Durchgaenge(NoiseReduction& nr, ProzessPrm* record, int passes, Lauf&& lauf, Zurueck&& zurueck) {
    return pvi::Geschuetzt([&] {
        for (int i = 0; i < passes; ++i) {
            const int code = record->IPrm[kErsterCode + i];
            // Code 13, for example, selects set 1 and, through 13 % 10 = 3, algorithm id 6009.
            nr.UpdateDPAPParameterFromVektoren(code > 9 ? 1 : 0, record->IPrmLen, record->DPrmLen, record->IPrm,
                                               record->DPrm);
            nr.stage->algorithmId = nr.algorithmIds[code % 10];
            const int ergebnis = lauf();
            // A non-zero result ends the run before the copy back, and later passes are skipped.
            if (ergebnis != 0) return ergebnis;
            if (i + 1 < passes) zurueck();
        }
        return 0;
    });
}

CBereich_Offset Ganz(int width, int height) {
    CBereich_Offset r;
    // Bounds are inclusive, so a width of 640 ends at 639.
    r.Init(0, 0, width - 1, height - 1);
    r.redPhase = 0;
    return r;
}

}  // namespace

// Indexed by code % 10; slots 2 and 6 to 9 all hold 6005.
NoiseReduction::NoiseReduction(DPAP_NoiseFilter* s)
    : algorithmIds{6003, 6006, 6005, 6009, 6018, 6017, 6005, 6005, 6005, 6005}, stage(s) {}

NoiseReduction::~NoiseReduction() = default;

int NoiseReduction::UpdateDPAPParameterFromVektoren(int set, int nInts, int nDoubles, int* ints, double* doubles) {
    if (nInts < kRecordInts || !ints || set < 0 || set > 1 || !stage) return -1;
    if (nDoubles < kRecordDoubles || !doubles) return -2;
    // Set 1 starts 50 ints and 20 doubles into the vectors.
    stage->UpdateParameterFromVektoren(kSatzInts, kSatzDoubles, ints + kSatzInts * set,
                                       doubles + kSatzDoubles * set);
    return 0;
}

int NoiseReduction::ProzessFilter(ProzessPrm* record, int width, int height, uint16_t* in, uint16_t* out,
                                  double*) {
    const int passes = PruefeRecord(record);
    if (passes < 0 || !stage || !in || !out || width < 0 || height < 0) return kAbgewiesen;
    const std::size_t n = Pixel(width, height);
    // Without passes the output still has to be filled, so the input is copied unfiltered.
    if (passes == 0) {
        Kopiere(out, in, n);
        return 0;
    }
    CBereich_Offset ganz = Ganz(width, height);
    return Durchgaenge(
        *this, record, passes, [&] { return stage->NoiseFilter(width, height, in, &ganz, out, nullptr); },
        [&] { Kopiere(in, out, n); });
}

int NoiseReduction::ProzessFilter(ProzessPrm* record, int width, int height, uint16_t* i1, uint16_t* i2,
                                  uint16_t* i3, uint16_t* o1, uint16_t* o2, uint16_t* o3, double*) {
    const int passes = PruefeRecord(record);
    if (passes < 0 || !stage || !i1 || !i2 || !i3 || !o1 || !o2 || !o3 || width < 0 || height < 0)
        return kAbgewiesen;
    const std::size_t n = Pixel(width, height);
    uint16_t* ein[3] = {i1, i2, i3};
    uint16_t* aus[3] = {o1, o2, o3};
    if (passes == 0) {
        for (int k = 0; k < 3; ++k) Kopiere(aus[k], ein[k], n);
        return 0;
    }
    CBereich_Offset ganz = Ganz(width, height);
    return Durchgaenge(
        *this, record, passes,
        [&] { return stage->NoiseFilter(width, height, i1, i2, i3, &ganz, o1, o2, o3, nullptr); },
        [&] {
            // All three planes go back together, since the next pass filters them jointly.
            for (int k = 0; k < 3; ++k) Kopiere(ein[k], aus[k], n);
        });
}
