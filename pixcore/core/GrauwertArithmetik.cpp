/*
 * Runs arithmetic over 16-bit grey images in place, treating the pixels as one flat array. The
 * typical entry point checks its parameters and passes a small lambda to PerPixel for one image or
 * TwoImages for a pair; these hand over the pixels as 64-bit integers and store what the lambda
 * returns. The plain shifts, extrema searches, Bayer reciprocals, weight-image blend and
 * three-plane addition run loops of their own. No state is kept between calls.
 */
#include "core/GrauwertArithmetik.h"

#include "core/Numerik.h"
#include "core/Vektorpfad.h"
#include "pixcore/Matrizen.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <algorithm>

namespace {

// Widening rows before the multiplication keeps large images exact: 50000 x 50000 is 2.5 billion,
// too much for an int. A matrix without size or data counts as 0, so a loop bounded by this never
// touches the pointer.
int64_t Pixels(const CI2Matrix* m) {
    return (m->rows > 0 && m->columns > 0 && m->data) ? int64_t(m->rows) * m->columns : 0;
}

bool SameSize(const CI2Matrix* a, const CI2Matrix* b) { return a->rows == b->rows && a->columns == b->columns; }

// Results are worked out in 64 bits, so no product or sum can overflow,
// and stored as their low 16 bits, as a 32-bit result would be.
using pixcore::Low16;

// The limits act on the full value before the cut to 16 bits: 70000 with hi = 65535 gives 65535,
// not its low bits 4464.
uint16_t ClampLow16(int64_t v, int64_t lo, int64_t hi) { return Low16(pixcore::Clamp(v, lo, hi)); }

template <class F>
int PerPixel(CI2Matrix* m, F f) {
    const int64_t n = Pixels(m);
    for (int64_t k = 0; k < n; ++k) m->data[k] = f(int64_t(m->data[k]));
    return 0;
}

// inout[k] = f(in[k], inout[k]) over equal sizes; -1 otherwise.
template <class F>
int TwoImages(CI2Matrix* in, CI2Matrix* inout, F f) {
    if (!SameSize(in, inout)) return -1;
    const int64_t n = Pixels(inout);
    // Equal sizes still allow a matrix without data; that is a successful call which changes
    // nothing.
    if (n == 0 || Pixels(in) == 0) return 0;
    // Both operands are read before the store, so in and inout may be the same matrix.
    for (int64_t k = 0; k < n; ++k) inout->data[k] = f(int64_t(in->data[k]), int64_t(inout->data[k]));
    return 0;
}

// Shifting a 32-bit value by 32 or more is undefined. A shift of 0 is refused too, not treated as
// "leave unchanged".
bool ShiftOk(int shift) { return shift >= 1 && shift <= 31; }

// A zero pixel yields the numerator itself instead of a division by zero: numerator 1000 gives 333
// for v = 3 and 1000 for v = 0.
int64_t Reciprocal(int64_t numerator, int64_t v) { return v > 0 ? numerator / v : numerator; }

} // namespace

int BildSumme(int max, CI2Matrix* in, CI2Matrix* inout) {
    if (max / 2 < 1) return -1;
    return TwoImages(in, inout, [max](int64_t a, int64_t b) { return Low16(std::min<int64_t>(max, a + b)); });
}

int BildSummeShift(int shift, CI2Matrix* in, CI2Matrix* inout) {
    if (shift < 0) return -1;
    // The operand has 64 bits, so a shift of 32 is still defined; the sum is at most 131070, so
    // from 17 up the result is 0.
    if (shift > 32) return -2;
    return TwoImages(in, inout, [shift](int64_t a, int64_t b) { return Low16((a + b) >> shift); });
}

int BildDifferenzBetrag(CI2Matrix* in, CI2Matrix* inout) {
    return TwoImages(in, inout, [](int64_t a, int64_t b) { return Low16(a > b ? a - b : b - a); });
}

int BildDifferenzAbsolut(CI2Matrix* in, CI2Matrix* inout) { return BildDifferenzBetrag(in, inout); }

