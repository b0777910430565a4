// Output of the fixed-point 3 x 3 transform and its three two-matrix forms
// pinned value for value: hashes of the planes after each transform on the
// demo's developed scene and on noisy 16-bit planes (inputs above the
// maximum included), for colour matrices of the usual size, for
// coefficients whose sums need more than 32 bits, for several maxima (a
// negative one included) and for planes that share their buffer, on every
// kernel copy the processor can take.
#include "colour/Farb3x3.h"

#include "pixcore/Golden.h"

#include <gtest/gtest.h>

#include <array>
#include <cinttypes>
#include <cstdio>
#include <vector>

namespace {

const int kZeilen = 40;
const int kSpalten = 52;

using M9 = std::array<double, 9>;

// A camera-like colour correction, its milder sibling, one whose products
// pass 2^31 with 16-bit samples, and one with fractions below 1/1024.
const M9 kKorrektur = {1.62, -0.41, -0.21, -0.27, 1.48, -0.21, -0.06, -0.55, 1.61};
const M9 kMild = {1.1, -0.05, -0.05, 0.02, 0.97, 0.01, -0.1, 0.05, 1.05};
const M9 kGross = {3000.0, -2999.5, 0.25, -1.0, 40000.0, -39999.0, 0.5, 0.5, 0.0};
const M9 kWinzig = {0.0005, 0.999, -0.0009, 1.0, 0.0, 0.0, -0.0001, 0.0, 1.0001};

enum class Form { Int, RG, BG, RB };
enum class Inhalt { Szene, Rauschen };
enum class Ablage { Getrennt, GruenIstBlau };

struct Fall {
    Form form;
    Inhalt inhalt;
    int maxWert;
    const M9* m1;
    const M9* m2;
    Ablage ablage;
    uint64_t hash;
};

uint64_t Lauf(const Fall& f) {
    const std::size_t n = static_cast<std::size_t>(kZeilen) * kSpalten;
    pixtest::FarbEbenen e = f.inhalt == Inhalt::Szene ? pixtest::SzenenEbenen(kZeilen, kSpalten)
                                                      : pixtest::RauschEbenen(n, {0xffff, 0x3fff, 0x7fff}, 91);
    std::vector<uint16_t>&r = e.r, &g = e.g, &b = e.b;
    unsigned short* gp = g.data();
    unsigned short* bp = f.ablage == Ablage::GruenIstBlau ? g.data() : b.data();
    M9 m1 = *f.m1, m2 = *f.m2;
    int rc = -7;
    switch (f.form) {
    case Form::Int: rc = FarbTransformationInt_3x3(f.maxWert, m1.data(), kSpalten, kZeilen, r.data(), gp, bp); break;
    case Form::RG:
        rc = FarbTransformationIntRG_3x3(f.maxWert, m1.data(), m2.data(), kSpalten, kZeilen, r.data(), gp, bp);
        break;
    case Form::BG:
        rc = FarbTransformationIntBG_3x3(f.maxWert, m1.data(), m2.data(), kSpalten, kZeilen, r.data(), gp, bp);
        break;
    case Form::RB:
        rc = FarbTransformationIntRB_3x3(f.maxWert, m1.data(), m2.data(), kSpalten, kZeilen, r.data(), gp, bp);
        break;
    }
    pixtest::Fnv64 fnv;
    fnv.Wort(static_cast<uint32_t>(rc));
    fnv.Ebene(r);
    fnv.Ebene(g);
    fnv.Ebene(b);
    return fnv.h;
}

using I = Inhalt;
const Ablage G = Ablage::Getrennt;

// clang-format off
const Fall kFaelle[] = {
    {Form::Int, I::Szene, 0x3fff, &kKorrektur, &kKorrektur, G, 0x2e2763acd52e81a1ull},
    {Form::Int, I::Rauschen, 0x3fff, &kKorrektur, &kKorrektur, G, 0xda201f2d8b1de0aaull},
    {Form::Int, I::Rauschen, 4095, &kMild, &kMild, G, 0xb71ec409badd0d4dull},
    {Form::Int, I::Rauschen, 0xffff, &kKorrektur, &kKorrektur, G, 0x9cc36857239fc80aull},
    {Form::Int, I::Rauschen, 0x3fff, &kGross, &kGross, G, 0xc53fc78084da40a2ull},
    {Form::Int, I::Szene, 0x3fff, &kWinzig, &kWinzig, G, 0x5b073d5f676dfa4cull},
    {Form::Int, I::Rauschen, -3, &kKorrektur, &kKorrektur, G, 0x8fb19e7a2bcbf2f5ull},
    {Form::Int, I::Rauschen, 100000, &kMild, &kMild, G, 0x2339b40df3c74591ull},
    {Form::Int, I::Rauschen, 0x3fff, &kKorrektur, &kKorrektur, Ablage::GruenIstBlau, 0xbc00687a407f8a0cull},
    {Form::RG, I::Szene, 0x3fff, &kKorrektur, &kMild, G, 0x5d27bab38750dcd9ull},
    {Form::RG, I::Rauschen, 0x3fff, &kKorrektur, &kMild, G, 0xcb7e3206e512f100ull},
    {Form::RG, I::Rauschen, 0x3fff, &kMild, &kGross, G, 0xe1ff06a04e6f53b6ull},
    {Form::BG, I::Szene, 0x3fff, &kKorrektur, &kMild, G, 0xb57d90ab5cebc1b9ull},
    {Form::BG, I::Rauschen, 4095, &kMild, &kKorrektur, G, 0x1e762e0751a7454dull},
    {Form::BG, I::Rauschen, 0x3fff, &kKorrektur, &kMild, Ablage::GruenIstBlau, 0xcdb78536e9e3e593ull},
    {Form::RB, I::Szene, 0x3fff, &kKorrektur, &kMild, G, 0x06840c4cf0c1ecd9ull},
    {Form::RB, I::Rauschen, 0xffff, &kWinzig, &kKorrektur, G, 0xa3360ada6ec36f7cull},
    {Form::RB, I::Rauschen, 255, &kKorrektur, &kMild, G, 0xce57ded96bb5826aull},
};
// clang-format on

class Farb3x3Golden : public ::testing::TestWithParam<pixcore::Vektorpfad> {};

TEST_P(Farb3x3Golden, FixedPointTransformsKeepTheirOutput) {
    pixtest::PfadWahl wahl(GetParam());
    pixtest::PruefeHashes(kFaelle, Lauf);
}

// Sums at and just past 2^31 (max 1, inputs 0 or 1): the first still fits
// 32 bits, the second does not and must not wrap to a negative sum (which
// would give 0 instead of max).
TEST_P(Farb3x3Golden, SumsAroundTheInt32LimitReachMax) {
    const double halb = 1048576.0;  // 2^30 / 1024
    for (double zweiter : {halb - 1.0 / 1024, halb}) {
        M9 m = {halb, zweiter, 0, 0, 1, 0, 0, 0, 1};
        std::vector<uint16_t> r(64, 1), g(64, 1), b(64, 0);
        g[5] = 0;
        ASSERT_EQ(FarbTransformationInt_3x3(1, m.data(), 8, 8, r.data(), g.data(), b.data()), 0);
        for (int i = 0; i < 64; ++i) EXPECT_EQ(r[i], 1) << i << " " << zweiter;
    }
}

INSTANTIATE_TEST_SUITE_P(Pfade, Farb3x3Golden, ::testing::ValuesIn(pixtest::Vektorpfade()),
                         pixtest::PfadParameterName);

}  // namespace
