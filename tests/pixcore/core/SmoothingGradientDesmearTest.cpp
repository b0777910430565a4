// Gradient magnitudes and the smear-removal filters.
#include "core/Desmear.h"
#include "core/Gradient.h"

#include "pixcore/TestEbenen.h"
#include "base/Alloc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using pixtest::Ebene;

namespace {

using V = std::vector<uint16_t>;
using GradientFn = int (*)(CI2Matrix*, CI2Matrix*);

constexpr uint16_t kUntouched = 999;

Ebene Ramp(int rows, int columns, int perColumn, int perRow) {
    Ebene p(rows, columns);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) p.at(r, c) = static_cast<uint16_t>(100 + perColumn * c + perRow * r);
    return p;
}

// Which samples each operator writes, and what a ramp rising by 4 along
// the rows (across columns) and by 4 down the columns gives there.
struct GradientCase {
    const char* name;
    GradientFn fn;
    int rowMargin, columnMargin;  // written: [margin, size - 1 - margin]
    bool bordersZero;             // else the border keeps what out held
    int alongRows, downColumns;   // value on each ramp
};

const GradientCase kGradients[] = {
    {"GradientenBetrag1", GradientenBetrag1, 1, 1, false, 8, 4},
    {"GradientenBetrag2", GradientenBetrag2, 2, 2, false, 16, 8},
    {"ZeilenGradientenBetrag1", ZeilenGradientenBetrag1, 0, 1, true, 8, 0},
    {"ZeilenGradientenBetrag2", ZeilenGradientenBetrag2, 0, 2, true, 16, 0},
    {"SpaltenGradientenBetrag1", SpaltenGradientenBetrag1, 1, 0, true, 0, 8},
    {"SpaltenGradientenBetrag2", SpaltenGradientenBetrag2, 2, 0, true, 0, 16},
};

TEST(SmoothingGradient, RampsGiveTheirDifferenceInsideAndBordersAsDefined) {
    for (const GradientCase& g : kGradients)
        for (int direction = 0; direction < 2; ++direction) {
            Ebene in = direction == 0 ? Ramp(7, 8, 4, 0) : Ramp(7, 8, 0, 4);
            Ebene out(7, 8, kUntouched);
            ASSERT_EQ(g.fn(&in.m, &out.m), 0) << g.name;
            const int inside = direction == 0 ? g.alongRows : g.downColumns;
            for (int r = 0; r < 7; ++r)
                for (int c = 0; c < 8; ++c) {
                    const bool written = r >= g.rowMargin && r <= 6 - g.rowMargin &&
                                         c >= g.columnMargin && c <= 7 - g.columnMargin;
                    const int expect = written ? inside : (g.bordersZero ? 0 : kUntouched);
                    EXPECT_EQ(out.at(r, c), expect) << g.name << " " << direction << " " << r << "," << c;
                }
        }
}

TEST(SmoothingGradient, DiagonalOperatorTakesTheSecondDiagonalHalf) {
    // At (1,1): |x(0,0) - x(1,1)| + (|x(0,1) - x(1,0)| >> 1) = |0 - 10| + (7 >> 1).
    Ebene in(2, 3, V{0, 9, 2, 2, 10, 4}), out(2, 3, kUntouched);
    ASSERT_EQ(DiagonalGradientenBetrag1(&in.m, &out.m), 0);
    EXPECT_EQ(out.values(), (V{0, 0, 0, 0, 13, 9}));  // (1,2): |9 - 4| + (|2 - 10| >> 1)
    Ebene flat(4, 4, 321), flatOut(4, 4, kUntouched);
    ASSERT_EQ(DiagonalGradientenBetrag1(&flat.m, &flatOut.m), 0);
    EXPECT_EQ(flatOut.values(), V(16, 0));
}

TEST(SmoothingGradient, UniformImageGivesZeroWhereverWritten) {
    for (const GradientCase& g : kGradients) {
        Ebene in(6, 6, 4000), out(6, 6, 0);
        ASSERT_EQ(g.fn(&in.m, &out.m), 0) << g.name;
        EXPECT_EQ(out.values(), V(36, 0)) << g.name;
    }
}

TEST(SmoothingGradient, SizeMismatchWritesNothingAndTinyImagesStayInside) {
    std::vector<GradientFn> all;
    for (const GradientCase& g : kGradients) all.push_back(g.fn);
    all.push_back(DiagonalGradientenBetrag1);
    for (GradientFn fn : all) {
        Ebene in(5, 5, 1), out(5, 4, kUntouched), other(4, 5, kUntouched);
        EXPECT_EQ(fn(&in.m, &out.m), -1);
        EXPECT_EQ(fn(&in.m, &other.m), -1);
        EXPECT_EQ(out.values(), V(20, kUntouched));
        // Planes smaller than the operator's reach: whatever is written must
        // come from inside (ASan watches the exact buffers).
        for (int rows = 0; rows <= 4; ++rows)
            for (int columns = 0; columns <= 4; ++columns) {
                Ebene a(rows, columns, 3), b(rows, columns, kUntouched);
                EXPECT_EQ(fn(&a.m, &b.m), 0);
            }
    }
}