int BildDifferenzRelativ(CI2Matrix* in, CI2Matrix* inout) {
    return TwoImages(in, inout, [](int64_t a, int64_t b) {
        // The divisor is raised to 1 for b = 0. Example: a = 50, b = 100 gives -50, stored as 50
        // per cent.
        const int64_t q = (a - b) * 100 / (b > 1 ? b : 1);
        return Low16(q < 0 ? -q : q);
    });
}

int BildDifferenzPlusNull(CI2Matrix* in, CI2Matrix* inout) {
    return TwoImages(in, inout, [](int64_t a, int64_t b) { return Low16(a > b ? a - b : 0); });
}

int BildDifferenzPlusNull_1(CI2Matrix* a, CI2Matrix* b) {
    // The result goes into the first image: b plays `in`, a `inout`.
    return TwoImages(b, a, [](int64_t bv, int64_t av) { return Low16(av > bv ? av - bv : 0); });
}

int BildProdukt(int max, CI2Matrix* in, CI2Matrix* inout) {
    // The limit applies to the whole product: 300 x 300 = 90000 with max 65535 stores 65535, where
    // the overload without max stores 24464.
    return TwoImages(in, inout, [max](int64_t a, int64_t b) { return Low16(std::min<int64_t>(max, a * b)); });
}

int BildProdukt(CI2Matrix* in, CI2Matrix* inout) {
    return TwoImages(in, inout, [](int64_t a, int64_t b) { return Low16(a * b); });
}

int BildProduktShift(int shift, CI2Matrix* in, CI2Matrix* inout) {
    if (shift < 0) shift = 0;
    // A product of two pixels stays below 2^32, so large shifts give 0 anyway; the test keeps the
    // count below the width of the 64-bit operand.
    return TwoImages(in, inout, [shift](int64_t a, int64_t b) { return Low16(shift > 62 ? 0 : (a * b) >> shift); });
}

int BildMaximum(CI2Matrix* m, int& max) {
    const int64_t n = Pixels(m);
    if (n <= 0) return -1;
    int v = m->data[0];
    for (int64_t k = 1; k < n; ++k) v = std::max<int>(v, m->data[k]);
    max = v;
    return 0;
}

int BildMinimum(CI2Matrix* m, int& min) {
    const int64_t n = Pixels(m);
    if (n <= 0) return -1;
    int v = m->data[0];
    for (int64_t k = 1; k < n; ++k) v = std::min<int>(v, m->data[k]);
    min = v;
    return 0;
}

int BildExtrema(CI2Matrix* m, int& min, int& max) {
    const int64_t n = Pixels(m);
    if (n <= 0) return -1;
    int lo = m->data[0], hi = m->data[0];
    for (int64_t k = 1; k < n; ++k) {
        const int v = m->data[k];
        // Both bounds start at the same pixel, so a value below lo can never also exceed hi and
        // one test may skip the other.
        if (v < lo) lo = v;
        else if (v > hi) hi = v;
    }
    min = lo;
    max = hi;
    return 0;
}

int GrauwertKomplement(int max, CI2Matrix* m) {
    if (max < 1) {
        // BildMaximum writes nothing for an empty image, so max needs a value first. The maximum
        // is taken before PerPixel changes any pixel: 10, 40, 25 become 30, 0, 15.
        max = 0;
        BildMaximum(m, max);
    }
    PerPixel(m, [max](int64_t v) { return Low16(max > v ? max - v : 0); });
    return 1;
}

// The shifts run once per developed frame on every plane: loops over a
// local pointer and count in 32-bit lanes, once per instruction set. Shifts
// are 1 .. 31 here, so every 32-bit shift is defined, and the low 16 bits of
// a left shift do not depend on how wide it was done.
int GrauwertShiftLinks(int shift, CI2Matrix* m) {
    if (!ShiftOk(shift)) return -1;
    uint16_t* d = m->data;
    const int64_t n = Pixels(m);
    pixcore::Vektorisiert([=]() PIXCORE_KERN {
        for (int64_t k = 0; k < n; ++k) d[k] = static_cast<uint16_t>(static_cast<uint32_t>(d[k]) << shift);
    });
    return 0;
}

