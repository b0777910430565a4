#include "core/GammaSRGBLuts.h"

#include "pixcore/Matrizen.h"
#include "core/Numerik.h"

#include <cmath>
#include <vector>

namespace {

constexpr int kMaxCount = 0xffff;
constexpr int kFullTable = 65536;

// x = i / n, guarded so a count of 0 gives the single entry 0 instead of
// dividing by zero.
inline double Fraction(int i, int n) { return n > 0 ? static_cast<double>(i) / n : 0.0; }

double SRGBEncode(double x) {
    // The threshold 0.00304 and the decimal exponent are the camera's own
    // constants, not the sRGB standard's 0.0031308 and 1/2.4.
    return x < 0.00304 ? 12.92 * x : 1.055 * std::pow(x, 0.416666666667) - 0.055;
}

double SRGBDecode(double x) {
    return x < 0.03928 ? 0.077399380805 * x : std::pow((x + 0.055) / 1.055, 2.4);
}

void FillEncoding(int n, uint16_t* table) {
    for (int i = 0; i <= n; ++i) table[i] = pixcore::RoundToSample(SRGBEncode(Fraction(i, n)) * n);
}

void FillGamma(int n, double exponent, uint16_t* table) {
    for (int i = 0; i <= n; ++i)
        table[i] = pixcore::RoundToSample(n * std::pow(Fraction(i, n), exponent));
}

// Replaces every sample of the three planes, over the first plane's size,
// by its table entry. `last` is the highest valid index: samples above it
// are clamped to it (the table has exactly last + 1 entries).
void Apply(const uint16_t* table, int last, bool zeroAsOne, CI2Matrix* first, CI2Matrix* second,
           CI2Matrix* third) {
    const long n = static_cast<long>(first->rows) * first->columns;
    uint16_t* planes[3] = {first->data, second->data, third->data};
    for (uint16_t* p : planes) {
        for (long k = 0; k < n; ++k) {
            int v = p[k];
            if (zeroAsOne && v == 0) v = 1;
            if (v > last) v = last;
            p[k] = table[v];
        }
    }
}

int ApplyFullTable(const std::vector<uint16_t>& table, bool zeroAsOne, CI2Matrix* a,
                   CI2Matrix* b, CI2Matrix* c) {
    Apply(table.data(), kFullTable - 1, zeroAsOne, a, b, c);
    return 1;
}

int Gamma(double exponentBase, bool inverse, int count, CI2Matrix* a, CI2Matrix* b,
          CI2Matrix* c) {
    if (count > kMaxCount) return 2;
    if (count < 0) return 1;
    const double gamma = exponentBase > 0.0 ? exponentBase : 1.0;
    // 65536 entries, zero above count: samples above the maximum turn black.
    std::vector<uint16_t> table(kFullTable, 0);
    FillGamma(count, inverse ? gamma : 1.0 / gamma, table.data());
    return ApplyFullTable(table, true, a, b, c);
}

int Encode(bool zeroAsOne, int count, CI2Matrix* a, CI2Matrix* b, CI2Matrix* c) {
    if (count > kMaxCount) return 2;
    if (count < 0) return 1;
    std::vector<uint16_t> table(kFullTable, 0);
    FillEncoding(count, table.data());
    return ApplyFullTable(table, zeroAsOne, a, b, c);
}

int Decode(bool zeroAsOne, int count, CI2Matrix* a, CI2Matrix* b, CI2Matrix* c) {
    if (count > kMaxCount) return 2;
    if (count < 0) return 1;
    std::vector<uint16_t> table(static_cast<size_t>(count) + 1);
    for (int i = 0; i <= count; ++i)
        table[i] = pixcore::RoundToSample(SRGBDecode(Fraction(i, count)) * count);
    // The decoding table ends at count; a sample above it takes the last
    // entry instead of reading past the table.
    Apply(table.data(), count, zeroAsOne, a, b, c);
    return 1;
}

} // namespace

int GammaLutAnwenden(double gamma, int count, CI2Matrix* first, CI2Matrix* second,
                     CI2Matrix* third) {
    return Gamma(gamma, false, count, first, second, third);
}

int GammaInversLutAnwenden(double gamma, int count, CI2Matrix* first, CI2Matrix* second,
                           CI2Matrix* third) {
    return Gamma(gamma, true, count, first, second, third);
}

int SRGBLutAnwenden(int count, CI2Matrix* first, CI2Matrix* second, CI2Matrix* third) {
    return Encode(true, count, first, second, third);
}

int SRGBLutAnwenden2(int count, CI2Matrix* first, CI2Matrix* second, CI2Matrix* third) {
    return Encode(false, count, first, second, third);
}

int SRGBInversLutAnwenden(int count, CI2Matrix* first, CI2Matrix* second, CI2Matrix* third) {
    return Decode(true, count, first, second, third);
}

int SRGBInversLutAnwenden2(int count, CI2Matrix* first, CI2Matrix* second, CI2Matrix* third) {
    return Decode(false, count, first, second, third);
}

int SRGBLutErzeugen(int count, uint16_t* table) {
    if (count > kMaxCount) return 2;
    if (count < 0) return 1;
    FillEncoding(count, table);
    return 0;
}
