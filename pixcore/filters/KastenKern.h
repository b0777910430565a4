#pragma once
// Running-sum machinery shared by the box filters: a horizontal window sum
// per line, a ring of the last 2r + 2 lines of such sums and one running
// column sum per position. Lines are mirrored about their first and last
// sample without repeating it (index -k reads k, index (N-1)+k reads
// (N-1)-k); the callers' checks guarantee that every line holds at least
// 2r + 1 samples, so a single reflection always lands inside it.
//
// Internal to the filters; not part of the library's interface.
#include "core/RandRegeln.h"

#include <cstddef>
#include <cstdint>

namespace kastenkern {

// Horizontal window sums of one line of `count` samples read at `src` with
// stride `step`; `pad` holds count + 2r values of scratch. The sums go to
// out[j * outStep]. `load` turns a sample into the accumulator type (the
// root-sum filter squares it).
template <class Acc, class Src, class Load>
void Zeilensummen(const Src* src, int count, std::ptrdiff_t step, int r, Acc* pad, Acc* out,
                  std::ptrdiff_t outStep, Load load) {
    const int padded = count + 2 * r;
    for (int k = 0; k < padded; ++k)
        pad[k] = load(src[static_cast<std::ptrdiff_t>(pixcore::SpiegelOhneRand(k - r, count)) * step]);
    Acc sum = 0;
    for (int k = 0; k <= 2 * r; ++k) sum += pad[k];
    out[0] = sum;
    for (int j = 1; j < count; ++j) {
        sum += pad[j + 2 * r] - pad[j - 1];
        out[j * outStep] = sum;
    }
}

// Ring of line sums with the running column sums.
template <class Acc>
struct Ring {
    Acc* ring = nullptr;        // ringRows x width
    Acc* columnSums = nullptr;  // width
    int ringRows = 0;
    int width = 0;

    Acc* Zeile(int line) const {
        return ring + static_cast<std::size_t>(line % ringRows) * static_cast<std::size_t>(width);
    }
    void Addiere(int line) const {
        const Acc* z = Zeile(line);
        for (int j = 0; j < width; ++j) columnSums[j] += z[j];
    }
    // Top mirror: the window of output line 0 counts lines 1 .. r twice.
    void Verdopple(int line0) const {
        const Acc* z = Zeile(line0);
        for (int j = 0; j < width; ++j) columnSums[j] = 2 * columnSums[j] - z[j];
    }
    void Tausche(int entering, int leaving) const {
        const Acc* e = Zeile(entering);
        const Acc* l = Zeile(leaving);
        for (int j = 0; j < width; ++j) columnSums[j] += e[j] - l[j];
    }
};

// The ring of a filter with window radius r over lines of `width` sums.
template <class Acc>
Ring<Acc> RingVon(Acc* ring, Acc* columnSums, int r, int width) {
    Ring<Acc> k;
    k.ring = ring;
    k.columnSums = columnSums;
    k.ringRows = 2 * r + 2;
    k.width = width;
    return k;
}

} // namespace kastenkern
