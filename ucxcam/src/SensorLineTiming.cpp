/*
 * Places an exposure on a grid of whole sensor lines taken from one row of a constant table.
 * RoundToLineGrid uses AlignLineStart to test the caller's start, then picks one of the row's two
 * sets and computes the position from it. Neither function keeps state.
 */
#include "SensorLineTiming.h"

#include <algorithm>

namespace ucx {
namespace {

struct LineSet {
    uint32_t lineClocks;
    uint32_t groupLines;
    uint32_t start;
};

struct TimingRow {
    LineSet a, b;
};

constexpr uint32_t kRowCount = 9;
constexpr uint32_t kCountedRow = 8;   // the row that counts from the camera's start word
constexpr uint32_t kCountedBase = 436050;
constexpr uint32_t kCountedStep = 4690;

constexpr TimingRow kTiming[kRowCount] = {
    {{3835, 474, 5675}, {3835, 474, 5675}},
    {{4690, 144, 431360}, {3835, 113, 5675}},
    {{4690, 144, 162910}, {3835, 43, 5675}},
    {{4690, 144, 162910}, {3835, 43, 5675}},
    {{4690, 144, 162910}, {3835, 43, 5675}},
    {{4690, 144, 162910}, {3835, 43, 5675}},
    {{4459, 303, 6844}, {4459, 303, 6844}},
    {{4690, 144, 6440}, {4690, 144, 6440}},
    {{4690, 144, 431360}, {4690, 144, 431360}},
};

} // namespace

int32_t AlignLineStart(uint32_t& out, uint32_t start, uint32_t offset, uint32_t row) {
    out = 0;
    if (row >= kRowCount) return kLineGridBadRow;
    if (row == kCountedRow) {
        // Alignment applies to start plus offset, and the offset is taken off again. Start 444000
        // with offset 1000 gives 445000, one whole step past the base, so out is 440740 - 1000 =
        // 439740. Aligning that value again returns it unchanged.
        const uint32_t sum = start + offset;
        out = sum < kCountedBase ? kCountedBase - offset
                                 : kCountedBase + kCountedStep * ((sum - kCountedBase) / kCountedStep) - offset;
    }
    return kLineGridOk;
}

int32_t RoundToLineGrid(uint32_t& out, uint32_t exposure, uint32_t start, uint32_t offset, uint32_t row) {
    out = 0;
    if (row >= kRowCount) return kLineGridBadRow;
    uint32_t aligned;
    AlignLineStart(aligned, start, offset, row);
    // For rows other than 8 the aligned value is 0, so those rows accept only a start of 0.
    if (aligned != start) return kLineGridStartOffGrid;
    if (row == kCountedRow) exposure += start;

    const TimingRow& t = kTiming[row];
    const uint32_t xA = exposure + t.a.lineClocks - 1;
    const uint32_t xB = exposure + t.b.lineClocks - 1;
    // On row 2 an exposure of 100000 gives xA 104689, below 162910, so set b applies.
    const bool useB = xA < t.a.start;
    const LineSet& set = useB ? t.b : t.a;
    const uint32_t x = useB ? xB : xA;
    // Below the set's start the unsigned subtraction would wrap, so k stays 0.
    const uint32_t k = x < set.start ? 0 : (x - set.start) / set.lineClocks;
    // With 144 lines in a group, k 143 is moved back to 142, while k 144 opens the next group and
    // stays.
    const uint32_t line = set.groupLines * (k / set.groupLines) + std::min(set.groupLines - 2, k % set.groupLines);
    out = set.start + set.lineClocks * line;
    if (row == kCountedRow) out -= start;
    return kLineGridOk;
}

} // namespace ucx
