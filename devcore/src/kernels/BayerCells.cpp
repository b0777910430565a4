/*
 * Reduces a Bayer mosaic to RGB planes by turning each sampled 2x2 cell into one output pixel,
 * without using neighbouring cells. Red and blue are taken as they are, and the two greens are
 * averaged.
 */
#include "kernels/BayerLayout.h"
#include "kernels/Demosaic.h"
#include "kernels/KernelGeometry.h"
#include "kernels/KernelResult.h"

namespace devcore {

int BayerCellsToRgb(int phaseCode, const uint16_t* mosaic, int stride, int bits, int x0, int y0, int width,
                    int height, int stepX, int stepY, uint16_t* outRed, uint16_t* outGreen, uint16_t* outBlue,
                    int outStride) {
    if (!mosaic || !outRed || !outGreen || !outBlue || x0 < 0 || y0 < 0 || width < 2 || height < 2) return kKernelOk;
    // Steps are rounded up to even numbers, 3 to 4, and the start down, so that every cell begins
    // on the same colour of the mosaic.
    const int sx = stepX < 2 ? 2 : (stepX + 1) & ~1;
    const int sy = stepY < 2 ? 2 : (stepY + 1) & ~1;
    x0 &= ~1;
    y0 &= ~1;
    // Only cells that lie wholly in the region, and in the stride.
    int cols = (width - 2) / sx + 1;
    while (cols > 0 && x0 + (cols - 1) * sx + 1 >= stride) --cols;
    cols = std::min(cols, outStride);
    // A height of 10 with a step of 4 gives 3 rows, at offsets 0, 4 and 8. The output planes must
    // have room for that many.
    const int rows = (height - 2) / sy + 1;
    const BayerLayout lay(phaseCode);
    const unsigned m = unsigned(MaxSample(bits));
    for (int j = 0; j < rows; ++j) {
        const uint16_t* r0 = mosaic + std::size_t(y0 + j * sy) * std::size_t(stride);
        const uint16_t* cell[2] = {r0, r0 + stride};
        for (int i = 0; i < cols; ++i) {
            const int x = x0 + i * sx;
            const unsigned red = cell[lay.redRow][x + lay.redCol];
            const unsigned blue = cell[1 - lay.redRow][x + 1 - lay.redCol];
            // The sum is formed in unsigned, so two 16-bit samples cannot overflow; the half is
            // dropped: 101 and 104 give 102.
            const unsigned g = (unsigned(cell[lay.redRow][x + 1 - lay.redCol]) + cell[1 - lay.redRow][x + lay.redCol]) >> 1;
            const std::size_t at = std::size_t(j) * std::size_t(outStride) + std::size_t(i);
            outRed[at] = uint16_t(std::min(red, m));
            outGreen[at] = uint16_t(std::min(g, m));
            outBlue[at] = uint16_t(std::min(blue, m));
        }
    }
    return kKernelOk;
}

} // namespace devcore
