#pragma once
// The argument checks of the defect and blinker operations. An operation
// refuses what fails them with PVI_FEHLER_GROESSE before it changes
// anything.
#include "pixcore/Matrizen.h"

#include <initializer_list>

namespace pvi {

// An image with samples and a buffer holding them.
inline bool Bild(const CI2Matrix* m) { return m && m->data && m->rows > 0 && m->columns > 0; }

// Images an operation reads or writes side by side: each usable, all of the
// size of the first.
inline bool GleicheBilder(std::initializer_list<const CI2Matrix*> bilder) {
    const CI2Matrix* erstes = *bilder.begin();
    for (const CI2Matrix* b : bilder)
        if (!Bild(b) || b->rows != erstes->rows || b->columns != erstes->columns) return false;
    return true;
}

// The hot-pixel bit mask of the image.
inline bool MaskeZu(const CI4Matrix* maske, const CI2Matrix* bild) {
    // One bit per pixel: columns / 32 + 1 words per row, a spare word
    // included when the width is a multiple of 32.
    return maske && maske->data && bild && maske->rows == bild->rows && maske->columns == bild->columns / 32 + 1;
}

// A region with at least one pixel, wholly inside the image.
inline bool BereichIn(const CBereich* r, const CI2Matrix* bild) {
    return r && bild && r->firstRow >= 0 && r->firstColumn >= 0 && r->lastRow >= r->firstRow &&
           r->lastColumn >= r->firstColumn && r->lastRow < bild->rows && r->lastColumn < bild->columns;
}

// Frames whose sizes travel as 16-bit counts to the blinker
// search-and-replace.
inline bool In16Bit(const CI2Matrix* m) { return m && m->rows <= 0xffff && m->columns <= 0xffff; }

}  // namespace pvi
