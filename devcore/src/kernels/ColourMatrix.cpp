#include "kernels/ColourMatrix.h"

#include "image/DibLuts.h"
#include "image/ImageRecord.h"
#include "kernels/BayerLayout.h"
#include "kernels/KernelResult.h"

#include "core/DibPixel.h"
#include "core/Numerik.h"
#include "core/Vektorpfad.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace devcore {

namespace {

int EvenStep(int step) { return step <= 1 ? 1 : (step + 1) & ~1; }

// Outputs along one axis: the kernel's own count, never more than
// GetSubsampledSize gives for the region and step.
int SubsampledCount(int size, int step) {
    if (size <= 0) return 0;
    const int s = EvenStep(step);
    return s == 1 ? size : std::max(0, (size - 2) / s + 1);
}

int PlaneColumns(int width, int step) {
    const int s = NormalStep(step);
    return std::min(width / s, SubsampledCount(width, step));
}

int PlaneRows(int height, int step) {
    const int s = NormalStep(step);
    return height <= 0 ? 0 : std::min((height + s - 1) / s, SubsampledCount(height, step));
}

// Pixels per run of the vectorised DIB pass: its indices stay on the stack.
constexpr int kDibRun = 256;

// Whether every coefficient fits 32 bits. Then each product of a 16-bit
// sample stays below 2^47 and the sum of three below 2^49: a double holds
// them exactly, and so the sum, its limits and its shift (a scaling by a
// power of two, then truncation of a positive value) are the integer
// ones, in vectors of doubles instead of 64-bit integer products, which
// the processors have no fast instruction for.
bool FitsDoubleSums(const FixedMatrix& fm) {
    for (int64_t c : fm.c)
        if (c > INT32_MAX || c < -INT32_MAX) return false;
    return true;
}

// The three rows of a matrix over n contiguous pixels in sums of type T:
// each held at 0 and at `top` (no branch, so vectors), then `scaled` to the
// sample, which `top` scales to the maximum of.
template <class T, class Scaled>
void MatrixRowsIn(const T c[9], T top, const uint16_t* red, const uint16_t* green, const uint16_t* blue, int n,
                  uint16_t* const out[3], Scaled scaled) {
    pixcore::Vektorisiert([=]() PIXCORE_KERN {
        for (int k = 0; k < 3; ++k) {
            const T cr = c[3 * k], cg = c[3 * k + 1], cb = c[3 * k + 2];
            uint16_t* const o = out[k];
            for (int i = 0; i < n; ++i) {
                const T sum = cr * T(red[i]) + cg * T(green[i]) + cb * T(blue[i]);
                o[i] = uint16_t(scaled(std::min(std::max(sum, T(0)), top)));
            }
        }
    });
}

// FixedMatrix::Row of n contiguous pixels, the three rows of the matrix at
// once, for a matrix that FitsDoubleSums.
void MatrixRowsIndices(const FixedMatrix& fm, const uint16_t* red, const uint16_t* green, const uint16_t* blue,
                       int n, uint16_t* outRed, uint16_t* outGreen, uint16_t* outBlue) {
    uint16_t* const out[3] = {outRed, outGreen, outBlue};
    // The largest sample of the run: when no sum of three products can
    // leave 32 bits with it, the integer sums themselves fit 32-bit lanes,
    // twice as many per vector as doubles.
    const int32_t largest = pixcore::Vektorisiert([=]() PIXCORE_KERN {
        int32_t m = 0;
        for (int i = 0; i < n; ++i) m = std::max(m, int32_t(std::max(red[i], std::max(green[i], blue[i]))));
        return m;
    });
    const int64_t top = fm.maxSample << fm.shift;
    bool narrow = top <= INT32_MAX;
    for (int k = 0; k < 3 && narrow; ++k) {
        int64_t bound = 0;
        for (int j = 0; j < 3; ++j) bound += pixcore::Abs(fm.c[3 * k + j]) * largest;
        narrow = bound <= INT32_MAX;
    }
    const int shift = fm.shift;
    if (narrow) {
        int32_t c[9];
        for (int i = 0; i < 9; ++i) c[i] = int32_t(fm.c[i]);
        MatrixRowsIn<int32_t>(c, int32_t(top), red, green, blue, n, out, [shift](int32_t v) { return v >> shift; });
        return;
    }
    double c[9];
    for (int i = 0; i < 9; ++i) c[i] = double(fm.c[i]);
    const double scale = std::ldexp(1.0, -shift);
    MatrixRowsIn<double>(c, double(top), red, green, blue, n, out, [scale](double v) { return int32_t(v * scale); });
}

} // namespace

