/*
 * Checks the image memory layer: buffers that own their block and describe it in a record, row
 * tables that address an image by row pointers, and the box filter that works on such rows. The
 * buffer tests follow the record through creation, refusal and failed allocation. The filter tests
 * compare against a slow direct mean and against values worked out by hand.
 */
#include "image/BoxFilter.h"
#include "image/ImageBuffer.h"
#include "image/ImageRecord.h"
#include "image/RowTable.h"

#include "base/Alloc.h"

#include <gtest/gtest.h>

#include <vector>

using namespace devcore;

TEST(ImageBuffer, CreateDescribesTheRecordAndKeepsPhaseAndLaterAttributes) {
    CImageBuffer buf;
    // The fields are set before Create to show which survive: the phase and white level are kept,
    // while rawState and interpolated go back to 0.
    buf.image.bayerPhase = 3;
    buf.image.rawState = 2;
    buf.image.interpolated = 1;
    buf.image.whiteLevel = 999;
    ASSERT_EQ(buf.Create(5, 3, 12), kBufferOk);
    EXPECT_NE(buf.image.data, nullptr);
    EXPECT_EQ(buf.image.format, DVC_FORMAT_SINGLE_PLANE);
    EXPECT_EQ(buf.image.width, 5);
    EXPECT_EQ(buf.image.bayerPhase, 3);
    EXPECT_EQ(buf.image.rawState, 0);
    EXPECT_EQ(buf.image.interpolated, 0);
    EXPECT_EQ(buf.image.whiteLevel, 999);

    CPlaneImageBuffer planes;
    ASSERT_EQ(planes.Create(4, 2, 14, 7), kBufferOk);
    EXPECT_EQ(planes.image.format, DVC_FORMAT_PLANES);
    EXPECT_EQ(planes.image.data, nullptr);
    for (void* p : planes.image.plane) EXPECT_NE(p, nullptr);
    // Reusing the buffer for another format must also clear the plane pointers, or the record
    // would still describe the earlier layout.
    ASSERT_EQ(planes.Create(5, 2, 8, DVC_FORMAT_DIB), kBufferOk);
    EXPECT_EQ(planes.image.format, DVC_FORMAT_DIB);
    EXPECT_EQ(planes.image.plane[1], nullptr);
}

TEST(ImageBuffer, NegativeSizesAreRefusedAndLeaveBlockAndRecord) {
    CImageBuffer buf;
    ASSERT_EQ(buf.Create(4, 4, 16), kBufferOk);
    void* before = buf.image.data;
    // A negative size is refused before the old block is given up, so pointer and width stay
    // valid.
    EXPECT_EQ(buf.Create(-1, 4, 16), kBufferAllocFailed);
    EXPECT_EQ(buf.Create(4, -4, 16), kBufferAllocFailed);
    EXPECT_EQ(buf.image.data, before);
    EXPECT_EQ(buf.image.width, 4);
    std::size_t bytes = 0;
    EXPECT_FALSE(PlaneBytes(-3, 2, 8, bytes));
    EXPECT_EQ(GetDibSize(-1, 5), 0u);
}

TEST(ImageBuffer, FailedAllocationLeavesNoDanglingRecord) {
    CPlaneImageBuffer buf;
    ASSERT_EQ(buf.Create(8, 8, 16, DVC_FORMAT_PLANES), kBufferOk);
    {
        // The inner block limits the forced failure to this one Create; the retry below needs
        // working allocation again.
        pfbase::AllocationFailureScope fail(1, true);
        EXPECT_EQ(buf.Create(16, 16, 16, DVC_FORMAT_PLANES), kBufferAllocFailed);
    }
    // Unlike a refused size, a failed allocation empties the record, so nobody can follow pointers
    // to the former 8 x 8 planes.
    EXPECT_EQ(buf.image.plane[0], nullptr);
    EXPECT_EQ(buf.image.width, 0);
    // The buffer stays usable after the failure.
    ASSERT_EQ(buf.Create(16, 16, 16, DVC_FORMAT_PLANES), kBufferOk);
}

TEST(RowTable, SetFromRowsMovesTheImageDownByTheShift) {
    std::vector<uint16_t> image(5 * 3);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = uint16_t(i);
    void* rows[5];
    for (int r = 0; r < 5; ++r) rows[r] = image.data() + 3 * r;
    CRowTable t;
    // The last argument shifts by two rows: table row 0 lies where image row 2 was but holds the
    // samples of row 0.
    ASSERT_EQ(t.SetFromRows(rows, 3, 5, 2, 2), 5);
    for (int r = 0; r < 5; ++r) {
        const uint16_t* row = reinterpret_cast<const uint16_t*>(t.Row(r));
        for (int c = 0; c < 3; ++c) EXPECT_EQ(row[c], 3 * r + c) << r;
        // Rows 0 to 2 fit into the image after the shift. Rows 3 and 4 would land beyond its five
        // rows, so just their content is checked.
        if (r < 3) {
            EXPECT_EQ(t.Row(r), rows[r + 2]);
        }
    }
    ASSERT_EQ(t.Set(image.data(), 3, 5, 2), 5);
    // Set builds plain row addresses from the base: row 4 of width 3 starts at element 12.
    EXPECT_EQ(t.Row(4), reinterpret_cast<uint8_t*>(image.data() + 12));
}

