// The run-time choice of kernel copy: each copy can be forced exactly when
// the processor runs it, a refused request leaves the running copy alone,
// the two-form dispatch hands the baseline its own form and every wider
// copy the other, and the first use picks the widest copy available.
#include "core/Vektorpfad.h"

#include "pixcore/Golden.h"

#include <gtest/gtest.h>

namespace {

using pixcore::Vektorpfad;

bool Verfuegbar(Vektorpfad p) {
    switch (p) {
    case Vektorpfad::Avx512: return pixcore::Avx512Verfuegbar();
    case Vektorpfad::Avx2: return pixcore::Avx2Verfuegbar();
    default: return true;
    }
}

TEST(Vektorpfad, WidestCopyIsTheDefault) {
    const Vektorpfad bester = pixcore::BesterVektorpfad();
    EXPECT_TRUE(Verfuegbar(bester));
    // A processor with AVX-512 has AVX2 too; the widest one wins.
    if (pixcore::Avx512Verfuegbar()) {
        EXPECT_TRUE(pixcore::Avx2Verfuegbar());
        EXPECT_EQ(bester, Vektorpfad::Avx512);
    } else if (pixcore::Avx2Verfuegbar()) {
        EXPECT_EQ(bester, Vektorpfad::Avx2);
    } else {
        EXPECT_EQ(bester, Vektorpfad::Basis);
    }
    EXPECT_EQ(pixcore::AktiverVektorpfad(), bester);
}

TEST(Vektorpfad, EachCopyIsForcedOnlyWhereItRuns) {
    pixtest::PfadWahl zurueck(pixcore::BesterVektorpfad());
    const struct {
        Vektorpfad pfad;
        bool zweiteForm;  // the two-form dispatch runs the non-baseline form
    } faelle[] = {{Vektorpfad::Basis, false}, {Vektorpfad::Avx2, true}, {Vektorpfad::Avx512, true}};
    for (const auto& f : faelle) {
        SCOPED_TRACE(pixtest::PfadName(f.pfad));
        ASSERT_TRUE(pixcore::SetzeVektorpfad(Vektorpfad::Basis));
        const bool gesetzt = pixcore::SetzeVektorpfad(f.pfad);
        EXPECT_EQ(gesetzt, Verfuegbar(f.pfad));
        const Vektorpfad erwartet = gesetzt ? f.pfad : Vektorpfad::Basis;
        EXPECT_EQ(pixcore::AktiverVektorpfad(), erwartet);
        const int form = pixcore::Vektorisiert([]() PIXCORE_KERN { return 2; }, []() PIXCORE_KERN { return 1; });
        EXPECT_EQ(form, gesetzt && f.zweiteForm ? 2 : 1);
        int summe = 0;
        pixcore::Vektorisiert([&summe]() PIXCORE_KERN {
            for (int i = 1; i <= 100; ++i) summe += i;
        });
        EXPECT_EQ(summe, 5050);
    }
}

TEST(Vektorpfad, UnknownCopyIsRefused) {
    pixtest::PfadWahl zurueck(pixcore::BesterVektorpfad());
    ASSERT_TRUE(pixcore::SetzeVektorpfad(Vektorpfad::Basis));
    EXPECT_FALSE(pixcore::SetzeVektorpfad(static_cast<Vektorpfad>(7)));
    EXPECT_FALSE(pixcore::SetzeVektorpfad(static_cast<Vektorpfad>(-1)));
    EXPECT_EQ(pixcore::AktiverVektorpfad(), Vektorpfad::Basis);
}

}  // namespace
