/*
 * Checks that slices of an image refer to the right rows, for planar images and for bottom-up
 * DIBs, and that seam bands work on copies. A view is bound to an image first, then the main
 * slices are made, then the seam bands, and WriteBackSeams returns band rows to the image.
 */
#include "engine/pipeline/SliceView.h"
#include "image/ImageRecord.h"

#include <gtest/gtest.h>

#include <vector>

using namespace devcore;

namespace {

// Three planes whose samples hold their row number (plus 1000 per plane).
struct RowPlanes {
    std::vector<uint16_t> p[3];
    DvcImage image{};
    RowPlanes(int width, int height) {
        for (int c = 0; c < 3; ++c) {
            p[c].resize(std::size_t(width) * height);
            for (int r = 0; r < height; ++r)
                for (int x = 0; x < width; ++x) p[c][std::size_t(r) * width + x] = uint16_t(r + 1000 * c);
        }
        // The image only points at the vectors, so it is filled in after they have their final
        // size.
        SetPlanarImage(p[0].data(), p[1].data(), p[2].data(), width, height, 14, image);
    }
};

TEST(CImageSliceView, MainSlicesPointAtTheirRowsInEveryPlane) {
    RowPlanes planes(6, 1230);
    CImageSliceView view;
    view.Bind(&planes.image);
    ASSERT_EQ(view.GetMainSlices(4), 0);
    const int heights[4] = {308, 306, 308, 308};
    int top = 0;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(view.Main(i).height, heights[i]);
        EXPECT_EQ(view.FirstRow(i), top);
        for (int c = 0; c < 3; ++c) EXPECT_EQ(static_cast<uint16_t*>(view.Main(i).plane[c])[0], top + 1000 * c);
        top += heights[i];
    }
    view.Bind(nullptr);
    EXPECT_EQ(view.GetMainSlices(4), 2);
}

TEST(CImageSliceView, DibSlicesCountRowsFromTheEndOfTheBuffer) {
    const int w = 5, h = 8;
    const std::size_t row = DibRowSize(w);
    std::vector<uint8_t> dib(row * h);
    DvcImage image{};
    image.format = DVC_FORMAT_DIB;
    image.data = dib.data();
    image.width = w;
    image.height = h;
    image.bitDepth = 8;
    CImageSliceView view;
    view.Bind(&image);
    ASSERT_EQ(view.GetMainSlices(2), 0);
    // The top slice (rows 0..3) is stored last, bottom-up.
    EXPECT_EQ(view.Main(0).data, dib.data() + 4 * row);
    EXPECT_EQ(view.Main(1).data, dib.data());
    EXPECT_EQ(view.GetSeamSlices(2, 2), 2) << "no seam bands in a DIB";
}

// The border between the two slices is row 100 and the band has 3 x 16 rows, so it starts at 100 -
// 24 = 76. Its middle third, band rows 16 to 31, goes back to image rows 92 to 107; band row 16
// thus brings 5016 to row 92. Changes to the outer thirds are dropped, which the last loop shows
// by finding the old row values there.
TEST(CImageSliceView, SeamBandsCopyTheirRowsAndOnlyTheirMiddleThirdGoesBack) {
    const int w = 4, h = 200, s = 16;
    RowPlanes planes(w, h);
    CImageSliceView view;
    view.Bind(&planes.image);
    ASSERT_EQ(view.GetMainSlices(2), 0);
    ASSERT_EQ(view.GetSeamSlices(2, s), 0);
    DvcImage& band = view.Seam(0);
    const int start = view.SeamFirstRow(0);
    EXPECT_EQ(start, (100 - 24) & ~1);
    ASSERT_EQ(band.height, 3 * s);
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < band.height; ++r) {
            auto* row = static_cast<uint16_t*>(band.plane[c]) + std::size_t(r) * w;
            ASSERT_EQ(row[0], start + r + 1000 * c);
            for (int x = 0; x < w; ++x) row[x] = uint16_t(5000 + r);
        }
    ASSERT_EQ(view.WriteBackSeams(s), 0);
    const int to = (100 - s / 2) & ~1;
    for (int r = 0; r < h; ++r) {
        const bool replaced = r >= to && r < to + s;
        EXPECT_EQ(planes.p[1][std::size_t(r) * w], replaced ? 5000 + s + (r - to) : r + 1000) << r;
    }
}

} // namespace
