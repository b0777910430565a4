/*
 * Supplies raw frames, output planes and ready-to-run interpolation objects to the tests. A test
 * takes a factory from AlleKlassen, asks the resulting Objekt for the plane size that fits its
 * frame, builds a Bild of those sizes, fills the raw frame and hands it to Laufe with a region.
 * The planes start out full of kFrei between guard zones, so afterwards the test can tell written
 * samples from untouched ones and notice writes just past either end. The matrices given to the
 * classes only point into the vectors of the Bild, which must outlive the run.
 */
#pragma once
// A raw frame and three planes built in code, and one handle over every
// high-frame class so tables of cases can run them alike.
#include "highframe/HFFarbinterpolation.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace hftest {

const uint16_t kFrei = 0xBEEF;  // plane content no run produces

// Each plane sits between two guard zones that no run may touch.
const size_t kSchutz = 64;

struct Bild {
    Bild(int rows, int cols, int outRows, int outCols)
        : bay(static_cast<size_t>(rows) * cols, 0),
          r(static_cast<size_t>(outRows) * outCols + 2 * kSchutz, kFrei),
          g(r.size(), kFrei),
          b(r.size(), kFrei) {
        mBay.Init(rows, cols, bay.data());
        mR.Init(outRows, outCols, r.data() + kSchutz);
        mG.Init(outRows, outCols, g.data() + kSchutz);
        mB.Init(outRows, outCols, b.data() + kSchutz);
    }
    Bild(const Bild&) = delete;
    Bild& operator=(const Bild&) = delete;

    uint16_t& X(int row, int col) { return bay[static_cast<size_t>(row) * mBay.columns + col]; }
    static uint16_t At(const std::vector<uint16_t>& p, const CI2Matrix& m, int row, int col) {
        return p[kSchutz + static_cast<size_t>(row) * m.columns + col];
    }
    uint16_t R(int row, int col) const { return At(r, mR, row, col); }
    uint16_t G(int row, int col) const { return At(g, mG, row, col); }
    uint16_t B(int row, int col) const { return At(b, mB, row, col); }
    bool SchutzHeil() const {
        for (auto* p : {&r, &g, &b})
            for (size_t i = 0; i < kSchutz; ++i)
                if ((*p)[i] != kFrei || (*p)[p->size() - 1 - i] != kFrei) return false;
        return true;
    }
    bool Unberuehrt() const {
        for (auto* p : {&r, &g, &b})
            for (uint16_t v : *p)
                if (v != kFrei) return false;
        return true;
    }

    // r has to stay ahead of g and b, because their initialisers use its size and members are
    // built in this order.
    std::vector<uint16_t> bay, r, g, b;
    CI2Matrix mBay, mR, mG, mB;
};

// Red, green and blue each uniform on the mosaic of the given red phase.
inline void Farbig(Bild& f, int phase, int rot, int gruen, int blau) {
    for (int y = 0; y < f.mBay.rows; ++y)
        for (int x = 0; x < f.mBay.columns; ++x) {
            // Bit 0 of the phase is the parity of the red columns and bit 1 that of the red rows.
            // Phase 1 puts red on even rows and odd columns and blue on odd rows and even columns;
            // the rest is green.
            const bool rz = (y & 1) == ((phase >> 1) & 1), rs = (x & 1) == (phase & 1);
            f.X(y, x) = static_cast<uint16_t>(rz && rs ? rot : !rz && !rs ? blau : gruen);
        }
}

inline CBereich_Offset Region(int firstRow, int firstCol, int rows, int cols, int phase = 0) {
    CBereich_Offset b;
    // Init takes columns before rows and inclusive ends: Region(2, 2, 6, 24) covers rows 2 to 7
    // and columns 2 to 25.
    b.Init(firstCol, firstRow, firstCol + cols - 1, firstRow + rows - 1);
    b.redPhase = phase;
    return b;
}

// One object of any class with its own Interpolate, and its output geometry.
struct Objekt {
    std::string name;
    int period;
    int zeilenFaktor;  // output rows per input row
    int zaehler, nenner;  // output columns per input column
    std::unique_ptr<HFRahmen> o;
    std::function<int(CBereich_Offset*, CI2Matrix*, CI2Matrix*, CI2Matrix*, CI2Matrix*)> lauf;

    int Laufe(CBereich_Offset reg, Bild& f) { return lauf(&reg, &f.mBay, &f.mR, &f.mG, &f.mB); }
    int AusZeilen(int rows) const { return rows * zeilenFaktor; }
    // Multiplying first keeps the fraction until the final division, which rounds down: 160 * 4 /
    // 10 = 64, and 100 / 6 = 16.
    int AusSpalten(int cols) const { return cols * zaehler / nenner; }
};

template <class T>
Objekt Mach(const char* name, int p, int zf, int z, int n) {
    std::unique_ptr<T> t;
    if constexpr (std::is_constructible_v<T, int>)
        t = std::make_unique<T>(p);
    else
        t = std::make_unique<T>();
    // Taken before the move. Moving the unique_ptr hands on ownership but not the address, so the
    // call stays valid for as long as the Objekt owns it.
    T* roh = t.get();
    Objekt ob{std::string(name) + "_P" + std::to_string(p), p, zf, z, n, std::move(t), nullptr};
    ob.lauf = [roh](CBereich_Offset* r, CI2Matrix* b, CI2Matrix* x, CI2Matrix* y, CI2Matrix* z) {
        return roh->Interpolate(r, b, x, y, z);
    };
    return ob;
}

// Every class at every period the facade gives it.
inline std::vector<std::function<Objekt()>> AlleKlassen() {
    // Factories rather than objects, so settings such as maxGrey from one test cannot carry over
    // into the next.
    std::vector<std::function<Objekt()>> v;
    v.push_back([] { return Mach<HFFarbinterpolation001>("HF001", 12, 1, 1, 6); });
    v.push_back([] { return Mach<HFFarbinterpolation007>("HF007", 12, 2, 1, 3); });
    for (int p : {12, 16, 4, 8, 10}) {
        v.push_back([p] { return Mach<HFFarbinterpolationA001>("A001", p, 1, 1, p / 2); });
        v.push_back([p] { return Mach<HFFarbinterpolationA002>("A002", p, 1, 1, p / 2); });
        v.push_back([p] { return Mach<HFFarbinterpolationA003>("A003", p, 1, 1, p / 2); });
    }
    for (int p : {12, 16, 4, 8}) {
        v.push_back([p] { return Mach<HFFarbinterpolationB001>("B001", p, 2, 1, p / 4); });
        v.push_back([p] { return Mach<HFFarbinterpolationB002>("B002", p, 2, 1, p / 4); });
        v.push_back([p] { return Mach<HFFarbinterpolationB004>("B004", p, 2, 1, p / 4); });
        v.push_back([p] { return Mach<HFFarbinterpolationB006>("B006", p, 2, 1, p / 4); });
        v.push_back([p] { return Mach<HFFarbinterpolationB007>("B007", p, 2, 1, p / 4); });
        v.push_back([p] { return Mach<HFFarbinterpolationB008>("B008", p, 2, 1, p / 4); });
    }
    v.push_back([] { return Mach<HFFarbinterpolationD001>("D001", 10, 2, 4, 10); });
    v.push_back([] { return Mach<HFFarbinterpolationD002>("D002", 10, 2, 4, 10); });
    return v;
}

}  // namespace hftest
