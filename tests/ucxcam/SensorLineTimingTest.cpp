#include "SensorLineTiming.h"

#include <gtest/gtest.h>

namespace {

using ucx::AlignLineStart;
using ucx::RoundToLineGrid;

TEST(SensorLineTiming, OnlyTheCountedRowHasAStart) {
    uint32_t out = 7;
    for (uint32_t row = 0; row < 8; ++row) {
        EXPECT_EQ(AlignLineStart(out, 123456, 99, row), ucx::kLineGridOk);
        EXPECT_EQ(out, 0u) << row;
    }
    // Below the grid's first line: its first line.
    EXPECT_EQ(AlignLineStart(out, 1000, 50, 8), ucx::kLineGridOk);
    EXPECT_EQ(out, 436050u - 50);
    // Down to the grid line at or below start + offset.
    EXPECT_EQ(AlignLineStart(out, 436050 + 3 * 4690 + 17, 0, 8), ucx::kLineGridOk);
    EXPECT_EQ(out, 436050u + 3 * 4690);
    EXPECT_EQ(AlignLineStart(out, 0, 0, 9), ucx::kLineGridBadRow);
    EXPECT_EQ(out, 0u);
}

TEST(SensorLineTiming, ExposuresRoundUpToTheNextLineOfTheGrid) {
    // Row 0: lines of 3835 clocks from 5675, groups of 474.
    uint32_t out;
    struct Case {
        uint32_t exposure, rounded;
    } cases[] = {
        {0, 5675},                      // the shortest exposure is the start
        {5675, 5675},                   // on the grid
        {5676, 5675 + 3835},            // just past it: the next line
        {5675 + 10 * 3835, 5675 + 10 * 3835},
        // The last line of a group is never used: line 473 falls back to 472,
        // line 474 opens the next group.
        {5675 + 473 * 3835, 5675 + 472 * 3835},
        {5675 + 474 * 3835, 5675 + 474 * 3835},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RoundToLineGrid(out, c.exposure, 0, 0, 0), ucx::kLineGridOk);
        EXPECT_EQ(out, c.rounded) << c.exposure;
    }
}

TEST(SensorLineTiming, ShortExposuresUseTheSecondSet) {
    // Row 1: set A starts at 431360 (lines of 4690), set B at 5675.
    uint32_t out;
    EXPECT_EQ(RoundToLineGrid(out, 1000, 0, 0, 1), ucx::kLineGridOk);
    EXPECT_EQ(out, 5675u);
    EXPECT_EQ(RoundToLineGrid(out, 431360, 0, 0, 1), ucx::kLineGridOk);
    EXPECT_EQ(out, 431360u);
}

TEST(SensorLineTiming, CountedRowWorksFromTheAlignedStart) {
    uint32_t start;
    AlignLineStart(start, 440000, 200, 8);
    ASSERT_EQ(start, 436050u - 200);
    // The exposure counts from the start, rounds to the grid line 436050 and
    // comes back without the start.
    uint32_t out;
    EXPECT_EQ(RoundToLineGrid(out, 0, start, 200, 8), ucx::kLineGridOk);
    EXPECT_EQ(out, 200u);
    EXPECT_EQ(RoundToLineGrid(out, 201, start, 200, 8), ucx::kLineGridOk);
    EXPECT_EQ(out, 200u + 4690);

    // A start off its grid is refused.
    EXPECT_EQ(RoundToLineGrid(out, 5000, start + 1, 200, 8), ucx::kLineGridStartOffGrid);
    EXPECT_EQ(out, 0u);
    EXPECT_EQ(RoundToLineGrid(out, 5000, 0, 0, 12), ucx::kLineGridBadRow);
    EXPECT_EQ(out, 0u);
    // On the other rows the start must be 0.
    EXPECT_EQ(RoundToLineGrid(out, 5000, 5, 0, 2), ucx::kLineGridStartOffGrid);
}

} // namespace
