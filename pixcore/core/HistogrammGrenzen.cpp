/*
 * Finds the grey level at which no more than a given share of pixels lies at or below it, for a
 * whole image or for each Bayer site. Both entry points count pixels into count + 1 bins, turn the
 * percentage into a pixel number with Threshold, and let Limit subtract bins from the top until
 * that number is reached.
 */
#include "core/HistogrammGrenzen.h"

#include "core/Numerik.h"
#include "pixcore/Matrizen.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

int64_t Threshold(int64_t n, double percent) {
    const double t = n * percent / 100.0;
    if (t < 0) return -1;  // below every count, so nothing is left out
    return pixcore::TruncClamp<int64_t>(t);
}

// Walks down from the top bin while more than t pixels remain at or below.
int Limit(int count, const std::vector<int64_t>& bins, int64_t n, int64_t t) {
    // Example: bins 5, 3, 1, 1 with t = 5 take m from 10 to 9, 8 and 5, so limit ends at 0. Bin 0
    // itself is never subtracted.
    int limit = count;
    int64_t m = n;
    while (limit > 0 && m > t) m -= bins[limit--];
    return limit;
}

} // namespace

int HistogrammGrenze(int count, double percent, CI2Matrix* m, int& limit) {
    if (count < 0) return -1;
    std::vector<int64_t> bins(size_t(count) + 1, 0);
    const int64_t n = (m->rows > 0 && m->columns > 0 && m->data) ? int64_t(m->rows) * m->columns : 0;
    for (int64_t k = 0; k < n; ++k) ++bins[m->data[k] < count ? m->data[k] : count];
    limit = Limit(count, bins, n, Threshold(n, percent));
    return 0;
}

int BayerHistogrammGrenzen(int count, double percent, CI2Matrix* bayer, int* limits) {
    if (count < 0) return -1;
    for (int i = 0; i < 4; ++i) limits[i] = count;
    std::vector<int64_t> bins[4];
    for (auto& b : bins) b.assign(size_t(count) + 1, 0);
    const int rows = bayer->data ? bayer->rows & ~1 : 0;
    const int cols = bayer->data ? bayer->columns & ~1 : 0;
    if (rows <= 0 || cols <= 0) {
        for (int i = 0; i < 4; ++i) limits[i] = Limit(count, bins[i], 0, Threshold(0, percent));
        return 0;
    }
    for (int r = 0; r < rows; ++r) {
        const uint16_t* row = bayer->data + int64_t(r) * bayer->columns;
        for (int c = 0; c < cols; ++c) {
            const int v = row[c];
            ++bins[2 * (r & 1) + (c & 1)][v < count ? v : count];
        }
    }
    // Each site occurs once per cell, so the cell count is the total of each of the four
    // histograms.
    const int64_t cells = int64_t(rows / 2) * (cols / 2);
    const int64_t t = Threshold(cells, percent);
    for (int i = 0; i < 4; ++i) limits[i] = Limit(count, bins[i], cells, t);
    return 0;
}
