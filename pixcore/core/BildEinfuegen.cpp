/*
 * Pastes one image into another by working out a target position and the part of the source that
 * fits there, then handing both to the region copies. The centring forms only compute a position
 * and continue in the form that takes one. Positions are clamped at the top and left by the
 * centring code, while Placed cuts the source at the bottom and right.
 */
#include "core/BildEinfuegen.h"

#include "core/BildFunktionen.h"
#include "pixcore/Matrizen.h"

#include <cstdint>

namespace {

// The whole source, cut where it would reach beyond the target.
CBereich Placed(const CPunkt* at, int inRows, int inColumns, int outRows, int outColumns) {
    // Source coordinates with inclusive last row and column.
    CBereich r;
    r.firstRow = 0;
    r.firstColumn = 0;
    r.lastRow = inRows - 1;
    r.lastColumn = inColumns - 1;
    // A source of 100 columns placed at column 950 of a target 1000 wide gets lastColumn 49, so 50
    // columns are copied. The sum is 64-bit because the position comes from the caller. A negative
    // position is not cut here but passed on to the copy.
    if (int64_t(at->column) + inColumns > outColumns)
        r.lastColumn = static_cast<int>(int64_t(outColumns) - at->column - 1);
    if (int64_t(at->row) + inRows > outRows) r.lastRow = static_cast<int>(int64_t(outRows) - at->row - 1);
    return r;
}

// Position that centres a source of the given size on the point.
CPunkt AroundPoint(const int* point, int inRows, int inColumns) {
    // Five rows around row 10 start at 8 and end at 12; an even size such as 4 covers 8 to 11,
    // with the extra row before the point.
    CPunkt at(point[0] - inRows / 2, point[1] - inColumns / 2);
    // Near the top or left edge the source is moved inward rather than cropped, so it is no longer
    // centred on the point.
    if (at.row < 0) at.row = 0;
    if (at.column < 0) at.column = 0;
    return at;
}

} // namespace

int BildEinfuegen(const CPunkt* at, CI2Matrix* in, CI2Matrix* out) {
    const CBereich r = Placed(at, in->rows, in->columns, out->rows, out->columns);
    return BVA_CopyMatrix(&r, in, at, out);
}

int BildEinfuegenZentriert(CI2Matrix* in, CI2Matrix* out) {
    CPunkt at((out->rows - in->rows) / 2, (out->columns - in->columns) / 2);
    // A source larger than the target would start at a negative position; it starts at 0 instead
    // and loses its lower or right part.
    if (at.row < 0) at.row = 0;
    if (at.column < 0) at.column = 0;
    return BildEinfuegen(&at, in, out);
}

int BildEinfuegenUmPunkt(const int* point, CI2Matrix* in, CI2Matrix* out) {
    const CPunkt at = AroundPoint(point, in->rows, in->columns);
    return BildEinfuegen(&at, in, out);
}

int BildEinfuegenUeberSchwelle(const CPunkt* at, C3I2Matrizen* in, C3I2Matrizen* out, int t1, int t2, int t3) {
    const CBereich r = Placed(at, in->rows, in->columns, out->rows, out->columns);
    return BVA_CopyMatrix2(&r, in, at, out, t1, t2, t3);
}

int BildEinfuegenUeberSchwelle(const CPunkt* at, CI2Matrix* in, CI2Matrix* out, int threshold) {
    const CBereich r = Placed(at, in->rows, in->columns, out->rows, out->columns);
    return BVA_CopyMatrix2(&r, in, at, out, threshold);
}

int BildEinfuegenUeberSchwelleUmPunkt(const int* point, C3I2Matrizen* in, C3I2Matrizen* out, int t1, int t2,
                                      int t3) {
    const CPunkt at = AroundPoint(point, in->rows, in->columns);
    return BildEinfuegenUeberSchwelle(&at, in, out, t1, t2, t3);
}

int BildEinfuegenUeberSchwelleUmPunkt(const int* point, CI2Matrix* in, CI2Matrix* out, int threshold) {
    const CPunkt at = AroundPoint(point, in->rows, in->columns);
    return BildEinfuegenUeberSchwelle(&at, in, out, threshold);
}

int BildXOREinfuegen(const CPunkt* at, CI2Matrix* in, CI2Matrix* out) {
    const CBereich r = Placed(at, in->rows, in->columns, out->rows, out->columns);
    return BVA_XORMatrix(&r, in, at, out, 0);
}

int BildXOREinfuegenUmPunkt(const int* point, CI2Matrix* in, CI2Matrix* out) {
    const CPunkt at = AroundPoint(point, in->rows, in->columns);
    return BildXOREinfuegen(&at, in, out);
}