int GrauwertShiftLinksBegrenzt(int shift, int max, CI2Matrix* m) {
    if (!ShiftOk(shift)) return -1;
    // The shift is done in 32 bits, as it always was; its result can be
    // negative, and the limit is taken on the signed value.
    uint16_t* d = m->data;
    const int64_t n = Pixels(m);
    pixcore::Vektorisiert([=]() PIXCORE_KERN {
        for (int64_t k = 0; k < n; ++k) {
            // Example: 3000 << 4 = 48000, which a max of 16383 cuts to 16383.
            const int32_t s = static_cast<int32_t>(static_cast<uint32_t>(d[k]) << shift);
            d[k] = static_cast<uint16_t>(s < max ? s : max);
        }
    });
    return 0;
}

int GrauwertShiftRechts(int shift, CI2Matrix* m) {
    if (!ShiftOk(shift)) return -1;
    uint16_t* d = m->data;
    const int64_t n = Pixels(m);
    pixcore::Vektorisiert([=]() PIXCORE_KERN {
        for (int64_t k = 0; k < n; ++k) d[k] = static_cast<uint16_t>(static_cast<uint32_t>(d[k]) >> shift);
    });
    return 0;
}

int GrauwertAdditionPositiv(int offset, CI2Matrix* m) {
    return PerPixel(m, [offset](int64_t v) { return Low16(v + offset > 0 ? v + offset : 0); });
}

int GrauwertAdditionBegrenzt(int offset, int max, CI2Matrix* m) {
    return PerPixel(m, [offset, max](int64_t v) { return ClampLow16(v + offset, 0, max); });
}

int FarbGrauwertAdditionBegrenzt(int offset, int max, C3I2Matrizen* planes) {
    // One matrix is pointed at each plane in turn. Init takes no ownership, so the planes still
    // belong to the bundle afterwards.
    CI2Matrix p;
    for (uint16_t* d : {planes->plane1, planes->plane2, planes->plane3}) {
        p.Init(planes->rows, planes->columns, d);
        GrauwertAdditionBegrenzt(offset, max, &p);
    }
    return 0;
}

int GrauwertAddition(int value, C3I2Matrizen* planes, int mode) {
    auto add = [value](uint16_t v) { return Low16(int64_t(v) + value > 0 ? int64_t(v) + value : 0); };
    if (planes->rows <= 0 || planes->columns <= 0) return 0;
    const int64_t n = int64_t(planes->rows) * planes->columns;
    uint16_t* p[3] = {planes->plane1, planes->plane2, planes->plane3};
    if (mode == 1) {
        for (uint16_t* d : p)
            for (int64_t k = 0; k < n; ++k) d[k] = add(d[k]);
    } else {
        for (int64_t k = 0; k < n; ++k)
            for (uint16_t* d : p) d[k] = add(d[k]);
    }
    return 0;
}

int GrauwertMultiplikation(float factor, CI2Matrix* m) {
    return PerPixel(m, [factor](int64_t v) {
        // The product is formed in float, then loses its fraction: 1.5 x 101 = 151.5 gives 151.
        // Negative products become 0.
        const int64_t t = pixcore::TruncClamp<int64_t>(double(factor * static_cast<float>(v)));
        return Low16(t > 0 ? t : 0);
    });
}

int GrauwertKehrwert(int numerator, int shift, CI2Matrix* m) {
    if (shift < 0 || shift > 31) return -1;
    // Shifting as unsigned keeps negative numerators defined; the result is cut to 32 bits and
    // read as signed. Example: 1000 << 4 = 16000, so v = 300 gives 53.
    const int64_t num = static_cast<int32_t>(static_cast<uint32_t>(numerator) << shift);
    return PerPixel(m, [num](int64_t v) { return Low16(Reciprocal(num, v)); });
}