// ---------------------------------------------------------- smear removal

TEST(SmoothingDesmear, RecursiveSubtractsTheShareOfTheCorrectedRowsAbove) {
    Ebene in(4, 2, 1000);
    ASSERT_EQ(DesmearPurRekursiv(&in.m, 10.0, 1.0, 16383), 0);  // k = 0.1
    EXPECT_EQ(in.column(0), (V{1000, 900, 810, 729}));
    EXPECT_EQ(in.column(1), in.column(0));

    Ebene same(3, 3, V{5, 6, 7, 8, 9, 10, 11, 12, 13});
    ASSERT_EQ(DesmearPurRekursiv(&same.m, 4.0, 0.0, 16383), 0);
    EXPECT_EQ(same.values(), (V{5, 6, 7, 8, 9, 10, 11, 12, 13}));
}

TEST(SmoothingDesmear, DifferenceFormRoundsAndClamps) {
    // f = 1 - 1/2: 0 + 50, 100 + 25, 0 + 12.5 -> 63 (rounded half up).
    Ebene in(4, 1, V{100, 100, 200, 200});
    ASSERT_EQ(DesmearPurDifferenz(&in.m, 2.0, 1.0, 16383), 0);
    EXPECT_EQ(in.values(), (V{100, 50, 125, 63}));
    // Negative results become 0, results above max become max.
    Ebene clamp(3, 1, V{500, 0, 900});
    ASSERT_EQ(DesmearPurDifferenz(&clamp.m, 1.0, 0.0, 600), 0);  // f = 1: running sum
    EXPECT_EQ(clamp.values(), (V{500, 0, 600}));
}

TEST(SmoothingDesmear, SaturationRuleEqualsTheDifferenceFormWithoutSaturatedSamples) {
    Ebene a(6, 3, V{100, 7, 3000, 250, 8, 2000, 400, 90, 10, 1000, 50, 20,
                             30, 3000, 5, 600, 60, 7000}),
        b(6, 3, a.values());
    ASSERT_EQ(DesmearPurDifferenz(&a.m, 3.0, 1.0, 16383), 0);
    ASSERT_EQ(DesmearPurDifferenzMitSaettigung(&b.m, 3.0, 1.0, 16383), 0);
    EXPECT_EQ(a.values(), b.values());
}

TEST(SmoothingDesmear, SaturatedSampleContinuesTheTrendTwoAndFourRowsUp) {
    // a = 2, b = 1: rows 1-3 as in the difference form, row 4 saturated with
    // y2 = 175, y4 = 100 -> 250.
    Ebene in(5, 1, V{100, 200, 300, 400, 1000});
    ASSERT_EQ(DesmearPurDifferenzMitSaettigung(&in.m, 2.0, 1.0, 1000), 0);
    EXPECT_EQ(in.values(), (V{100, 150, 175, 188, 250}));
    // Far above the sample two rows up it is corrected plainly.
    Ebene jump(5, 1, V{0, 0, 0, 0, 10000});
    ASSERT_EQ(DesmearPurDifferenzMitSaettigung(&jump.m, 2.0, 1.0, 10000), 0);
    EXPECT_EQ(jump.values(), (V{0, 0, 0, 0, 10000}));
}

TEST(SmoothingDesmear, SaturatedSamplesNearTheTopNeverLookAboveRowZero) {
    // Row 1 has no row two above: plain. Rows 2 and 3 have no row four above:
    // they hold the corrected sample two rows up. The recursion carries on as
    // if the input had given that value.
    Ebene in(5, 1, V{100, 1000, 1000, 1000, 1000});
    ASSERT_EQ(DesmearPurDifferenzMitSaettigung(&in.m, 2.0, 1.0, 1000), 0);
    EXPECT_EQ(in.values(), (V{100, 950, 100, 950, 100}));
}

TEST(SmoothingDesmear, ColumnSumFormsScaleTheColumnSum) {
    // l = 2, m = 1 x 2 / (1 + 4 x 1) = 0.4; the sums 40 and 100 give s 16 and 40.
    Ebene pure(4, 2, V{10, 100, 10, 0, 10, 0, 10, 0});
    ASSERT_EQ(DesmearPurSpaltenMittel(&pure.m, 2.0, 1.0, 16383), 0);
    EXPECT_EQ(pure.values(), (V{4, 160, 4, 0, 4, 0, 4, 0}));

    // m = 1 / (2 / 1 + 4): the sum 60 gives s = 10; samples never rise.
    Ebene col(4, 2, V{60, 9, 0, 9, 0, 9, 0, 9});
    ASSERT_EQ(DesmearSpaltenMittel(&col.m, 2.0, 1.0, 0.0, 1, 16383), 0);
    EXPECT_EQ(col.values(), (V{50, 3, 0, 3, 0, 3, 0, 3}));
}

TEST(SmoothingDesmear, ColumnSumThatIsNotANumberRemovesNothing) {
    // a = NaN makes the column share NaN; it must count as 0 like every
    // other conversion of the library, not as a huge negative sum that
    // drives every sample to the maximum.
    Ebene col(4, 2, V{60, 9, 0, 9, 0, 9, 0, 9});
    ASSERT_EQ(DesmearSpaltenMittel(&col.m, std::nan(""), 1.0, 0.0, 1, 16383), 0);
    EXPECT_EQ(col.values(), (V{60, 9, 0, 9, 0, 9, 0, 9}));
}

