/*
 * Maps defect records onto an image and overwrites the affected pixels with predictions from
 * nearby samples. Geometry, offsets and lists have to be stored first, because the placement steps
 * read them to turn a list index into image positions. Those positions then go to the point,
 * column or row step, which picks a one-sided or two-sided form by distance from the border.
 * Predictions read the image being written, so a pixel repaired earlier can feed a later one.
 */
#include "defects/BlemishKorrekturFelder.h"

#include "pixcore/Matrizen.h"
#include "defects/BlemishAnzahlen.h"
#include "defects/BlemishKorrekturHilfen.h"
#include "pixcore/BlemishPixel.h"

#include <algorithm>

using namespace blemishkorrektur;

namespace {

// Predictions along one axis; X(k) is the sample k steps away.
struct Achse {
    // Needs up to three samples on the side being read; WaehleSeite has to confirm that before
    // Rechts or Links is called.
    const uint16_t* p;
    std::ptrdiff_t step;
    int X(int k) const { return p[k * step]; }
    // On a Bayer axis samples 1 and 3 share a colour and sample 2 has the colour of the pixel at
    // 0, so this is the local colour difference. With 100, 210, 104 it is 210 - 102 = 108, and
    // adding it to X(1) predicts 208.
    int Rechts() const { return X(2) - Halb(X(1), X(3)); }   // dR
    int Links() const { return X(-2) - Halb(X(-1), X(-3)); } // dL
};

} // namespace

// ---------------------------------------------------------------- BlemishBildFelder

BlemishBildFelder::BlemishBildFelder(int border)
    : image(nullptr), pixels(nullptr), pixelsEnd(nullptr), rows(0), columns(0), lastRow(-1), lastColumn(-1),
      twoRows(0), threeRows(0), rowOffset(0), columnOffset(0), borderRows(border), borderColumns(border) {}

// A null buffer passes only when a dimension is zero or negative, since nothing would then be read
// through it.
bool BlemishBildFelder::Usable(const CI2Matrix* im) {
    return im != nullptr && (im->data != nullptr || im->rows <= 0 || im->columns <= 0);
}

bool BlemishBildFelder::UsablePlanes(const CI2Matrix* first, const CI2Matrix* green, const CI2Matrix* third) {
    // This has to come first: the size comparison below dereferences all three planes.
    if (!Usable(first) || !Usable(green) || !Usable(third)) return false;
    return green->rows == first->rows && green->columns == first->columns && third->rows == first->rows &&
           third->columns == first->columns;
}

// Call again whenever the image changes, since the bounds are copies. Without pixels the sizes
// become 0, the last indices -1 and both pointers null, so every placement fails.
void BlemishBildFelder::TakeGeometry(int border) {
    borderRows = borderColumns = border;
    const bool has = image != nullptr && image->data != nullptr && image->rows > 0 && image->columns > 0;
    rows = has ? image->rows : 0;
    columns = has ? image->columns : 0;
    lastRow = rows - 1;
    lastColumn = columns - 1;
    twoRows = static_cast<int>(2LL * columns);
    threeRows = static_cast<int>(3LL * columns);
    pixels = has ? image->data : nullptr;
    // Widened before multiplying: 50000 x 50000 pixels would already overflow a 32-bit int.
    pixelsEnd = has ? image->data + static_cast<std::ptrdiff_t>(rows) * columns : nullptr;
}

// A null block is refused with -1 and leaves the previous offsets in force.
int BlemishBildFelder::StoreOffsets(const int* ints) {
    if (ints == nullptr) return -1;
    rowOffset = ints[0];
    columnOffset = ints[1];
    return 1;
}

int BlemishBildFelder::ReadOffsets(int* ints) const {
    if (ints == nullptr) return -1;
    ints[0] = rowOffset;
    ints[1] = columnOffset;
    return 1;
}

// At counts from this pointer, so it has to stand at the start of the buffer before any pixel is
// addressed. It relies on the row count from the last TakeGeometry.
int BlemishBildFelder::ResetPointer() {
    pixels = (image != nullptr && rows > 0) ? image->data : nullptr;
    return 1;
}

