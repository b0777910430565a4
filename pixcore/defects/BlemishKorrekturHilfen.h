#pragma once
// Arithmetic shared by the Bayer defect corrections. Kept in one place so the
// point, line, double-column and cluster corrections round, clamp and place
// defects the same way.
#include "core/Numerik.h"
#include "pixcore/BlemishDefekte.h"

#include <cstddef>
#include <cstdint>

namespace blemishkorrektur {

// Mean of two non-negative values, rounded down.
inline int Halb(int a, int b) { return (a + b) / 2; }

using pixcore::Abs;

// Clamp of an integer prediction into the grey range.
inline int Klemme(long long v, int minimum, int maximum) {
    return static_cast<int>(pixcore::Clamp<long long>(v, minimum, maximum));
}

// A double prediction becomes a pixel: truncated toward zero, then clamped.
inline int KlemmeDouble(double v, int minimum, int maximum) { return pixcore::TruncClamp(v, minimum, maximum); }

// An estimate that is only blended further: truncated toward zero, held
// inside a range where every later integer product stays exact.
inline int KappeDouble(double v) { return pixcore::TruncClamp(v, -(1 << 30), 1 << 30); }

// Image coordinate of a sensor coordinate. Offsets come from parameter
// blocks and coordinates from files, so the difference is formed wide and
// anything outside int becomes a value that fails every placement test.
inline int Versetzt(int value, int offset) {
    const long long d = static_cast<long long>(value) - offset;
    return static_cast<int>(pixcore::Clamp(d, -(1LL << 30), 1LL << 30));
}

// Which samples a prediction along one axis may use at position `pos` of an
// axis of `n` samples: the near-border forms reach three samples into one
// side, the inner form three into both. An axis too short for the one-sided
// form at this position has no form at all.
enum Seite { kBeide, kRechts, kLinks, kKeine };

inline Seite WaehleSeite(int pos, int n) {
    if (pos < 3) return pos + 3 <= n - 1 ? kRechts : kKeine;
    if (n - 1 - pos < 3) return kLinks;
    return kBeide;
}

// A buffer step split into whole rows and a column move of -1, 0 or 1, so a
// sample k steps away can be tested against the image instead of the buffer:
// a horizontal or diagonal line must not run on into the neighbouring row.
struct Richtung {
    int dr;
    int dc;
};

inline Richtung ZerlegeSchritt(int step, int columns) {
    if (columns <= 0) return {0, 0};
    for (int dc : {0, 1, -1}) {
        const int rest = step - dc;
        if (rest % columns == 0) return {rest / columns, dc};
    }
    return {0, 0};  // not a line of this image: no sample beside the pixel counts as inside
}

inline bool Innen(int r, int c, Richtung d, int k, int rows, int columns) {
    const long long rr = r + static_cast<long long>(k) * d.dr;
    const long long cc = c + static_cast<long long>(k) * d.dc;
    return (d.dr != 0 || d.dc != 0) && rr >= 0 && rr < rows && cc >= 0 && cc < columns;
}

// Image column and row range of a double column, its lines reaching
// `border` pixels on every side: false when the pair lies in the left or
// right margin or its rows lie wholly in the top or bottom one; the rows
// are clipped to the inner area.
inline bool PlatziereDoppelSpalte(const DoppelSpaltenDefekt& d, int rowOffset, int columnOffset, int rows,
                                  int columns, int border, int& column, int& first, int& last) {
    column = Versetzt(d.column, columnOffset);
    first = Versetzt(d.firstRow, rowOffset);
    last = Versetzt(d.lastRow, rowOffset);
    if (column < border || column >= columns - border - 1 || last < border || first >= rows - border - 1)
        return false;
    first = first > border ? first : border;
    last = last < rows - border - 1 ? last : rows - border - 1;
    return true;
}

// Image position of a cluster's top-left pixel when the whole box, its mask
// and a margin of `border` pixels on every side lie inside the image.
inline bool PlatziereCluster(const ClusterDefekt& k, int rowOffset, int columnOffset, int rows, int columns,
                             int border, int& row, int& column) {
    if (k.mask == nullptr || k.width < 1 || k.height < 1) return false;
    row = Versetzt(k.row, rowOffset);
    column = Versetzt(k.column, columnOffset);
    return column >= border && static_cast<long long>(column) + k.width - 1 <= columns - 1 - border &&
           row >= border && static_cast<long long>(row) + k.height - 1 <= rows - 1 - border;
}

} // namespace blemishkorrektur
