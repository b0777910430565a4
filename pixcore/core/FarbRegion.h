#pragma once
// Clipping of a region against a plane, shared by the colour-difference
// routines: the start is moved into the plane while the height (width) is
// kept, then cut at the plane's end.
#include "pixcore/Matrizen.h"

namespace pixcore {

struct Ausschnitt {
    int row0, rows, col0, columns;
    bool Empty() const { return rows <= 0 || columns <= 0; }
};

inline Ausschnitt ClipToPlane(int firstRow, int firstColumn, int lastRow, int lastColumn,
                              const CI2Matrix* plane) {
    Ausschnitt a;
    a.row0 = firstRow > 0 ? firstRow : 0;
    a.rows = lastRow - firstRow + 1;
    if (a.rows > plane->rows - a.row0) a.rows = plane->rows - a.row0;
    a.col0 = firstColumn > 0 ? firstColumn : 0;
    a.columns = lastColumn - firstColumn + 1;
    if (a.columns > plane->columns - a.col0) a.columns = plane->columns - a.col0;
    return a;
}

template <class Region>
Ausschnitt ClipToPlane(const Region* region, const CI2Matrix* plane) {
    return ClipToPlane(region->firstRow, region->firstColumn, region->lastRow,
                       region->lastColumn, plane);
}

} // namespace pixcore