FixedMatrix::FixedMatrix(const double matrix[9], const double* factors, int bits) {
    const int b = KernelBits(bits);
    maxSample = MaxSample(b);
    double m[9];
    double a = 0;
    for (int i = 0; i < 9; ++i) {
        m[i] = matrix[i] * (factors ? factors[i % 3] : 1.0);
        if (!std::isfinite(m[i])) m[i] = 0;
        a = std::max(a, std::fabs(m[i]));
    }
    const int k = a == 0 ? 0 : int(std::trunc(std::log2(a) + 1));
    int s = 29 - k - b;
    double limit = 0;   // 0: no limit needed
    if (s < 0) {
        // Too large for 32 bits: the same rule with 32 more bits of room.
        s = 61 - k - b;
        if (s < 0) {
            s = 0;
            limit = std::ldexp(1.0, 44);
        }
    }
    // Tiny coefficients would shift the largest sample out of 64 bits.
    s = std::min(s, 60 - b);
    shift = s;
    for (int i = 0; i < 9; ++i) {
        double v = m[i] * std::ldexp(1.0, s) + 0.5;
        if (limit > 0) v = std::clamp(v, -limit, limit);
        c[i] = int64_t(std::trunc(v));
    }
}

void ApplyColourMatrixPlanes(const PlaneSet& source, int bits, const KernelRegion& region, int stepX, int stepY,
                             const double whiteFactors[3], const double matrix[9], const OutputPlanes& out) {
    if (!source.red || !source.green || !source.blue || !out.red || !out.green || !out.blue || !matrix) return;
    const FixedMatrix fm(matrix, whiteFactors, bits);
    const int sx = NormalStep(stepX), sy = NormalStep(stepY);
    const int x0 = region.x0 & ~1, y0 = region.y0 & ~1;
    const int cols = PlaneColumns(region.width, stepX), rows = PlaneRows(region.height, stepY);
    for (int j = 0; j < rows; ++j) {
        const std::size_t in = std::size_t(y0 + j * sy) * std::size_t(source.stride) + std::size_t(x0);
        const std::size_t at = std::size_t(j) * std::size_t(out.stride);
        for (int i = 0; i < cols; ++i) {
            const std::size_t p = in + std::size_t(i) * std::size_t(sx);
            const int64_t r = source.red[p], g = source.green[p], b = source.blue[p];
            out.red[at + std::size_t(i)] = fm.Row(0, r, g, b);
            out.green[at + std::size_t(i)] = fm.Row(1, r, g, b);
            out.blue[at + std::size_t(i)] = fm.Row(2, r, g, b);
        }
    }
}

