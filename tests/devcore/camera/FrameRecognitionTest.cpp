// Frame recognition without a camera: frames built as the camera sends them
// (the simulated VXC410's frame writer) and by hand.
#include "camera/FrameRecognition.h"

#include <fw1394/SimVxc410.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace devcore;

// 32 samples of two bytes make 64 bytes, exactly the size of pixels_, while width x height counts
// only 32, half of it. The JPEG test relies on that difference.
constexpr int32_t kW = 8, kH = 4;

class Recognition : public ::testing::Test {
protected:
    Recognition() {
        delivery_.format = DVC_FORMAT_SINGLE_PLANE;
        delivery_.width = kW;
        delivery_.height = kH;
        delivery_.data = pixels_.data();
        // Copied after data is set, so both images point at the same pixels_, which must not be
        // resized from here on.
        target_ = delivery_;
        info_.bitsPerSample = 14;   // the model's depth, as before every set
    }
    // Results come back three ways: the return value, the window, and info_, which the tests read
    // afterwards. The returned samples point into the frame, so the frame must outlive them.
    RecognisedFrame Recognise(const std::vector<uint8_t>& frame, Rect& window) {
        const FrameRecognitionState state{info_, packing_, extension_, false, testImage_};
        return RecogniseFrame(frame.data(), frame.size(), window, delivery_, target_, state);
    }
    // Sizes below header plus pixels give a truncated frame. Frame number 300 and exposure 70000
    // are what the first test expects back in info_.
    static std::vector<uint8_t> CameraFrame(std::size_t bytes) {
        std::vector<uint8_t> f(bytes);
        fw1394::SimVxc410::WriteCameraFrame(300, 0, 0, kW, kH, 70000, f.data(), uint32_t(f.size()));
        return f;
    }

    // 0xEE marks bytes nobody has written, so any stray delivery shows up.
    std::vector<uint8_t> pixels_ = std::vector<uint8_t>(64, 0xEE);
    DvcImage delivery_{};
    DvcImage target_{};
    FrameInfo info_{};
    int32_t packing_ = 0;
    uint8_t extension_[64] = {};
    CPlaneImageBuffer testImage_;
};

TEST_F(Recognition, CameraFrameGivesItsSamplesAfterTheHeaderAndItsNumbers) {
    const std::size_t whole = fw1394::SimVxc410::kHeaderBytes + std::size_t(kW) * kH * 2;
    const std::vector<uint8_t> frame = CameraFrame(whole);
    Rect window{0, 0, kW, kH};
    const RecognisedFrame raw = Recognise(frame, window);
    ASSERT_EQ(raw.use, FrameUse::kProcess);
    EXPECT_FALSE(raw.testImage);
    EXPECT_EQ(raw.samples, frame.data() + fw1394::SimVxc410::kHeaderBytes);
    EXPECT_EQ(info_.frameNumber, 300);
    EXPECT_EQ(info_.exposureTicks, 70000);
    EXPECT_EQ(info_.bitsPerSample, 14);
    EXPECT_EQ(window.width, kW);
    EXPECT_EQ(window.height, kH);
    // The samples of the window are the scene's signal at that exposure.
    uint16_t first = 0;
    // samples is a byte position inside the frame; copying two bytes out avoids assuming it is
    // aligned for a 16-bit read.
    std::memcpy(&first, raw.samples, 2);
    EXPECT_EQ(first, fw1394::SimVxc410::Signal(0, 0, 70000));
    EXPECT_EQ(pixels_, std::vector<uint8_t>(64, 0xEE));   // nothing delivered yet
}

TEST_F(Recognition, FramesThatCannotBeUsed) {
    const std::size_t whole = fw1394::SimVxc410::kHeaderBytes + std::size_t(kW) * kH * 2;
    struct Case {
        const char* what;
        std::vector<uint8_t> frame;
        Rect window;
    };
    // Full length, so only its content can be the reason it is refused.
    std::vector<uint8_t> foreign(whole, 0);
    foreign[0] = 0x34;
    foreign[1] = 0x12;
    // The 1 x 1 window needs just two bytes, which leaves the short header as the obstacle. The
    // lone 0xFF is the first half of the JPEG marker FF D8, with no second byte to read.
    const Case cases[] = {
        {"one byte short of the window", CameraFrame(whole - 1), Rect{0, 0, kW, kH}},
        {"an empty window", CameraFrame(whole), Rect{0, 0, 0, kH}},
        {"a header longer than the frame", CameraFrame(fw1394::SimVxc410::kHeaderBytes - 2), Rect{0, 0, 1, 1}},
        {"neither header, JPEG nor test image", foreign, Rect{0, 0, kW, kH}},
        {"a single byte", std::vector<uint8_t>(1, 0xFF), Rect{0, 0, kW, kH}},
    };
    for (const Case& c : cases) {
        // The cases are const and Recognise takes a window it may change, so each gets a copy.
        Rect window = c.window;
        const RecognisedFrame raw = Recognise(c.frame, window);
        EXPECT_EQ(raw.use, FrameUse::kUnusable) << c.what;
        EXPECT_EQ(raw.samples, nullptr) << c.what;
    }
    EXPECT_EQ(pixels_, std::vector<uint8_t>(64, 0xEE));
}

TEST_F(Recognition, JpegIsCopiedAsItCameCutToTheDeliveryImage) {
    std::vector<uint8_t> jpeg(100);
    // Values 0 to 99 differ from each other and from the 0xEE fill, so a shifted or short copy
    // would be noticed.
    for (std::size_t i = 0; i < jpeg.size(); ++i) jpeg[i] = uint8_t(i);
    jpeg[0] = 0xFF;
    jpeg[1] = 0xD8;
    Rect window{0, 0, kW, kH};
    const RecognisedFrame raw = Recognise(jpeg, window);
    EXPECT_EQ(raw.use, FrameUse::kAsReceived);
    // width x height bytes of the delivery image, no more.
    EXPECT_TRUE(std::equal(jpeg.begin(), jpeg.begin() + kW * kH, pixels_.begin()));
    // Of the 100 bytes 32 are copied; the other 32 bytes of pixels_ must keep their fill.
    EXPECT_EQ(std::vector<uint8_t>(pixels_.begin() + kW * kH, pixels_.end()),
              std::vector<uint8_t>(pixels_.size() - kW * kH, 0xEE));
}

} // namespace
