#pragma once
// Small mosaics and planes built in code, and one handle over every
// algorithm of the family so tables of cases can run them alike.
#include "demosaic/BMFarbinterpolation041bis043.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace demotest {

const uint16_t kUnberuehrt = 0xBEEF;  // plane content no run may produce

struct Rgb {
    int r, g, b;
};

// A mosaic and three output planes of their own sizes, planes preset.
struct Bild {
    Bild(int rows, int cols, int outRows, int outCols)
        : bay(static_cast<size_t>(rows) * cols, 0),
          r(static_cast<size_t>(outRows) * outCols, kUnberuehrt),
          g(r.size(), kUnberuehrt),
          b(r.size(), kUnberuehrt) {
        mBay.Init(rows, cols, bay.data());
        mR.Init(outRows, outCols, r.data());
        mG.Init(outRows, outCols, g.data());
        mB.Init(outRows, outCols, b.data());
    }
    Bild(int rows, int cols) : Bild(rows, cols, rows, cols) {}
    // A copy has buffers of its own, and its matrices view them.
    Bild(const Bild& o) : bay(o.bay), r(o.r), g(o.g), b(o.b) {
        mBay.Init(o.mBay.rows, o.mBay.columns, bay.data());
        mR.Init(o.mR.rows, o.mR.columns, r.data());
        mG.Init(o.mG.rows, o.mG.columns, g.data());
        mB.Init(o.mB.rows, o.mB.columns, b.data());
    }
    Bild& operator=(const Bild&) = delete;

    uint16_t& X(int y, int x) { return bay[static_cast<size_t>(y) * mBay.columns + x]; }
    int R(int y, int x) const { return r[static_cast<size_t>(y) * mR.columns + x]; }
    int G(int y, int x) const { return g[static_cast<size_t>(y) * mG.columns + x]; }
    int B(int y, int x) const { return b[static_cast<size_t>(y) * mB.columns + x]; }

    // Samples the scene through a Bayer filter whose red sites have `phase`.
    void Mosaic(int phase, const std::function<Rgb(int, int)>& scene) {
        for (int y = 0; y < mBay.rows; ++y)
            for (int x = 0; x < mBay.columns; ++x) {
                const bool redRow = (y & 1) == ((phase >> 1) & 1);
                const bool redCol = (x & 1) == (phase & 1);
                const Rgb c = scene(y, x);
                X(y, x) = static_cast<uint16_t>(redRow && redCol ? c.r : (!redRow && !redCol ? c.b : c.g));
            }
    }

    // True when some sample of the planes was left as it was: a finished run
    // fills the planes completely.
    bool AnyUntouched() const {
        for (size_t i = 0; i < r.size(); ++i)
            if (r[i] == kUnberuehrt || g[i] == kUnberuehrt || b[i] == kUnberuehrt) return true;
        return false;
    }

    bool PlanesUntouched() const {
        for (size_t i = 0; i < r.size(); ++i)
            if (r[i] != kUnberuehrt || g[i] != kUnberuehrt || b[i] != kUnberuehrt) return false;
        return true;
    }

    std::vector<uint16_t> bay, r, g, b;
    CI2Matrix mBay, mR, mG, mB;
};

inline CBereich_Offset Ganz(int rows, int cols, int phase) {
    CBereich_Offset reg;
    reg.Init(0, 0, cols - 1, rows - 1);
    reg.redPhase = phase;
    return reg;
}

// Hands region, mosaic and planes to an object, as a run stores them.
inline void Setze(BMZellenlauf& a, CBereich_Offset* reg, Bild& b) {
    a.region = reg;
    a.bayer = &b.mBay;
    a.red = &b.mR;
    a.green = &b.mG;
    a.blue = &b.mB;
}

// One algorithm object behind a common face.
struct Lauf {
    virtual ~Lauf() = default;
    virtual int Run(CBereich_Offset* reg, Bild& bild) = 0;
    virtual int MaxRand() = 0;
    virtual int MaxSendCount(CBereich_Offset* reg, CI2Matrix* bayer) = 0;
    virtual BMArbeitsbereich& Basis() = 0;
};

template <class T>
struct LaufT : Lauf {
    int Run(CBereich_Offset* reg, Bild& bild) override {
        return obj.Interpolate(reg, &bild.mBay, &bild.mR, &bild.mG, &bild.mB);
    }
    int MaxRand() override { return obj.GetMaxRand(); }
    int MaxSendCount(CBereich_Offset* reg, CI2Matrix* bayer) override {
        return obj.GetMaxSendCount(reg, bayer);
    }
    BMArbeitsbereich& Basis() override { return obj; }
    T obj;
};

struct Algorithmus {
    std::string name;
    int passBorder;  // border of the single pass
    std::function<std::unique_ptr<Lauf>()> make;
};

inline std::vector<Algorithmus> AlleAlgorithmen() {
    return {
        {"017", 2, [] { return std::unique_ptr<Lauf>(new LaufT<BMFarbinterpolation017>); }},
        {"041", 4, [] { return std::unique_ptr<Lauf>(new LaufT<BMFarbinterpolation041>); }},
        {"042", 4, [] { return std::unique_ptr<Lauf>(new LaufT<BMFarbinterpolation042>); }},
        {"043", 2, [] { return std::unique_ptr<Lauf>(new LaufT<BMFarbinterpolation043>); }},
        {"ZBS01", 2, [] { return std::unique_ptr<Lauf>(new LaufT<BMFarbinterpolation017_ZBS01>); }},
        {"ZBS02", 2, [] { return std::unique_ptr<Lauf>(new LaufT<BMFarbinterpolation017_ZBS02>); }},
        {"ZBS03", 2, [] { return std::unique_ptr<Lauf>(new LaufT<BMFarbinterpolation017_ZBS03>); }},
    };
}

}  // namespace demotest
