// Output of 014, the colour-ratio members and the older classes 14 and 17
// pinned value for value: one hash per member over the three planes (and
// class 14's work planes and mapping) of many small runs: the demo's scene
// and a noisy mosaic, all four red phases, the full grey range and 4095,
// the whole mosaic and an inner region with planes of its own size. Any
// rework for speed must leave every value as it was; a deliberate change
// of behaviour re-records the constants (the trace prints the line).
#include "Familie014.h"
#include "demosaic/BMFarbinterpolation14und17.h"
#include "pixcore/Golden.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string>

using namespace demotest;
using pixtest::Fnv64;

namespace {

// 036 to 040 need 74 rows and columns inside the inner region.
const int kZeilen = 88;
const int kSpalten = 96;

enum class Inhalt { Szene, Rauschen };

// The run of one member on one case, hashed into `fnv`.
using Fahrer = std::function<int(CBereich_Offset*, Bild&, int maxGrau, Fnv64& fnv)>;

Fahrer Glied0xx(const Glied& g) {
    return [g](CBereich_Offset* reg, Bild& bild, int maxGrau, Fnv64&) {
        auto lauf = g.make();
        lauf->Basis().maxGrey = maxGrau;
        return lauf->Run(reg, bild);
    };
}

int Klasse14(CBereich_Offset* reg, Bild& bild, int maxGrau, Fnv64& fnv) {
    std::vector<uint16_t> v(bild.r.size(), 0), h(bild.r.size(), 0);
    CI2Matrix mV, mH;
    mV.Init(bild.mR.rows, bild.mR.columns, v.data());
    mH.Init(bild.mR.rows, bild.mR.columns, h.data());
    BMFarbinterpolation14 a;
    a.maxGrey = maxGrau;
    CBereichsAbbildung abb;
    const int rc = a.Interpolate(reg, &bild.mBay, &bild.mR, &bild.mG, &bild.mB, &mV, &mH, &abb);
    fnv.Ebene(v);
    fnv.Ebene(h);
    for (int w : {abb.firstRow, abb.firstColumn, abb.rowCount, abb.columnCount, abb.outputFirstRow,
                  abb.outputFirstColumn, abb.outputRowCount, abb.outputColumnCount})
        fnv.Wort(static_cast<uint32_t>(w));
    return rc;
}

int Klasse17(CBereich_Offset* reg, Bild& bild, int maxGrau, Fnv64&) {
    BMFarbinterpolation17 a;
    a.maxGrey = maxGrau;
    return a.Interpolate(reg, &bild.mBay, &bild.mR, &bild.mG, &bild.mB, nullptr);
}

uint64_t Fahre(const Fahrer& fahrer) {
    const TestSzene szene(kZeilen, kSpalten);
    Fnv64 fnv;
    uint32_t seed = 4242;
    for (Inhalt inhalt : {Inhalt::Szene, Inhalt::Rauschen})
        for (int phase = 0; phase < 4; ++phase)
            for (int maxGrau : {0x3fff, 4095})
                for (bool innen : {false, true}) {
                    const int r0 = innen ? 3 : 0, c0 = innen ? 5 : 0;
                    const int rz = innen ? kZeilen - 6 : kZeilen, sz = innen ? kSpalten - 9 : kSpalten;
                    Bild bild(kZeilen, kSpalten, rz, sz);
                    if (inhalt == Inhalt::Szene) {
                        bild.Mosaic(phase, [&](int y, int x) {
                            const size_t i = static_cast<size_t>(y) * kSpalten + x;
                            return Rgb{szene.red[i], szene.green[i], szene.blue[i]};
                        });
                    } else {
                        const std::vector<uint16_t> v = pixtest::Rauschen(bild.bay.size(), 0x3fff, seed++);
                        std::copy(v.begin(), v.end(), bild.bay.begin());
                    }
                    CBereich_Offset reg;
                    reg.Init(c0, r0, c0 + sz - 1, r0 + rz - 1);
                    reg.redPhase = phase;
                    fnv.Wort(static_cast<uint32_t>(fahrer(&reg, bild, maxGrau, fnv)));
                    fnv.Ebene(bild.r);
                    fnv.Ebene(bild.g);
                    fnv.Ebene(bild.b);
                }
    return fnv.h;
}

struct Fall {
    const char* name;
    uint64_t hash;
};

// clang-format off
const Fall kFaelle[] = {
    {"014", 0x31590fffe90f8822ull},
    {"026", 0x7871df8316281107ull},
    {"030", 0x7f3b381c8006cbeeull},
    {"031", 0x42f7462a10b29628ull},
    {"033", 0x28e7027757f6b42full},
    {"034", 0x0e0b7e9cf8a3fb58ull},
    {"035", 0xb344a2a6ab87db2dull},
    {"036", 0x9114a11d381f2337ull},
    {"037", 0xa51401ee01e1c15full},
    {"040", 0x26f11ce88094cf40ull},
    {"14", 0x330de11fb07071c6ull},
    {"17", 0x4283abf2f4205858ull},
};
// clang-format on

Fahrer FahrerVon(const std::string& name) {
    if (name == "14") return Klasse14;
    if (name == "17") return Klasse17;
    for (const Glied& g : Familie014())
        if (g.name == name) return Glied0xx(g);
    return nullptr;
}

TEST(Golden014, EveryMemberKeepsItsOutput) {
    for (const Fall& f : kFaelle) {
        const uint64_t h = Fahre(FahrerVon(f.name));
        char zeile[120];
        std::snprintf(zeile, sizeof zeile, "{\"%s\", 0x%016" PRIx64 "ull},", f.name, h);
        SCOPED_TRACE(zeile);
        EXPECT_EQ(h, f.hash);
    }
}

}  // namespace
