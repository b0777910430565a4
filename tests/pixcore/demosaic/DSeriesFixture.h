#pragma once
// The D-series members behind one face, and scenes for them; mosaics and
// planes are those of the demosaicing fixture (each in a buffer of its own
// size, so a read or write beyond a plane is caught).
#include "DemosaicFixture.h"
#include "demosaic/BMFarbinterpolationD030bisD032.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace dtest {

using demotest::Bild;
using demotest::Ganz;

inline void Flach(Bild& b, int v) { b.bay.assign(b.bay.size(), static_cast<uint16_t>(v)); }

// Every member behind one face, so that tables of cases run them alike.
struct Glied {
    virtual ~Glied() = default;
    virtual BMFarbinterpolationD001& Obj() = 0;
    int Run(CBereich_Offset* reg, Bild& b) {
        return Obj().Interpolate(reg, &b.mBay, &b.mR, &b.mG, &b.mB);
    }
};

template <class T>
struct GliedT : Glied {
    BMFarbinterpolationD001& Obj() override { return obj; }
    T obj;
};

enum class Art { Anteile, Differenzen };

struct Mitglied {
    const char* name;
    Art art;
    // Passes of the run beyond those GetMaxRand and GetMaxSendCount count
    // (D016 to D019 count one more than they make).
    int weniger;
    std::function<std::unique_ptr<Glied>()> make;
};

template <class T>
Mitglied M(const char* name, Art art, int weniger) {
    return {name, art, weniger, [] { return std::unique_ptr<Glied>(new GliedT<T>); }};
}

inline std::vector<Mitglied> AlleMitglieder() {
    return {M<BMFarbinterpolationD001>("D001", Art::Anteile, 0),
            M<BMFarbinterpolationD004>("D004", Art::Anteile, 0),
            M<BMFarbinterpolationD008>("D008", Art::Anteile, 0),
            M<BMFarbinterpolationD012>("D012", Art::Anteile, 0),
            M<BMFarbinterpolationD013>("D013", Art::Anteile, 0),
            M<BMFarbinterpolationD015>("D015", Art::Anteile, 0),
            M<BMFarbinterpolationD016>("D016", Art::Anteile, 1),
            M<BMFarbinterpolationD017>("D017", Art::Anteile, 1),
            M<BMFarbinterpolationD018>("D018", Art::Anteile, 1),
            M<BMFarbinterpolationD019>("D019", Art::Anteile, 1),
            M<BMFarbinterpolationD030>("D030", Art::Differenzen, 0),
            M<BMFarbinterpolationD031>("D031", Art::Differenzen, 0),
            M<BMFarbinterpolationD032>("D032", Art::Differenzen, 0)};
}

// The facade's parameter block 2000 with smoothing iterations `glatt` and
// refinement passes `verf`.
inline std::vector<int> Block(int glatt, int verf) {
    return {0, 0, 2000, 100, glatt, 1, 100, verf, 0};
}

// A deterministic textured scene through the Bayer filter of phase 0.
inline void Textur(Bild& b, int maxWert, uint32_t seed) {
    uint32_t s = seed;
    for (int y = 0; y < b.mBay.rows; ++y)
        for (int x = 0; x < b.mBay.columns; ++x) {
            s = s * 1103515245u + 12345u;
            const int basis = ((x * 37 + y * 11) % 97) * (maxWert / 97);
            b.bay[static_cast<size_t>(y) * b.mBay.columns + x] =
                static_cast<uint16_t>(1 + (basis + static_cast<int>((s >> 16) % 200)) % maxWert);
        }
}

}  // namespace dtest