int ApplyColourMatrixToDib(const PlaneSet& source, int bits, const KernelRegion& region, int stepX, int stepY,
                           const double whiteFactors[3], const double matrix[9], const uint8_t* redTable,
                           const uint8_t* greenTable, const uint8_t* blueTable, int tableLength, uint8_t* dib,
                           std::size_t dibSize) {
    const int cols = PlaneColumns(region.width, stepX), rows = PlaneRows(region.height, stepY);
    const std::size_t rowSize = DibRowSize(cols);
    if (!dib || cols <= 0 || rows <= 0 || dibSize / rowSize < std::size_t(rows)) return 1;
    if (!redTable || !greenTable || !blueTable || tableLength < GetLutLength(bits)) return 2;
    if (!source.red || !source.green || !source.blue || !matrix) return 2;
    const FixedMatrix fm(matrix, whiteFactors, bits);
    const int sx = NormalStep(stepX), sy = NormalStep(stepY);
    const int x0 = region.x0 & ~1, y0 = region.y0 & ~1;
    const bool vectors = sx == 1 && FitsDoubleSums(fm);
    for (int j = 0; j < rows; ++j) {
        const std::size_t in = std::size_t(y0 + j * sy) * std::size_t(source.stride) + std::size_t(x0);
        uint8_t* o = dib + std::size_t(rows - 1 - j) * rowSize;
        if (vectors) {
            // The arithmetic in vectors, the look-ups and the interleaving
            // of the three bytes after it.
            uint16_t index[3][kDibRun];
            for (int i0 = 0; i0 < cols; i0 += kDibRun) {
                const int n = std::min(kDibRun, cols - i0);
                const std::size_t p = in + std::size_t(i0);
                MatrixRowsIndices(fm, source.red + p, source.green + p, source.blue + p, n, index[0], index[1],
                                  index[2]);
                auto pixel = [&](int i) {
                    return uint32_t(blueTable[index[2][i]]) | uint32_t(greenTable[index[1][i]]) << 8 |
                           uint32_t(redTable[index[0][i]]) << 16;
                };
                o = pixcore::StoreDibPixels(o, n, pixel);
            }
            continue;
        }
        for (int i = 0; i < cols; ++i) {
            const std::size_t p = in + std::size_t(i) * std::size_t(sx);
            const int64_t r = source.red[p], g = source.green[p], b = source.blue[p];
            o[0] = blueTable[fm.Row(2, r, g, b)];
            o[1] = greenTable[fm.Row(1, r, g, b)];
            o[2] = redTable[fm.Row(0, r, g, b)];
            o += 3;
        }
    }
    return 0;
}

void ApplyColourMatrixMosaic(const uint16_t* mosaic, int rowLength, int rows, int bits, int layoutCode,
                             const double matrix[9], int greenMode, uint16_t* destination) {
    if (!mosaic || !destination || !matrix || rowLength <= 0 || rows <= 0) return;
    const FixedMatrix fm(matrix, nullptr, bits);
    const BayerLayout lay(layoutCode);
    const int fullCols = rowLength & ~1, fullRows = rows & ~1;
    const std::size_t L = std::size_t(rowLength);
    for (int y = 0; y < fullRows; y += 2) {
        const uint16_t* in[2] = {mosaic + std::size_t(y) * L, mosaic + std::size_t(y + 1) * L};
        uint16_t* out[2] = {destination + std::size_t(y) * L, destination + std::size_t(y + 1) * L};
        for (int x = 0; x < fullCols; x += 2) {
            const int rx = x + lay.redCol, bx = x + 1 - lay.redCol;
            const int64_t red = in[lay.redRow][rx];
            const int64_t blue = in[1 - lay.redRow][bx];
            // G1 shares the red row, G2 the blue row.
            const int64_t g1 = in[lay.redRow][bx];
            const int64_t g2 = in[1 - lay.redRow][rx];
            const int64_t gm = (g1 + g2) >> 1;
            out[lay.redRow][rx] = fm.Row(0, red, gm, blue);
            out[1 - lay.redRow][bx] = fm.Row(2, red, gm, blue);
            if (greenMode == 1) {
                out[lay.redRow][bx] = fm.Row(1, red, g1, blue);
                out[1 - lay.redRow][rx] = fm.Row(1, red, g2, blue);
            } else {
                const uint16_t g = fm.Row(1, red, gm, blue);
                out[lay.redRow][bx] = g;
                out[1 - lay.redRow][rx] = g;
            }
        }
    }
    if (mosaic == destination) return;
    if (fullCols < rowLength)
        for (int y = 0; y < rows; ++y) destination[std::size_t(y) * L + std::size_t(fullCols)] = mosaic[std::size_t(y) * L + std::size_t(fullCols)];
    if (fullRows < rows) std::memcpy(destination + std::size_t(fullRows) * L, mosaic + std::size_t(fullRows) * L, L * 2);
}