TEST(RowTable, DemosaicRowsListPlanesBlueFirst) {
    std::vector<uint16_t> r(4), g(4), b(4);
    CDemosaicRows rows;
    ASSERT_TRUE(rows.SetPlanes(r.data(), g.data(), b.data(), 2, 2, 14));
    // The first index picks the plane, 0 for blue and 2 for red, and the second the row; row 1 of
    // a plane two wide starts at element 2.
    EXPECT_EQ(rows.rows[0][1], b.data() + 2);
    EXPECT_EQ(rows.rows[2][0], r.data());
    // Three planes of 14-bit samples take 2 bytes each.
    EXPECT_EQ(rows.bytesPerPixel, 6);
}

namespace {

// Reference result, computed straight from the definition: for every element it sums the window
// positions inside the image and divides by their number. The window includes the element itself
// when a and b are at least 1, so n cannot be zero. The division drops the fraction.
std::vector<int> BruteBox(const std::vector<int>& img, int w, int h, int a, int b) {
    std::vector<int> out(img.size());
    for (int i = 0; i < h; ++i)
        for (int k = 0; k < w; ++k) {
            long sum = 0, n = 0;
            // An even size reaches one further back than forward: b = 4 covers i - 2 to i + 1,
            // while b = 3 covers i - 1 to i + 1.
            for (int r = i - b / 2; r <= i + (b + 1) / 2 - 1; ++r)
                for (int c = k - a / 2; c <= k + (a + 1) / 2 - 1; ++c)
                    if (r >= 0 && r < h && c >= 0 && c < w) sum += img[std::size_t(r * w + c)], ++n;
            out[std::size_t(i * w + k)] = int(sum / n);
        }
    return out;
}

} // namespace

TEST(BoxFilter, MeansMatchTheWindowCutToTheImageInEveryForm) {
    struct Case {
        int w, h, a, b, bytes;
        bool inPlace;
    };
    // Covers one- and two-byte samples, even and odd windows, windows larger than the image, a
    // single pixel and the 1 x 1 window that changes nothing.
    const Case cases[] = {
        {4, 4, 3, 3, 2, false}, {4, 4, 3, 3, 2, true},  {7, 5, 4, 2, 1, false}, {7, 5, 4, 2, 1, true},
        {2, 3, 9, 1, 2, true},  {3, 2, 1, 8, 2, true},  {1, 1, 5, 5, 1, false}, {6, 4, 1, 1, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " window " << c.a << "x" << c.b
                                        << (c.inPlace ? " in place" : ""));
        std::vector<int> img(std::size_t(c.w * c.h));
        // The values stay within the sample size, so storing them in src below loses nothing.
        for (std::size_t i = 0; i < img.size(); ++i) img[i] = int((i * 37 + 11) % (c.bytes == 1 ? 256 : 4096));
        const std::vector<int> want = BruteBox(img, c.w, c.h, c.a, c.b);
        std::vector<uint8_t> src(img.size() * std::size_t(c.bytes)), dst(src.size());
        for (std::size_t i = 0; i < img.size(); ++i) {
            if (c.bytes == 1) src[i] = uint8_t(img[i]);
            else reinterpret_cast<uint16_t*>(src.data())[i] = uint16_t(img[i]);
        }
        std::vector<void*> srcRows(std::size_t(c.h)), dstRows(std::size_t(c.h));
        for (int r = 0; r < c.h; ++r) {
            srcRows[std::size_t(r)] = src.data() + std::size_t(r * c.w * c.bytes);
            dstRows[std::size_t(r)] = dst.data() + std::size_t(r * c.w * c.bytes);
        }
        // In place, the filter gets the same rows as source and destination and must not average
        // values it has already replaced. The reference was computed from img, which it does not
        // touch.
        void* const* out = c.inPlace ? srcRows.data() : dstRows.data();
        ASSERT_TRUE(BoxFilterRows(c.a, c.b, srcRows.data(), out, c.w, c.h, c.bytes));
        const std::vector<uint8_t>& res = c.inPlace ? src : dst;
        for (std::size_t i = 0; i < img.size(); ++i) {
            const int got = c.bytes == 1 ? res[i] : reinterpret_cast<const uint16_t*>(res.data())[i];
            EXPECT_EQ(got, want[i]) << "element " << i;
        }
    }
}

TEST(BoxFilter, ThreeByThreeOnFourByFourTakesCornerEdgeAndInnerBlocks) {
    // The last sample is 61 rather than 60, so the corner sum 201 is no multiple of 4 and shows
    // that 50.25 becomes 50.
    const uint16_t img[16] = {0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56, 61};
    std::vector<uint16_t> out(16);
    void* src[4];
    void* dst[4];
    for (int r = 0; r < 4; ++r) {
        src[r] = const_cast<uint16_t*>(img + 4 * r);
        dst[r] = out.data() + 4 * r;
    }
    ASSERT_TRUE(BoxFilterRows(3, 3, src, dst, 4, 4, 2));
    EXPECT_EQ(out[0], (0 + 4 + 16 + 20) / 4);
    EXPECT_EQ(out[1], (0 + 4 + 8 + 16 + 20 + 24) / 6);
    EXPECT_EQ(out[5], (0 + 4 + 8 + 16 + 20 + 24 + 32 + 36 + 40) / 9);
    EXPECT_EQ(out[15], (40 + 44 + 56 + 61) / 4);
}
