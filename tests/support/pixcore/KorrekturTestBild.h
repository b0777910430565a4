#pragma once
// Test frames for the defect corrections: a Bayer mosaic of a flat grey
// scene (one level per colour), planted defects, and the set of pixels a map
// may change.
#include "pixcore/Matrizen.h"
#include "pixcore/BlemishPixel.h"
#include "pixcore/TestEbenen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace korrekturtest {

// Levels of red, green and blue in a flat grey scene.
constexpr uint16_t kRot = 1200, kGruen = 900, kBlau = 600;

using Bild = pixtest::Ebene;

// RGGB mosaic of a flat scene whose sensor origin lies `rowOffset`,
// `columnOffset` away, so a strip keeps the colour phase of the sensor.
inline uint16_t BayerWert(int sensorRow, int sensorColumn) {
    const bool r = (sensorRow & 1) == 0, c = (sensorColumn & 1) == 0;
    return r && c ? kRot : (!r && !c ? kBlau : kGruen);
}

inline void FlacheBayer(Bild& b, int rowOffset = 0, int columnOffset = 0) {
    for (int r = 0; r < b.rows(); ++r)
        for (int c = 0; c < b.columns(); ++c) b.at(r, c) = BayerWert(r + rowOffset, c + columnOffset);
}

// Largest distance of any pixel from the flat mosaic, with its position.
struct Abweichung {
    int maximum = 0;
    int row = -1;
    int column = -1;
};

inline Abweichung VomFlachen(const Bild& b, int rowOffset = 0, int columnOffset = 0) {
    Abweichung a;
    for (int r = 0; r < b.rows(); ++r)
        for (int c = 0; c < b.columns(); ++c) {
            const int d = std::abs(b.at(r, c) - BayerWert(r + rowOffset, c + columnOffset));
            if (d > a.maximum) a = {d, r, c};
        }
    return a;
}

// Planted defect values alternate between a dead and a hot pixel.
inline uint16_t Defektwert(int i) { return i % 2 ? 16000 : 3; }

// Marks (in image coordinates) of every pixel the map's defects cover.
inline std::vector<uint8_t> Abdeckung(const CBlemishPixel2& m, int rows, int columns, int rowOffset,
                                      int columnOffset) {
    std::vector<uint8_t> a(static_cast<size_t>(rows) * columns, 0);
    auto mark = [&](long long r, long long c) {
        r -= rowOffset;
        c -= columnOffset;
        if (r >= 0 && r < rows && c >= 0 && c < columns) a[static_cast<size_t>(r * columns + c)] = 1;
    };
    for (int i = 0; i < m.points->count; ++i) mark(m.points->data[i].row, m.points->data[i].column);
    for (int i = 0; i < m.columnDefects->count; ++i) {
        const SpaltenDefekt& s = m.columnDefects->data[i];
        for (long long r = std::max<long long>(s.firstRow, rowOffset - 1);
             r <= std::min<long long>(s.lastRow, static_cast<long long>(rowOffset) + rows); ++r)
            mark(r, s.column);
    }
    for (int i = 0; i < m.rowDefects->count; ++i) {
        const ZeilenDefekt& z = m.rowDefects->data[i];
        for (long long c = std::max<long long>(z.firstColumn, columnOffset - 1);
             c <= std::min<long long>(z.lastColumn, static_cast<long long>(columnOffset) + columns); ++c)
            mark(z.row, c);
    }
    for (int i = 0; i < m.doubleColumns->count; ++i) {
        const DoppelSpaltenDefekt& d = m.doubleColumns->data[i];
        for (long long r = std::max<long long>(d.firstRow, rowOffset - 1);
             r <= std::min<long long>(d.lastRow, static_cast<long long>(rowOffset) + rows); ++r) {
            mark(r, d.column);
            mark(r, static_cast<long long>(d.column) + 1);
        }
    }
    for (int i = 0; i < m.clusters->count; ++i) {
        const ClusterDefekt& k = m.clusters->data[i];
        for (int y = 0; y < k.height; ++y)
            for (int x = 0; x < k.width; ++x)
                if (k.mask[static_cast<size_t>(y) * k.width + x])
                    mark(static_cast<long long>(k.row) + y, static_cast<long long>(k.column) + x);
    }
    return a;
}

// Writes a defect value into every covered pixel.
inline void Pflanze(Bild& b, const std::vector<uint8_t>& abdeckung) {
    for (size_t i = 0; i < abdeckung.size(); ++i)
        if (abdeckung[i]) b.pixels[i] = Defektwert(static_cast<int>(i));
}

} // namespace korrekturtest
