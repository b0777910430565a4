#pragma once
// Small planes for the smoothing and gradient filter tests: each plane owns
// an exactly sized buffer, so any read or write past it is an ASan error.
#include "pixcore/Matrizen.h"

#include <cstdint>
#include <memory>
#include <vector>

struct SmoothingPlane {
    SmoothingPlane(int rows, int columns, uint16_t fill = 0)
        : pixels(new uint16_t[static_cast<size_t>(rows) * columns + (rows * columns == 0)]) {
        for (int i = 0; i < rows * columns; ++i) pixels[i] = fill;
        m.Init(rows, columns, pixels.get());
    }
    SmoothingPlane(int rows, int columns, const std::vector<uint16_t>& values)
        : SmoothingPlane(rows, columns) {
        for (int i = 0; i < rows * columns; ++i) pixels[i] = values[i];
    }
    uint16_t& at(int r, int c) { return pixels[r * m.columns + c]; }
    std::vector<uint16_t> values() const {
        return std::vector<uint16_t>(pixels.get(), pixels.get() + m.rows * m.columns);
    }
    std::vector<uint16_t> row(int r) const {
        return std::vector<uint16_t>(pixels.get() + r * m.columns, pixels.get() + (r + 1) * m.columns);
    }
    std::vector<uint16_t> column(int c) const {
        std::vector<uint16_t> v;
        for (int r = 0; r < m.rows; ++r) v.push_back(pixels[r * m.columns + c]);
        return v;
    }

    std::unique_ptr<uint16_t[]> pixels;
    CI2Matrix m;
};
