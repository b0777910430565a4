#include "core/Histogramme.h"

#include "pixcore/Matrizen.h"

#include <cmath>

namespace {

bool IsEmpty(const CI2Matrix* m) {
    return m == nullptr || m->rows <= 0 || m->columns <= 0 || m->data == nullptr;
}

// Bin count for the range, or 0 when the bins cannot be formed or the
// arrays of n entries cannot hold index B.
int BinCount(int n, int minimum, int maximum, int binWidth) {
    if (binWidth < 1) return 0;
    const long long b = static_cast<long long>(maximum - minimum) / binWidth + 2;
    if (b < 1 || n <= b) return 0;
    return static_cast<int>(b);
}

void InitBins(int n, int* binStart, int minimum, int binWidth, int* h1, int* h2, int* h3) {
    for (int i = 0; i < n; ++i) {
        binStart[i] = minimum - binWidth + i * binWidth;
        h1[i] = 0;
        if (h2) h2[i] = 0;
        if (h3) h3[i] = 0;
    }
}

inline int BinOf(int v, int minimum, int maximum, int binWidth, int bins) {
    if (v < minimum) return 0;
    if (v > maximum) return bins;
    return (v - minimum) / binWidth + 1;
}

} // namespace

int Bild2ByteHistogramm2(CI2Matrix* m, int rowBegin, int rowEnd, int columnBegin,
                         int columnEnd, int n, int* binStart, int* histogram, int minimum,
                         int maximum, int binWidth) {
    if (IsEmpty(m)) return 0;
    const int bins = BinCount(n, minimum, maximum, binWidth);
    if (bins == 0) return 0;
    InitBins(n, binStart, minimum, binWidth, histogram, nullptr, nullptr);
    // The rectangle is kept inside the matrix: samples outside it do not
    // exist and are not read.
    if (rowBegin < 0) rowBegin = 0;
    if (columnBegin < 0) columnBegin = 0;
    if (rowEnd > m->rows) rowEnd = m->rows;
    if (columnEnd > m->columns) columnEnd = m->columns;
    for (int r = rowBegin; r < rowEnd; ++r) {
        const uint16_t* row = m->data + static_cast<long>(r) * m->columns;
        for (int c = columnBegin; c < columnEnd; ++c)
            ++histogram[BinOf(row[c], minimum, maximum, binWidth, bins)];
    }
    return bins;
}

int Bild2ByteBayerHistogramm2(CI2Matrix* m, int rowBegin, int rowEnd, int columnBegin,
                              int columnEnd, int n, int* binStart, int* histRed,
                              int* histGreen, int* histBlue, int minimum, int maximum,
                              int binWidth, int redPhase) {
    if (IsEmpty(m)) return 0;
    if (columnBegin > columnEnd || rowBegin > rowEnd) return 0;
    if (columnEnd >= m->columns || rowEnd >= m->rows) return 0;
    // A negative start would align to a position before the matrix.
    if (columnBegin < 0 || rowBegin < 0) return 0;
    const int bins = BinCount(n, minimum, maximum, binWidth);
    if (bins == 0) return 0;
    InitBins(n, binStart, minimum, binWidth, histRed, histGreen, histBlue);

    const int cb = columnBegin - (columnBegin % 2) + (redPhase & 1);
    const int rb = rowBegin - (rowBegin % 2) + ((redPhase >> 1) & 1);
    for (int r = rb; r < rowEnd; ++r) {
        const uint16_t* row = m->data + static_cast<long>(r) * m->columns;
        const bool redRow = ((r - rb) & 1) == 0;
        for (int c = cb; c < columnEnd; ++c) {
            const bool redColumn = ((c - cb) & 1) == 0;
            int* h = histGreen;
            if (redRow && redColumn) h = histRed;
            else if (!redRow && !redColumn) h = histBlue;
            ++h[BinOf(row[c], minimum, maximum, binWidth, bins)];
        }
    }
    return bins;
}

int HistogrammAuswertung2(int n, const int* binValues, const int* counts, double& mean,
                          double& sigma) {
    long double total = 0, s1 = 0, s2 = 0;
    for (int i = 0; i < n; ++i) {
        const long double c = counts[i];
        const long double v = binValues[i];
        total += c;
        s1 += c * v;
        s2 += c * v * v;
    }
    if (total > 0) {
        const long double mu = s1 / total;
        long double var = s2 / total - mu * mu;
        // Rounding can leave a tiny negative variance for a one-bin
        // histogram; its spread is 0, not NaN.
        if (var < 0) var = 0;
        mean = static_cast<double>(mu);
        sigma = static_cast<double>(std::sqrt(var));
    } else {
        mean = 0;
        sigma = 0;
    }
    return 1;
}

int HistogrammBereich2(int n, int* counts, double fraction, int& first, int& last) {
    if (n < 1) return 1;  // no bin to report

    const int k0 = n > 30 ? 30 : n - 1;
    int lo = k0;
    for (int i = 0; i < k0; ++i) {
        if (counts[i] != 0) {
            lo = i;
            break;
        }
    }
    const int f = n - 31 > 0 ? n - 31 : 0;
    int hi = f;
    for (int i = n - 1; i > f; --i) {
        if (counts[i] != 0) {
            hi = i;
            break;
        }
    }

    // The outermost occupied bins are often clipped samples; leave them out
    // for the search and give them back afterwards.
    const int savedLo = counts[lo];
    const int savedHi = counts[hi];
    counts[lo] = 0;
    counts[hi] = 0;

    long long total = 0;
    for (int i = lo; i < hi; ++i) total += counts[i];
    const long long target = static_cast<long long>(static_cast<double>(total) * fraction);

    long long sum = 0;
    int k = lo;
    while (sum < target && k < hi) sum += counts[k++];
    int bestL = lo, bestK = k;

    int l = lo;
    // An empty window cannot shrink further; without this a zero target
    // would walk l past the end of the counts.
    while (k < hi && l < k) {
        sum -= counts[l++];
        if (sum < target) sum += counts[k++];
        if (k - l < bestK - bestL) {
            bestL = l;
            bestK = k;
        }
    }

    counts[hi] = savedHi;
    counts[lo] = savedLo;
    first = bestL;
    last = bestK - 1;
    return 1;
}

int HistogrammAdd2(int n, const int* a, const int* b, const int* c, int* sum) {
    for (int i = 0; i < n; ++i) sum[i] = a[i] + b[i] + c[i];
    return 1;
}

int HistogrammAdd2(int n, const int* a, const int* b, const int* c, const int* d, int* sum) {
    for (int i = 0; i < n; ++i) sum[i] = a[i] + b[i] + c[i] + d[i];
    return 1;
}
