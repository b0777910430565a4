/*
 * Runs the demosaicing classes on small computed mosaics and checks the planes they fill. One
 * parameterised suite takes the entries of AlleAlgorithmen through the same scenes, sizes and step
 * counts, while the later tests call single classes for bad arguments, the working area, mirroring
 * and the arithmetic at one cell. Both parts rest on one contract: a run returns 0 and fills the
 * planes, or returns BM_FEHLER_GROESSE and leaves them at their preset mark. Planes therefore have
 * to be fresh before a run whose writing is to be judged.
 */
#include "DemosaicFixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

using namespace demotest;

namespace {

// Holds no state of its own. The parameter carries a factory, and the tests call make() for a new
// object per run, so nothing is carried from one phase or size to the next.
class JedesVerfahren : public ::testing::TestWithParam<Algorithmus> {};

// The result becomes part of the test's name, so it has to be unique within the suite and made of
// letters, digits or underscores.
std::string NameOf(const ::testing::TestParamInfo<Algorithmus>& info) { return info.param.name; }

TEST_P(JedesVerfahren, FlatMosaicStaysFlatInAllPlanesForEveryRedPhase) {
    // The value 1 exposes halves that are truncated one by one: 1 / 2 + 1 / 2 gives 0, while (1 +
    // 1) / 2 gives 1.
    for (int value : {1, 1000, 16383})
        for (int phase = 0; phase < 4; ++phase) {
            SCOPED_TRACE("value " + std::to_string(value) + " phase " + std::to_string(phase));
            Bild bild(22, 26);
            bild.Mosaic(phase, [&](int, int) { return Rgb{value, value, value}; });
            CBereich_Offset reg = Ganz(22, 26, phase);
            auto lauf = GetParam().make();
            ASSERT_EQ(lauf->Run(&reg, bild), 0);
            for (size_t i = 0; i < bild.r.size(); ++i) {
                ASSERT_EQ(bild.r[i], value) << i;
                ASSERT_EQ(bild.g[i], value) << i;
                ASSERT_EQ(bild.b[i], value) << i;
            }
        }
}

// Puts 12000 in one channel and 0 in the others, so a confusion of red and blue sites in some
// phase would move the colour to another plane.
TEST_P(JedesVerfahren, PureColourSceneComesBackInItsOwnChannel) {
    for (int channel = 0; channel < 3; ++channel)
        for (int phase = 0; phase < 4; ++phase) {
            SCOPED_TRACE("channel " + std::to_string(channel) + " phase " + std::to_string(phase));
            const Rgb colour{channel == 0 ? 12000 : 0, channel == 1 ? 12000 : 0,
                             channel == 2 ? 12000 : 0};
            Bild bild(24, 28);
            bild.Mosaic(phase, [&](int, int) { return colour; });
            CBereich_Offset reg = Ganz(24, 28, phase);
            auto lauf = GetParam().make();
            ASSERT_EQ(lauf->Run(&reg, bild), 0);
            for (int y = 0; y < 24; ++y)
                for (int x = 0; x < 28; ++x) {
                    const int v[3] = {bild.R(y, x), bild.G(y, x), bild.B(y, x)};
                    for (int c = 0; c < 3; ++c) {
                        if (c == channel) {
                            ASSERT_GE(v[c], 11990) << y << "," << x;
                        } else {
                            // Not exactly 0, because ZBS01 completes black red and blue to 1, as
                            // its own test further down shows.
                            ASSERT_LE(v[c], 1) << y << "," << x << " plane " << c;
                        }
                    }
                }
        }
}

TEST_P(JedesVerfahren, BorderWidthAndStepCountMatchTheRun) {
    auto lauf = GetParam().make();
    EXPECT_EQ(lauf->MaxRand(), 6);
    // The size is large enough for the pass border to change the step count, so a class that used
    // the wrong border would be caught.
    Bild bild(400, 510);
    bild.Mosaic(0, [](int y, int x) { return Rgb{(y * 37 + x * 11) % 16000, 2000 + x, 9000 - y}; });
    CBereich_Offset reg = Ganz(400, 510, 0);
    const int b = GetParam().passBorder;
    // Border 2 gives 396 * 506 = 200376 samples, hence 20 + 1 = 21 steps. Border 4 gives 392 * 502
    // = 196784, hence 19 + 1 = 20.
    const int expected = (400 - 2 * b) * (510 - 2 * b) / 10000 + 1;
    EXPECT_EQ(lauf->MaxSendCount(&reg, &bild.mBay), expected);
    // Pins the formula itself to worked numbers, so that a slip in it cannot pass by agreeing with
    // the class.
    EXPECT_EQ(expected, b == 2 ? 21 : 20);
    ASSERT_EQ(lauf->Run(&reg, bild), 0);
    // The counter ends one below the announced count: 20 for border 2 and 19 for border 4.
    EXPECT_EQ(lauf->Basis().counter, expected - 1);
}

TEST_P(JedesVerfahren, RegionSmallerThanTheTotalBorderIsRefusedUntouched) {
    // Passes, the mirrored rings and one cell.
    const int need = 2 * GetParam().passBorder + 2 * GetParam().make()->Basis().mirrorRing + 2;
    // The first size is one cell short and must be refused, the second just fits. Columns stay at
    // 30, so the rows alone decide.
    for (int rows : {need - 2, need}) {
        Bild bild(30, 30);
        bild.Mosaic(0, [](int, int) { return Rgb{500, 600, 700}; });
        CBereich_Offset reg;
        reg.Init(0, 0, 29, rows - 1);
        auto lauf = GetParam().make();
        const int rc = lauf->Run(&reg, bild);
        if (rows < need) {
            EXPECT_EQ(rc, BM_FEHLER_GROESSE);
            EXPECT_TRUE(bild.PlanesUntouched());
        } else {
            EXPECT_EQ(rc, 0);
        }
    }
}

// Every size, phase and placement, with buffers of exactly the given sizes,
// so that the sanitizer sees any access outside them.
TEST_P(JedesVerfahren, NoSizeMakesARunLeaveItsBuffers) {
    // Covers 0, odd sizes and sizes below the total border. Phases matter too, because a start off
    // the red phase costs a row or a column and can push a small size below the limit.
    for (int rows = 0; rows <= 14; ++rows)
        for (int cols = 0; cols <= 14; ++cols)
            for (int phase = 0; phase < 4; ++phase) {
                Bild bild(rows, cols);
                bild.Mosaic(phase, [](int y, int x) { return Rgb{100 + y, 200 + x, 300}; });
                CBereich_Offset reg = Ganz(rows, cols, phase);
                auto lauf = GetParam().make();
                const int rc = lauf->Run(&reg, bild);
                ASSERT_TRUE(rc == 0 || rc == BM_FEHLER_GROESSE) << rows << "x" << cols;
                // With 0 rows or columns the planes hold no sample, so both checks pass and only
                // the return code is tested.
                if (rc != 0) {
                    ASSERT_TRUE(bild.PlanesUntouched());
                } else {
                    ASSERT_FALSE(bild.AnyUntouched()) << rows << "x" << cols << " phase " << phase;
                }
            }
    // A region reaching past the mosaic, planes sized to the region.
    Bild bild(20, 20, 30, 30);
    bild.Mosaic(0, [](int, int) { return Rgb{900, 900, 900}; });
    CBereich_Offset reg;
    // The ends are inclusive, so -5 to 24 makes 30 rows and columns, 5 more than the mosaic on
    // each side. Those outer samples have no mosaic sample of their own and must still be filled.
    reg.Init(-5, -5, 24, 24);
    auto lauf = GetParam().make();
    EXPECT_EQ(lauf->Run(&reg, bild), 0);
    EXPECT_FALSE(bild.AnyUntouched());
}

// Entries added to AlleAlgorithmen join the whole suite without a change here.
INSTANTIATE_TEST_SUITE_P(Demosaic, JedesVerfahren, ::testing::ValuesIn(AlleAlgorithmen()), NameOf);

// ---------------------------------------------------------------------------
// Bad arguments

struct Schlecht {
    const char* name;
    // Builds the bad arguments around a valid object and image and returns the run's code. Regions
    // and replacement matrices are locals of the lambda and end with it.
    std::function<int(BMFarbinterpolation017&, Bild&)> run;
};

TEST(DemosaicArgs, BadSizesGiveTheSizeErrorAndLeaveThePlanes) {
    const Schlecht cases[] = {
        {"no region", [](BMFarbinterpolation017& a, Bild& b) {
             return a.Interpolate(nullptr, &b.mBay, &b.mR, &b.mG, &b.mB);
         }},
        {"no mosaic", [](BMFarbinterpolation017& a, Bild& b) {
             CBereich_Offset reg = Ganz(40, 40, 0);
             return a.Interpolate(&reg, nullptr, &b.mR, &b.mG, &b.mB);
         }},
        {"no green plane", [](BMFarbinterpolation017& a, Bild& b) {
             CBereich_Offset reg = Ganz(40, 40, 0);
             return a.Interpolate(&reg, &b.mBay, &b.mR, nullptr, &b.mB);
         }},
        {"mosaic without data", [](BMFarbinterpolation017& a, Bild& b) {
             CBereich_Offset reg = Ganz(40, 40, 0);
             CI2Matrix empty;
             // The size matches the region, so only the null data pointer can cause the refusal.
             empty.Init(40, 40, nullptr);
             return a.Interpolate(&reg, &empty, &b.mR, &b.mG, &b.mB);
         }},
        {"blue plane of another size", [](BMFarbinterpolation017& a, Bild& b) {
             CBereich_Offset reg = Ganz(40, 40, 0);
             CI2Matrix narrower;
             // Views the blue buffer with two columns fewer, so it stays inside the allocation and
             // differs from red and green in width alone.
             narrower.Init(40, 38, b.b.data());
             return a.Interpolate(&reg, &b.mBay, &b.mR, &b.mG, &narrower);
         }},
        {"planes smaller than the region", [](BMFarbinterpolation017& a, Bild& b) {
             CBereich_Offset reg = Ganz(40, 40, 0);
             CI2Matrix r, g, bl;
             // The three planes agree with one another, so the refusal has to come from comparing
             // them with the 40 x 40 region.
             r.Init(20, 20, b.r.data());
             g.Init(20, 20, b.g.data());
             bl.Init(20, 20, b.b.data());
             return a.Interpolate(&reg, &b.mBay, &r, &g, &bl);
         }},
        {"region outside the mosaic", [](BMFarbinterpolation017& a, Bild& b) {
             CBereich_Offset reg;
             reg.Init(100, 100, 140, 140);
             return a.Interpolate(&reg, &b.mBay, &b.mR, &b.mG, &b.mB);
         }},
        {"region ending before it starts", [](BMFarbinterpolation017& a, Bild& b) {
             CBereich_Offset reg;
             // The extent would be 5 - 10 + 1 = -4, which must not pass as a size.
             reg.Init(10, 10, 5, 5);
             return a.Interpolate(&reg, &b.mBay, &b.mR, &b.mG, &b.mB);
         }},
        {"region of two billion rows", [](BMFarbinterpolation017& a, Bild& b) {
             CBereich_Offset reg;
             // The extent is 2000000001, which still fits an int. The part inside the mosaic would
             // be a valid 40 x 40, so it is the planes that are too small for the region.
             reg.Init(-1000000000, -1000000000, 1000000000, 1000000000);
             return a.Interpolate(&reg, &b.mBay, &b.mR, &b.mG, &b.mB);
         }},
        {"region wider than an int", [](BMFarbinterpolation017& a, Bild& b) {
             CBereich_Offset reg;
             // The extent is 4294967296, which overflows a 32-bit int. Wrapped around it would be
             // 0, so the size check needs wider arithmetic.
             reg.Init(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
             return a.Interpolate(&reg, &b.mBay, &b.mR, &b.mG, &b.mB);
         }},
    };
    for (const Schlecht& c : cases) {
        SCOPED_TRACE(c.name);
        Bild bild(40, 40);
        bild.Mosaic(0, [](int, int) { return Rgb{4000, 5000, 6000}; });
        // A new object per case, since the previous one may still hold pointers to locals of its
        // lambda.
        BMFarbinterpolation017 a;
        EXPECT_EQ(c.run(a, bild), BM_FEHLER_GROESSE);
        EXPECT_TRUE(bild.PlanesUntouched());
    }
}

// ---------------------------------------------------------------------------
// Working area and mirroring

TEST(DemosaicArea, WorkingAreaStartsOnTheRedPhaseInsideRegionAndMosaic) {
    // The region is given as first column, first row, last column, last row, the order Init takes.
    // The last six fields are the expected working area and its place in the planes.
    struct Fall {
        int fc, fr, lc, lr, phase, planeRows, planeCols;
        int firstRow, firstColumn, rows, columns, outFirstRow, outFirstColumn;
    };
    // First case: rows 3..40 start at the even row 4, and the 37 rows left make 36 in whole cells.
    // Columns 5..50 start at 6, and 45 make 44. The area begins one sample into the region, hence
    // output position 1, 1. In the third case the region starts 3 before the mosaic, so mosaic row
    // 0 lands in plane row 3.
    const Fall faelle[] = {
        // Start off the phase: one row and one column later; odd sizes lose a cell.
        {5, 3, 50, 40, 0, 38, 46, 4, 6, 36, 44, 1, 1},
        // Red at odd rows and columns.
        {0, 0, 55, 47, 3, 48, 56, 1, 1, 46, 54, 1, 1},
        // Region leaving the mosaic on every side.
        {-3, -3, 60, 50, 0, 54, 64, 0, 0, 48, 56, 3, 3},
    };
    for (const Fall& f : faelle) {
        Bild bild(48, 56, f.planeRows, f.planeCols);
        CBereich_Offset reg;
        reg.Init(f.fc, f.fr, f.lc, f.lr);
        reg.redPhase = f.phase;
        BMFarbinterpolation017 a;
        // Takes the place of the storing part of a run. ParameterInitUndCheck has no arguments and
        // works on these members, so they must be set first.
        Setze(a, &reg, bild);
        ASSERT_EQ(a.ParameterInitUndCheck(), 0);
        EXPECT_EQ(a.firstRow, f.firstRow);
        EXPECT_EQ(a.firstColumn, f.firstColumn);
        EXPECT_EQ(a.rows, f.rows);
        EXPECT_EQ(a.columns, f.columns);
        EXPECT_EQ(a.outFirstRow, f.outFirstRow);
        EXPECT_EQ(a.outFirstColumn, f.outFirstColumn);
    }
}

TEST(DemosaicArea, OuterThreeSamplesAreMirrored) {
    Bild bild(30, 32);
    bild.Mosaic(0, [](int y, int x) { return Rgb{(y * 97 + x * 31) % 9000 + 10, (y * x) % 7000 + 10, (y + 3 * x) % 5000 + 10}; });
    CBereich_Offset reg = Ganz(30, 32, 0);
    BMFarbinterpolation017 a;
    ASSERT_EQ(a.Interpolate(&reg, &bild.mBay, &bild.mR, &bild.mG, &bild.mB), 0);
    // Computed rows 3 .. 26 and columns 3 .. 28 after the pass and the ring.
    for (int x = 0; x < 32; ++x) {
        // The axis lies between rows 2 and 3, so row y takes row 5 - y: 0 takes 5 and 2 takes 3,
        // and the edge row itself is repeated. At the far end row y takes 53 - y, so 29 takes 24.
        EXPECT_EQ(bild.G(0, x), bild.G(5, x));
        EXPECT_EQ(bild.G(2, x), bild.G(3, x));
        EXPECT_EQ(bild.R(27, x), bild.R(26, x));
        EXPECT_EQ(bild.R(29, x), bild.R(24, x));
    }
    for (int y = 0; y < 30; ++y) {
        // Columns follow the same rule: x takes 5 - x on the left and 57 - x on the right, so 31
        // takes 26.
        EXPECT_EQ(bild.B(y, 1), bild.B(y, 4));
        EXPECT_EQ(bild.B(y, 31), bild.B(y, 26));
    }
}

TEST(DemosaicArea, MirrorBandsWiderThanTheAreaKeepReflecting) {
    std::vector<uint16_t> d(9 * 2, 0);
    d[12] = 10; d[13] = 11;  // row 6
    d[14] = 20; d[15] = 21;  // row 7
    CI2Matrix plane;
    plane.Init(9, 2, d.data());
    bmdetail::SpiegelRand(&plane, 6, 0, 2, 2);
    // Upwards from row 6 the two rows come back as 10, 20, 20, 10, 10, 20, turning round at each
    // end of the area. A single reflection would read past row 7 from row 3 on.
    const int expected[9] = {20, 10, 10, 20, 20, 10, 10, 20, 20};
    for (int y = 0; y < 9; ++y) {
        EXPECT_EQ(d[y * 2], expected[y]) << y;
        EXPECT_EQ(d[y * 2 + 1], expected[y] + 1) << y;
    }
    bmdetail::SpiegelRand(&plane, 3, 0, 0, 2);  // nothing to mirror from
    // These last two calls have no expected values. The check is that they return without touching
    // memory through a null plane or an empty area.
    bmdetail::SpiegelRand(nullptr, 0, 0, 1, 1);
}

// ---------------------------------------------------------------------------
// Cell steps

// A 16 x 16 mosaic of 1000 (red at even rows and columns) with a red site at (8,8).
struct Zelle {
    Zelle() : bild(16, 16), reg(Ganz(16, 16, 0)) {
        bild.Mosaic(0, [](int, int) { return Rgb{1000, 1000, 1000}; });
    }
    template <class T>
    int Run(T& a) {
        return a.Interpolate(&reg, &bild.mBay, &bild.mR, &bild.mG, &bild.mB);
    }
    // A copied Zelle gets buffers of its own through Bild's copy constructor, so several classes
    // can start from the same mosaic without seeing each other's planes.
    Bild bild;
    CBereich_Offset reg;
};

TEST(DemosaicCell, EqualSecondDifferencesTakeTheVerticalGreens) {
    Zelle z;
    // The second difference is 2 * 2000 - 1000 - 1000 = 2000 in both directions, so the tie
    // decides. The vertical greens average 1200 and the horizontal ones 1600, which makes the
    // chosen direction visible in the result.
    z.bild.X(8, 8) = 2000;  // h = v = 2000 at the red site
    z.bild.X(7, 8) = z.bild.X(9, 8) = 1200;
    z.bild.X(8, 7) = z.bild.X(8, 9) = 1600;
    // Copied before the first run, while the planes are still unwritten.
    Zelle z1 = z, z2 = z, z3 = z, z43 = z;
    BMFarbinterpolation017 a;
    BMFarbinterpolation017_ZBS01 v1;
    BMFarbinterpolation017_ZBS02 v2;
    BMFarbinterpolation017_ZBS03 v3;
    BMFarbinterpolation043 a43;
    ASSERT_EQ(z.Run(a), 0);
    ASSERT_EQ(z1.Run(v1), 0);
    ASSERT_EQ(z2.Run(v2), 0);
    ASSERT_EQ(z3.Run(v3), 0);
    ASSERT_EQ(z43.Run(a43), 0);
    // 500 is a quarter of the second difference 2000. The horizontal choice would give 500 + 1600
    // = 2100. ZBS01 and 043 yield the mean alone.
    EXPECT_EQ(z.bild.G(8, 8), 500 + 1200);
    EXPECT_EQ(z1.bild.G(8, 8), 1200);
    EXPECT_EQ(z2.bild.G(8, 8), 500 + 1200);
    EXPECT_EQ(z3.bild.G(8, 8), 500 + 1200);
    EXPECT_EQ(z43.bild.G(8, 8), 1200);
}

TEST(DemosaicCell, EdgesPickTheMeanAlongThem) {
    // Vertical edge: columns from 8 on are bright; the vertical mean wins.
    // Horizontal edge: rows from 8 on are bright; the horizontal mean wins.
    for (bool vertical : {true, false}) {
        SCOPED_TRACE(vertical ? "vertical edge" : "horizontal edge");
        Zelle z;
        z.bild.Mosaic(0, [&](int y, int x) {
            // For the vertical edge the second difference at (8,8) is 2 * 3000 - 1000 - 3000 =
            // 2000 across it and 0 along it. The smaller one wins, and the greens above and below
            // are both 3000. The horizontal edge is the same with the axes swapped.
            const int v = (vertical ? x : y) >= 8 ? 3000 : 1000;
            return Rgb{v, v, v};
        });
        Zelle z43 = z;
        BMFarbinterpolation017 a;
        BMFarbinterpolation043 a43;
        ASSERT_EQ(z.Run(a), 0);
        ASSERT_EQ(z43.Run(a43), 0);
        // The other direction would give 500 + (1000 + 3000) / 2 = 2500.
        EXPECT_EQ(z.bild.G(8, 8), 3000);
        EXPECT_EQ(z43.bild.G(8, 8), 3000);
    }
}

TEST(DemosaicCell, MaximumGreyLimitsComputedValuesOnly) {
    auto flat8000 = [](Zelle& z) {
        z.bild.Mosaic(0, [](int, int) { return Rgb{8000, 8000, 8000}; });
    };
    Zelle z17, z41, z43, zv;
    flat8000(z17);
    flat8000(z41);
    flat8000(z43);
    flat8000(zv);
    BMFarbinterpolation017 a;
    BMFarbinterpolation041 a41;
    BMFarbinterpolation043 a43;
    BMFarbinterpolation017_ZBS03 v3;
    // 4095 lies below the flat 8000, so a sample tells which way it came: 8000 was copied or left
    // unlimited, 4095 went through the limit.
    a.maxGrey = a41.maxGrey = a43.maxGrey = v3.maxGrey = 4095;  // after construction
    ASSERT_EQ(z17.Run(a), 0);
    ASSERT_EQ(z41.Run(a41), 0);
    ASSERT_EQ(z43.Run(a43), 0);
    ASSERT_EQ(zv.Run(v3), 0);
    // 017: copies keep the mosaic, greens and completed colours are limited.
    EXPECT_EQ(z17.bild.R(8, 8), 8000);
    // (8,9) is a green site, so 017 copies its green and has to complete its red. At the red site
    // (8,8) it is the other way round.
    EXPECT_EQ(z17.bild.G(8, 9), 8000);
    EXPECT_EQ(z17.bild.G(8, 8), 4095);
    EXPECT_EQ(z17.bild.R(8, 9), 4095);
    EXPECT_EQ(z17.bild.B(8, 8), 4095);
    // 043's table follows the grey range set after construction.
    EXPECT_EQ(z43.bild.G(8, 8), 4095);
    EXPECT_EQ(z43.bild.R(8, 9), 4095);
    EXPECT_EQ(z43.bild.R(8, 8), 8000);
    // 041: the green means are not limited, the refined greens are.
    EXPECT_EQ(z41.bild.G(8, 8), 8000);
    EXPECT_EQ(z41.bild.G(8, 9), 4095);
    // The variants ignore the grey range.
    EXPECT_EQ(zv.bild.G(8, 8), 8000);
    EXPECT_EQ(zv.bild.R(8, 9), 8000);
}

TEST(DemosaicCell, Zbs01OnBlackCompletesRedAndBlueToOne) {
    Zelle z;
    z.bild.Mosaic(0, [](int, int) { return Rgb{0, 0, 0}; });
    BMFarbinterpolation017_ZBS01 v1;
    ASSERT_EQ(z.Run(v1), 0);
    EXPECT_EQ(z.bild.R(8, 8), 0);
    EXPECT_EQ(z.bild.G(8, 8), 0);
    EXPECT_EQ(z.bild.G(8, 9), 0);
    EXPECT_EQ(z.bild.B(9, 9), 0);
    // These four are computed at sites of another colour: red at a green and a blue site, blue at
    // a red and a green site. The samples checked above, copied or green, stay 0.
    EXPECT_EQ(z.bild.R(8, 9), 1);
    EXPECT_EQ(z.bild.R(9, 9), 1);
    EXPECT_EQ(z.bild.B(8, 8), 1);
    EXPECT_EQ(z.bild.B(9, 8), 1);
}

TEST(DemosaicCell, Only042RebuildsTheRedAtARedSite) {
    Zelle z41, z42;
    // A single bright red among samples of 1000. A copy keeps 10000, while a rebuilt value is
    // drawn towards the neighbours, so the test asks only for less than 10000.
    z41.bild.X(8, 8) = z42.bild.X(8, 8) = 10000;
    BMFarbinterpolation041 a41;
    BMFarbinterpolation042 a42;
    ASSERT_EQ(z41.Run(a41), 0);
    ASSERT_EQ(z42.Run(a42), 0);
    EXPECT_EQ(z41.bild.R(8, 8), 10000);
    EXPECT_NE(z42.bild.R(8, 8), 10000);
    EXPECT_LT(z42.bild.R(8, 8), 10000);
}

TEST(DemosaicCell, Copied043UsesItsOwnTable) {
    // Kept on the heap so that it can be destroyed before the copy runs. A pointer into the first
    // object's table would then be dangling.
    std::unique_ptr<BMFarbinterpolation043> a(new BMFarbinterpolation043);
    a->maxGrey = 5000;
    Zelle za;
    // Red starts at 7000 and blue is 6000, both above the limit of 5000, so the table's limiting
    // shapes the compared planes.
    za.bild.Mosaic(0, [](int y, int x) { return Rgb{7000 + 50 * x, 3000 + 40 * y, 6000}; });
    Zelle zb = za;
    ASSERT_EQ(za.Run(*a), 0);
    BMFarbinterpolation043 b(*a);
    a.reset();
    // tabelleNull must point to the middle of the copy's own array, so that negative indices stay
    // inside it.
    EXPECT_EQ(b.tabelleNull, b.tabelle + BMFarbinterpolation043::kTabelleHalb);
    // Checked before b runs, so the limited entries must already be there after copying.
    EXPECT_EQ(b.tabelleNull[6000], 5000);
    ASSERT_EQ(zb.Run(b), 0);
    EXPECT_EQ(za.bild.r, zb.bild.r);
    EXPECT_EQ(za.bild.g, zb.bild.g);
    EXPECT_EQ(za.bild.b, zb.bild.b);
}

TEST(DemosaicCell, CopyHasATimeTableOfItsOwn) {
    BMFarbinterpolation017 a;
    a.timeTable->AddEintrag(1, "Start");
    BMFarbinterpolation017 b(a);
    EXPECT_NE(b.timeTable, a.timeTable);
    EXPECT_EQ(b.timeTable->count, 1);
    // If the two objects shared a table, this would also clear the entry of a, and the last check
    // would find 0.
    b.timeTable->Reset();
    EXPECT_EQ(a.timeTable->count, 1);
}

}  // namespace