// ---------------------------------------------------------------- BlemishKorrekturFelder

BlemishKorrekturFelder::BlemishKorrekturFelder()
    : BlemishBildFelder(3), map(nullptr), pointCount(0), columnDefectCount(0), rowDefectCount(0), points(nullptr),
      columnDefects(nullptr), rowDefects(nullptr), minimum(1), maximum(16383) {}

void BlemishKorrekturFelder::TakeLists() {
    points = map ? map->points : nullptr;
    columnDefects = map ? map->columnDefects : nullptr;
    rowDefects = map ? map->rowDefects : nullptr;
    pointCount = points ? GehalteneAnzahl(map->pointCount, points->count) : 0;
    columnDefectCount = columnDefects ? GehalteneAnzahl(map->columnDefectCount, columnDefects->count) : 0;
    rowDefectCount = rowDefects ? GehalteneAnzahl(map->rowDefectCount, rowDefects->count) : 0;
}

// The index is tested against the stored count and the vector's current one, so a list that shrank
// after TakeLists is not read past its end. With a row offset of 990, sensor row 1000 becomes
// image row 10. The outputs may be written even when the result is false.
bool BlemishKorrekturFelder::PlacePoint(int index, int& r, int& c) const {
    if (points == nullptr || index < 0 || index >= pointCount || index >= points->count) return false;
    const PunktDefekt& d = points->data[index];
    r = Versetzt(d.row, rowOffset);
    c = Versetzt(d.column, columnOffset);
    return r >= 0 && r < rows && c >= 0 && c < columns;
}

bool BlemishKorrekturFelder::PlaceColumn(int index, int& c, int& first, int& last) const {
    if (columnDefects == nullptr || index < 0 || index >= columnDefectCount || index >= columnDefects->count)
        return false;
    const SpaltenDefekt& d = columnDefects->data[index];
    c = Versetzt(d.column, columnOffset);
    first = Versetzt(d.firstRow, rowOffset);
    last = Versetzt(d.lastRow, rowOffset);
    // Rejecting runs wholly outside comes before clipping; otherwise a run ending above the image
    // would be pulled onto row 0. In 100 rows, -5..20 is kept as 0..20.
    if (c < 0 || c >= columns || last < 0 || first >= rows) return false;
    first = std::max(first, 0);
    last = std::min(last, rows - 1);
    return true;
}

// Mirrors PlaceColumn with the axes swapped: the row has to lie inside, and the column run is
// clipped to the image.
bool BlemishKorrekturFelder::PlaceRow(int index, int& r, int& first, int& last) const {
    if (rowDefects == nullptr || index < 0 || index >= rowDefectCount || index >= rowDefects->count) return false;
    const ZeilenDefekt& d = rowDefects->data[index];
    r = Versetzt(d.row, rowOffset);
    first = Versetzt(d.firstColumn, columnOffset);
    last = Versetzt(d.lastColumn, columnOffset);
    if (r < 0 || r >= rows || last < 0 || first >= columns) return false;
    first = std::max(first, 0);
    last = std::min(last, columns - 1);
    return true;
}

namespace {

// Estimate and activity of one axis for the point prediction.
bool PunktAchse(const Achse& a, int pos, int n, long long& e, long long& activity) {
    // One-sided forms use the size of their single colour difference as activity, the inner form
    // the disagreement between both sides. The outputs are set only when true is returned.
    switch (WaehleSeite(pos, n)) {
    case kRechts: {
        const int dR = a.Rechts();
        e = a.X(1) + dR;
        activity = Abs(dR);
        return true;
    }
    case kLinks: {
        const int dL = a.Links();
        e = a.X(-1) + dL;
        activity = Abs(dL);
        return true;
    }
    case kBeide: {
        const int dR = a.Rechts();
        const int dL = a.Links();
        // Mean of both colour differences added to the mean of the direct neighbours. With dR =
        // 108, dL = 104 and neighbours 100 and 102 the estimate is 106 + 101 = 207, with activity
        // 4.
        e = (dR + dL) / 2 + Halb(a.X(1), a.X(-1));
        activity = Abs(dL - dR);
        return true;
    }
    case kKeine:
        break;
    }
    return false;
}

} // namespace

