#include "kernels/BayerLayout.h"
#include "kernels/Demosaic.h"
#include "kernels/KernelResult.h"

namespace devcore {

namespace {

// Fills one colour plane whose known samples sit at rows of parity `xr` and
// columns of parity `xc`: first the known columns of the other rows from
// the rows above and below, then every row's other columns from the left
// and right. A frame without any sample of the colour stays 0.
void FillColourPlane(uint16_t* const* p, int w, int h, int xr, int xc) {
    for (int r = 0; r < h; ++r) {
        if ((r & 1) == xr) continue;
        for (int c = xc; c < w; c += 2) {
            if (r == 0) p[r][c] = h > 1 ? p[1][c] : 0;
            else if (r == h - 1) p[r][c] = p[r - 1][c];
            else p[r][c] = uint16_t((unsigned(p[r - 1][c]) + p[r + 1][c]) >> 1);
        }
    }
    for (int r = 0; r < h; ++r) {
        uint16_t* row = p[r];
        for (int c = 1 - xc; c < w; c += 2) {
            if (c == 0) row[c] = w > 1 ? row[1] : 0;
            else if (c == w - 1) row[c] = row[c - 1];
            else row[c] = uint16_t((unsigned(row[c - 1]) + row[c + 1]) >> 1);
        }
    }
}

} // namespace

void DemosaicBilinearRows(int phaseCode, const CDemosaicRows& mosaic, const CDemosaicRows& planes) {
    const int w = mosaic.rowLength, h = mosaic.rowCount;
    if (w <= 0 || h <= 0 || planes.rowCount < h || planes.rowLength < w) return;
    const BayerLayout lay(phaseCode);
    uint16_t* const* R = planes.rows[2].data();
    uint16_t* const* G = planes.rows[1].data();
    uint16_t* const* B = planes.rows[0].data();
    uint16_t* const* m = mosaic.rows[0].data();
    const int blueRow = 1 - lay.redRow, blueCol = 1 - lay.redCol;

    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            const uint16_t v = m[r][c];
            const bool red = (r & 1) == lay.redRow && (c & 1) == lay.redCol;
            const bool blue = (r & 1) == blueRow && (c & 1) == blueCol;
            R[r][c] = red ? v : 0;
            B[r][c] = blue ? v : 0;
            G[r][c] = (!red && !blue) ? v : 0;
        }

    // Green: the neighbours of a red or blue sample are greens.
    for (int r = 0; r < h; ++r) {
        const bool edge = r == 0 || r == h - 1;
        for (int c = lay.FirstGreen(r) ^ 1; c < w; c += 2) {
            unsigned g;
            if (h == 1 || (edge && w > 1)) {
                if (w == 1) g = 0;
                else if (c == 0) g = m[r][1];
                else if (c == w - 1) g = m[r][c - 1];
                else g = (unsigned(m[r][c - 1]) + m[r][c + 1]) >> 1;
            } else if (edge) {
                g = m[r == 0 ? 1 : r - 1][c];   // one column: the vertical neighbour
            } else if (c == 0 || c == w - 1) {
                g = (unsigned(m[r - 1][c]) + m[r + 1][c]) >> 1;
            } else {
                g = (unsigned(m[r - 1][c]) + m[r + 1][c] + m[r][c - 1] + m[r][c + 1]) >> 2;
            }
            G[r][c] = uint16_t(g);
        }
    }
    FillColourPlane(R, w, h, lay.redRow, lay.redCol);
    FillColourPlane(B, w, h, blueRow, blueCol);
}

int DemosaicBilinear(int phaseCode, const uint16_t* mosaic, int width, int height, int bits, uint16_t* red,
                     uint16_t* green, uint16_t* blue) {
    if (!mosaic || !red || !green || !blue || width <= 0 || height <= 0) return kKernelOk;
    CDemosaicRows m, p;
    if (!m.SetMosaic(const_cast<uint16_t*>(mosaic), width, height, bits) ||
        !p.SetPlanes(red, green, blue, width, height, bits))
        return kKernelNoMemory;
    DemosaicBilinearRows(phaseCode, m, p);
    return kKernelOk;
}

} // namespace devcore
