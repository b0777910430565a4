// The RGGB frame view's cached extremes and the float geometry records.
#include "filters/RGGBBitmap.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Runs a view over a caller's buffer of 16-bit samples, read as 2x2 cells, and checks the extremes
// it keeps for the four cell positions. They are worked out on the first request while stale is
// set and then served from maxima and minima, so a test that reads those arrays first calls
// GetMaxValue or UpdateMinMax. The last two tests cover the float rectangle and point records.
TEST(RGGBBitmap, UniformFrameGivesItsValueForEveryPositionAndClearsStale) {
    std::vector<uint16_t> px(8 * 6, 0x1000);
    TRGGBBitmap v(px.data(), 8, 6);
    EXPECT_TRUE(v.stale);
    EXPECT_EQ(v.GetMaxValue(), 0x1000);
    EXPECT_FALSE(v.stale);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(v.maxima[i], 0x1000);
        EXPECT_EQ(v.minima[i], 0x1000);
    }
}

TEST(RGGBBitmap, EachCellPositionKeepsItsOwnExtremes) {
    std::vector<uint16_t> px = {10, 20, 30, 40};
    TRGGBBitmap v(px.data(), 2, 2);
    EXPECT_EQ(v.GetMaxValue(), 40);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(v.maxima[i], 10 * (i + 1));
        EXPECT_EQ(v.minima[i], 10 * (i + 1));
    }
    // Positions follow row and column parity over a bigger frame.
    std::vector<uint16_t> g(4 * 4);
    // Position 0 holds the running numbers 0, 2, 8 and 10, position 3 holds 5, 7, 13 and 15 plus
    // 300, hence the extremes 0 to 10 and 305 to 315 below.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) g[y * 4 + x] = static_cast<uint16_t>(100 * ((y & 1) * 2 + (x & 1)) + y * 4 + x);
    TRGGBBitmap w(g.data(), 4, 4);
    w.UpdateMinMax();
    EXPECT_EQ(w.minima[0], 0);
    EXPECT_EQ(w.maxima[0], 10);
    EXPECT_EQ(w.minima[3], 305);
    EXPECT_EQ(w.maxima[3], 315);
}

// An empty frame, or a view without pixels, reads nothing.
TEST(RGGBBitmap, EmptyFrameReadsNothing) {
    // With no whole cell to read, maxima stay at 0 and minima at 0xFFFF, and the result still
    // counts as computed, so stale is cleared.
    for (auto size : {std::make_pair(0u, 4u), std::make_pair(4u, 0u), std::make_pair(4u, 4u)}) {
        TRGGBBitmap v(nullptr, size.first, size.second);
        EXPECT_EQ(v.GetMaxValue(), 0);
        EXPECT_FALSE(v.stale);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(v.maxima[i], 0);
            EXPECT_EQ(v.minima[i], 0xFFFF);
        }
    }
}

// Odd sizes: only whole cells are read, so an exactly sized buffer is never
// read past (AddressSanitizer would report it).
TEST(RGGBBitmap, OddSizesReadOnlyWholeCells) {
    // The single whole cell is 1, 2, 4, 5; the larger values 3 and 6 to 9 lie in the odd column or
    // row and must not count.
    std::vector<uint16_t> px = {1, 2, 3, 4, 5, 6, 7, 8, 9};  // 3 x 3
    TRGGBBitmap v(px.data(), 3, 3);
    EXPECT_EQ(v.GetMaxValue(), 5);
    EXPECT_EQ(v.maxima[0], 1);
    EXPECT_EQ(v.maxima[1], 2);
    EXPECT_EQ(v.maxima[2], 4);
    EXPECT_EQ(v.maxima[3], 5);
}

TEST(RGGBBitmap, StatisticsStayCachedUntilMarkedStale) {
    std::vector<uint16_t> px(4 * 4, 100);
    px[5] = 0xFFFF;
    TRGGBBitmap v(px.data(), 4, 4);
    // UpdateMinMax returns 0 when it has computed and 1 when the kept values still stand.
    EXPECT_EQ(v.UpdateMinMax(), 0);
    EXPECT_EQ(v.UpdateMinMax(), 1);
    EXPECT_EQ(v.GetMaxValue(), 65535);
    // The view does not notice writes to its buffer; whoever changes pixels must set stale, or the
    // old 65535 is returned.
    px[5] = 200;
    EXPECT_EQ(v.GetMaxValue(), 65535);
    v.stale = true;
    EXPECT_EQ(v.GetMaxValue(), 200);
}

TEST(RGGBBitmap, PixelPointerUsesTheViewsWidthOnTheGivenBuffer) {
    std::vector<uint16_t> a(8 * 4), b(8 * 4);
    TRGGBBitmap v(a.data(), 8, 4);
    EXPECT_EQ(v.GetPixelPtr(b.data(), 3, 2), b.data() + 19);
}

TEST(RectF, RoundToPixelsKeepsRightAndBottom) {
    struct Fall {
        TRectF vorher;
        float x, y, w, h;
    };
    // The origin is cut towards zero, not floored: -1.5 becomes -1, and the width shrinks from 4
    // to 3.5 so that the right edge stays at 2.5.
    const Fall faelle[] = {
        {TRectF(2.5f, 3.25f, 10, 4.5f), 2, 3, 10.5f, 4.75f},
        {TRectF(-1.5f, 0, 4, 2), -1, 0, 3.5f, 2},
        {TRectF(4, 6, 100, 50), 4, 6, 100, 50},
    };
    for (const Fall& f : faelle) {
        TRectF r = f.vorher;
        const float right = r.Right(), bottom = r.Bottom();
        EXPECT_EQ(r.RoundToPixels(), 0);
        EXPECT_EQ(r.x, f.x);
        EXPECT_EQ(r.y, f.y);
        EXPECT_EQ(r.width, f.w);
        EXPECT_EQ(r.height, f.h);
        EXPECT_EQ(r.Right(), right);
        EXPECT_EQ(r.Bottom(), bottom);
    }
}

TEST(RectF, SetAndEdges) {
    TRectF r;
    EXPECT_EQ(r.x + r.y + r.width + r.height, 0.0f);
    EXPECT_EQ(r.Set(4, 6, 100, 50), 0);
    EXPECT_EQ(r.Right(), 104.0f);
    EXPECT_EQ(r.Bottom(), 56.0f);
    TPointF p(0, 0);
    EXPECT_EQ(p.Set(7, -3), 0);
    EXPECT_EQ(p.x, 7.0f);
    EXPECT_EQ(p.y, -3.0f);
}

}  // namespace
