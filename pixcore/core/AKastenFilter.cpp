/*
 * Computes a box mean in time independent of the window size per pixel, by updating sums instead
 * of adding up each window. KastenMittelung sets up the buffers and then feeds the rows through
 * the ZeilenFilter steps, whose order is fixed because they share the column sums and the
 * advancing row pointers. Each input row is reduced once to horizontal sums, kept in a ring so
 * that they can be subtracted when the row leaves the window. Output row r is written after input
 * row r + L was read.
 */
#include "core/AKastenFilter.h"

#include "pixcore/Ablauf.h"
#include "base/Alloc.h"
#include "core/RandRegeln.h"

AKastenFilter000::AKastenFilter000()
    : in(nullptr), out(nullptr), rows(0), columns(0), inPixel(nullptr), outPixel(nullptr),
      inRow(nullptr), outRow(nullptr), monitor(nullptr), ringSize(0), ring(nullptr),
      ringEnd(nullptr), columnSums(nullptr), ringWriteRow(nullptr), ringSubtractRow(nullptr),
      ringCursor(nullptr), leavingCursor(nullptr), columnCursor(nullptr), length(0),
      lengthMinusOne(0), window(0), divisor(0) {}

AKastenFilter000::~AKastenFilter000() = default;

// A row keeps its slot until row inputRow + window + 1 takes it. With L = 2 there are 5 slots: row
// 7 overwrites row 2 in slot 2, while row 3, which leaves at that step, is still intact. inputRow
// must not be negative.
int64_t* AKastenFilter000::RingRow(int inputRow) const {
    return ring + static_cast<std::size_t>(inputRow % (window + 1)) * static_cast<std::size_t>(columns);
}

int AKastenFilter000::KastenMittelung(int L, CI2Matrix* input, CI2Matrix* output) {
    length = L;
    in = input;
    out = output;
    // Stands outside the try block because it cleans up after itself: it throws before allocating
    // or releases a partial allocation first.
    ParameterInitUndCheck();
    try {
        for (int i = 0; i <= L - 2; ++i) {
            ringWriteRow = RingRow(i);
            ZeilenFilter0();
        }
        ringWriteRow = RingRow(L - 1);
        // Output row 0 needs the mirrored rows too. For L = 3 it covers rows -2 to 3, where -2
        // repeats row 1 and -1 repeats row 0, so rows 0 and 1 count twice. Doubling must happen
        // exactly here, before row L - 1 is added.
        ZeilenFilter1();
        ringWriteRow = RingRow(L);
        ZeilenFilter1_2();
        // Output rows 1 .. L-1: the rows that leave are the top mirror's.
        for (int i = L + 1; i <= 2 * L - 1; ++i) {
            ringWriteRow = RingRow(i);
            ringSubtractRow = RingRow(pixcore::SpiegelMitRand(i - 2 * L, rows));
            ZeilenFilter2();
            if (monitor) monitor->UpdatePixelCounter(columns);
        }
        for (int i = 2 * L; i < rows; ++i) {
            ringWriteRow = RingRow(i);
            ringSubtractRow = RingRow(i - 2 * L);
            ZeilenFilter2();
            if (monitor) monitor->UpdatePixelCounter(columns);
        }
        // The last L output rows take the bottom rows again, mirrored.
        for (int q = rows - L; q < rows; ++q) {
            // With 10 rows and L = 3, output rows 7, 8 and 9 take in rows 9, 8 and 7 again and
            // drop rows 4, 5 and 6, all of which the ring still holds.
            ringWriteRow = RingRow(pixcore::SpiegelMitRand(q + L, rows));
            ringSubtractRow = RingRow(q - L);
            ZeilenFilter3();
            if (monitor) monitor->UpdatePixelCounter(columns);
        }
    } catch (...) {
        ParameterExit();
        throw;
    }
    ParameterExit();
    return 1;
}

