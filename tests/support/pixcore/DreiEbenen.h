#pragma once
// Three flat colour planes (first, green, third) for the colour-plane
// defect tests, with defects planted in all three or as a 2 x 2 block of
// one of them.
#include "pixcore/TestEbenen.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pixtest {

struct DreiEbenen {
    DreiEbenen(int rows, int columns, uint16_t first, uint16_t green, uint16_t third)
        : f(rows, columns, first), g(rows, columns, green), t(rows, columns, third), pegel{first, green, third} {}

    // Plane 0 first, 1 green, 2 third.
    Ebene& Von(int p) { return p == 0 ? f : (p == 1 ? g : t); }
    void Pflanze(int r, int c, uint16_t v) { f.at(r, c) = g.at(r, c) = t.at(r, c) = v; }
    void Block(int p, int r, int c, uint16_t v) {
        Ebene& e = Von(p);
        e.at(r, c) = e.at(r, c + 1) = e.at(r + 1, c) = e.at(r + 1, c + 1) = v;
    }
    // Every plane at its level again.
    bool Flach() const {
        for (std::size_t i = 0; i < f.pixels.size(); ++i)
            if (f.pixels[i] != pegel[0] || g.pixels[i] != pegel[1] || t.pixels[i] != pegel[2]) return false;
        return true;
    }
    std::vector<uint16_t> Alle() const {
        std::vector<uint16_t> v = f.pixels;
        v.insert(v.end(), g.pixels.begin(), g.pixels.end());
        v.insert(v.end(), t.pixels.begin(), t.pixels.end());
        return v;
    }

    Ebene f, g, t;
    uint16_t pegel[3];
};

}  // namespace pixtest