void ApplyColourModelPlanes(const PlaneSet& source, int bits, const KernelRegion& region, int stepX, int stepY,
                            const double model[18], const OutputPlanes& out) {
    if (!source.red || !source.green || !source.blue || !out.red || !out.green || !out.blue || !model) return;
    const int m = MaxSample(bits);
    const int sx = NormalStep(stepX), sy = NormalStep(stepY);
    const int x0 = region.x0 & ~1, y0 = region.y0 & ~1;
    const int cols = PlaneColumns(region.width, stepX), rows = PlaneRows(region.height, stepY);
    uint16_t* dst[3] = {out.red, out.green, out.blue};
    for (int j = 0; j < rows; ++j) {
        const std::size_t in = std::size_t(y0 + j * sy) * std::size_t(source.stride) + std::size_t(x0);
        const std::size_t at = std::size_t(j) * std::size_t(out.stride);
        for (int i = 0; i < cols; ++i) {
            const std::size_t p = in + std::size_t(i) * std::size_t(sx);
            const double R = source.red[p], G = source.green[p], B = source.blue[p];
            const double S = R + G + B;
            for (int r = 0; r < 3; ++r) {
                double v = 0;
                if (S != 0) {
                    const double t0 = R * G / S, t1 = R * B / S, t2 = G * B / S;
                    v = model[3 * r] * R + model[3 * r + 1] * G + model[3 * r + 2] * B + model[9 + r] * t0 +
                        model[12 + r] * t1 + model[15 + r] * t2;
                }
                dst[r][at + std::size_t(i)] = uint16_t(pixcore::TruncClamp<int>(v, 0, m));
            }
        }
    }
}

void MultiplyMatrixModel(const double model[18], const double matrix[9], double out[18]) {
    double a[9], md[18];
    std::memcpy(a, matrix, sizeof a);
    std::memcpy(md, model, sizeof md);
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 3; ++c)
            out[3 * i + c] = a[3 * i] * md[c] + a[3 * i + 1] * md[3 + c] + a[3 * i + 2] * md[6 + c];
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            out[9 + 3 * j + i] =
                a[3 * i] * md[9 + 3 * j] + a[3 * i + 1] * md[9 + 3 * j + 1] + a[3 * i + 2] * md[9 + 3 * j + 2];
}

void MultiplyMatrix3x3(const double a[9], const double b[9], double out[9]) {
    double x[9], y[9];
    std::memcpy(x, a, sizeof x);
    std::memcpy(y, b, sizeof y);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) out[3 * r + c] = x[3 * r] * y[c] + x[3 * r + 1] * y[3 + c] + x[3 * r + 2] * y[6 + c];
}

int GetSubsampledSize(int width, int height, int x0, int y0, int regionWidth, int regionHeight, int stepX, int stepY,
                      int& outWidth, int& outHeight) {
    if (x0 < 0 || x0 >= width || y0 < 0 || y0 >= height || regionWidth <= 0 || regionHeight <= 0) return 1;
    // The region as given must lie in the frame (and so must its
    // even-rounded start, which is never further right).
    if ((long long)x0 + regionWidth > width || (long long)y0 + regionHeight > height) return 1;
    outWidth = SubsampledCount(regionWidth, stepX);
    outHeight = SubsampledCount(regionHeight, stepY);
    return (outWidth <= 0 || outHeight <= 0) ? 1 : 0;
}

} // namespace devcore