int AKastenFilter000::ParameterInitUndCheck() {
    if (out->columns != in->columns || out->rows != in->rows) throw 8;
    rows = in->rows;
    columns = in->columns;
    // Widened before doubling, so a huge length is rejected below instead of overflowing.
    const int64_t w = 2 * static_cast<int64_t>(length);
    if (length < 1 || w > columns - 2 || w > rows - 2) throw 7;
    lengthMinusOne = length - 1;
    window = static_cast<int>(w);
    divisor = w * w;
    ringSize = static_cast<std::size_t>(columns) * static_cast<std::size_t>(window + 1);
    ring = static_cast<int64_t*>(pfbase::Calloc(ringSize, sizeof(int64_t)));
    // The zero fill is needed because the sums are built up by adding from the first row on.
    columnSums = static_cast<int64_t*>(pfbase::Calloc(static_cast<std::size_t>(columns), sizeof(int64_t)));
    if (!ring || !columnSums) {
        ParameterExit();
        throw 2;
    }
    ringEnd = ring + ringSize;
    ringWriteRow = ring;
    ringSubtractRow = ring;
    inRow = in->data;
    outRow = out->data;
    inPixel = inRow;
    outPixel = outRow;
    return 1;
}

int AKastenFilter000::ParameterExit() {
    pfbase::Free(ring);
    pfbase::Free(columnSums);
    ring = ringEnd = columnSums = nullptr;
    ringWriteRow = ringSubtractRow = ringCursor = leavingCursor = columnCursor = nullptr;
    return 1;
}

// Window sums of the current input row into the ring row, added to the
// column sums. Position p covers p - (L-1) .. p + L, mirrored about the
// half-pixel line beyond each end: x(-k) = x(k-1), x(N-1+k) = x(N-k).
void AKastenFilter000::HorizontalSums() {
    const int n = columns;
    const uint16_t* x = inRow;
    auto at = [x, n](int i) -> int64_t { return x[pixcore::SpiegelMitRand(i, n)]; };
    int64_t sum = 0;
    for (int i = -lengthMinusOne; i <= length; ++i) sum += at(i);
    ringCursor = ringWriteRow;
    columnCursor = columnSums;
    for (int p = 0; p < n; ++p) {
        // Moving from p - 1 to p brings in sample p + L and drops p - L, the old left end.
        if (p > 0) sum += at(p + length) - at(p - length);
        *ringCursor++ = sum;
        *columnCursor++ += sum;
    }
    inRow += n;
    inPixel = inRow;
}

void AKastenFilter000::WriteOutputRow() {
    outPixel = outRow;
    columnCursor = columnSums;
    // The quotient is cut, not rounded. It fits 16 bits because the sum holds exactly divisor
    // samples, so a constant plane keeps its value.
    for (int c = 0; c < columns; ++c) *outPixel++ = static_cast<uint16_t>(*columnCursor++ / divisor);
    outRow += columns;
}

int AKastenFilter000::ZeilenFilter0() {
    HorizontalSums();
    return 1;
}

int AKastenFilter000::ZeilenFilter1() {
    for (int c = 0; c < columns; ++c) columnSums[c] *= 2;
    HorizontalSums();
    return 1;
}

int AKastenFilter000::ZeilenFilter1_2() {
    HorizontalSums();
    WriteOutputRow();
    return 1;
}

int AKastenFilter000::ZeilenFilter2() {
    HorizontalSums();
    leavingCursor = ringSubtractRow;
    columnCursor = columnSums;
    // Subtracting after the new row was stored works because the ring has one row more than the
    // window.
    for (int c = 0; c < columns; ++c) *columnCursor++ -= *leavingCursor++;
    WriteOutputRow();
    return 1;
}

int AKastenFilter000::ZeilenFilter3() {
    ringCursor = ringWriteRow;
    leavingCursor = ringSubtractRow;
    columnCursor = columnSums;
    // The input is used up by now, so both the entering and the leaving row come from the ring and
    // inRow stays untouched.
    for (int c = 0; c < columns; ++c) *columnCursor++ += *ringCursor++ - *leavingCursor++;
    WriteOutputRow();
    return 1;
}
