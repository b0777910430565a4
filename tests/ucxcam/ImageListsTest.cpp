// The image buffer list, the control core's image list and the camera
// feature table of the 1394 camera object.
#include "ImageLists.h"

#include "base/Alloc.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace ucx;

DvcImageInfo Info(int32_t w, int32_t h, int32_t bytes, int32_t format) {
    DvcImageInfo i{};
    i.width = w;
    i.height = h;
    i.bitDepth = bytes == 1 ? 8 : 14;
    i.bytesPerSample = bytes;
    i.format = format;
    return i;
}

TEST(ImageLists, PlaneSizeByFormat) {
    struct Case {
        DvcImageInfo info;
        uint32_t bytes;
    } cases[] = {
        {Info(5, 2, 1, DVC_FORMAT_DIB), 32},          // rows of 15 bytes padded to 16
        {Info(4, 2, 1, DVC_FORMAT_DIB), 24},          // exactly 12 per row
        {Info(10, 3, 2, DVC_FORMAT_SINGLE_PLANE), 60},
        {Info(10, 3, 2, DVC_FORMAT_PLANES), 60},      // per plane
        {Info(10, 3, 2, 7), 0},                       // a format the list does not hold
        {Info(0, 3, 2, DVC_FORMAT_PLANES), 0},
        {Info(70000, 70000, 2, DVC_FORMAT_PLANES), 0},   // three planes would not fit 32 bits
    };
    for (const Case& c : cases) EXPECT_EQ(PlaneSize(c.info), c.bytes) << c.info.width << "x" << c.info.height;
}

TEST(ImageLists, PlanarBuffersAreContiguousAndReusedForSmallerImages) {
    ImageBufferList list;
    ASSERT_TRUE(list.Allocate(3, Info(8, 4, 2, DVC_FORMAT_PLANES)));
    EXPECT_EQ(list.inUse(), 3);
    EXPECT_TRUE(list.complete());
    const ImageBuffer& b = list.at(1);
    EXPECT_EQ(b.owned, 1);
    EXPECT_EQ(b.capacity, 64u);
    EXPECT_EQ(static_cast<uint8_t*>(b.image.pGreen) - static_cast<uint8_t*>(b.image.pRed), 64);
    EXPECT_EQ(static_cast<uint8_t*>(b.image.pBlue) - static_cast<uint8_t*>(b.image.pRed), 128);
    void* const red = b.image.pRed;
    // A smaller image of the same format keeps the memory.
    ASSERT_TRUE(list.Allocate(3, Info(4, 4, 2, DVC_FORMAT_PLANES)));
    EXPECT_EQ(list.at(1).image.pRed, red);
    EXPECT_EQ(list.at(1).image.channelBytes, 32u);
    EXPECT_EQ(static_cast<uint8_t*>(list.at(1).image.pBlue) - static_cast<uint8_t*>(red), 64);
    EXPECT_EQ(list.at(1).image.dimX, 4);
    // More than 36 prepares 36.
    ASSERT_TRUE(list.Allocate(40, Info(4, 4, 1, DVC_FORMAT_DIB)));
    EXPECT_EQ(list.inUse(), kMaxListImages);
    EXPECT_NE(list.at(35).image.pBw, nullptr);
}

TEST(ImageLists, FailedAllocationReleasesTheWholeList) {
    ImageBufferList list;
    ASSERT_TRUE(list.Allocate(2, Info(8, 4, 2, DVC_FORMAT_SINGLE_PLANE)));
    {
        // The third block of a larger image is refused.
        pfbase::AllocationFailureScope fail(3);
        EXPECT_FALSE(list.Allocate(3, Info(16, 16, 2, DVC_FORMAT_SINGLE_PLANE)));
    }
    EXPECT_EQ(list.inUse(), 0);
    EXPECT_FALSE(list.complete());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list.at(i).image.pBw, nullptr);
        EXPECT_EQ(list.at(i).owned, 0);
    }
}