TEST(SmoothingDesmear, RecursiveWithLinesScalesRowZeroWithoutLimit) {
    // t = 2, v = 1, u = 0.5: 100, 100 - 50, 100 - 75.
    Ebene a(3, 1, 100);
    ASSERT_EQ(DesmearRekursiv(&a.m, 2.0, 1.0, 0.0, 1, 16383), 0);
    EXPECT_EQ(a.values(), (V{100, 50, 25}));
    // n = 3, c = 2: t = 4, v = 0.5, u = 1.25; row 0 stays 50 above max 40,
    // row 1 is 50 - 62.5 -> 0.
    Ebene b(2, 1, 100);
    ASSERT_EQ(DesmearRekursiv(&b.m, 2.0, 1.0, 2.0, 3, 40), 0);
    EXPECT_EQ(b.values(), (V{50, 0}));
}

TEST(SmoothingDesmear, ZeroDivisorsAreRefusedAndLeaveTheImage) {
    struct Case {
        const char* name;
        int (*run)(CI2Matrix*);
    } cases[] = {
        {"rekursiv a = 0", [](CI2Matrix* m) { return DesmearPurRekursiv(m, 0.0, 1.0, 100); }},
        {"differenz a = 0", [](CI2Matrix* m) { return DesmearPurDifferenz(m, 0.0, 1.0, 100); }},
        {"saettigung a = 0", [](CI2Matrix* m) { return DesmearPurDifferenzMitSaettigung(m, 0.0, 1.0, 100); }},
        {"spaltenmittel a = b", [](CI2Matrix* m) { return DesmearPurSpaltenMittel(m, 3.0, 3.0, 100); }},
        // (a - b) + R b = -4 + 4 x 1
        {"spaltenmittel sum 0", [](CI2Matrix* m) { return DesmearPurSpaltenMittel(m, -3.0, 1.0, 100); }},
        {"rekursiv t = 0", [](CI2Matrix* m) { return DesmearRekursiv(m, 0.0, 1.0, 0.0, 5, 100); }},
        {"spaltenmittel (n-1)c + b = 0", [](CI2Matrix* m) { return DesmearSpaltenMittel(m, 1.0, 0.0, 0.0, 1, 100); }},
        // a / ((n-1)c + b) + R = -4 + 4
        {"spaltenmittel a/(..) + R = 0", [](CI2Matrix* m) { return DesmearSpaltenMittel(m, -4.0, 1.0, 0.0, 1, 100); }},
    };
    for (const Case& c : cases) {
        Ebene in(4, 3, V{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
        EXPECT_EQ(c.run(&in.m), -2) << c.name;
        EXPECT_EQ(in.values(), (V{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})) << c.name;
    }
    // a = b is fine where nothing divides by a - b.
    Ebene in(2, 1, 100);
    EXPECT_EQ(DesmearPurRekursiv(&in.m, 1.0, 1.0, 1000), 0);
    EXPECT_EQ(in.values(), (V{100, 0}));
}

TEST(SmoothingDesmear, BufferFailureThrowsTwoBeforeAnySampleChanges) {
    for (int which = 0; which < 6; ++which) {
        Ebene in(3, 2, V{10, 20, 30, 40, 50, 60});
        pfbase::AllocationFailureScope fail(1, true);
        int thrown = 0;
        try {
            switch (which) {
            case 0: DesmearPurRekursiv(&in.m, 2.0, 1.0, 100); break;
            case 1: DesmearPurDifferenz(&in.m, 2.0, 1.0, 100); break;
            case 2: DesmearPurDifferenzMitSaettigung(&in.m, 2.0, 1.0, 100); break;
            case 3: DesmearPurSpaltenMittel(&in.m, 2.0, 1.0, 100); break;
            case 4: DesmearRekursiv(&in.m, 2.0, 1.0, 1.0, 2, 100); break;
            case 5: DesmearSpaltenMittel(&in.m, 2.0, 1.0, 1.0, 2, 100); break;
            }
        } catch (int code) {
            thrown = code;
        }
        EXPECT_EQ(thrown, 2) << which;
        EXPECT_EQ(in.values(), (V{10, 20, 30, 40, 50, 60})) << which;
    }
}

TEST(SmoothingDesmear, EmptyAndSingleRowImagesAreHandled) {
    Ebene empty(0, 0), one(1, 3, V{7, 8, 9});
    EXPECT_EQ(DesmearPurDifferenzMitSaettigung(&empty.m, 2.0, 1.0, 100), 0);
    EXPECT_EQ(DesmearSpaltenMittel(&empty.m, 2.0, 1.0, 1.0, 2, 100), 0);
    EXPECT_EQ(DesmearPurDifferenzMitSaettigung(&one.m, 2.0, 1.0, 5), 0);
    EXPECT_EQ(one.values(), (V{7, 8, 9}));
}

} // namespace
