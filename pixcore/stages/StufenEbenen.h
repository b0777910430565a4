#pragma once
// Helpers of the stages over three colour planes: binding three headers at
// once, the lone maxGrey write of the filters and the band pairs of the
// sieve-moire block.
#include "pixcore/Matrizen.h"

#include "stages/StufenRahmen.h"

#include <cstdint>

namespace stufen {

inline void BindeDrei(CI2Matrix& a, CI2Matrix& b, CI2Matrix& c, int width, int height, uint16_t* pa, uint16_t* pb,
                      uint16_t* pc) {
    Binde(a, width, height, pa);
    Binde(b, width, height, pb);
    Binde(c, width, height, pc);
}

// Output headers of a region run (see BindeAusgabe).
inline void BindeDreiAusgabe(CI2Matrix& a, CI2Matrix& b, CI2Matrix& c, const CBereich_Offset* region, int width,
                             int height, uint16_t* pa, uint16_t* pb, uint16_t* pc) {
    BindeAusgabe(a, region, width, height, pa);
    BindeAusgabe(b, region, width, height, pb);
    BindeAusgabe(c, region, width, height, pc);
}

// Int 0 of block 1999 alone; int 1 keeps the facade's value.
template <class I>
void SchreibeMaxGrau(I* schnittstelle, int maxGrey) {
    AendereBlock(schnittstelle, 1999, [&](int* ints, double*) { ints[0] = maxGrey; });
}

// n (centre, width) pairs into n intervals [centre - width/2, centre + width/2]
// (truncating division, held in the int range), and back into
// ((lo + hi) / 2, hi - lo).
void Intervalle(const int* paare, int n, int* intervalle);
void Paare(const int* intervalle, int n, int* paare);

}  // namespace stufen
