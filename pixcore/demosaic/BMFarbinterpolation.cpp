/*
 * Fits an area of whole 2 x 2 cells into the mosaic and the three planes under fixed margins, then
 * offers thin virtual steps for walking it. ParameterInitUndCheck has to return 0 first, because
 * the other methods work on the geometry it stores. InitPointerBereich then places the row starts;
 * for each pair of rows the cell cursors are set, moved cell by cell, and the row starts moved on.
 * RandSpiegelung comes last and fills the planes around the finished output area.
 */
#include "demosaic/BMFarbinterpolation000.h"

#include <climits>

namespace {

using bmdetail::EvenCeil;
using bmdetail::EvenPart;
using bmdetail::FitsInt;

}  // namespace

BMFarbinterpolation::BMFarbinterpolation()
    : bayerRowMargin(0), bayerColumnMargin(0), outRowMargin(0), outColumnMargin(0) {}

BMFarbinterpolation::~BMFarbinterpolation() = default;

int BMFarbinterpolation::ParameterInitUndCheck(int brm, int bcm, int orm, int ocm) {
    bayerRowMargin = brm;
    bayerColumnMargin = bcm;
    outRowMargin = orm;
    outColumnMargin = ocm;
    if (!region || !bayer || !bayer->data || bayer->rows < 0 || bayer->columns < 0 ||
        bayer->rows > INT_MAX / 2 || bayer->columns > INT_MAX / 2 || !PlanesUsable())
        return BM_FEHLER_GROESSE;
    bayerRows = bayer->rows;
    bayerColumns = bayer->columns;
    bayerRows2 = 2 * bayerRows;
    bayerColumns2 = 2 * bayerColumns;

    // Bounds move in whole cells.
    long long fr = EvenPart(region->firstRow) + ((region->redPhase >> 1) & 1);
    // Adding an even amount keeps fr on a red row: with fr = 1 and brm = 4 the gap of 3 is rounded
    // up to 4, and the area starts at row 5.
    if (fr < brm) fr += EvenCeil(brm - fr);
    long long fc = EvenPart(region->firstColumn) + (region->redPhase & 1);
    if (fc < bcm) fc += EvenCeil(bcm - fc);
    long long nr = EvenPart(static_cast<long long>(region->lastRow) - fr + 1);
    long long nc = EvenPart(static_cast<long long>(region->lastColumn) - fc + 1);
    long long excess = fr + nr - (static_cast<long long>(bayerRows) - brm);
    // With 100 rows, brm = 2, fr = 3 and nr = 96 the area overruns by 1, so nr drops by a whole
    // cell to 94.
    if (excess > 0) nr -= EvenCeil(excess);
    excess = fc + nc - (static_cast<long long>(bayerColumns) - bcm);
    if (excess > 0) nc -= EvenCeil(excess);

    outRows = red->rows;
    outColumns = red->columns;
    outRows2 = 2 * outRows;
    outColumns2 = 2 * outColumns;

    long long ofr, ofc;
    // With flag set the output keeps the mosaic's coordinates, moved evenly past the output
    // margins; otherwise it starts right at those margins.
    if (region->flag) {
        ofr = fr;
        if (ofr < orm) ofr += EvenCeil(orm - ofr);
        ofc = fc;
        if (ofc < ocm) ofc += EvenCeil(ocm - ofc);
    } else {
        ofr = orm;
        ofc = ocm;
    }
    long long onr = nr, onc = nc;
    excess = ofr + onr - (static_cast<long long>(outRows) - orm);
    if (excess > 0) onr -= EvenCeil(excess);
    excess = ofc + onc - (static_cast<long long>(outColumns) - ocm);
    if (excess > 0) onc -= EvenCeil(excess);
    if (onr < nr) nr = onr;
    if (onc < nc) nc = onc;

    // Without a cell left, or with an area the margins put outside either
    // image, nothing can run.
    if (nr < 2 || nc < 2 || fr < 0 || fc < 0 || ofr < 0 || ofc < 0 || !FitsInt(fr) ||
        !FitsInt(fc) || !FitsInt(ofr) || !FitsInt(ofc) || !FitsInt(onr) || !FitsInt(onc) ||
        fr + nr > bayerRows || fc + nc > bayerColumns || ofr + nr > outRows ||
        ofc + nc > outColumns)
        return BM_FEHLER_GROESSE;

    // Stored only once all checks have passed: a refused call keeps the previous working area,
    // although the margins are already replaced.
    firstRow = static_cast<int>(fr);
    firstColumn = static_cast<int>(fc);
    rows = static_cast<int>(nr);
    columns = static_cast<int>(nc);
    outFirstRow = static_cast<int>(ofr);
    outFirstColumn = static_cast<int>(ofc);
    outWorkRows = rows;
    outWorkColumns = columns;

    abbildung.inputRows = bayerRows;
    abbildung.inputColumns = bayerColumns;
    abbildung.firstRow = firstRow;
    abbildung.firstColumn = firstColumn;
    abbildung.rowCount = rows;
    abbildung.columnCount = columns;
    abbildung.reserved1 = 0;
    abbildung.outputRows = outRows;
    abbildung.outputColumns = outColumns;
    abbildung.outputFirstRow = outFirstRow;
    abbildung.outputFirstColumn = outFirstColumn;
    abbildung.outputRowCount = static_cast<int>(onr);
    abbildung.outputColumnCount = static_cast<int>(onc);
    abbildung.reserved2 = 0;
    return 0;
}

// Places the row starts only; the cell cursors need UpdatePointerUndWerteZeilenanfang. The 1 means
// success here, unlike in ParameterInitUndCheck.
int BMFarbinterpolation::InitPointerBereich() {
    StartArea();
    return 1;
}

int BMFarbinterpolation::UpdatePointerUndWerteZeilenanfang() {
    StartRow();
    return 1;
}

int BMFarbinterpolation::UpdatePointerBayerzelle() {
    NextCell();
    return 1;
}

int BMFarbinterpolation::UpdatePointerZeilenende() {
    NextRowStep();
    return 1;
}

int BMFarbinterpolation::RandSpiegelung(CI2Matrix* plane) {
    MirrorPlane(plane);
    return 1;
}

// Narrows the stored output area for good, so a second call would cut it again.
int BMFarbinterpolation::RandSpiegelung(int top, int left, int bottom, int right) {
    NarrowForMirror(top, left, bottom, right);
    RandSpiegelung(red);
    RandSpiegelung(green);
    RandSpiegelung(blue);
    return 1;
}
