/*
 * Computes absolute differences between neighbouring samples of 16-bit planes, with no state kept
 * between calls. Most exported functions just fix the distance, 1 or 2, for a shared worker that
 * compares the plane sizes and then fills out; the diagonal operator has its own loop. Input and
 * output need separate planes, because left and upper neighbours are read after their own results
 * have been stored.
 */
#include "core/Gradient.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Equal dimensions let one offset, built from the input's columns, address both planes.
bool SameSize(const CI2Matrix* a, const CI2Matrix* b) {
    return a->columns == b->columns && a->rows == b->rows;
}

// Samples widen to int before the subtraction, so 3 - 10 gives -7 and then 7 instead of wrapping.
inline int AbsDiff(int a, int b) { return std::abs(a - b); }

// Combined operator at distance d: horizontal difference plus half the
// vertical one, for pixels d away from every border.
int Combined(int d, CI2Matrix* in, CI2Matrix* out) {
    if (!SameSize(in, out)) return -1;
    const std::ptrdiff_t c = in->columns;
    // With fewer than 2d + 1 rows or columns no pixel qualifies, and the call returns 0 with out
    // unchanged.
    for (int r = d; r <= in->rows - 1 - d; ++r) {
        const uint16_t* x = in->data + r * c;
        uint16_t* o = out->data + r * c;
        // Left 10, right 14, above 20 and below 27 give 4 + (7 >> 1) = 7.
        for (int col = d; col <= in->columns - 1 - d; ++col)
            o[col] = static_cast<uint16_t>(AbsDiff(x[col + d], x[col - d]) +
                                           (AbsDiff(x[col + d * c], x[col - d * c]) >> 1));
    }
    return 0;
}

// Along rows: columns d .. C-1-d get |x(c+d) - x(c-d)|, the outer d are 0.
int AlongRows(int d, CI2Matrix* in, CI2Matrix* out) {
    if (!SameSize(in, out)) return -1;
    const int columns = in->columns;
    for (int r = 0; r < in->rows; ++r) {
        const uint16_t* x = in->data + static_cast<std::ptrdiff_t>(r) * columns;
        uint16_t* o = out->data + static_cast<std::ptrdiff_t>(r) * columns;
        // The border test precedes the neighbour reads and keeps them inside the row: with d = 2,
        // five columns leave a difference in column 2 alone, four columns none.
        for (int col = 0; col < columns; ++col)
            o[col] = (col < d || col > columns - 1 - d)
                         ? 0
                         : static_cast<uint16_t>(AbsDiff(x[col + d], x[col - d]));
    }
    return 0;
}

// Along columns: rows d .. R-1-d get |x(r+d) - x(r-d)|, the outer d are 0.
int AlongColumns(int d, CI2Matrix* in, CI2Matrix* out) {
    if (!SameSize(in, out)) return -1;
    const std::ptrdiff_t c = in->columns;
    const int rows = in->rows;
    for (int col = 0; col < in->columns; ++col) {
        const uint16_t* x = in->data + col;
        uint16_t* o = out->data + col;
        for (int r = 0; r < rows; ++r)
            o[r * c] = (r < d || r > rows - 1 - d)
                           ? 0
                           : static_cast<uint16_t>(AbsDiff(x[(r + d) * c], x[(r - d) * c]));
    }
    return 0;
}

} // namespace

int GradientenBetrag1(CI2Matrix* in, CI2Matrix* out) { return Combined(1, in, out); }
int GradientenBetrag2(CI2Matrix* in, CI2Matrix* out) { return Combined(2, in, out); }

int DiagonalGradientenBetrag1(CI2Matrix* in, CI2Matrix* out) {
    if (!SameSize(in, out)) return -1;
    const std::ptrdiff_t c = in->columns;
    for (int r = 0; r < in->rows; ++r) {
        const uint16_t* x = in->data + r * c;
        uint16_t* o = out->data + r * c;
        for (int col = 0; col < in->columns; ++col) {
            // Without this, column 0 would take the previous row's last sample as its left
            // neighbour.
            if (r == 0 || col == 0) {
                o[col] = 0;
                continue;
            }
            // The pixel is the lower right of a 2 x 2 block: 10, 20 above 30, 50 gives 40 + (10 >>
            // 1) = 45.
            o[col] = static_cast<uint16_t>(AbsDiff(x[col - c - 1], x[col]) +
                                           (AbsDiff(x[col - c], x[col - 1]) >> 1));
        }
    }
    return 0;
}

int ZeilenGradientenBetrag1(CI2Matrix* in, CI2Matrix* out) { return AlongRows(1, in, out); }
int ZeilenGradientenBetrag2(CI2Matrix* in, CI2Matrix* out) { return AlongRows(2, in, out); }
int SpaltenGradientenBetrag1(CI2Matrix* in, CI2Matrix* out) { return AlongColumns(1, in, out); }
int SpaltenGradientenBetrag2(CI2Matrix* in, CI2Matrix* out) { return AlongColumns(2, in, out); }
