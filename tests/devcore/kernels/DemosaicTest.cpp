#include "kernels/ColourMatrix.h"
#include "kernels/Demosaic.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

using namespace devcore;

namespace {

// A mosaic whose red, green and blue samples are each constant: every
// method must give three constant planes. With r = g = b it is uniform.
std::vector<uint16_t> ChannelMosaic(int code, int w, int h, uint16_t r, uint16_t g, uint16_t b) {
    const int redRow = code >= 2 ? 1 : 0, redCol = (code == 0 || code == 3) ? 1 : 0;
    std::vector<uint16_t> m(std::size_t(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool rr = (y & 1) == redRow, rc = (x & 1) == redCol;
            m[std::size_t(y * w + x)] = rr && rc ? r : (!rr && !rc ? b : g);
        }
    return m;
}

struct Planes {
    std::vector<uint16_t> r, g, b;
    Planes(int w, int h) : r(std::size_t(w * h), 0xAAAA), g(r), b(r) {}
};

using Method = std::function<void(int code, const uint16_t* m, int w, int h, Planes& out)>;

void ExpectConstant(const Planes& p, int w, int h, uint16_t r, uint16_t g, uint16_t b) {
    for (int i = 0; i < w * h; ++i) {
        ASSERT_EQ(p.r[std::size_t(i)], r) << "pixel " << i;
        ASSERT_EQ(p.g[std::size_t(i)], g) << "pixel " << i;
        ASSERT_EQ(p.b[std::size_t(i)], b) << "pixel " << i;
    }
}

} // namespace

TEST(Demosaic, EveryMethodKeepsConstantChannelsConstant) {
    const std::pair<const char*, Method> methods[] = {
        {"bilinear", [](int c, const uint16_t* m, int w, int h, Planes& o) {
             DemosaicBilinear(c, m, w, h, 14, o.r.data(), o.g.data(), o.b.data());
         }},
        {"colour difference", [](int c, const uint16_t* m, int w, int h, Planes& o) {
             DemosaicColourDifferenceFull(c, m, w, h, 14, o.r.data(), o.g.data(), o.b.data());
         }},
        {"colour difference strips", [](int c, const uint16_t* m, int w, int h, Planes& o) {
             DemosaicColourDifferenceFull(c, m, w, h, 14, o.r.data(), o.g.data(), o.b.data());
             uint16_t* const planes[3] = {o.r.data(), o.g.data(), o.b.data()};
             RedoBorderStrips(c, m, w, h, 14, planes, 1);
         }},
        {"skipped columns", [](int c, const uint16_t* m, int w, int h, Planes& o) {
             DemosaicSkippedColumns(c, m, w, h, 14, 0, 1, 1, o.r.data(), o.g.data(), o.b.data(), w, h);
         }},
        {"row-wise borders", [](int c, const uint16_t* m, int w, int h, Planes& o) {
             DemosaicBilinear(c, m, w, h, 14, o.r.data(), o.g.data(), o.b.data());
             uint16_t* const planes[3] = {o.r.data(), o.g.data(), o.b.data()};
             RedoBordersRowwise(c, m, w, h, 14, 0, 1, 1, planes, w, h, 6, 6, 6, 6);
         }},
    };
    struct Size {
        int w, h;
    };
    // Larger than the border bands, odd sizes, and frames smaller than them.
    const Size sizes[] = {{40, 36}, {33, 31}, {20, 20}, {5, 3}, {2, 2}, {1, 7}, {7, 1}};
    for (const auto& [name, run] : methods)
        for (Size s : sizes)
            for (int code = 0; code < 4; ++code) {
                SCOPED_TRACE(testing::Message() << name << " " << s.w << "x" << s.h << " code " << code);
                for (auto rgb : {std::array<uint16_t, 3>{700, 700, 700}, std::array<uint16_t, 3>{1000, 2000, 3000}}) {
                    if (s.w == 1 || s.h == 1) {
                        if (rgb[0] != rgb[1]) continue;   // a line lacks a colour: only the uniform case is defined
                    }
                    const std::vector<uint16_t> m = ChannelMosaic(code, s.w, s.h, rgb[0], rgb[1], rgb[2]);
                    Planes out(s.w, s.h);
                    run(code, m.data(), s.w, s.h, out);
                    if (s.w == 1 || s.h == 1) {
                        // Only the samples' own colours and green are known along a line.
                        for (int i = 0; i < s.w * s.h; ++i) ASSERT_EQ(out.g[std::size_t(i)], rgb[1]) << i;
                        continue;
                    }
                    ExpectConstant(out, s.w, s.h, rgb[0], rgb[1], rgb[2]);
                }
            }
}

TEST(Demosaic, CellKernelKeepsConstantChannelsAndGivesTheSubsampledSize) {
    for (int code = 0; code < 4; ++code) {
        const std::vector<uint16_t> m = ChannelMosaic(code, 9, 7, 1000, 2000, 3000);
        int ow = 0, oh = 0;
        ASSERT_EQ(GetSubsampledSize(9, 7, 1, 1, 8, 6, 2, 2, ow, oh), 0);
        std::vector<uint16_t> r(std::size_t(ow * oh) + 1, 0xBEEF), g(r), b(r);
        BayerCellsToRgb(code, m.data(), 9, 14, 1, 1, 8, 6, 2, 2, r.data(), g.data(), b.data(), ow);
        for (int i = 0; i < ow * oh; ++i) {
            EXPECT_EQ(r[std::size_t(i)], 1000);
            EXPECT_EQ(g[std::size_t(i)], 2000);
            EXPECT_EQ(b[std::size_t(i)], 3000);
        }
        EXPECT_EQ(r[std::size_t(ow * oh)], 0xBEEF);
    }
    // Step 1 on a 4 x 4 region gives 2 x 2; an odd region width of 5 gives
    // no third cell that would reach past it.
    const std::vector<uint16_t> m(5 * 4, 9);
    for (int width : {4, 5}) {
        uint16_t r[5], g[5], b[5];
        r[4] = 0xBEEF;
        BayerCellsToRgb(1, m.data(), 5, 8, 0, 0, width, 4, 1, 1, r, g, b, 2);
        EXPECT_EQ(r[3], 9) << width;
        EXPECT_EQ(r[4], 0xBEEF) << width;
    }
}

TEST(Demosaic, TwoByTwoBilinearSpreadsRedAndBlueAndCopiesGreens) {
    // Phase code 1: red at (0, 0).
    const uint16_t m[4] = {100, 20, 30, 400};
    Planes p(2, 2);
    DemosaicBilinear(1, m, 2, 2, 12, p.r.data(), p.g.data(), p.b.data());
    EXPECT_EQ(p.r, (std::vector<uint16_t>{100, 100, 100, 100}));
    EXPECT_EQ(p.b, (std::vector<uint16_t>{400, 400, 400, 400}));
    EXPECT_EQ(p.g[0], 20);   // the green to its right
    EXPECT_EQ(p.g[3], 30);   // the green to its left
}

TEST(Demosaic, StripsAtOddRowsAndColumnsUseTheRemappedPhase) {
    EXPECT_EQ(PhaseForOddRow(0), 3);
    EXPECT_EQ(PhaseForOddColumn(2), 3);
    EXPECT_EQ(PhaseForTransposed(0), 2);
    // 20 x 20: the bottom strip starts at row 7 and the right strip at
    // column 5, both odd. With a wrong phase their colours would swap.
    for (int code = 0; code < 4; ++code) {
        const std::vector<uint16_t> m = ChannelMosaic(code, 20, 20, 1000, 2000, 3000);
        Planes p(20, 20);
        uint16_t* const planes[3] = {p.r.data(), p.g.data(), p.b.data()};
        for (int method = 0; method < 2; ++method) {
            SCOPED_TRACE(testing::Message() << "code " << code << " method " << method);
            std::fill(p.r.begin(), p.r.end(), 0);
            std::fill(p.g.begin(), p.g.end(), 0);
            std::fill(p.b.begin(), p.b.end(), 0);
            ASSERT_EQ(RedoBorderStrips(code, m.data(), 20, 20, 14, planes, method), 0);
            // The four bands cover the whole 20 x 20 frame.
            for (int y = 0; y < 20; ++y)
                for (int x = 0; x < 20; ++x) {
                    ASSERT_EQ(p.r[std::size_t(y * 20 + x)], 1000) << x << "," << y;
                    ASSERT_EQ(p.b[std::size_t(y * 20 + x)], 3000) << x << "," << y;
                }
        }
    }
}

TEST(Demosaic, ColourDifferenceClampsAt65535NotAtTheBitDepth) {
    // 8-bit samples with a large red-green difference next to a dark green.
    std::vector<uint16_t> m = ChannelMosaic(1, 6, 6, 255, 0, 0);
    m[2 * 6 + 3] = 255;   // one bright green in a blue row
    Planes p(6, 6);
    CDemosaicRows rows, planes;
    ASSERT_TRUE(rows.SetMosaic(m.data(), 6, 6, 8));
    ASSERT_TRUE(planes.SetPlanes(p.r.data(), p.g.data(), p.b.data(), 6, 6, 8));
    DemosaicColourDifference(rows, planes, 1);
    uint16_t most = 0;
    for (uint16_t v : p.r) most = std::max(most, v);
    EXPECT_GT(most, 255);
}
