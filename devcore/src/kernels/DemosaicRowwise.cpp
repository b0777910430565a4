/*
 * Interpolates red, green and blue rows from a Bayer mosaic, one output row at a time.
 * DemosaicRowBilinear does the arithmetic on three neighbouring mosaic rows; MosaicRow picks those
 * rows and their colour code, and OutputRows tells OutputRow which one or two mosaic rows make up
 * an output row. DemosaicSkippedColumns walks whole planes this way. RedoBordersRowwise rewrites
 * only the border rows and then the border columns, running the same row routine on columns copied
 * into buffers. Scratch rows are allocated once per call and overwritten from one output row to
 * the next.
 */
#include "kernels/Demosaic.h"
#include "kernels/KernelResult.h"

#include <algorithm>
#include <new>
#include <vector>

namespace devcore {

// The step chooses only which columns are computed. The neighbours read are still c - 1 and c + 1
// of the full mosaic, so the colour pattern holds for any step. above and below must have
// rowLength samples and come from rows of the other parity, or the colours mix.
void DemosaicRowBilinear(const uint16_t* above, const uint16_t* row, const uint16_t* below, int rowLength,
                         int firstColumn, int columnStep, int rowCode, uint16_t* outRed, uint16_t* outGreen,
                         uint16_t* outBlue, int outLength) {
    if (outLength <= 0) return;
    const int step = columnStep < 1 ? 1 : columnStep;
    const int first = firstColumn < 0 ? 0 : firstColumn;
    // Counts the columns that lie inside the row: rowLength 10, first 1 and step 4 give (10 - 1 -
    // 1) / 4 + 1 = 3, the columns 1, 5 and 9. A first column past the end gives 0 and leaves only
    // the fill at the end.
    const int n = first < rowLength ? std::min((rowLength - first - 1) / step + 1, outLength) : 0;
    // Codes 2 and 3: the row's colour is red; 0 and 1: blue.
    uint16_t* rowColour = rowCode >= 2 ? outRed : outBlue;
    uint16_t* otherColour = rowCode >= 2 ? outBlue : outRed;
    for (int j = 0; j < n; ++j) {
        const int c = first + j * step;
        // The parity of code plus column separates green from the row's colour: code 2 has red at
        // column 0 and green at column 1, code 3 the reverse.
        const bool green = ((rowCode + c) & 1) != 0;
        const bool hasRight = c + 1 < rowLength;
        const unsigned s = row[c];
        // The shift rounds the mean down: 3 and 4 give 3.
        const unsigned vertical = (unsigned(above[c]) + below[c]) >> 1;
        if (c == 0) {
            // No left neighbour: the right-hand ones alone.
            if (green) {
                outGreen[j] = uint16_t(s);
                rowColour[j] = hasRight ? row[1] : 0;
                otherColour[j] = uint16_t(vertical);
            } else {
                rowColour[j] = uint16_t(s);
                outGreen[j] = uint16_t(vertical);
                otherColour[j] = hasRight ? uint16_t((unsigned(above[1]) + below[1]) >> 1) : 0;
            }
        } else if (j == n - 1 || !hasRight) {
            // The last computed column: the left-hand neighbours alone.
            if (green) {
                // A last column that does have a right neighbour also comes here: rowLength 10
                // with first 0 and step 4 ends at column 8, and column 9 is not read.
                outGreen[j] = uint16_t(s);
                rowColour[j] = row[c - 1];
                otherColour[j] = uint16_t(vertical);
            } else {
                rowColour[j] = uint16_t(s);
                outGreen[j] = uint16_t(vertical);
                otherColour[j] = uint16_t((unsigned(above[c - 1]) + below[c - 1]) >> 1);
            }
        } else if (green) {
            outGreen[j] = uint16_t(s);
            rowColour[j] = uint16_t((unsigned(row[c - 1]) + row[c + 1]) >> 1);
            otherColour[j] = uint16_t(vertical);
        } else {
            rowColour[j] = uint16_t(s);
            outGreen[j] = uint16_t((unsigned(above[c]) + below[c] + row[c - 1] + row[c + 1]) >> 2);
            otherColour[j] = uint16_t(
                (unsigned(above[c - 1]) + above[c + 1] + below[c - 1] + below[c + 1]) >> 2);
        }
    }
    // Outputs past the mosaic's last column repeat the last computed pixel, so outLength values
    // are written whatever n is.
    for (int j = n; j < outLength; ++j) {
        outRed[j] = n > 0 ? outRed[n - 1] : 0;
        outGreen[j] = n > 0 ? outGreen[n - 1] : 0;
        outBlue[j] = n > 0 ? outBlue[n - 1] : 0;
    }
}

namespace {

// Output rows of a frame whose mosaic rows land on output rows i*rowStep:
// with row step 2 an odd output row is the mean of its two neighbours, the
// last one a copy of the row above; rows past rows*rowStep repeat the row
// at rows*rowStep - 2.
class OutputRows {
public:
    // A row step other than 2 counts as 1. DemosaicSkippedColumns uses the same test to size its
    // loop, and the two must agree.
    OutputRows(int rows, int rowStep) : m_rows(rows), m_step(rowStep == 2 ? 2 : 1) {}

