/*
 * Tests the repair of defects two columns wide in two classes, DS000 and DS004. The parameterised
 * tests get a new corrector from the record's make and work through the base class, so both must
 * meet the same expectations; Run sets the offsets first and then corrects. A defect's stored
 * column is the left one of the pair, and the column to its right is implied. The last test calls
 * the blend directly and pins where the two differ.
 */
#include "defects/BlemishDSKorrektur000.h"
#include "defects/BlemishDSKorrektur004.h"

#include "pixcore/KorrekturTestBild.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using namespace korrekturtest;

namespace {

struct DS {
    std::string name;
    std::function<std::unique_ptr<BlemishDSKorrektur000>()> make;
};

// GoogleTest builds test names from this, so it must be unique and hold only letters, digits and
// underscores.
std::string Name(const ::testing::TestParamInfo<DS>& i) { return i.param.name; }

class DoppelSpalten : public ::testing::TestWithParam<DS> {
protected:
    int Run(Bild& b, CBlemishPixel2& m, int ro = 0, int co = 0) {
        auto k = GetParam().make();
        int prm[2] = {ro, co};
        k->SetParameter(prm, nullptr);
        return k->Korrektur(&b.m, &m);
    }
};

// Writes opposite extremes into the pair, rows first to last inclusive, without clipping; the
// caller must keep them inside the frame.
void Pflanze(Bild& b, int column, int first, int last) {
    for (int r = first; r <= last; ++r) {
        b.at(r, column) = 3;
        b.at(r, column + 1) = 16000;
    }
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Beide, DoppelSpalten,
                         ::testing::Values(DS{"DS000", [] { return std::make_unique<BlemishDSKorrektur000>(); }},
                                           DS{"DS004", [] { return std::make_unique<BlemishDSKorrektur004>(); }}),
                         Name);

TEST_P(DoppelSpalten, FlatFramesComeBackFlatWithinTruncation) {
    for (bool bayer : {false, true}) {
        Bild b(40, 50, 1000);
        if (bayer) FlacheBayer(b);
        const std::vector<uint16_t> flach = b.pixels;
        CBlemishPixel2 m;
        m.doubleColumnCount = m.doubleColumns->AddSpaltenDefekt(12, 9, 30);
        m.doubleColumnCount = m.doubleColumns->AddSpaltenDefekt(25, 15, 20);  // odd column: other colours
        m.doubleColumnCount = m.doubleColumns->AddSpaltenDefekt(38, 0, 39);
        Pflanze(b, 12, 9, 30);
        Pflanze(b, 25, 15, 20);
        Pflanze(b, 38, 9, 30);  // the rows a whole-height defect may reach
        EXPECT_EQ(Run(b, m), 1);
        // One grey level of slack: the blend is a double cut to an integer, so 999.99 becomes 999.
        for (size_t i = 0; i < b.pixels.size(); ++i)
            EXPECT_NEAR(b.pixels[i], flach[i], 1) << (bayer ? "bayer " : "grey ") << i / 50 << ", " << i % 50;
    }
}

TEST_P(DoppelSpalten, OnlyPairsNineInsideTheBorderAreCorrected) {
    // 30 x 40: left column 9 .. 29 (columns - 11) and rows 9 .. 20 (rows - 10).
    struct Fall {
        int column, first, last;
        int fromRow, toRow;  // corrected rows; -1: none
    };
    // Rows 0-29 are cut to 9-20, and 19-40 to 19-20. Rows -40 to 8 end before 9, so nothing
    // remains. Column 29 is 40 - 11, the last left column, and 30 is refused as a whole.
    const Fall faelle[] = {
        {8, 10, 12, -1, -1},  {9, 10, 12, 10, 12},  {29, 10, 12, 10, 12}, {30, 10, 12, -1, -1},
        {15, 0, 29, 9, 20},   {15, -40, 8, -1, -1}, {15, 20, 40, -1, -1}, {15, 19, 40, 19, 20},
        {15, 0, 9, 9, 9},
    };
    for (const Fall& f : faelle) {
        Bild b(30, 40, 800);
        // Only the planting is cut to the frame; the defect list gets the raw rows, so the
        // corrector has to clip them itself.
        Pflanze(b, f.column, std::max(f.first, 0), std::min(f.last, 29));
        const std::vector<uint16_t> vorher = b.pixels;
        CBlemishPixel2 m;
        m.doubleColumnCount = m.doubleColumns->AddSpaltenDefekt(f.column, f.first, f.last);
        EXPECT_EQ(Run(b, m), 1);
        for (int r = 0; r < 30; ++r)
            for (int c = 0; c < 40; ++c) {
                const bool repariert = (c == f.column || c == f.column + 1) && f.fromRow >= 0 && r >= f.fromRow &&
                                       r <= f.toRow;
                EXPECT_EQ(b.at(r, c), repariert ? 800 : vorher[static_cast<size_t>(r) * 40 + c])
                    << "pair at " << f.column << ", rows " << f.first << ".." << f.last << ": " << r << ", " << c;
            }
    }
}

TEST_P(DoppelSpalten, OffsetsPlaceThePairAndSkipPairsOutside) {
    // Image = sensor rows 100 .. 129, columns 200 .. 239. The pairs outside
    // would repair a bright mark if the offsets were ignored.
    CBlemishPixel2 m;
    // 209 - 200 = 9, and rows 90-140 become -10 to 40, of which 9-20 are corrected.
    m.doubleColumnCount = m.doubleColumns->AddSpaltenDefekt(209, 90, 140);  // image column 9, clipped
    m.doubleColumnCount = m.doubleColumns->AddSpaltenDefekt(25, 0, 20);     // left of the image
    m.doubleColumnCount = m.doubleColumns->AddSpaltenDefekt(228, 0, 99);    // ends above the image
    Bild b(30, 40, 800);
    Pflanze(b, 9, 9, 20);
    b.at(12, 25) = 9000;
    // 228 - 200 = 28, so this mark would be hit if the row offset alone were dropped.
    b.at(12, 28) = 9000;
    EXPECT_EQ(Run(b, m, 100, 200), 1);
    EXPECT_EQ(b.at(12, 25), 9000);
    EXPECT_EQ(b.at(12, 28), 9000);
    b.at(12, 25) = b.at(12, 28) = 800;
    for (uint16_t v : b.pixels) EXPECT_EQ(v, 800);
}

TEST_P(DoppelSpalten, RatioFitsFallBackToOneWithoutData) {
    // Nine samples, centre in the middle: even places hold e, odd places o.
    // The left fit is o / e, the right fit e / o, in both classes.
    struct Fall {
        uint16_t e, o;
        double links, rechts;
    };
    // 500 and 1000 give 1000 / 500 = 2 on the left and 0.5 on the right. As soon as either colour
    // is 0, both ratios fall back to 1, even the one that could be divided, 0 / 500.
    const Fall faelle[] = {{500, 1000, 2.0, 0.5}, {800, 800, 1.0, 1.0}, {500, 0, 1.0, 1.0},
                           {0, 700, 1.0, 1.0},    {0, 0, 1.0, 1.0}};
    for (const Fall& f : faelle) {
        uint16_t linie[9];
        for (int i = 0; i < 9; ++i) linie[i] = i % 2 ? f.o : f.e;
        auto k = GetParam().make();
        k->AlfaLinksBerechnung(linie + 4, 1);
        k->AlfaRechtsBerechnung(linie + 4, 1);
        EXPECT_DOUBLE_EQ(k->alphaLeft, f.links) << f.e << " " << f.o;
        EXPECT_DOUBLE_EQ(k->alphaRight, f.rechts) << f.e << " " << f.o;
    }
}

TEST_P(DoppelSpalten, ADarkColourBesideThePairStaysFiniteAndInRange) {
    // Right of the pair the left column's colour is 0: that side's ratio
    // would be 0 and divide the right pixel's estimate by zero.
    Bild b(30, 40, 1000);
    for (int r = 0; r < 30; ++r)
        for (int c = 17; c < 40; c += 2) b.at(r, c) = 0;
    Pflanze(b, 15, 9, 20);
    const std::vector<uint16_t> vorher = b.pixels;
    CBlemishPixel2 m;
    m.doubleColumnCount = m.doubleColumns->AddSpaltenDefekt(15, 9, 20);
    EXPECT_EQ(Run(b, m), 1);
    for (int r = 0; r < 30; ++r)
        for (int c = 0; c < 40; ++c) {
            if ((c == 15 || c == 16) && r >= 9 && r <= 20) {
                EXPECT_GE(b.at(r, c), 1);
                EXPECT_LE(b.at(r, c), 16383);
            } else {
                EXPECT_EQ(b.at(r, c), vorher[static_cast<size_t>(r) * 40 + c]);
            }
        }
}

TEST_P(DoppelSpalten, BlendIsClampedInDoubleBeforeItBecomesAPixel) {
    auto k = GetParam().make();
    // The limits are applied before the conversion, as turning 1e300 into an int is undefined in
    // C++. In-range values are cut, not rounded: 777.9 gives 777. The lower limit is 1, not the 0
    // of the cluster repair.
    const double werte[][2] = {{-5, 1}, {0.5, 1}, {1e300, 16383}, {-1e300, 1}, {16383.9, 16383}, {777.9, 777}};
    for (const auto& w : werte) {
        // With equal estimates on all lines the weighted mean is that value whatever the weights,
        // so only the clamping and the cut are tested.
        for (auto& l : k->lines) l = {w[0], 1.414};
        EXPECT_EQ(k->RichtungsMittelung(), static_cast<int>(w[1])) << w[0];
    }
}

TEST_P(DoppelSpalten, MissingInputIsRefused) {
    auto k = GetParam().make();
    CBlemishPixel2 m;
    Bild b(20, 20, 5);
    CI2Matrix ohneDaten;
    ohneDaten.rows = ohneDaten.columns = 20;
    EXPECT_EQ(k->Korrektur(nullptr, &m), -1);
    EXPECT_EQ(k->Korrektur(&b.m, nullptr), -1);
    EXPECT_EQ(k->Korrektur(&ohneDaten, &m), -1);
    EXPECT_EQ(k->SetParameter(nullptr, nullptr), -1);
    int prm[2] = {4, 5}, aus[2] = {0, 0};
    EXPECT_EQ(k->SetParameter(prm, nullptr), 1);
    EXPECT_EQ(k->GetParameter(aus, nullptr), 1);
    EXPECT_EQ(aus[0], 4);
    EXPECT_EQ(aus[1], 5);
}

TEST(BlemishDSKorrektur004, LinesAtOrBelowTheCutOffAreLeftOut) {
    // The row line is a hundred times worse than the diagonals (whose
    // qualities are divided by 1.414 first): its weight 1/201 drops out in
    // 004, while 000 blends all three.
    BlemishDSKorrektur000 k0;
    BlemishDSKorrektur004 k4;
    for (BlemishDSKorrektur000* k : {&k0, static_cast<BlemishDSKorrektur000*>(&k4)}) {
        k->lines[0] = {10000, 100};
        k->lines[1] = {1000, 1.414};
        k->lines[2] = {1000, 1.414};
    }
    // The weights stand as 1 to 100 to 100, and the row line's 1/201 is dropped; the two diagonals
    // agree on 1000.
    EXPECT_EQ(k4.RichtungsMittelung(), 1000);
    // 004 divides the stored quality in place, 1.414 / 1.414 = 1, so the lines must be filled
    // afresh before each call.
    EXPECT_DOUBLE_EQ(k4.lines[1].quality, 1.0);
    // (10000 x 1.414^2 + 1000 x 141.4 x 2) / (1.414^2 + 2 x 141.4) = 1063.2
    EXPECT_EQ(k0.RichtungsMittelung(), 1063);
}
