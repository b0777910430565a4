/*
 * Interpolates a full green plane from a raw mosaic, sharpens a plane, and reduces a mosaic to
 * half-size RGB. SchachbrettFilter produces the kind of green plane that
 * RGBAbtastungAusBayermatrix takes as its reference for red and blue. The two filters read
 * neighbouring rows from the input while they write the output, so input and output must be
 * separate buffers.
 */
#include "core/GruenBild.h"

#include "pixcore/Matrizen.h"
#include "core/Numerik.h"

namespace {

bool SameSize(const CI2Matrix* a, const CI2Matrix* b) {
    return a->columns == b->columns && a->rows == b->rows;
}

// First and last row: only horizontal neighbours exist.
void EdgeRow(const uint16_t* in, uint16_t* out, int columns, int firstGreen) {
    for (int c = 0; c < columns; ++c) {
        // firstGreen is the column parity, 0 or 1, of the greens in this row.
        if ((c & 1) == firstGreen) {
            out[c] = in[c];
        } else if (c > 0 && c + 1 < columns) {
            // Both horizontal neighbours of a non-green site are green; at either end of the row
            // the single one present is copied instead.
            out[c] = static_cast<uint16_t>((in[c - 1] + in[c + 1]) >> 1);
        } else if (c + 1 < columns) {
            out[c] = in[c + 1];
        } else if (c > 0) {
            out[c] = in[c - 1];
        } else {
            out[c] = in[c];  // a one-column mosaic has no green beside it
        }
    }
}

} // namespace

int SchachbrettFilter(CI2Matrix* bayer, CI2Matrix* green, int greenPhase) {
    if (!SameSize(bayer, green)) return 1;
    const int rows = bayer->rows, cols = bayer->columns;
    if (rows <= 0 || cols <= 0) return 0;
    const uint16_t* in = bayer->data;
    uint16_t* out = green->data;
    const int phase = greenPhase & 1;

    EdgeRow(in, out, cols, phase);
    for (int r = 1; r < rows - 1; ++r) {
        const uint16_t* up = in + static_cast<long>(r - 1) * cols;
        const uint16_t* row = up + cols;
        const uint16_t* down = row + cols;
        uint16_t* o = out + static_cast<long>(r) * cols;
        // The greens move by one column from row to row, so their parity flips with r.
        const int g = (phase + r) & 1;
        // The row's last green stands in the last column or the one before.
        const int lastGreen = ((cols - 1) & 1) == g ? cols - 1 : cols - 2;
        for (int c = 0; c < cols; ++c) {
            if ((c & 1) == g) {
                // Column 0 and the last column lack diagonals on one side. The last green is
                // copied even when it stands one column before the edge.
                if (c == 0 || c == lastGreen) {
                    o[c] = row[c];
                } else {
                    // The weights 4 + 1 + 1 + 1 + 1 add up to 8, so flat areas stay unchanged.
                    // Centre 100 with four diagonals of 120 gives 880 >> 3 = 110.
                    const int sum = 4 * row[c] + up[c - 1] + up[c + 1] + down[c - 1] + down[c + 1];
                    o[c] = static_cast<uint16_t>(sum >> 3);
                }
            } else if (c == 0 || c == cols - 1) {
                // At the side columns the greens above and below are used, since one horizontal
                // neighbour is absent.
                o[c] = static_cast<uint16_t>((up[c] + down[c]) >> 1);
            } else {
                o[c] = static_cast<uint16_t>((row[c - 1] + row[c + 1] + up[c] + down[c]) >> 2);
            }
        }
    }
    // With a single row, the first EdgeRow call has already written everything.
    if (rows > 1) {
        const long last = static_cast<long>(rows - 1) * cols;
        EdgeRow(in + last, out + last, cols, (phase + rows - 1) & 1);
    }
    return 0;
}

