#pragma once
// Planes for the image-processing tests, built in code. Each plane owns a
// buffer of exactly rows x columns samples, so any read or write past it is
// an AddressSanitizer error; its matrix `m` only views that buffer (it never
// frees it), as the camera core lends its images to the library.
#include "pixcore/Matrizen.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace pixtest {

class Ebene {
public:
    Ebene(int rows, int columns, uint16_t fill = 0) : pixels(Anzahl(rows, columns), fill) { Zeige(rows, columns); }
    // `values` row by row; it must hold exactly rows x columns samples.
    Ebene(int rows, int columns, std::vector<uint16_t> values) : pixels(std::move(values)) {
        if (pixels.size() != Anzahl(rows, columns)) throw std::logic_error("plane values do not fit its size");
        Zeige(rows, columns);
    }
    // A copy has a buffer of its own, and its matrix views that one; a move
    // keeps the buffer the matrix views.
    Ebene(const Ebene& o) : pixels(o.pixels) { Zeige(o.m.rows, o.m.columns); }
    Ebene(Ebene&&) = default;
    Ebene& operator=(const Ebene&) = delete;
    Ebene& operator=(Ebene&&) = delete;

    int rows() const { return m.rows; }
    int columns() const { return m.columns; }
    uint16_t& at(int r, int c) { return pixels[Index(r, c)]; }
    uint16_t at(int r, int c) const { return pixels[Index(r, c)]; }
    std::vector<uint16_t> values() const { return pixels; }
    std::vector<uint16_t> row(int r) const {
        return std::vector<uint16_t>(pixels.begin() + Index(r, 0), pixels.begin() + Index(r + 1, 0));
    }
    std::vector<uint16_t> column(int c) const {
        std::vector<uint16_t> v;
        for (int r = 0; r < m.rows; ++r) v.push_back(at(r, c));
        return v;
    }
    void fill(uint16_t v) { pixels.assign(pixels.size(), v); }

    std::vector<uint16_t> pixels;
    CI2Matrix m;

private:
    static std::size_t Anzahl(int rows, int columns) {
        return rows > 0 && columns > 0 ? static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns) : 0;
    }
    std::ptrdiff_t Index(int r, int c) const { return static_cast<std::ptrdiff_t>(r) * m.columns + c; }
    // An empty plane still gets a buffer (of no samples), as a created
    // matrix of size 0 has one.
    void Zeige(int rows, int columns) {
        if (pixels.empty()) pixels.reserve(1);
        m.Init(rows, columns, pixels.data());
    }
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
    std::vector<uint16_t> v(static_cast<std::size_t>(count));
    for (auto& x : v) {
        seed = seed * 1103515245u + 12345u;
        x = static_cast<uint16_t>((seed >> 8) % static_cast<uint32_t>(limit));
    }
    return v;
}

} // namespace pixtest