TEST(ImageLists, CallerImagesAreAdoptedFoundAndCheckedForRoom) {
    std::vector<uint16_t> memory(3 * 64);
    UcxImage images[36] = {};
    UcxImage* list[36];
    for (int i = 0; i < 36; ++i) {
        images[i].pBw = &memory[size_t(i % 3) * 64];
        images[i].channels = 1;
        images[i].channelBytes = 128;
        list[i] = &images[i];
    }
    ImageBufferList buffers;
    ASSERT_EQ(buffers.Adopt(list, 2, 128), UCX_OK);
    EXPECT_EQ(buffers.inUse(), 2);
    EXPECT_EQ(buffers.at(0).owned, 0);
    EXPECT_EQ(buffers.FindCallerImage(&images[1]), 1);
    UcxImage stranger{};
    stranger.pBw = &memory[128];
    stranger.channels = 1;
    EXPECT_EQ(buffers.FindCallerImage(&stranger), -1);
    EXPECT_EQ(buffers.FindCallerImage(nullptr), -1);

    DvcImage delivered{};
    delivered.format = DVC_FORMAT_SINGLE_PLANE;
    delivered.data = images[1].pBw;
    EXPECT_EQ(buffers.FindDelivered(delivered), 1);
    delivered.data = &memory[100];
    EXPECT_EQ(buffers.FindDelivered(delivered), -1);

    // A plane smaller than the one the control core writes is refused.
    EXPECT_EQ(buffers.Adopt(list, 2, 129), UCX_ERR_IMAGE_SIZE);
    EXPECT_EQ(buffers.inUse(), 0);
    // A full caller list of 36 marks the list incomplete.
    ASSERT_EQ(buffers.Adopt(list, 36, 128), UCX_OK);
    EXPECT_FALSE(buffers.complete());
    EXPECT_EQ(buffers.pendingCallerLength(), 36);

    DvcImageList dvc;
    dvc.Prepare(buffers, 14);
    EXPECT_EQ(dvc.inUse(), 36);
    EXPECT_EQ(dvc.at(5).data, images[5].pBw);
    EXPECT_EQ(dvc.at(5).bitDepth, 14);
    EXPECT_EQ(dvc.From(2)[0], &dvc.at(2));
}

TEST(ImageLists, FeatureTableShapesAndRowDescriptor) {
    struct Case {
        int32_t variant;
        int rows, items;
    } cases[] = {{24, 40, 14}, {2, 40, 14}, {3, 2, 14}, {10, 2, 11}, {22, 2, 21}, {0, 0, 0}, {25, 0, 0}};
    for (const Case& c : cases) {
        CameraFeatureTable t;
        t.Build(c.variant);
        EXPECT_EQ(t.rows(), c.rows) << c.variant;
        EXPECT_EQ(t.itemsPerRow(), c.items) << c.variant;
        const DvcFeatureSettings& d = t.Descriptor(0);
        EXPECT_EQ(d.lines.count, c.items) << c.variant;
        if (c.rows) {
            EXPECT_EQ(d.lines.entries[c.items - 1], t.item(0, c.items - 1));
        }
        EXPECT_EQ(t.Descriptor(c.rows).lines.entries, nullptr);
    }
    CameraFeatureTable t;
    t.Build(24);
    // Template A: item 13 is id 20, kind 11, enabled with notify.
    const FeatureItem* last = t.item(0, 13);
    EXPECT_EQ(last->index, 20);
    EXPECT_EQ(last->kind, 11);
    EXPECT_EQ(last->maskB, 1);
    EXPECT_EQ(last->maskA, 1);
    const int32_t conditions[3] = {4, 0, 9};
    t.ApplyFeatures(24, 0, 0x5u, 4, conditions);
    EXPECT_EQ(t.item(0, 0)->param1, 6);       // the first kind-2 item takes trigger 4 as 6
    EXPECT_EQ(t.item(0, 0)->maskB, 1);
    EXPECT_EQ(t.item(0, 5)->param1, 4);       // kind-1 items in order: ids 9, 12, 19
    EXPECT_EQ(t.item(0, 8)->maskB, 0);
    EXPECT_EQ(t.item(0, 12)->param1, 9);
    EXPECT_EQ(t.item(0, 0)->maskA, 1);        // notify bits 0..2 on ids 2, 6, 11
    EXPECT_EQ(t.item(0, 4)->maskA, 0);
    EXPECT_EQ(t.item(0, 7)->maskA, 1);
    t.ApplyRunKind(0, 6);
    EXPECT_EQ(t.item(0, 0)->param1, 6);
    EXPECT_EQ(t.item(0, 6)->param1, 5);
    EXPECT_EQ(t.item(0, 7)->maskB, 0);
    t.ApplyRunKind(0, 1);
    EXPECT_EQ(t.item(0, 6)->maskB, 0);
    EXPECT_EQ(t.item(0, 7)->maskB, 1);
    // An index out of range changes nothing and does not fault.
    t.ApplyTriggerIn(40, 1);
    EXPECT_EQ(t.item(40, 0), nullptr);
}

TEST(ImageLists, TriggerValueMapping) {
    const int32_t in[] = {0, 1, 2, 3, 4, 5, 6, 99};
    const int32_t out[] = {0, 1, 2, 5, 6, 7, 0, 0};
    for (size_t i = 0; i < sizeof in / sizeof in[0]; ++i) EXPECT_EQ(MapTriggerValue(in[i]), out[i]) << in[i];
}

} // namespace
