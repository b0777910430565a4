#pragma once
// Exactly sized planes for the filter tests, so that any access past a plane
// is an AddressSanitizer error.
#include "pixcore/Matrizen.h"

#include <cstdint>
#include <memory>
#include <vector>

struct Ebene {
    Ebene(int rows, int columns, uint16_t fill = 0)
        : pixels(new uint16_t[static_cast<size_t>(rows) * columns + (rows * columns == 0)]) {
        for (int i = 0; i < rows * columns; ++i) pixels[i] = fill;
        m.Init(rows, columns, pixels.get());
    }
    Ebene(int rows, int columns, const std::vector<uint16_t>& values) : Ebene(rows, columns) {
        for (int i = 0; i < rows * columns; ++i) pixels[i] = values[i];
    }
    uint16_t& at(int r, int c) { return pixels[r * m.columns + c]; }
    uint16_t at(int r, int c) const { return pixels[r * m.columns + c]; }
    std::vector<uint16_t> values() const {
        return std::vector<uint16_t>(pixels.get(), pixels.get() + m.rows * m.columns);
    }
    void fill(uint16_t v) {
        for (int i = 0; i < m.rows * m.columns; ++i) pixels[i] = v;
    }

    std::unique_ptr<uint16_t[]> pixels;
    CI2Matrix m;
};

// The six planes of a colour run: inputs filled with r, g and b, outputs 0.
struct SechsEbenen {
    SechsEbenen(int rows, int columns, uint16_t r = 0, uint16_t g = 0, uint16_t b = 0)
        : rIn(rows, columns, r), gIn(rows, columns, g), bIn(rows, columns, b), rOut(rows, columns),
          gOut(rows, columns), bOut(rows, columns) {}
    Ebene rIn, gIn, bIn, rOut, gOut, bOut;
};

// Deterministic pseudo-random values below `limit`.
inline std::vector<uint16_t> Zufall(int count, int limit, uint32_t seed) {
    std::vector<uint16_t> v(count);
    for (auto& x : v) {
        seed = seed * 1103515245u + 12345u;
        x = static_cast<uint16_t>((seed >> 8) % static_cast<uint32_t>(limit));
    }
    return v;
}
