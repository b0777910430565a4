#pragma once
// The line grid of the sensors that expose in whole lines: an exposure in
// sensor clocks is put on the grid of the sensor's timing row (0 to 8).
// Each row has two sets {line clocks, group lines, start}; within a group of
// lines the position never reaches the group's last line. Row 8 counts from
// a start word the camera reports, aligned to its own grid of 4690 clocks
// from 436050. The camera object's type-5 sensors use rows 0, 2, 6, 7, 8.
#include <cstdint>

namespace ucx {

enum : int32_t {
    kLineGridOk = 0,
    kLineGridBadRow = -1,
    kLineGridStartOffGrid = -2,   // the start is not where AlignLineStart puts it
};

// out: the start aligned for the row (0 for every row but 8). Unsigned 32-bit
// arithmetic.
int32_t AlignLineStart(uint32_t& out, uint32_t start, uint32_t offset, uint32_t row);

// out: the exposure rounded down onto the row's line grid (0 on failure).
int32_t RoundToLineGrid(uint32_t& out, uint32_t exposure, uint32_t start, uint32_t offset, uint32_t row);

} // namespace ucx
