// Output of the two sharpening variants the camera runs (001, the Gauss
// mean, and 005, the facade's default, damped through its tables) pinned
// value for value: hashes of all six planes after a run (the inputs are
// work planes and hold the colour differences afterwards) on the demo's
// developed scene and on noisy planes, with the facade's defaults and with
// other settings, on every kernel copy the processor can take.
#include "filters/SchaerfeFilter.h"

#include "core/DaempfungsLuts.h"
#include "pixcore/Golden.h"
#include "pixcore/TestEbenen.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <vector>

using pixtest::Ebene;

namespace {

const int kZeilen = 60;
const int kSpalten = 84;

enum class Inhalt { Szene, Rauschen };

struct Fall {
    int variante;  // 1 or 5
    Inhalt inhalt;
    int maxGrau;
    std::vector<int> block;  // block 11001, 14 ints
    uint64_t hash;
};

// The facade's block 11001 defaults.
const std::vector<int> kStandard = {1, 1, 1, 1, 1, 0, 0, 1, 1, 1, 256, 256, 6, 6};
// Wider means, stronger sharpening, pre-smoothing of green and of the
// colour differences, other tables.
const std::vector<int> kAndere = {3, 3, 1, 5, 2, 2, 1, 1, 1, 0, 512, 1000, 7, 5};
// Sharpening and desaturation with negative numerators; box mean.
const std::vector<int> kNegativ = {2, -2, 0, -3, 1, 0, 0, 0, 1, 1, 64, 64, 4, 8};

uint64_t Lauf(const Fall& f) {
    const std::size_t n = static_cast<std::size_t>(kZeilen) * kSpalten;
    const pixtest::FarbEbenen e = f.inhalt == Inhalt::Szene ? pixtest::SzenenEbenen(kZeilen, kSpalten)
                                                            : pixtest::RauschEbenen(n, {0x3fff, 0x3fff, 0x3fff}, 5);
    Ebene rIn(kZeilen, kSpalten, e.r), gIn(kZeilen, kSpalten, e.g), bIn(kZeilen, kSpalten, e.b);
    Ebene rOut(kZeilen, kSpalten), gOut(kZeilen, kSpalten), bOut(kZeilen, kSpalten);
    std::vector<int> block = f.block;
    int allgemein[1] = {f.maxGrau};
    DaempfungsLut000 lut;
    WurzelLuts000 wurzeln;
    SchaerfeFilter001 f1;
    SchaerfeFilter005 f5;
    SchaerfeFilter000& filter = f.variante == 5 ? static_cast<SchaerfeFilter000&>(f5) : f1;
    // The facade's calling order.
    filter.SetParameter(block.data(), nullptr);
    filter.SetParameterPVIA(allgemein, nullptr);
    if (f.variante == 5) {
        f5.SetDaempfungsLut(&lut);
        f5.SetWurzelLuts(&wurzeln);
    }
    pixtest::Fnv64 fnv;
    fnv.Wort(static_cast<uint32_t>(filter.Schaerfung(&rIn.m, &gIn.m, &bIn.m, &rOut.m, &gOut.m, &bOut.m)));
    for (const Ebene* e : {&rOut, &gOut, &bOut, &rIn, &gIn, &bIn}) fnv.Ebene(e->pixels);
    return fnv.h;
}

// clang-format off
const Fall kFaelle[] = {
    {1, Inhalt::Szene, 0x3fff, kStandard, 0x534e189ef3743dffull},
    {1, Inhalt::Rauschen, 0x3fff, kStandard, 0x3ebf59ba8fbc4eb3ull},
    {1, Inhalt::Szene, 0x3fff, kAndere, 0x62492e27ea42e9bbull},
    {1, Inhalt::Rauschen, 4095, kNegativ, 0x8504c46f9d443499ull},
    {5, Inhalt::Szene, 0x3fff, kStandard, 0x64451530ee259d95ull},
    {5, Inhalt::Rauschen, 0x3fff, kStandard, 0xc06f8127397000c4ull},
    {5, Inhalt::Szene, 0x3fff, kAndere, 0x5956db9a9f83691full},
    {5, Inhalt::Rauschen, 0x3fff, kAndere, 0x1d1ea47b51717764ull},
    {5, Inhalt::Rauschen, 4095, kNegativ, 0x762770a06e748d6full},
    {5, Inhalt::Szene, 0xffff, kStandard, 0x7228f726c24a2d8full},
};
// clang-format on

class SchaerfeGolden : public ::testing::TestWithParam<pixcore::Vektorpfad> {};

TEST_P(SchaerfeGolden, BothVariantsKeepTheirOutput) {
    pixtest::PfadWahl wahl(GetParam());
    pixtest::PruefeHashes(kFaelle, Lauf);
}

// A class derived from 005 may replace the damping; its own runs for every
// pixel. Damping every detail to 0 leaves the scene as it was.
TEST_P(SchaerfeGolden, ReplacedDampingIsCalledForEveryPixel) {
    struct Ohne : SchaerfeFilter005 {
        int GedaempftesDetail(int, int) override {
            ++aufrufe;
            return 0;
        }
        long aufrufe = 0;
    };
    pixtest::PfadWahl wahl(GetParam());
    const TestSzene szene(kZeilen, kSpalten);
    Ebene rIn(kZeilen, kSpalten, szene.red), gIn(kZeilen, kSpalten, szene.green), bIn(kZeilen, kSpalten, szene.blue);
    Ebene rOut(kZeilen, kSpalten), gOut(kZeilen, kSpalten), bOut(kZeilen, kSpalten);
    std::vector<int> block = kStandard;
    DaempfungsLut000 lut;
    WurzelLuts000 wurzeln;
    Ohne f;
    f.SetParameter(block.data(), nullptr);
    f.SetDaempfungsLut(&lut);
    f.SetWurzelLuts(&wurzeln);
    ASSERT_EQ(f.Schaerfung(&rIn.m, &gIn.m, &bIn.m, &rOut.m, &gOut.m, &bOut.m), 0);
    EXPECT_EQ(f.aufrufe, kZeilen * kSpalten);
    EXPECT_EQ(gOut.pixels, szene.green);
    EXPECT_EQ(rOut.pixels, szene.red);
    EXPECT_EQ(bOut.pixels, szene.blue);
}

INSTANTIATE_TEST_SUITE_P(Pfade, SchaerfeGolden, ::testing::ValuesIn(pixtest::Vektorpfade()),
                         pixtest::PfadParameterName);

}  // namespace
