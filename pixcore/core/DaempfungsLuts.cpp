/*
 * Rebuilds lookup tables only when their parameters change. Aktualisiere compares the wanted
 * values with the stored ones and calls Berechne on a difference. Berechne fills new arrays
 * completely, then frees the old ones and stores the new pointers and parameters together, so the
 * stored values describe the tables in place.
 */
#include "core/DaempfungsLuts.h"

#include "core/Numerik.h"
#include "core/ToneCurves.h"

#include "base/Alloc.h"

#include <cmath>

namespace {

// Entries 0..n; a negative n still gets the single entry 0.
uint16_t* NewTable(int n) {
    return pfbase::NewArray<uint16_t>(static_cast<size_t>(n < 0 ? 0 : n) + 1);
}

// 2^g as formed by a 32-bit shift; g outside 0..30 would overflow the shift.
double Gain(int g) { return static_cast<double>(1 << pixcore::Clamp(g, 0, 30)); }

} // namespace

DaempfungsLut000::DaempfungsLut000() : length(0), table(nullptr) {}

DaempfungsLut000::~DaempfungsLut000() { delete[] table; }

int DaempfungsLut000::Aktualisiere(int newLength) {
    if (newLength != length) Berechne(newLength);
    return 0;
}

int DaempfungsLut000::Berechne(int newLength) {
    // Built aside first: if the allocation fails the old table stays whole.
    uint16_t* t = NewTable(newLength);
    const int n = newLength < 0 ? 0 : newLength;
    for (int i = 0; i <= n; ++i) t[i] = static_cast<uint16_t>(i);
    if (newLength > 16) {
        const int l = newLength;
        // For l = 1024 the first call fills 129 entries (0..128) and the second 897 from entry 128
        // on, ending at 1024; the two segments share entry 128.
        CreateKubischeBezierKurve001(0, l / 32, 0.0f, 0.5f, l / 8 + 1, t);
        CreateKubischeBezierKurve001(l / 32, l, 0.5f, 1.0f, l - l / 8 + 1, t + l / 8);
        for (int i = 0; i <= l; ++i)
            if (t[i] > i) t[i] = static_cast<uint16_t>(i);
    }
    delete[] table;
    table = t;
    length = newLength;
    return 0;
}

WurzelLuts000::WurzelLuts000()
    : x0(0), g1(0), g2(0), rising(nullptr), falling(nullptr), maximum(0x3fff) {}

WurzelLuts000::~WurzelLuts000() {
    delete[] rising;
    delete[] falling;
}

int WurzelLuts000::Aktualisiere(int newX0, int newG1, int newG2, int newMaximum) {
    if (newX0 != x0 || newG1 != g1 || newG2 != g2 || newMaximum != maximum)
        Berechne(newX0, newG1, newG2, newMaximum);
    return 0;
}

int WurzelLuts000::Berechne(int newX0, int newG1, int newG2, int newMaximum) {
    uint16_t* up = NewTable(newMaximum);
    uint16_t* down;
    // If the second allocation fails, the first array has no owner yet and must be freed here; the
    // members still hold the old tables.
    try {
        down = NewTable(newMaximum);
    } catch (...) {
        delete[] up;
        throw;
    }
    // A knee below 1 would divide by sqrt(0); it is taken as 1.
    const double knee = newX0 < 1 ? 1.0 : static_cast<double>(newX0);
    // Dividing by sqrt(knee) makes the rising curve meet 2^g1 at the knee: knee 100 and g1 = 8
    // give 25.6, so entry 100 is 256 and entry 400 is 512.
    const double riseGain = Gain(newG1) / std::sqrt(knee);
    const double fallGain = Gain(newG2) * std::sqrt(knee);
    const int n = newMaximum < 0 ? 0 : newMaximum;
    for (int i = 0; i <= n; ++i) {
        up[i] = pixcore::RoundToSample(std::sqrt(static_cast<double>(i)) * riseGain);
        down[i] = static_cast<double>(i) < knee ? pixcore::RoundToSample(Gain(newG2))
                            : pixcore::RoundToSample(fallGain / std::sqrt(static_cast<double>(i)));
    }
    delete[] rising;
    delete[] falling;
    rising = up;
    falling = down;
    // Stored as passed, not as limited, so that asking again with x0 = 0 compares equal and does
    // not rebuild.
    x0 = newX0;
    g1 = newG1;
    g2 = newG2;
    maximum = newMaximum;
    return 0;
}
