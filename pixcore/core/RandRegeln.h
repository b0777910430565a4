#pragma once
// Border rules: which sample of a line of n samples (0 .. n - 1) stands in
// for a position k that may lie outside it. Every filter, demosaicing pass
// and border copy that reads beyond an edge names its rule here, so two
// places that mean the same rule compute the same index, and two that mean
// different rules say so by name.
//
// Every rule answers an index inside the line for any k, also where the
// overhang exceeds the line (a filter window wider than a tiny plane), and
// answers 0 for an empty line, so a caller never reads outside its data.
// Each rule returns k itself inside the line first, so the inner loops pay a
// compare and nothing more.
#include "core/Numerik.h"

namespace pixcore {

// Mirror about the first and the last sample without repeating them:
// -1 reads 1, n reads n - 2. Reflected as often as needed; the period 2n - 2
// is even, so a mirrored Bayer mosaic keeps its colour pattern. A line of
// one sample reads it everywhere.
constexpr int SpiegelOhneRand(long long k, int n) {
    if (k >= 0 && k < n) return static_cast<int>(k);
    if (n <= 1) return 0;
    const long long periode = 2LL * (n - 1);
    long long t = k % periode;
    if (t < 0) t += periode;
    return static_cast<int>(t < n ? t : periode - t);
}

// Mirror about the half-sample line beyond each end, the edge sample
// repeated: -1 reads 0, -2 reads 1, n reads n - 1. Reflected as often as
// needed (period 2n).
constexpr int SpiegelMitRand(long long k, int n) {
    if (k >= 0 && k < n) return static_cast<int>(k);
    if (n <= 0) return 0;
    const long long periode = 2LL * n;
    long long t = k % periode;
    if (t < 0) t += periode;
    return static_cast<int>(t < n ? t : periode - 1 - t);
}

// Held at the nearer end: -1 and below read 0, n and above read n - 1.
constexpr int RandGehalten(long long k, int n) {
    return static_cast<int>(Clamp<long long>(k, 0, n > 0 ? n - 1 : 0));
}

// Mirrored once with the edge sample repeated, as SpiegelMitRand, and held
// at the far end where one reflection does not reach back into the line:
// an overhang larger than the line repeats the far sample instead of
// reflecting again.
constexpr int SpiegelMitRandGehalten(long long k, int n) {
    if (k >= 0 && k < n) return static_cast<int>(k);
    return RandGehalten(k < 0 ? -1 - k : 2LL * n - 1 - k, n);
}

// Held at the nearest sample of parity p (0 or 1): the samples of one Bayer
// colour along a line. A line of n <= p samples has none; it answers p's
// nearest sample 0 .. n - 1 then (0 for an empty line).
constexpr int GleicheParitaetGehalten(long long k, int p, int n) {
    if (n <= p) return RandGehalten(k, n);
    const int erste = p, letzte = p + 2 * ((n - 1 - p) / 2);
    return static_cast<int>(Clamp<long long>(k, erste, letzte));
}

// Moved by whole periods p into the line, so a periodic pattern (a colour
// phase of period 2, a read-out group) keeps its phase. Where the period
// exceeds the line and no whole period lands inside, the moved position is
// held inside the line. A period below 1 counts as 1.
constexpr int PeriodischVerschoben(long long k, int p, int n) {
    if (n <= 0) return 0;
    if (k >= 0 && k < n) return static_cast<int>(k);
    const long long q = p < 1 ? 1 : p;
    long long v = k;
    if (v < 0) v += q * ((-v + q - 1) / q);
    if (v >= n) v -= q * ((v - n + 1 + q - 1) / q);
    return static_cast<int>(Clamp<long long>(v, 0, n - 1));
}

}  // namespace pixcore
