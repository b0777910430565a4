/*
 * Checks how colour triples are expanded into term vectors and how such vectors are stored as
 * records. A table of factories and expected term counts drives the loops, so the same rules (term
 * count, leading R, G, B, finite results) are applied to expansions 002 to 015, and single
 * expansions are then pinned with hand-computed values. The last two tests cover the growth, index
 * and length rules of RGBErweiterungVektor.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "pixcore/FarbTripel.h"
#include "colour/RGBErweiterung.h"
#include "pixcore/DMatrix.h"

namespace {

struct Art {
    const char* name;
    std::unique_ptr<RGBErweiterung001> (*make)();
    // Expected number of terms. BlackPatchGivesFiniteTermsEverywhere also uses it to pick out two
    // expansions, so 20 and 11 must stay unique in kArten.
    int n;
};

template <class T>
std::unique_ptr<RGBErweiterung001> Mach() {
    return std::make_unique<T>();
}

const Art kArten[] = {
    {"002", Mach<RGBErweiterung002>, 3},   {"003", Mach<RGBErweiterung003>, 6},
    {"004", Mach<RGBErweiterung004>, 9},   {"005", Mach<RGBErweiterung005>, 16},
    {"006", Mach<RGBErweiterung006>, 20},  {"007", Mach<RGBErweiterung007>, 6},
    {"008", Mach<RGBErweiterung008>, 11},  {"009", Mach<RGBErweiterung009>, 6},
    {"010", Mach<RGBErweiterung010>, 9},   {"011", Mach<RGBErweiterung011>, 12},
    {"012", Mach<RGBErweiterung012>, 9},   {"013", Mach<RGBErweiterung013>, 12},
    {"014", Mach<RGBErweiterung014>, 6},   {"015", Mach<RGBErweiterung015>, 6},
};

// The buffer has the full kMaxTerme places, so an overrun up to that length hits the marker -12345
// and is reported instead of damaging memory. The result is cut to n, which makes a comparison
// with an expected vector check the length too.
std::vector<double> Terme(RGBErweiterung001& e, double R, double G, double B) {
    std::vector<double> t(kMaxTerme, -12345.0);
    e.UpdateVektor(R, G, B, t.data());
    // Nothing is written past the term count.
    for (int i = e.n; i < kMaxTerme; ++i) EXPECT_EQ(t[i], -12345.0);
    t.resize(e.n);
    return t;
}

TEST(RGBErweiterung, TermCounts) {
    for (const Art& a : kArten) {
        auto e = a.make();
        EXPECT_EQ(e->n, a.n) << a.name;
        Terme(*e, 10, 20, 30);
    }
    RGBErweiterung000 basis;
    EXPECT_EQ(basis.n, 3);
}

TEST(RGBErweiterung, EveryExpansionStartsWithRGB) {
    for (const Art& a : kArten) {
        auto e = a.make();
        const auto t = Terme(*e, 10, 20, 30);
        EXPECT_EQ(t[0], 10) << a.name;
        EXPECT_EQ(t[1], 20) << a.name;
        EXPECT_EQ(t[2], 30) << a.name;
    }
}

TEST(RGBErweiterung, BlackPatchGivesFiniteTermsEverywhere) {
    for (const Art& a : kArten) {
        auto e = a.make();
        const auto t = Terme(*e, 0, 0, 0);
        for (int i = 0; i < e->n; ++i) {
            // Two expansions end in a constant term, index 19 of 20 and index 10 of 11, which
            // stays 1 for black; the other terms must be 0.
            const bool konstante = (a.n == 20 && i == 19) || (a.n == 11 && i == 10);
            EXPECT_EQ(t[i], konstante ? 1.0 : 0.0) << a.name << " term " << i;
        }
    }
}

TEST(RGBErweiterung, ZeroChannelNeverDividesByZero) {
    // Expansion 005 divides by single channels; a zero channel takes the
    // denominator 1 as the other expansions do, so every term stays finite.
    for (const Art& a : kArten) {
        auto e = a.make();
        for (const auto& rgb : {std::vector<double>{5, 0, 0}, {0, 7, 3}, {2, 3, 0}}) {
            const auto t = Terme(*e, rgb[0], rgb[1], rgb[2]);
            for (int i = 0; i < e->n; ++i) EXPECT_TRUE(std::isfinite(t[i])) << a.name << " term " << i;
        }
    }
    RGBErweiterung005 e;
    const auto t = Terme(e, 2, 3, 0);  // S = 5; B = 0 in B·S
    EXPECT_DOUBLE_EQ(t[10], 2.0 * 2 * 3);  // R²G/(B·S) with B·S -> 1
    EXPECT_DOUBLE_EQ(t[11], 0.0);          // R²B/(G·S)
    EXPECT_DOUBLE_EQ(t[13], 3.0 * 3 * 0 / (2.0 * 5));
}

TEST(RGBErweiterung, KnownTerms) {
    RGBErweiterung004 e4;
    EXPECT_EQ(Terme(e4, 5, 0, 0), (std::vector<double>{5, 0, 0, 0, 0, 0, 25, 0, 0}));

    RGBErweiterung003 e3;
    // The sum is 8, so RG, RB and GB give 2/8, 5/8 and 10/8, all exact in binary; that permits a
    // comparison without tolerance.
    EXPECT_EQ(Terme(e3, 1, 2, 5), (std::vector<double>{1, 2, 5, 2.0 / 8, 5.0 / 8, 10.0 / 8}));

    RGBErweiterung011 e11;
    const auto t = Terme(e11, 1, 1, 2);  // r = g = 1/4, b = 1/2
    EXPECT_EQ(t, (std::vector<double>{1, 1, 2, 0.25, 0.25, 0.5, 0.0625, 0.0625, 0.25, 0.015625, 0.015625, 0.125}));

    RGBErweiterung013 e13;
    const auto t13 = Terme(e13, 1, 1, 2);
    EXPECT_DOUBLE_EQ(t13[5], 2 * 0.5);
    EXPECT_DOUBLE_EQ(t13[11], 2 * 0.125);

    RGBErweiterung015 e15;
    // Terms 3 to 5 are squares over the sum: 1/4, 4/4 and 1/4.
    const auto t15 = Terme(e15, 256, 512, 256);  // R' = 1, G' = 2, B' = 1, S' = 4
    EXPECT_EQ(t15, (std::vector<double>{256, 512, 256, 0.25, 1.0, 0.25}));

    RGBErweiterung006 e6;
    // Distinct primes make a product reveal its factors: 12 can only be 2²·3, 75 only 3·5².
    const auto t6 = Terme(e6, 2, 3, 5);
    EXPECT_EQ(t6[12], 12);  // R²G
    EXPECT_EQ(t6[17], 75);  // GB²
    EXPECT_EQ(t6[18], 30);  // RGB
}

TEST(RGBErweiterung, IntegerAndVectorFormsAndInitVektor) {
    RGBErweiterung009 e;
    DVektor v(6);
    EXPECT_EQ(e.UpdateVektor(1, 1, 2, &v), 1);
    EXPECT_EQ(v.data[5], 0.5);
    DVektor kurz(3);
    kurz.data[0] = 42;
    EXPECT_EQ(e.UpdateVektor(1, 1, 2, &kurz), 0);  // would write past its end
    EXPECT_EQ(kurz.data[0], 42);
    Sensor_RGB rgb(1, 1, 2);
    EXPECT_EQ(e.InitVektor(&rgb), 1);
    EXPECT_EQ(e.terms[3], 0.25);
}

TEST(RGBErweiterungVektor, GrowsBy250AndAnswersRecordZeroForBadIndex) {
    RGBErweiterungVektor v(2);
    RGBErweiterung010 e;
    for (int i = 0; i < 3; ++i) {
        e.UpdateVektor(i + 1.0, 2.0, 3.0, e.terms);
        EXPECT_EQ(v.AddRGBErweiterung(&e), i + 1);
    }
    // The third record overflows the initial 2 places, and one step of 250 gives 252.
    EXPECT_EQ(v.capacity, 252);
    EXPECT_EQ(v.GetRGBLen(), 9);
    // A bad index cannot be told from index 0 by the answer, so callers must check the range
    // themselves.
    EXPECT_EQ(v.GetRGBErweiterung(-1), v.GetRGBErweiterung(0));
    EXPECT_EQ(v.GetRGBErweiterung(3), v.GetRGBErweiterung(0));
    EXPECT_EQ(v.GetRGBErweiterung(2)->terms[0], 3.0);
}

TEST(RGBErweiterungVektor, EdgeCasesOfStorage) {
    RGBErweiterungVektor leer(0);
    EXPECT_EQ(leer.GetRGBLen(), 3);  // the default record
    EXPECT_EQ(leer.Create(-4), 0);
    EXPECT_EQ(leer.capacity, 0);

    // With one place the second append must grow, so its source record lies in the storage being
    // enlarged.
    RGBErweiterungVektor v(1);
    double werte[60];
    for (int i = 0; i < 60; ++i) werte[i] = i;
    v.AddRGBErweiterung(60, werte);  // more than a record holds
    EXPECT_EQ(v.GetRGBLen(), kMaxTerme);
    // Appending a record of the vector itself while it grows.
    EXPECT_EQ(v.AddRGBErweiterung(v.GetRGBErweiterung(0)), 2);
    EXPECT_EQ(v.GetRGBErweiterung(1)->terms[49], 49);
}

}  // namespace