int GaussSchaerfungsFilter(CI2Matrix* in, CI2Matrix* out, int max) {
    if (!SameSize(in, out)) return 1;
    const int rows = in->rows, cols = in->columns;
    if (rows <= 0 || cols <= 0) return 0;
    for (int r = 0; r < rows; ++r) {
        const uint16_t* row = in->data + static_cast<long>(r) * cols;
        uint16_t* o = out->data + static_cast<long>(r) * cols;
        if (r == 0 || r == rows - 1) {
            for (int c = 0; c < cols; ++c) o[c] = row[c];
            continue;
        }
        // The side columns are copied because the loop below reads c - 1 and c + 1; with one
        // column both lines write the same pixel.
        o[0] = row[0];
        o[cols - 1] = row[cols - 1];
        for (int c = 1; c < cols - 1; ++c) {
            const int centre = row[c];
            const int sum = 4 * centre + row[c - 1] + row[c + 1] + row[c - cols] + row[c + cols];
            // Centre 100 among neighbours of 80: sum = 720, 720 >> 3 = 90, result 200 - 90 = 110.
            // The clamp keeps a dark pixel beside bright ones from going negative and wrapping.
            o[c] = static_cast<uint16_t>(pixcore::Clamp(2 * centre - (sum >> 3), 0, max));
        }
    }
    return 0;
}

int RGBAbtastungAusBayermatrix(int phase, CI2Matrix* bayer, CI2Matrix* green, C3I2Matrizen* out) {
    if (!SameSize(bayer, green)) return -1;
    const int rows = bayer->rows, cols = bayer->columns;
    if (out->rows < rows / 2 || out->columns < cols / 2) return -1;
    const uint16_t* b = bayer->data;
    const uint16_t* g = green->data;
    // Raw sample minus interpolated green at one site; it may be negative, hence int.
    auto d = [&](int y, int x) {
        const long k = static_cast<long>(y) * cols + x;
        return static_cast<int>(b[k]) - static_cast<int>(g[k]);
    };
    // Bit 1 of phase is the red row, bit 0 the red column. The anchor is the green site in the red
    // row: phase 0 puts red at (0, 0) and the anchor at (0, 1), so red lies left and right of it,
    // blue above and below.
    const int y0 = (phase >> 1) & 1;
    const int x0 = ((phase & 1) + 1) & 1;
    // An odd-sized mosaic has one more anchor than half its size; cells
    // beyond the output planes are not written.
    for (int i = 0, y = y0; y < rows && i < out->rows; ++i, y += 2) {
        const bool hasAbove = y > 0, hasBelow = y + 1 < rows;
        const bool edgeRow = !hasAbove || !hasBelow;
        for (int j = 0, x = x0; x < cols && j < out->columns; ++j, x += 2) {
            const bool hasLeft = x > 0, hasRight = x + 1 < cols;
            const int gv = g[static_cast<long>(y) * cols + x];
            int dr = 0;
            if (edgeRow) {
                // Without a row above or below, red takes one neighbour only.
                if (hasLeft) dr = d(y, x - 1);
                else if (hasRight) dr = d(y, x + 1);
            } else if (hasLeft && hasRight) {
                dr = (d(y, x - 1) + d(y, x + 1)) >> 1;
            } else if (hasLeft) {
                dr = d(y, x - 1);
            } else if (hasRight) {
                dr = d(y, x + 1);
            }
            int db = 0;
            if (hasAbove && hasBelow) db = (d(y - 1, x) + d(y + 1, x)) >> 1;
            else if (hasBelow) db = d(y + 1, x);
            else if (hasAbove) db = d(y - 1, x);
            // The mean colour difference is added to the green at the anchor. Green 500 with red
            // differences 110 and 80 gives 500 + 95 = 595.
            int red = gv + dr, blue = gv + db;
            if (red < 0) red = 0;
            if (blue < 0) blue = 0;
            // The stride is the output's own width, which may exceed the number of cells.
            const long k = static_cast<long>(i) * out->columns + j;
            out->plane1[k] = static_cast<uint16_t>(red);
            out->plane2[k] = static_cast<uint16_t>(gv);
            out->plane3[k] = static_cast<uint16_t>(blue);
        }
    }
    return 0;
}
