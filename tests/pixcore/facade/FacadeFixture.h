#pragma once
// Facades, mosaics and planes built in code for the facade's tests.
#include "facade/PavetInterpolationsInterface1.h"
#include "pixcore/Ablauf.h"
#include "pixcore/PavetInterpolationsInterface.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace pvitest {

const uint16_t kUnberuehrt = 0xBEEF;  // plane content no run produces

using Facade = std::unique_ptr<PavetInterpolationsInterface1>;

// A facade as the camera core makes it; the tests reach its members.
inline Facade NeueFacade(int maxGrey = 0x3fff) {
    return Facade(static_cast<PavetInterpolationsInterface1*>(CreatePavetInterpolationsInterface(maxGrey)));
}

// Reads a block, lets `aendern` change its ints and doubles and writes it
// back: the read-modify-write the camera core does.
template <class F>
void AendereBlock(PavetInterpolationsInterface1* f, int id, F&& aendern) {
    int ints[PviBlockSatz::kInts] = {};
    double doubles[PviBlockSatz::kDoubles] = {};
    f->GetParameter(id, ints, doubles);
    aendern(ints, doubles);
    f->SetParameter(id, ints, doubles);
}

struct Rgb {
    int r, g, b;
};

// One 16-bit plane that owns its samples.
struct Ebene {
    Ebene(int rows, int cols, uint16_t fill = kUnberuehrt) : px(static_cast<size_t>(rows) * cols, fill) {
        m.Init(rows, cols, px.data());
    }
    Ebene(const Ebene& o) : px(o.px) { m.Init(o.m.rows, o.m.columns, px.data()); }
    Ebene& operator=(const Ebene&) = delete;
    uint16_t& At(int y, int x) { return px[static_cast<size_t>(y) * m.columns + x]; }
    int At(int y, int x) const { return px[static_cast<size_t>(y) * m.columns + x]; }
    std::vector<uint16_t> px;
    CI2Matrix m;
};

// A raw mosaic of a scene and three output planes.
struct Bild {
    Bild(int rows, int cols, int outRows, int outCols)
        : raw(rows, cols, 0), r(outRows, outCols), g(outRows, outCols), b(outRows, outCols) {}
    Bild(int rows, int cols) : Bild(rows, cols, rows, cols) {}

    // Samples the scene through a Bayer filter whose red sites have `phase`
    // (bit 0 column parity, bit 1 row parity in the frame).
    void Mosaic(int phase, const std::function<Rgb(int, int)>& scene) {
        for (int y = 0; y < raw.m.rows; ++y)
            for (int x = 0; x < raw.m.columns; ++x) {
                const bool redRow = (y & 1) == ((phase >> 1) & 1);
                const bool redCol = (x & 1) == (phase & 1);
                const Rgb c = scene(y, x);
                raw.At(y, x) = static_cast<uint16_t>(redRow && redCol ? c.r : (!redRow && !redCol ? c.b : c.g));
            }
    }
    // A scene with structure in every direction, deterministic.
    void Textur(int phase) {
        Mosaic(phase, [](int y, int x) {
            const int t = ((x * 37) ^ (y * 91)) & 0x3ff;
            return Rgb{800 + t + 7 * x, 1500 + ((x * y) & 0x1ff) + 5 * y, 600 + ((x + 3 * y) * 13 & 0x7ff)};
        });
    }
    bool Unberuehrt() const {
        for (size_t i = 0; i < r.px.size(); ++i)
            if (r.px[i] != kUnberuehrt || g.px[i] != kUnberuehrt || b.px[i] != kUnberuehrt) return false;
        return true;
    }

    Ebene raw, r, g, b;
};

inline CBereich_Offset Bereich(int firstRow, int firstColumn, int lastRow, int lastColumn, int phase) {
    CBereich_Offset reg;
    reg.Init(firstColumn, firstRow, lastColumn, lastRow);
    reg.redPhase = phase;
    return reg;
}

// The step table's labels of the last operation, with their ids.
inline std::vector<std::pair<int, std::string>> Schritte(PavetInterpolationsInterface& f) {
    std::vector<std::pair<int, std::string>> s;
    const CTimeTable* t = f.GetZeitTabelleFilter(0);
    for (int i = 0; t && i < t->count; ++i) s.emplace_back(t->ids[i], t->texts[i]);
    return s;
}

// The demosaicing ids whose objects the library has.
inline std::vector<int> GebauteIds() {
    return {2016, 2018, 2019, 2020, 2021, 2042, 2043, 2044, 2105, 2109, 2113,
            2114, 2116, 2117, 2118, 2119, 2120, 2131, 2132, 2133};
}

}  // namespace pvitest
