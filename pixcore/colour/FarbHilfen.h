#pragma once
// The plane check shared by the colour loops. Their conversions of computed
// values into samples go through pixcore::TruncClamp (core/Numerik.h).
#include "core/Numerik.h"
#include "pixcore/Matrizen.h"

namespace farbe {

// Three planes that a colour loop may walk together: the same size, and
// samples wherever the size is not empty.
inline bool GleicheEbenen(const CI2Matrix* r, const CI2Matrix* g, const CI2Matrix* b) {
    if (!r || !g || !b) return false;
    if (r->rows != g->rows || r->rows != b->rows) return false;
    if (r->columns != g->columns || r->columns != b->columns) return false;
    if (pixcore::PixelCount(r->columns, r->rows) == 0) return true;
    return r->data && g->data && b->data;
}

}  // namespace farbe
