/*
 * Builds difference images of a matrix against its own shifted pixels, or against the mean of two
 * of them. Each entry point checks sizes and step before it writes, then hands its lines to a
 * shared routine: rows with stride 1, columns with the matrix width as stride. Both matrix
 * pointers are dereferenced at once and must be valid.
 */
#include "core/VersatzDifferenzen.h"

#include "pixcore/Matrizen.h"
#include "core/Numerik.h"

#include <cstdint>

namespace {

using pixcore::ToSample;

bool Usable(const CI2Matrix* in, const CI2Matrix* out) {
    // Equal empty matrices pass without data pointers, because the loops then touch nothing.
    return in->rows == out->rows && in->columns == out->columns &&
           (in->rows <= 0 || in->columns <= 0 || (in->data && out->data));
}

// One line of n samples `stride` apart: the difference to the partner
// `step` samples on.
void ShiftedLine(const uint16_t* in, uint16_t* out, int64_t stride, int n, int step, int offset) {
    const uint16_t fill = static_cast<uint16_t>(offset);
    for (int i = 0; i < n; ++i) {
        const int64_t j = int64_t(i) + step;
        out[i * stride] = (j >= 0 && j < n) ? ToSample(int64_t(in[j * stride]) - in[i * stride] + offset) : fill;
    }
}

void MeanLine(const uint16_t* in, uint16_t* out, int64_t stride, int n, int s, int offset) {
    const uint16_t fill = static_cast<uint16_t>(offset);
    for (int i = 0; i < n; ++i) {
        if (i < s || i >= n - s) {
            out[i * stride] = fill;
            continue;
        }
        // The shift rounds down: neighbours 10 and 13 give 11, so a centre of 50 with offset 100
        // yields 139.
        const int64_t mean = (int64_t(in[(i - s) * stride]) + in[(i + s) * stride]) >> 1;
        out[i * stride] = ToSample(int64_t(in[i * stride]) + offset - mean);
    }
}

// Works in 64 bits, so neither the smallest int nor the doubling in the mean forms overflows.
constexpr auto& Abs = pixcore::Abs<int64_t>;

} // namespace

int ZeilenVersatzDifferenz(int offset, int step, CI2Matrix* in, CI2Matrix* out) {
    if (!Usable(in, out) || Abs(step) > in->columns) return -1;
    for (int r = 0; r < in->rows; ++r)
        ShiftedLine(in->data + int64_t(r) * in->columns, out->data + int64_t(r) * in->columns, 1, in->columns, step,
                    offset);
    return 0;
}

int SpaltenVersatzDifferenz(int offset, int step, CI2Matrix* in, CI2Matrix* out) {
    if (!Usable(in, out) || Abs(step) > in->rows) return -1;
    for (int c = 0; c < in->columns; ++c)
        ShiftedLine(in->data + c, out->data + c, in->columns, in->rows, step, offset);
    return 0;
}

int ZeilenVersatzDifferenzZumMittel(int offset, int step, CI2Matrix* in, CI2Matrix* out) {
    // When 2 * |step| equals the width no pixel has both partners, and every row becomes the
    // offset.
    if (!Usable(in, out) || 2 * Abs(step) > in->columns) return -1;
    const int s = static_cast<int>(Abs(step));
    for (int r = 0; r < in->rows; ++r)
        MeanLine(in->data + int64_t(r) * in->columns, out->data + int64_t(r) * in->columns, 1, in->columns, s, offset);
    return 0;
}

int SpaltenVersatzDifferenzZumMittel(int offset, int step, CI2Matrix* in, CI2Matrix* out) {
    if (!Usable(in, out) || 2 * Abs(step) > in->rows) return -1;
    const int s = static_cast<int>(Abs(step));
    for (int c = 0; c < in->columns; ++c) MeanLine(in->data + c, out->data + c, in->columns, in->rows, s, offset);
    return 0;
}
