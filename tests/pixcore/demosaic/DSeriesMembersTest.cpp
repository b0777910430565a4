#include "DSeriesFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace dtest;

// A flat grey mosaic: the fits give the ratio 1, so green is the grey value;
// the share members lose one level to truncation of the shares, the
// difference members find a difference of 0.
TEST(DSeriesMembers, FlatGreyThroughEveryMember) {
    for (const Mitglied& m : AlleMitglieder()) {
        SCOPED_TRACE(m.name);
        Bild bild(80, 90);
        Flach(bild, 1000);
        CBereich_Offset reg = Ganz(80, 90, 0);
        auto g = m.make();
        ASSERT_EQ(g->Run(&reg, bild), 0);
        // The facade takes GetMaxRand as the border it treats apart.
        const int rand = g->Obj().GetMaxRand();
        const int rb = m.art == Art::Anteile ? 999 : 1000;
        for (int y = rand; y < 80 - rand; ++y)
            for (int x = rand; x < 90 - rand; ++x) {
                ASSERT_EQ(bild.G(y, x), 1000) << y << " " << x;
                ASSERT_EQ(bild.R(y, x), rb) << y << " " << x;
                ASSERT_EQ(bild.B(y, x), rb) << y << " " << x;
            }
    }
}

// A flat colour: the fits give the green exactly (colour over green is the
// same everywhere), the differences are constant, so the difference members
// give the colour back; D032 is the camera's default path. D030 carries the
// difference as a ratio to the green in single precision and truncates
// green x ratio toward zero, which can leave it one level nearer the green.
TEST(DSeriesMembers, FlatColourThroughTheDifferenceMembers) {
    const demotest::Rgb farben[] = {{3000, 5000, 2000}, {12000, 800, 16000}, {1, 16383, 1}};
    for (const Mitglied& m : AlleMitglieder()) {
        if (m.art != Art::Differenzen) continue;
        for (const demotest::Rgb& c : farben) {
            SCOPED_TRACE(std::string(m.name) + " " + std::to_string(c.r) + " " +
                         std::to_string(c.g) + " " + std::to_string(c.b));
            Bild bild(80, 90);
            bild.Mosaic(0, [&c](int, int) { return c; });
            CBereich_Offset reg = Ganz(80, 90, 0);
            auto g = m.make();
            ASSERT_EQ(g->Run(&reg, bild), 0);
            const int rand = g->Obj().GetMaxRand();
            for (int y = rand; y < 80 - rand; ++y)
                for (int x = rand; x < 90 - rand; ++x) {
                    ASSERT_EQ(bild.G(y, x), c.g) << y << " " << x;
                    const int tol = std::string(m.name) == "D030" ? 1 : 0;
                    ASSERT_LE(std::abs(bild.R(y, x) - c.r), tol) << y << " " << x;
                    ASSERT_LE(std::abs(bild.B(y, x) - c.b), tol) << y << " " << x;
                }
        }
    }
}
