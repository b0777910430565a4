#pragma once
// Calibration frames for the defect searches, built in code: a level with
// uniform integer noise of a bounded size from a fixed seed, exactly flat
// patches where a test plants a defect (so every measure the search takes
// around it is known), and a Bayer mosaic with one level per colour.
//
// Bounded noise keeps the point search's thresholds (five standard
// deviations) above anything the noise alone can produce, so a search finds
// exactly what a test planted.
#include "pixcore/TestEbenen.h"

#include <algorithm>
#include <cstdint>

namespace suchtest {

using Bild = pixtest::Ebene;

// Deterministic on every platform, unlike the standard distributions.
class Zufall {
public:
    explicit Zufall(uint32_t seed) : s_(seed * 2654435761u + 1u) {}
    // Uniform in [-a, a].
    int Rauschen(int a) {
        s_ = s_ * 1664525u + 1013904223u;
        return static_cast<int>((s_ >> 8) % static_cast<uint32_t>(2 * a + 1)) - a;
    }

private:
    uint32_t s_;
};

// `level` plus noise in [-noise, noise].
inline Bild RauschBild(int rows, int columns, int level, int noise, uint32_t seed = 7) {
    Bild b(rows, columns);
    Zufall z(seed);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) b.at(r, c) = static_cast<uint16_t>(level + (noise ? z.Rauschen(noise) : 0));
    return b;
}

// The rectangle (clipped to the frame) set to `value`.
inline void Setze(Bild& b, int r0, int c0, int r1, int c1, int value) {
    for (int r = std::max(r0, 0); r <= std::min(r1, b.rows() - 1); ++r)
        for (int c = std::max(c0, 0); c <= std::min(c1, b.columns() - 1); ++c) b.at(r, c) = static_cast<uint16_t>(value);
}

// RGGB mosaic of a grey scene: red 1200, green 1000, blue 800, each with
// noise in [-noise, noise].
inline Bild BayerRauschBild(int rows, int columns, int noise, uint32_t seed = 11) {
    Bild b(rows, columns);
    Zufall z(seed);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const bool rr = (r & 1) == 0, cc = (c & 1) == 0;
            const int level = rr && cc ? 1200 : (!rr && !cc ? 800 : 1000);
            b.at(r, c) = static_cast<uint16_t>(level + z.Rauschen(noise));
        }
    return b;
}

// Adds `amount` to column c over rows r0..r1 (clipped), each colour alike.
inline void SpalteAnheben(Bild& b, int c, int r0, int r1, int amount) {
    for (int r = std::max(r0, 0); r <= std::min(r1, b.rows() - 1); ++r)
        b.at(r, c) = static_cast<uint16_t>(b.at(r, c) + amount);
}

}  // namespace suchtest
