#pragma once
// What every stage does around its one interface call: guard the run,
// read-modify-write a block, bind caller buffers to headers, take over a
// region. Shared by the stage families over the facade, the piezo-scan and
// the anti-moire interfaces.
#include "pixcore/DPAP_Interface.h"
#include "pixcore/Matrizen.h"

#include "core/AblaufWorte.h"
#include "facade/PviRahmen.h"

#include <cstdint>

namespace stufen {

// Local block buffers: longer than any block a stage touches (the largest
// holds 40 ints and 20 doubles), with room for pointer-wide words.
enum { kPufferInts = 64, kPufferDoubles = 32 };

struct BlockPuffer {
    int ints[kPufferInts] = {};
    double doubles[kPufferDoubles] = {};
};

// Runs one stage operation on an interface that may be missing: -1 without
// it, else the operation's result, a thrown int as the result and an
// exhausted allocation as 2.
template <class I, class F>
int Lauf(I* schnittstelle, F&& lauf) {
    if (!schnittstelle) return DPAP_OHNE_SCHNITTSTELLE;
    return pvi::Geschuetzt(lauf);
}

// Reads block `id`, lets `aendern` put the stage's members over its entries
// and writes the whole block back, so entries the stage does not hold keep
// the interface's values.
template <class I, class F>
void AendereBlock(I* schnittstelle, int id, F&& aendern) {
    BlockPuffer b;
    schnittstelle->GetParameter(id, b.ints, b.doubles);
    aendern(b.ints, b.doubles);
    schnittstelle->SetParameter(id, b.ints, b.doubles);
}

// Reads block `id` and hands its entries to `lesen`.
template <class I, class F>
void LeseBlock(I* schnittstelle, int id, F&& lesen) {
    BlockPuffer b;
    schnittstelle->GetParameter(id, b.ints, b.doubles);
    lesen(static_cast<const int*>(b.ints), static_cast<const double*>(b.doubles));
}

// Progress set-up on any interface: the callback through the run-control
// slot, the interval (and context) through the blocks.
template <class I, class W>
void SetzeFortschritt(I* schnittstelle, int callbackId, void* callback, int interval) {
    W wort = static_cast<W>(reinterpret_cast<uintptr_t>(callback));
    schnittstelle->SetAblaufParameter(callbackId, &wort);
    BlockPuffer b;
    b.ints[0] = interval;
    schnittstelle->SetParameter(1003, b.ints, b.doubles);
}

template <class I>
void SetzeKontext(I* schnittstelle, uintptr_t context) {
    BlockPuffer b;
    pixcore::SchreibeAblaufWort(b.ints, 0, context);
    schnittstelle->SetParameter(1005, b.ints, b.doubles);
}

// Width becomes the header's columns, height its rows, the pointer its data.
inline void Binde(CI2Matrix& m, int width, int height, uint16_t* data) { m.Init(height, width, data); }

// Takes a caller's region over into the stage's own copy (bounds and red
// phase; the flag byte cleared) and answers what the interface receives: the
// copy, or null when the caller gave none.
CBereich_Offset* UebernimmBereich(const CBereich_Offset* region, CBereich_Offset& eigener);

// Output headers of a region run: the region's rows and columns; without a
// region the call's width and height.
void BindeAusgabe(CI2Matrix& m, const CBereich_Offset* region, int width, int height, uint16_t* data);

}  // namespace stufen
