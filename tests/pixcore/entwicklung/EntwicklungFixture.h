#pragma once
// Pipelines, mosaics and planes built in code for the pipeline's tests.
#include "../facade/FacadeFixture.h"
#include "entwicklung/BildEntwicklungInterface1.h"
#include "pixcore/BildEntwicklungInterface.h"
#include "pixcore/Matrizen.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

namespace betest {

using Pipeline = std::unique_ptr<BildEntwicklungInterface1>;

inline Pipeline NeuePipeline() {
    return Pipeline(static_cast<BildEntwicklungInterface1*>(CreateBildEntwicklungInterface(0)));
}

// A step list block: count, then {type, set, algorithm, off} per entry.
struct Eintrag {
    int type, set, algorithm, off;
};
inline std::vector<int> Liste(std::initializer_list<Eintrag> eintraege) {
    std::vector<int> l{static_cast<int>(eintraege.size())};
    for (const Eintrag& e : eintraege) l.insert(l.end(), {e.type, e.set, e.algorithm, e.off});
    return l;
}

using pvitest::Ebene;
using pvitest::kUnberuehrt;

// Three planes that own their samples, seen as a C3I2Matrizen.
struct Drei {
    Drei(int rows, int cols, uint16_t fill = kUnberuehrt) : r(rows, cols, fill), g(rows, cols, fill), b(rows, cols, fill) {
        m.Init(rows, cols, r.px.data(), g.px.data(), b.px.data());
    }
    Drei(const Drei& o) : r(o.r), g(o.g), b(o.b) { m.Init(o.m.rows, o.m.columns, r.px.data(), g.px.data(), b.px.data()); }
    Drei& operator=(const Drei&) = delete;
    bool operator==(const Drei& o) const { return r.px == o.r.px && g.px == o.g.px && b.px == o.b.px; }
    bool Unberuehrt() const {
        for (const Ebene* e : {&r, &g, &b})
            for (uint16_t v : e->px)
                if (v != kUnberuehrt) return false;
        return true;
    }
    Ebene r, g, b;
    C3I2Matrizen m;
};

// A raw mosaic with structure in every direction (red phase 0), below 0x3fff.
inline Ebene Textur(int rows, int cols) {
    Ebene raw(rows, cols, 0);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x)
            raw.At(y, x) = static_cast<uint16_t>(600 + (((x * 37) ^ (y * 91)) & 0x3ff) + 13 * x + 7 * y);
    return raw;
}

// The work planes' content as planes of their own.
inline Drei Kopie(const C3I2Matrizen& m) {
    Drei d(m.rows, m.columns);
    const size_t n = static_cast<size_t>(m.rows) * m.columns;
    std::copy(m.plane1, m.plane1 + n, d.r.px.begin());
    std::copy(m.plane2, m.plane2 + n, d.g.px.begin());
    std::copy(m.plane3, m.plane3 + n, d.b.px.begin());
    return d;
}

}  // namespace betest
