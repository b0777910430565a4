/*
 * Runs the contrast filters, the mark extraction and the dark-frame subtraction on small synthetic
 * frames whose results can be worked out by hand. The filters turn a frame into an image of
 * contrast marks, and the extraction turns such marks into a defect map. Several outputs start out
 * filled with a nonzero value, so that a cleared or rewritten pixel can be told from an untouched
 * one.
 */
#include "defects/BlinkerFilter.h"

#include "pixcore/SuchTestBild.h"

#include <gtest/gtest.h>

using suchtest::Bild;

namespace {

// A flat frame with one pixel set; every other pixel is `grund`.
Bild Punkt(int grund, int wert, int r = 6, int c = 8, int rows = 13, int cols = 16) {
    Bild b(rows, cols, static_cast<uint16_t>(grund));
    b.at(r, c) = static_cast<uint16_t>(wert);
    return b;
}

int Anzahl(const Bild& b) {
    int n = 0;
    for (uint16_t v : b.pixels) n += v != 0;
    return n;
}

}  // namespace

TEST(BlinkerFilter, SingleBrightPixelCarriesItsContrastAgainstTheThreshold) {
    // (2000 - 1000) x 1024 / (100 + 1000) = 930.
    Bild in = Punkt(1000, 2000);
    // The pixel's contrast is 930. 3BM needs a contrast strictly above the threshold and drops it
    // at 930, while 4BM stores the contrast plus 1 and still keeps it there, dropping it at 931.
    struct Fall {
        int threshold;
        int erwartet3;
        int erwartet4;
    } faelle[] = {{500, 930, 931}, {929, 930, 931}, {930, 0, 931}, {931, 0, 0}};
    for (const auto& f : faelle) {
        Bild o3(13, 16, 9), o4(13, 16, 9);
        EXPECT_EQ(BlinkerFilter3BM(f.threshold, 100, &in.m, &o3.m), 1);
        EXPECT_EQ(BlinkerFilter4BM(f.threshold, 100, 1, &in.m, &o4.m), 1);
        EXPECT_EQ(o3.at(6, 8), f.erwartet3) << f.threshold;
        EXPECT_EQ(o4.at(6, 8), f.erwartet4) << f.threshold;
        EXPECT_EQ(Anzahl(o3), f.erwartet3 ? 1 : 0);
        EXPECT_EQ(Anzahl(o4), f.erwartet4 ? 1 : 0);
    }
    Bild flach(13, 16, 1000), o(13, 16, 5);
    EXPECT_EQ(BlinkerFilter3BM(500, 100, &flach.m, &o.m), 1);
    EXPECT_EQ(Anzahl(o), 0);
}

// Both pixels are 2000, so their contrast against each other is 0 and each has one failing
// neighbour. 4BM with limit 1 accepts no failure, with limit 2 it accepts one; the plus 1 then
// keeps the accepted result 0 distinct from an unmarked pixel.
TEST(BlinkerFilter, EquallyBrightSameColourNeighbourNeedsATolerance) {
    Bild in = Punkt(1000, 2000);
    in.at(6, 10) = 2000;
    Bild o3(13, 16), o4(13, 16), o4b(13, 16);
    BlinkerFilter3BM(500, 100, &in.m, &o3.m);
    BlinkerFilter4BM(500, 100, 1, &in.m, &o4.m);
    BlinkerFilter4BM(500, 100, 2, &in.m, &o4b.m);
    EXPECT_EQ(o3.at(6, 8), 0);
    EXPECT_EQ(o4.at(6, 8), 0);
    // The failed neighbour's contrast 0 is the smallest.
    EXPECT_EQ(o4b.at(6, 8), 1);
}

TEST(BlinkerFilter, NeighbourOnTheWrongSideFails) {
    // Darker than its left neighbour, so a dark candidate; the one above is
    // darker still.
    Bild in(13, 16, 3000);
    in.at(6, 8) = 1000;
    Bild o(13, 16);
    BlinkerFilter3BM(500, 100, &in.m, &o.m);
    EXPECT_GT(o.at(6, 8), 0);
    in.at(4, 8) = 500;
    BlinkerFilter3BM(500, 100, &in.m, &o.m);
    EXPECT_EQ(o.at(6, 8), 0);
    BlinkerFilter4BM(500, 100, 1, &in.m, &o.m);
    EXPECT_EQ(o.at(6, 8), 0);
}

