#pragma once
// Colour correction with a 3x3 matrix (white-balance factors folded into
// its columns) or a 3x6 polynomial colour model, on three 16-bit planes, on
// the mosaic or on the way into a 24-bit DIB.
//
// Fixed point: with a the largest absolute coefficient, k = trunc(log2(a) +
// 1) (0 for a = 0) and s = 29 - k - bits, each coefficient becomes
// trunc(c * 2^s + 0.5) and a result is 0 when the sum of the three products
// is negative, M when it is above M * 2^s, else sum >> s. Coefficients too
// large for that (s < 0) are computed with a 64-bit shift instead.
//
// Each call writes only the rows of its own destination band; several bands
// of one frame run at once. The kernels never write more outputs than
// GetSubsampledSize gives for the same region and steps.
#include "kernels/KernelGeometry.h"

#include <cstddef>
#include <cstdint>

namespace devcore {

// The nine coefficients in fixed point, with their shift.
struct FixedMatrix {
    int64_t c[9];
    int shift;
    int64_t maxSample;

    FixedMatrix(const double matrix[9], const double* factors, int bits);
    uint16_t Row(int r, int64_t red, int64_t green, int64_t blue) const {
        const int64_t sum = c[3 * r] * red + c[3 * r + 1] * green + c[3 * r + 2] * blue;
        if (sum < 0) return 0;
        if (sum > (maxSample << shift)) return uint16_t(maxSample);
        return uint16_t(sum >> shift);
    }
};

struct PlaneSet {
    const uint16_t* red;
    const uint16_t* green;
    const uint16_t* blue;
    int stride;
};

struct OutputPlanes {
    uint16_t* red;
    uint16_t* green;
    uint16_t* blue;
    int stride;
};

// floor(width / stepX) outputs per row for ceil(height / stepY) rows (cut to
// the GetSubsampledSize output); output (i, j) from source (x0 + i*stepX,
// y0 + j*stepY), x0 and y0 rounded down to even.
void ApplyColourMatrixPlanes(const PlaneSet& source, int bits, const KernelRegion& region, int stepX, int stepY,
                             const double whiteFactors[3], const double matrix[9], const OutputPlanes& out);
// The same values through the red, green and blue tables into a bottom-up
// DIB; the bytes behind a row's last pixel are not written. 1 (nothing
// written) when the DIB memory is smaller than its rows, 2 when a table is
// missing or shorter than 2^max(bits, 8).
int ApplyColourMatrixToDib(const PlaneSet& source, int bits, const KernelRegion& region, int stepX, int stepY,
                           const double whiteFactors[3], const double matrix[9], const uint8_t* redTable,
                           const uint8_t* greenTable, const uint8_t* blueTable, int tableLength, uint8_t* dib,
                           std::size_t dibSize);
// Every whole 2x2 cell of the mosaic; green mode 1 corrects each green with
// its own value, any other mode both with their mean. Samples of a last odd
// row or column (no whole cell) are copied.
void ApplyColourMatrixMosaic(const uint16_t* mosaic, int rowLength, int rows, int bits, int layoutCode,
                             const double matrix[9], int greenMode, uint16_t* destination);
// The polynomial model per pixel in floating point (cross terms RG/S, RB/S,
// GB/S with S = R + G + B; all outputs 0 where S = 0); geometry as the
// plane kernel.
void ApplyColourModelPlanes(const PlaneSet& source, int bits, const KernelRegion& region, int stepX, int stepY,
                            const double model[18], const OutputPlanes& out);

// The model followed by the matrix; `out` may share memory with either input.
void MultiplyMatrixModel(const double model[18], const double matrix[9], double out[18]);
// out = a x b; `out` may share memory with a or b.
void MultiplyMatrix3x3(const double a[9], const double b[9], double out[9]);

// 0 with the output size, 1 when the region does not lie in the frame or
// gives no output. Steps above 1 are rounded up to even; out = region size
// for step 1, else (region size - 2) / step + 1.
int GetSubsampledSize(int width, int height, int x0, int y0, int regionWidth, int regionHeight, int stepX, int stepY,
                      int& outWidth, int& outHeight);

} // namespace devcore
