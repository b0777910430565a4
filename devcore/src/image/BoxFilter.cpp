/*
 * Smooths an image with a moving mean whose cost per pixel does not grow with the window.
 * BoxFilterRows settles the trivial cases, gets the working memory and, when source and
 * destination share rows, has the rows shifted out of the way; BoxMean then slides the window. One
 * sum per column covers the window's rows and a running sum over those columns gives the pixel, so
 * a step only adds what enters and subtracts what leaves.
 */
#include "image/BoxFilter.h"

#include "image/RowTable.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace devcore {

namespace {

template <class T>
void BoxMean(int a, int b, void* const* src, void* const* dst, int width, int rows, uint64_t* colSum) {
    // An even window reaches further up than down: b = 4 covers rows i-2 to i+1, b = 3 rows i-1 to
    // i+1.
    const int up = b / 2, down = (b + 1) / 2;     // rows i-up .. i+down-1
    const int left = a / 2, right = (a + 1) / 2;  // columns k-left .. k+right-1
    auto addRow = [&](int r, bool add) {
        const T* p = static_cast<const T*>(src[r]);
        if (add) for (int x = 0; x < width; ++x) colSum[x] += p[x];
        else for (int x = 0; x < width; ++x) colSum[x] -= p[x];
    };
    std::fill(colSum, colSum + width, 0);
    for (int r = 0; r < std::min(down, rows); ++r) addRow(r, true);
    for (int i = 0; i < rows; ++i) {
        // Near an edge only elements inside the image count: a 3 x 3 window in the top left corner
        // of a larger image divides by 2 * 2.
        const uint64_t rowCount = uint64_t(std::min(rows, i + down) - std::max(0, i - up));
        T* out = static_cast<T*>(dst[i]);
        // Running sum over the columns of the window, cut to the row.
        uint64_t sum = 0;
        for (int x = 0; x < std::min(right, width); ++x) sum += colSum[x];
        for (int k = 0; k < width; ++k) {
            const uint64_t colCount = uint64_t(std::min(width, k + right) - std::max(0, k - left));
            out[k] = T(sum / (rowCount * colCount));
            if (k + right < width) sum += colSum[k + right];
            if (k - left >= 0) sum -= colSum[k - left];
        }
        // Moves colSum on to the window of row i + 1. Row i - up is read again after output row i
        // was written, which is why an in-place run needs the shifted table.
        if (i + down < rows) addRow(i + down, true);
        if (i - up >= 0) addRow(i - up, false);
    }
}

} // namespace

bool BoxFilterRows(int windowWidth, int windowHeight, void* const* sourceRows, void* const* destinationRows,
                   int rowLength, int rows, int bytesPerElement) {
    const int a = std::max(1, windowWidth);
    const int b = std::max(1, windowHeight);
    if (rowLength <= 0 || rows <= 0) return true;
    const std::size_t elementBytes = bytesPerElement == 1 ? 1 : 2;
    if (a == 1 && b == 1) {
        if (sourceRows != destinationRows)
            for (int r = 0; r < rows; ++r)
                if (sourceRows[r] != destinationRows[r])
                    std::memmove(destinationRows[r], sourceRows[r], std::size_t(rowLength) * elementBytes);
        return true;
    }
    std::vector<uint64_t> colSum;
    CRowTable shifted;
    void* const* src = sourceRows;
    try {
        // Done before SetFromRows, so a failure here returns before any row has been moved.
        colSum.resize(std::size_t(rowLength));
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (sourceRows == destinationRows || sourceRows[0] == destinationRows[0]) {
        // Output row i overwrites given row i, which then holds source row
        // i - shift: the window has moved past it as long as shift > up, so
        // a one-row window still needs a shift of 2.
        const int shift = std::max(b, 2);
        if (shifted.SetFromRows(sourceRows, rowLength, rows, int(elementBytes), shift) < 0) return false;
        src = shifted.Rows();
    }
    if (elementBytes == 1) BoxMean<uint8_t>(a, b, src, destinationRows, rowLength, rows, colSum.data());
    else BoxMean<uint16_t>(a, b, src, destinationRows, rowLength, rows, colSum.data());
    return true;
}

} // namespace devcore
