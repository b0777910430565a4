/*
 * Reduces a Bayer mosaic to three colour planes and enlarges images, either by repeating pixels or
 * by two with averaged in-between pixels. The enlargements check that the result fits before they
 * write, and work on row-major data with the input and output widths kept apart, since out may be
 * larger than needed.
 */
#include "core/BildAbtastung.h"

#include "core/BildFunktionen.h"
#include "pixcore/Matrizen.h"

#include <algorithm>
#include <cstdint>

int BayerUnterAbtastung(int step, int phase, CI2Matrix* bayer, CI2Matrix* first, CI2Matrix* second,
                        CI2Matrix* third) {
    // An even step lands on the same mosaic colour each time; an odd one would alternate between
    // colours. A step of 3 becomes 2.
    step -= step % 2;
    // Phase 2, for example, gives r = 1 and c = 0: red in odd rows and even columns.
    const int r = (phase >> 1) & 1, c = phase & 1;
    const int result = BildUnterAbtastung(step, r, c, bayer, first);
    BildUnterAbtastung(step, r, 1 - c, bayer, second);
    BildUnterAbtastung(step, 1 - r, 1 - c, bayer, third);
    return result;
}

int BildVergroesserung(int factor, CI2Matrix* in, CI2Matrix* out) {
    if (factor < 1 || int64_t(factor) * in->columns > out->columns || int64_t(factor) * in->rows > out->rows)
        return -1;
    if (out->rows <= 0 || out->columns <= 0 || !out->data) return 0;
    // Negative sizes count as empty, so out is then filled with zeros.
    const int rows = std::max(in->rows, 0), cols = std::max(in->columns, 0);
    const int64_t oc = out->columns;
    for (int r = 0; r < rows; ++r) {
        const uint16_t* src = in->data + int64_t(r) * cols;
        for (int k = 0; k < factor; ++k) {
            uint16_t* dst = out->data + (int64_t(r) * factor + k) * oc;
            int64_t j = 0;
            for (int c = 0; c < cols; ++c)
                for (int f = 0; f < factor; ++f) dst[j++] = src[c];
            std::fill(dst + j, dst + oc, uint16_t(0));
        }
    }
    // Clears the rows below the enlarged image; the columns to its right were cleared row by row
    // above.
    std::fill(out->data + int64_t(rows) * factor * oc, out->data + int64_t(out->rows) * oc, uint16_t(0));
    return 0;
}

int BildVergroesserung2(CI2Matrix* in, CI2Matrix* out) {
    if (2 * int64_t(in->columns) > out->columns || 2 * int64_t(in->rows) > out->rows) return -1;
    if (in->rows <= 0 || in->columns <= 0 || !in->data || !out->data) return 0;
    const int rows = in->rows, cols = in->columns;
    const int64_t oc = out->columns;
    for (int r = 0; r < rows; ++r) {
        const uint16_t* row = in->data + int64_t(r) * cols;
        // The last row has no lower neighbour: both output rows are the same.
        const uint16_t* below = r + 1 < rows ? row + cols : row;
        uint16_t* top = out->data + 2 * int64_t(r) * oc;
        uint16_t* bottom = top + oc;
        for (int c = 0; c < cols; ++c) {
            // The last column is its own right neighbour, so no value of the next row is mixed in.
            const int cr = c + 1 < cols ? c + 1 : c;
            const int g = row[c], f = row[cr], d = below[c], e = below[cr];
            top[2 * c] = static_cast<uint16_t>(g);
            top[2 * c + 1] = static_cast<uint16_t>((g + f) >> 1);
            bottom[2 * c] = static_cast<uint16_t>((g + d) >> 1);
            // For g = 10, f = 20, d = 30, e = 41 the block is 10, 15 over 20, 25; the sums are
            // formed in int and cannot overflow.
            bottom[2 * c + 1] = static_cast<uint16_t>((g + f + d + e) >> 2);
        }
    }
    return 0;
}
