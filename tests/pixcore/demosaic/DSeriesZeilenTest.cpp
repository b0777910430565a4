// The row loops of the D-series passes against the cell walk, under
// settings the golden runs leave at their defaults: each member's own
// class (row loops where the run allows them) beside a class derived from
// it (every step through the virtual table, cell by cell) must give the
// same planes, on each kernel copy. And the reciprocal the row loops
// divide for, against the table the cell walk reads.
#include "DSeriesFixture.h"
#include "pixcore/Golden.h"

#include "colour/KehrwertLut.h"
#include "demosaic/DSerieKerne.h"

#include <gtest/gtest.h>

#include <string>

using namespace dtest;

namespace {

TEST(DSeriesZeilen, ReciprocalsWithoutTheTableMatchIt) {
    const float* lut = GetKehrwertLut();
    int abweichungen = 0;
    for (int32_t i = 0; i < (1 << 20); ++i) {
        const float soll = i < kKehrwertLutLaenge ? lut[i] : static_cast<float>(1.0L / static_cast<long double>(i));
        if (dserie::KehrwertBis2hoch20(i) != soll && ++abweichungen <= 5) ADD_FAILURE() << "at " << i;
    }
    EXPECT_EQ(0, abweichungen);
}

// The numerators of the row loops' weighted means, rounded to float in
// 32-bit lanes, against the exact sum's own rounding: the corners of the
// range, sums at every rounding boundary the low bits reach (halfway
// cases included), and a sweep of random values.
TEST(DSeriesZeilen, SumsOfTwoProductsRoundToFloatAsTheExactSum) {
    int abweichungen = 0;
    auto pruefe = [&](int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        const int64_t exakt = int64_t(x1) * y1 + int64_t(x2) * y2;
        if (dserie::FloatSummeZweierProdukte(x1, y1, x2, y2) != static_cast<float>(exakt) && ++abweichungen <= 5)
            ADD_FAILURE() << x1 << " x " << y1 << " + " << x2 << " x " << y2;
    };
    const int32_t xs[] = {0, 1, 2, 3, 255, 4097, 0x7fff, 0xfffe, 0xffff, 0x10000};
    const int32_t ys[] = {0, 1, 1023, 1024, 1025, 8191, 8192, 0x3ffff, 0x40000, 0x7fffe, 0x7ffff};
    for (int32_t x1 : xs)
        for (int32_t y1 : ys)
            for (int32_t x2 : xs)
                for (int32_t y2 : ys) pruefe(x1, y1, x2, y2);
    // x1 y1 near 2^k with the second product 0 .. 2^14 added: every low
    // bit pattern below the float's last place, at each exponent.
    for (int k = 24; k <= 34; ++k)
        for (int32_t y2 = 0; y2 < (1 << 14); ++y2) pruefe(1 << (k - 18), 1 << 18, 1, y2);
    uint32_t s = 12345;
    auto zufall = [&s](uint32_t grenze) {
        s = s * 1664525u + 1013904223u;
        return int32_t((uint64_t(s) * grenze) >> 32);
    };
    for (int i = 0; i < 2000000; ++i) pruefe(zufall(0x10001), zufall(0x80000), zufall(0x10001), zufall(0x80000));
    EXPECT_EQ(0, abweichungen);
}

template <class T>
struct Abgeleitet : T {};

struct Paar {
    const char* name;
    std::function<std::unique_ptr<Glied>()> eigen, abgeleitet;
};

template <class T>
Paar P(const char* name) {
    return {name, [] { return std::unique_ptr<Glied>(new GliedT<T>); },
            [] { return std::unique_ptr<Glied>(new GliedT<Abgeleitet<T>>); }};
}

// Settings beside the defaults: the lowest grey (0 lets estimates reach
// the bottom; a high one clamps often; below 0 the row loops stand back)
// and the share scale.
struct Einstellung {
    int minGrau, skala;
};

const Einstellung kEinstellungen[] = {{0, 0x7fff}, {3000, 0x7fff}, {-5, 0x7fff}, {1, 1000}, {0, 0x10000}};

// Noise over 16 bits with 0 and 65535 here and there, mixed with a few
// levels that make neighbours equal, so that every case of the
// correlations (ties included) and every clamp occurs.
void Fuelle(Bild& b, uint32_t seed) {
    uint32_t s = seed;
    for (uint16_t& v : b.bay) {
        s = s * 1664525u + 1013904223u;
        const uint32_t z = s >> 8;
        const uint32_t stufe = (z >> 16) % 4 * 20000 + 100;
        v = static_cast<uint16_t>(z % 29 == 0 ? 0 : (z % 31 == 0 ? 65535 : (z % 3 == 0 ? z % 65536 : stufe)));
    }
}

// One noise mosaic through a member's own class and through its derived
// class, with the second smoothing and refinement block, 16-bit greys and
// `stelle` applied to both; the planes must agree.
template <class Stelle, class Fueller = void (*)(Bild&, uint32_t)>
void Vergleiche(const Paar& paar, int zeilen, int spalten, int phase, uint32_t seed, Stelle stelle,
                Fueller fuelle = Fuelle) {
    Bild eigen(zeilen, spalten);
    fuelle(eigen, seed);
    Bild abgeleitet(eigen);
    CBereich_Offset reg;
    reg.Init(0, 0, spalten - 1, zeilen - 1);
    reg.redPhase = phase;
    auto a = paar.eigen(), b = paar.abgeleitet();
    std::vector<int> p = Block(2, 2);
    double d = 0.8;
    for (Glied* g : {a.get(), b.get()}) {
        g->Obj().SetParameter(p.data(), &d);
        g->Obj().maxGrey = 0xffff;
        stelle(g->Obj());
    }
    ASSERT_EQ(a->Run(&reg, eigen), b->Run(&reg, abgeleitet));
    EXPECT_EQ(eigen.r, abgeleitet.r);
    EXPECT_EQ(eigen.g, abgeleitet.g);
    EXPECT_EQ(eigen.b, abgeleitet.b);
}

class DSeriesZeilen : public ::testing::TestWithParam<pixcore::Vektorpfad> {};

TEST_P(DSeriesZeilen, RowLoopsGiveTheCellWalksPlanes) {
    pixtest::PfadWahl wahl(GetParam());
    const Paar paare[] = {P<BMFarbinterpolationD001>("D001"), P<BMFarbinterpolationD013>("D013"),
                          P<BMFarbinterpolationD016>("D016"), P<BMFarbinterpolationD018>("D018"),
                          P<BMFarbinterpolationD032>("D032")};
    uint32_t seed = 99;
    for (const Paar& paar : paare)
        for (const Einstellung& e : kEinstellungen)
            for (int phase = 0; phase < 4; ++phase) {
                SCOPED_TRACE(std::string(paar.name) + " min " + std::to_string(e.minGrau) + " scale " +
                             std::to_string(e.skala) + " phase " + std::to_string(phase));
                Vergleiche(paar, 40, 52, phase, seed++, [&e](BMFarbinterpolationD001& o) {
                    o.minGrey = e.minGrau;
                    o.anteilSkala = e.skala;
                });
            }
}

// Rows longer than one block of the row loops (256 cells), a little and
// well past one block and past two, where the last block of a row is short
// or laid back over the one before: each block must give what the cell walk
// gives there.
TEST_P(DSeriesZeilen, RowsOfSeveralBlocksGiveTheCellWalksPlanes) {
    pixtest::PfadWahl wahl(GetParam());
    const Paar paare[] = {P<BMFarbinterpolationD013>("D013"), P<BMFarbinterpolationD032>("D032")};
    uint32_t seed = 7;
    for (const Paar& paar : paare)
        for (int spalten : {530, 600, 1100})
            for (int phase : {0, 3}) {
                SCOPED_TRACE(std::string(paar.name) + " columns " + std::to_string(spalten) + " phase " +
                             std::to_string(phase));
                Vergleiche(paar, 36, spalten, phase, seed++, [](BMFarbinterpolationD001&) {});
            }
}

// Low-contrast noise on a few close levels: the weighted means of the
// difference passes then often come out whole with small divisors, where
// an estimate of the quotient a hair below it must still give that whole
// number.
TEST_P(DSeriesZeilen, WholeQuotientsOfSmallWeightsGiveTheCellWalksPlanes) {
    pixtest::PfadWahl wahl(GetParam());
    const Paar d032 = P<BMFarbinterpolationD032>("D032");
    for (int schritt : {1, 3, 7}) {
        auto fuelle = [schritt](Bild& b, uint32_t seed) {
            uint32_t s = seed;
            for (uint16_t& v : b.bay) {
                s = s * 1664525u + 1013904223u;
                v = static_cast<uint16_t>(9000 + schritt * static_cast<int>((s >> 13) % 9));
            }
        };
        for (int phase = 0; phase < 4; ++phase) {
            SCOPED_TRACE("step " + std::to_string(schritt) + " phase " + std::to_string(phase));
            Vergleiche(d032, 64, 300, phase, 31u * schritt + phase, [](BMFarbinterpolationD001&) {}, fuelle);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Pfade, DSeriesZeilen, ::testing::ValuesIn(pixtest::Vektorpfade()),
                         pixtest::PfadParameterName);

}  // namespace
