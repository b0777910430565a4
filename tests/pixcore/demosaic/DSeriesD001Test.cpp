/*
 * Runs a default-constructed D001 on a flat grey mosaic and pins first the working area left after
 * its passes, then the three planes inside that area only.
 */
#include "DSeriesFixture.h"

#include <gtest/gtest.h>

using namespace dtest;

TEST(DSeriesD001, FlatGrey1000GivesGreen1000AndRedBlue999) {
    Bild bild(80, 90);
    Flach(bild, 1000);
    CBereich_Offset reg = Ganz(80, 90, 0);
    BMFarbinterpolationD001 a;
    ASSERT_EQ(a.Interpolate(&reg, &bild.mBay, &bild.mR, &bild.mG, &bild.mB), 0);
    // 14 passes of border 2, and the grid shifted twice by one column.
    ASSERT_EQ(a.outFirstRow, 28);
    ASSERT_EQ(a.outFirstColumn, 30);
    ASSERT_EQ(a.outWorkRows, 80 - 56);
    // The column shifts move the start, not the width: 34 columns remain, so x runs from 30 to 63.
    ASSERT_EQ(a.outWorkColumns, 90 - 56);
    for (int y = a.outFirstRow; y < a.outFirstRow + a.outWorkRows; ++y)
        for (int x = a.outFirstColumn; x < a.outFirstColumn + a.outWorkColumns; ++x) {
            ASSERT_EQ(bild.G(y, x), 1000) << y << " " << x;
            ASSERT_EQ(bild.R(y, x), 999) << y << " " << x;
            ASSERT_EQ(bild.B(y, x), 999) << y << " " << x;
        }
}
