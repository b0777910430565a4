#include "DSeriesFixture.h"

#include <gtest/gtest.h>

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
