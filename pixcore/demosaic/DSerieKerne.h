#pragma once
// Arithmetic shared by the D-series members (not part of their interface).
#include <cstdint>
#include <cstring>

#include "core/Numerik.h"

// Kernels the passes call several times per cell: the compiler's size
// limits would otherwise keep them out of line.
#if defined(__GNUC__)
#define DSERIE_INLINE inline __attribute__((always_inline))
#else
#define DSERIE_INLINE inline
#endif

namespace dserie {

// Estimates of 16-bit data can exceed the int range: every float estimate
// becomes an int through TruncClamp, which saturates there.
using pixcore::Abs;
using pixcore::TruncClamp;

// The row loops visit every second sample. Read one by one, such samples
// are loads with gaps, which the vectoriser closes with a scalar epilogue
// of up to a whole vector's sites per call (with 512-bit vectors about a
// sixteenth of the sites of a block, at many times the cost of a vector
// site). Read as the 32-bit pair that holds the sample and its neighbour
// toward the site, they are loads without gaps. The neighbour lies between
// the site and the sample, so nothing outside the samples the cell walk
// reads is touched; the pair's halves are taken in memory order, which is
// the processor's (x86) byte order.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "pairs of samples are split as little-endian words");

// Vor(p, s) is p[-s] for s >= 0, read with p[-s + 1] (so p[1] for s = 0);
// Nach(p, s) is p[s] for s >= 1, read with p[s - 1].
DSERIE_INLINE int32_t Vor(const uint16_t* p, long s) {
    uint32_t v;
    std::memcpy(&v, p - s, sizeof v);
    return static_cast<int32_t>(v & 0xffffu);
}
DSERIE_INLINE int32_t Nach(const uint16_t* p, long s) {
    uint32_t v;
    std::memcpy(&v, p + s - 1, sizeof v);
    return static_cast<int32_t>(v >> 16);
}

// a / b truncated toward zero, exactly as the integer division gives it, but
// through the double divider. The final colour pass, with three independent
// quotients per sample, runs about a quarter faster with it; passes whose
// quotients wait on one another gained nothing and keep the integer one.
// Exact while |a| and |b| stay below 2^53 (here they are products and sums
// of a few 16- and 17-bit numbers): the quotient is then rounded by at most
// |a / b| x 2^-53 < 1 / |b|, less than its distance to any whole number it
// is not equal to, so truncation lands on the same whole number.
inline long long Quot(long long a, long long b) {
    return static_cast<long long>(static_cast<double>(a) / static_cast<double>(b));
}

// TruncClamp<int>(v) without a branch, so that row loops vectorise: the
// value is first held inside the range the conversion is defined on (NaN
// taken as 0), and 2^31 or more gives the top as TruncClamp does; every
// other value truncates to what TruncClamp gives, -2^31 and below to its
// bottom.
DSERIE_INLINE int TruncClampInt(float v) {
    const bool keineZahl = v != v, unten = v < -0x1p31f, oben = v >= 0x1p31f;
    float gehalten = unten ? -0x1p31f : v;
    gehalten = oben || keineZahl ? 0.0f : gehalten;
    const int t = static_cast<int>(gehalten);
    return oben ? 2147483647 : t;
}

// b ? ja : nein on the bits, so that both operands are formed on every
// path: a compiler may not move a product that can trap behind a branch
// and then turn that branch into a select, which keeps a row loop from
// vectorising.
DSERIE_INLINE float Waehle(bool b, float ja, float nein) {
    const uint32_t maske = 0u - static_cast<uint32_t>(b);
    uint32_t j, n;
    std::memcpy(&j, &ja, sizeof j);
    std::memcpy(&n, &nein, sizeof n);
    const uint32_t r = (j & maske) | (n & ~maske);
    float f;
    std::memcpy(&f, &r, sizeof f);
    return f;
}

// b ? ja : nein for whole numbers, by a mask: both operands are formed on
// every path, so that a compiler cannot move a division behind a branch,
// which would keep the loop from vectorising.
DSERIE_INLINE int32_t Waehle(bool b, int32_t ja, int32_t nein) {
    const int32_t maske = -static_cast<int32_t>(b);
    return (ja & maske) | (nein & ~maske);
}

// The reciprocal table's entry for 0 <= i < 2^20 without the table: entry
// 0 is 1, and for every other i in that range the single-precision
// quotient 1.0f / i equals 1 / i rounded from extended precision to float
// (the kernel tests compare the two over the whole range), so a row loop
// may divide, on all its lanes at once, where the cell form looks up.
DSERIE_INLINE float KehrwertBis2hoch20(int32_t i) {
    return 1.0f / static_cast<float>(i + (i == 0));
}

// float(x1 y1 + x2 y2), the whole number's own rounding to float (as its
// conversion from a 64-bit integer or an exact double gives it), for
// 0 <= xk <= 2^16 and 0 <= yk < 2^19, in 32-bit lanes only: eight per AVX2
// vector where the exact double sum gives four. The sum N lies below 2^37.
// With yk = hk 2^10 + lk the partial sums A = x1 h1 + x2 h2 (at most
// 2^26) and B = x1 l1 + x2 l2 (below 2^27) fit int32, and N = A 2^10 + B
// = hi 2^10 + lo with hi = A + B / 2^10 (below 2^27) and lo = B mod 2^10.
// N's bits from 13 on, t = hi / 8 (below 2^24), are exact in float, and
// so are t 2^13 and the low thirteen bits u; N = t 2^13 + u,
// and a float addition of two exact operands rounds their exact sum once,
// to nearest, so the result is float(N) to the bit.
DSERIE_INLINE float FloatSummeZweierProdukte(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    const int32_t a = x1 * (y1 >> 10) + x2 * (y2 >> 10);
    const int32_t b = x1 * (y1 & 1023) + x2 * (y2 & 1023);
    const int32_t hi = a + (b >> 10), lo = b & 1023;
    const int32_t t = hi >> 3, u = ((hi & 7) << 10) | lo;
    return static_cast<float>(t) * 8192.0f + static_cast<float>(u);
}

// a / b as the integer division gives it, through the double divider
// wherever Quot is exact (both below 2^53 in magnitude, as the shares'
// products and sums of 16-bit samples and int estimates are); b not 0.
inline long long QuotWoExakt(long long a, long long b) {
    constexpr long long k = 1LL << 53;
    if (a > -k && a < k && b > -k && b < k) return Quot(a, b);
    return a / b;
}

// Slope plus curvature of v along step s.
inline int KruemmungsMass(const uint16_t* v, long s) {
    return Abs(v[s] - v[-s]) + Abs(v[-s] + v[s] - 2 * v[0]);
}

// Curvature-corrected ratio fit of the green along step s at a colour sample
// v[0], every sample lifted by 128. T is the type the lifted samples are
// formed in (int for D001, float for the members that compute in single
// precision throughout). Returns the estimate after removing the lift,
// before any clamp; `mass` (optional) receives the refinement measure.
// kPaare (row loops, s at least 1) reads the samples in pairs (Vor, Nach)
// so that a loop over every second site has no gaps; the values are the
// same.
template <class T, bool kPaare = false>
DSERIE_INLINE int KruemmungsFit(const uint16_t* v, long s, int* mass) {
    const T lift = static_cast<T>(128);
    const int32_t v0 = kPaare ? Vor(v, 0) : v[0];
    const int32_t vm = kPaare ? Vor(v, s) : v[-s], vp = kPaare ? Nach(v, s) : v[s];
    const T c0 = static_cast<T>(v0) + lift;
    const T cm = static_cast<T>(kPaare ? Vor(v, 2 * s) : v[-2 * s]) + lift;
    const T cp = static_cast<T>(kPaare ? Nach(v, 2 * s) : v[2 * s]) + lift;
    const T gm = static_cast<T>(vm) + lift;
    const T gp = static_cast<T>(vp) + lift;
    const float x1 = static_cast<float>(2 * c0), y1 = static_cast<float>(gm + gp);
    const float x2 = static_cast<float>(cm + c0), y2 = static_cast<float>(2 * gm);
    const float x3 = static_cast<float>(c0 + cp), y3 = static_cast<float>(2 * gp);
    const float sxy = 2.0f * x1 * y1 + x2 * y2 + x3 * y3;
    const float sxx = 2.0f * x1 * x1 + x2 * x2 + x3 * x3;
    const float syy = 2.0f * y1 * y1 + y2 * y2 + y3 * y3;
    const T am = c0 > cm ? c0 - cm : cm - c0;
    const T ap = c0 > cp ? c0 - cp : cp - c0;
    const T ag = gp > gm ? gp - gm : gm - gp;
    const float fc0 = static_cast<float>(c0);
    const int mittel = TruncClampInt(static_cast<float>(gm + gp) * 0.5f) - 128;  // divisor 0
    // The fit's two forms differ only in their operands; choosing those
    // first spares a branch the data would mispredict.
    const bool steil = (am > ap ? am : ap) < ag;
    const float zaehler = Waehle(steil, sxy, syy);
    const float nenner = Waehle(steil, sxx, sxy);
    // The quotient is formed on every path (by 1 where the divisor is 0 and
    // the mean is taken instead), so that a row loop needs no branch.
    const float teiler = nenner != 0.0f ? nenner : 1.0f;
    const int quotient = TruncClampInt(fc0 * zaehler / teiler) - 128;
    const int e = nenner != 0.0f ? quotient : mittel;
    if (mass) *mass = Abs(v0 - e) + Abs(vp - vm);
    return e;
}

// Applies a smoothing candidate k[0] (not 0) to the share h: bit 15 marks the
// main diagonal. Where the candidates of both neighbours along that diagonal
// are 0, the candidate replaces the share; otherwise it is blended in.
inline int KandidatAnwenden(const uint16_t* k, int h, long w) {
    int wert = k[0];
    long richtung = w - 1;
    if (wert >= 0x8000) {
        wert -= 0x8000;
        richtung = w + 1;
    }
    if (static_cast<int>(k[-richtung]) + k[richtung] > 0) return (h + 3 * wert) / 4;
    return wert;
}

// Shares of one hypothesis: scale x colour / (green + red + blue), 0 for a
// sum below 1.
inline void Anteile(int skala, long long g, long long r, long long b, uint16_t* rot,
                    uint16_t* blau) {
    const long long s = g + r + b;
    if (s < 1) {
        *rot = 0;
        *blau = 0;
        return;
    }
    *rot = static_cast<uint16_t>(QuotWoExakt(skala * r, s));
    *blau = static_cast<uint16_t>(QuotWoExakt(skala * b, s));
}

// Final shares with the offset o on every colour.
inline void AnteileMitOffset(int skala, long long o, long long r, long long g, long long b,
                             int* rot, int* blau) {
    const long long s = (r + o) + (g + o) + (b + o);
    if (s < 1) {
        *rot = *blau = 0;
        return;
    }
    *rot = static_cast<int>(QuotWoExakt(skala * (r + o), s));
    *blau = static_cast<int>(QuotWoExakt(skala * (b + o), s));
}

}  // namespace dserie