    // Mosaic rows a and b (equal for a plain row) of output row `out`.
    void Sources(int out, int& a, int& b) const {
        const int total = m_rows * m_step;
        // With step 2, total - 2 is even, so the repeated row is a plain one: 5 rows give total
        // 10, and output row 12 becomes 8, which is mosaic row 4 alone. The max keeps a single row
        // at step 1 from giving -1.
        if (out >= total) out = std::max(0, total - 2);
        if (m_step == 1) {
            a = b = std::min(out, m_rows - 1);
            return;
        }
        a = out / 2;
        // With 5 rows, output row 3 is the mean of mosaic rows 1 and 2, while output row 9 finds
        // no row 5 and takes row 4 twice.
        b = (out & 1) && a + 1 < m_rows ? a + 1 : a;
    }

private:
    int m_rows;
    int m_step;
};

// Scratch rows of the three colours.
struct RgbRows {
    std::vector<uint16_t> c[3];
    explicit RgbRows(int n) {
        for (auto& v : c) v.assign(std::size_t(n < 1 ? 1 : n), 0);
    }
};

// Demosaics mosaic row i into `out`, the outer rows using their only
// neighbour twice (a single row uses itself).
void MosaicRow(int phaseCode, const uint16_t* mosaic, int rowLength, int rows, int i, int firstColumn,
               int columnStep, RgbRows& out, int outLength) {
    const uint16_t* row = mosaic + std::size_t(i) * std::size_t(rowLength);
    // Mirroring keeps the parity of the missing neighbour: row 0 sees row 1 on both sides, which
    // holds the colours row 0 lacks. Repeating row 0 itself would put the wrong colours there.
    const int up = i > 0 ? i - 1 : (rows > 1 ? 1 : 0);
    const int down = i + 1 < rows ? i + 1 : (rows > 1 ? i - 1 : 0);
    // phaseCode is the code of the odd rows. 3 - code flips both bits, which swaps red with blue
    // and moves green by one column: phase 0 gives even rows code 3 (green at column 0, red at 1)
    // and odd rows code 0 (blue at 0, green at 1).
    const int code = (i & 1) ? phaseCode : 3 - phaseCode;
    DemosaicRowBilinear(mosaic + std::size_t(up) * std::size_t(rowLength), row,
                        mosaic + std::size_t(down) * std::size_t(rowLength), rowLength, firstColumn, columnStep,
                        code, out.c[0].data(), out.c[1].data(), out.c[2].data(), outLength);
}

void Mean(const RgbRows& a, const RgbRows& b, int n, uint16_t* const out[3]) {
    for (int p = 0; p < 3; ++p)
        for (int j = 0; j < n; ++j) out[p][j] = uint16_t((unsigned(a.c[p][std::size_t(j)]) + b.c[p][std::size_t(j)]) >> 1);
}

// Output row `out` of the skipped-column demosaic into the three rows.
void OutputRow(int phaseCode, const uint16_t* mosaic, int rowLength, int rows, int firstColumn, int columnStep,
               const OutputRows& map, int out, int outWidth, RgbRows& a, RgbRows& b, uint16_t* const dst[3]) {
    int ra, rb;
    map.Sources(out, ra, rb);
    MosaicRow(phaseCode, mosaic, rowLength, rows, ra, firstColumn, columnStep, a, outWidth);
    // For a plain row the second interpolation is skipped; b then still holds values of an earlier
    // row and must not be read.
    if (rb == ra) {
        for (int p = 0; p < 3; ++p) std::copy(a.c[p].begin(), a.c[p].begin() + outWidth, dst[p]);
        return;
    }
    MosaicRow(phaseCode, mosaic, rowLength, rows, rb, firstColumn, columnStep, b, outWidth);
    Mean(a, b, outWidth, dst);
}

} // namespace

int DemosaicSkippedColumns(int phaseCode, const uint16_t* mosaic, int rowLength, int rows, int /*bits*/,
                           int firstColumn, int columnStep, int rowStep, uint16_t* outRed, uint16_t* outGreen,
                           uint16_t* outBlue, int outWidth, int outHeight) {
    if (!mosaic || !outRed || !outGreen || !outBlue || rowLength <= 0 || rows <= 0 || outWidth <= 0 ||
        outHeight <= 0)
        return kKernelOk;
    try {
        const OutputRows map(rows, rowStep);
        const int count = std::min(rows * (rowStep == 2 ? 2 : 1), outHeight);
        // Allocated before any output is written, so a failure here leaves the planes untouched.
        RgbRows a(outWidth), b(outWidth);
        for (int out = 0; out < count; ++out) {
            uint16_t* const dst[3] = {outRed + std::size_t(out) * std::size_t(outWidth),
                                      outGreen + std::size_t(out) * std::size_t(outWidth),
                                      outBlue + std::size_t(out) * std::size_t(outWidth)};
            OutputRow(phaseCode, mosaic, rowLength, rows, firstColumn, columnStep, map, out, outWidth, a, b, dst);
        }
    } catch (const std::bad_alloc&) {
        return kKernelNoMemory;
    }
    return kKernelOk;
}

int RedoBordersRowwise(int phaseCode, const uint16_t* mosaic, int width, int height, int /*bits*/, int firstColumn,
                       int columnStep, int rowStep, uint16_t* const planes[3], int outWidth, int outHeight, int top,
                       int bottom, int left, int right) {
    if (!mosaic || !planes || !planes[0] || !planes[1] || !planes[2] || width <= 0 || height <= 0 ||
        outWidth <= 0 || outHeight <= 0)
        return kKernelOk;
    try {
        const OutputRows map(height, rowStep);
        RgbRows a(outWidth), b(outWidth);
        auto redoRow = [&](int out) {
            uint16_t* const dst[3] = {planes[0] + std::size_t(out) * std::size_t(outWidth),
                                      planes[1] + std::size_t(out) * std::size_t(outWidth),
                                      planes[2] + std::size_t(out) * std::size_t(outWidth)};
            OutputRow(phaseCode, mosaic, width, height, firstColumn, columnStep, map, out, outWidth, a, b, dst);
        };
        const int topRows = std::clamp(top, 0, outHeight);
        // Starting no earlier than topRows keeps a row from being done twice: with 10 rows, top 7
        // and bottom 5, the second loop starts at row 7 instead of 5.
        const int bottomFrom = std::max(topRows, outHeight - std::clamp(bottom, 0, outHeight));
        for (int out = 0; out < topRows; ++out) redoRow(out);
        for (int out = bottomFrom; out < outHeight; ++out) redoRow(out);

        // Columns: the mosaic column of each output column read as a row,
        // its neighbour columns as the rows above and below.
        const int step = columnStep < 1 ? 1 : columnStep;
        const int code = PhaseForTransposed(phaseCode);
        std::vector<uint16_t> column[3];
        for (auto& v : column) v.resize(std::size_t(height));
        RgbRows values(height);
        auto redoColumn = [&](int k) {
            // Uses the same column rule as DemosaicRowBilinear, in 64 bits so that a large step
            // times k cannot overflow before the width test. Output columns past the mosaic are
            // left as they are.
            const long long c = (long long)std::max(0, firstColumn) + (long long)step * k;
            if (c >= width) return;
            const int cl = c > 0 ? int(c) - 1 : (width > 1 ? 1 : 0);
            const int cr = c + 1 < width ? int(c) + 1 : (width > 1 ? int(c) - 1 : 0);
            const int cols[3] = {cl, int(c), cr};
            for (int t = 0; t < 3; ++t)
                for (int r = 0; r < height; ++r)
                    column[t][std::size_t(r)] = mosaic[std::size_t(r) * std::size_t(width) + std::size_t(cols[t])];
            // Column parity chooses the code here as row parity does in MosaicRow.
            const int rowCode = (c & 1) ? code : 3 - code;
            // The column is interpolated at every mosaic row, hence first 0 and step 1; the row
            // step comes in only afterwards, through the map.
            DemosaicRowBilinear(column[0].data(), column[1].data(), column[2].data(), height, 0, 1, rowCode,
                                values.c[0].data(), values.c[1].data(), values.c[2].data(), height);
            for (int out = 0; out < outHeight; ++out) {
                int ra, rb;
                map.Sources(out, ra, rb);
                // For a plain row ra equals rb and the mean returns the value itself, so no
                // separate copy is needed.
                for (int p = 0; p < 3; ++p)
                    planes[p][std::size_t(out) * std::size_t(outWidth) + std::size_t(k)] =
                        uint16_t((unsigned(values.c[p][std::size_t(ra)]) + values.c[p][std::size_t(rb)]) >> 1);
            }
        };
        const int leftCols = std::clamp(left, 0, outWidth);
        const int rightFrom = std::max(leftCols, outWidth - std::clamp(right, 0, outWidth));
        // Columns come after the rows, so corner pixels touched by both end with the column
        // result.
        for (int k = 0; k < leftCols; ++k) redoColumn(k);
        for (int k = rightFrom; k < outWidth; ++k) redoColumn(k);
    } catch (const std::bad_alloc&) {
        return kKernelNoMemory;
    }
    return kKernelOk;
}

} // namespace devcore
