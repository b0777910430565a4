/*
 * Demosaics a Bayer mosaic by colour differences and recomputes the frame's borders separately.
 * Green is filled in first for the whole frame; red and blue then come from their differences to
 * that finished green, interpolated along rows and then between rows. The full-frame entry runs
 * this pass, zeroes four border bands and rewrites them from strips cut out of the mosaic, the
 * side bands as transposed strips so that the same row kernels serve them. Strips are always cut
 * from the mosaic, never from the output planes, so a rewritten band does not feed into the next
 * one.
 */
#include "kernels/BayerLayout.h"
#include "kernels/Demosaic.h"
#include "kernels/KernelResult.h"

#include "image/ImageBuffer.h"

#include "core/Numerik.h"

#include <algorithm>
#include <new>
#include <vector>

namespace devcore {

// Green for the first or last row, which has a neighbouring row on one side only; `vertical` is
// that row, or null when the frame has a single row. Only the parity of `firstGreen` matters.
void GreenEdgeRow(const uint16_t* row, const uint16_t* vertical, int width, int firstGreen, uint16_t* green) {
    for (int c = 0; c < width; ++c) {
        if (((c - firstGreen) & 1) == 0) {
            green[c] = row[c];
            continue;
        }
        const bool hasLeft = c > 0, hasRight = c + 1 < width;
        unsigned g;
        if (vertical == nullptr) {   // a one-row frame
            if (hasLeft && hasRight) g = (unsigned(row[c - 1]) + row[c + 1]) >> 1;
            else if (hasLeft) g = row[c - 1];
            else if (hasRight) g = row[c + 1];
            else g = 0;
        } else if (hasLeft && hasRight) {
            // Three greens touch this sample, so the mean divides by 3: 100 above or below, 110
            // left and 120 right give 110.
            g = (unsigned(vertical[c]) + row[c - 1] + row[c + 1]) / 3;
        } else if (hasLeft || hasRight) {
            g = (unsigned(vertical[c]) + row[hasLeft ? c - 1 : c + 1]) >> 1;
        } else {
            g = vertical[c];
        }
        green[c] = uint16_t(g);
    }
}

// Green for a row with neighbours on both sides: the mean of four greens, of three in the first or
// last column, of two when the frame is one column wide. `above` and `below` must be valid rows.
void GreenInnerRow(const uint16_t* above, const uint16_t* row, const uint16_t* below, int width, int firstGreen,
                   uint16_t* green) {
    for (int c = 0; c < width; ++c) {
        if (((c - firstGreen) & 1) == 0) {
            green[c] = row[c];
            continue;
        }
        const unsigned vertical = unsigned(above[c]) + below[c];
        const bool hasLeft = c > 0, hasRight = c + 1 < width;
        if (hasLeft && hasRight) green[c] = uint16_t((vertical + row[c - 1] + row[c + 1]) >> 2);
        else if (hasLeft || hasRight) green[c] = uint16_t((vertical + row[hasLeft ? c - 1 : c + 1]) / 3);
        else green[c] = uint16_t(vertical >> 1);
    }
}

// Writes signed colour minus green for a whole row. The columns that hold the colour must be done
// first, because the second loop averages them into the columns between; the end columns copy
// their one neighbour.
void ColourDifferenceRow(const uint16_t* row, const uint16_t* green, int width, int colourColumn, int32_t* difference) {
    for (int c = colourColumn; c < width; c += 2) difference[c] = int32_t(row[c]) - int32_t(green[c]);
    for (int c = 1 - colourColumn; c < width; c += 2) {
        if (c == 0) difference[c] = width > 1 ? difference[1] : 0;
        else if (c == width - 1) difference[c] = difference[c - 1];
        else difference[c] = (difference[c - 1] + difference[c + 1]) >> 1;
    }
}

// Turns differences back into samples; the sum is formed in 64 bits and can leave the 16-bit range
// in either direction before ToSample.
void AddDifferenceRow(const uint16_t* green, const int32_t* difference, int width, uint16_t* out) {
    for (int c = 0; c < width; ++c) out[c] = pixcore::ToSample(int64_t(green[c]) + difference[c]);
}

// For a row without the colour, lying between two rows that have it: the mean of their differences
// is added to this row's own green.
void AddDifferenceRows(const uint16_t* green, const int32_t* above, const int32_t* below, int width, uint16_t* out) {
    for (int c = 0; c < width; ++c) out[c] = pixcore::ToSample(int64_t(green[c]) + ((above[c] + below[c]) >> 1));
}

namespace {

// One colour plane from its differences to green. Rows of parity `xr` hold
// the colour at columns of parity `xc`.
void ColourFromDifferences(uint16_t* const* m, uint16_t* const* G, uint16_t* const* X, int w, int h, int xr, int xc,
                           std::vector<int32_t>& previous, std::vector<int32_t>& current) {
    // The last row holding the colour that has been handled, -1 while there is none; from then on
    // `previous` holds its differences.
    int last = -1;
    for (int r = xr; r < h; r += 2) {
        ColourDifferenceRow(m[r], G[r], w, xc, current.data());
        AddDifferenceRow(G[r], current.data(), w, X[r]);
        // Row r - 1 can only be finished now that the differences on both sides are known. With xr
        // = 1, row 0 has no such row above it and takes row 1's differences alone.
        if (last >= 0) AddDifferenceRows(G[r - 1], previous.data(), current.data(), w, X[r - 1]);
        else if (r == 1) AddDifferenceRow(G[0], current.data(), w, X[0]);
        // Swapping keeps this row's differences for the next step without copying; the old buffer
        // is fully overwritten before it is read again.
        std::swap(previous, current);
        last = r;
    }
    if (last < 0) {
        // No row holds the colour (a one-row frame): the difference is 0.
        for (int r = 0; r < h; ++r) std::copy(G[r], G[r] + w, X[r]);
    } else if (last < h - 1) {
        // The bottom row lies below the last row with the colour, so it reuses that row's
        // differences: with h = 4 and xr = 0, row 3 uses those of row 2.
        AddDifferenceRow(G[h - 1], previous.data(), w, X[h - 1]);
    }
}

} // namespace

// Returns without writing when the planes are smaller than the mosaic. All green rows must be
// complete before red and blue start, since these read the green of their own row and of the row
// above.
void DemosaicColourDifference(const CDemosaicRows& mosaic, const CDemosaicRows& planes, int phaseCode) {
    const int w = mosaic.rowLength, h = mosaic.rowCount;
    if (w <= 0 || h <= 0 || planes.rowCount < h || planes.rowLength < w) return;
    const BayerLayout lay(phaseCode);
    uint16_t* const* m = mosaic.rows[0].data();
    uint16_t* const* R = planes.rows[2].data();
    uint16_t* const* G = planes.rows[1].data();
    uint16_t* const* B = planes.rows[0].data();
    for (int r = 0; r < h; ++r) {
        if (r == 0 || r == h - 1)
            GreenEdgeRow(m[r], h > 1 ? m[r == 0 ? 1 : r - 1] : nullptr, w, lay.FirstGreen(r), G[r]);
        else
            GreenInnerRow(m[r - 1], m[r], m[r + 1], w, lay.FirstGreen(r), G[r]);
    }
    // One pair of row buffers serves both colours. Their allocation can throw std::bad_alloc,
    // which is not caught here but in the two entry points below.
    std::vector<int32_t> previous(static_cast<std::size_t>(w)), current(static_cast<std::size_t>(w));
    ColourFromDifferences(m, G, R, w, h, lay.redRow, lay.redCol, previous, current);
    ColourFromDifferences(m, G, B, w, h, 1 - lay.redRow, 1 - lay.redCol, previous, current);
}

// Expects a plane without row padding. Band widths are cut to the plane, so bands that overlap in
// a small frame are harmless.
void ClearPlaneBorder(uint16_t* plane, int width, int height, int left, int right, int top, int bottom) {
    if (!plane || width <= 0 || height <= 0) return;
    left = std::clamp(left, 0, width);
    right = std::clamp(right, 0, width);
    top = std::clamp(top, 0, height);
    bottom = std::clamp(bottom, 0, height);
    for (int r = 0; r < height; ++r) {
        uint16_t* row = plane + std::size_t(r) * std::size_t(width);
        if (r < top || r >= height - bottom) {
            std::fill(row, row + width, 0);
            continue;
        }
        std::fill(row, row + left, 0);
        std::fill(row + width - right, row + width, 0);
    }
}

namespace {

// Demosaics a strip (rows x cols, its own phase code) with the method.
bool DemosaicStrip(int code, uint16_t* strip, int cols, int rows, int bits, CPlaneImageBuffer& out, int method) {
    // The result buffer is created anew at each strip's size, so the caller must copy the previous
    // strip out before the next call.
    if (out.Create(cols, rows, 16, DVC_FORMAT_PLANES) != kBufferOk) return false;
    CDemosaicRows m, p;
    if (!m.SetMosaic(strip, cols, rows, bits) ||
        !p.SetPlanes(static_cast<uint16_t*>(out.image.plane[0]), static_cast<uint16_t*>(out.image.plane[1]),
                     static_cast<uint16_t*>(out.image.plane[2]), cols, rows, bits))
        return false;
    if (method == 1) DemosaicColourDifference(m, p, code);
    else DemosaicBilinearRows(code, m, p);
    return true;
}

int RedoStrips(int phaseCode, const uint16_t* mosaic, int width, int height, int bits, uint16_t* const planes[3],
               int method) {
    CImageBuffer strip;
    CPlaneImageBuffer result;
    auto plane = [&](int p) { return static_cast<const uint16_t*>(result.image.plane[p]); };

    // Top and bottom bands: rows of the mosaic, one row of context beyond the band.
    struct Band {
        int first, count, writeFrom, writeCount;
    };
    // 19 rows are read for 18 written, as a bilinear pixel reaches one row further. A frame of 100
    // rows has its bottom strip start at row 87 and writes rows 88 to 99.
    const int topRows = std::min(kBorderTop + 1, height);
    const int bottomFirst = std::max(0, height - (kBorderBottom + 1));
    const Band rowsBands[2] = {{0, topRows, 0, std::min(kBorderTop, height)},
                               {bottomFirst, height - bottomFirst, std::max(0, height - kBorderBottom),
                                std::min(kBorderBottom, height)}};
    for (const Band& b : rowsBands) {
        if (strip.Create(width, b.count, 16) != kBufferOk) return kKernelNoMemory;
        uint16_t* s = static_cast<uint16_t*>(strip.image.data);
        std::copy(mosaic + std::size_t(b.first) * std::size_t(width),
                  mosaic + std::size_t(b.first + b.count) * std::size_t(width), s);
        // A strip starting at an odd row sees the Bayer pattern shifted by one row, so it needs
        // its own phase code.
        const int code = (b.first & 1) ? PhaseForOddRow(phaseCode) : phaseCode;
        if (!DemosaicStrip(code, s, width, b.count, bits, result, method)) return kKernelNoMemory;
        // `planes` must be ordered red, green, blue, like the planes of the strip result.
        for (int p = 0; p < 3; ++p)
            for (int r = b.writeFrom; r < b.writeFrom + b.writeCount; ++r)
                std::copy(plane(p) + std::size_t(r - b.first) * std::size_t(width),
                          plane(p) + std::size_t(r - b.first + 1) * std::size_t(width),
                          planes[p] + std::size_t(r) * std::size_t(width));
    }

    // Left and right bands: columns read transposed as rows.
    const int leftCols = std::min(kBorderLeft + 1, width);
    const int rightFirst = std::max(0, width - (kBorderRight + 1));
    const Band colBands[2] = {{0, leftCols, 0, std::min(kBorderLeft, width)},
                              {rightFirst, width - rightFirst, std::max(0, width - kBorderRight),
                               std::min(kBorderRight, width)}};
    // Running after the row bands is what lets the side bands overwrite the corners.
    for (const Band& b : colBands) {
        // Transposed strip: b.count rows of `height` samples.
        if (strip.Create(height, b.count, 16) != kBufferOk) return kKernelNoMemory;
        uint16_t* s = static_cast<uint16_t*>(strip.image.data);
        for (int k = 0; k < b.count; ++k)
            for (int r = 0; r < height; ++r)
                s[std::size_t(k) * std::size_t(height) + std::size_t(r)] =
                    mosaic[std::size_t(r) * std::size_t(width) + std::size_t(b.first + k)];
        // The column shift must be applied before transposing. For code 1 and an odd first column,
        // 1 becomes 0 and then 2; the other order would give 0.
        int code = (b.first & 1) ? PhaseForOddColumn(phaseCode) : phaseCode;
        code = PhaseForTransposed(code);
        if (!DemosaicStrip(code, s, height, b.count, bits, result, method)) return kKernelNoMemory;
        for (int p = 0; p < 3; ++p)
            for (int c = b.writeFrom; c < b.writeFrom + b.writeCount; ++c)
                for (int r = 0; r < height; ++r)
                    planes[p][std::size_t(r) * std::size_t(width) + std::size_t(c)] =
                        plane(p)[std::size_t(c - b.first) * std::size_t(height) + std::size_t(r)];
    }
    return kKernelOk;
}

} // namespace

// Missing planes or an empty frame count as success and leave everything untouched.
int RedoBorderStrips(int phaseCode, const uint16_t* mosaic, int width, int height, int bits, uint16_t* const planes[3],
                     int method) {
    if (!mosaic || !planes || !planes[0] || !planes[1] || !planes[2] || width <= 0 || height <= 0) return kKernelOk;
    try {
        return RedoStrips(phaseCode, mosaic, width, height, bits, planes, method);
    } catch (const std::bad_alloc&) {
        return kKernelNoMemory;
    }
}

// On success only rows 18 to height - 13 and columns 16 to width - 15 keep the colour-difference
// result; a frame of at most 30 rows or 30 columns ends up entirely bilinear.
int DemosaicColourDifferenceFull(int phaseCode, const uint16_t* mosaic, int width, int height, int bits,
                                 uint16_t* red, uint16_t* green, uint16_t* blue) {
    if (!mosaic || !red || !green || !blue || width <= 0 || height <= 0) return kKernelOk;
    try {
        CDemosaicRows m, p;
        if (!m.SetMosaic(const_cast<uint16_t*>(mosaic), width, height, bits) ||
            !p.SetPlanes(red, green, blue, width, height, bits))
            return kKernelNoMemory;
        DemosaicColourDifference(m, p, phaseCode);
    } catch (const std::bad_alloc&) {
        return kKernelNoMemory;
    }
    uint16_t* const planes[3] = {red, green, blue};
    // The zeroed bands are exactly those rewritten next, so zeros from here stay visible only if
    // the strips run out of memory.
    for (uint16_t* plane : planes)
        ClearPlaneBorder(plane, width, height, kBorderLeft, kBorderRight, kBorderTop, kBorderBottom);
    return RedoBorderStrips(phaseCode, mosaic, width, height, bits, planes, 0);
}

} // namespace devcore
