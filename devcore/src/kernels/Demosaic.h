#pragma once
// DevCore's own demosaicing kernels. Phase code = Bayer phase - 1: red at
// (row 0, column 1) for code 0, (0, 0) for 1, (1, 0) for 2, (1, 1) for 3;
// blue on the other corner of that diagonal, the greens on the other one.
//
// One call per frame; the caller checks region and destination size
// (GetSubsampledSize) first. Whatever the sizes, no kernel reads or writes
// outside the frame and planes it is given: one-row and one-column frames,
// odd sizes and frames smaller than the border bands are all handled. The
// kernels allocate only temporary rows and strips; kKernelNoMemory when
// those cannot be had.
#include "image/RowTable.h"

#include <cstdint>

namespace devcore {

// Border bands of the colour-difference method.
constexpr int kBorderLeft = 16;
constexpr int kBorderRight = 14;
constexpr int kBorderTop = 18;
constexpr int kBorderBottom = 12;

// Phase code of a strip that starts at an odd row, at an odd column, or is
// read transposed (a column as a row).
inline int PhaseForOddRow(int code) { return 3 - code; }
inline int PhaseForOddColumn(int code) { return code ^ 1; }
inline int PhaseForTransposed(int code) {
    static constexpr int kTransposed[4] = {2, 1, 0, 3};
    return kTransposed[code & 3];
}

// Bilinear (step 30). Planes: rows[2] red, rows[1] green, rows[0] blue.
void DemosaicBilinearRows(int phaseCode, const CDemosaicRows& mosaic, const CDemosaicRows& planes);
int DemosaicBilinear(int phaseCode, const uint16_t* mosaic, int width, int height, int bits, uint16_t* red,
                     uint16_t* green, uint16_t* blue);

// Colour difference (step 31): green first, then red and blue through
// their differences to green; sums clamp at 65535, not at the bit depth.
void DemosaicColourDifference(const CDemosaicRows& mosaic, const CDemosaicRows& planes, int phaseCode);
void GreenEdgeRow(const uint16_t* row, const uint16_t* vertical, int width, int firstGreen, uint16_t* green);
void GreenInnerRow(const uint16_t* above, const uint16_t* row, const uint16_t* below, int width, int firstGreen,
                   uint16_t* green);
void ColourDifferenceRow(const uint16_t* row, const uint16_t* green, int width, int colourColumn, int32_t* difference);
void AddDifferenceRow(const uint16_t* green, const int32_t* difference, int width, uint16_t* out);
void AddDifferenceRows(const uint16_t* green, const int32_t* above, const int32_t* below, int width, uint16_t* out);
// Colour difference, then the border bands cleared and recomputed bilinear.
int DemosaicColourDifferenceFull(int phaseCode, const uint16_t* mosaic, int width, int height, int bits,
                                 uint16_t* red, uint16_t* green, uint16_t* blue);
void ClearPlaneBorder(uint16_t* plane, int width, int height, int left, int right, int top, int bottom);
// Recomputes the four border bands from strips of the mosaic with method 0
// (bilinear) or 1 (colour difference); left and right win in the corners.
int RedoBorderStrips(int phaseCode, const uint16_t* mosaic, int width, int height, int bits, uint16_t* const planes[3],
                     int method);

// One output row of a frame read out with skipped columns: output j takes
// mosaic column first + j*step. Row codes 2 and 3 put the row's colour into
// red, 0 and 1 into blue; column c holds green when (code + c) is odd. The
// outputs past the last computed one repeat it.
void DemosaicRowBilinear(const uint16_t* above, const uint16_t* row, const uint16_t* below, int rowLength,
                         int firstColumn, int columnStep, int rowCode, uint16_t* outRed, uint16_t* outGreen,
                         uint16_t* outBlue, int outLength);
int DemosaicSkippedColumns(int phaseCode, const uint16_t* mosaic, int rowLength, int rows, int bits, int firstColumn,
                           int columnStep, int rowStep, uint16_t* outRed, uint16_t* outGreen, uint16_t* outBlue,
                           int outWidth, int outHeight);
int RedoBordersRowwise(int phaseCode, const uint16_t* mosaic, int width, int height, int bits, int firstColumn,
                       int columnStep, int rowStep, uint16_t* const planes[3], int outWidth, int outHeight, int top,
                       int bottom, int left, int right);

// One colour pixel per 2x2 cell: region start rounded down to even, steps
// rounded up to even; (width - 2)/stepX + 1 pixels per row, (height - 2)/
// stepY + 1 rows, so that only cells inside the region are read (the output
// size GetSubsampledSize gives).
int BayerCellsToRgb(int phaseCode, const uint16_t* mosaic, int stride, int bits, int x0, int y0, int width,
                    int height, int stepX, int stepY, uint16_t* outRed, uint16_t* outGreen, uint16_t* outBlue,
                    int outStride);

} // namespace devcore