TEST(BlinkerFilter, ContrastAbove16BitsSaturates) {
    // 64 x 1024 / (1 + 0) = 65536, whose low 16 bits are 0.
    Bild in = Punkt(0, 64);
    Bild o(13, 16);
    // On a background of 0 the offset alone is the divisor, so an offset of 0 would divide by
    // zero.
    BlinkerFilter3BM(500, 1, &in.m, &o.m);
    EXPECT_EQ(o.at(6, 8), 65535);
    // 65535 x 1024 / 1024 = 65535, plus 1.
    Bild in4 = Punkt(0, 65535);
    BlinkerFilter4BM(500, 1024, 1, &in4.m, &o.m);
    EXPECT_EQ(o.at(6, 8), 65535);
}

TEST(BlinkerFilter, RefusesBadArgumentsWithoutWriting) {
    Bild in = Punkt(1000, 2000), o(13, 16, 9), klein(12, 16, 9);
    EXPECT_EQ(BlinkerFilter3BM(0, 100, &in.m, &o.m), -1);
    EXPECT_EQ(BlinkerFilter3BM(500, 0, &in.m, &o.m), -1);
    EXPECT_EQ(BlinkerFilter4BM(0, 100, 1, &in.m, &o.m), -1);
    EXPECT_EQ(BlinkerFilter4BM(500, 100, 1, &in.m, &klein.m), -1);
    EXPECT_EQ(BlinkerFilter3BM(500, 100, &in.m, nullptr), -1);
    EXPECT_EQ(Anzahl(o), 13 * 16);
    EXPECT_EQ(Anzahl(klein), 12 * 16);
}

// The offsets come column first, then row: mark (3, 4) with offsets 10 and 20 becomes row 23,
// column 14. The mark 5 equals the threshold and is left out, and the point (99, 99) disappears
// because the map is refilled.
TEST(ExtractBlinkerPixel, TakesMarksStrictlyAboveTheThresholdAtOffsets) {
    Bild marks(4, 6);
    marks.at(1, 2) = 5;
    marks.at(3, 4) = 6;
    CBlemishPixel2 map;
    map.pointCount = map.points->AddPunktDefekt(99, 99);
    EXPECT_EQ(ExtractBlinkerPixel(5, &marks.m, &map, 10, 20), 0);
    ASSERT_EQ(map.pointCount, 1);
    EXPECT_EQ((*map.points)[0].row, 23);
    EXPECT_EQ((*map.points)[0].column, 14);
    EXPECT_EQ(ExtractBlinkerPixel(0, &marks.m, &map, 0, 0), 0);
    ASSERT_EQ(map.pointCount, 2);
    EXPECT_EQ((*map.points)[0].row, 1);
    EXPECT_EQ((*map.points)[1].column, 4);
    EXPECT_EQ(ExtractBlinkerPixel(0, &marks.m, nullptr, 0, 0), -1);
}

TEST(Schwarzabzug, ClampsAtZeroAndRepairsFromTheThresholdUp) {
    Bild frame(16, 16, 1000), dark(16, 16, 200), out(16, 16, 7);
    frame.at(8, 8) = 4000;    // exactly at the threshold
    frame.at(3, 12) = 3999;   // just below
    dark.at(12, 3) = 1500;    // brighter than the frame
    EXPECT_EQ(SchwarzabzugMitBlinkerkorrektur(4000, &frame.m, &dark.m, &out.m), 0);
    EXPECT_EQ(out.at(12, 3), 0);
    EXPECT_EQ(out.at(3, 12), 3799);
    // Repaired to the level around it, 1000 - 200 = 800, instead of 4000 - 200 = 3800.
    EXPECT_EQ(out.at(8, 8), 800);
    EXPECT_EQ(out.at(0, 0), 800);

    Bild klein(15, 16, 7);
    EXPECT_EQ(SchwarzabzugMitBlinkerkorrektur(4000, &frame.m, &dark.m, &klein.m), -1);
    EXPECT_EQ(klein.at(0, 0), 7);
}
