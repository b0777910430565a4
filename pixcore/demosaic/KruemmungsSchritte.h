#pragma once
// The value steps that algorithm 014 and the older class 14 share: the
// curvature fit of the green at a red or blue sample, the curvatures of the
// directional estimates, the colour-difference step with its saturation
// rule and the peak test. Pointers address a sample; neighbours are read at
// the strides given.
#include "core/Numerik.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace bmkrm {

// Ratio e of the curvature fit at p along s; the green estimate is e x p[0].
// Products of two 16-bit samples pass 32 bits, so they are formed in 64,
// where every product and sum is exact, as is its conversion to the
// extended type in which the quotient is formed.
inline long double Verhaeltnis(const uint16_t* p, long s) {
    const long long c = p[0], m1 = p[-s], p1 = p[s], m2 = p[-2 * s], p2 = p[2 * s];
    long long dividend, divisor;
    if (std::max(std::llabs(c - m2), std::llabs(c - p2)) < std::llabs(p1 - m1)) {
        dividend = 4 * c * (m1 + p1) + 2 * m1 * m2 + 2 * p1 * p2;
        divisor = m2 * m2 + 6 * c * c + p2 * p2 + 2 * c * (m2 + p2);
    } else {
        dividend = 4 * (m1 * m1 + p1 * p1) + (m1 + p1) * (m1 + p1);
        divisor = 2 * (m1 * (m2 + c) + c * (m1 + p1) + p1 * (c + p2));
    }
    if (divisor != 0) return static_cast<long double>(dividend) / static_cast<long double>(divisor);
    return c > 0 ? static_cast<long double>((m1 + p1) / (2 * c)) : 1.0L;
}

// |p[a] + p[-a] - 2 p[0]|
inline int Kruemmung1(const uint16_t* p, long a) { return std::abs(p[a] + p[-a] - 2 * p[0]); }

// The curvature along a averaged over the four direct neighbours (b is the
// row stride).
inline int Kruemmung2(const uint16_t* p, long a, long b) {
    return (Kruemmung1(p - 1, a) + Kruemmung1(p + 1, a) + Kruemmung1(p - b, a) + Kruemmung1(p + b, a)) / 4;
}

// The signed second difference lifted by 0x4000.
inline int KruemmungVersetzt(const uint16_t* p, long a) { return p[-a] + p[a] - 2 * p[0] + 16384; }

// Maximum minus minimum of p[k x step], k = -n .. n.
inline int Spanne(const uint16_t* p, long step, int n) {
    int lo = p[0], hi = p[0];
    for (long k = -n; k <= n; ++k) {
        const int v = p[k * step];
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    return hi - lo;
}

// g[0] plus the colour difference of the neighbours at -+s in the green
// plane and -+t in the mosaic; a neighbour at or above `maxGrey` in either
// counts as saturated, and only the other side's difference is taken then.
// Held in 0 .. 16383, the fixed limits.
inline int FarbKorrelation(const uint16_t* g, const uint16_t* x, long s, long t, int maxGrey) {
    const int dm = x[-t] - g[-s];
    const int dp = x[t] - g[s];
    const bool minusSatt = x[-t] >= maxGrey || g[-s] >= maxGrey;
    const bool plusSatt = x[t] >= maxGrey || g[s] >= maxGrey;
    int d;
    if (minusSatt == plusSatt)
        d = (dm + dp) / 2;
    else if (plusSatt)
        d = dm;
    else
        d = dp;
    const int v = g[0] + d;
    return v < 0 ? 0 : (v > 16383 ? 16383 : v);
}

// Peak test at a red or blue site (x mosaic, stride C; g green, stride W):
// true with the new value in `wert` (before clamping) when the colour
// difference lies beyond `schwelle` against all four same-colour
// neighbours on the same side.
inline bool Pik(const uint16_t* x, const uint16_t* g, long C, long W, long long schwelle, long long& wert) {
    const int d0 = x[0] - g[0];
    const int du = x[-2 * C] - g[-2 * W];
    const int dl = x[-2] - g[-2];
    const int dr = x[2] - g[2];
    const int dd = x[2 * C] - g[2 * W];
    int lo = 0, hi = 0;
    for (int dk : {du, dl, dd, dr}) {
        const long long diff = static_cast<long long>(d0) - dk;
        if (diff < -schwelle) ++lo;
        if (diff > schwelle) ++hi;
    }
    if (lo != 4 && hi != 4) return false;
    wert = x[0] - (du + dl + dd + dr) / 4;
    return true;
}

// Cell steps on an object's cursors (Bayer cell, the (0,0) cursors of R,
// G, B, H, V, KH, KV and the two strides); each calls the object's own
// value steps, so a class that replaces one changes these too.
template <class A>
void GruenAufRot(A& a) {
    a.h00[0] = pixcore::Low16(a.KruemmungsInterpolation(a.bayerCell, 1));
    a.v00[0] = pixcore::Low16(a.KruemmungsInterpolation(a.bayerCell, a.bayerColumns));
}

template <class A>
void GruenAufBlau(A& a) {
    const long W = a.outColumns;
    uint16_t* p = a.bayerCell + a.bayerColumns + 1;
    a.h00[W + 1] = pixcore::Low16(a.KruemmungsInterpolation(p, 1));
    a.v00[W + 1] = pixcore::Low16(a.KruemmungsInterpolation(p, a.bayerColumns));
}

// 0 for the light-green site, W for the dark-green one.
template <class A>
void GruenKruemmung(A& a, long o) {
    a.kh00[o] = pixcore::Low16(a.Kruemmung_1d(a.h00 + o, 1));
    a.kv00[o] = pixcore::Low16(a.Kruemmung_1d(a.v00 + o, a.outColumns));
}

template <class A>
void KruemmungMinimum(A& a) {
    const int W = a.outColumns;
    a.kh00[0] = pixcore::Low16(a.Kruemmung2_1d(a.h00, 1, W));
    a.kv00[0] = pixcore::Low16(a.Kruemmung2_1d(a.v00, W, W));
    a.kh00[W + 1] = pixcore::Low16(a.Kruemmung2_1d(a.h00 + W + 1, 1, W));
    a.kv00[W + 1] = pixcore::Low16(a.Kruemmung2_1d(a.v00 + W + 1, W, W));
}

template <class A>
void BayerFarben(A& a) {
    a.red00[0] = a.bayerCell[0];
    a.blue00[a.outColumns + 1] = a.bayerCell[a.bayerColumns + 1];
}

// The colour-difference step into `ziel` at cell offset o (output) and ob
// (mosaic), steps s in the green plane and t in the mosaic.
template <class A>
void Farbe(A& a, uint16_t* ziel, long o, long ob, int s, int t) {
    ziel[o] = pixcore::Low16(a.FarbKorrelation3(a.green00 + o, a.bayerCell + ob, s, t));
}

// The same as the mean of both diagonal pairs.
template <class A>
void FarbeDiagonal(A& a, uint16_t* ziel, long o, long ob) {
    const int W = a.outColumns, C = a.bayerColumns;
    const long long m = a.FarbKorrelation3(a.green00 + o, a.bayerCell + ob, W - 1, C - 1);
    const long long p = a.FarbKorrelation3(a.green00 + o, a.bayerCell + ob, W + 1, C + 1);
    ziel[o] = pixcore::Low16((m + p) / 2);
}

}  // namespace bmkrm
