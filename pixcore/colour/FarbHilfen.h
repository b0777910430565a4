#pragma once
// Helpers shared by the colour loops: conversion of a computed double to a
// sample value, pixel counts and the plane check.
//
// Conversions truncate toward zero, then clamp, and are done in double first
// so that no out-of-range value (or NaN from a degenerate matrix) is ever
// converted to int, which would be undefined.
#include <cmath>
#include <cstdint>

#include "pixcore/Matrizen.h"

namespace farbe {

// clamp(trunc(v), lo, hi) for lo <= hi; NaN gives lo.
inline int TruncClamp(double v, int lo, int hi) {
    if (std::isnan(v) || v <= lo) return lo;
    if (v >= hi) return hi;
    return static_cast<int>(v);
}

// Pixel count of a columns x rows plane; may exceed 32 bits.
inline int64_t Pixel(int columns, int rows) {
    if (columns <= 0 || rows <= 0) return 0;
    return static_cast<int64_t>(columns) * rows;
}

// Three planes that a colour loop may walk together: the same size, and
// samples wherever the size is not empty.
inline bool GleicheEbenen(const CI2Matrix* r, const CI2Matrix* g, const CI2Matrix* b) {
    if (!r || !g || !b) return false;
    if (r->rows != g->rows || r->rows != b->rows) return false;
    if (r->columns != g->columns || r->columns != b->columns) return false;
    if (Pixel(r->columns, r->rows) == 0) return true;
    return r->data && g->data && b->data;
}

}  // namespace farbe
