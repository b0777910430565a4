// A stream's cached camera frame: made again when what it shows changes,
// otherwise the same bytes with the frame's own number, as if made anew.
#include "fw1394/SimVxc410.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using fw1394::CameraFrameCache;
using fw1394::SimVxc410;

TEST(CameraFrameCache, FramesEqualTheFreshlyMadeOnesAndFollowAnExposureChange) {
    CameraFrameCache cache;
    const uint32_t bytes = SimVxc410::kHeaderBytes + 2 * 64 * 8 + 10;   // a little room left over
    int made = 0;
    auto frame = [&](uint32_t number, uint32_t exposure) {
        CameraFrameCache::Key key;
        key.left = 4;
        key.top = 2;
        key.width = 64;
        key.height = 8;
        key.exposure = exposure;
        key.bytes = bytes;
        std::vector<uint8_t> out(bytes, 0xEE);
        cache.Fill(key, number, out.data(), [&](uint8_t* f) {
            ++made;
            SimVxc410::WriteCameraFrame(number, 4, 2, 64, 8, exposure, f, bytes);
        });
        return out;
    };
    auto fresh = [&](uint32_t number, uint32_t exposure) {
        std::vector<uint8_t> out(bytes);
        SimVxc410::WriteCameraFrame(number, 4, 2, 64, 8, exposure, out.data(), bytes);
        return out;
    };
    EXPECT_EQ(frame(0, 1000), fresh(0, 1000));
    EXPECT_EQ(frame(1, 1000), fresh(1, 1000));
    EXPECT_EQ(frame(300, 1000), fresh(300, 1000));   // both words of the number
    EXPECT_EQ(made, 1);
    EXPECT_EQ(frame(301, 1500), fresh(301, 1500));
    EXPECT_EQ(made, 2);
}

} // namespace