// Expects a position already accepted by PlacePoint. The axis with the lower activity wins, as the
// pixel probably lies along a smooth structure there; if only one axis has a form, that one is
// used. When neither has, the pixel stays as it is.
int BlemishKorrekturFelder::PointByActivity(int r, int c) {
    uint16_t* p = At(r, c);
    long long eH = 0, aH = 0, eV = 0, aV = 0;
    const bool h = PunktAchse(Achse{p, 1}, c, columns, eH, aH);
    const bool v = PunktAchse(Achse{p, columns}, r, rows, eV, aV);
    if (!h && !v) return 0;
    // A tie takes the vertical estimate.
    const long long e = (h && (!v || aH < aV)) ? eH : eV;
    *p = static_cast<uint16_t>(Klemme(e, minimum, maximum));
    return 1;
}

bool BlemishKorrekturFelder::LineValue(const uint16_t* p, int pos, int n, std::ptrdiff_t step, bool weighted,
                                       long long& value) {
    // The one-sided cases give the same value as the point prediction, X(1) + dR or X(-1) + dL.
    const Achse a{p, step};
    switch (WaehleSeite(pos, n)) {
    case kRechts:
        value = a.X(1) + a.X(2) - Halb(a.X(1), a.X(3));
        return true;
    case kLinks:
        value = a.X(-1) + a.X(-2) - Halb(a.X(-1), a.X(-3));
        return true;
    case kBeide: {
        const int dR = a.Rechts();
        const int dL = a.Links();
        if (weighted) {
            // Each side's prediction is weighted by the gradient of the
            // opposite side, so the smoother side counts more.
            const long long gL = Abs(a.X(-1) - a.X(-3));
            const long long gR = Abs(a.X(1) - a.X(3));
            if (gL + gR > 0) {
                // With a right prediction of 200, gR = 2, a left one of 230 and gL = 8, the result
                // is (200 * 8 + 230 * 2) / 10 = 206. The gradients are long long because such a
                // product can exceed 32 bits.
                value = ((a.X(1) + dR) * gL + (a.X(-1) + dL) * gR) / (gL + gR);
                return true;
            }
            // Both sides are flat, so the weights would divide by zero; the plain mean takes over.
            value = (dR + dL) / 2 + Halb(a.X(1), a.X(-1));
        } else {
            value = Halb(a.X(-1), a.X(1)) + (dL + dR) / 2;
        }
        return true;
    }
    case kKeine:
        break;
    }
    return false;
}

int BlemishKorrekturFelder::CorrectColumn(int c, int first, int last, bool weighted) {
    // The side depends only on c, so one test covers the whole run and LineValue cannot fail
    // inside the loop. In five columns the middle one has no form, while its neighbours do.
    if (WaehleSeite(c, columns) == kKeine) return 0;
    for (int r = first; r <= last; ++r) {
        // Samples come from the same row, left and right of the defect, so values written earlier
        // in this run are never read back.
        uint16_t* p = At(r, c);
        long long v = 0;
        LineValue(p, c, columns, 1, weighted, v);
        *p = static_cast<uint16_t>(Klemme(v, minimum, maximum));
    }
    return 1;
}

// The same rule turned by 90 degrees: a step of one image width reads the samples above and below,
// and the form depends on r alone.
int BlemishKorrekturFelder::CorrectRow(int r, int first, int last, bool weighted) {
    if (WaehleSeite(r, rows) == kKeine) return 0;
    for (int c = first; c <= last; ++c) {
        uint16_t* p = At(r, c);
        long long v = 0;
        LineValue(p, r, rows, columns, weighted, v);
        *p = static_cast<uint16_t>(Klemme(v, minimum, maximum));
    }
    return 1;
}
