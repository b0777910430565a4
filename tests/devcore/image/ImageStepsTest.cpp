/*
 * Checks copying images, copying processing records and setting the white level on small hand-made
 * values. The image tests wrap local vectors in image records, so the vectors can be compared
 * directly after a call. Besides the results, the tests fix what must stay as it was: a refused
 * destination, samples beyond the copy and the record's reserved word.
 */
#include "image/ImageSteps.h"

#include <gtest/gtest.h>

#include <vector>

using namespace devcore;

namespace {

// The image only points into the vector, which must outlive it and must not be resized.
DvcImage Mono(std::vector<uint16_t>& buf, int w, int h) {
    DvcImage im{};
    im.format = DVC_FORMAT_SINGLE_PLANE;
    im.data = buf.data();
    im.width = w;
    im.height = h;
    im.bitDepth = 14;
    return im;
}

TEST(CopyImage, CopiesSamplesAndAttributesButRefusesMismatches) {
    std::vector<uint16_t> a{1, 2, 3, 4, 5, 6}, b(6, 0);
    DvcImage src = Mono(a, 3, 2), dst = Mono(b, 3, 2);
    src.bayerPhase = 2;
    src.rawState = 2;
    src.whiteLevel = 77;
    // Differs from the source's 14, so the check below sees the depth being copied.
    dst.bitDepth = 12;
    ASSERT_EQ(CopyImage(src, dst), 0);
    EXPECT_EQ(b, a);
    EXPECT_EQ(dst.bayerPhase, 2);
    EXPECT_EQ(dst.rawState, 2);
    EXPECT_EQ(dst.whiteLevel, 77);
    EXPECT_EQ(dst.bitDepth, 14);

    std::vector<uint16_t> c(6, 9);
    DvcImage planes = Mono(c, 3, 2);
    planes.format = DVC_FORMAT_PLANES;
    planes.plane[0] = planes.plane[1] = planes.plane[2] = c.data();
    EXPECT_EQ(CopyImage(src, planes), 2);
    EXPECT_EQ(c, std::vector<uint16_t>(6, 9)) << "nothing written on refusal";
    DvcImage empty = Mono(c, 0, 2);
    EXPECT_EQ(CopyImage(src, empty), 2);
    DvcImage noData = Mono(c, 3, 2);
    noData.data = nullptr;
    EXPECT_EQ(CopyImage(noData, dst), 2);
}

TEST(CopyImage, CopiesOnlyWhatTheSmallerImageHolds) {
    std::vector<uint16_t> a{1, 2, 3, 4, 5, 6}, b(8, 0);
    DvcImage src = Mono(a, 3, 2), dst = Mono(b, 2, 2);
    ASSERT_EQ(CopyImage(src, dst), 0);
    // The copy runs on through the samples and does not crop each row. The destination takes the
    // first 2 * 2 = 4, so its second row starts with 3, the end of the source's first row.
    EXPECT_EQ(b, (std::vector<uint16_t>{1, 2, 3, 4, 0, 0, 0, 0}));
}

TEST(CopyProcessingRecord, LeavesTheReservedWordAndAcceptsNull) {
    DvcProcessParams a{}, b{};
    a.steps[0] = 1;
    a.steps[19] = 34;
    // Only the pointer is copied, so both records then refer to the same data.
    a.stepData[5] = &a;
    a.regionHeight = 99;
    a.engineWords[4] = 5;
    a.reserved148 = 42;
    a.furtherFactors[2] = 0.5;
    CopyProcessingRecord(&a, &b);
    EXPECT_EQ(b.steps[19], 34);
    EXPECT_EQ(b.stepData[5], &a);
    EXPECT_EQ(b.regionHeight, 99);
    EXPECT_EQ(b.engineWords[4], 5);
    EXPECT_EQ(b.reserved148, 0);
    EXPECT_DOUBLE_EQ(b.furtherFactors[2], 0.5);
    CopyProcessingRecord(nullptr, &b);
    CopyProcessingRecord(&a, nullptr);
}

TEST(SetWhiteLevel, FollowsTheOutputKind) {
    std::vector<uint16_t> buf(1);
    DvcImage im = Mono(buf, 1, 1);
    im.bitDepth = 12;
    // At 12 bits kinds 0 and 1 give 2^12 - 1 = 4095. Forcing gives 255 even for kind 0, as does
    // the DIB format below.
    const struct { int kind; bool force; int level; } cases[] = {
        {0, false, 4095}, {1, false, 4095}, {2, false, 0xFF0}, {3, false, 255}, {4, false, 255}, {5, false, 0},
        {0, true, 255}};
    for (const auto& c : cases) {
        SetWhiteLevel(im, c.kind, c.force);
        EXPECT_EQ(im.whiteLevel, c.level) << c.kind;
    }
    im.format = DVC_FORMAT_DIB;
    SetWhiteLevel(im, 0, false);
    EXPECT_EQ(im.whiteLevel, 255);
}

} // namespace
