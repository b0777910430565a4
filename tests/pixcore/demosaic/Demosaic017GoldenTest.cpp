// Output of 017 and its three variants pinned value for value: one hash per
// algorithm over the three planes of many small runs (the demo's scene and
// a noisy mosaic; all four red phases; the full grey range and 4095; the
// whole mosaic and an inner region with planes of its own size), on every
// kernel copy the processor can run. Reworking the loops for speed must
// leave every value as it was; a deliberate change of behaviour re-records
// the constants (the trace prints the line to paste).
#include "DemosaicFixture.h"
#include "pixcore/Golden.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <string>

using namespace demotest;
using pixtest::Fnv64;

namespace {

const int kZeilen = 64;
const int kSpalten = 88;

enum class Inhalt { Szene, Rauschen };

// A class derived outside the family may replace the cell step, so its run
// goes through the virtual steps; with nothing replaced it must give what
// 017 gives.
struct Abgeleitet017 : BMFarbinterpolation017 {};

std::unique_ptr<Lauf> Neu(const std::string& name) {
    if (name == "017") return std::unique_ptr<Lauf>(new LaufT<BMFarbinterpolation017>);
    if (name == "ZBS01") return std::unique_ptr<Lauf>(new LaufT<BMFarbinterpolation017_ZBS01>);
    if (name == "ZBS02") return std::unique_ptr<Lauf>(new LaufT<BMFarbinterpolation017_ZBS02>);
    if (name == "ZBS03") return std::unique_ptr<Lauf>(new LaufT<BMFarbinterpolation017_ZBS03>);
    return std::unique_ptr<Lauf>(new LaufT<Abgeleitet017>);
}

uint64_t Fahre(const std::string& name) {
    const TestSzene szene(kZeilen, kSpalten);
    Fnv64 fnv;
    uint32_t seed = 777;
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
                        // Into the buffer the mosaic matrix views.
                        const std::vector<uint16_t> v = pixtest::Rauschen(bild.bay.size(), 0x3fff, seed++);
                        std::copy(v.begin(), v.end(), bild.bay.begin());
                    }
                    CBereich_Offset reg;
                    reg.Init(c0, r0, c0 + sz - 1, r0 + rz - 1);
                    reg.redPhase = phase;
                    auto lauf = Neu(name);
                    lauf->Basis().maxGrey = maxGrau;
                    fnv.Wort(static_cast<uint32_t>(lauf->Run(&reg, bild)));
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
    {"017", 0x8d48354ecbb5f9fdull},
    {"ZBS01", 0x052142161e300ac5ull},
    {"ZBS02", 0xa3e7328178649a70ull},
    {"ZBS03", 0x5c0db9b7f30c65b9ull},
    {"Abgeleitet017", 0x8d48354ecbb5f9fdull},
};
// clang-format on

class Golden017 : public ::testing::TestWithParam<pixcore::Vektorpfad> {};

TEST_P(Golden017, EveryAlgorithmKeepsItsOutput) {
    pixtest::PfadWahl wahl(GetParam());
    for (const Fall& f : kFaelle) {
        const uint64_t h = Fahre(f.name);
        char zeile[120];
        std::snprintf(zeile, sizeof zeile, "{\"%s\", 0x%016" PRIx64 "ull},", f.name, h);
        SCOPED_TRACE(zeile);
        EXPECT_EQ(h, f.hash);
    }
}

INSTANTIATE_TEST_SUITE_P(Pfade, Golden017, ::testing::ValuesIn(pixtest::Vektorpfade()),
                         pixtest::PfadParameterName);

}  // namespace
