/*
 * Prepares a caller's optional region and the output headers whose size depends on it.
 */
#include "stages/StufenRahmen.h"

namespace stufen {

CBereich_Offset* UebernimmBereich(const CBereich_Offset* region, CBereich_Offset& eigener) {
    if (!region) return nullptr;
    eigener.firstRow = region->firstRow;
    eigener.firstColumn = region->firstColumn;
    eigener.lastRow = region->lastRow;
    eigener.lastColumn = region->lastColumn;
    // The caller's flag is not taken over; its region stays unmodified.
    eigener.flag = 0;
    eigener.redPhase = region->redPhase;
    return &eigener;
}

void BindeAusgabe(CI2Matrix& m, const CBereich_Offset* region, int width, int height, uint16_t* data) {
    // Bounds are inclusive, hence the + 1: rows 10 to 19 make 10 rows.
    if (region)
        m.Init(region->lastRow - region->firstRow + 1, region->lastColumn - region->firstColumn + 1, data);
    else
        m.Init(height, width, data);
}

}  // namespace stufen