int BayerKehrwert(const int* numerators, int shift, CI2Matrix* bayer) {
    if (shift < 0 || shift > 31) return -1;
    if (Pixels(bayer) == 0) return 0;
    int64_t num[4];
    for (int i = 0; i < 4; ++i) num[i] = static_cast<int32_t>(static_cast<uint32_t>(numerators[i]) << shift);
    // Clearing the lowest bit leaves whole 2 x 2 cells; an odd last row or column keeps its old
    // pixels. The row stride below must still use the full column count.
    const int rows = bayer->rows & ~1, cols = bayer->columns & ~1;
    for (int r = 0; r < rows; ++r) {
        uint16_t* row = bayer->data + int64_t(r) * bayer->columns;
        // Points at the pair for this row, entries 0 and 1 or 2 and 3; the column parity then
        // picks one of the two.
        const int64_t* n = num + 2 * (r & 1);
        for (int c = 0; c < cols; ++c) row[c] = Low16(Reciprocal(n[c & 1], row[c]));
    }
    return 0;
}

int BildSummeOffset(int offset, CI2Matrix* in, CI2Matrix* inout) {
    return TwoImages(in, inout, [offset](int64_t a, int64_t b) { return Low16(b + offset + a); });
}

int BildDifferenzOffset(int offset, CI2Matrix* in, CI2Matrix* inout) {
    // The offset keeps negative differences visible: a = 200, b = 500, offset 1000 gives 700.
    return TwoImages(in, inout, [offset](int64_t a, int64_t b) { return ClampLow16(a + offset - b, 0, 65535); });
}

int BildMischung(int a, int b, CI2Matrix* in, CI2Matrix* inout) {
    if (!SameSize(in, inout)) return -1;
    if (int64_t(a) + b == 0) return -2;
    const int64_t s = int64_t(a) + b;
    // Example: a = 1, b = 3, in 100, inout 200 gives (600 + 100) / 4 = 175.
    return TwoImages(in, inout, [a, b, s](int64_t x, int64_t y) { return Low16((b * y + a * x) / s); });
}

int BildMischungMitEigengewicht(int max, CI2Matrix* in, CI2Matrix* inout) {
    if (!SameSize(in, inout)) return 1;
    if (max == 0) return 2;
    // The input pixel is its own weight: 0 leaves inout alone, max replaces it. With max 1000, x =
    // 250 and y = 500 the result is 437.
    return TwoImages(in, inout, [max](int64_t x, int64_t y) { return Low16((x * x + (max - x) * y) / max); });
}

int BildMischungMitGewichtsbild(int max, CI2Matrix* in, CI2Matrix* inout, CI2Matrix* weight) {
    if (!SameSize(in, inout) || !SameSize(weight, inout)) return 1;
    if (max == 0) return 2;
    const int64_t n = Pixels(inout);
    if (Pixels(in) == 0 || Pixels(weight) == 0) return 0;
    for (int64_t k = 0; k < n; ++k) {
        const int64_t w = weight->data[k];
        // Example: max 256, w = 64, inout 100, in 200 gives (19200 + 12800) / 256 = 125.
        inout->data[k] = Low16((int64_t(inout->data[k]) * (max - w) + w * in->data[k]) / max);
    }
    return 0;
}

int BildQuotientUmNiveau(int scale, int level, CI2Matrix* in, CI2Matrix* inout) {
    return TwoImages(in, inout, [scale, level](int64_t x, int64_t y) {
        const int64_t p = y - level, q = x - level;
        // The sign test also rules out p = 0 before the division. With level 100 and scale 1000,
        // in 150 and inout 300 give 50 x 1000 / 200 = 250.
        return Low16(((p > 0 && q > 0) || (p < 0 && q < 0)) ? q * scale / p : 0);
    });
}

int BildProduktNormiert(int divisor, CI2Matrix* in, CI2Matrix* inout) {
    if (!SameSize(in, inout)) return -1;
    if (divisor == 0) return -2;
    // Multiplying before dividing keeps the precision: 300 x 500 / 1000 = 150.
    return TwoImages(in, inout, [divisor](int64_t x, int64_t y) { return Low16(y * x / divisor); });
}
